#pragma once

#include "foundation/LossRecord.h"
#include "foundation/SettingsChange.h"

#include <QHash>
#include <QString>

#include <functional>
#include <map>
#include <optional>

// What a session committed to memory alone, as one change (the later change winning where two
// touch a key, as SettingsChange::append() makes them), kept key by key: a change taken in costs
// what it touches, not what is held. Beside it, per list, a running tally of the user's rows
// that leave the saved state other than it stands, so that the loss note each change rewrites
// is counted without going over everything held. Plain value; one thread.
class HeldChanges {
public:
    // A row as saved under a list's key: nothing where none is saved, unset where that cannot be
    // told (a row that cannot be compared is counted as changed).
    using SavedRow = std::function<std::optional<std::optional<StoredRow>>(const QString& list, const QString& key)>;

    bool isEmpty() const;
    // Takes `later` in over what is held; `saved` tells each row it touches as saved.
    void append(const SettingsChange& later, const SavedRow& saved);
    void clear();

    // Everything held, as one change: what a quit keeps or notes whole.
    SettingsChange change() const;
    // What is held of `list`, in the order the merged change holds it.
    SettingsChange::ListChange list(const QString& list) const;
    // The entries held, with which the store wrote for itself, and no list.
    const SettingsChange& entries() const { return entries_; }

    // The user's rows of each list that leave the saved state otherwise (the store's own and
    // those set back as saved left out), counted, with the names of the first put.
    QHash<QString, LossRecord::ListCount> usersLists() const;
    // How many rows usersLists() counts, over every list.
    qsizetype usersRowCount() const;

private:
    struct Slot {
        quint64 order = 0;
        bool removed = false;
        StoredRow row;
        bool own = false;
        // Other than saved: the user's when not `own`, counted in the tally.
        bool unsaved = true;
    };
    struct HeldList {
        QHash<QString, Slot> byKey;
        // Keys put and removed, in the order the merged change lists them.
        std::map<quint64, QString> puts;
        std::map<quint64, QString> removals;
        // The user's rows other than saved: those put in order, and how many are removed.
        std::map<quint64, QString> usersPuts;
        qsizetype usersRemoved = 0;
    };

    void take(HeldList& held, const QString& key, std::optional<StoredRow> put, bool laterOwn,
        const std::optional<std::optional<StoredRow>>& saved);
    // Adds the slot of `key` to the tally (`by` 1) or takes it out (-1).
    void count(HeldList& held, const QString& key, const Slot& slot, int by);

    SettingsChange entries_;
    QHash<QString, HeldList> lists_;
    quint64 next_ = 0;
    qsizetype usersRows_ = 0;
};
