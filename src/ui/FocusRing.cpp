/*
 * Paints the keyboard focus ring over a control and tells which keys press one.
 */
#include "ui/FocusRing.h"

#include "ui/Theme.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

void FocusRing::paint(QWidget& control, bool shown)
{
    if (!shown || !control.hasFocus())
        return;
    QPainter painter(&control);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::withOpacity(Theme::systemBlue(), 0.95), 2));
    painter.setBrush(Qt::NoBrush);
    // The radius is at most 8 and half the shorter side: a 12-high control gets 6.
    const qreal radius = std::min(8.0, std::min(control.width(), control.height()) / 2.0);
    painter.drawRoundedRect(QRectF(control.rect()).adjusted(1, 1, -1, -1), radius, radius);
}

bool FocusRing::presses(int key) { return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter; }
