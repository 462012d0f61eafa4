#pragma once

#include <QColor>
#include <QRect>
#include <QString>

#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

// A window of another program on the test's X server, made on an X connection of its own and
// filled with one flat colour: of the desktop type (as a file manager draws the desktop's
// background and icons in), or an ordinary one. One that keeps itself at the bottom lowers its
// top-level whenever a window that shows has come to lie below it, as another program that keeps
// its own window at the bottom does; it lives on the event loop of the thread that made it.
class X11ForeignWindow {
public:
    enum class Type { Desktop, Ordinary };

    X11ForeignWindow(const QString& display, Type type, const QRect& geometry, QColor colour, bool keepsAtBottom = false);
    ~X11ForeignWindow();
    X11ForeignWindow(const X11ForeignWindow&) = delete;
    X11ForeignWindow& operator=(const X11ForeignWindow&) = delete;

    bool isConnected() const;
    // One that kept itself at the bottom stops doing so, and leaves its window where it lies.
    void stopKeepingAtBottom();

private:
    void readEvents();
    bool somethingShowsBelow(quint32 topLevel);

    xcb_connection_t* connection_ = nullptr;
    quint32 root_ = 0;
    quint32 window_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
};
