/*
 * Finds where JSON strings and values end by scanning bytes for quotes, backslashes and brackets,
 * without building any value. closingQuote tells an escaped quote from a closing one by counting
 * the backslashes before it. valueEnd uses closingQuote to skip whole strings while it tracks
 * bracket depth. quoteOrEscape looks at one part first and, only for a long text, searches the
 * later parts on several cores and keeps the lowest hit.
 */
#include "foundation/LegacyJsonText.h"

#include "foundation/Parts.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>
#include <cstring>

qsizetype LegacyJsonText::closingQuote(QByteArrayView text, qsizetype from)
{
    for (qsizetype at = from; at < text.size(); ++at) {
        const void* quote = std::memchr(text.data() + at, '"', size_t(text.size() - at));
        if (!quote)
            return -1;
        at = static_cast<const char*>(quote) - text.data();
        qsizetype backslashes = 0;
        // Backslashes before `from` lie outside the string and are not counted. For `a\"b"` from
        // 0, the quote at 2 has one backslash and is skipped; the quote at 4 has none and is
        // returned.
        while (at - backslashes > from && text.at(at - backslashes - 1) == '\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            return at;
    }
    return -1;
}

qsizetype LegacyJsonText::quoteOrEscape(QByteArrayView text, qsizetype from)
{
    // [begin, end) looked through on one core.
    const auto firstIn = [&text](qsizetype begin, qsizetype end) -> qsizetype {
        const char* start = text.data() + begin;
        const auto* quote = static_cast<const char*>(std::memchr(start, '"', size_t(end - begin)));
        const qsizetype until = quote ? quote - start : end - begin;
        const auto* escape = static_cast<const char*>(std::memchr(start, '\\', size_t(until)));
        return escape ? begin + (escape - start) : quote ? begin + until : -1;
    };
    // Most strings are short: only one that goes on past a part is looked through in parts.
    const qsizetype firstEnd = std::min(text.size(), from + Parts::kBytes);
    if (const qsizetype found = firstIn(from, firstEnd); found >= 0 || firstEnd == text.size())
        return found;
    // text.size() means nothing found yet. Each part lowers this value to its own hit, so parts
    // may finish in any order and the lowest hit still wins.
    std::atomic<qsizetype> first = text.size();
    QtConcurrent::blockingMap(Parts::startsIn(firstEnd, text.size()), [&](qsizetype at) {
        if (at >= first)
            return; // past one found already
        const qsizetype found = firstIn(at, std::min(text.size(), at + Parts::kBytes));
        // A failed exchange reloads `seen`. The loop ends once another part has stored a hit at or
        // before this one.
        for (qsizetype seen = first; found >= 0 && found < seen && !first.compare_exchange_weak(seen, found);) {
        }
    });
    return first < text.size() ? first.load() : -1;
}

qsizetype LegacyJsonText::valueEnd(QByteArrayView text, qsizetype from)
{
    int depth = 0;
    for (qsizetype at = from; at < text.size(); ++at) {
        switch (text.at(at)) {
        case '"':
            at = closingQuote(text, at + 1);
            if (at < 0)
                return text.size();
            break;
        case '{':
        case '[': ++depth; break;
        case '}':
        case ']':
            // A closing bracket at depth 0 belongs to the enclosing container, so the value ends
            // there. For `{"a":[1,2]},x` from 0, the comma inside the brackets is passed over and
            // 11, the comma after `}`, is returned.
            if (depth-- == 0)
                return at;
            break;
        case ',':
            if (depth == 0)
                return at;
            break;
        default: break;
        }
    }
    return text.size();
}
