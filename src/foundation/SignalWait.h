#pragma once

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <coroutine>

// Awaits one emission of a signal, or the end of a time-out: `co_await wait` gives true when the
// signal came. Made, awaited and destroyed on one thread with an event loop (the GUI thread);
// the sender may live on any thread. Made as a named local and awaited once; the connections
// point at it, so it is neither copied nor moved.
//
// The signal is taken queued, so the coroutine never resumes inside the sender's own emission.
// A queued delivery is not recalled by a disconnect: once the wait has ended, one the signal left
// on its way is dropped, by the wait while it lives and with its timer (the receiver) once it is
// gone. (QCoro 0.8's own waits let such a delivery reach a wait that had timed out and was freed.)
class SignalWait {
public:
    static constexpr int kNoTimeout = -1;

    // Waits for `signal` of `sender` for `timeoutMs` (kNoTimeout: without a limit). A sender that
    // is already gone ends the wait at once, without the signal, and one destroyed during the wait
    // ends it then: a wait without a limit would otherwise never end.
    template <typename Sender, typename Signal>
    SignalWait(const Sender* sender, Signal signal, int timeoutMs)
    {
        if (!sender) {
            ended_ = true;
            return;
        }
        signal_ = QObject::connect(sender, signal, &timer_, [this] { end(true); }, Qt::QueuedConnection);
        senderGone_ = QObject::connect(sender, &QObject::destroyed, &timer_, [this] { end(false); }, Qt::QueuedConnection);
        startTimer(timeoutMs);
    }

    SignalWait(const SignalWait&) = delete;
    SignalWait& operator=(const SignalWait&) = delete;

    // Awaited through a handle to it: g++ 12 copies an awaiter that a coroutine awaits by
    // reference.
    auto operator co_await() noexcept { return Awaiter{this}; }

private:
    struct Awaiter {
        SignalWait* wait;
        bool await_ready() const noexcept { return wait->ended_; }
        void await_suspend(std::coroutine_handle<> waiting) const noexcept { wait->waiting_ = waiting; }
        bool await_resume() const noexcept { return wait->came_; }
    };

    void startTimer(int timeoutMs);
    // The one way a wait ends: both connections are cut before the coroutine goes on.
    void end(bool came);

    QTimer timer_;
    QMetaObject::Connection signal_;
    QMetaObject::Connection senderGone_;
    QMetaObject::Connection timeout_;
    std::coroutine_handle<> waiting_;
    bool came_ = false;
    bool ended_ = false;
};
