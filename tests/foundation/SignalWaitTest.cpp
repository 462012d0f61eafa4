#include "foundation/SignalWait.h"
#include "support/Eventually.h"
#include "support/TaskWait.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Waits on the timer's own `timeout`.
QCoro::Task<bool> waitForTimeout(QTimer* sender, int timeoutMs)
{
    SignalWait wait(sender, &QTimer::timeout, timeoutMs);
    co_return co_await wait;
}

struct WaitCase {
    const char* name;
    int signalAfterMs; // < 0: the signal never comes
    int timeoutMs;
    bool came;
};

class SignalWaitCases : public ::testing::TestWithParam<WaitCase> {};

TEST_P(SignalWaitCases, GivesWhetherTheSignalCame)
{
    const WaitCase& c = GetParam();
    QTimer sender;
    sender.setSingleShot(true);
    if (c.signalAfterMs >= 0)
        sender.start(c.signalAfterMs);
    EXPECT_EQ(waitForTask(waitForTimeout(&sender, c.timeoutMs)), c.came);
}

INSTANTIATE_TEST_SUITE_P(SignalWait, SignalWaitCases,
    ::testing::Values(WaitCase{"SignalBeforeTheTimeOut", 0, 30'000, true},
        WaitCase{"NoSignalTimesOut", -1, 20, false},
        WaitCase{"WithoutATimeOut", 20, SignalWait::kNoTimeout, true}),
    [](const ::testing::TestParamInfo<WaitCase>& row) { return std::string(row.param.name); });

TEST(SignalWaitTest, ASenderAlreadyGoneEndsTheWaitAtOnce)
{
    // Without a time-out, a wait that did not end at once would never end.
    QCoro::Task<bool> waiting = waitForTimeout(nullptr, SignalWait::kNoTimeout);
    EXPECT_TRUE(waiting.isReady());
    EXPECT_FALSE(waitForTask(std::move(waiting)));
}

TEST(SignalWaitTest, ASenderDestroyedDuringTheWaitEndsIt)
{
    auto* sender = new QTimer;
    QCoro::Task<bool> waiting = waitForTimeout(sender, SignalWait::kNoTimeout);
    delete sender;
    ASSERT_EVENTUALLY(waiting.isReady(), 30'000);
    EXPECT_FALSE(waitForTask(std::move(waiting)));
}

// The signal and the time-out come in one turn of the event loop, the signal first: the
// time-out ends the wait, and the signal's queued delivery comes after. It must not reach the
// wait, whether the wait is gone by then (its coroutine ended) or still held by a coroutine that
// went on to wait for something else.
struct LateCase {
    const char* name;
    bool keepTheWait;
};

class SignalWaitLateDelivery : public ::testing::TestWithParam<LateCase> {};

QCoro::Task<bool> waitThenMaybeHold(QTimer* sender, bool keepTheWait, QTimer* release, int& resumed)
{
    SignalWait wait(sender, &QTimer::timeout, 60);
    const bool came = co_await wait;
    ++resumed;
    if (keepTheWait) {
        SignalWait released(release, &QTimer::timeout, SignalWait::kNoTimeout);
        co_await released;
    }
    co_return came;
}

TEST_P(SignalWaitLateDelivery, IsDropped)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        QTimer sender;
        sender.setSingleShot(true);
        QTimer release;
        release.setSingleShot(true);
        int resumed = 0;
        sender.start(30);
        QCoro::Task<bool> waiting = waitThenMaybeHold(&sender, GetParam().keepTheWait, &release, resumed);
        QTest::qSleep(250); // both are due when the event loop next turns, the signal first
        ASSERT_EVENTUALLY(resumed == 1, 30'000);
        QCoreApplication::sendPostedEvents(); // the signal's queued delivery
        release.start(0);
        EXPECT_FALSE(waitForTask(std::move(waiting))) << "attempt " << attempt;
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(resumed, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(SignalWait, SignalWaitLateDelivery,
    ::testing::Values(LateCase{"AfterTheWaitIsGone", false}, LateCase{"WhileAnEndedWaitIsHeld", true}),
    [](const ::testing::TestParamInfo<LateCase>& row) { return std::string(row.param.name); });

TEST(SignalWaitTest, TakesASignalFromAnotherThreadOnItsOwn)
{
    QThread worker;
    worker.start();
    auto sender = std::make_unique<QTimer>();
    sender->setSingleShot(true);
    sender->moveToThread(&worker);
    QTimer* raw = sender.get();
    QMetaObject::invokeMethod(raw, [raw] { raw->start(10); }, Qt::QueuedConnection);
    const Qt::HANDLE waitingThread = QThread::currentThreadId();
    Qt::HANDLE resumedOn = nullptr;
    auto waitOn = [](QTimer* from, Qt::HANDLE& thread) -> QCoro::Task<bool> {
        SignalWait wait(from, &QTimer::timeout, 30'000);
        const bool came = co_await wait;
        thread = QThread::currentThreadId();
        co_return came;
    };
    EXPECT_TRUE(waitForTask(waitOn(raw, resumedOn)));
    EXPECT_EQ(resumedOn, waitingThread);
    QMetaObject::invokeMethod(raw, [&sender] { sender.reset(); }, Qt::BlockingQueuedConnection);
    worker.quit();
    worker.wait();
}

} // namespace
