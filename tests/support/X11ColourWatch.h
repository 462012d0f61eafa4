#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Watches one pixel of an X screen, as the screen shows it, from a thread and a connection of its
// own, every couple of milliseconds: how long each time it showed another colour than the one
// looked for. It catches what a test that takes a picture now and then misses: a window shown for
// a moment over another.
class X11ColourWatch {
public:
    using Clock = std::chrono::steady_clock;

    // `display` as DISPLAY gives it (":3"); `wanted` tells the colour looked for.
    X11ColourWatch(const QString& display, QPoint pixel, std::function<bool(QColor)> wanted);
    ~X11ColourWatch();
    X11ColourWatch(const X11ColourWatch&) = delete;
    X11ColourWatch& operator=(const X11ColourWatch&) = delete;

    // Whether the last look saw the colour looked for.
    bool seesWanted() const { return seesWanted_; }
    // How long each span of another colour lasted that ended since the last call, and the one
    // going on, up to now.
    QList<std::chrono::milliseconds> takeOtherSpans();

private:
    void watch(const QString& display);

    const QPoint pixel_;
    const std::function<bool(QColor)> wanted_;
    std::atomic<bool> stop_ = false;
    std::atomic<bool> seesWanted_ = false;
    std::mutex mutex_;
    QList<std::chrono::milliseconds> spans_;
    std::optional<Clock::time_point> otherSince_;
    std::thread thread_;
};
