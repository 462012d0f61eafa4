/*
 * Runs the real Signalry client against IngestServer, a local HTTPS server, and checks what
 * arrives there and what stays in the signal cache. Most tests install the client through the
 * fixture's initialize and reach its SignalManager through SignalryManager::shared(). They wait
 * until emitted signals are counted in the cache, call sendNextBatch, and wait for the server to
 * count requests. Other tests drive SignalSender, SignalCache and SendBackoff directly, with a
 * ManualClock override so ticks and back-off delays can be stepped by hand. Signalry::terminate
 * runs at the end of each fixture test, and again wherever a test restarts the client.
 */
#include "IngestServer.h"
#include "ManualClock.h"
#include "SignalryFixture.h"

#include "signalry/SendBackoff.h"
#include "signalry/Sha256Hex.h"
#include "signalry/SignalEnricher.h"
#include "signalry/SignalManager.h"
#include "signalry/SignalSender.h"
#include "signalry/Signalry.h"
#include "support/Eventually.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>

#include <atomic>
#include <stdexcept>

using namespace signalry;

namespace {

// Every enrich call returns the same fixed entries. An enricher built with none throws, which lets
// a test check that one failing enricher is logged without costing the others.
class ListedEnricher : public SignalEnricher {
public:
    explicit ListedEnricher(Parameters entries) : entries_(std::move(entries)) {}
    Parameters enrich(const QString&, const std::optional<QString>&, std::optional<double>) override
    {
        if (entries_.isEmpty())
            throw std::runtime_error("no entries");
        return entries_;
    }

private:
    Parameters entries_;
};

class SignalSenderTest : public SignalryFixture {
protected:
    // The client lets go of its connections before the server stops waiting on them.
    ~SignalSenderTest() override { Signalry::terminate(); }

    // Installs the real client, talking to `baseUrl` with the test certificate trusted.
    SignalManager& initialize(const QUrl& baseUrl, std::optional<QString> namespaceName = std::nullopt)
    {
        // The configuration is kept in the fixture so tests can change it, such as the user, test
        // mode and enrichers, after the client is installed.
        configuration = makeConfiguration(baseUrl, std::move(namespaceName));
        trustOnly(*configuration, IngestServer::certificateFile());
        Signalry::initialize(configuration);
        // A reference dynamic_cast throws std::bad_cast if the manager is another type, so a wrong
        // setup fails the test at this point.
        return dynamic_cast<SignalManager&>(SignalryManager::shared()->signalManager());
    }

    void sendSignals(int count)
    {
        for (int i = 0; i < count; ++i)
            Signalry::signal(QStringLiteral("Numbered"), {{QStringLiteral("n"), QString::number(i)}});
    }

    static bool waitForCache(const SignalManager& manager, int count)
    {
        // The wait polls for up to 15 seconds and returns false on timeout, so callers wrap it in
        // ASSERT_TRUE. The count must match exactly, not just reach the value.
        return QTest::qWaitFor([&] { return manager.signalCache().count() == count; }, 15'000);
    }

    // A loopback port with nothing listening on it.
    static QUrl unreachableUrl()
    {
        QTcpServer probe;
        // The port is taken from the system while probe listens. Probe is destroyed on return,
        // which closes the port again.
        probe.listen(QHostAddress::LocalHost);
        return QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(probe.serverPort()));
    }

    IngestServer server;
    std::shared_ptr<SignalryManagerConfiguration> configuration;
};

TEST_F(SignalSenderTest, SignalsReachTheIngestServiceWithTheDefaultPayload)
{
    SignalManager& manager = initialize(server.baseUrl());
    // The client starts its session a moment after it is installed: the signals are made in that
    // session, whenever a loaded machine gets to it.
    const QUuid installedWith = configuration->sessionID();
    // The test waits for the session ID to change so the signals below carry the session that is
    // then read back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return configuration->sessionID() != installedWith; }, kHungMs));
    configuration->setDefaultUser(QStringLiteral("alice"));
    configuration->setTestMode(true);
    // The first enricher sets "screen" and "extra", the second throws, and the third sets "extra"
    // again. The payload checks below show a later enricher's entry winning, and the signal's own
    // "screen" beating the enricher's.
    configuration->setMetadataEnrichers(
        {std::make_shared<ListedEnricher>(Parameters{{QStringLiteral("screen"), QStringLiteral("enriched")},
                                                     {QStringLiteral("extra"), QStringLiteral("first")}}),
         std::make_shared<ListedEnricher>(Parameters{}),
         std::make_shared<ListedEnricher>(Parameters{{QStringLiteral("extra"), QStringLiteral("later")}})});
    Signalry::signal(QStringLiteral("Opened"), {{QStringLiteral("screen"), QStringLiteral("browse")}});
    // This signal carries a float value and its own user "bob", while the first has neither.
    Signalry::signal(QStringLiteral("Rated"), {}, 4.5, QStringLiteral("bob"));
    ASSERT_TRUE(waitForCache(manager, 2));
    manager.sendNextBatch();
    ASSERT_TRUE(server.waitForRequests(1));

    const IngestServer::Request request = server.requests().first();
    EXPECT_EQ(request.path, QStringLiteral("/v2/"));
    EXPECT_EQ(request.contentType, QStringLiteral("application/json"));
    const QList<QJsonObject> received = server.acceptedSignals();
    ASSERT_EQ(received.size(), 2);
    const QJsonObject opened = received[0];
    EXPECT_EQ(opened.value(QStringLiteral("type")).toString(), QStringLiteral("Opened"));
    EXPECT_EQ(opened.value(QStringLiteral("appID")).toString(), kAppID);
    // The user never arrives in clear text. It is sent as sha256Hex of the name with "pepper".
    EXPECT_EQ(opened.value(QStringLiteral("clientUser")).toString(), sha256Hex(QStringLiteral("alice"), QStringLiteral("pepper")));
    EXPECT_EQ(opened.value(QStringLiteral("sessionID")).toString(),
              configuration->sessionID().toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(opened.value(QStringLiteral("isTestMode")).toString(), QStringLiteral("true"));
    // The regex requires seconds precision and a literal +0000 offset.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\+0000$"))
                    .match(opened.value(QStringLiteral("receivedAt")).toString())
                    .hasMatch());
    EXPECT_FALSE(opened.contains(QStringLiteral("floatValue")));
    EXPECT_EQ(received[1].value(QStringLiteral("floatValue")).toDouble(), 4.5);
    EXPECT_EQ(received[1].value(QStringLiteral("clientUser")).toString(), sha256Hex(QStringLiteral("bob"), QStringLiteral("pepper")))
        << "a signal's own user comes before the default one";

    const QJsonObject payload = opened.value(QStringLiteral("payload")).toObject();
    EXPECT_EQ(payload.value(QStringLiteral("screen")).toString(), QStringLiteral("browse"));
    EXPECT_EQ(payload.value(QStringLiteral("extra")).toString(), QStringLiteral("later"));
    EXPECT_TRUE(logLines.contains(QStringLiteral("Signal enricher failed: no entries")));
    // Every default key must be present as a string. The test checks their presence and type, not
    // their values.
    for (const char* key : {"platform", "systemVersion", "modelName", "locale", "Signalry.Device.screenResolutionWidth",
                            "Signalry.Device.timeZone", "Signalry.Calendar.dayOfWeek", "Signalry.UserPreference.colorScheme",
                            "Signalry.Retention.averageSessionSeconds", "Signalry.Acquisition.firstSessionDate"})
        EXPECT_TRUE(payload.value(QLatin1String(key)).isString()) << key;
}

TEST_F(SignalSenderTest, NamespaceSelectsTheNamespacedPath)
{
    // The namespace "acme" becomes part of the request path.
    SignalManager& manager = initialize(server.baseUrl(), QStringLiteral("acme"));
    sendSignals(1);
    ASSERT_TRUE(waitForCache(manager, 1));
    manager.sendNextBatch();
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.requests().first().path, QStringLiteral("/v2/namespace/acme/"));
}

TEST_F(SignalSenderTest, BatchesHoldAtMostOneHundredAndNothingIsSentTwice)
{
    SignalManager& manager = initialize(server.baseUrl());
    sendSignals(250);
    ASSERT_TRUE(waitForCache(manager, 250));
    // Overlapping sends: each takes its own records.
    manager.sendNextBatch();
    manager.sendNextBatch();
    manager.sendNextBatch();
    manager.sendNextBatch();
    ASSERT_TRUE(server.waitForRequests(3));

    QList<qsizetype> sizes;
    for (const IngestServer::Request& request : server.requests())
        sizes.append(QJsonDocument::fromJson(request.body).array().size());
    // Sorting makes the size check independent of the order in which the requests arrived.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (QList<qsizetype>{50, 100, 100}));
    QSet<QString> numbers;
    for (const QJsonObject& signal : server.acceptedSignals())
        numbers.insert(signal.value(QStringLiteral("payload")).toObject().value(QStringLiteral("n")).toString());
    // The set holds 250 distinct "n" values, so no record was sent twice and none was left out.
    EXPECT_EQ(numbers.size(), 250);
}

TEST_F(SignalSenderTest, RefusedForGoodIsDroppedAndLogged)
{
    const QList<int> permanent{400, 401, 403, 404, 413, 422};
    // The statuses answer the next requests in order, one each, which the loop matches by sending
    // one signal per pass.
    server.queueStatuses(permanent);
    SignalManager& manager = initialize(server.baseUrl());
    for (int i = 0; i < permanent.size(); ++i) {
        sendSignals(1);
        ASSERT_TRUE(waitForCache(manager, 1));
        manager.sendNextBatch();
        ASSERT_TRUE(server.waitForRequests(i + 1));
        // The batch must not come back to the cache.
        ASSERT_TRUE(QTest::qWaitFor([&] { return logLines.count(QStringLiteral("Dropped 1 signals")) == i + 1; }, kHungMs));
        EXPECT_EQ(manager.signalCache().count(), 0) << permanent[i];
    }
    EXPECT_TRUE(logLines.contains(QStringLiteral("Unauthorized (401)")));
    EXPECT_TRUE(logLines.contains(QStringLiteral("Forbidden (403)")));
    EXPECT_TRUE(logLines.contains(QStringLiteral("Payload is too large (413)")));
    EXPECT_TRUE(logLines.contains(QStringLiteral("Invalid status code 422")));
}

TEST_F(SignalSenderTest, OtherFailuresComeBackToTheCacheAndGoOutLater)
{
    // The fourth request gets no queued status and is accepted, so all three records arrive at the
    // end.
    server.queueStatuses({500, 503, 429});
    SignalManager& manager = initialize(server.baseUrl());
    sendSignals(3);
    ASSERT_TRUE(waitForCache(manager, 3));
    for (int attempt = 1; attempt <= 3; ++attempt) {
        manager.sendNextBatch();
        ASSERT_TRUE(server.waitForRequests(attempt));
        // After each refused attempt, all three records are back in the cache.
        ASSERT_TRUE(waitForCache(manager, 3)) << attempt;
    }
    EXPECT_TRUE(logLines.contains(QStringLiteral("Invalid status code 503")));
    manager.sendNextBatch();
    ASSERT_TRUE(server.waitForRequests(4));
    EXPECT_EQ(server.acceptedSignals().size(), 3);
    EXPECT_TRUE(waitForCache(manager, 0));
}

// A certificate Qt cannot trace to one of the system's authorities goes to the configuration's
// check, with Qt's complaints: its yes lets the batch go, and its no, or no check at all, keeps
// the batch for later and logs why.
TEST_F(SignalSenderTest, ACertificateQtRefusesPassesOnlyByTheCheck)
{
    enum class Check { None, Refuses, Vouches };
    const struct {
        const char* name;
        Check check;
    } cases[] = {{"no check", Check::None}, {"a check that refuses", Check::Refuses}, {"a check that vouches", Check::Vouches}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server per case, so a request count of zero means this case sent nothing.
        IngestServer ingest;
        // The default TLS settings: the test's authority is not among the system's.
        configuration = makeConfiguration(ingest.baseUrl());
        // The counter is shared with the stored check by a shared_ptr, so it outlives the lambda's
        // copies. It is atomic so the check can add to it from wherever it runs.
        auto complaints = std::make_shared<std::atomic<int>>(0);
        if (c.check != Check::None) {
            configuration->setCertificateCheck([complaints, vouch = c.check == Check::Vouches](const QNetworkReply&,
                                                   const QList<QSslError>& errors) {
                *complaints += int(errors.size());
                return vouch;
            });
        }
        Signalry::initialize(configuration);
        auto& manager = dynamic_cast<SignalManager&>(SignalryManager::shared()->signalManager());
        const QString refused = QStringLiteral("SSL handshake failed");
        // Earlier cases log the same handshake line, so only lines after this count belong to this
        // case.
        const qsizetype refusedBefore = logLines.count(refused);
        sendSignals(1);
        ASSERT_TRUE(waitForCache(manager, 1));
        manager.sendNextBatch();
        if (c.check == Check::Vouches) {
            ASSERT_TRUE(ingest.waitForRequests(1));
            EXPECT_TRUE(waitForCache(manager, 0));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return logLines.count(refused) > refusedBefore; }, kHungMs))
                << logLines.lines().join(u'\n').toStdString();
            EXPECT_TRUE(waitForCache(manager, 1)) << "the batch is kept";
            EXPECT_EQ(ingest.requests().size(), 0);
        }
        EXPECT_EQ(*complaints > 0, c.check != Check::None) << "the check hears Qt's complaints";
        Signalry::terminate();
        // Removing the file keeps a refused case's signal out of the next case's cache.
        QFile::remove(cacheFile()); // the kept signal is the next case's no longer
    }
}

TEST_F(SignalSenderTest, ScheduledSendsBackOffAfterFailures)
{
    ManualClock clock;
    // The override puts the clock that is stepped by hand in place for as long as useClock lives.
    const Clock::Override useClock(clock);
    server.queueStatuses({500});
    configuration = makeConfiguration(server.baseUrl());
    trustOnly(*configuration, IngestServer::certificateFile());
    // The cache is given std::nullopt instead of a log handler, so these sender tests check no log
    // lines.
    auto cache = std::make_shared<SignalCache>(cacheFile(), std::nullopt);
    SignalSender sender(configuration, cache);
    sender.start();
    cache->pushSignal({clock.now(), kAppID, QStringLiteral("u"), QStringLiteral("S"), QStringLiteral("Backoff"), std::nullopt, {}, QStringLiteral("false")});
    sender.sendNextBatch(true);
    ASSERT_TRUE(server.waitForRequests(1));
    // The answer of 500 brings the record back to the cache and starts a back-off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache->count() == 1; }, kHungMs));

    // The next tick falls inside the back-off; the one after it sends.
    clock.advance(10);
    // After one failure, the back-off allows the next send 20 seconds later. At 10 seconds this
    // call sends nothing.
    sender.sendNextBatch(true);
    EXPECT_EQ(cache->count(), 1);
    // 10 more seconds make 20, the end of the back-off, so this call sends and the server, now
    // with no queued status, accepts.
    clock.advance(10);
    sender.sendNextBatch(true);
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return cache->count() == 0; }, 15'000));
    sender.stop(QThread::currentThread());
}

TEST_F(SignalSenderTest, StartSendsTheCacheAtOnceThenEveryTenSeconds)
{
    configuration = makeConfiguration(server.baseUrl());
    trustOnly(*configuration, IngestServer::certificateFile());
    auto cache = std::make_shared<SignalCache>(cacheFile(), std::nullopt);
    cache->pushSignal({QDateTime::currentDateTimeUtc(), kAppID, QStringLiteral("u"), QStringLiteral("S"),
        QStringLiteral("Saved"), std::nullopt, {}, QStringLiteral("false")});
    SignalSender sender(configuration, cache);
    sender.start();
    // count() is already 0 right after start, so the batch was taken before start returned, not on
    // a timer tick.
    EXPECT_EQ(cache->count(), 0) << "the saved batch left before the first tick";
    // Exactly one QTimer is a direct child of the sender. It is running with a 10,000 ms interval.
    const auto timers = sender.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(timers.size(), 1);
    EXPECT_TRUE(timers.first()->isActive());
    EXPECT_EQ(timers.first()->interval(), 10'000);
    ASSERT_TRUE(server.waitForRequests(1));
    sender.stop(QThread::currentThread());
}

TEST(SendBackoffTest, DoublesUpToFiveMinutesAndResetsOnDelivery)
{
    SendBackoff backoff;
    EXPECT_TRUE(backoff.allowsSendAt(0));
    QList<double> delays;
    for (int failure = 0; failure < 6; ++failure) {
        // Each failure is recorded at time 100. The delay doubles from 20 and is capped at 300, so
        // the fifth failure gives 300 instead of 320.
        backoff.recordFailure(100);
        delays << backoff.currentDelaySeconds();
    }
    EXPECT_EQ(delays, (QList<double>{20, 40, 80, 160, 300, 300}));
    // The last delay, 300 seconds from time 100, allows the next send at exactly 400 and not at
    // 399.
    EXPECT_FALSE(backoff.allowsSendAt(399));
    EXPECT_TRUE(backoff.allowsSendAt(400));
    // One success clears the back-off, so a send at time 0 is allowed again.
    backoff.recordSuccess();
    EXPECT_TRUE(backoff.allowsSendAt(0));
}

TEST_F(SignalSenderTest, UnreachableServiceKeepsTheSignals)
{
    SignalManager& manager = initialize(unreachableUrl());
    sendSignals(5);
    ASSERT_TRUE(waitForCache(manager, 5));
    manager.sendNextBatch();
    // The refused connection is logged, and all five records stay in the cache.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logLines.contains(QStringLiteral("Connection refused")); }, kHungMs));
    EXPECT_TRUE(waitForCache(manager, 5));
}

TEST_F(SignalSenderTest, TheFirstSignalOfARunIsSavedAtOnceLaterOnesAtTheTick)
{
    ManualClock clock;
    const Clock::Override useClock(clock);
    SignalManager& manager = initialize(unreachableUrl());
    const auto savedCount = [&] {
        QFile file(cacheFile());
        // Returns -1 while no file exists, so the wait cannot mistake a missing file for an empty
        // one.
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array().size() : -1;
    };
    sendSignals(1);
    // Before the first tick (10 s) and without a termination: a kill now must not lose it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return savedCount() == 1; }, kHungMs));

    sendSignals(1);
    ASSERT_TRUE(waitForCache(manager, 2));
    // The clock stops one second short of the send interval after the first save, so the third
    // signal stays in memory only.
    clock.advance(SendBackoff::kSendIntervalSeconds - 1);
    sendSignals(1);
    ASSERT_TRUE(waitForCache(manager, 3));
    EXPECT_EQ(savedCount(), 1) << "within ten seconds of a save, new signals wait for the tick";

    // Two more seconds take the clock past the interval, so the fourth signal's save writes all
    // four.
    clock.advance(2);
    sendSignals(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return savedCount() == 4; }, 15'000));
}

TEST_F(SignalSenderTest, HugeParameterValuesArriveWhole)
{
    SignalManager& manager = initialize(server.baseUrl());
    // Two million characters in one parameter must arrive unchanged in the payload.
    const QString huge(2'000'000, QLatin1Char('x'));
    Signalry::signal(QStringLiteral("Huge"), {{QStringLiteral("blob"), huge}});
    ASSERT_TRUE(waitForCache(manager, 1));
    manager.sendNextBatch();
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_EQ(server.acceptedSignals().size(), 1);
    EXPECT_EQ(server.acceptedSignals()[0].value(QStringLiteral("payload")).toObject().value(QStringLiteral("blob")).toString(), huge);
}

TEST_F(SignalSenderTest, UnsentSignalsSurviveARestart)
{
    SignalManager& first = initialize(unreachableUrl());
    sendSignals(3);
    ASSERT_TRUE(waitForCache(first, 3));
    // appWillTerminate writes the three unsent records before the client goes away, so the file
    // exists for the next start.
    first.appWillTerminate();
    Signalry::terminate();
    ASSERT_TRUE(QFile::exists(cacheFile()));

    // The next start loads the file and sends it at once; once delivered, the file lets go of them.
    SignalManager& second = initialize(server.baseUrl());
    // The second run sends the loaded records at once, with no call to sendNextBatch.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.acceptedSignals().size(), 3);
    EXPECT_TRUE(logLines.contains(QStringLiteral("Loaded 3 signals")));
    // The server's answer reaches the client after the server counted the request: until then the
    // batch is in flight, and a save keeps it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.signalCache().inFlightCount() == 0; }, kHungMs));
    Signalry::terminate();
    QFile file(cacheFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Once the batch is confirmed, the file saved at terminate holds an empty array.
    EXPECT_EQ(file.readAll(), QByteArray("[]"));
}

} // namespace
