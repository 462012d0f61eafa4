#include "library/EarlierLists.h"

#include "library/CustomWallpapersService.h"
#include "library/LikedWallpapersService.h"
#include "library/PersonalWallpaperList.h"
#include "library/RecentsWallpapersService.h"
#include "library/WallpaperPlaylistService.h"
#include "model/WallpaperModel.h"
#include "model/WallpaperPlaylist.h"

QHash<QString, EarlierList> EarlierLists::all()
{
    return {
        {LikedWallpapersService::kLikedWallpapersKey, {PersonalWallpaperList::kIdField, LikedWallpapersService::kLikedWallpapersNoun, WallpaperModel::kRequiredKeys}},
        {RecentsWallpapersService::kRecentsWallpapersKey, {PersonalWallpaperList::kIdField, RecentsWallpapersService::kRecentsWallpapersNoun, WallpaperModel::kRequiredKeys}},
        {CustomWallpapersService::kCustomWallpapersKey, {PersonalWallpaperList::kIdField, CustomWallpapersService::kCustomWallpapersNoun, WallpaperModel::kRequiredKeys}},
        {WallpaperPlaylistService::kPlaylistsKey, {WallpaperPlaylistService::kIdField, WallpaperPlaylistService::kPlaylistsNoun, WallpaperPlaylist::kRequiredKeys}},
    };
}
