#include "PageReach.h"

#include "ui/PressableWidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include <gtest/gtest.h>

bool isControl(const QWidget* widget)
{
    return qobject_cast<const PressableWidget*>(widget) || qobject_cast<const QAbstractButton*>(widget)
        || qobject_cast<const QLineEdit*>(widget);
}

namespace {

// The controls that show, a control's own parts (a button inside a card) left to the control.
// Guarded: a filter that waits lets the page delete widgets meanwhile.
QList<QPointer<QWidget>> controlsOf(QWidget& page, const ControlFilter& skipped)
{
    QList<QPointer<QWidget>> candidates;
    for (QWidget* widget : page.findChildren<QWidget*>())
        if (isControl(widget))
            candidates.append(widget);
    QList<QPointer<QWidget>> controls;
    for (const QPointer<QWidget>& widget : std::as_const(candidates)) {
        if (!widget || !widget->isVisibleTo(page.window()) || widget->width() <= 0 || widget->height() <= 0)
            continue;
        if ((skipped && skipped(widget)) || !widget)
            continue;
        bool part = false;
        for (QWidget* above = widget->parentWidget(); above && above != &page && !part; above = above->parentWidget())
            part = isControl(above);
        if (!part)
            controls.append(widget);
    }
    return controls;
}

// The widgets that hold `control` inside its window, the nearest first: a popover's owner lies in
// another window.
QList<QWidget*> holdersOf(const QWidget* control)
{
    QList<QWidget*> holders;
    for (const QWidget* at = control; !at->isWindow() && at->parentWidget(); at = at->parentWidget())
        holders.append(at->parentWidget());
    return holders;
}

QRect inWindow(const QWidget* widget) { return {widget->mapTo(widget->window(), QPoint()), widget->size()}; }

// Whether each of the control's ancestors shows the whole control: none cuts a part of it off.
bool wholeInAncestors(const QWidget* control)
{
    const QList<QWidget*> holders = holdersOf(control);
    return std::all_of(holders.begin(), holders.end(),
        [control](const QWidget* above) { return above->rect().contains(QRect(control->mapTo(above, QPoint()), control->size())); });
}

// Moves a control `area` shows partly under the window's top strip, or past its bottom, to the
// middle of the room below the strip, when it fits there: where ensureWidgetVisible leaves it
// depends on where the area was scrolled before (a window that was larger a moment ago).
void placeInTheFreeRoom(QScrollArea& area, const QWidget& control, int topClear)
{
    QWidget* viewport = area.viewport();
    const int covered = std::max(0, topClear - viewport->mapTo(control.window(), QPoint()).y());
    const int free = viewport->height() - covered;
    const int top = control.mapTo(viewport, QPoint()).y();
    if (control.height() > free || (top >= covered && top + control.height() <= viewport->height()))
        return;
    const int wanted = covered + (free - control.height()) / 2;
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->value() + top - wanted);
}

// Scrolls the areas the control lies in to it, the innermost first, leaving `topClear` above
// it; then, for a page that scrolls by itself (a sheet), turns the wheel over it.
void scrollTo(const QPointer<QWidget>& control, int topClear)
{
    // A few times: a page just made, or just resized, settles its layout (a wrapping row asks
    // again for its height, a list that came meanwhile adds its chips) as the first scroll lands.
    for (int pass = 0; pass < 3 && control; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (QWidget* above : holdersOf(control))
            if (auto* area = qobject_cast<QScrollArea*>(above)) {
                const int room = area->viewport()->height();
                const int margin = std::clamp((room - control->height()) / 2, 0, topClear + 8);
                area->ensureWidgetVisible(control, 0, margin);
                placeInTheFreeRoom(*area, *control, topClear);
            }
        QCoreApplication::processEvents();
    }
    if (!control)
        return;
    QWidget* window = control->window();
    const QRect room = window->rect().adjusted(0, topClear, 0, 0);
    for (int turn = 0; turn < 40 && control && !room.contains(inWindow(control)); ++turn) {
        const QRect at = inWindow(control);
        const bool down = at.bottom() > room.bottom();
        const QPoint over(std::clamp(at.center().x(), 1, window->width() - 2), down ? window->height() - 2 : topClear + 2);
        // Qt hands a wheel it did not get from the window system to its receiver only: it
        // travels up here, as the window system's would, until a widget takes it. As there, each
        // receiver gets it ignored, and one that refuses it (a disabled button) passes it on.
        for (QWidget* target = window->childAt(over) ? window->childAt(over) : window; target; target = target->parentWidget()) {
            const QPoint local = target->mapFrom(window, over);
            QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
            wheel.ignore();
            const bool handled = QApplication::sendEvent(target, &wheel);
            if ((handled && wheel.isAccepted()) || target == window)
                break;
        }
        QCoreApplication::processEvents();
        if (inWindow(control) == at)
            break;
    }
}

// What makes a page wider than its area: its widest parts, by the least width each asks.
std::string widest(const QScrollArea* area)
{
    std::string parts;
    for (const QWidget* part : area->widget()->findChildren<QWidget*>())
        if (part->isVisibleTo(area->widget()) && part->minimumSizeHint().width() > area->viewport()->width())
            parts += std::string(" ") + part->metaObject()->className() + "(" + part->objectName().toStdString() + ")="
                + std::to_string(part->minimumSizeHint().width());
    return parts;
}

} // namespace

int expectEveryPageControlInReach(QWidget& page, const ControlFilter& skipped, int topClear, const QString& trace)
{
    QWidget* window = page.window();
    const QList<QPointer<QWidget>> controls = controlsOf(page, skipped);
    for (const QPointer<QWidget>& control : controls) {
        if (!control || !control->isVisibleTo(window))
            continue;
        const QString name = control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className()) : control->objectName();
        SCOPED_TRACE(QString(trace + QStringLiteral(": ") + name).toStdString());
        scrollTo(control, topClear);
        // Asked again as the control is measured: a part that moves by itself (a carousel's
        // turn) may have moved it meanwhile, and the filter waits for it to rest.
        if (!control || (skipped && skipped(control)))
            continue;
        // A page the window cannot hold must scroll up and down, not be made wider than the
        // window and pushed sideways out of it.
        for (QWidget* above : holdersOf(control)) {
            if (auto* area = qobject_cast<QScrollArea*>(above); area && area->widgetResizable()) {
                EXPECT_EQ(area->horizontalScrollBar()->value(), area->horizontalScrollBar()->minimum()) << "the page is wider than its window" << widest(area);
            }
        }
        const QRect at = inWindow(control);
        EXPECT_TRUE(window->rect().contains(at)) << "out of the window at " << at.x() << ',' << at.y() << ' ' << at.width() << 'x'
                                                 << at.height() << " of " << window->width() << 'x' << window->height();
        EXPECT_TRUE(wholeInAncestors(control)) << "cut by what holds it";
        EXPECT_GE(at.top(), topClear) << "under the window's top strip";
        // Where the click lands: the middle, and a few pixels inside each edge's middle.
        const int inX = std::min(3, at.width() / 4);
        const int inY = std::min(3, at.height() / 4);
        const QPoint points[] = {at.center(), {at.left() + inX, at.center().y()}, {at.right() - inX, at.center().y()},
            {at.center().x(), at.top() + inY}, {at.center().x(), at.bottom() - inY}};
        for (const QPoint point : points) {
            if (!window->rect().contains(point))
                continue;
            QWidget* hit = window->childAt(point);
            EXPECT_TRUE(hit == control || control->isAncestorOf(hit))
                << "a click at " << point.x() << ',' << point.y() << " reaches "
                << (hit ? hit->metaObject()->className() : "nothing") << (hit ? (" " + hit->objectName().toStdString()) : std::string());
        }
    }
    return int(controls.size());
}
