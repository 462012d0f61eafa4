#include "ui/SheetHost.h"

#include "ui/EscapeKeyFilter.h"
#include "ui/SheetScrollIndicator.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {
const QColor kDim(0, 0, 0, 102);
}

SheetHost::SheetHost(QWidget* window) : QWidget(window), indicator_(new SheetScrollIndicator(this))
{
    indicator_->hide();
    hide();
    window->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { keepFocusInside(now); });
}

SheetHost::~SheetHost()
{
    // Deleting the sheets moves the focus: no longer this host's business once it is going.
    disconnect(qApp, nullptr, this, nullptr);
    EscapeKeyFilter::shared().remove(this);
}

QWidget* SheetHost::sheet() const
{
    return sheets_.isEmpty() ? nullptr : sheets_.last().data();
}

bool SheetHost::isSheetOpenIn(const QWidget* window)
{
    const QList<SheetHost*> hosts = window->findChildren<SheetHost*>();
    return std::any_of(hosts.begin(), hosts.end(), [](const SheetHost* host) { return host->isVisible() && host->depth() > 0; });
}

void SheetHost::present(QWidget* sheet)
{
    if (!sheet || sheets_.contains(sheet))
        return;
    if (QWidget* below = this->sheet())
        below->hide();
    sheet->setParent(this);
    sheet->installEventFilter(this);
    sheets_.append(sheet);
    EscapeKeyFilter::shared().add(this, [this] { dismiss(); });
    showTop();
}

void SheetHost::dismiss()
{
    if (sheets_.isEmpty())
        return;
    QPointer<QWidget> leaving = sheets_.takeLast();
    if (leaving) {
        leaving->hide();
        // Later: the sheet's own button may have asked for this.
        leaving->deleteLater();
    }
    sheets_.removeAll(nullptr);
    if (sheets_.isEmpty()) {
        EscapeKeyFilter::shared().remove(this);
        hide();
    } else {
        showTop();
    }
    Q_EMIT dismissed();
}

void SheetHost::showTop()
{
    QWidget* top = sheet();
    if (!top)
        return;
    scrolled_ = 0;
    layoutSheet();
    show();
    raise();
    top->show();
    if (!top->isAncestorOf(QApplication::focusWidget()))
        top->setFocus(Qt::OtherFocusReason);
}

void SheetHost::layoutSheet()
{
    if (QWidget* window = parentWidget())
        setGeometry(window->rect());
    QWidget* top = sheet();
    if (!top) {
        indicator_->hide();
        return;
    }
    const QSize wanted = top->sizeHint().expandedTo(top->minimumSize());
    const int sheetWidth = std::min(wanted.width(), width());
    int sheetHeight = top->hasHeightForWidth() ? std::max(wanted.height(), top->heightForWidth(sheetWidth)) : wanted.height();
    // A sheet that states a least height below its own (its body scrolls by itself) is made
    // shorter, down to that height, to fit the room under the strip rather than scroll in it.
    if (const int least = top->minimumHeight(); least > 0 && least < sheetHeight)
        sheetHeight = std::clamp(height() - keptClear_, least, sheetHeight);
    // Centred in the window where that leaves the strip at the top clear; otherwise in the room
    // under the strip, scrolling there when taller than that room.
    roomTop_ = (height() - sheetHeight) / 2 >= keptClear_ ? 0 : std::min(keptClear_, height());
    const int roomTop = roomTop_;
    const int room = height() - roomTop;
    const int overflow = std::max(0, sheetHeight - room);
    overflow_ = overflow;
    scrolled_ = std::clamp(scrolled_, 0, overflow);
    const int y = roomTop + (overflow > 0 ? -scrolled_ : (room - sheetHeight) / 2);
    const QRect placed(QPoint((width() - sheetWidth) / 2, y), QSize(sheetWidth, sheetHeight));
    top->setGeometry(placed);
    // What is scrolled above the room is not drawn over the strip, nor takes its clicks.
    if (y < roomTop)
        top->setMask(QRegion(0, roomTop - y, sheetWidth, sheetHeight - (roomTop - y)));
    else
        top->clearMask();
    // Along the sheet's right edge, within the room, over the sheet.
    constexpr int kInset = 4;
    indicator_->setGeometry(placed.right() + 1 - kInset - SheetScrollIndicator::kWidth, roomTop + kInset,
        SheetScrollIndicator::kWidth, std::max(0, room - 2 * kInset));
    indicator_->setRange(room, sheetHeight, scrolled_);
    indicator_->setVisible(overflow > 0);
    indicator_->raise();
}

void SheetHost::setKeptClear(int top)
{
    keptClear_ = std::max(0, top);
    if (!sheets_.isEmpty())
        layoutSheet();
}

void SheetHost::scrollBy(int pixels)
{
    // Kept within the sheet's ends by the layout.
    scrolled_ += pixels;
    layoutSheet();
}

void SheetHost::keepFocusInside(QWidget* now)
{
    QWidget* top = sheet();
    if (!top || !isVisible() || !now || now->window() != window())
        return;
    // Tab or a click must not reach the page beneath a modal sheet.
    if (!top->isAncestorOf(now) && now != top) {
        top->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (now == top)
        return;
    // A list inside the sheet brings the control into its view, the innermost first.
    for (QWidget* above = now->parentWidget(); above && above != top; above = above->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(above))
            area->ensureWidgetVisible(now, 0, 0);
    // A sheet taller than its room brings the control Tab reached into view, its top first.
    const QRect at(now->mapTo(this, QPoint(0, 0)), now->size());
    if (at.top() < roomTop_)
        scrollBy(at.top() - roomTop_);
    else if (at.bottom() >= height())
        scrollBy(std::min(at.top() - roomTop_, at.bottom() + 1 - height()));
}

bool SheetHost::focusNextPrevChild(bool next)
{
    QWidget* top = sheet();
    if (!top || !isVisible())
        return QWidget::focusNextPrevChild(next);
    // Round the sheet's controls in the window's focus order, never out to the page beneath.
    QList<QWidget*> controls;
    for (QWidget* at = top->nextInFocusChain(); at && at != top; at = at->nextInFocusChain())
        if (top->isAncestorOf(at) && at->isVisibleTo(top) && at->isEnabled() && (at->focusPolicy() & Qt::TabFocus) && !at->focusProxy())
            controls.append(at);
    if (controls.isEmpty())
        return true;
    const qsizetype count = controls.size();
    const qsizetype now = controls.indexOf(QApplication::focusWidget());
    const qsizetype to = now < 0 ? (next ? 0 : count - 1) : (now + (next ? 1 : count - 1)) % count;
    // Its focus change brings it into view (keepFocusInside).
    controls[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void SheetHost::keyPressEvent(QKeyEvent* event)
{
    QWidget* top = sheet();
    const int room = height() - roomTop_;
    constexpr int kStep = 40;
    int pixels = 0;
    switch (event->key()) {
    case Qt::Key_PageDown: pixels = std::max(kStep, room * 9 / 10); break;
    case Qt::Key_PageUp: pixels = -std::max(kStep, room * 9 / 10); break;
    case Qt::Key_Down: pixels = kStep; break;
    case Qt::Key_Up: pixels = -kStep; break;
    default: return QWidget::keyPressEvent(event);
    }
    event->accept();
    if (!top)
        return;
    if (overflow_ > 0) {
        scrollBy(pixels);
        return;
    }
    // A sheet that fits scrolls the list inside it, the tallest that has more to show.
    QAbstractScrollArea* list = nullptr;
    for (QAbstractScrollArea* area : top->findChildren<QAbstractScrollArea*>())
        if (area->isVisibleTo(top) && area->verticalScrollBar()->maximum() > 0 && (!list || area->height() > list->height()))
            list = area;
    if (list) {
        const int step = event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp
            ? std::max(kStep, list->viewport()->height() * 9 / 10) : kStep;
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + (pixels > 0 ? step : -step));
    }
}

void SheetHost::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), kDim);
}

bool SheetHost::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // Taken here: ignored, they would travel on to the window beneath.
        event->accept();
        return true;
    case QEvent::Wheel: {
        // A wheel the sheet left (nothing in it scrolls) moves a sheet taller than the window.
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const int pixels = wheel->pixelDelta().isNull() ? wheel->angleDelta().y() / 8 * 3 : wheel->pixelDelta().y();
        if (sheet())
            scrollBy(-pixels);
        event->accept();
        return true;
    }
    case QEvent::LayoutRequest:
        // Posted here when the sheet's least size changes (its rows wrap anew at another width).
        if (!sheets_.isEmpty())
            layoutSheet();
        return QWidget::event(event);
    default:
        return QWidget::event(event);
    }
}

bool SheetHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && !sheets_.isEmpty())
        layoutSheet();
    // A sheet whose content changed its size (a field that appears) is placed again.
    if (watched == sheet() && event->type() == QEvent::LayoutRequest)
        layoutSheet();
    return QWidget::eventFilter(watched, event);
}
