#pragma once

#include <Qt>

class QPainter;
class QRectF;
class QString;

// Titles, names and typed text are laid out in their own direction, whatever the direction of
// the widget that shows them: a Hebrew or Arabic title starts at the right of its box, and the
// numbers and Latin words inside it ("4K") stay whole where they belong. Pure functions; GUI
// thread (fonts).
class DirectedText {
public:
    // The direction of the text's first strong letter; left to right when it has none.
    static Qt::LayoutDirection of(const QString& text);
    // Draws `text` in `box` in its own direction. `flags` are QPainter::drawText's; their
    // horizontal alignment is read in that direction: Qt::AlignLeft is the side the text starts
    // from (the right for a right-to-left text), Qt::AlignRight the side it ends on.
    static void draw(QPainter& painter, const QRectF& box, int flags, const QString& text);
};
