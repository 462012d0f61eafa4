#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>

// Where the character at `position` of `line` lies on screen, from the left, when the line is
// laid out as a label lays out a line of the program's words: one line, a left-to-right
// paragraph. For a character of a right-to-left run this is its right edge; either way, the
// words that read first lie further left.
inline qreal shownAt(const QString& line, const QFont& font, qsizetype position)
{
    QTextLayout layout(line, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine shown = layout.createLine();
    layout.endLayout();
    return shown.cursorToX(int(position));
}
