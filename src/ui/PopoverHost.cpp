#include "ui/PopoverHost.h"

#include "ui/GlassBackground.h"
#include "ui/Theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

PopoverHost::PopoverHost(QWidget* owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint), owner_(owner), scroll_(new QScrollArea(this))
{
    setPalette(Theme::palette());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The popover's glass shows through.
    scroll_->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll_);
}

void PopoverHost::setContent(QWidget* content)
{
    if (content_ == content)
        return;
    delete content_;
    content_ = content;
    if (!content_)
        return;
    scroll_->setWidget(content_);
    // After setWidget, which turns it on.
    content_->setAutoFillBackground(false);
}

QSize PopoverHost::leastSize() const
{
    const QMargins margins = layout()->contentsMargins();
    const QSize content = content_ ? content_->minimumSize().expandedTo(content_->minimumSizeHint()) : QSize();
    return content.grownBy(margins);
}

QSize PopoverHost::fittedSize(QRect room) const
{
    if (!content_)
        return leastSize();
    const QMargins margins = layout()->contentsMargins();
    const QSize least = leastSize().shrunkBy(margins);
    const QSize wanted = content_->sizeHint().expandedTo(least).boundedTo(content_->maximumSize());
    const QSize space = room.isEmpty() ? wanted : room.size().shrunkBy(margins);
    int width = std::max(least.width(), std::min(wanted.width(), space.width()));
    int height = content_->hasHeightForWidth() ? std::max(wanted.height(), content_->heightForWidth(width)) : wanted.height();
    if (height > space.height()) {
        // Taller than the room: it scrolls, its bar beside the content rather than over it.
        height = space.height();
        width = std::min(width + scroll_->verticalScrollBar()->sizeHint().width(), std::max(space.width(), least.width()));
    }
    return QSize(width, height).grownBy(margins);
}

QPoint PopoverHost::placement(QRect anchor, QSize size, QRect available)
{
    const int left = anchor.x() + (anchor.width() - size.width()) / 2;
    const bool roomBelow = anchor.bottom() + kGap + size.height() <= available.bottom();
    const bool roomAbove = anchor.top() - kGap - size.height() >= available.top();
    const int top = roomBelow || !roomAbove ? anchor.bottom() + 1 + kGap : anchor.top() - kGap - size.height();
    if (available.isEmpty())
        return QPoint(left, top);
    // Kept on the screen, the leading edge winning when the popup is wider than the screen.
    const int x = std::max(available.left(), std::min(left, available.right() + 1 - size.width()));
    const int y = std::max(available.top(), std::min(top, available.bottom() + 1 - size.height()));
    return QPoint(x, y);
}

void PopoverHost::open(QWidget* anchor)
{
    if (!anchor)
        return;
    afterClose_ = nullptr;
    anchor_ = anchor;
    fit();
    show();
    if (content_)
        content_->setFocus(Qt::PopupFocusReason);
}

void PopoverHost::fit()
{
    if (!anchor_)
        return;
    const QRect room = availableArea(anchor_);
    resize(fittedSize(room));
    const QRect anchorRect(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
    move(placement(anchorRect, size(), room));
}

QRect PopoverHost::availableArea(const QWidget* anchor)
{
    const QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    const QRect onScreen = screen ? screen->availableGeometry() : QRect();
    // Inside the anchor's window as well: a popover hanging past the window's edge reads as
    // cut off, and on a window at the screen's foot it would open downward out of sight.
    const QRect inWindow = anchor->window()->geometry();
    const QRect both = onScreen.isEmpty() ? inWindow : onScreen.intersected(inWindow);
    return both.isEmpty() ? onScreen : both;
}

void PopoverHost::closeThen(std::function<void()> then)
{
    afterClose_ = std::move(then);
    if (isVisible())
        close();
    else
        runAfterClose();
}

void PopoverHost::paintEvent(QPaintEvent*)
{
    // A popup is a window of its own, opaque without a compositor: the floating controls' glass
    // over the window colour.
    QPainter painter(this);
    painter.fillRect(rect(), Theme::appBackgroundColor());
    GlassBackground::paint(painter, QRectF(rect()), kCornerRadius);
}

void PopoverHost::hideEvent(QHideEvent*)
{
    Q_EMIT closed();
    runAfterClose();
}

void PopoverHost::runAfterClose()
{
    std::function<void()> then = std::exchange(afterClose_, nullptr);
    if (!then || !owner_)
        return;
    // Later: the popup releases its grab only after this event, and a dialog opened now would
    // find its clicks taken by it.
    QTimer::singleShot(0, owner_, std::move(then));
}
