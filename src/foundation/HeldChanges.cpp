/*
 * Merges each change into per-list slots by row key. Each slot holds the latest put or removal, an
 * order drawn from one counter, whether it is the store's own, and whether it differs from saved.
 * append() merges entries whole and passes each row to take(), which pulls the old slot out of its
 * order map and tally before setting and counting the new one. list() and change() read the slots
 * back in order.
 */
#include "foundation/HeldChanges.h"

bool HeldChanges::isEmpty() const { return entries_.isEmpty() && lists_.isEmpty(); }

void HeldChanges::clear() { *this = {}; }

void HeldChanges::append(const SettingsChange& later, const SavedRow& saved)
{
    // Only the entries go into entries_: the lists are merged row by row below, and change()
    // rebuilds ownRows from the slots.
    SettingsChange laterEntries;
    laterEntries.entries = later.entries;
    laterEntries.ownEntries = later.ownEntries;
    entries_.append(laterEntries);
    for (auto it = later.lists.cbegin(); it != later.lists.cend(); ++it) {
        HeldList& held = lists_[it.key()];
        const QSet<QString> laterOwn = later.ownRows.value(it.key());
        // Removals first: where one change both removes and puts a key, the put stands.
        for (const QString& key : it->removed)
            take(held, key, std::nullopt, laterOwn.contains(key), saved(it.key(), key));
        for (const StoredRow& row : it->put)
            take(held, row.key, row, laterOwn.contains(row.key), saved(it.key(), row.key));
    }
}

void HeldChanges::take(HeldList& held, const QString& key, std::optional<StoredRow> put, bool laterOwn,
    const std::optional<std::optional<StoredRow>>& saved)
{
    const auto known = held.byKey.find(key);
    Slot slot;
    if (known != held.byKey.end()) {
        count(held, key, *known, -1);
        (known->removed ? held.removals : held.puts).erase(known->order);
        slot = *known;
    }
    // A key the user touched stays theirs, whoever writes it later (as SettingsChange::append()).
    const bool touched = known != held.byKey.end();
    // own stays set only while every change that touched the key marked it the store's own; one
    // write by the user clears it for good.
    slot.own = laterOwn && (!touched || slot.own);
    // A removal said again keeps its place; a put goes last, as the latest one wins.
    if (put || !touched || !slot.removed)
        slot.order = next_++;
    slot.removed = !put;
    slot.row = put ? *std::move(put) : StoredRow{};
    // Unset saved counts as changed. A removal differs when a row is saved, and a put differs when
    // the saved row differs from it, so putting back the saved row drops it from the tally.
    slot.unsaved = !saved || (slot.removed ? saved->has_value() : *saved != slot.row);
    (slot.removed ? held.removals : held.puts).emplace(slot.order, key);
    count(held, key, slot, 1);
    held.byKey.insert(key, std::move(slot));
}

void HeldChanges::count(HeldList& held, const QString& key, const Slot& slot, int by)
{
    // Only the user's rows that differ from saved are counted. The -1 call from take() passes the
    // old slot, so its old order is the one erased.
    if (slot.own || !slot.unsaved)
        return;
    usersRows_ += by;
    if (slot.removed)
        held.usersRemoved += by;
    else if (by > 0)
        held.usersPuts.emplace(slot.order, key);
    else
        held.usersPuts.erase(slot.order);
}

SettingsChange::ListChange HeldChanges::list(const QString& list) const
{
    SettingsChange::ListChange change;
    const auto held = lists_.constFind(list);
    if (held == lists_.cend())
        return change;
    change.put.reserve(qsizetype(held->puts.size()));
    for (const auto& [order, key] : held->puts)
        change.put.append(held->byKey.value(key).row);
    change.removed.reserve(qsizetype(held->removals.size()));
    for (const auto& [order, key] : held->removals)
        change.removed.append(key);
    return change;
}

SettingsChange HeldChanges::change() const
{
    SettingsChange all = entries_;
    for (auto it = lists_.cbegin(); it != lists_.cend(); ++it) {
        all.lists.insert(it.key(), list(it.key()));
        QSet<QString> own;
        for (auto slot = it->byKey.cbegin(); slot != it->byKey.cend(); ++slot)
            if (slot->own)
                own.insert(slot.key());
        if (!own.isEmpty())
            all.ownRows.insert(it.key(), own);
    }
    return all;
}

QHash<QString, LossRecord::ListCount> HeldChanges::usersLists() const
{
    QHash<QString, LossRecord::ListCount> counts;
    for (auto it = lists_.cbegin(); it != lists_.cend(); ++it) {
        if (it->usersPuts.empty() && it->usersRemoved == 0)
            continue;
        LossRecord::ListCount& count = counts[it.key()];
        count.put = qsizetype(it->usersPuts.size());
        count.removed = it->usersRemoved;
        // Names come from the earliest counted puts in order, skipping records with no name, at
        // most kNamesKept of them.
        for (auto put = it->usersPuts.cbegin(); put != it->usersPuts.cend() && count.names.size() < LossRecord::kNamesKept; ++put)
            if (const QString name = LossRecord::calledOf(it->byKey.value(put->second).row.record); !name.isEmpty())
                count.names.append(name);
    }
    return counts;
}

qsizetype HeldChanges::usersRowCount() const { return usersRows_; }
