#include "library/EarlierLists.h"

#include "foundation/JsonError.h"
#include "foundation/JsonReader.h"
#include "library/CustomWallpapersService.h"
#include "library/LikedWallpapersService.h"
#include "library/RecentsWallpapersService.h"
#include "library/WallpaperPlaylistService.h"
#include "model/WallpaperModel.h"
#include "model/WallpaperModelReader.h"
#include "model/WallpaperPlaylist.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The members the import takes as those every record of an earlier list has (a record damaged
// down to a part of itself lacks one, and is told as one that could not be read) are exactly
// those without which the list's own decoders read no record.
TEST(EarlierListsTest, TheMembersEveryRecordHasAreThoseNoRecordReadsWithout)
{
    WallpaperModel wallpaper;
    wallpaper.id = QUuid::fromString(QStringLiteral("6f1c2a40-8d1e-4c3b-9a57-0e2d4f6a8b10"));
    wallpaper.key = 42;
    wallpaper.title = QStringLiteral("Harbor Lights");
    wallpaper.category = QStringLiteral("City");
    wallpaper.videoUrl = QUrl(QStringLiteral("https://assets.example/wallpaper/42/preview.mp4"));
    wallpaper.createdAt = QStringLiteral("2025-06-08T03:11:17Z");
    wallpaper.resolution = QStringLiteral("3840×2160");
    WallpaperPlaylist playlist;
    playlist.id = QUuid::fromString(QStringLiteral("0e2d4f6a-8d1e-4c3b-9a57-6f1c2a408b10"));
    playlist.name = QStringLiteral("Evenings");
    playlist.wallpaperKeys = {1, 2};
    playlist.createdAt = QDateTime::fromSecsSinceEpoch(1'750'000'000);
    WallpaperModelReader reader;
    const struct {
        QString list;
        QJsonObject record;
        // Whether the list's decoders read the record.
        std::function<bool(const QJsonObject&)> reads;
    } cases[] = {
        {LikedWallpapersService::kLikedWallpapersKey, wallpaper.toJson(),
            [&reader](const QJsonObject& record) {
                bool decoded = true;
                try {
                    WallpaperModel::fromJson(JsonReader(record));
                } catch (const JsonError&) {
                    decoded = false;
                }
                const bool readFast = reader.read(QJsonDocument(record).toJson(QJsonDocument::Compact)).has_value();
                EXPECT_TRUE(decoded || !readFast);
                return decoded;
            }},
        {WallpaperPlaylistService::kPlaylistsKey, playlist.toJson(),
            [](const QJsonObject& record) {
                try {
                    WallpaperPlaylist::fromJson(JsonReader(record));
                    return true;
                } catch (const JsonError&) {
                    return false;
                }
            }},
    };
    const QHash<QString, EarlierList> lists = EarlierLists::all();
    // The recent and own lists hold wallpapers too.
    EXPECT_EQ(lists.value(RecentsWallpapersService::kRecentsWallpapersKey).required, lists.value(LikedWallpapersService::kLikedWallpapersKey).required);
    EXPECT_EQ(lists.value(CustomWallpapersService::kCustomWallpapersKey).required, lists.value(LikedWallpapersService::kLikedWallpapersKey).required);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list.toStdString());
        const QStringList required = lists.value(c.list).required;
        ASSERT_TRUE(c.reads(c.record));
        for (const QString& member : required)
            EXPECT_TRUE(c.record.contains(member)) << member.toStdString();
        for (const QString& member : c.record.keys()) {
            QJsonObject without = c.record;
            without.remove(member);
            EXPECT_EQ(c.reads(without), !required.contains(member)) << member.toStdString();
        }
    }
}

} // namespace
