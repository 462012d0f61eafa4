#include "ui/DirectedText.h"

#include <QPainter>

Qt::LayoutDirection DirectedText::of(const QString& text) { return text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight; }

void DirectedText::draw(QPainter& painter, const QRectF& box, int flags, const QString& text)
{
    // The painter's direction is both the paragraph direction of the text's layout and the
    // reading of its horizontal alignment.
    const Qt::LayoutDirection widgets = painter.layoutDirection();
    painter.setLayoutDirection(of(text));
    painter.drawText(box, flags & ~Qt::AlignAbsolute, text);
    painter.setLayoutDirection(widgets);
}
