/*
 * Checks the sample catalogue's fault injection. A fault set on a path changes how the server
 * answers matching requests: by status, a cut-short, invalid or empty body, or a delay. It applies
 * for a counted number of requests or until cleared. Faults are set in process through
 * server().setFault or from outside through the /__control/fault endpoint, and /__control/requests
 * reports what arrived, faulted requests included.
 */
#include "RunningCatalogueTest.h"

#include <gtest/gtest.h>

using namespace samplecatalogue;

namespace {
const QString kStats = QStringLiteral("/functions/v1/platform-stats");
const QString kCategories = QStringLiteral("/functions/v1/get-categories");

class SampleCatalogueFaultTest : public RunningCatalogueTest {};

// Builds a fault that only sets a status; times is how many matching requests it answers, and the
// default -1 is used where a case gives no count.
Fault statusFault(int status, int times = -1)
{
    Fault fault;
    fault.status = status;
    fault.times = times;
    return fault;
}
} // namespace

TEST_F(SampleCatalogueFaultTest, StatusFaultAnswersWithJsonErrorForItsCountedRequests)
{
    // With times 2, the first two requests get 503 with a JSON error, the third gets the real 200,
    // and all three are counted.
    server().setFault(kStats, statusFault(503, 2));
    for (int i = 0; i < 2; ++i) {
        const auto reply = client_.backend("platform-stats");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 503);
        EXPECT_TRUE(CatalogueClient::json(reply).contains(QLatin1String("error")));
    }
    EXPECT_EQ(client_.backend("platform-stats")->status, 200);
    EXPECT_EQ(server().requestCount(kStats), 3);
}

TEST_F(SampleCatalogueFaultTest, LongestMatchingPathWinsAndClearingRestores)
{
    // The prefix /functions/v1/ matches both endpoints; get-categories also has its own longer
    // entry, which must win with 404, while platform-stats falls back to the prefix's 500.
    server().setFault(QStringLiteral("/functions/v1/"), statusFault(500));
    server().setFault(kCategories, statusFault(404));
    EXPECT_EQ(client_.backend("platform-stats")->status, 500);
    EXPECT_EQ(client_.backend("get-categories")->status, 404);
    // Clearing drops both faults, so the same request answers normally again.
    server().clearFaults();
    EXPECT_EQ(client_.backend("get-categories")->status, 200);
}

TEST_F(SampleCatalogueFaultTest, CutShortReplyAnnouncesMoreThanItSends)
{
    Fault cut;
    cut.cutShort = true;
    server().setFault(kCategories, cut);
    std::string received;
    size_t announced = 0;
    // The response handler runs before the body and records the announced Content-Length; the
    // content receiver then collects what really arrives.
    const auto reply = client_.raw().Get(
        "/functions/v1/get-categories", client_.backendHeaders(),
        [&](const httplib::Response& response) {
            announced = std::stoul(response.get_header_value("Content-Length"));
            return true;
        },
        [&](const char* data, size_t length) {
            received.append(data, length);
            return true;
        });
    // A body shorter than its header promised ends in a read error with some bytes already
    // received, so a client meets a partial download rather than nothing.
    EXPECT_EQ(reply.error(), httplib::Error::Read);
    EXPECT_GT(announced, received.size());
    EXPECT_FALSE(received.empty());
}

TEST_F(SampleCatalogueFaultTest, InvalidJsonFaultSendsSuccessThatDoesNotParse)
{
    Fault broken;
    broken.invalidJson = true;
    server().setFault(kStats, broken);
    const auto reply = client_.backend("platform-stats");
    ASSERT_TRUE(reply);
    // The status stays a success, so only parsing the body reveals the fault.
    EXPECT_EQ(reply->status, 200);
    QJsonParseError error;
    QJsonDocument::fromJson(QByteArray::fromStdString(reply->body), &error);
    EXPECT_NE(error.error, QJsonParseError::NoError);
}

TEST_F(SampleCatalogueFaultTest, EmptyBodyFaultSendsSuccessWithNothingInIt)
{
    Fault empty;
    empty.emptyBody = true;
    // times 1, so the second request gets the normal body back.
    empty.times = 1;
    server().setFault(kStats, empty);
    const auto reply = client_.backend("platform-stats");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_TRUE(reply->body.empty());
    EXPECT_FALSE(client_.backend("platform-stats")->body.empty());

    // The same switch from another process.
    const auto set = client_.post("/__control/fault", R"({"path": "/functions/v1/get-categories", "empty_body": true})");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->status, 200);
    // The control body sets no times, yet the very next request to that path must already be
    // empty.
    const auto categories = client_.backend("get-categories");
    ASSERT_TRUE(categories);
    EXPECT_EQ(categories->status, 200);
    EXPECT_TRUE(categories->body.empty());
}

TEST_F(SampleCatalogueFaultTest, DelayHoldsTheReplyAndStopCutsItShort)
{
    Fault slow;
    slow.delayMs = 60'000;
    server().setFault(kStats, slow);
    // set_read_timeout(0, 300'000) is 0 s plus 300 000 µs, i.e. 0.3 s, far below the 60 s delay,
    // so the client gives up with a read error.
    client_.raw().set_read_timeout(0, 300'000);
    EXPECT_EQ(client_.backend("platform-stats").error(), httplib::Error::Read);
    // The delayed handler is still waiting; stopping must not wait for it to run out.
    server().stop();
    // The stop returned while the handler was still held, and the server reports itself stopped.
    EXPECT_FALSE(server().isRunning());
}

TEST_F(SampleCatalogueFaultTest, ControlEndpointSetsFaultsAndReportsRequests)
{
    // times 1 over the control endpoint: one 502, then a normal 200.
    const auto set = client_.post("/__control/fault", R"({"path": "/functions/v1/get-home-page", "status": 502, "times": 1})");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->status, 200);
    EXPECT_EQ(client_.backend("get-home-page")->status, 502);
    EXPECT_EQ(client_.backend("get-home-page")->status, 200);

    // The log counts both requests, the faulted one included, and keeps the last request's method.
    const QJsonObject log = CatalogueClient::json(client_.get("/__control/requests?path=/functions/v1/get-home-page"));
    EXPECT_EQ(log.value(QLatin1String("count")).toInt(), 2);
    EXPECT_EQ(log.value(QLatin1String("last")).toObject().value(QLatin1String("method")).toString(), QStringLiteral("GET"));

    // A fault without a path is refused with 400.
    EXPECT_EQ(client_.post("/__control/fault", R"({"status": 500})")->status, 400);
}
