/*
 * Pointer enter and leave set a hovered flag and animate the hover amount toward 1 or 0 along the
 * curve given at construction; each animation step repaints and re-emits hoverAmountChanged. A
 * left press inside hitTest marks the control pressed, and the matching release emits clicked only
 * if it is still inside. Hiding, leaving or disabling clears hover and press. After each paint,
 * FocusRing::paint runs with whether the focus came by a reason FocusRing::shows accepts.
 */
#include "ui/PressableWidget.h"

#include "ui/FocusRing.h"

#include <QKeyEvent>
#include <QMouseEvent>

PressableWidget::PressableWidget(const AnimatedValue::Curve& hoverCurve, QWidget* parent)
    : QWidget(parent), hoverCurve_(hoverCurve)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The widget's own cursor: it cannot outlive the widget or stay stuck when it disappears.
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(&hover_, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&hover_, &AnimatedValue::valueChanged, this, &PressableWidget::hoverAmountChanged);
}

bool PressableWidget::hitTest(const QPointF& point) const { return rect().contains(point.toPoint()); }

void PressableWidget::setHovered(bool hovered)
{
    // An unchanged flag starts no new animation, so repeated enter events do not restart the fade.
    if (hovered == hovered_)
        return;
    hovered_ = hovered;
    hover_.animateTo(hovered ? 1 : 0, hoverCurve_);
}

void PressableWidget::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // Qt still sends enter events to a disabled widget.
    setHovered(isEnabled());
}

void PressableWidget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
    // Leaving cancels a press: a later release then finds pressed_ false and emits no click.
    setPressed(false);
}

void PressableWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !hitTest(event->position()))
        return QWidget::mousePressEvent(event);
    setPressed(true);
}

void PressableWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // A release whose press was not taken here (another button, a press outside hitTest, or one
    // cancelled by leaving) goes on to QWidget.
    if (event->button() != Qt::LeftButton || !pressed_)
        return QWidget::mouseReleaseEvent(event);
    setPressed(false);
    if (hitTest(event->position()))
        emit clicked();
}

// A control hidden under the pointer gets no leave: it comes back unhovered.
void PressableWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    hovered_ = false;
    pressed_ = false;
    // Set at once, not animated, so the control reappears fully unhovered.
    hover_.setValue(0);
}

void PressableWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange)
        return;
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!isEnabled()) {
        setHovered(false);
        setPressed(false);
    } else if (underMouse()) {
        setHovered(true);
    }
}

void PressableWidget::setPressed(bool pressed)
{
    if (pressed == pressed_)
        return;
    pressed_ = pressed;
    update();
}

void PressableWidget::keyPressEvent(QKeyEvent* event)
{
    if (!FocusRing::presses(event->key()))
        return QWidget::keyPressEvent(event);
    // Held down, the key presses once.
    if (isEnabled() && !event->isAutoRepeat())
        emit clicked();
    // Accepted even when disabled, so the key does not travel on to the parent.
    event->accept();
}

void PressableWidget::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    ringShown_ = FocusRing::shows(event->reason());
    update();
}

void PressableWidget::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

bool PressableWidget::event(QEvent* event)
{
    // The base dispatches paintEvent first, so the ring lands on top of the control's own drawing.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Paint)
        FocusRing::paint(*this, ringShown_);
    return handled;
}
