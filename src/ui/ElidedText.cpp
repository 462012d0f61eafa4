#include "ui/ElidedText.h"

#include "foundation/Text.h"

#include <QFontMetricsF>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>

namespace {
const QChar kEllipsis(0x2026);
} // namespace

QString ElidedText::bounded(const QString& text, int maxCharacters)
{
    // Cut before the pass over the characters, so a huge text costs what its bound costs.
    if (text.size() <= maxCharacters)
        return Text::oneLineKeepingIsolates(text);
    qsizetype end = std::max(0, maxCharacters - 1);
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return Text::oneLineKeepingIsolates(text.left(end)) + kEllipsis;
}

QString ElidedText::toWidth(const QString& text, const QFontMetricsF& metrics, qreal width)
{
    const QString line = bounded(text);
    const QString shown = metrics.elidedText(line, Qt::ElideRight, std::max<qreal>(0, width));
    const qsizetype ellipsis = shown.lastIndexOf(kEllipsis);
    if (shown == line || ellipsis < 0)
        return shown;
    // Qt puts the direction controls of the part it cut after its ellipsis: the isolates the cut
    // leaves open close before it instead, so the ellipsis ends the line, not the name it cut.
    return Text::oneLineKeepingIsolates(shown.left(ellipsis)) + kEllipsis;
}

QString ElidedText::wrapped(const QString& text, const QFont& font, qreal width, int maxLines, Breaks breaks)
{
    const QString bounded = ElidedText::bounded(text);
    width = std::max<qreal>(1, width);
    QTextLayout layout(bounded, font);
    QTextOption option;
    option.setWrapMode(breaks == Breaks::InsideLongWords ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < maxLines; line = layout.createLine()) {
        line.setLineWidth(width);
        // A word wider than the box ends the text, cut where the box ends.
        const bool last = lines.size() == maxLines - 1
            || (breaks == Breaks::BetweenWordsOnly && line.naturalTextWidth() > width);
        // The last line allowed takes the rest, cut to the box.
        const QString part = last ? bounded.mid(line.textStart()) : bounded.mid(line.textStart(), line.textLength());
        lines.append(last ? toWidth(part.trimmed(), QFontMetricsF(font), width) : part.trimmed());
        if (last)
            break;
    }
    layout.endLayout();
    return lines.join(u'\n');
}
