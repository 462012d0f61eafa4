/*
 * Checks APIService against the shared sample catalogue: which replies are cached and for how
 * long, and which headers are sent. It also covers how statuses, cut or undecodable replies,
 * time-outs, refused connections, cancellation and bad base addresses become errors, and how the
 * cache file carries replies across restarts. Each test starts from the fixture's client api_ and
 * a cleared server, sets faults on single endpoints, then reads request counts, the last request
 * and captured log lines. Clients with altered Settings come from client() and all share clock_,
 * so moving it ages cached replies for every one of them.
 */
#include "CatalogueClientTest.h"

#include "backend/APIError.h"
#include "backend/RequestCancelledError.h"
#include "backend/ResponseCache.h"
#include "foundation/Async.h"
#include "foundation/JsonReader.h"
#include "foundation/Log.h"
#include "platform/HttpError.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

using samplecatalogue::Fault;

namespace {

class APIServiceTest : public CatalogueClientTest {
protected:
    QUrl url(const QString& endpoint) const { return QUrl(address(endpoint)); }
};

} // namespace

TEST_F(APIServiceTest, CacheableGetIsAnsweredFromTheCacheForOneHour)
{
    const QString described = QStringLiteral("GET ") + address(QStringLiteral("get-categories"));
    LogCapture log;
    const auto categories = waitForTask(api_->getCategories());
    EXPECT_EQ(categories.size(), 8);
    // A first call logs a miss, then the network request, then the store, in that order.
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("💾 [APIService] Cache MISS: ") + described,
                               QStringLiteral("🌐 [APIService] ") + described,
                               QStringLiteral("💾 [APIService] Cached response: ") + described}));

    log.clear();
    // Exactly 3600 seconds later the entry is still fresh: one hit line, no network line, and the
    // server still counts one request.
    clock_.advance(3600);
    EXPECT_EQ(waitForTask(api_->getCategories()).size(), 8);
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("💾 [APIService] Cache HIT: ") + described});
    EXPECT_EQ(requests(QStringLiteral("get-categories")), 1);

    // One second past the hour the entry has expired, so the call goes out again and the count
    // reaches 2.
    clock_.advance(1);
    waitForTask(api_->getCategories());
    EXPECT_EQ(requests(QStringLiteral("get-categories")), 2);
}

TEST_F(APIServiceTest, SendsTheJsonHeadersAndTheBearerKey)
{
    // platform-stats is not cacheable, so every call here reaches the server and lastRequest
    // reflects it.
    waitForTask(api_->request(url(QStringLiteral("platform-stats")), "GET"));
    const auto sent = lastRequest(QStringLiteral("platform-stats"));
    EXPECT_EQ(sent.header("content-type"), "application/json");
    EXPECT_EQ(sent.header("accept"), "application/json");
    EXPECT_EQ(sent.header("authorization"), "Bearer " + catalogue_.config().backendKey.toUtf8());
}

TEST_F(APIServiceTest, CallerHeadersReplaceTheDefaults)
{
    // A caller's Accept replaces the default rather than being sent beside it, which the server
    // shows by refusing the call.
    const auto refused = failureOf<APIError>(
        api_->request(url(QStringLiteral("platform-stats")), "GET", {{"Accept", "text/plain"}}));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->statusCode(), 406); // the catalogue insists on JSON
    EXPECT_EQ(lastRequest(QStringLiteral("platform-stats")).header("accept"), "text/plain");
}

TEST_F(APIServiceTest, WithoutABearerKeyNoAuthorizationIsSent)
{
    APIService::Settings anonymous = settings();
    // With the key cleared no authorization header is sent at all, not an empty bearer, and the
    // 401 comes back as an HttpError.
    anonymous.bearerKey.clear();
    const auto refused = failureOf<APIError>(client(anonymous)->request(url(QStringLiteral("platform-stats")), "GET"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), APIError::Kind::HttpError);
    EXPECT_EQ(refused->statusCode(), 401);
    EXPECT_FALSE(lastRequest(QStringLiteral("platform-stats")).headers.contains("authorization"));
}

TEST_F(APIServiceTest, OnlyTwoHundredsSucceed)
{
    // Only 200 through 299 succeed; 299 and 300 pin both ends of the range.
    const QList<std::pair<int, bool>> statuses{{200, true}, {299, true}, {300, false}, {404, false},
        {409, false}, {500, false}, {503, false}};
    for (const auto& [status, succeeds] : statuses) {
        setFault(QStringLiteral("platform-stats"), Fault{status, 0, false, false, 1});
        try {
            waitForTask(api_->request(url(QStringLiteral("platform-stats")), "GET"));
            EXPECT_TRUE(succeeds) << status;
        } catch (const APIError& error) {
            EXPECT_FALSE(succeeds) << status;
            EXPECT_EQ(error.kind(), APIError::Kind::HttpError);
            EXPECT_EQ(error.statusCode(), status);
            // Every failing status gets the same message form, for example "HTTP error with status
            // code: 404".
            EXPECT_EQ(error.localizedDescription(), QStringLiteral("HTTP error with status code: %1").arg(status));
        }
    }
}

TEST_F(APIServiceTest, FailedRequestsStoreNothing)
{
    setFault(QStringLiteral("get-home-page"), Fault{500, 0, false, false, 1});
    // The 500 fails the call and leaves the cache empty, so the next call fetches again and the
    // server sees two requests.
    EXPECT_TRUE(failureOf<APIError>(api_->getHomePage()));
    EXPECT_EQ(api_->responseCache().size(), 0);
    EXPECT_FALSE(waitForTask(api_->getHomePage()).sections.isEmpty());
    EXPECT_EQ(requests(QStringLiteral("get-home-page")), 2);
}

TEST_F(APIServiceTest, ReplyThatDoesNotDecodeIsNeverCached)
{
    // The reply arrives but does not decode, so the failure is a JsonError rather than an
    // APIError, and no store line is logged.
    setFault(QStringLiteral("get-categories"), Fault{0, 0, false, true, 1});
    LogCapture log;
    EXPECT_TRUE(failureOf<JsonError>(api_->getCategories()));
    EXPECT_FALSE(log.contains(QStringLiteral("Cached response")));
    EXPECT_EQ(api_->responseCache().size(), 0);

    // Two requests show the undecodable body was not served from the cache on the retry.
    EXPECT_EQ(waitForTask(api_->getCategories()).size(), 8);
    EXPECT_EQ(requests(QStringLiteral("get-categories")), 2);
}

TEST_F(APIServiceTest, CutReplyIsANetworkError)
{
    setFault(QStringLiteral("get-home-page"), Fault{0, 0, true, false, 1});
    // A reply cut off in transit is a NetworkError whose message starts with "Network error: ",
    // and nothing is cached.
    const auto error = failureOf<APIError>(api_->getHomePage());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), APIError::Kind::NetworkError);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Network error: ")));
    EXPECT_EQ(api_->responseCache().size(), 0);
}

TEST_F(APIServiceTest, TimeOutsAreNetworkErrors)
{
    // The reply is held back far longer than either 100 ms limit below, so each client gives up
    // first.
    setFault(QStringLiteral("platform-stats"), Fault{0, 5000, false, false, -1});
    APIService::Settings impatient = settings();
    impatient.requestTimeoutMs = 100;
    auto error = failureOf<APIError>(client(impatient)->request(url(QStringLiteral("platform-stats")), "GET"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), APIError::Kind::NetworkError);
    try {
        // The time-out stays reachable as the underlying cause; a cause of any other type would
        // escape this catch and fail the test.
        std::rethrow_exception(error->underlying());
    } catch (const HttpError& cause) {
        EXPECT_EQ(cause.kind(), HttpError::Kind::TimedOut);
    }

    APIService::Settings shortDeadline = settings();
    // A short resourceTimeoutMs, with the request limit left at its default, also ends the call as
    // a time-out.
    shortDeadline.resourceTimeoutMs = 100;
    error = failureOf<APIError>(client(shortDeadline)->request(url(QStringLiteral("platform-stats")), "GET"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Network error: The request timed out."));
}

TEST_F(APIServiceTest, RefusedConnectionIsANetworkError)
{
    APIService::Settings nobody = settings();
    nobody.baseURL = QStringLiteral("https://127.0.0.1:1/functions/v1"); // nothing listens there
    const auto error = failureOf<APIError>(client(nobody)->getCategories());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), APIError::Kind::NetworkError);
}

TEST_F(APIServiceTest, StoppedRequestEndsAsCancelledNotAsANetworkError)
{
    std::stop_source stop;
    // A token stopped before the call ends it as cancelled with no request reaching the server.
    stop.request_stop();
    EXPECT_TRUE(failureOf<RequestCancelledError>(api_->request(url(QStringLiteral("platform-stats")), "GET", {}, {}, stop.get_token())));
    EXPECT_EQ(requests(QStringLiteral("platform-stats")), 0);

    setFault(QStringLiteral("platform-stats"), Fault{0, 5000, false, false, -1});
    std::stop_source later;
    // The stop comes 50 ms into a held reply, while the call is under way; it must still end as
    // RequestCancelledError, not as a network error.
    runAfter(50, nullptr, [&later] { later.request_stop(); });
    const auto cancelled = failureOf<RequestCancelledError>(
        api_->request(url(QStringLiteral("platform-stats")), "GET", {}, {}, later.get_token()));
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->localizedDescription(), QStringLiteral("The request was cancelled."));
}

// A client let go while its call is under way: the reply still reaches the caller, and nothing
// is stored through the client that went.
TEST_F(APIServiceTest, AReplyAfterTheClientWentReachesTheCallerAndIsNotStored)
{
    setFault(QStringLiteral("get-categories"), Fault{0, 300, false, false, -1});
    std::unique_ptr<APIService> gone = client(settings());
    // The task is created before the client is released and awaited only afterwards, so the reply
    // arrives with no client left to store it.
    QCoro::Task<QByteArray> call = gone->request(url(QStringLiteral("get-categories")), "GET");
    gone.reset();
    EXPECT_FALSE(waitForTask(std::move(call)).isEmpty());
    EXPECT_EQ(requests(QStringLiteral("get-categories")), 1);
}

TEST_F(APIServiceTest, CacheFileCarriesRepliesAcrossRestarts)
{
    waitForTask(api_->getHomePage());
    api_.reset(); // the program's one client, at quit
    LogCapture log;
    const auto restarted = client();
    EXPECT_TRUE(log.contains(QStringLiteral("💾 [APIService] Loaded 1 cached responses from disk (discarded 0 expired)")));
    EXPECT_FALSE(waitForTask(restarted->getHomePage()).sections.isEmpty());
    // The restarted client answers from the loaded entry, so the server still counts one request.
    EXPECT_EQ(requests(QStringLiteral("get-home-page")), 1);
}

TEST_F(APIServiceTest, DamagedCacheFileIsSetAsideAndRewritten)
{
    // The outer object is never closed, so the file cannot be parsed and the new client starts
    // empty.
    ASSERT_TRUE(writeBytes(cacheFile(), "{\"GET_x\": {\"data\": \"not base64!\", \"timestamp\": 1}"));
    api_ = client();
    EXPECT_EQ(api_->responseCache().size(), 0);
    waitForTask(api_->getCategories());
    api_.reset();
    // After release the file holds only the categories reply, under GET_ plus its full address;
    // the damaged entry is gone.
    const JsonReader file = JsonReader::parse(readFile(cacheFile()));
    EXPECT_EQ(file.keys(), QStringList{QStringLiteral("GET_") + address(QStringLiteral("get-categories"))});
}

TEST_F(APIServiceTest, CachedBodyThatNoLongerDecodesIsFetchedAgain)
{
    // Key and timestamp are built as the cache builds them, so the planted entry is fresh and
    // would be served if its body decoded.
    const QString key = ResponseCache::cacheKey("GET", url(QStringLiteral("get-categories")), std::nullopt);
    const double now = (clock_.now().toMSecsSinceEpoch() - JsonReader::kReferenceDateMSecs) / 1000.0;
    ASSERT_TRUE(writeBytes(cacheFile(),
        QJsonDocument(QJsonObject{{key, QJsonObject{{QStringLiteral("data"), QStringLiteral("W10=")}, {QStringLiteral("timestamp"), now}}}})
            .toJson()));
    api_ = client();
    LogCapture log;
    // The planted body fails to decode, so there is no hit line and the call is answered by one
    // fetch.
    EXPECT_EQ(waitForTask(api_->getCategories()).size(), 8);
    EXPECT_FALSE(log.contains(QStringLiteral("Cache HIT")));
    EXPECT_EQ(requests(QStringLiteral("get-categories")), 1);
    EXPECT_EQ(waitForTask(api_->getCategories()).size(), 8); // the fresh reply is cached now
    EXPECT_EQ(requests(QStringLiteral("get-categories")), 1);
}

TEST_F(APIServiceTest, AddressThatCannotBeBuiltSendsNothing)
{
    // An address with a space, one with no host, plain text and an empty string must all fail as
    // InvalidURL with the same message.
    for (const QString& base : {QStringLiteral("https://exa mple.org/functions/v1"), QStringLiteral("https:///functions/v1"),
             QStringLiteral("not a url"), QString()}) {
        APIService::Settings broken = settings();
        broken.baseURL = base;
        const auto error = failureOf<APIError>(client(broken)->getCategories());
        ASSERT_TRUE(error) << base.toStdString();
        EXPECT_EQ(error->kind(), APIError::Kind::InvalidURL);
        EXPECT_EQ(error->localizedDescription(), QStringLiteral("Invalid API URL"));
    }
}
