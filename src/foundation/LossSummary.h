#pragma once

#include "foundation/LossRecord.h"

#include <QList>
#include <QString>

// The words that tell the losses earlier sessions noted (LossNote records), made from their
// counts and names, never read back from words: a title can hold anything and change no count.
// Several losses, of one store or several, are told together: each kind of change counted once
// over all of them ("6 changes to liked wallpapers", "2 settings"), then a few names of each
// kind, shortened and isolated, and how many more. The window's banner and Settings both tell
// a loss in these words. Counts show grouped as the user's locale groups digits. Pure functions;
// any thread.
class LossSummary {
public:
    // One kind of change as told: its count, and the few names of it (empty where none shows).
    struct Told {
        QString count;
        QString names;

        bool operator==(const Told&) const = default;
    };

    // The names shown of each kind.
    static constexpr qsizetype kNamesShown = 3;

    // When and why, as one sentence; empty for no loss.
    static QString heading(const QList<LossRecord>& losses);
    // Each kind over all `losses`, in the order they first came.
    static QList<Told> kinds(const QList<LossRecord>& losses);
    // The heading, a line counting each kind, then a line naming a few of each kind that has
    // names: every count comes before any name. Empty for no loss.
    static QString message(const QList<LossRecord>& losses);
    // What one loss changed, by kind: "liked wallpapers: 2 added or changed (“A”, “B”), 1
    // removed; 3 other settings".
    static QString changes(const LossRecord& loss);
    // One loss in the banner's words (heading, counts, names) run on as one line, as Settings
    // lists it until dismissed and the log tells it.
    static QString sentence(const LossRecord& loss);
    // How many changes `losses` count together; at most the largest count, never wrapped round.
    static qsizetype total(const QList<LossRecord>& losses);
};
