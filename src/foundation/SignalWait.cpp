#include "foundation/SignalWait.h"

#include <utility>

void SignalWait::startTimer(int timeoutMs)
{
    if (timeoutMs < 0)
        return;
    timer_.setSingleShot(true);
    timeout_ = QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { end(false); });
    timer_.start(timeoutMs);
}

void SignalWait::end(bool came)
{
    if (ended_)
        return; // a delivery that was already on its way when the wait ended
    ended_ = true;
    came_ = came;
    QObject::disconnect(signal_);
    QObject::disconnect(senderGone_);
    QObject::disconnect(timeout_);
    timer_.stop();
    // The coroutine may destroy this wait as it goes on: nothing of it is touched after.
    if (const std::coroutine_handle<> waiting = std::exchange(waiting_, {}))
        waiting.resume();
}
