#include "foundation/LossEnds.h"

#include "support/LossRecords.h"

#include <gtest/gtest.h>

namespace {

// A record of `times` ends at the given hour, naming `runs`, as a store's note holds it.
LossRecord ended(qsizetype times, QStringList runs, int hour)
{
    LossRecord record = lossOf({{LossRecord::Of::Settings, {}, times, 0, {}}}, QStringLiteral("the disk is full"), times);
    record.at = record.at.addSecs(3600 * hour);
    record.runs = std::move(runs);
    return record;
}

QStringList runs(int from, int to)
{
    QStringList named;
    for (int run = from; run <= to; ++run)
        named.append(QStringLiteral("run %1").arg(run));
    return named;
}

// Each end is told once whichever stores noted it and however their notes merged it, and no
// store's records tell fewer ends than they count: records that hold a run in common are one
// telling, a merge whose note had no room for all its runs takes the other stores' older records
// it may hold while its count leaves room, and what no run ties stays apart.
TEST(LossEndsTest, EachEndIsToldOnce)
{
    const struct {
        const char* name;
        QList<QList<LossRecord>> stores;
        // The ends each telling counts, in order.
        QList<qsizetype> told;
    } cases[] = {
        {"one run noted by both stores", {{ended(1, {"a"}, 0)}, {ended(1, {"a"}, 0)}}, {1}},
        {"runs of one store alone", {{ended(1, {"a"}, 0), ended(1, {"b"}, 1)}, {ended(1, {"b"}, 1)}}, {1, 1}},
        {"a merge that holds the runs the other store noted apart",
            {{ended(12, runs(1, 12), 11), ended(1, {"run 13"}, 12)}, {ended(1, {"run 1"}, 0), ended(1, {"run 7"}, 6), ended(1, {"run 13"}, 12)}},
            {12, 1}},
        {"two merges over different runs", {{ended(10, runs(1, 10), 9), ended(1, {"run 11"}, 10)}, {ended(6, runs(1, 6), 5), ended(5, runs(7, 11), 10)}},
            {11}},
        {"one store's records joined through another store's merge", {{ended(8, runs(5, 8), 7), ended(1, {"run 9"}, 8)}, {ended(5, runs(6, 9), 8)}},
            {9}},
        {"a merge with no room for its oldest runs takes the other store's older records",
            {{ended(30, runs(10, 29), 29), ended(1, {"run 30"}, 30)}, {ended(9, runs(1, 9), 8), ended(1, {"run 10"}, 9), ended(1, {"run 30"}, 30)}},
            {30, 1}},
        {"it takes no more than its count leaves room for",
            {{ended(5, runs(3, 5), 4)}, {ended(1, {"run 0"}, 0), ended(1, {"run 1"}, 1), ended(1, {"run 2"}, 2)}}, {5, 1}},
        {"nor a later record", {{ended(5, runs(3, 5), 4)}, {ended(1, {"run 9"}, 9)}}, {5, 1}},
        {"nor one of its own store's", {{ended(5, runs(3, 5), 4), ended(1, {"run 1"}, 1)}}, {5, 1}},
        {"records of no run, as earlier versions noted, stay apart", {{ended(3, {}, 0)}, {ended(3, {}, 0)}}, {3, 3}},
        {"a store that noted one run twice counts it once", {{ended(1, {"a"}, 0), ended(1, {"a"}, 0)}, {ended(1, {"a"}, 0)}}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LossEnds ends;
        for (const QList<LossRecord>& store : c.stores)
            ends.add(store);
        QList<qsizetype> told;
        qsizetype settings = 0;
        for (const LossRecord& end : ends.told()) {
            told.append(end.times);
            settings += end.count();
        }
        EXPECT_EQ(told, c.told);
        // Every store's changes are told, whichever telling holds them.
        qsizetype noted = 0;
        for (const QList<LossRecord>& store : c.stores)
            for (const LossRecord& record : store)
                noted += record.count();
        EXPECT_EQ(settings, noted);
    }
}

} // namespace
