/*
 * Tests ElidedText and the widgets built on it against catalogue texts that are huge, unbroken,
 * emoji-only, full of newlines or control characters, or that hold isolated right-to-left titles.
 * bounded() caps the length in UTF-16 units with a trailing U+2026, toWidth() cuts to one line of
 * a pixel width, and wrapped() fills at most a given number of lines. Each result is measured with
 * QFontMetricsF and must fit its width within one pixel. FilterChip, TextLabel and LabelButton are
 * checked to ask for no more room and to show the same cleaned text. NameGradient's colours per
 * name are checked last.
 */
#include "foundation/Text.h"
#include "ui/ElidedText.h"
#include "ui/FilterChip.h"
#include "ui/LabelButton.h"
#include "ui/NameGradient.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include "support/ShownOrder.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

// Catalogue texts as a hostile or careless catalogue may send them.
struct HostileText {
    const char* name;
    QString text;
};

// Each text is about ten thousand UTF-16 units: 10 240 W; 22 × 470 = 10 340 of words; 5 120 emoji
// of two units each, giving 10 240; and 5 × 2 000 = 10 000 with a newline every fifth unit.
QList<HostileText> hostileTexts()
{
    return {
        {"10 KB without a space", QString(10'240, u'W')},
        {"10 KB of words", QStringLiteral("Evening rain on glass ").repeated(470)},
        {"10 KB of emoji", QStringLiteral("🌊").repeated(5'120)},
        {"a newline inside", QStringLiteral("Rain\n").repeated(2'000)},
    };
}

TEST(ElidedText, BoundedCutsLongTextsAndLeavesShortOnesAlone)
{
    EXPECT_EQ(ElidedText::bounded(QStringLiteral("Rain on Glass")), QStringLiteral("Rain on Glass"));
    // A text of exactly kMaxCharacters units comes back unchanged.
    const QString exact(ElidedText::kMaxCharacters, u'x');
    EXPECT_EQ(ElidedText::bounded(exact), exact);
    for (const HostileText& c : hostileTexts()) {
        SCOPED_TRACE(c.name);
        const QString bounded = ElidedText::bounded(c.text);
        EXPECT_LE(bounded.size(), ElidedText::kMaxCharacters);
        // The ellipsis counts within the bound. Once it is removed, the last unit kept must not be
        // the high half of an emoji's surrogate pair.
        EXPECT_TRUE(bounded.endsWith(QChar(0x2026)));
        // A surrogate pair is never cut in two.
        const QString beforeEllipsis = bounded.chopped(1);
        EXPECT_FALSE(beforeEllipsis.back().isHighSurrogate());
    }
}

TEST(ElidedText, EveryHostileTextFitsItsBoxOnOneLineOrInTheLinesAllowed)
{
    const QFont font = Theme::systemFont(30, QFont::Bold);
    const QFontMetricsF metrics(font);
    for (const HostileText& c : hostileTexts()) {
        for (const qreal width : {120.0, 600.0, 2'400.0}) {
            SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(int(width)));
            const QString line = ElidedText::toWidth(c.text, metrics, width);
            // One pixel of slack allows for fractional advances. Each width is tried with one line
            // and with two.
            EXPECT_LE(metrics.horizontalAdvance(line), width + 1);
            for (const int maxLines : {1, 2}) {
                const QStringList lines = ElidedText::wrapped(c.text, font, width, maxLines).split(u'\n');
                EXPECT_LE(lines.size(), maxLines);
                for (const QString& wrapped : lines)
                    EXPECT_LE(metrics.horizontalAdvance(wrapped), width + 1) << wrapped.left(40).toStdString();
            }
        }
    }
    // A title that fits is left whole.
    EXPECT_EQ(ElidedText::wrapped(QStringLiteral("Rain on Glass"), font, 600, 2), QStringLiteral("Rain on Glass"));
}

// A name shown between words only: each line is whole words of the name, or ends in an ellipsis;
// a word wider than the box is cut with one, never broken onto the next line and clipped.
TEST(ElidedText, BetweenWordsOnlyNeverBreaksAWord)
{
    const QFont font = Theme::systemFont(40, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const qreal width = 300;
    const QChar ellipsis(0x2026);
    const struct {
        const char* name;
        QString text;
        int maxLines;
        QStringList expected; // empty: only the rules are checked
    } cases[] = {
        {"fits", QStringLiteral("Calm"), 3, {QStringLiteral("Calm")}},
        {"words over lines", QStringLiteral("Late Night Drive Home"), 3, {}},
        {"one word wider than the box", QStringLiteral("Supercalifragilisticexpialidocious"), 3, {}},
        {"a long word after a short one", QStringLiteral("My Supercalifragilisticexpialidocious List"), 3, {}},
        {"more words than lines", QStringLiteral("one two three four five six seven eight nine ten eleven"), 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each line is split back into words and walked alongside the source words by next. A word
        // must equal the next source word, or be a prefix of it ending in the ellipsis, and only
        // the last line may hold such a cut word.
        const QStringList lines = ElidedText::wrapped(c.text, font, width, c.maxLines, ElidedText::Breaks::BetweenWordsOnly).split(u'\n');
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(lines, c.expected);
        }
        EXPECT_LE(lines.size(), c.maxLines);
        const QStringList words = c.text.split(u' ');
        qsizetype next = 0;
        for (const QString& line : lines) {
            EXPECT_LE(metrics.horizontalAdvance(line), width + 1) << line.toStdString();
            for (const QString& word : line.split(u' ')) {
                ASSERT_LT(next, words.size());
                if (word.endsWith(ellipsis)) {
                    EXPECT_TRUE(words[next].startsWith(word.chopped(1))) << word.toStdString();
                    EXPECT_EQ(&line, &lines.back()) << "text after an ellipsis";
                } else {
                    EXPECT_EQ(word, words[next]) << "a word broken or changed";
                }
                ++next;
            }
        }
        // A last line without an ellipsis means nothing was dropped, so every source word must
        // have been consumed.
        if (!lines.back().endsWith(ellipsis)) {
            EXPECT_EQ(next, words.size()) << "text lost without an ellipsis";
        }
    }
}

TEST(ElidedText, ControlCharactersNeverReachTheScreen)
{
    const QFont font = Theme::systemFont(13);
    const struct {
        const char* name;
        QString text;
        // The cleaned text. Escape sequences such as ESC [1m, or U+009B followed by 4m, vanish
        // whole. Tab, \r, \n and U+0085 each become one space ("Rain\ton\r\nGlass" → "Rain on
        // Glass "), while é and ÿ stay. wrapped() is compared with the trimmed form.
        QString shown;
    } cases[] = {
        {"a NUL name", QString(QChar(0)) + QStringLiteral("Nature"), QStringLiteral("Nature")},
        {"BEL and an escape sequence in a chip", QStringLiteral("Ci\atyscape\x1b[1m"), QStringLiteral("Cityscape")},
        {"DEL and C1 controls", QStringLiteral("Sea") + QChar(0x7f) + QChar(0x80) + QChar(0x9b) + QStringLiteral("4mside"),
            QStringLiteral("Seaside")},
        {"line breaks and tabs", QStringLiteral("Rain\ton\r\nGlass") + QChar(0x85), QStringLiteral("Rain on  Glass ")},
        {"letters beyond C1 stay", QStringLiteral("Café ÿ"), QStringLiteral("Café ÿ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ElidedText::bounded(c.text), c.shown);
        EXPECT_EQ(ElidedText::toWidth(c.text, QFontMetricsF(font), 2'000), c.shown);
        EXPECT_EQ(ElidedText::wrapped(c.text, font, 2'000, 1), c.shown.trimmed());
        // A button's label (the upload form's category list, its chosen category).
        LabelButton button(c.text, LabelButton::Look());
        EXPECT_EQ(button.text(), c.shown);
        // setText cleans like the constructor: the prefix stays and only the appended controls go.
        button.setText(QStringLiteral("Abs") + c.text);
        EXPECT_EQ(button.text(), QStringLiteral("Abs") + c.shown);
    }
    // Cut at the bound, the part kept is cleaned as well.
    const QString bounded = ElidedText::bounded(QStringLiteral("\a").repeated(ElidedText::kMaxCharacters * 2));
    EXPECT_EQ(bounded, QString(QChar(0x2026)));
}

// A line of the program's words names two right-to-left titles side by side, each isolated:
// wherever the width cuts it, the isolates stay and close before the ellipsis, and the titles
// show in their order, the first left of the second, each in its own quotes.
TEST(ElidedText, IsolatedNamesKeepTheirOrderWhereverTheLineIsCut)
{
    const QFont font = Theme::systemFont(12);
    const QFontMetricsF metrics(font);
    const QChar fsi(0x2068);
    const QChar pdi(0x2069);
    // Two right-to-left titles, each between FSI U+2068 and PDI U+2069 and inside curly quotes.
    // inFirst and inSecond point three units into each title.
    const QString first = QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd");
    const QString second = QStringLiteral("\u0645\u0631\u062d\u0628\u0627 \u0628\u0643");
    const QString line = QStringLiteral("Liked wallpapers: “") + fsi + first + pdi + QStringLiteral("”, “") + fsi + second + pdi
        + QStringLiteral("” and 3 more");
    const qsizetype inSecond = line.indexOf(second) + 3;
    const qsizetype inFirst = line.indexOf(first) + 3;
    const qreal ellipsis = metrics.horizontalAdvance(QChar(0x2026));
    // Each cut width is the advance of the kept prefix plus an ellipsis and a pixel. The cut lands
    // after the second PDI and its closing quote, three units into the second title, or three
    // units into the first. A title cut inside still counts as shown, its isolate closed.
    const struct {
        const char* name;
        qreal width;
        int namesShown;
    } cases[] = {
        {"whole", metrics.horizontalAdvance(line) + 2, 2},
        {"cut after the second name", metrics.horizontalAdvance(line.left(line.lastIndexOf(pdi) + 2)) + ellipsis + 1, 2},
        {"cut inside the second name", metrics.horizontalAdvance(line.left(inSecond)) + ellipsis + 1, 2},
        {"cut inside the first name", metrics.horizontalAdvance(line.left(inFirst)) + ellipsis + 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = ElidedText::toWidth(line, metrics, c.width);
        EXPECT_LE(metrics.horizontalAdvance(shown), c.width + 1);
        EXPECT_EQ(shown.count(fsi), c.namesShown) << shown.toStdString();
        EXPECT_EQ(shown.count(pdi), c.namesShown) << "each isolate closed: " << shown.toStdString();
        if (shown != line) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            // The text before the ellipsis must come back unchanged from
            // Text::oneLineKeepingIsolates.
            EXPECT_EQ(Text::oneLineKeepingIsolates(shown.chopped(1)), shown.chopped(1)) << "open before the ellipsis";
        }
        const qsizetype firstAt = shown.indexOf(fsi);
        const qsizetype secondAt = shown.indexOf(fsi, firstAt + 1);
        // The quote before each name, the name, and the comma between them, left to right.
        EXPECT_LT(shownAt(shown, font, firstAt - 1), shownAt(shown, font, firstAt + 1));
        // With only one title shown, there is no comma or second quote to place.
        if (secondAt < 0)
            continue;
        const qsizetype comma = shown.indexOf(u',', firstAt);
        EXPECT_LT(shownAt(shown, font, firstAt + 1), shownAt(shown, font, comma)) << "the first name left of the comma";
        EXPECT_LT(shownAt(shown, font, comma), shownAt(shown, font, secondAt - 1)) << "the comma left of the second quote";
        EXPECT_LT(shownAt(shown, font, secondAt - 1), shownAt(shown, font, secondAt + 1)) << "the second quote left of its name";
    }
    // A label that elides shows the same.
    TextLabel label(line, font, Qt::white);
    // An eliding label still holds the whole line as its text.
    label.elided();
    EXPECT_EQ(label.text(), line);
}

TEST(ElidedText, WidgetsAskForNoMoreRoomForALongerText)
{
    const QString normal = QStringLiteral("Nature");
    for (const HostileText& c : hostileTexts()) {
        SCOPED_TRACE(c.name);
        // A chip in a row of chips never grows past the width of a long name.
        EXPECT_LE(FilterChip(c.text).sizeHint().width(), FilterChip(QString(60, u'W')).sizeHint().width());
        EXPECT_EQ(FilterChip(c.text).sizeHint().height(), FilterChip(normal).sizeHint().height());
        EXPECT_LE(FilterChip(c.text).title().size(), ElidedText::kMaxCharacters);

        // An eliding label takes any width it is given, and its text is cut before it is laid out.
        TextLabel label(c.text, Theme::systemFont(36, QFont::Bold), Qt::white);
        label.elided();
        // An eliding label asks for no minimum width and stays one line high. Its stored text is
        // cut to the bound both at construction and after setText.
        EXPECT_EQ(label.minimumSizeHint().width(), 0);
        EXPECT_LE(label.text().size(), ElidedText::kMaxCharacters);
        label.setText(c.text);
        EXPECT_LE(label.text().size(), ElidedText::kMaxCharacters) << "a new text keeps the bound";
        EXPECT_EQ(label.sizeHint().height(), QFontMetrics(label.font()).height());
    }
}

TEST(NameGradient, EachNameHasItsOwnStableColoursDarkEnoughForWhiteText)
{
    const QStringList names{QStringLiteral("Gaming"), QStringLiteral("Nature"), QStringLiteral("Space"), QString()};
    for (const QString& name : names) {
        // Colours depend on the name alone, the empty name included, and neither end's HSV value
        // exceeds 160 of 255.
        const auto [start, end] = NameGradient::colours(name);
        EXPECT_EQ(NameGradient::colours(name), std::make_pair(start, end)) << "the same on every call";
        EXPECT_LE(std::max(start.value(), end.value()), 160) << name.toStdString();
    }
    // Two different names must give different pairs.
    EXPECT_NE(NameGradient::colours(QStringLiteral("Gaming")), NameGradient::colours(QStringLiteral("Nature")));
}

} // namespace
