#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <utility>

class QThreadPool;

// Where each element of a JSON array lies in its text ([begin, size) of its bytes, without the
// space around it), found by reading brackets and strings only, never parsed: a list of tens of
// megabytes is cut into records that decode apart, on several cores.
namespace JsonElementRanges {

// A long text is read in parts of this many bytes, on several cores.
constexpr qsizetype kPartBytes = 1 << 20;

// Nothing for text that is not one JSON array. The parts are read on `pool` (the global one when
// none).
std::optional<QList<std::pair<qsizetype, qsizetype>>> of(const QByteArray& text, qsizetype partBytes = kPartBytes, QThreadPool* pool = nullptr);

} // namespace JsonElementRanges
