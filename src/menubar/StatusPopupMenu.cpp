#include "menubar/StatusPopupMenu.h"

#include <QActionEvent>
#include <QStyle>
#include <QStyleOption>
#include <QWidgetAction>

#include <algorithm>

StatusPopupMenu::StatusPopupMenu(QWidget* parent) : QMenu(parent) {}

QRect StatusPopupMenu::rowSpan() const
{
    QStyleOption option;
    option.initFrom(this);
    const int frame = style()->pixelMetric(QStyle::PM_MenuPanelWidth, &option, this)
        + style()->pixelMetric(QStyle::PM_MenuHMargin, &option, this);
    const QMargins margins = contentsMargins();
    const int margin = frame + std::max(margins.left(), margins.right());
    return {margin, 0, std::max(0, width() - 2 * margin), height()};
}

int StatusPopupMenu::oneColumnHeight() const
{
    int rows = 0;
    int top = -1;
    for (QAction* item : actions()) {
        const QRect placed = actionGeometry(item);
        if (placed.isNull())
            continue;
        rows += placed.height();
        if (top < 0 || placed.top() < top)
            top = placed.top();
    }
    // The menu's frame and margins are the same above and below.
    return rows + 2 * std::max(0, top);
}

void StatusPopupMenu::resizeEvent(QResizeEvent* event)
{
    QMenu::resizeEvent(event);
    stretchRows();
}

void StatusPopupMenu::showEvent(QShowEvent* event)
{
    QMenu::showEvent(event);
    stretchRows();
}

void StatusPopupMenu::actionEvent(QActionEvent* event)
{
    QMenu::actionEvent(event);
    // A hidden menu is placed anew when it shows.
    if (isVisible())
        stretchRows();
}

void StatusPopupMenu::stretchRows()
{
    const QRect span = rowSpan();
    const QList<QAction*> items = actions();
    // A menu taller than the screen sets its items in columns side by side, each as wide as
    // QMenu made it: a row stretched over the whole menu would cover the next column.
    const bool oneColumn = std::all_of(items.begin(), items.end(), [this, &span](QAction* item) {
        const QRect placed = actionGeometry(item);
        return placed.isNull() || placed.left() <= span.left();
    });
    if (!oneColumn)
        return;
    for (QAction* item : items) {
        const auto* row = qobject_cast<QWidgetAction*>(item);
        QWidget* view = row ? row->defaultWidget() : nullptr;
        if (!view || view->parentWidget() != this || !item->isVisible())
            continue;
        view->setGeometry(span.left(), view->y(), span.width(), view->height());
    }
}
