#pragma once

#include <QString>

class QFont;
class QFontMetricsF;

// Texts from the catalogue (titles, category names, section titles) can be any length, and laying
// out or measuring a text costs in proportion to it. Every box that shows one holds at most a
// few hundred characters, so the text is cut to a bound first, then elided to the box's width:
// a 10 KB title costs what a long sentence costs.
class ElidedText {
public:
    // More characters than the widest box of any screen shows on one line.
    static constexpr int kMaxCharacters = 400;

    // `text` cut to at most `maxCharacters` (never inside a surrogate pair), ending in an
    // ellipsis when it was cut, as one line: line breaks and tabs become spaces, and the other
    // control characters (C0, DEL, C1), which fonts draw as boxes, are left out. Isolates stay,
    // closed before the ellipsis where the cut falls inside one (Text::oneLineKeepingIsolates):
    // a sentence that isolates its names shows them in their order.
    static QString bounded(const QString& text, int maxCharacters = kMaxCharacters);
    // One line of `text` that fits `width`, ending in an ellipsis when it does not fit whole; the
    // isolates the cut leaves open are closed before the ellipsis.
    static QString toWidth(const QString& text, const QFontMetricsF& metrics, qreal width);
    // Where a line may break: between words, and inside a word wider than the box; or only
    // between words, a word wider than the box then being the last line, elided.
    enum class Breaks { InsideLongWords, BetweenWordsOnly };

    // `text` broken into at most `maxLines` lines of `width`, joined by newlines; the last line is
    // elided when text is left over. Draw it without word wrap.
    static QString wrapped(const QString& text, const QFont& font, qreal width, int maxLines,
        Breaks breaks = Breaks::InsideLongWords);
};
