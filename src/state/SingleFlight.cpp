#include "state/SingleFlight.h"

#include "foundation/SignalWait.h"

#include <QPointer>

QCoro::Task<> SingleFlight::run(Job job)
{
    if (running_) {
        // Two runs may end before this caller hears of the first: the second end must not reach
        // a wait that the first one ended.
        SignalWait ended(this, &SingleFlight::finished, SignalWait::kNoTimeout);
        co_await ended;
        co_return;
    }
    running_ = true;
    QPointer<SingleFlight> self(this);
    co_await job();
    if (!self)
        co_return;
    running_ = false;
    Q_EMIT finished();
}
