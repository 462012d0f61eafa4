/*
 * Tests AppStore's first load, retry series and category loading against a local sample catalogue
 * server reached through CatalogueSession. The fixture builds a HomePageService and an AppStore
 * over the session's API, and TestDelays supplies delays whose sleeps can be recorded or held.
 * Tests inject per-endpoint faults (status, delay, a count of uses, reply rewrites) and drive the
 * store's coroutines with runToEnd. They then check the store's flags, the server's request counts
 * and, through ChangeLog, the order of change signals. Parameterized subclasses edit the seed
 * before the server starts, to serve statistics of the wrong shape or different asset hosts.
 */
#include "support/CatalogueSession.h"
#include "Settle.h"
#include "TestDelays.h"

#include "backend/APIError.h"
#include "backend/APIService.h"
#include "backend/ResponseCache.h"
#include "foundation/Log.h"
#include "state/AppStore.h"
#include "state/CategoryNames.h"
#include "state/HomePageService.h"
#include "support/Eventually.h"
#include "RunToEnd.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

using samplecatalogue::Fault;

namespace {
const QString kStats = QStringLiteral("platform-stats");

// Turns a stored exception into its APIError kind; a missing error or another exception type
// records a test failure and still returns a kind so the caller can go on.
APIError::Kind errorKind(std::exception_ptr error)
{
    if (!error) {
        ADD_FAILURE() << "no error was recorded";
        return APIError::Kind::InvalidResponse;
    }
    // Rethrowing is the only way to see the type held in a std::exception_ptr.
    try {
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        return apiError.kind();
    } catch (...) {
    }
    ADD_FAILURE() << "not an APIError";
    return APIError::Kind::InvalidResponse;
}

// Records the order in which the store's fields change.
class ChangeLog {
public:
    explicit ChangeLog(AppStore& store)
    {
        // A generic lambda lets each signal's own member-pointer type pass through; the name
        // points to a string literal, so capturing the pointer is enough.
        const auto track = [this, &store](auto signal, const char* name) {
            QObject::connect(&store, signal, [this, name] { names_.append(QString::fromLatin1(name)); });
        };
        track(&AppStore::platformStatsChanged, "platformStats");
        track(&AppStore::baseUrlChanged, "baseUrl");
        track(&AppStore::isInitializedChanged, "isInitialized");
        track(&AppStore::connectionFailedChanged, "connectionFailed");
    }
    const QStringList& names() const { return names_; }

private:
    QStringList names_;
};

class AppStoreTest : public ::testing::Test {
protected:
    // The seed edit reaches the catalogue before it starts; plain tests pass an empty one.
    explicit AppStoreTest(const CatalogueSession::SeedEdit& edit = {}) : session_(edit) {}

    void SetUp() override { ASSERT_TRUE(session_.isRunning()); }
    void TearDown() override
    {
        // The store is destroyed first and then settled, so work queued by its destruction runs
        // while home_ and session_ still exist.
        store_.reset();
        settle();
    }

    samplecatalogue::SampleCatalogue& server() { return session_.server(); }
    // The positional fields are status 503, no delay, both flags off, and the number of uses; the
    // default -1 keeps failing until clearFaults, as the unreachable-backend test shows.
    void failStats(int times = -1) { server().setFault(CatalogueSession::path(kStats), Fault{503, 0, false, false, times}); }
    AppStore& store() { return *store_; }

    TestDelays delays_;
    CatalogueSession session_;
    HomePageService home_{session_.api()};
    // Members are initialized in declaration order, so the store is built after session_ and home_
    // and destroyed before them.
    std::unique_ptr<AppStore> store_ = std::make_unique<AppStore>(session_.api(), home_, delays_.delays());
};

TEST_F(AppStoreTest, FirstLoadTakesStatisticsThenTheHomeFeed)
{
    ChangeLog changes(store());
    runToEnd(store().initializeIfNeeded());

    ASSERT_TRUE(store().platformStats());
    EXPECT_EQ(store().platformStats()->totalWallpapers, server().catalogue().wallpapers().size());
    EXPECT_EQ(store().baseUrl(), server().assetHost());
    EXPECT_TRUE(home_.isLoaded());
    EXPECT_TRUE(store().isInitialized());
    EXPECT_FALSE(store().connectionFailed());
    EXPECT_FALSE(store().isAutoRetrying());
    // A successful first load never emits connectionFailed, since the flag is already false.
    EXPECT_EQ(changes.names(), (QStringList{"platformStats", "baseUrl", "isInitialized"}));
    EXPECT_TRUE(store().categories().isEmpty()) << "categories wait for their first screen";

    // Once ready, nothing is asked again and nothing changes.
    runToEnd(store().initializeIfNeeded());
    store().retryConnection();
    settle();
    // Once the store is ready, neither a second first load nor a manual retry sends a request.
    EXPECT_EQ(session_.requests(kStats), 1);
    EXPECT_EQ(session_.requests(QStringLiteral("get-home-page")), 1);
    EXPECT_EQ(changes.names().size(), 3);
    EXPECT_TRUE(store().isInitialized());
}

TEST_F(AppStoreTest, OverlappingFirstLoadsShareOneRequestAndNeitherReportsFailure)
{
    // There is no error status, but a 150 ms delay on one reply, so the second call arrives while
    // the first request is still pending.
    server().setFault(CatalogueSession::path(kStats), Fault{0, 150, false, false, 1});
    QSignalSpy failures(store_.get(), &AppStore::connectionFailedChanged);

    auto first = store().initializeIfNeeded();
    auto second = store().initializeIfNeeded();
    // The joining caller is awaited alone first, which proves it waits for the shared load rather
    // than returning early.
    runToEnd(std::move(second));
    EXPECT_TRUE(store().isInitialized()) << "a waiting caller returns once the load it joined is done";
    EXPECT_TRUE(home_.isLoaded());
    runToEnd(std::move(first));

    EXPECT_EQ(session_.requests(kStats), 1);
    EXPECT_EQ(failures.count(), 0);
    EXPECT_FALSE(store().isAutoRetrying());
}

TEST_F(AppStoreTest, OverlappingFailedFirstLoadsStartOneRetrySeries)
{
    failStats(1);
    // Holding sleeps pauses the retry series at its first wait, so a single recorded sleep shows
    // that two failed callers started only one series.
    delays_.holdSleeps(true);
    auto first = store().initializeIfNeeded();
    auto second = store().initializeIfNeeded();
    runToEnd(std::move(second));
    runToEnd(std::move(first));

    EXPECT_EQ(session_.requests(kStats), 1);
    EXPECT_TRUE(store().connectionFailed());
    EXPECT_EQ(delays_.sleeps(), QList<int>{AppStore::kRetryDelayMs});
}

TEST_F(AppStoreTest, ACallerJoiningARunningLoadNeverMarksTheStoreReadyBeforeTheHomeFeed)
{
    struct Case {
        const char* name;
        bool retryFirst;
    };
    for (const Case& each : {Case{"retry during the first load", false}, Case{"first load during a retry", true}}) {
        SCOPED_TRACE(each.name);
        // Each case fetches the feed itself, slowly.
        session_.api().responseCache().remove(
            ResponseCache::cacheKey("GET", *session_.api().endpointURL(QStringLiteral("get-home-page")), std::nullopt));
        // Each case builds its own service and store; the cached feed reply was removed above, so
        // this service really requests the feed, which is delayed 400 ms once.
        HomePageService home(session_.api());
        AppStore store(session_.api(), home, delays_.delays());
        server().setFault(CatalogueSession::path(QStringLiteral("get-home-page")), Fault{0, 400, false, false, 1});
        QList<bool> feedLoadedWhenReady;
        // Records whether the feed was loaded at each readiness change; the expected {true} means
        // exactly one change, made only after the feed arrived.
        QObject::connect(&store, &AppStore::isInitializedChanged, [&] { feedLoadedWhenReady.append(home.isLoaded()); });

        // A retry runs in a task of its own; a first load is awaited.
        const auto start = [&store](bool retry) {
            // retryConnection gives nothing to await, so the optional stays empty for that start.
            std::optional<QCoro::Task<>> load;
            if (retry)
                store.retryConnection();
            else
                load.emplace(store.initializeIfNeeded());
            return load;
        };
        auto first = start(each.retryFirst);
        // Waiting for the statistics makes the second start land while the slow feed request is
        // still pending.
        ASSERT_EVENTUALLY(store.platformStats().has_value(), kHungMs);
        auto second = start(!each.retryFirst);
        for (auto* load : {&second, &first}) {
            if (*load)
                runToEnd(std::move(**load));
        }
        ASSERT_EVENTUALLY(store.isInitialized(), kHungMs);

        EXPECT_EQ(feedLoadedWhenReady, QList<bool>{true});
        EXPECT_EQ(session_.requests(QStringLiteral("get-home-page")), 1);
        // Clearing faults and requests lets the next case count its own single feed request.
        server().clearFaults();
        session_.server().clearRequests();
        // The caller that joined resumes on a later turn, before its store goes.
        settle();
    }
}

TEST_F(AppStoreTest, UnreachableBackendRetriesTenTimesThreeSecondsApartThenWaits)
{
    failStats();
    runToEnd(store().initializeIfNeeded());
    EXPECT_TRUE(store().connectionFailed());
    EXPECT_TRUE(store().isAutoRetrying());

    ASSERT_EVENTUALLY(!store().isAutoRetrying(), kHungMs) << session_.requests(kStats) << " requests";
    // That is the initial request plus one per retry, with one recorded sleep of kRetryDelayMs
    // before each retry.
    EXPECT_EQ(session_.requests(kStats), 1 + AppStore::kMaxRetryAttempts);
    EXPECT_EQ(delays_.sleeps(), QList<int>(AppStore::kMaxRetryAttempts, AppStore::kRetryDelayMs));
    EXPECT_TRUE(store().connectionFailed());
    EXPECT_FALSE(store().isInitialized());
    EXPECT_EQ(store().baseUrl(), std::nullopt);
    EXPECT_EQ(errorKind(store().platformStatsError()), APIError::Kind::HttpError);

    // A new first load after the series starts over and, with the backend back, succeeds.
    server().clearFaults();
    runToEnd(store().initializeIfNeeded());
    EXPECT_TRUE(store().isInitialized());
    EXPECT_FALSE(store().connectionFailed());
    EXPECT_EQ(store().platformStatsError(), nullptr);
}

TEST_F(AppStoreTest, BackendComingBackDuringTheSeriesMakesTheStoreReady)
{
    // The first three requests fail: the initial load and two retries. The third retry succeeds,
    // giving four requests, and connectionFailed changes once on failure and again after
    // readiness.
    failStats(3);
    ChangeLog changes(store());
    runToEnd(store().initializeIfNeeded());
    ASSERT_EVENTUALLY(store().isInitialized(), kHungMs);

    EXPECT_EQ(session_.requests(kStats), 4);
    EXPECT_FALSE(store().connectionFailed());
    EXPECT_TRUE(home_.isLoaded());
    EXPECT_EQ(changes.names(),
        (QStringList{"connectionFailed", "platformStats", "baseUrl", "isInitialized", "connectionFailed"}));
    ASSERT_EVENTUALLY(!store().isAutoRetrying(), kHungMs);
}

TEST_F(AppStoreTest, ManualRetryEndsTheSeriesAndStartsNoNewOneWhenItFails)
{
    failStats();
    delays_.holdSleeps(true);
    runToEnd(store().initializeIfNeeded());
    // The series is now waiting in its first held sleep.
    ASSERT_EVENTUALLY(delays_.heldSleeps() == 1, kHungMs);

    store().retryConnection();
    // The manual retry clears the failure flag and ends the series before its own request is made.
    EXPECT_FALSE(store().connectionFailed()) << "cleared at once, before the load";
    EXPECT_FALSE(store().isAutoRetrying());
    ASSERT_EVENTUALLY(store().connectionFailed(), kHungMs);
    settle();

    // The manual retry fails too, since the fault never runs out, but it adds only its own request
    // and no new sleep.
    EXPECT_EQ(session_.requests(kStats), 2);
    EXPECT_EQ(delays_.heldSleeps(), 0) << "the series' wait was cut short";
    EXPECT_EQ(delays_.sleeps().size(), 1) << "no new series";
    EXPECT_FALSE(store().isAutoRetrying());
}

TEST_F(AppStoreTest, CategoriesLoadOnceAndNameTheirIds)
{
    LogCapture log;
    // Two overlapping calls share one request, and the later call after the load finishes sends
    // nothing.
    auto first = store().loadCategoriesIfNeeded();
    auto overlapping = store().loadCategoriesIfNeeded();
    runToEnd(std::move(first));
    runToEnd(std::move(overlapping));
    runToEnd(store().loadCategoriesIfNeeded());

    EXPECT_EQ(session_.requests(QStringLiteral("get-categories")), 1);
    EXPECT_EQ(log.lines().filter(QStringLiteral("Categories loaded")),
        QStringList{QStringLiteral("Categories loaded: 8 items")});
    EXPECT_EQ(store().categoryName(99), QStringLiteral("Monochrome"));
    EXPECT_EQ(store().categoryName(1), QStringLiteral("Nature"));
    // An unknown ID gives no name at all, not the fallback word.
    EXPECT_EQ(store().categoryName(12345), std::nullopt);
    EXPECT_FALSE(store().isLoadingCategories());
}

// A name with nothing to show once control characters are left out would be blank on every
// card, chip, list and title: it is shown as the fallback word instead.
TEST_F(AppStoreTest, ACategoryNamedWithNothingToShowGetsTheFallbackName)
{
    // C0 and C1 controls, spaces, a tab and a zero-width space.
    server().setFault(CatalogueSession::path(QStringLiteral("get-categories")),
        Fault{.times = 1, .rewritePattern = QStringLiteral("\"Nature\""),
            .rewriteWith = QStringLiteral("\"\\u0001 \\t\\u200b\\u009b\\u0007\"")});
    // The rewrite replaces only the "Nature" entry, so category 1 falls back while the others keep
    // their names.
    runToEnd(store().loadCategoriesIfNeeded());
    EXPECT_EQ(store().categoryName(1), CategoryNames::untitled());
    EXPECT_EQ(store().categoryName(99), QStringLiteral("Monochrome"));
}

TEST_F(AppStoreTest, FailedCategoriesLoadIsLoggedAndTriedAgain)
{
    EXPECT_EQ(store().categoryName(1), std::nullopt);
    // This fails once with 500, so the second load below succeeds.
    server().setFault(CatalogueSession::path(QStringLiteral("get-categories")), Fault{500, 0, false, false, 1});
    LogCapture log;
    runToEnd(store().loadCategoriesIfNeeded());
    EXPECT_TRUE(store().categories().isEmpty());
    EXPECT_EQ(errorKind(store().categoriesError()), APIError::Kind::HttpError);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Failed to load categories: HTTP error with status code: 500")));
    // A category failure is kept apart from the connection state.
    EXPECT_FALSE(store().connectionFailed());

    runToEnd(store().loadCategoriesIfNeeded());
    EXPECT_EQ(store().categories().size(), 8);
    EXPECT_EQ(store().categoriesError(), nullptr);
}

// Statistics replies of the wrong shape, from a catalogue whose seed overrides the record.
struct BadStats {
    const char* name;
    QJsonValue totalWallpapers; // undefined: the server's own value
    QJsonValue baseUrl;
};

void PrintTo(const BadStats& stats, std::ostream* out) { *out << stats.name; }

class AppStoreBadStatsTest : public AppStoreTest, public ::testing::WithParamInterface<BadStats> {
protected:
    // Each field left undefined keeps the seed's own value; only the defined one is overwritten in
    // the statistics record.
    AppStoreBadStatsTest()
        : AppStoreTest([](QJsonObject& seed) {
            QJsonObject stats = seed.value(QLatin1String("platform_stats")).toObject();
            if (!GetParam().totalWallpapers.isUndefined())
                stats.insert(QStringLiteral("total_wallpapers"), GetParam().totalWallpapers);
            if (!GetParam().baseUrl.isUndefined())
                stats.insert(QStringLiteral("base_url"), GetParam().baseUrl);
            seed.insert(QStringLiteral("platform_stats"), stats);
        })
    {
    }
};

TEST_P(AppStoreBadStatsTest, ReplyOfTheWrongShapeKeepsTheAppOffline)
{
    // Sleeps are held so the retry series does not keep requesting the same bad reply during the
    // checks.
    delays_.holdSleeps(true);
    runToEnd(store().initializeIfNeeded());
    EXPECT_TRUE(store().connectionFailed());
    EXPECT_FALSE(store().isInitialized());
    EXPECT_EQ(store().platformStats(), std::nullopt);
    EXPECT_EQ(errorKind(store().platformStatsError()), APIError::Kind::DecodingError);
}

INSTANTIATE_TEST_SUITE_P(Replies, AppStoreBadStatsTest,
    ::testing::Values(BadStats{"countAsText", QJsonValue(QStringLiteral("120")), QJsonValue::Undefined},
        BadStats{"nullHost", QJsonValue::Undefined, QJsonValue(QJsonValue::Null)}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(AppStoreTest, SuccessWithoutStatisticsKeepsTheAppOffline)
{
    const struct {
        const char* name;
        Fault fault;
        APIError::Kind failure;
    } replies[] = {
        {"invalidJson", Fault{0, 0, false, true, -1}, APIError::Kind::DecodingError},
        {"emptyBody", Fault{0, 0, false, false, -1, true}, APIError::Kind::InvalidResponseFormat},
    };
    delays_.holdSleeps(true);
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.name);
        server().setFault(CatalogueSession::path(kStats), reply.fault);
        // A fresh store for each row, because the previous one stays failed; replacing it destroys
        // the old store and its held series.
        store_ = std::make_unique<AppStore>(session_.api(), home_, delays_.delays());
        runToEnd(store().initializeIfNeeded());
        EXPECT_TRUE(store().connectionFailed());
        EXPECT_FALSE(store().isInitialized());
        EXPECT_EQ(errorKind(store().platformStatsError()), reply.failure);
    }
}

class AppStoreAssetHostTest : public AppStoreTest, public ::testing::WithParamInterface<std::pair<QString, bool>> {
protected:
    AppStoreAssetHostTest()
        : AppStoreTest([](QJsonObject& seed) {
            QJsonObject stats = seed.value(QLatin1String("platform_stats")).toObject();
            stats.insert(QStringLiteral("base_url"), GetParam().first);
            seed.insert(QStringLiteral("platform_stats"), stats);
        })
    {
    }
};

TEST_P(AppStoreAssetHostTest, OnlyABareHostWithOptionalPortBecomesTheAssetHost)
{
    const auto& [host, accepted] = GetParam();
    LogCapture log;
    runToEnd(store().initializeIfNeeded());
    ASSERT_TRUE(store().platformStats());
    // The statistics record keeps the raw value, while baseUrl() holds it only when it passes the
    // bare-host check.
    EXPECT_EQ(store().platformStats()->baseUrl, host) << "the record keeps what was received";
    // A rejected host is logged but does not block readiness.
    EXPECT_TRUE(store().isInitialized());
    EXPECT_EQ(store().baseUrl(), accepted ? std::optional<QString>(host) : std::nullopt);
    EXPECT_EQ(log.contains(QStringLiteral("⚠️ [AppStore] Ignoring asset host that is not a bare host name: '") + host + u'\''),
        !accepted);
}

// The full table of host forms is AssetHostTest's; these two show how the store uses it.
INSTANTIATE_TEST_SUITE_P(Hosts, AppStoreAssetHostTest,
    ::testing::Values(std::pair{QStringLiteral("cdn.example.org:8443"), true},
        std::pair{QStringLiteral("https://cdn.example.org/"), false}));

TEST_F(AppStoreTest, DestroyingTheStoreEndsItsRetrySeries)
{
    failStats();
    delays_.holdSleeps(true);
    runToEnd(store().initializeIfNeeded());
    ASSERT_EVENTUALLY(delays_.heldSleeps() == 1, kHungMs);
    // Destroying the store must release its held sleep; the request count staying at 1 shows no
    // retry ran afterwards.
    store_.reset();
    ASSERT_EVENTUALLY(delays_.heldSleeps() == 0, kHungMs);
    EXPECT_EQ(session_.requests(kStats), 1);
}
} // namespace
