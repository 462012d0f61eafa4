#include "foundation/SettingsChange.h"

#include <algorithm>

namespace {
// Marks `key`, written by a later change, as the store's own or the user's: the store's own
// only where the later write is, and the key was the store's own before or untouched.
void markLater(QSet<QString>& own, const QString& key, bool laterOwn, bool touchedBefore)
{
    if (!laterOwn)
        own.remove(key);
    else if (!touchedBefore || own.contains(key))
        own.insert(key);
}
} // namespace

void SettingsChange::append(const SettingsChange& later)
{
    for (auto it = later.entries.cbegin(); it != later.entries.cend(); ++it) {
        markLater(ownEntries, it.key(), later.ownEntries.contains(it.key()), entries.contains(it.key()));
        entries.insert(it.key(), it.value());
    }
    for (auto it = later.lists.cbegin(); it != later.lists.cend(); ++it) {
        const ListChange& next = *it;
        ListChange& list = lists[it.key()];
        const QSet<QString> laterOwn = later.ownRows.value(it.key());
        // Where neither change holds a row of the store's own, every row stays the user's.
        if (!laterOwn.isEmpty() || ownRows.contains(it.key())) {
            QSet<QString> touched;
            if (!laterOwn.isEmpty()) {
                for (const StoredRow& row : std::as_const(list.put))
                    touched.insert(row.key);
                touched.unite(QSet<QString>(list.removed.cbegin(), list.removed.cend()));
            }
            QSet<QString> own = ownRows.take(it.key());
            for (const StoredRow& row : next.put)
                markLater(own, row.key, laterOwn.contains(row.key), touched.contains(row.key));
            for (const QString& key : next.removed)
                markLater(own, key, laterOwn.contains(key), touched.contains(key));
            if (!own.isEmpty())
                ownRows.insert(it.key(), own);
        }
        // In one pass each, not one per row: a whole list of tens of thousands of rows (an
        // import) took seconds row by row.
        QHash<QString, qsizetype> lastPut;
        lastPut.reserve(next.put.size());
        for (qsizetype index = 0; index < next.put.size(); ++index)
            lastPut.insert(next.put.at(index).key, index);
        const QSet<QString> removedLater(next.removed.cbegin(), next.removed.cend());
        // A change of a few rows (a like) is compared with each earlier row as it is, not hashed:
        // changes that wait one after another (a full disk) would hash every earlier key each time.
        constexpr qsizetype kFewKeys = 8;
        const bool few = next.put.size() + next.removed.size() <= kFewKeys;
        list.put.removeIf([&](const StoredRow& earlier) {
            if (!few)
                return lastPut.contains(earlier.key) || removedLater.contains(earlier.key);
            return next.removed.contains(earlier.key)
                || std::any_of(next.put.cbegin(), next.put.cend(), [&earlier](const StoredRow& row) { return row.key == earlier.key; });
        });
        QSet<QString> removed(list.removed.cbegin(), list.removed.cend());
        for (const QString& key : next.removed) {
            if (!removed.contains(key)) {
                removed.insert(key);
                list.removed.append(key);
            }
        }
        list.removed.removeIf([&](const QString& key) { return lastPut.contains(key); });
        // A key put twice keeps its last row, in the place of that row. The rows grow by half at
        // least: changes that wait one after another (a full disk) would otherwise copy all
        // that waits at each one.
        if (const qsizetype needed = list.put.size() + lastPut.size(); needed > list.put.capacity())
            list.put.reserve(std::max(needed, list.put.size() + list.put.size() / 2));
        for (qsizetype index = 0; index < next.put.size(); ++index)
            if (lastPut.value(next.put.at(index).key) == index)
                list.put.append(next.put.at(index));
    }
}

void SettingsChange::markOwn()
{
    ownEntries = QSet<QString>(entries.keyBegin(), entries.keyEnd());
    ownRows.clear();
    for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
        QSet<QString> own(it->removed.cbegin(), it->removed.cend());
        for (const StoredRow& row : it->put)
            own.insert(row.key);
        if (!own.isEmpty())
            ownRows.insert(it.key(), own);
    }
}

SettingsChange SettingsChange::usersPart() const
{
    SettingsChange users;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        if (!ownEntries.contains(it.key()))
            users.entries.insert(it.key(), it.value());
    for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
        const auto own = ownRows.constFind(it.key());
        if (own == ownRows.cend()) {
            users.lists.insert(it.key(), *it);
            continue;
        }
        ListChange list = *it;
        list.put.removeIf([&own](const StoredRow& row) { return own->contains(row.key); });
        list.removed.removeIf([&own](const QString& key) { return own->contains(key); });
        if (!list.put.isEmpty() || !list.removed.isEmpty())
            users.lists.insert(it.key(), std::move(list));
    }
    return users;
}
