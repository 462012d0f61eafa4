#include "RunToEnd.h"

#include "foundation/SignalWait.h"
#include "state/SingleFlight.h"
#include "support/Eventually.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A run ends, and its caller at once starts another whose job ends without waiting: both ends
// come before a caller that waited on the first hears of it. That caller goes on once, and the
// second end, queued for its wait, is dropped.
TEST(SingleFlightTest, AWaitingCallerGoesOnOnceWhenTwoRunsEndInOneTurn)
{
    SingleFlight flight;
    QTimer gate;
    gate.setSingleShot(true);
    int jobs = 0;
    int heard = 0;
    auto slowThenQuick = [&]() -> QCoro::Task<> {
        SingleFlight::Job slow = [&]() -> QCoro::Task<> {
            ++jobs;
            SignalWait opened(&gate, &QTimer::timeout, SignalWait::kNoTimeout);
            co_await opened;
        };
        co_await flight.run(slow);
        SingleFlight::Job quick = [&]() -> QCoro::Task<> {
            ++jobs;
            co_return;
        };
        co_await flight.run(quick);
    };
    auto joining = [&]() -> QCoro::Task<> {
        SingleFlight::Job unused = [&]() -> QCoro::Task<> {
            ++jobs;
            co_return;
        };
        co_await flight.run(unused);
        ++heard;
    };
    QCoro::Task<> running = slowThenQuick();
    QCoro::Task<> waiting = joining();
    gate.start(0);
    runToEnd(std::move(running));
    runToEnd(std::move(waiting));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(jobs, 2);
    EXPECT_EQ(heard, 1);
}

// The service that owns the flight goes while a run is under way and a second caller waits for
// it: the run's end is never announced, and the waiting caller goes on rather than waiting for
// good.
TEST(SingleFlightTest, AWaitingCallerGoesOnWhenTheFlightIsDestroyed)
{
    auto* flight = new SingleFlight;
    QTimer gate;
    gate.setSingleShot(true);
    bool heard = false;
    SingleFlight::Job slow = [&]() -> QCoro::Task<> {
        SignalWait opened(&gate, &QTimer::timeout, SignalWait::kNoTimeout);
        co_await opened;
    };
    QCoro::Task<> running = flight->run(slow);
    auto joining = [&]() -> QCoro::Task<> {
        co_await flight->run(slow);
        heard = true;
    };
    QCoro::Task<> waiting = joining();
    delete flight;
    gate.start(0);
    ASSERT_EVENTUALLY(waiting.isReady(), 30'000);
    runToEnd(std::move(running));
    runToEnd(std::move(waiting));
    EXPECT_TRUE(heard);
}

} // namespace
