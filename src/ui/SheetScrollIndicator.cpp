/*
 * Draws a scroll bar that is only looked at. setRange keeps how much of a sheet shows and from
 * where, and repaints only when one of those numbers changes. thumb turns them into the bright
 * rectangle that is painted over a faint full-height track.
 */
#include "ui/SheetScrollIndicator.h"

#include "ui/Theme.h"

#include <QPainter>

#include <algorithm>

namespace {
// A thumb never shorter than this, however long the sheet.
constexpr qreal kShortestThumb = 24;
} // namespace

SheetScrollIndicator::SheetScrollIndicator(QWidget* parent) : QWidget(parent)
{
    // Only painted, so clicks and the wheel pass through to the sheet.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SheetScrollIndicator::setRange(int shown, int total, int offset)
{
    if (shown == shown_ && total == total_ && offset == offset_)
        return;
    shown_ = shown;
    total_ = total;
    offset_ = offset;
    update();
}

QRectF SheetScrollIndicator::thumb() const
{
    if (total_ <= 0 || shown_ >= total_)
        return QRectF(rect());
    const qreal track = height();
    // For example, with a track of 200 and 300 of 600 pixels shown, the thumb is 100 pixels long;
    // an offset of 150 out of the 300 hidden puts its top at 50.
    const qreal length = std::min(track, std::max(kShortestThumb, track * shown_ / total_));
    const qreal travel = track - length;
    const qreal top = travel * std::clamp(qreal(offset_) / (total_ - shown_), 0.0, 1.0);
    return QRectF(0, top, width(), length);
}

void SheetScrollIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal radius = width() / 2.0;
    painter.setBrush(Theme::withOpacity(Qt::white, 0.12));
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    painter.setBrush(Theme::withOpacity(Qt::white, 0.6));
    painter.drawRoundedRect(thumb(), radius, radius);
}
