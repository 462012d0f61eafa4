#include "library/EarlierLists.h"

#include "library/CustomWallpapersService.h"
#include "library/LikedWallpapersService.h"
#include "library/PersonalWallpaperList.h"
#include "library/RecentsWallpapersService.h"
#include "library/WallpaperPlaylistService.h"

namespace {
using Form = RecordMember::Form;
// What WallpaperModel::fromJson and WallpaperModelReader require of a stored wallpaper, and
// WallpaperPlaylist::fromJson of a stored playlist: a record without one of these members, or
// with one in another form, never reads; nor does one that holds a member they read where present
// (the optional ones) in another form than null or theirs.
const QList<RecordMember> kWallpaperMembers{{QStringLiteral("id"), Form::Uuid}, {QStringLiteral("title"), Form::Text},
    {QStringLiteral("category"), Form::Text}, {QStringLiteral("likes"), Form::Integer}, {QStringLiteral("downloads"), Form::Integer},
    {QStringLiteral("createdAt"), Form::Text}, {QStringLiteral("key"), Form::Integer, true},
    {QStringLiteral("imageUrl"), Form::Url, true}, {QStringLiteral("posterUrl"), Form::Url, true},
    {QStringLiteral("videoUrl"), Form::Url, true}, {QStringLiteral("previewhdUrl"), Form::Url, true},
    {QStringLiteral("masterUrl"), Form::Url, true}, {QStringLiteral("resolution"), Form::Text, true},
    {QStringLiteral("fileSize"), Form::Text, true}, {QStringLiteral("duration"), Form::Text, true},
    {QStringLiteral("is_4k"), Form::Bool, true}, {QStringLiteral("is_from_gravel_nook"), Form::Bool, true},
    {QStringLiteral("for_lockscreen"), Form::Bool, true}};
const QList<RecordMember> kPlaylistMembers{{QStringLiteral("id"), Form::Uuid}, {QStringLiteral("name"), Form::Text},
    {QStringLiteral("autoChangeIntervalSeconds"), Form::Integer}, {QStringLiteral("wallpaperKeys"), Form::List},
    {QStringLiteral("createdAt"), Form::Seconds}};
} // namespace

QHash<QString, EarlierList> EarlierLists::all()
{
    return {
        {LikedWallpapersService::kLikedWallpapersKey, {PersonalWallpaperList::kIdField, LikedWallpapersService::kLikedWallpapersNoun, kWallpaperMembers}},
        {RecentsWallpapersService::kRecentsWallpapersKey, {PersonalWallpaperList::kIdField, RecentsWallpapersService::kRecentsWallpapersNoun, kWallpaperMembers}},
        {CustomWallpapersService::kCustomWallpapersKey, {PersonalWallpaperList::kIdField, CustomWallpapersService::kCustomWallpapersNoun, kWallpaperMembers}},
        {WallpaperPlaylistService::kPlaylistsKey, {WallpaperPlaylistService::kIdField, WallpaperPlaylistService::kPlaylistsNoun, kPlaylistMembers}},
    };
}
