#pragma once

#include "foundation/LossRecord.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// The losses the stores of one launch noted, told as the ends of the program they were lost at:
// every store a run opened notes its end, and that end is told once, with every store's changes.
// One store's records are ends apart from one another. Records of several stores that hold a run
// in common tell the same ends and are joined, whatever else they hold (a record that merged
// earlier ones holds several runs), and so are records joined to one record through others.
//
// A merged record whose note had no room for every run it holds still counts their ends. Records
// of other stores that match none of its runs, noted no later, are taken for those ends, the
// oldest first, while its count leaves room for them: they are told in its sentence, and no end
// is told twice. Plain value; any thread.
class LossEnds {
public:
    // Takes in one store's records, in the order it noted them.
    void add(const QList<LossRecord>& noted);
    // The ends told: a record for each, or for each group of ends records hold together, in the
    // order their first records came, its times the ends it tells.
    QList<LossRecord> told() const;

private:
    // Ends the records hold together, and what each store's records of them count.
    struct Group {
        LossRecord joined;
        // Per store: the runs its records name, and the ends they count beyond those.
        QHash<int, QSet<QString>> runsOf;
        QHash<int, qsizetype> beyondRuns;

        void take(int store, const LossRecord& record);
        void take(const Group& other);
        // The fewest ends the group can tell: as many as its runs, and as a store counts.
        qsizetype ends() const;
        bool sharesRunWith(const LossRecord& record) const;
    };

    QList<Group> groups_;
    int stores_ = 0;
};
