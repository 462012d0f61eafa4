#pragma once

#include "PageReach.h"

#include <QByteArray>
#include <QList>
#include <QTest>
#include <QWidget>

// The signal a press of `control` sends, empty for a control that is not pressed (a field).
inline QByteArray pressSignal(const QWidget& control)
{
    for (const char* signal : {"clicked()", "tapped()"})
        if (control.metaObject()->indexOfSignal(signal) >= 0)
            return QByteArray("2") + signal;
    return {};
}

// A key pressed as the window system hands it to `window`: to its focused widget, or to the
// popover that holds the keyboard.
inline void pressKey(QWidget& window, int key, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyClick(window.windowHandle(), Qt::Key(key), modifiers);
}

// What Tab must reach in `holder` (a sheet, a popover): each control that shows and is enabled,
// focusable or not, so that a painted control that takes no focus is missed.
inline QList<QWidget*> keyboardControls(const QWidget& holder)
{
    QList<QWidget*> controls;
    for (QWidget* widget : holder.findChildren<QWidget*>())
        if (widget->isVisibleTo(&holder) && widget->isEnabled() && ((widget->focusPolicy() & Qt::TabFocus) || isControl(widget))
            && !widget->focusProxy())
            controls.append(widget);
    return controls;
}
