#pragma once

#include <QString>

#include <functional>

class QWidget;

// Every control of `page` (the painted ones, Qt's buttons and text fields) that shows is in
// reach in its window, as a user finds it: whole inside the window once the page is scrolled to
// it (up and down, as a wheel does; sideways only where a row of its own scrolls sideways, never
// a page made wider than its window), and a click at its middle and near each of its edges
// lands on it, not on something lying over it. Controls inside `skipped` (a header tested
// elsewhere) are left out, asked once more right before each control is measured (a filter may
// wait there for a part that moves by itself to rest); `topClear` is the strip at the window's top that something else
// covers. Answers how many controls were looked at.
using ControlFilter = std::function<bool(const QWidget*)>;
// What a user presses or types in: a painted control, one of Qt's buttons or a text field.
bool isControl(const QWidget* widget);
int expectEveryPageControlInReach(QWidget& page, const ControlFilter& skipped, int topClear, const QString& trace);
