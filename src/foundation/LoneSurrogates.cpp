#include "foundation/LoneSurrogates.h"

#include "foundation/Parts.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstring>

namespace {
constexpr qsizetype kEscape = 6; // \uXXXX

// The code unit a "\uXXXX" escape at `at` names, or -1 when it is no such escape.
int unitAt(QByteArrayView text, qsizetype at)
{
    if (at < 0 || at + kEscape > text.size() || text.at(at) != '\\' || text.at(at + 1) != 'u')
        return -1;
    int unit = 0;
    for (qsizetype i = at + 2; i < at + kEscape; ++i) {
        const char c = text.at(i);
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool isHigh(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLow(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Whether the backslash at `at` starts an escape: backslashes only stand in strings, and in a
// run of them each escapes the next, so it does when an even number of them comes right before.
bool startsEscape(QByteArrayView text, qsizetype at)
{
    qsizetype before = at;
    while (before > 0 && text.at(before - 1) == '\\')
        --before;
    return (at - before) % 2 == 0;
}

// The lone surrogate escapes that start in [from, to); those that start before `from` belong to
// the part before.
QList<qsizetype> inPart(QByteArrayView text, qsizetype from, qsizetype to)
{
    QList<qsizetype> found;
    // From the first backslash of the run `from` may lie in, which starts an escape.
    qsizetype at = from;
    while (at > 0 && text.at(at - 1) == '\\')
        --at;
    const char* const data = text.data();
    while (at < to) {
        const void* next = std::memchr(data + at, '\\', size_t(to - at));
        if (!next)
            break;
        at = static_cast<const char*>(next) - data;
        if (at + 1 < text.size() && text.at(at + 1) != 'u') {
            at += 2;
            continue;
        }
        const int unit = unitAt(text, at);
        if (at >= from && isHigh(unit) && !isLow(unitAt(text, at + kEscape)))
            found.append(at);
        // A low half stands alone unless a high escape comes right before it (the part before
        // may have read that one).
        else if (at >= from && isLow(unit) && !(isHigh(unitAt(text, at - kEscape)) && startsEscape(text, at - kEscape)))
            found.append(at);
        at += isHigh(unit) && isLow(unitAt(text, at + kEscape)) ? 2 * kEscape : unit >= 0 ? kEscape : 2;
    }
    return found;
}
} // namespace

QList<qsizetype> LoneSurrogates::in(QByteArrayView text, qsizetype partBytes)
{
    const qsizetype part = partBytes > 0 ? partBytes : Parts::kBytes;
    if (text.size() <= part)
        return inPart(text, 0, text.size());
    QList<qsizetype> starts;
    for (qsizetype at = 0; at < text.size(); at += part)
        starts.append(at);
    const QList<QList<qsizetype>> found = QtConcurrent::blockingMapped(starts, [&](qsizetype from) {
        return inPart(text, from, std::min(from + part, text.size()));
    });
    QList<qsizetype> all;
    for (const QList<qsizetype>& some : found)
        all.append(some);
    return all;
}

void LoneSurrogates::mend(char* text, const QList<qsizetype>& escapes)
{
    for (const qsizetype at : escapes)
        std::memcpy(text + at + 2, "fffd", 4);
}

bool LoneSurrogates::mend(QByteArray& text)
{
    const QList<qsizetype> escapes = in(text);
    if (!escapes.isEmpty())
        mend(text.data(), escapes);
    return !escapes.isEmpty();
}
