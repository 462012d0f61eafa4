#pragma once

#include "foundation/SettingsChange.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class JsonReader;

// What one session (or, merged, several) could keep nowhere, as data: when, why, and per kind of
// change how many records were added or changed and how many removed, with a few of their names.
// The words that tell it are made where it is shown (LossSummary); nothing here is read back
// from a sentence. Plain value; any thread.
struct LossRecord {
    // A list the user knows by its noun (liked wallpapers), the settings (values, and lists with
    // no noun), changes an earlier version's words did not say of what, or records of the note
    // that could not be read (damaged), counted in `put`.
    enum class Of { List, Settings, Unknown, Unread };

    struct Kind {
        Of of = Of::Settings;
        QString noun;
        qsizetype put = 0;
        qsizetype removed = 0;
        // What the first few records put are called, each one line and shortened.
        QStringList names;

        qsizetype count() const { return counted(put, removed); }
        bool sameKindAs(const Kind& other) const { return of == other.of && noun == other.noun; }
        bool operator==(const Kind&) const = default;
    };

    // The names kept of each kind, and the characters and bytes past which a name is shortened.
    static constexpr qsizetype kNamesKept = 3;
    static constexpr qsizetype kNameGraphemes = 32;
    static constexpr qsizetype kNameBytes = 160;
    // The reasons a merged record keeps, each (and a noun) shortened to as many bytes.
    static constexpr qsizetype kReasonsKept = 3;
    static constexpr qsizetype kReasonBytes = 200;
    // A count past this is read, and adds up, as this: no store holds so many changes, and a
    // count and the sum of two stay numbers the words can show.
    static constexpr qsizetype kMostCounted = 1'000'000'000;

    QDateTime at;
    QStringList reasons;
    // How many losses this record counts (more than one once merged).
    qsizetype times = 1;
    QList<Kind> kinds;
    // The session that noted it, so that it replaces or takes back its own record only.
    QString session;
    // The runs of the program whose ends it counts, oldest first: the one that noted it, or once
    // merged each run it holds, as many as its note had room for (`times` counts them all).
    // Records of one run in several stores tell one end.
    QStringList runs;

    qsizetype count() const;
    bool operator==(const LossRecord&) const = default;

    // The user's part of `change` counted: each list named in `listNouns` by its noun with the
    // names of its first records, every other value and row as settings.
    static LossRecord of(const SettingsChange& change, const QHash<QString, QString>& listNouns, const QString& reason,
        const QDateTime& at);
    // What a change does to one list, counted: its rows put and removed, and the names of the
    // first few put that have one, in their order.
    struct ListCount {
        qsizetype put = 0;
        qsizetype removed = 0;
        QStringList names;
    };
    // The same, of a change already counted: `entries` values, and the rows of each list.
    static LossRecord of(qsizetype entries, const QHash<QString, ListCount>& lists, const QHash<QString, QString>& listNouns,
        const QString& reason, const QDateTime& at);
    // What a stored record is called by the user: a wallpaper's title, a playlist's name,
    // shortened as a name is kept; empty where it shows nothing.
    static QString calledOf(const QByteArray& record);

    // Adds `kind` in, to the kind of its sort if there is one.
    void add(const Kind& kind);
    // Counts `other` in as well: the times (an end of a run both hold once), each kind's counts
    // and names, the reasons, the runs, the latest time.
    void merge(const LossRecord& other);
    // Counts in what another store noted of the same ends: its kinds, reasons and runs, not its
    // times, which count the same ends (at least as many as either counts, or runs held).
    void join(const LossRecord& sameEnd);
    // Names and reasons kept as a stored record keeps them: a few, each shortened; each run held
    // once, and counted as an end.
    void bound();

    QJsonObject toJson() const;
    // Throws JsonError where the record is not one this writes. Counts past kMostCounted are
    // read as it, names and reasons as bound() keeps them.
    static LossRecord fromJson(const JsonReader& reader);

    // `a + b` of two counts, at most kMostCounted.
    static qsizetype counted(qsizetype a, qsizetype b);

    // `text` as a stored name or reason keeps it: one line, at most `graphemes` characters and
    // `bytes` bytes of UTF-8, marked where cut.
    static QString shortened(const QString& text, qsizetype graphemes, qsizetype bytes);
};
