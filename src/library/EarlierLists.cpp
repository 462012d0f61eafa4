#include "library/EarlierLists.h"

#include "library/CustomWallpapersService.h"
#include "library/LikedWallpapersService.h"
#include "library/PersonalWallpaperList.h"
#include "library/RecentsWallpapersService.h"
#include "library/WallpaperPlaylistService.h"

QHash<QString, EarlierList> EarlierLists::all()
{
    return {
        {LikedWallpapersService::kLikedWallpapersKey, {PersonalWallpaperList::kIdField, LikedWallpapersService::kLikedWallpapersNoun}},
        {RecentsWallpapersService::kRecentsWallpapersKey, {PersonalWallpaperList::kIdField, RecentsWallpapersService::kRecentsWallpapersNoun}},
        {CustomWallpapersService::kCustomWallpapersKey, {PersonalWallpaperList::kIdField, CustomWallpapersService::kCustomWallpapersNoun}},
        {WallpaperPlaylistService::kPlaylistsKey, {WallpaperPlaylistService::kIdField, WallpaperPlaylistService::kPlaylistsNoun}},
    };
}
