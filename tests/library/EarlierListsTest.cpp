#include "library/EarlierLists.h"

#include "foundation/JsonError.h"
#include "foundation/JsonReader.h"
#include "foundation/ListRecords.h"
#include "library/CustomWallpapersService.h"
#include "library/LikedWallpapersService.h"
#include "library/PersonalWallpaperList.h"
#include "library/RecentsWallpapersService.h"
#include "library/WallpaperPlaylistService.h"
#include "model/WallpaperModel.h"
#include "model/WallpaperModelReader.h"
#include "model/WallpaperPlaylist.h"

#include "support/CarefulListReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

QByteArray compact(const QJsonObject& record) { return QJsonDocument(record).toJson(QJsonDocument::Compact); }

// A liked wallpaper and a playlist as an earlier version stored them.
WallpaperModel wallpaperOf(qint64 key)
{
    WallpaperModel wallpaper;
    wallpaper.id = QUuid::fromString(QStringLiteral("6f1c2a40-8d1e-4c3b-9a57-%1").arg(key, 12, 10, QLatin1Char('0')));
    wallpaper.key = key;
    wallpaper.title = QStringLiteral("Harbor Lights %1").arg(key);
    wallpaper.category = QStringLiteral("City");
    wallpaper.videoUrl = QUrl(QStringLiteral("https://assets.example/wallpaper/%1/preview.mp4").arg(key));
    wallpaper.likes = key % 977;
    wallpaper.createdAt = QStringLiteral("2025-06-08T03:11:17Z");
    wallpaper.resolution = QStringLiteral("3840×2160");
    return wallpaper;
}

WallpaperPlaylist playlistOf(qint64 index)
{
    WallpaperPlaylist playlist;
    playlist.id = QUuid::fromString(QStringLiteral("0e2d4f6a-8d1e-4c3b-9a57-%1").arg(index, 12, 10, QLatin1Char('0')));
    playlist.name = QStringLiteral("Evenings %1").arg(index);
    playlist.autoChangeIntervalSeconds = 3600;
    playlist.wallpaperKeys = {index, index + 1, index + 2};
    playlist.createdAt = QDateTime::fromSecsSinceEpoch(1'750'000'000 + index);
    return playlist;
}

// Whether the list's decoders read `record`.
template <typename Record>
bool decoderReads(const QJsonObject& record)
{
    try {
        Record::fromJson(JsonReader(record));
        return true;
    } catch (const JsonError&) {
        return false;
    }
}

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
                const bool decoded = decoderReads<WallpaperModel>(record);
                const bool readFast = reader.read(QJsonDocument(record).toJson(QJsonDocument::Compact)).has_value();
                EXPECT_TRUE(decoded || !readFast);
                return decoded;
            }},
        {WallpaperPlaylistService::kPlaylistsKey, playlist.toJson(), decoderReads<WallpaperPlaylist>},
    };
    const QHash<QString, EarlierList> lists = EarlierLists::all();
    // The recent and own lists hold wallpapers too.
    EXPECT_EQ(lists.value(RecentsWallpapersService::kRecentsWallpapersKey).required, lists.value(LikedWallpapersService::kLikedWallpapersKey).required);
    EXPECT_EQ(lists.value(CustomWallpapersService::kCustomWallpapersKey).required, lists.value(LikedWallpapersService::kLikedWallpapersKey).required);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list.toStdString());
        QStringList required;
        for (const RecordMember& member : lists.value(c.list).required)
            if (!member.optional)
                required.append(member.name);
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

// An earlier list's reader keeps a record exactly where the list's decoders read it, whatever
// value stands in a member every record has, or in one it may lack ("imageUrl": 5): null, or one of any form (text, a UUID in either
// case, whole numbers, a fraction, numbers beyond 64 bits and beyond a date's range, a boolean,
// a list, an object). One they refuse is counted as a record that could not be read, never kept
// only to be skipped at load untold. The careful reader (Python's json module) counts the same.
TEST(EarlierListsTest, ARecordIsKeptExactlyWhereItsDecodersReadIt)
{
    const QJsonValue values[] = {QJsonValue::Null, QStringLiteral("Harbor"), QStringLiteral("6f1c2a40-8d1e-4c3b-9a57-0e2d4f6a8b10"),
        QStringLiteral("6F1C2A40-8D1E-4C3B-9A57-0E2D4F6A8B10"), QStringLiteral("{6f1c2a40-8d1e-4c3b-9a57-0e2d4f6a8b10}"), 7, -7, 0.0, 2.5, 1e13,
        1e300, true, QJsonArray{1, 2}, QJsonObject{{QStringLiteral("a"), 1}}};
    const QHash<QString, EarlierList> lists = EarlierLists::all();
    const struct {
        QString list;
        QJsonObject record;
        std::function<bool(const QJsonObject&)> reads;
    } cases[] = {
        {LikedWallpapersService::kLikedWallpapersKey, wallpaperOf(42).toJson(), decoderReads<WallpaperModel>},
        {WallpaperPlaylistService::kPlaylistsKey, playlistOf(7).toJson(), decoderReads<WallpaperPlaylist>},
    };
    struct Variant {
        QString name;
        const EarlierList* list;
        QByteArray text;
        bool reads;
    };
    std::vector<Variant> variants;
    for (const auto& c : cases) {
        const EarlierList& list = *lists.constFind(c.list);
        for (const RecordMember& member : list.required) {
            for (const QJsonValue& value : values) {
                QJsonObject record = c.record;
                record.insert(member.name, value);
                // As the decoders read it from the stored text.
                const QByteArray text = compact(record);
                const bool reads = c.reads(QJsonDocument::fromJson(text).object());
                variants.push_back({c.list + QLatin1Char('.') + member.name + QLatin1Char('=') + QString::fromUtf8(compact(QJsonObject{{QStringLiteral("v"), value}})),
                    &list, "[" + text + "]", reads});
            }
        }
    }
    for (const auto& c : cases) {
        const EarlierList& list = *lists.constFind(c.list);
        QList<QByteArray> texts;
        for (const Variant& variant : variants) {
            if (variant.list == &list)
                texts.append(variant.text);
        }
        CarefulListReader reader(texts, list.idField, list.required);
        QString failure;
        const std::optional<QList<CarefulListReader::Reading>> readings = reader.readings(&failure);
        ASSERT_TRUE(readings) << failure.toStdString();
        qsizetype index = 0;
        for (const Variant& variant : variants) {
            if (variant.list != &list)
                continue;
            SCOPED_TRACE(variant.name.toStdString());
            const std::optional<ListRecords> rows = ListRecords::of(variant.text, list.idField, list.required);
            ASSERT_TRUE(rows);
            EXPECT_EQ(rows->kept(), variant.reads ? 1 : 0);
            EXPECT_EQ(rows->unread(), variant.reads ? 0 : 1);
            EXPECT_EQ(CarefulListReader::difference(*rows, variant.text, readings->at(index++)), QString());
        }
    }
}

// An earlier liked or playlist list whose opening bracket is damaged in place (a stray letter, a
// zero, a space, a brace) is read from its first record: all 5,000 liked wallpapers and every
// playlist are kept, none told lost, and a playlist's own list of wallpaper keys is never taken
// for the list's bracket. The careful reader (Python's json module) finds the same rows.
TEST(EarlierListsTest, AListWhoseBracketIsDamagedIsReadFromItsFirstRecord)
{
    const QHash<QString, EarlierList> lists = EarlierLists::all();
    struct List {
        QString key;
        QList<QByteArray> records;
        QStringList keys;
    };
    List liked{LikedWallpapersService::kLikedWallpapersKey, {}, {}};
    for (qint64 key = 1; key <= 5000; ++key) {
        liked.records.append(compact(wallpaperOf(key).toJson()));
        liked.keys.append(ListRecords::keyOf(wallpaperOf(key).toJson(), PersonalWallpaperList::kIdField));
    }
    List playlists{WallpaperPlaylistService::kPlaylistsKey, {}, {}};
    for (qint64 index = 1; index <= 40; ++index) {
        playlists.records.append(compact(playlistOf(index).toJson()));
        playlists.keys.append(ListRecords::keyOf(playlistOf(index).toJson(), WallpaperPlaylistService::kIdField));
    }
    const char brackets[] = {'x', '\0', ' ', '{'};
    for (const List& c : {liked, playlists}) {
        SCOPED_TRACE(c.key.toStdString());
        const EarlierList& list = *lists.constFind(c.key);
        QList<QByteArray> texts;
        for (const char bracket : brackets)
            texts.append(bracket + c.records.join(',') + ']');
        CarefulListReader reader(texts, list.idField, list.required);
        QString failure;
        const std::optional<QList<CarefulListReader::Reading>> readings = reader.readings(&failure);
        ASSERT_TRUE(readings) << failure.toStdString();
        for (qsizetype index = 0; index < texts.size(); ++index) {
            SCOPED_TRACE(int(brackets[index]));
            const std::optional<ListRecords> rows = ListRecords::of(texts.at(index), list.idField, list.required);
            ASSERT_TRUE(rows);
            EXPECT_EQ(CarefulListReader::difference(*rows, texts.at(index), readings->at(index)), QString());
            EXPECT_EQ(rows->keys().all(), c.keys);
            EXPECT_EQ(rows->kept(), c.records.size());
            EXPECT_EQ(rows->unread(), 0);
            EXPECT_FALSE(list.damageTold(QStringLiteral("/settings/standard.json"), *rows).has_value());
        }
    }
}

} // namespace
