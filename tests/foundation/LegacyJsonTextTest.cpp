#include "foundation/LegacyJsonText.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

// Where a string ends when it holds no escape: the first quote or backslash from where it starts,
// in a short text as in one long enough to be looked through in parts, wherever the parts end.
TEST(LegacyJsonTextTest, AStringsEndOrFirstEscapeIsFoundInEveryPart)
{
    constexpr qsizetype kLong = 21 << 20;
    constexpr qsizetype kPart = 4 << 20;
    const struct {
        const char* name;
        qsizetype size;
        qsizetype from;
        QList<std::pair<qsizetype, char>> put;
        qsizetype expected;
    } cases[] = {
        {"a quote", 64, 1, {{9, '"'}}, 9},
        {"an escape before the quote", 64, 1, {{5, '\\'}, {9, '"'}}, 5},
        {"neither", 64, 1, {}, -1},
        {"a quote at the start", 64, 0, {{0, '"'}, {3, '"'}}, 0},
        {"a quote in the last part", kLong, 1, {{kLong - 2, '"'}}, kLong - 2},
        {"a quote right past the first part", kLong, 1, {{kPart + 1, '"'}}, kPart + 1},
        {"an escape ending a part", kLong, 1, {{3 * kPart, '\\'}, {4 * kPart + 7, '"'}}, 3 * kPart},
        {"the first of several parts", kLong, 1, {{5 * kPart + 1, '"'}, {2 * kPart + 9, '\\'}, {3 * kPart, '"'}}, 2 * kPart + 9},
        {"only before where it starts", kLong, kPart, {{10, '"'}}, -1},
        {"neither in a long text", kLong, 1, {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray text(c.size, 'A');
        for (const auto& [at, character] : c.put)
            text[at] = character;
        EXPECT_EQ(LegacyJsonText::quoteOrEscape(text, c.from), c.expected);
    }
}

} // namespace
