#include "library/EarlierLists.h"

#include "library/CustomWallpapersService.h"
#include "library/LikedWallpapersService.h"
#include "library/PersonalWallpaperList.h"
#include "library/RecentsWallpapersService.h"
#include "library/WallpaperPlaylistService.h"

namespace {
// The keys WallpaperModel::fromJson and WallpaperModelReader require of a stored wallpaper, and
// WallpaperPlaylist::fromJson of a stored playlist: a record without one never reads.
const QStringList kWallpaperKeys{QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("category"), QStringLiteral("likes"),
    QStringLiteral("downloads"), QStringLiteral("createdAt")};
const QStringList kPlaylistKeys{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("autoChangeIntervalSeconds"),
    QStringLiteral("wallpaperKeys"), QStringLiteral("createdAt")};
} // namespace

QHash<QString, EarlierList> EarlierLists::all()
{
    return {
        {LikedWallpapersService::kLikedWallpapersKey, {PersonalWallpaperList::kIdField, LikedWallpapersService::kLikedWallpapersNoun, kWallpaperKeys}},
        {RecentsWallpapersService::kRecentsWallpapersKey, {PersonalWallpaperList::kIdField, RecentsWallpapersService::kRecentsWallpapersNoun, kWallpaperKeys}},
        {CustomWallpapersService::kCustomWallpapersKey, {PersonalWallpaperList::kIdField, CustomWallpapersService::kCustomWallpapersNoun, kWallpaperKeys}},
        {WallpaperPlaylistService::kPlaylistsKey, {WallpaperPlaylistService::kIdField, WallpaperPlaylistService::kPlaylistsNoun, kPlaylistKeys}},
    };
}
