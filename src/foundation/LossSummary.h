#pragma once

#include "foundation/LossNote.h"

#include <QList>
#include <QString>

// The losses earlier sessions noted (LossNote), told together in one message: each kind of
// change counted over all of them ("6 changes to liked wallpapers", "2 settings"), then a few
// names of each kind, shortened, and how many more, so that the message stays a few short lines
// however many losses and however long the names. Reads the words LossNote::describe() wrote; a
// loss whose words it cannot read counts as that many changes.
class LossSummary {
public:
    // The names shown of each kind, and the characters of a name past which it is shortened.
    static constexpr qsizetype kNamesShown = 3;
    static constexpr qsizetype kNameGraphemes = 32;

    // One line saying when and why, a line counting each kind of change, then a line naming a few
    // of each kind that has names; empty for no loss.
    static QString message(const QList<LossNote::Loss>& losses);
};
