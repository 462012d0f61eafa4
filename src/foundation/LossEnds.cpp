/*
 * Groups the loss records of several stores into groups that share runs, and tells one record for
 * each group, whose times is the fewest ends the group can stand for. Each add() call gets the
 * next store number, and for each record it merges every group sharing a run with it into the
 * first such group. A record that shares no run opens a group of its own. told() works on a copy,
 * so it leaves the groups as add() built them. There, groups that count more ends than they name
 * runs take in older groups that raise no count.
 */
#include "foundation/LossEnds.h"

#include <algorithm>

void LossEnds::Group::take(int store, const LossRecord& record)
{
    if (runsOf.isEmpty())
        joined = record;
    else
        joined.join(record);
    // Created even for a record that names no run, so runsOf is never empty after the first take,
    // and later records are joined rather than replacing joined.
    QSet<QString>& named = runsOf[store];
    for (const QString& run : record.runs)
        named.insert(run);
    // The ends this store counts beyond the runs it names: a record with times 5 and runs {a, b}
    // adds 3.
    beyondRuns[store] = LossRecord::counted(beyondRuns.value(store), record.times - record.runs.size());
}

void LossEnds::Group::take(const Group& other)
{
    joined.join(other.joined);
    for (auto store = other.runsOf.cbegin(); store != other.runsOf.cend(); ++store) {
        runsOf[store.key()].unite(store.value());
        beyondRuns[store.key()] = LossRecord::counted(beyondRuns.value(store.key()), other.beyondRuns.value(store.key()));
    }
}

qsizetype LossEnds::Group::ends() const
{
    QSet<QString> runs;
    qsizetype most = 0;
    for (auto store = runsOf.cbegin(); store != runsOf.cend(); ++store) {
        runs.unite(store.value());
        most = std::max(most, LossRecord::counted(store.value().size(), beyondRuns.value(store.key())));
    }
    // If store 0 names {a, b} with 1 beyond, it counts 3; if store 1 names {b, c} with none
    // beyond, it counts 2; their union holds 3 runs, so ends is 3. The result is kept between 1
    // and kMostCounted.
    return std::clamp<qsizetype>(std::max<qsizetype>(most, runs.size()), 1, LossRecord::kMostCounted);
}

bool LossEnds::Group::sharesRunWith(const LossRecord& record) const
{
    return std::any_of(record.runs.cbegin(), record.runs.cend(), [this](const QString& run) {
        return std::any_of(runsOf.cbegin(), runsOf.cend(), [&run](const QSet<QString>& named) { return named.contains(run); });
    });
}

void LossEnds::add(const QList<LossRecord>& noted)
{
    const int store = stores_++;
    for (const LossRecord& record : noted) {
        // The first group that holds one of its runs takes it, and every other such group: they
        // all tell its end.
        qsizetype first = -1;
        for (qsizetype at = 0; at < groups_.size(); ++at) {
            if (!groups_[at].sharesRunWith(record))
                continue;
            if (first < 0) {
                first = at;
                continue;
            }
            groups_[first].take(groups_[at]);
            // Stepping back keeps the group that slid into the removed place from being skipped.
            groups_.removeAt(at--);
        }
        if (first < 0) {
            groups_.append(Group());
            first = groups_.size() - 1;
        }
        groups_[first].take(store, record);
    }
}

QList<LossRecord> LossEnds::told() const
{
    QList<Group> groups = groups_;
    QList<bool> taken(groups.size(), false);
    const auto holdsRuns = [](const Group& group) { return !group.joined.runs.isEmpty(); };
    for (qsizetype at = 0; at < groups.size(); ++at) {
        // A group that counts more ends than it names runs (a merge its note had no room for)
        // takes other groups it may hold, the oldest first, while they tell no end more.
        if (taken[at] || !holdsRuns(groups[at]) || groups[at].ends() <= groups[at].joined.runs.size())
            continue;
        QList<qsizetype> others;
        for (qsizetype other = 0; other < groups.size(); ++other)
            if (other != at && !taken[other] && holdsRuns(groups[other]) && groups[other].joined.at <= groups[at].joined.at)
                others.append(other);
        std::stable_sort(others.begin(), others.end(), [&groups](qsizetype a, qsizetype b) { return groups[a].joined.at < groups[b].joined.at; });
        for (const qsizetype other : std::as_const(others)) {
            Group both = groups[at];
            both.take(groups[other]);
            // A counts 5 ends over 2 runs, and B names 1 other run with a count of 1. Together
            // they count max(5, 3) = 5, no more than A alone, so B is told within A's record.
            if (both.ends() > groups[at].ends())
                continue;
            groups[at] = both;
            taken[other] = true;
        }
    }
    QList<LossRecord> told;
    for (qsizetype at = 0; at < groups.size(); ++at) {
        if (taken[at])
            continue;
        LossRecord end = groups[at].joined;
        end.times = groups[at].ends();
        told.append(end);
    }
    return told;
}
