#include "library/WallpapersByKey.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <limits>
#include <random>

namespace {

WallpaperModel titled(const QString& title)
{
    WallpaperModel wallpaper;
    wallpaper.title = title;
    return wallpaper;
}

// What the records hold, as the hash they stand in for would hold it: each key's title, found
// by key and by walking them once each.
void expectHolds(const WallpapersByKey& records, const QHash<qint64, QString>& expected)
{
    ASSERT_EQ(records.size(), expected.size());
    EXPECT_EQ(records.isEmpty(), expected.isEmpty());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        SCOPED_TRACE(it.key());
        ASSERT_TRUE(records.contains(it.key()));
        EXPECT_EQ(records.value(it.key()).title, it.value());
        const auto found = records.constFind(it.key());
        ASSERT_NE(found, records.cend());
        EXPECT_EQ(found.key(), it.key());
        EXPECT_EQ(found->title, it.value());
    }
    QHash<qint64, QString> walked;
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        EXPECT_FALSE(walked.contains(it.key())) << it.key();
        walked.insert(it.key(), it.value().title);
    }
    EXPECT_EQ(walked, expected);
    const QList<qint64> keys = records.keys();
    EXPECT_EQ(QSet<qint64>(keys.cbegin(), keys.cend()), QSet<qint64>(expected.keyBegin(), expected.keyEnd()));
    EXPECT_EQ(keys.size(), expected.size());
}

// Each step changes the records and a hash alike; after every step they hold the same. Taking
// a record out moves the last one into its place, whichever that is.
TEST(WallpapersByKeyTest, EachChangeLeavesWhatAHashWould)
{
    enum class Op { Insert, Remove, Clear };
    struct Step {
        Op op;
        qint64 key = 0;
        const char* title = "";
    };
    const struct {
        const char* name;
        QList<Step> steps;
    } cases[] = {
        {"added", {{Op::Insert, 1, "a"}, {Op::Insert, 2, "b"}, {Op::Insert, -3, "c"}}},
        {"a key added again keeps its place", {{Op::Insert, 1, "a"}, {Op::Insert, 2, "b"}, {Op::Insert, 1, "a2"}}},
        {"the last taken out", {{Op::Insert, 1, "a"}, {Op::Insert, 2, "b"}, {Op::Remove, 2}}},
        {"the first taken out", {{Op::Insert, 1, "a"}, {Op::Insert, 2, "b"}, {Op::Insert, 3, "c"}, {Op::Remove, 1}}},
        {"a middle one taken out, then the one moved",
            {{Op::Insert, 1, "a"}, {Op::Insert, 2, "b"}, {Op::Insert, 3, "c"}, {Op::Remove, 2}, {Op::Remove, 3}}},
        {"the only one taken out", {{Op::Insert, 7, "a"}, {Op::Remove, 7}}},
        {"a key not there taken out", {{Op::Insert, 1, "a"}, {Op::Remove, 9}}},
        {"taken out and added again", {{Op::Insert, 1, "a"}, {Op::Insert, 2, "b"}, {Op::Remove, 1}, {Op::Insert, 1, "a2"}}},
        {"cleared and added to", {{Op::Insert, 1, "a"}, {Op::Clear}, {Op::Insert, 2, "b"}}},
        {"the largest and smallest keys",
            {{Op::Insert, std::numeric_limits<qint64>::max(), "max"}, {Op::Insert, std::numeric_limits<qint64>::min(), "min"},
                {Op::Remove, std::numeric_limits<qint64>::max()}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        WallpapersByKey records;
        QHash<qint64, QString> expected;
        for (const Step& step : testCase.steps) {
            switch (step.op) {
            case Op::Insert:
                records.insert(step.key, titled(QString::fromUtf8(step.title)));
                expected.insert(step.key, QString::fromUtf8(step.title));
                break;
            case Op::Remove:
                EXPECT_EQ(records.remove(step.key), expected.remove(step.key));
                break;
            case Op::Clear:
                records.clear();
                expected.clear();
                break;
            }
            expectHolds(records, expected);
        }
        EXPECT_EQ(records.value(12345).title, QString());
        EXPECT_EQ(records.constFind(12345), records.cend());
    }
}

// A long list reserved at once, then thinned in a random order, as a list is taken in and
// its wallpapers unliked: every record left is still found under its own key.
TEST(WallpapersByKeyTest, ALongListThinnedAtRandomKeepsEveryOtherRecordUnderItsKey)
{
    constexpr qint64 kCount = 5000;
    WallpapersByKey records;
    QHash<qint64, QString> expected;
    records.reserve(kCount);
    for (qint64 key = 0; key < kCount; ++key) {
        records.insert(key * 7919, titled(QString::number(key)));
        expected.insert(key * 7919, QString::number(key));
    }
    QList<qint64> order = expected.keys();
    std::shuffle(order.begin(), order.end(), std::mt19937(83));
    for (qsizetype i = 0; i < order.size(); i += 2)
        ASSERT_EQ(records.remove(order.at(i)), expected.remove(order.at(i)));
    expectHolds(records, expected);
}

// A list reserved a slice at a time, as one read without its length known, holds each record.
TEST(WallpapersByKeyTest, RoomAskedForASliceAtATimeHoldsEveryRecord)
{
    WallpapersByKey records;
    QHash<qint64, QString> expected;
    for (qint64 key = 0; key < 3000; ++key) {
        if (key % 100 == 0)
            records.reserve(records.size() + 100);
        records.insert(key, titled(QString::number(key)));
        expected.insert(key, QString::number(key));
    }
    expectHolds(records, expected);
}

// A copy keeps what it was given while the first one changes, and the other way round; the
// last record given for a key is the one kept.
TEST(WallpapersByKeyTest, ACopyKeepsItsRecordsWhileTheOtherChanges)
{
    WallpapersByKey records{{1, titled(QStringLiteral("a"))}, {2, titled(QStringLiteral("b"))}, {1, titled(QStringLiteral("a2"))}};
    expectHolds(records, {{1, QStringLiteral("a2")}, {2, QStringLiteral("b")}});
    const WallpapersByKey copy = records;
    records.remove(1);
    records.insert(2, titled(QStringLiteral("b2")));
    records.insert(3, titled(QStringLiteral("c")));
    expectHolds(copy, {{1, QStringLiteral("a2")}, {2, QStringLiteral("b")}});
    expectHolds(records, {{2, QStringLiteral("b2")}, {3, QStringLiteral("c")}});
}

} // namespace
