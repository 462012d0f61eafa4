/*
 * Tests the limits an image downloader keeps: bodies far too large to read, time-outs on the whole
 * transfer and on idle connections, credentials across redirections, refusal to move to plain
 * HTTP, connections given back after silent servers, bursts against one host, and redirect pages
 * not followed. Every suite derives from one fixture holding an ImageServer, an Outcomes collector
 * and a downloader. A test adds routes to the server, starts a download with
 * outcomes.completion(), waits for a count of results, then checks success, the error reason or
 * the error text. Slow routes wait on server.waitForShutdown, so stopping the server cuts their
 * waits short.
 */
#include "DownloadOutcomes.h"
#include "ImageServer.h"

#include "pictor/networking/AnyModifier.h"
#include "pictor/networking/AnyRedirectHandler.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

using namespace pictor;

namespace {

using Reason = PictorError::Reason;

class DownloaderLimitsTest : public ::testing::Test {
protected:
    // Declared first, so it is destroyed last, after the downloader and the outcomes it completes.
    ImageServer server;
    // Before the downloader, which completes its waiting callers when it goes.
    Outcomes outcomes;
    // Each test gets its own downloader; only the silent-server test makes a second one.
    std::shared_ptr<ImageDownloader> downloader = ImageServer::downloader();
};

// A body of 5 GiB sent in blocks, counting what the server managed to write.
void serveFiveGigabytes(httplib::Response& response, std::shared_ptr<std::atomic<qint64>> sent)
{
    // The announced length is 5 << 30 = 5,368,709,120 bytes. The provider ignores offset and
    // length and writes one 64 KiB block per call. When a write fails because the client has
    // closed, it returns false and the response ends. So `sent` counts only blocks the socket
    // accepted.
    response.set_content_provider(size_t(5) << 30, "application/octet-stream", [sent](size_t, size_t, httplib::DataSink& sink) {
        // Static, so the 65,536-byte block is built once and shared by every call and route.
        static const std::string block(64 * 1024, 'x');
        if (!sink.write(block.data(), block.size()))
            return false;
        *sent += qint64(block.size());
        return true;
    });
}

struct HugeBody {
    const char* name;
    int status;
    bool loads; // a redirection leads on to the image
};

class DownloaderHugeBodyTest : public DownloaderLimitsTest, public ::testing::WithParamInterface<HugeBody> {};

// A 200 makes the 5 GiB body the image itself, which must fail. A 302 or 308 must be followed to
// /image.png without its body being read.
TEST_P(DownloaderHugeBodyTest, IsNeverReceived)
{
    // Shared so the handler, running on the server's thread, and the test both reach the same
    // counter after the route returns.
    auto sent = std::make_shared<std::atomic<qint64>>(0);
    server.routes().Get("/huge", [sent, status = GetParam().status](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        // Only 3xx statuses get a Location. For example, 302 / 100 == 3, while 200 / 100 == 2.
        if (status / 100 == 3)
            response.set_header("Location", "/image.png");
        serveFiveGigabytes(response, sent);
    });
    downloader->downloadImage(server.url("/huge"), options(), outcomes.completion());
    ASSERT_TRUE(outcomes.waitFor(1));
    const auto& result = outcomes.results[0];
    // `loads` is true only for the two redirections, which end on the small PNG the server serves.
    if (GetParam().loads) {
        ASSERT_TRUE(result.isSuccess()) << result.error().what();
        EXPECT_EQ(result.value().originalData, ImageServer::png());
    } else {
        ASSERT_TRUE(result.isFailure());
        EXPECT_EQ(result.error().reason(), Reason::URLSessionError) << result.error().what();
    }
    // What the socket buffers took before the transfer was stopped, far from the body.
    EXPECT_LT(sent->load(), qint64(32) << 20);
}

// The name field becomes each instance's test name, such as
// Statuses/DownloaderHugeBodyTest.IsNeverReceived/Found.
INSTANTIATE_TEST_SUITE_P(Statuses, DownloaderHugeBodyTest,
                         ::testing::Values(HugeBody{"Image", 200, false}, HugeBody{"Found", 302, true},
                                           HugeBody{"PermanentRedirect", 308, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// A request that would wait for ever, or a body that only trickles, against a 1 s time-out.
struct SlowRequest {
    const char* name;
    QString path;
    // Takes the /hang URL, so a case can aim a fresh request built by a modifier or redirect
    // handler at the route that never answers.
    std::function<PictorParsedOptionsInfo(const QUrl& hanging)> options;
};

class DownloaderTimeOutTest : public DownloaderLimitsTest, public ::testing::WithParamInterface<SlowRequest> {};

TEST_P(DownloaderTimeOutTest, TheWholeTransferIsBounded)
{
    // Holds the request for up to 60 s, or until the server shuts down, before answering. That is
    // far past the 1 s time-out.
    server.routes().Get("/hang", [this](const httplib::Request&, httplib::Response& response) {
        server.waitForShutdown(60000);
        response.set_content(ImageServer::png().toStdString(), "image/png");
    });
    server.routes().Get("/drip", [this](const httplib::Request&, httplib::Response& response) {
        // Announces 1 MiB but sends one byte every 100 ms, which would take about 29 hours. Data
        // keeps arriving, so only a bound on the whole transfer can end it. The provider stops
        // when a write fails or the server shuts down.
        response.set_content_provider(1 << 20, "image/png", [this](size_t, size_t, httplib::DataSink& sink) {
            return sink.write("x", 1) && !server.waitForShutdown(100);
        });
    });
    downloader->setDownloadTimeout(1.0);
    // The options callback gets the /hang URL, whatever path the case itself starts from.
    downloader->downloadImage(server.url(GetParam().path), GetParam().options(server.url("/hang")), outcomes.completion());
    ASSERT_TRUE(outcomes.waitFor(1));
    ASSERT_TRUE(outcomes.results[0].isFailure());
    EXPECT_EQ(outcomes.results[0].error().reason(), Reason::URLSessionError) << outcomes.results[0].error().what();
}

INSTANTIATE_TEST_SUITE_P(
    Requests, DownloaderTimeOutTest,
    ::testing::Values(SlowRequest{"FreshRequestOfAModifier", "/image.png",
                                  [](const QUrl& hanging) {
                                      // The modifier discards the given request and returns a
                                      // fresh one to /hang, so the time-out must also cover
                                      // requests the modifier builds.
                                      return withModifier(std::make_shared<AnyModifier>([hanging](const QNetworkRequest&) {
                                          return std::optional(QNetworkRequest(hanging));
                                      }));
                                  }},
                      SlowRequest{"FreshRequestOfARedirectHandler", "/moved",
                                  [](const QUrl& hanging) {
                                      return options({PictorOptionsInfoItem::redirectHandler(std::make_shared<AnyRedirectHandler>(
                                          [hanging](auto, const URLResponse&, const QNetworkRequest&, AnyRedirectHandler::Answer answer) {
                                              // Answering with a fresh request to /hang checks
                                              // that the time-out also holds for requests a
                                              // redirect handler builds.
                                              answer(QNetworkRequest(hanging));
                                          }))});
                                  }},
                      SlowRequest{"Trickle", "/drip", [](const QUrl&) { return options(); }}),
    [](const auto& param) { return std::string(param.param.name); });

// The downloader's time-out as set, and a request modifier's own, against an image answered
// after 400 ms (at once when the server stops).
struct TimeOutSetting {
    const char* name;
    double seconds;
    int modifiersMs; // 0: the modifier sets none
    bool loads;
};

class DownloaderTimeOutSettingTest : public DownloaderLimitsTest, public ::testing::WithParamInterface<TimeOutSetting> {};

TEST_P(DownloaderTimeOutSettingTest, BoundsALoadAsSet)
{
    server.routes().Get("/late.png", [this](const httplib::Request&, httplib::Response& response) {
        // waitForShutdown returns false after the full 400 ms, and only then is the PNG set. A
        // shutdown ends the wait at once, with no content.
        if (!server.waitForShutdown(400))
            response.set_content(ImageServer::png().toStdString(), "image/png");
    });
    downloader->setDownloadTimeout(GetParam().seconds);
    const int modifiersMs = GetParam().modifiersMs;
    downloader->downloadImage(server.url("/late.png"), withModifier(std::make_shared<AnyModifier>([modifiersMs](const QNetworkRequest& given) {
                                  QNetworkRequest request = given;
                                  // A value of 0 leaves the request's own transfer time-out
                                  // untouched, so only the downloader's setting applies.
                                  if (modifiersMs > 0)
                                      request.setTransferTimeout(modifiersMs);
                                  return std::optional(request);
                              })),
                              outcomes.completion());
    ASSERT_TRUE(outcomes.waitFor(1));
    const auto& result = outcomes.results[0];
    // The cases read as follows. 0.0004 s is 0.4 ms and must still fail. 0 and -1 set no bound. 5
    // s outlasts the 400 ms answer. A modifier's 100 ms fails the load alone, and also beside the
    // downloader's 5 s.
    ASSERT_EQ(result.isSuccess(), GetParam().loads) << (result.isFailure() ? result.error().what() : "loaded");
    if (result.isFailure()) {
        // Failures here must come from the time-out, not from some other error.
        EXPECT_TRUE(QString::fromUtf8(result.error().what()).contains(QStringLiteral("timed out"))) << result.error().what();
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, DownloaderTimeOutSettingTest,
                         ::testing::Values(TimeOutSetting{"UnderAMillisecondIsTheShortest", 0.0004, 0, false},
                                           TimeOutSetting{"NoneWaits", 0, 0, true},
                                           TimeOutSetting{"NegativeIsNone", -1, 0, true},
                                           TimeOutSetting{"LongerThanTheAnswer", 5, 0, true},
                                           TimeOutSetting{"ModifiersOwnWithoutTheDownloaders", 0, 100, false},
                                           TimeOutSetting{"ModifiersShorterOne", 5, 100, false}),
                         [](const auto& param) { return std::string(param.param.name); });

struct CredentialsCase {
    const char* name;
    bool otherOrigin;
};

class DownloaderCredentialsTest : public DownloaderLimitsTest, public ::testing::WithParamInterface<CredentialsCase> {};

TEST_P(DownloaderCredentialsTest, StayWithTheirOrigin)
{
    // Another port of the same address is another origin.
    ImageServer other;
    // Only the redirection's target changes. The first request, which the modifier signs, always
    // goes to `server`.
    ImageServer& target = GetParam().otherOrigin ? other : server;
    // The route runs on the server's thread while the test reads `received`, so both take this
    // mutex.
    std::mutex mutex;
    std::optional<std::pair<std::string, std::string>> received;
    target.routes().Get("/echo", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        // get_header_value yields an empty string for a header that was not sent. An empty pair
        // therefore means both headers were dropped.
        received.emplace(request.get_header_value("Authorization"), request.get_header_value("Cookie"));
        response.set_content(ImageServer::png().toStdString(), "image/png");
    });
    // An absolute URL, so a 302 from `server` can name the other port.
    const std::string echo = target.url("/echo").toString().toStdString();
    server.routes().Get("/away", [echo](const httplib::Request&, httplib::Response& response) { response.set_redirect(echo, 302); });
    auto signIn = std::make_shared<AnyModifier>([](const QNetworkRequest& request) {
        QNetworkRequest signed_ = request;
        signed_.setRawHeader("Authorization", "Bearer secret");
        signed_.setRawHeader("Cookie", "session=1");
        return std::optional(signed_);
    });
    downloader->downloadImage(server.url("/away"), withModifier(signIn), outcomes.completion());
    ASSERT_TRUE(outcomes.waitFor(1));
    ASSERT_TRUE(outcomes.results[0].isSuccess()) << outcomes.results[0].error().what();
    std::lock_guard lock(mutex);
    ASSERT_TRUE(received);
    // Across origins the redirected request must carry neither header; within one origin it must
    // carry both unchanged.
    const std::pair<std::string, std::string> expected
        = GetParam().otherOrigin ? std::pair<std::string, std::string>() : std::pair<std::string, std::string>("Bearer secret", "session=1");
    EXPECT_EQ(*received, expected);
}

INSTANTIATE_TEST_SUITE_P(Redirections, DownloaderCredentialsTest,
                         ::testing::Values(CredentialsCase{"SameOrigin", false}, CredentialsCase{"OtherOrigin", true}),
                         [](const auto& param) { return std::string(param.param.name); });

// A plain HTTP server on a free port, counting its requests.
class PlainServer {
public:
    // Binding happens in the constructor, so the port is known and connections queue before the
    // listening thread runs.
    PlainServer()
    {
        server_.Get("/image.png", [this](const httplib::Request&, httplib::Response& response) {
            // Counts requests on the server's thread; the test reads the count through the atomic.
            ++hits;
            response.set_content(ImageServer::png().toStdString(), "image/png");
        });
        // Bound and listening here: a request made before the thread accepts it waits in the queue.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    // Stops the listener before joining, since listen_after_bind returns only once the server is
    // stopped.
    ~PlainServer()
    {
        server_.stop();
        thread_.join();
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/image.png").arg(port_)); }

    // Each request for /image.png adds one. The downgrade test needs it to stay 0.
    std::atomic<int> hits = 0;

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

struct DowngradeCase {
    const char* name;
    bool byHandler; // else by the server's redirection
};

class DownloaderDowngradeTest : public DownloaderLimitsTest, public ::testing::WithParamInterface<DowngradeCase> {};

TEST_P(DownloaderDowngradeTest, IsRefusedBeforeAnythingIsSentInClear)
{
    PlainServer plain;
    const std::string clear = plain.url().toString().toStdString();
    // The server answers with a 302 that moves the download from the ImageServer to the plain
    // server's http URL.
    server.routes().Get("/to-plain", [clear](const httplib::Request&, httplib::Response& response) { response.set_redirect(clear, 302); });
    const QUrl plainUrl = plain.url();
    PictorParsedOptionsInfo given = GetParam().byHandler
        ? options({PictorOptionsInfoItem::redirectHandler(std::make_shared<AnyRedirectHandler>(
              [plainUrl](auto, const URLResponse&, const QNetworkRequest& next, AnyRedirectHandler::Answer answer) {
                  // Keeps the request the downloader proposed and changes only its URL to plain
                  // http, so the refusal must come from the scheme alone.
                  QNetworkRequest moved = next;
                  moved.setUrl(plainUrl);
                  answer(moved);
              }))})
        : options();
    // The handler case starts at /moved, where the handler is asked for the next request. The
    // other case starts at /to-plain, whose own 302 does the move.
    downloader->downloadImage(server.url(GetParam().byHandler ? "/moved" : "/to-plain"), given, outcomes.completion());
    ASSERT_TRUE(outcomes.waitFor(1));
    const auto& result = outcomes.results[0];
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error().reason(), Reason::URLSessionError);
    EXPECT_TRUE(QString::fromUtf8(result.error().what()).contains(QStringLiteral("not encrypted"))) << result.error().what();
    // No hit on the plain server shows the refusal came before any request was sent in clear.
    EXPECT_EQ(plain.hits.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, DownloaderDowngradeTest,
                         ::testing::Values(DowngradeCase{"ServerRedirection", false}, DowngradeCase{"RedirectHandler", true}),
                         [](const auto& param) { return std::string(param.param.name); });

// Silent requests of one downloader against a host: once they have failed, another downloader of
// the same trust, so of the same connections, still loads from that host.
struct SilentCase {
    const char* name;
    bool builtByRedirectHandler; // else the first request itself hangs
};

class DownloaderSilentServerTest : public DownloaderLimitsTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(DownloaderSilentServerTest, AFailedRequestGivesItsConnectionBack)
{
    // Each /hang/N path is distinct, so no two of the six requests share a URL. Each hangs until
    // shutdown.
    server.routes().Get(R"(/hang/(\d+))", [this](const httplib::Request&, httplib::Response&) { server.waitForShutdown(60000); });
    downloader->setDownloadTimeout(0.5);
    // Six matches the connections Qt opens per host, counted in the burst test below. If a failed
    // request kept its connection, none would be left for the next downloader.
    for (int i = 0; i < 6; ++i) {
        const QUrl hanging = server.url(QStringLiteral("/hang/%1").arg(i));
        if (GetParam().builtByRedirectHandler) {
            auto handler = std::make_shared<AnyRedirectHandler>(
                [hanging](auto, const URLResponse&, const QNetworkRequest&, AnyRedirectHandler::Answer answer) { answer(QNetworkRequest(hanging)); });
            // The query keeps each starting URL distinct as well.
            downloader->downloadImage(server.url(QStringLiteral("/moved?%1").arg(i)), options({PictorOptionsInfoItem::redirectHandler(handler)}),
                                      outcomes.completion());
        } else {
            downloader->downloadImage(hanging, options(), outcomes.completion());
        }
    }
    ASSERT_TRUE(outcomes.waitFor(6));
    for (const auto& result : outcomes.results)
        EXPECT_TRUE(QString::fromUtf8(result.error().what()).contains(QStringLiteral("timed out"))) << result.error().what();
    // Here the results vector already holds six entries, so the new load lands at index 6.
    auto other = ImageServer::downloader();
    other->setDownloadTimeout(3.0);
    other->downloadImage(server.url("/image.png"), options(), outcomes.completion());
    ASSERT_TRUE(outcomes.waitFor(7));
    EXPECT_TRUE(outcomes.results[6].isSuccess()) << outcomes.results[6].error().what();
}

INSTANTIATE_TEST_SUITE_P(Requests, DownloaderSilentServerTest,
                         ::testing::Values(SilentCase{"FirstRequest", false}, SilentCase{"BuiltByARedirectHandler", true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(DownloaderLimitsTest, ABurstFromOneHostWaitsForConnectionsOnNoClock)
{
    // Twenty times as many images as Qt opens connections to a host, each answered in a twelfth
    // of the time-out (room for a loaded machine's handshakes, which took over 2 s beside a full
    // test run): the last go out well past the time-out after they were asked for, and all load.
    server.routes().Get(R"(/twelfth/(\d+).png)", [this](const httplib::Request&, httplib::Response& response) {
        // 500 ms per answer is a twelfth of the 6 s time-out. With six connections, 120 images
        // take at least 20 rounds × 0.5 s = 10 s. Waiting for a free connection must therefore not
        // count against the time-out.
        server.waitForShutdown(500);
        response.set_content(ImageServer::png().toStdString(), "image/png");
    });
    downloader->setDownloadTimeout(6.0);
    constexpr int kImages = 120;
    for (int i = 0; i < kImages; ++i)
        downloader->downloadImage(server.url(QStringLiteral("/twelfth/%1.png").arg(i)), options(), outcomes.completion());
    // The 90 s limit covers the ten-second minimum, with room for a slow machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.results.size() == kImages; }, 90000));
    for (const auto& result : outcomes.results)
        EXPECT_TRUE(result.isSuccess()) << result.error().what();
}

TEST_F(DownloaderLimitsTest, AnImageTakingLongerThanTheTimeOutFailsAndOneWithinLoads)
{
    // The image in twenty pieces spread over the given milliseconds: data keeps coming, so only
    // the bound on the whole transfer can end it.
    server.routes().Get(R"(/spread/(\d+).png)", [this](const httplib::Request& request, httplib::Response& response) {
        // The path number is the total delay in milliseconds. For 8000, each of the 20 pieces
        // waits 400 ms, 8 s in all, twice the 4 s time-out. For 100, each waits 5 ms.
        const int pause = std::stoi(request.matches[1]) / 20;
        const std::string body = ImageServer::png().toStdString();
        // Rounds up, so 20 pieces cover the body. For example, a 1,001-byte body gives 51-byte
        // pieces, and the last piece takes the remainder.
        const size_t piece = (body.size() + 19) / 20;
        response.set_content_provider(body.size(), "image/png", [this, pause, body, piece](size_t offset, size_t, httplib::DataSink& sink) {
            server.waitForShutdown(pause);
            // The offset advances by what was written, so the last write is trimmed to the bytes
            // left.
            return sink.write(body.data() + offset, std::min(piece, body.size() - offset));
        });
    });
    // The one within takes a fortieth of the time-out, and the room left for a loaded machine.
    downloader->setDownloadTimeout(4.0);
    downloader->downloadImage(server.url("/spread/8000.png"), options(), outcomes.completion());
    downloader->downloadImage(server.url("/spread/100.png"), options(), outcomes.completion());
    ASSERT_TRUE(outcomes.waitFor(2));
    // The two loads finish in no fixed order, so they are told apart by which one failed.
    const bool lateFirst = outcomes.results[0].isFailure();
    const auto& late = outcomes.results[lateFirst ? 0 : 1];
    const auto& early = outcomes.results[lateFirst ? 1 : 0];
    ASSERT_TRUE(late.isFailure()) << "an image taking twice the time-out was waited for";
    EXPECT_TRUE(QString::fromUtf8(late.error().what()).contains(QStringLiteral("timed out"))) << late.error().what();
    EXPECT_TRUE(early.isSuccess()) << early.error().what();
}

TEST_F(DownloaderLimitsTest, QtsOwnIdleTimeOutIsReportedAsATimeOut)
{
    server.routes().Get("/hang", [this](const httplib::Request&, httplib::Response&) { server.waitForShutdown(60000); });
    const QUrl hanging = server.url("/hang");
    // A redirect handler asks for a shorter idle time-out than the downloader's, which Qt keeps.
    auto handler = std::make_shared<AnyRedirectHandler>([hanging](auto, const URLResponse&, const QNetworkRequest&, AnyRedirectHandler::Answer answer) {
        QNetworkRequest quick(hanging);
        // A 300 ms transfer time-out on the handler's request, under the downloader's 60 s, must
        // end the hanging load. Its error must still read as a time-out.
        quick.setTransferTimeout(300);
        answer(quick);
    });
    downloader->setDownloadTimeout(60.0);
    downloader->downloadImage(server.url("/moved"), options({PictorOptionsInfoItem::redirectHandler(handler)}), outcomes.completion());
    ASSERT_TRUE(outcomes.waitFor(1));
    const QString why = QString::fromUtf8(outcomes.results[0].error().what());
    // The text must name the idle time-out that fired, with its 300 ms.
    EXPECT_TRUE(why.contains(QStringLiteral("timed out: nothing arrived for 300 ms"))) << why.toStdString();
}

struct RedirectPage {
    const char* name;
    qint64 bodyBytes;
    // Fewer than announced: the server closes the connection after them.
    std::optional<qint64> sentBytes = std::nullopt;
};

class DownloaderRedirectPageTest : public DownloaderLimitsTest, public ::testing::WithParamInterface<RedirectPage> {};

TEST_P(DownloaderRedirectPageTest, ARedirectionNotFollowedHandsOnItsWholePageUpToTheBound)
{
    auto sent = std::make_shared<std::atomic<qint64>>(0);
    const qint64 bytes = GetParam().bodyBytes;
    const std::optional<qint64> cut = GetParam().sentBytes;
    // Always a 302 to /image.png. The handler below declines to follow it, so the redirect page
    // itself becomes the result.
    server.routes().Get("/moved-page", [sent, bytes, cut](const httplib::Request&, httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", "/image.png");
        // Announces `bytes` but writes only `cut` bytes at offset 0. The next call returns false
        // and the connection closes short of the announced length.
        if (cut)
            response.set_content_provider(size_t(bytes), "text/html", [head = std::string(size_t(*cut), 'p')](size_t offset, size_t, httplib::DataSink& sink) {
                return offset == 0 && sink.write(head.data(), head.size());
            });
        else if (bytes <= 1024)
            response.set_content(std::string(size_t(bytes), 'p'), "text/html");
        else
            serveFiveGigabytes(response, sent);
    });
    // Answering with nullopt stops the download at the redirection.
    auto handler = std::make_shared<AnyRedirectHandler>(
        [](auto, const URLResponse&, const QNetworkRequest&, AnyRedirectHandler::Answer answer) { answer(std::nullopt); });
    PictorParsedOptionsInfo given = options({PictorOptionsInfoItem::redirectHandler(handler)});
    std::optional<ImageDownloader::LivePhotoResult> result;
    downloader->downloadLivePhotoResource(server.url("/moved-page"), given, [&](ImageDownloader::LivePhotoResult r) { result = std::move(r); });
    // kHungMs bounds the wait, so a hung download fails the test instead of blocking it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kHungMs));
    if (cut) {
        // A page that ended before its announced length must fail, not be handed on truncated.
        ASSERT_TRUE(result->isFailure()) << "a page cut short was handed on";
        EXPECT_EQ(result->error().reason(), Reason::URLSessionError) << result->error().what();
        return;
    }
    ASSERT_TRUE(result->isSuccess()) << result->error().what();
    // The whole page, but never more than kFinalBodyLimit bytes. For the 5 GiB case, the limit
    // sets the size.
    const qint64 expected = std::min(bytes, ImageDownloadRedirectHandler::kFinalBodyLimit);
    EXPECT_EQ(result->value().originalData.size(), expected);
    // Past the limit the transfer is stopped; under 32 MiB of the 5 GiB was written.
    EXPECT_LT(sent->load(), qint64(32) << 20);
    // Confirms the declined redirection was never followed to its Location.
    EXPECT_EQ(server.hits("/image.png"), 0);
}

INSTANTIATE_TEST_SUITE_P(Bodies, DownloaderRedirectPageTest,
                         ::testing::Values(RedirectPage{"Short", 300}, RedirectPage{"FiveGigabytes", qint64(5) << 30},
                                           RedirectPage{"CutShort", 1000, 100}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
