#include "foundation/JsonElementRanges.h"

#include <cstring>

namespace {
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where the string whose characters start at `from` ends: its closing quote, or the text's end
// when it has none. Most of a list's bytes lie in strings (addresses, titles): they are passed
// over by a search for the quote, not byte by byte.
qsizetype stringEnd(const QByteArray& text, qsizetype from)
{
    const char* data = text.constData();
    const qsizetype size = text.size();
    while (from < size) {
        const auto* quote = static_cast<const char*>(std::memchr(data + from, '"', size_t(size - from)));
        const qsizetype end = quote ? quote - data : size;
        const auto* escape = static_cast<const char*>(std::memchr(data + from, '\\', size_t(end - from)));
        if (!escape)
            return end;
        from = escape - data + 2; // the escaped character never ends the string
    }
    return size;
}
} // namespace

std::optional<QList<std::pair<qsizetype, qsizetype>>> JsonElementRanges::of(const QByteArray& text)
{
    qsizetype at = 0;
    const auto skipSpace = [&text](qsizetype from) {
        while (from < text.size() && isSpace(text.at(from)))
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
    qsizetype begin = at;
    // Ends the element before `end`; false when it is empty.
    const auto endElement = [&](qsizetype end) {
        while (end > begin && isSpace(text.at(end - 1)))
            --end;
        elements.append({begin, end - begin});
        return end > begin;
    };
    int depth = 0;
    for (; at < text.size(); ++at) {
        const char c = text.at(at);
        if (c == '"') {
            at = stringEnd(text, at + 1);
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && depth-- == 0) {
            // The array's own end, and nothing after it.
            if (c != ']' || !endElement(at) || skipSpace(at + 1) != text.size())
                return std::nullopt;
            return elements;
        } else if (c == ',' && depth == 0) {
            if (!endElement(at))
                return std::nullopt;
            begin = skipSpace(at + 1);
        }
    }
    return std::nullopt;
}
