#pragma once

#include "foundation/LossRecord.h"

#include <QByteArray>

#include <optional>

// A loss as earlier versions noted it: one line of the note, its time, count, reason and a
// sentence ("liked wallpapers: 2 added or changed (“A”, “B”), 1 removed; 1 other setting"),
// tab-separated. Read once into a record, so that every version's losses are told and counted
// the same way; never written. Any thread.
class LegacyLossLine {
public:
    // The record `line` tells; nothing where it is no such line. What the words do not count (words
    // of no shape it knows, kinds a cut for room took) counts, up to the line's own count, as
    // changes of no known kind.
    static std::optional<LossRecord> read(const QByteArray& line);
};
