#include "foundation/JsonElementRanges.h"

#include "foundation/LegacyJsonText.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <numeric>

namespace {
// How a part of the text reads from its first byte on, given whether that byte lies in a string
// and the depth there (0: among the array's own elements).
struct PartRead {
    // False when a string opened in the part never closes.
    bool closed = true;
    bool endsInString = false;
    qsizetype depth = 0;
    // The lowest depth the part reaches: below 0 once the array itself closes.
    qsizetype lowest = 0;
};

// Where the string a part begins inside goes on from: a first byte escaped by the backslashes
// before it is passed over, as when the string is read from its start.
qsizetype stringGoesOnFrom(const QByteArray& text, qsizetype begin)
{
    qsizetype backslashes = 0;
    while (begin - backslashes > 0 && text.at(begin - backslashes - 1) == '\\')
        ++backslashes;
    return begin + backslashes % 2;
}

// Reads [begin, end) of `text`; `boundary` hears of each comma between the array's elements and
// of the bracket that closes the array, where the reading stops.
template <typename Boundary>
PartRead readPart(const QByteArray& text, qsizetype begin, qsizetype end, bool inString, qsizetype depth, const Boundary& boundary)
{
    PartRead read{true, false, depth, depth};
    qsizetype at = begin;
    if (inString) {
        // Most of a list's bytes lie in strings (addresses, titles): passed over whole.
        at = LegacyJsonText::closingQuote(text, stringGoesOnFrom(text, begin));
        read.closed = at >= 0;
        read.endsInString = at >= end;
        if (!read.closed || read.endsInString)
            return read;
        ++at;
    }
    for (; at < end; ++at) {
        const char c = text.at(at);
        if (c == '"') {
            at = LegacyJsonText::closingQuote(text, at + 1);
            read.closed = at >= 0;
            read.endsInString = at >= end;
            if (!read.closed || read.endsInString)
                return read;
        } else if (c == '{' || c == '[') {
            ++read.depth;
        } else if (c == '}' || c == ']') {
            read.lowest = std::min(read.lowest, --read.depth);
            if (read.depth < 0 && boundary(at))
                return read;
        } else if (c == ',' && read.depth == 0) {
            boundary(at);
        }
    }
    return read;
}

// Where the part that begins at begins[part] ends: where the next begins, or at the text's end.
qsizetype partEnd(const QByteArray& text, const QList<qsizetype>& begins, qsizetype part)
{
    return part + 1 < begins.size() ? begins.at(part + 1) : text.size();
}

// 0, 1, ... count - 1: the parts to hand out to a pool.
QList<qsizetype> partNumbers(qsizetype count)
{
    QList<qsizetype> parts(count);
    std::iota(parts.begin(), parts.end(), 0);
    return parts;
}

// Where each part of [first, size) begins inside a string and at what depth, up to the part in
// which the array closes; nothing when a string never closes before that. Each part is read
// from both states at once, on several cores.
std::optional<QList<PartRead>> partStarts(const QByteArray& text, const QList<qsizetype>& begins, QThreadPool* pool)
{
    const auto readBoth = [&](qsizetype part) {
        const auto none = [](qsizetype) { return false; };
        const qsizetype end = partEnd(text, begins, part);
        return std::pair(readPart(text, begins.at(part), end, false, 0, none), readPart(text, begins.at(part), end, true, 0, none));
    };
    const QList<std::pair<PartRead, PartRead>> reads
        = QtConcurrent::blockingMapped<QList<std::pair<PartRead, PartRead>>>(pool, partNumbers(begins.size()), readBoth);
    QList<PartRead> starts;
    PartRead start;
    for (const auto& [outside, inside] : reads) {
        starts.append(start);
        const PartRead& read = start.endsInString ? inside : outside;
        if (start.depth + read.lowest < 0)
            return starts;
        if (!read.closed)
            return std::nullopt;
        start = PartRead{true, read.endsInString, start.depth + read.depth, 0};
    }
    return starts;
}
} // namespace

std::optional<QList<std::pair<qsizetype, qsizetype>>> JsonElementRanges::of(const QByteArray& text, qsizetype partBytes, QThreadPool* pool)
{
    pool = pool ? pool : QThreadPool::globalInstance();
    qsizetype at = 0;
    const auto skipSpace = [&text](qsizetype from) {
        while (from < text.size() && LegacyJsonText::isSpace(text.at(from)))
            ++from;
        return from;
    };
    at = skipSpace(at);
    if (at == text.size() || text.at(at) != '[')
        return std::nullopt;
    at = skipSpace(at + 1);
    QList<std::pair<qsizetype, qsizetype>> elements;
    if (at < text.size() && text.at(at) == ']')
        return skipSpace(at + 1) == text.size() ? std::optional(elements) : std::nullopt;
    // A long text is read in parts on several cores: where each part begins (in a string or not,
    // at what depth) is found first, then the parts' boundaries.
    QList<qsizetype> begins;
    for (qsizetype begin = at; begin < text.size(); begin += partBytes)
        begins.append(begin);
    std::optional<QList<PartRead>> starts = begins.size() == 1 ? std::optional(QList<PartRead>{PartRead()}) : partStarts(text, begins, pool);
    if (!starts)
        return std::nullopt;
    // Each comma between elements, and the array's closing bracket last when it has one.
    const auto boundariesIn = [&](qsizetype part) {
        QList<qsizetype> boundaries;
        const PartRead& start = starts->at(part);
        const auto note = [&boundaries](qsizetype boundary) {
            boundaries.append(boundary);
            return true;
        };
        const PartRead read = readPart(text, begins.at(part), partEnd(text, begins, part), start.endsInString, start.depth, note);
        return std::pair(boundaries, read.closed);
    };
    const QList<std::pair<QList<qsizetype>, bool>> found = starts->size() == 1
        ? QList{boundariesIn(0)}
        : QtConcurrent::blockingMapped<QList<std::pair<QList<qsizetype>, bool>>>(pool, partNumbers(starts->size()), boundariesIn);
    qsizetype begin = at;
    // Ends the element before `end`; false when it is empty.
    const auto endElement = [&](qsizetype end) {
        while (end > begin && LegacyJsonText::isSpace(text.at(end - 1)))
            --end;
        elements.append({begin, end - begin});
        return end > begin;
    };
    for (const auto& [boundaries, closed] : found) {
        for (const qsizetype boundary : boundaries) {
            if (text.at(boundary) != ',') {
                // The array's own end, and nothing after it.
                if (text.at(boundary) != ']' || !endElement(boundary) || skipSpace(boundary + 1) != text.size())
                    return std::nullopt;
                return elements;
            }
            if (!endElement(boundary))
                return std::nullopt;
            begin = skipSpace(boundary + 1);
        }
        if (!closed)
            return std::nullopt;
    }
    return std::nullopt;
}
