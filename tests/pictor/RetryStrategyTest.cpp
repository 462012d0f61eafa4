/*
 * Tests pictor's two retry strategies and the download speed reported by its network metrics. Each
 * strategy is consulted through retry() with a RetryContext that carries a retried count and an
 * error. It answers through a callback that Decisions records. The tests check the kind of
 * decision, whether it came inside retry() or later from the Qt event loop, and that exactly one
 * arrives. The NetworkRetryStrategy tests drive a NetworkMonitor: the test sets its reachability
 * and calls its path updates by hand.
 */
#include "pictor/retrieval/DelayRetryStrategy.h"
#include "pictor/networking/NetworkMetrics.h"
#include "pictor/networking/NetworkMonitor.h"
#include "pictor/retrieval/NetworkRetryStrategy.h"
#include "support/Eventually.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace pictor;

namespace {

using Kind = RetryDecision::Kind;

// A server error, which these cases expect a strategy to retry while retries remain.
PictorError responseFailure() { return PictorError::invalidHTTPStatusCode(500, QStringLiteral("500")); }

std::shared_ptr<RetryContext> contextAt(int retried, PictorError error = responseFailure())
{
    // No task is attached; the tests depend only on the error and the retried count set below.
    auto context = std::make_shared<RetryContext>(nullptr, std::move(error));
    context->setRetriedCount(retried);
    return context;
}

// Every decision a strategy handed back.
struct Decisions {
    QList<RetryDecision> made;
    std::function<void(RetryDecision)> handler()
    {
        // The handler captures this, so a Decisions must outlive every callback a strategy still
        // holds, including delayed decisions.
        return [this](RetryDecision decision) { made.append(std::move(decision)); };
    }
};

struct DelayCase {
    const char* name;
    int maxRetryCount;
    DelayRetryStrategy::Interval interval;
    int retried;
    // False swaps the 500 error for a cancelled-task error, which is expected to stop even with
    // retries left.
    bool responseError;
    Kind kind;
    // Whether the decision must arrive before retry() returns rather than later from the event
    // loop.
    bool answeredAtOnce;
};

class DelayRetryStrategyTest : public ::testing::TestWithParam<DelayCase> {};

TEST_P(DelayRetryStrategyTest, DecidesOnce)
{
    const DelayCase& c = GetParam();
    Decisions decisions;
    DelayRetryStrategy(c.maxRetryCount, c.interval)
        .retry(contextAt(c.retried, c.responseError ? responseFailure() : PictorError::taskCancelled(QStringLiteral("t"), 0)),
               decisions.handler());
    EXPECT_EQ(decisions.made.size(), c.answeredAtOnce ? 1 : 0);
    // Whether or not it was synchronous, exactly one decision must come; the extra 50 ms wait
    // makes sure no second one follows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return decisions.made.size() == 1; }, kHungMs));
    QTest::qWait(50);
    ASSERT_EQ(decisions.made.size(), 1);
    EXPECT_EQ(decisions.made[0].kind, c.kind);
}

// Retries continue while retried is below maxRetryCount: 2 of 3 still retries, 3 stops. A zero
// delay answers at once, a positive or negative one only later. A cancelled task stops at once.
INSTANTIATE_TEST_SUITE_P(
    Cases, DelayRetryStrategyTest,
    ::testing::Values(DelayCase{"FirstFailure", 3, DelayRetryStrategy::Seconds{0.05}, 0, true, Kind::retry, false},
                      DelayCase{"LastRetry", 3, DelayRetryStrategy::Seconds{0.05}, 2, true, Kind::retry, false},
                      DelayCase{"Exhausted", 3, DelayRetryStrategy::Seconds{0.05}, 3, true, Kind::stop, true},
                      DelayCase{"NeverRetries", 0, DelayRetryStrategy::Seconds{0}, 0, true, Kind::stop, true},
                      DelayCase{"ZeroDelayAtOnce", 3, DelayRetryStrategy::Accumulated{0}, 1, true, Kind::retry, true},
                      DelayCase{"NegativeDelay", 3, DelayRetryStrategy::Seconds{-1}, 0, true, Kind::retry, false},
                      DelayCase{"Cancelled", 3, DelayRetryStrategy::Seconds{0}, 0, false, Kind::stop, true}),
    [](const auto& param) { return std::string(param.param.name); });

struct DelayLengthCase {
    const char* name;
    DelayRetryStrategy::Interval interval;
    QList<double> delays;  // before the first, second and third retry
};

class DelayRetryLengthTest : public ::testing::TestWithParam<DelayLengthCase> {};

TEST_P(DelayRetryLengthTest, WaitsTheIntervalOfEachRetry)
{
    const DelayRetryStrategy strategy(5, GetParam().interval);
    for (int retried = 0; retried < GetParam().delays.size(); ++retried)
        EXPECT_DOUBLE_EQ(strategy.delayBefore(retried), GetParam().delays[retried]) << "after " << retried << " retries";
}

INSTANTIATE_TEST_SUITE_P(
    Intervals, DelayRetryLengthTest,
    ::testing::Values(DelayLengthCase{"Fixed", DelayRetryStrategy::Seconds{1.5}, {1.5, 1.5, 1.5}},
                      DelayLengthCase{"Accumulated", DelayRetryStrategy::Accumulated{0.25}, {0.25, 0.5, 0.75}},
                      DelayLengthCase{"Custom", DelayRetryStrategy::Custom([](int retried) { return retried * 10.0 + 1; }), {1, 11, 21}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(DelayRetryStrategy, CustomIntervalIsAskedWithTheRetriedCount)
{
    QList<int> asked;
    DelayRetryStrategy strategy(5, DelayRetryStrategy::Custom([&](int retried) {
                                    asked.append(retried);
                                    return 0.0;
                                }));
    Decisions decisions;
    for (int retried = 0; retried < 3; ++retried)
        strategy.retry(contextAt(retried), decisions.handler());
    // The interval is asked with each context's retried count as set. Its 0-second delay lets all
    // three decisions arrive before retry() returns, so the size is checked without waiting.
    EXPECT_EQ(asked, QList<int>({0, 1, 2}));
    EXPECT_EQ(decisions.made.size(), 3);
}

// A network whose reachability the test sets.
struct FakeNetwork {
    bool connected = false;
    // The reachability callback reads connected through this, so a copy's monitor would still read
    // the original object.
    std::shared_ptr<NetworkMonitor> monitor = NetworkMonitor::create([this] { return connected; }, [](auto) {});
};

TEST(NetworkRetryStrategy, RetriesWhileConnectedAndStopsAfterTheMaximum)
{
    FakeNetwork network;
    network.connected = true;
    // No time-out and at most 2 retries; with the network up, every decision comes back before
    // retry() returns.
    NetworkRetryStrategy strategy(std::nullopt, 2, network.monitor);
    Decisions decisions;
    for (int retried = 0; retried < 3; ++retried)
        strategy.retry(contextAt(retried), decisions.handler());
    // An empty-request error stops at retried 0 even though retries remain.
    strategy.retry(contextAt(0, PictorError::emptyRequest()), decisions.handler());
    ASSERT_EQ(decisions.made.size(), 4);
    EXPECT_EQ(decisions.made[0].kind, Kind::retry);
    EXPECT_EQ(decisions.made[1].kind, Kind::retry);
    EXPECT_EQ(decisions.made[2].kind, Kind::stop);
    EXPECT_EQ(decisions.made[3].kind, Kind::stop);
}

struct WaitCase {
    const char* name;
    std::optional<double> timeout;
    bool networkBack;
    Kind kind;
};

class NetworkRetryWaitTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(NetworkRetryWaitTest, WaitsForTheNetworkAndDecidesOnce)
{
    FakeNetwork network;
    NetworkRetryStrategy strategy(GetParam().timeout, 5, network.monitor);
    auto context = contextAt(0);
    Decisions decisions;
    // With the network down, retry() does not decide; instead it registers one waiter on the
    // monitor, checked just below.
    strategy.retry(context, decisions.handler());
    EXPECT_TRUE(decisions.made.isEmpty());
    EXPECT_EQ(network.monitor->waitingCount(), 1);
    if (GetParam().networkBack) {
        network.connected = true;
        // A path update passed false gives no decision even though connected is now true; only the
        // update passed true gives one.
        network.monitor->pathDidUpdate(false);
        QTest::qWait(20);
        EXPECT_TRUE(decisions.made.isEmpty());
        network.monitor->pathDidUpdate(true);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !decisions.made.isEmpty(); }, kHungMs));
    // A time-out that fires after the network came back reports nothing more.
    QTest::qWait(GetParam().timeout ? int(*GetParam().timeout * 1000) + 100 : 50);
    // For the 0.3 s time-out this waits 400 ms after the decision; without a time-out it waits 50
    // ms, and for the 0.1 s case 200 ms.
    ASSERT_EQ(decisions.made.size(), 1);
    EXPECT_EQ(decisions.made[0].kind, GetParam().kind);
    EXPECT_EQ(network.monitor->waitingCount(), 0);
    if (GetParam().kind == Kind::retry) {
        // A retry decision's userInfo must hold a NetworkObserver pointer; any_cast on a pointer
        // yields null when the type differs.
        EXPECT_TRUE(std::any_cast<std::shared_ptr<NetworkObserver>>(&decisions.made[0].userInfo));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NetworkRetryWaitTest,
                         ::testing::Values(WaitCase{"NetworkBack", 0.3, true, Kind::retry},
                                           WaitCase{"NetworkBackWithoutTimeout", std::nullopt, true, Kind::retry},
                                           WaitCase{"TimedOut", 0.1, false, Kind::stop}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(NetworkRetryStrategy, ANewConsultationCancelsTheEarlierWait)
{
    FakeNetwork network;
    // The time-out is 0.2 s. The second consultation, made after the network is up but without a
    // path update, gets the decision. The 400 ms wait passes the first wait's time-out, which must
    // report nothing to its handler.
    NetworkRetryStrategy strategy(0.2, 5, network.monitor);
    auto context = contextAt(0);
    Decisions first;
    strategy.retry(context, first.handler());
    network.connected = true;
    Decisions second;
    strategy.retry(context, second.handler());
    QTest::qWait(400);
    EXPECT_TRUE(first.made.isEmpty());
    EXPECT_EQ(second.made.size(), 1);
    EXPECT_EQ(network.monitor->waitingCount(), 0);
}

TEST(NetworkMetrics, SpeedNeedsBytesAndADuration)
{
    struct Case {
        qint64 bytes;
        std::optional<qint64> endNs;
        std::optional<double> mbps;
    };
    // 2097152 bytes over 2 s gives 1.0, which means 1,048,576 bytes per MB. No bytes, no end time,
    // or an end at 0 ns each give no speed.
    for (const Case& c : {Case{2097152, 2'000'000'000, 1.0}, Case{0, 2'000'000'000, std::nullopt}, Case{100, std::nullopt, std::nullopt},
                          Case{100, 0, std::nullopt}}) {
        NetworkMetrics::RequestTimes request;
        request.responseBodyBytesReceived = c.bytes;
        request.responseEndNs = c.endNs;
        request.statusCode = 200;
        EXPECT_EQ(NetworkMetrics::build({0, 0, {request}, 0})->downloadSpeedMBps(), c.mbps);
    }
    NetworkMetrics::RequestTimes notFound;
    notFound.statusCode = 404;
    // Building from only a request answered with 404 yields no metrics object.
    EXPECT_FALSE(NetworkMetrics::build({0, 0, {notFound}, 0}));
}

} // namespace
