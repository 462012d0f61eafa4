/*
 * Maps each library list's storage key to how its earlier single-value form is read. The three
 * wallpaper lists share PersonalWallpaperList's id field and WallpaperMembers' members and differ
 * only in their noun; playlists use their service's id field and the members listed below.
 */
#include "library/EarlierLists.h"

#include "library/CustomWallpapersService.h"
#include "library/LikedWallpapersService.h"
#include "library/PersonalWallpaperList.h"
#include "library/RecentsWallpapersService.h"
#include "library/WallpaperMembers.h"
#include "library/WallpaperPlaylistService.h"

namespace {
using Form = RecordMember::Form;
// What WallpaperPlaylist::fromJson requires of a stored playlist: a record without one of these
// members, or with one in another form, never reads.
const QList<RecordMember> kPlaylistMembers{{QStringLiteral("id"), Form::Uuid}, {QStringLiteral("name"), Form::Text},
    {QStringLiteral("autoChangeIntervalSeconds"), Form::Integer}, {QStringLiteral("wallpaperKeys"), Form::List},
    {QStringLiteral("createdAt"), Form::Seconds}};
} // namespace

QHash<QString, EarlierList> EarlierLists::all()
{
    // A fresh hash on each call with four entries, keyed by the services' own storage keys, so a
    // list missing here has no earlier form read.
    return {
        {LikedWallpapersService::kLikedWallpapersKey, {PersonalWallpaperList::kIdField, LikedWallpapersService::kLikedWallpapersNoun, WallpaperMembers::all()}},
        {RecentsWallpapersService::kRecentsWallpapersKey, {PersonalWallpaperList::kIdField, RecentsWallpapersService::kRecentsWallpapersNoun, WallpaperMembers::all()}},
        {CustomWallpapersService::kCustomWallpapersKey, {PersonalWallpaperList::kIdField, CustomWallpapersService::kCustomWallpapersNoun, WallpaperMembers::all()}},
        {WallpaperPlaylistService::kPlaylistsKey, {WallpaperPlaylistService::kIdField, WallpaperPlaylistService::kPlaylistsNoun, kPlaylistMembers}},
    };
}
