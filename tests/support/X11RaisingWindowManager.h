#pragma once

#include <QString>

#include <memory>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

// A window manager of the test's own, in this process, on an X connection of its own: it maps
// each window a program maps and raises it above every other, and restacks a window as its
// program asks only once it has mapped it, as managers that take a managed window's place in the
// stack for theirs do; a move or a resize it grants at once. It frames nothing. It lives on the
// event loop of the thread that made it.
class X11RaisingWindowManager {
public:
    explicit X11RaisingWindowManager(const QString& display);
    ~X11RaisingWindowManager();
    X11RaisingWindowManager(const X11RaisingWindowManager&) = delete;
    X11RaisingWindowManager& operator=(const X11RaisingWindowManager&) = delete;

    // Whether it took the root window's requests: no other manager holds them.
    bool isRunning() const { return running_; }

private:
    void readEvents();
    void handle(const void* event);

    xcb_connection_t* connection_ = nullptr;
    quint32 root_ = 0;
    bool running_ = false;
    std::vector<quint32> mapped_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
