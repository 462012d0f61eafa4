#pragma once

#include "foundation/RecordMember.h"

#include <QList>

// What WallpaperModel::fromJson and WallpaperModelReader require of a stored wallpaper: a record
// without one of the required members, or with one in another form, never reads; nor does one
// that holds a member they read where present (the optional ones) in another form than null or
// theirs. The earlier lists' import declares these (EarlierLists), and the reader's benchmark reads
// with them.
namespace WallpaperMembers {
inline const QList<RecordMember>& all()
{
    using Form = RecordMember::Form;
    static const QList<RecordMember> members{{QStringLiteral("id"), Form::Uuid}, {QStringLiteral("title"), Form::Text},
        {QStringLiteral("category"), Form::Text}, {QStringLiteral("likes"), Form::Integer}, {QStringLiteral("downloads"), Form::Integer},
        {QStringLiteral("createdAt"), Form::Text}, {QStringLiteral("key"), Form::Integer, true},
        {QStringLiteral("imageUrl"), Form::Url, true}, {QStringLiteral("posterUrl"), Form::Url, true},
        {QStringLiteral("videoUrl"), Form::Url, true}, {QStringLiteral("previewhdUrl"), Form::Url, true},
        {QStringLiteral("masterUrl"), Form::Url, true}, {QStringLiteral("resolution"), Form::Text, true},
        {QStringLiteral("fileSize"), Form::Text, true}, {QStringLiteral("duration"), Form::Text, true},
        {QStringLiteral("is_4k"), Form::Bool, true}, {QStringLiteral("is_from_gravel_nook"), Form::Bool, true},
        {QStringLiteral("for_lockscreen"), Form::Bool, true}};
    return members;
}
} // namespace WallpaperMembers
