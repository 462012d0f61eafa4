/*
 * Checks the Text helpers against fixed tables of inputs and expected outputs. The helpers count
 * and truncate text by user-visible characters (grapheme clusters), trim white space, strip
 * terminal escape and bidirectional control sequences from text shown on one line, isolate names
 * placed in sentences, and do printf-style formatting. Each table-driven loop streams the case's
 * text or name after a failed expectation, so a failure names its row. The only shared state is
 * the numeric locale, which the last test sets back to C.
 */
#include "foundation/Text.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

// A cluster joined by combining marks, a ZWJ, a skin-tone modifier or a regional-indicator pair
// counts once; "a\r\nb" gives 3 because CR LF forms a single cluster.
TEST(TextTest, CountsWhatTheUserSees)
{
    struct Case {
        const char* text;
        // Expected count in grapheme clusters, not in UTF-16 code units.
        qsizetype graphemes;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"e\u0301te\u0301", 3},                       // combining accents
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1}, // family joined by ZWJ
        {"\U0001F44D\U0001F3FD", 1},                  // skin tone modifier
        {"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", 2}, // two flags
        {"a\r\nb", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text::graphemeCount(u8(c.text)), c.graphemes) << c.text;
}

// "Ocean waves" with max 5 keeps five clusters and appends the ellipsis. A text already within max
// (5 or 6 for "Ocean") comes back unchanged. Max 0 on non-empty text leaves only the ellipsis. The
// ZWJ family counts as one of the three clusters kept.
TEST(TextTest, TruncationNeverSplitsACharacter)
{
    struct Case {
        const char* text;
        // Maximum number of grapheme clusters kept before the ellipsis.
        qsizetype max;
        const char* expected;
    };
    const Case cases[] = {
        {"Ocean waves", 5, "Ocean…"},
        {"Ocean", 5, "Ocean"},
        {"Ocean", 6, "Ocean"},
        {"", 0, ""},
        {"abc", 0, "…"},
        {"ab\U0001F468\u200D\U0001F469\u200D\U0001F467cd", 3, "ab\U0001F468\u200D\U0001F469\u200D\U0001F467…"},
        {"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", 1, "\U0001F1EB\U0001F1F7…"},
        {"cafe\u0301s", 4, "cafe\u0301…"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text::truncated(u8(c.text), c.max, u8("…")), u8(c.expected)) << c.text;
    // Without the ellipsis argument nothing is appended: "abcdef" at 3 gives "abc".
    EXPECT_EQ(Text::truncated(u8("abcdef"), 3), "abc");
}

TEST(TextTest, TrimsWhiteSpaceAndLineBreaksOrOnlySpaces)
{
    const QString padded = u8("\u00A0\t  Ocean\u2003blue \r\n\u2028\u0085");
    // trimmed drops white space and line breaks at both ends (NBSP, tab, CR LF, U+2028, U+0085),
    // while the em space between the words stays.
    EXPECT_EQ(Text::trimmed(padded), u8("Ocean\u2003blue"));
    // trimmedSpaces drops only horizontal spaces, tab included. The trailing run ends in U+0085, a
    // line break, so nothing is trimmed at that end.
    EXPECT_EQ(Text::trimmedSpaces(padded), u8("Ocean\u2003blue \r\n\u2028\u0085"));
    // The ideographic space counts as a space, so an all-space string becomes empty.
    EXPECT_EQ(Text::trimmedSpaces(u8(" \t\u3000 ")), "");
}

// What a terminal would take as one escape or control sequence goes whole, never leaving a tail
// such as "[0m" on screen; the text around it stays.
TEST(TextTest, OneLineRemovesEscapeAndControlSequencesWhole)
{
    const QString esc(QChar(0x1b));
    // Makes a one-unit string from a UTF-16 code unit; it serves for C1 controls and for
    // bidirectional formatting characters alike.
    const auto c1 = [](char16_t unit) { return QString(QChar(unit)); };
    const struct {
        const char* name;
        QString text;
        QString shown;
    } cases[] = {
        {"reset after the title", QStringLiteral("Neon City") + esc + QStringLiteral("[0m"), QStringLiteral("Neon City")},
        {"colour around a word", esc + QStringLiteral("[1;31mRed") + esc + QStringLiteral("[m Dunes"), QStringLiteral("Red Dunes")},
        {"private parameters and intermediates", QStringLiteral("A") + esc + QStringLiteral("[?25l") + esc + QStringLiteral("[1 qB"),
            QStringLiteral("AB")},
        {"C1 control sequence introducer", QStringLiteral("Sea") + c1(0x9b) + QStringLiteral("4mside"), QStringLiteral("Seaside")},
        {"window title ended by BEL", esc + QStringLiteral("]0;owned\aForest"), QStringLiteral("Forest")},
        {"hyperlink ended by ST", esc + QStringLiteral("]8;;https://x.example/") + esc + QStringLiteral("\\Link") + esc
                + QStringLiteral("]8;;") + esc + QStringLiteral("\\"),
            QStringLiteral("Link")},
        {"C1 command strings and their terminator", c1(0x9d) + QStringLiteral("2;t") + c1(0x9c) + QStringLiteral("Ice") + c1(0x90)
                + QStringLiteral("q#1") + c1(0x9c) + QStringLiteral(" Cave"),
            QStringLiteral("Ice Cave")},
        {"device control and application strings", esc + QStringLiteral("Pdata") + esc + QStringLiteral("\\Moon")
                + esc + QStringLiteral("_app") + esc + QStringLiteral("\\"),
            QStringLiteral("Moon")},
        {"a string cut by the next escape", esc + QStringLiteral("]title") + esc + QStringLiteral("[0mRain"), QStringLiteral("Rain")},
        {"a string cancelled", esc + QStringLiteral("]junk\x18Snow"), QStringLiteral("Snow")},
        {"an unterminated string runs to the end", QStringLiteral("Dusk") + esc + QStringLiteral("]0;never ended"),
            QStringLiteral("Dusk")},
        {"a cut control sequence", QStringLiteral("Dawn") + esc + QStringLiteral("[38;5"), QStringLiteral("Dawn")},
        {"two-character escapes", esc + QStringLiteral("(BSky") + esc + QStringLiteral("7 Line") + esc + QStringLiteral("c"),
            QStringLiteral("Sky Line")},
        {"a lone escape before a letter beyond ASCII", esc + QStringLiteral("Été"), QStringLiteral("Été")},
        {"C0, DEL and C1 controls", QStringLiteral("Ri\ave") + QChar(0x7f) + c1(0x80) + QStringLiteral("r") + c1(0x9c),
            QStringLiteral("River")},
        {"line breaks and tabs become spaces", QStringLiteral("Rain\ton\r\nGlass") + c1(0x85), QStringLiteral("Rain on  Glass ")},
        {"brackets without an escape stay", QStringLiteral("Loop [0m] ]8;;"), QStringLiteral("Loop [0m] ]8;;")},
        {"a direction override", QStringLiteral("invoice") + c1(0x202e) + QStringLiteral("4pm.exe"), QStringLiteral("invoice4pm.exe")},
        {"embeddings, isolates and their ends", c1(0x202a) + QStringLiteral("A") + c1(0x202c) + c1(0x202b) + QStringLiteral("B")
                + c1(0x202d) + c1(0x2066) + QStringLiteral("C") + c1(0x2069) + c1(0x2067) + c1(0x2068) + QStringLiteral("D"),
            QStringLiteral("ABCD")},
        {"direction marks stay", QStringLiteral("A") + c1(0x200f) + QStringLiteral("B") + c1(0x200e),
            QStringLiteral("A") + c1(0x200f) + QStringLiteral("B") + c1(0x200e)},
    };
    // Each case pairs raw text with what oneLine must leave. "\r\n" becomes two spaces, one per
    // character, as in "Rain on  Glass ".
    for (const auto& c : cases)
        EXPECT_EQ(Text::oneLine(c.text), c.shown) << c.name;
}

// A name inside a sentence is one line, without controls of its own, and isolated: it cannot
// reorder the words around it, nor they it.
TEST(TextTest, ANameInASentenceIsIsolated)
{
    // U+2068 opens a first-strong isolate and U+2069 pops it; inSentence wraps its input in this
    // pair.
    const QChar first(0x2068);
    const QChar pop(0x2069);
    EXPECT_EQ(Text::inSentence(QStringLiteral("clip.mp4")), first + QStringLiteral("clip.mp4") + pop);
    // The override goes, the newline becomes a space, and the two unmatched pops are dropped
    // before the new pair is added.
    EXPECT_EQ(Text::inSentence(QStringLiteral("in") + QChar(0x202e) + QStringLiteral("4pm.exe\nx") + pop + pop),
        first + QStringLiteral("in4pm.exe x") + pop);
    // Empty input still yields the pair.
    EXPECT_EQ(Text::inSentence(QString()), QString(first) + pop);
}

// Words made of isolated names keep each isolate, closed; what could reorder the words around it
// (an override, an embedding, a PDI that closes nothing, an isolate left open) does not stay so.
TEST(TextTest, IsolatesStayClosedWhereWordsKeepThem)
{
    // U+2066 to U+2069 are the left-to-right, right-to-left and first-strong isolates, and the pop
    // that closes any of them.
    const QChar lri(0x2066);
    const QChar rli(0x2067);
    const QChar fsi(0x2068);
    const QChar pdi(0x2069);
    const QString hebrew = QStringLiteral("\u05e9\u05dc\u05d5\u05dd");
    const struct {
        const char* name;
        QString text;
        QString shown;
    } cases[] = {
        {"isolated names side by side", QStringLiteral("“") + fsi + hebrew + pdi + QStringLiteral("”, “") + fsi + hebrew + pdi + QStringLiteral("”"),
            QStringLiteral("“") + fsi + hebrew + pdi + QStringLiteral("”, “") + fsi + hebrew + pdi + QStringLiteral("”")},
        {"nested isolates of each kind", lri + QStringLiteral("a") + rli + QStringLiteral("b") + pdi + pdi + fsi + pdi,
            lri + QStringLiteral("a") + rli + QStringLiteral("b") + pdi + pdi + fsi + pdi},
        {"an isolate cut open is closed at the end", QStringLiteral("x ") + fsi + hebrew + rli + QStringLiteral("b"),
            QStringLiteral("x ") + fsi + hebrew + rli + QStringLiteral("b") + pdi + pdi},
        {"a PDI that closes nothing goes", pdi + QStringLiteral("a") + fsi + QStringLiteral("b") + pdi + pdi + QStringLiteral("c"),
            QStringLiteral("a") + fsi + QStringLiteral("b") + pdi + QStringLiteral("c")},
        {"overrides and embeddings go, inside an isolate too", fsi + QStringLiteral("in\u202e4pm.exe\u202c") + pdi + QStringLiteral("\u202bx"),
            fsi + QStringLiteral("in4pm.exe") + pdi + QStringLiteral("x")},
        {"and controls as in oneLine", fsi + QStringLiteral("Ri\x1b[31mver\n") + pdi, fsi + QStringLiteral("River ") + pdi},
    };
    // Balanced isolates stay. One PDI is appended per isolate left open (two in the cut-open
    // case), and a PDI with nothing open is dropped.
    for (const auto& c : cases)
        EXPECT_EQ(Text::oneLineKeepingIsolates(c.text), c.shown) << c.name;
}

TEST(TextTest, FormatsNumbersWithTheCLibraryRounding)
{
    // 2.25 is exact in binary, so printf's round-half-to-even gives 2.2, and likewise 2.5 gives 2.
    EXPECT_EQ(Text::format("%.1f", 2.25), "2.2");
    EXPECT_EQ(Text::format("%.0f", 2.5), "2");
    EXPECT_EQ(Text::format("%.0fMB", 4.76837158203125), "5MB");
    // 1.005 is stored slightly below itself, so it rounds down to 1.00.
    EXPECT_EQ(Text::format("%.2fms", 1.005), "1.00ms");
    EXPECT_EQ(Text::format("%d:%02ds", 3, 7), "3:07s");
    EXPECT_EQ(Text::format("%lld/50", 42LL), "42/50");
    // A 300-character argument comes back whole, with no fixed buffer cutting it.
    EXPECT_EQ(Text::format("%s", std::string(300, 'x').c_str()).size(), 300);

    // A user locale with a decimal comma must not leak into formatted numbers.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_EQ(Text::format("%.1f", 1.5), "1.5");
        // Restores the C numeric locale so later tests format as before.
        std::setlocale(LC_NUMERIC, "C");
    }
}

} // namespace
