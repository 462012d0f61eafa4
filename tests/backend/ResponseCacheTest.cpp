/*
 * Exercises ResponseCache alone: the rule that decides from method and address whether a reply is
 * cacheable, the key built from method, address and body, the one-hour freshness window, and the
 * JSON file that carries entries across restarts. ResponseCacheTest opens fresh caches on one file
 * in a temporary folder and moves a ManualClock to age entries. Further tests move a damaged or
 * oversized file aside, hold the global thread pool to show that writes run there, and use an
 * empty path for a memory-only cache. They also check removal, and that the cache gives up its
 * file once free space falls to the settings' margin.
 */
#include "backend/ResponseCache.h"
#include "foundation/Clock.h"
#include "foundation/JsonReader.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/SettingsRoom.h"
#include "support/FileBytes.h"
#include "support/FullFileSystem.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSemaphore>
#include <QThreadPool>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

QUrl url(const char* text) { return QUrl(QString::fromUtf8(text)); }

// One row of the cacheability table: the method and address given to isCacheable and the expected
// answer.
struct CacheableCase {
    const char* method;
    const char* url;
    bool cacheable;
};

class ResponseCacheabilityTest : public ::testing::TestWithParam<CacheableCase> {};

TEST_P(ResponseCacheabilityTest, DecidesFromMethodAndAddress)
{
    EXPECT_EQ(ResponseCache::isCacheable(GetParam().method, url(GetParam().url)), GetParam().cacheable) << GetParam().url;
}

// Only GET of the listed catalogue reads is cacheable; mode=random, sort_by=random,
// platform-stats, upload status, increment calls, an unknown endpoint, a query added to the home
// page, POST and lower-case "get" are all refused.
INSTANTIATE_TEST_SUITE_P(Requests, ResponseCacheabilityTest,
    ::testing::Values(CacheableCase{"GET", "https://b/functions/v1/get-home-page", true},
        CacheableCase{"GET", "https://b/functions/v1/get-wallpapers?mode=recent&limit=6&page=1", true},
        CacheableCase{"GET", "https://b/functions/v1/get-wallpapers?mode=random&limit=6&page=1", false},
        CacheableCase{"GET", "https://b/functions/v1/get-wallpapers-by-category?category=1&limit=6&page=1&sort_by=latest", true},
        CacheableCase{"GET", "https://b/functions/v1/get-wallpapers-by-category?category=1&limit=6&page=1&sort_by=random", false},
        CacheableCase{"GET", "https://b/functions/v1/platform-stats", false},
        CacheableCase{"GET", "https://b/functions/v1/check-upload-status?device_uuid=x", false},
        CacheableCase{"GET", "https://b/functions/v1/gravel-nook?id=koi", false},
        CacheableCase{"GET", "https://b/functions/v1/get-home-page?from=platform-stats", false},
        CacheableCase{"GET", "https://b/functions/v1/increment-wallpaper?key=42&type=downloads", false},
        CacheableCase{"POST", "https://b/functions/v1/get-home-page", false},
        CacheableCase{"get", "https://b/functions/v1/get-home-page", false},
        CacheableCase{"POST", "https://b/functions/v1/search-wallpapers", false}));

// A cache file in a temporary folder, read by fresh caches on a clock the test moves.
class ResponseCacheTest : public ::testing::Test {
protected:
    // The cache writes into the file's folder, so the folder is created first.
    ResponseCacheTest() { QDir().mkpath(QFileInfo(path()).absolutePath()); }

    QString path() const { return temp_.file(QStringLiteral("caches/Quorvelle/api_cache.json")); }
    // Each call builds a new cache that reads the file afresh, which is how these tests stand for
    // a restart.
    std::unique_ptr<ResponseCache> open() { return std::make_unique<ResponseCache>(path(), clock_); }

    TempFolder temp_;
    ManualClock clock_;
};

} // namespace

TEST(ResponseCacheKeyTest, QueryOrderDoesNotMatterButValuesDo)
{
    const auto key = [](const char* address) { return ResponseCache::cacheKey("GET", url(address), std::nullopt); };
    // Query items are sorted by name, so mode=recent&limit=6&page=1 becomes
    // limit=6&mode=recent&page=1.
    EXPECT_EQ(key("https://b/f/get-wallpapers?mode=recent&limit=6&page=1"),
        QStringLiteral("GET_https://b/f/get-wallpapers?limit=6&mode=recent&page=1"));
    // Both orders give one key although the two a values arrive in opposite order, so items
    // sharing a name are ordered too.
    EXPECT_EQ(key("https://b/f/x?b=2&a=1&a=0"), key("https://b/f/x?a=0&b=2&a=1"));
    EXPECT_NE(key("https://b/f/x?a=1"), key("https://b/f/x?a=2"));
    EXPECT_EQ(key("https://b/f/get-home-page"), QStringLiteral("GET_https://b/f/get-home-page"));
    // %26, %3D and %2B stay encoded, so a value holding & or = does not split into extra items.
    EXPECT_EQ(key("https://b/f/x?q=a%26b%3Dc&r=%2B"), QStringLiteral("GET_https://b/f/x?q=a%26b%3Dc&r=%2B"));
}

TEST(ResponseCacheKeyTest, AUtf8BodyIsPartOfTheKey)
{
    const QUrl address = url("https://b/f/search-wallpapers");
    // A UTF-8 body is appended after one more underscore; a body that is not valid UTF-8 leaves
    // only method and address in the key.
    EXPECT_EQ(ResponseCache::cacheKey("POST", address, QByteArray(R"({"query":"sea"})")),
        QStringLiteral(R"(POST_https://b/f/search-wallpapers_{"query":"sea"})"));
    EXPECT_EQ(ResponseCache::cacheKey("POST", address, QByteArray("\xff\xfe")), QStringLiteral("POST_https://b/f/search-wallpapers"));
}

TEST_F(ResponseCacheTest, ServesForOneHourThenForgets)
{
    auto cache = open();
    cache->store("page", QStringLiteral("k"));
    // At exactly 3600 seconds the entry is still served.
    clock_.advance(3600);
    EXPECT_EQ(cache->cachedResponse(QStringLiteral("k")), QByteArray("page"));
    // One second more expires it, and the read that finds it stale also drops it, so size falls to
    // 0.
    clock_.advance(1);
    EXPECT_FALSE(cache->cachedResponse(QStringLiteral("k")));
    EXPECT_EQ(cache->size(), 0);
    // A clock that went back still finds the entry fresh.
    cache->store("again", QStringLiteral("k"));
    // Moving the clock back 600 seconds gives a negative age, which still counts as fresh.
    clock_.advance(-600);
    EXPECT_EQ(cache->cachedResponse(QStringLiteral("k")), QByteArray("again"));
}

TEST_F(ResponseCacheTest, FileHoldsBase64AndSecondsSince2001AndSurvivesARestart)
{
    // JSON text followed by a newline and the raw bytes 0x01 and 0xFF, 20 bytes in all, so the
    // file must hold it as Base64.
    const QByteArray body("{\"wallpapers\":[]}\n\x01\xff", 20);
    open()->store(body, QStringLiteral("GET_https://b/x"));

    const JsonReader file = JsonReader::parse(readFile(path()));
    const JsonReader entry = file.field("GET_https://b/x");
    // timestamp is the clock's time as seconds since the reference date, a double: 12500 ms past
    // it is stored as 12.5.
    EXPECT_EQ(entry.requiredString("data"), QString::fromLatin1(body.toBase64()));
    EXPECT_DOUBLE_EQ(entry.requiredDouble("timestamp"),
        (clock_.now().toMSecsSinceEpoch() - JsonReader::kReferenceDateMSecs) / 1000.0);

    LogCapture log;
    auto reopened = open();
    EXPECT_EQ(reopened->cachedResponse(QStringLiteral("GET_https://b/x")), body);
    // Reopening logs exactly one line with the loaded and discarded counts.
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("💾 [APIService] Loaded 1 cached responses from disk (discarded 0 expired)")});
}

TEST_F(ResponseCacheTest, LoadDropsExpiredEntriesWithoutRewritingTheFile)
{
    {
        auto cache = open();
        for (int i = 0; i < 3; ++i)
            cache->store("old", QStringLiteral("old%1").arg(i));
        clock_.advance(1800);
        for (int i = 0; i < 7; ++i)
            cache->store("new", QStringLiteral("new%1").arg(i));
    }
    // At 3601 seconds the three stored at 0 are one second past the hour and the seven stored at
    // 1800 are 1801 seconds old, so 7 load and 3 are discarded.
    clock_.advance(1801);
    const QByteArray before = readFile(path());
    LogCapture log;
    auto cache = open();
    EXPECT_EQ(cache->size(), 7);
    EXPECT_TRUE(log.contains(QStringLiteral("💾 [APIService] Loaded 7 cached responses from disk (discarded 3 expired)")));
    // Dropping expired entries on load leaves the file byte for byte as it was.
    EXPECT_EQ(readFile(path()), before);
}

TEST_F(ResponseCacheTest, ADamagedFileIsKeptAsideOnceWithTheEntriesThatStillDecode)
{
    // Stored now, by the test's clock.
    const QByteArray now = QByteArray::number((clock_.now().toMSecsSinceEpoch() - JsonReader::kReferenceDateMSecs) / 1000);
    const QByteArray x = R"("GET_x": {"data": "cGFnZQ==", "timestamp": )" + now + "}";
    struct Case {
        QByteArray content;
        qsizetype kept;
    };
    // GET_x is well formed and fresh, so kept is 1 wherever a map holding it can still be read,
    // even with a later entry or the file's end damaged, and 0 where no map can be read, the empty
    // file included.
    const Case cases[] = {
        {"not json", 0},
        {"{" + x + R"(, "GET_y": {"data": "cGFnZQ==", "timest)", 1}, // cut short
        {"[{" + x + "}]", 0},                                       // not a map
        {"{" + x + R"(, "GET_y": {"data": "***", "timestamp": )" + now + "}}", 1},
        {"{" + x + R"(, "GET_y": {"data": "cGFnZQ=="}})", 1},       // no timestamp
        {"{" + x + R"(, "GET_y": {"data": "cGFnZQ==", "timestamp": "yesterday"}})", 1},
        {"{\"GET_\xff\": {\"data\": \"\", \"timestamp\": " + now + "}, " + x + "}", 1}, // not UTF-8
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        // The folder is emptied each round so exactly one set-aside file exists and belongs to
        // this case.
        QDir(QFileInfo(path()).path()).removeRecursively();
        QDir().mkpath(QFileInfo(path()).path());
        ASSERT_TRUE(writeBytes(path(), c.content));
        LogCapture log;
        {
            auto cache = open();
            EXPECT_EQ(cache->size(), c.kept);
            EXPECT_EQ(cache->cachedResponse(QStringLiteral("GET_x")).has_value(), c.kept == 1);
        }
        // Every case logs a damage line naming the path.
        EXPECT_TRUE(log.lines().last().startsWith(QStringLiteral("⚠️ [APIService] Damaged response cache ") + path()));
        const QStringList aside = QDir(QFileInfo(path()).path()).entryList({QStringLiteral("api_cache.json.damaged-*")});
        ASSERT_EQ(aside.size(), 1);
        // The set-aside copy keeps the original bytes unchanged.
        EXPECT_EQ(readFile(QFileInfo(path()).path() + u'/' + aside.first()), c.content);

        // What was kept is in the file now, which reads whole.
        log.clear();
        // The file was rewritten with only what was kept, so it now opens without a damage line
        // and gives the same count.
        EXPECT_EQ(open()->size(), c.kept);
        EXPECT_FALSE(log.contains(QStringLiteral("Damaged")));
    }
}

// Far beyond what an hour of replies takes: moved aside without being read into memory.
TEST_F(ResponseCacheTest, AFileTooLargeForACacheIsKeptAsideUnread)
{
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}");
    // One byte past kMaximumFileBytes, the file extended beyond the two bytes written.
    ASSERT_TRUE(file.resize(ResponseCache::kMaximumFileBytes + 1)); // sparse: no disk space taken
    file.close();
    LogCapture log;
    // The cache stays empty and logs the size, and the set-aside file keeps its full length.
    EXPECT_EQ(open()->size(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ [APIService] Response cache %1 is too large (%2 bytes)")
                                 .arg(path())
                                 .arg(ResponseCache::kMaximumFileBytes + 1)));
    const QStringList aside = QDir(QFileInfo(path()).path()).entryList({QStringLiteral("api_cache.json.damaged-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(QFileInfo(QFileInfo(path()).path() + u'/' + aside.first()).size(), ResponseCache::kMaximumFileBytes + 1);
}

// Every worker of the shared pool is held, so a write the store made itself would show.
TEST_F(ResponseCacheTest, StoresLeaveTheWriteToAWorkerAndASeriesEndsInOneWholeFile)
{
    QThreadPool& pool = *QThreadPool::globalInstance();
    // One blocker per worker, each signalling held and then waiting on released, so the pool has
    // no free thread.
    const int workers = pool.maxThreadCount();
    // Shared with the workers, which may still be inside them after the test ends.
    const auto held = std::make_shared<QSemaphore>();
    const auto released = std::make_shared<QSemaphore>();
    for (int i = 0; i < workers; ++i) {
        pool.start([held, released] {
            held->release();
            released->acquire();
        });
    }
    // All workers must be occupied before the stores begin.
    held->acquire(workers);
    {
        auto cache = open();
        for (int i = 0; i < 200; ++i)
            cache->store(QByteArray(1000, 'p'), QStringLiteral("k%1").arg(i));
        // Still no file: a store that wrote on its own thread would already have created it.
        EXPECT_FALSE(QFile::exists(path()));
        // Released inside the scope because destroying the cache waits for its writes, which
        // cannot run while every worker is held.
        released->release(workers);
    }
    auto reopened = open();
    EXPECT_EQ(reopened->size(), 200);
    // The series of 200 stores ends in one whole file holding all of them, with no other file
    // beside it.
    EXPECT_EQ(QDir(QFileInfo(path()).path()).entryList(QDir::Files), QStringList{QStringLiteral("api_cache.json")});
}

TEST_F(ResponseCacheTest, MissingFileIsSilentAndMemoryOnlyCacheWorks)
{
    LogCapture log;
    // A missing file opens empty without a log line.
    EXPECT_EQ(open()->size(), 0);
    // An empty path makes the cache memory-only: it serves what is stored and writes no file.
    ResponseCache memoryOnly(QString(), clock_);
    memoryOnly.store("x", QStringLiteral("k"));
    EXPECT_EQ(memoryOnly.cachedResponse(QStringLiteral("k")), QByteArray("x"));
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(ResponseCacheTest, RemoveForgetsAnEntryOnDiskToo)
{
    {
        auto cache = open();
        cache->store("a", QStringLiteral("a"));
        cache->store("b", QStringLiteral("b"));
        // The removal reaches the file, so a reopened cache finds only b.
        cache->remove(QStringLiteral("a"));
    }
    auto reopened = open();
    EXPECT_FALSE(reopened->cachedResponse(QStringLiteral("a")));
    EXPECT_EQ(reopened->cachedResponse(QStringLiteral("b")), QByteArray("b"));
}

// On a home down to the settings' margin the file is not written, and the one there is goes,
// its room the settings'; replies are still served from memory, and the refusal is logged once.
// With room again the file is written as before.
TEST(ResponseCacheRoomTest, TheFileGivesWayToTheSettingsOnASmallHome)
{
    FullFileSystem home(3);
    // Without a tmpfs of its own the test is skipped.
    if (!home.isTmpfs())
        GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
    const Paths::Override paths(home.path());
    const QString path = Paths::appCaches() + QStringLiteral("/api_cache.json");
    ManualClock clock;
    std::make_unique<ResponseCache>(path, clock)->store("a", QStringLiteral("a"));
    ASSERT_TRUE(QFile::exists(path));

    // Leaves 8 KiB above the settings' margin, less than one 20 KiB reply.
    home.fill(SettingsRoom::kMarginBytes + (8 << 10));
    {
        const LogCapture log;
        auto cache = std::make_unique<ResponseCache>(path, clock);
        for (int i = 0; i < 5; ++i) {
            cache->store(QByteArray(20 << 10, 'r'), QStringLiteral("k%1").arg(i));
            // Each reply is still served from memory although none may go to disk.
            EXPECT_EQ(cache->cachedResponse(QStringLiteral("k%1").arg(i)), QByteArray(20 << 10, 'r'));
        }
        cache.reset(); // waits for its writes
        // The old file was deleted rather than left, giving its room back.
        EXPECT_FALSE(QFile::exists(path));
        // Five refused stores produce a single "Not caching" line.
        EXPECT_EQ(log.lines().filter(QStringLiteral("Not caching")).size(), 1) << log.lines().join(u'\n').toStdString();
    }
    EXPECT_GE(SettingsRoom::diskOf(path)->freeBytes, SettingsRoom::kMarginBytes);

    home.free();
    // With space freed the next store writes the file again.
    std::make_unique<ResponseCache>(path, clock)->store("b", QStringLiteral("b"));
    EXPECT_TRUE(QFile::exists(path));
}
