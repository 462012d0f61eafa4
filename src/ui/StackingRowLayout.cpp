/*
 * Lays its items out as a horizontal box while the given width holds every shown item's preferred
 * width plus spacing and margins, and as a vertical box otherwise. sizeHint reports the row and
 * minimumSize the stack. heightForWidth gives the height of whichever arrangement that width
 * picks, so a parent can shrink the layout to its widest item. setGeometry switches the box's
 * direction before the base class places the items.
 */
#include "ui/StackingRowLayout.h"

#include <algorithm>

StackingRowLayout::StackingRowLayout(int spacing, QWidget* parent) : QBoxLayout(QBoxLayout::LeftToRight, parent)
{
    setSpacing(spacing);
}

QList<QLayoutItem*> StackingRowLayout::shownItems() const
{
    QList<QLayoutItem*> shown;
    // Empty items, such as hidden widgets, spacers and stretches, take no width and no spacing
    // gap.
    for (int i = 0; i < count(); ++i)
        if (QLayoutItem* item = itemAt(i); !item->isEmpty())
            shown.append(item);
    return shown;
}

bool StackingRowLayout::isSideBySideIn(int width) const
{
    const QList<QLayoutItem*> shown = shownItems();
    const QMargins margins = contentsMargins();
    // For example, two buttons of 80 and 100 with spacing 6 and no margins need 186, so a width of
    // 185 stacks them.
    int needed = margins.left() + margins.right() + std::max<int>(int(shown.size()) - 1, 0) * spacing();
    for (const QLayoutItem* item : shown)
        needed += item->sizeHint().width();
    return needed <= width;
}

// Side by side, each item at its preferred size.
QSize StackingRowLayout::sizeHint() const
{
    const QList<QLayoutItem*> shown = shownItems();
    int width = std::max<int>(int(shown.size()) - 1, 0) * spacing();
    int height = 0;
    for (const QLayoutItem* item : shown) {
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width, height).grownBy(margins);
}

// One above the other.
QSize StackingRowLayout::minimumSize() const
{
    const QList<QLayoutItem*> shown = shownItems();
    int width = 0;
    int height = std::max<int>(int(shown.size()) - 1, 0) * spacing();
    for (const QLayoutItem* item : shown) {
        width = std::max(width, item->minimumSize().width());
        height += item->minimumSize().height();
    }
    return QSize(width, height).grownBy(contentsMargins());
}

int StackingRowLayout::heightForWidth(int width) const
{
    const QList<QLayoutItem*> shown = shownItems();
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    const auto height = [inner](const QLayoutItem* item) {
        // Stacked, each item gets the whole inner width; an item with height-for-width reports its
        // height at that width, and any other item reports its preferred height.
        return item->hasHeightForWidth() ? item->heightForWidth(inner) : item->sizeHint().height();
    };
    int total = 0;
    if (isSideBySideIn(width)) {
        // Side by side, the row is as tall as its tallest item's preferred height.
        for (const QLayoutItem* item : shown)
            total = std::max(total, item->sizeHint().height());
    } else {
        total = std::max<int>(int(shown.size()) - 1, 0) * spacing();
        for (const QLayoutItem* item : shown)
            total += height(item);
    }
    return total + margins.top() + margins.bottom();
}

void StackingRowLayout::setGeometry(const QRect& rect)
{
    const Direction wanted = isSideBySideIn(rect.width()) ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // A change of direction asks for another layout round, which finds the direction settled.
    if (direction() != wanted)
        setDirection(wanted);
    QBoxLayout::setGeometry(rect);
}
