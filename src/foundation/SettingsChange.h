#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Rows of a list are this far apart when written in a row, so that one put in between, or at
// either end, takes one write.
constexpr qint64 kRowGap = qint64(1) << 20;

// One row of a stored list: its record (compact JSON) under its key, in the list's order of
// positions.
struct StoredRow {
    QString key;
    qint64 position = 0;
    QByteArray record;

    bool operator==(const StoredRow&) const = default;
};

// What one change does to the stored state, committed as one transaction: entries set (their
// stored JSON) or removed (nothing), rows of lists put or removed, each by its key; and which of
// them the store made for itself rather than the user.
struct SettingsChange {
    struct ListChange {
        QList<StoredRow> put;
        QStringList removed;
    };

    QHash<QString, std::optional<QByteArray>> entries;
    QHash<QString, ListChange> lists;
    // The entries, and rows of each list, by key, that the store wrote for itself (a display it
    // met, a record put back as it was): saved as any other, but never the user's change.
    QSet<QString> ownEntries;
    QHash<QString, QSet<QString>> ownRows;

    bool isEmpty() const { return entries.isEmpty() && lists.isEmpty(); }
    // `later` made after this one: where both touch a key, the later one's wins. A key the user
    // changed stays the user's, whoever writes it later: what they changed is still to be saved.
    void append(const SettingsChange& later);
    // Everything it sets, puts or removes becomes the store's own.
    void markOwn();
    // Without what the store wrote for itself.
    SettingsChange usersPart() const;
};
