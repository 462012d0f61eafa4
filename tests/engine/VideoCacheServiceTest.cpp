/*
 * Runs VideoCacheService, which downloads preview videos from a local HTTPS sample catalogue into
 * a normal and an HD cache folder and serves them from disk afterwards. Each test gets a
 * TempFolder, a SampleCatalogueFixture whose server counts requests and injects per-path faults,
 * and a fresh service. The tests cover mapping addresses to folder and file name, a cache hit that
 * needs the ".size" record written beside each file, retry after failures, refusing cut or
 * non-video replies and files damaged on disk, callers sharing one transfer in flight while each
 * transfer keeps its own outcome, clearing and sizing the cache, and stopping a download that
 * would use the disk margin SettingsRoom keeps free.
 */
#include "engine/VideoCacheError.h"
#include "engine/VideoCacheService.h"
#include "foundation/Async.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/SettingsRoom.h"
#include "platform/HttpError.h"
#include "support/Eventually.h"
#include "support/FileBytes.h"
#include "support/FullFileSystem.h"
#include "support/SampleCatalogueFixture.h"
#include "support/TaskWait.h"
#include "support/TempFolder.h"
#include "support/TestHttpsServer.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using samplecatalogue::Fault;

// The catalogue key used in asset paths. Cached files are named with its decimal digits.
constexpr qint64 kKey = 1718000000137;

QStringList entriesOf(const QString& folder)
{
    // Hidden entries are included, so a stray temporary or record file counts as something left
    // behind.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

class VideoCacheServiceTest : public ::testing::Test {
protected:
    QUrl asset(const QString& name)
    {
        // Catalogue assets are served at /wallpaper/<key>/<name> on the fixture's server.
        return QUrl(catalogue_.server().baseUrl() + QStringLiteral("/wallpaper/%1/%2").arg(kKey).arg(name));
    }

    TempFolder temp_;
    SampleCatalogueFixture catalogue_;
    VideoCacheService service_;
};

TEST_F(VideoCacheServiceTest, AddressesMapToTheirFolderAndName)
{
    struct Case {
        QString url;
        std::optional<qint64> key;
        QString folder;
        QString name;
    };
    const QString normal = VideoCacheService::previewFolder();
    const QString hd = VideoCacheService::hdPreviewFolder();
    // Only a "previewhd.mp4" name, in any letter case, selects the HD folder. Every other name,
    // including poster and master files, goes to the normal folder. The file name is the key plus
    // ".mp4".
    for (const Case& c : {Case{QStringLiteral("https://h/wallpaper/7/previewhd.mp4"), 7, hd, QStringLiteral("7.mp4")},
             Case{QStringLiteral("https://h/wallpaper/7/PREVIEWHD.MP4"), 7, hd, QStringLiteral("7.mp4")},
             Case{QStringLiteral("https://h/wallpaper/7/preview.mp4"), 7, normal, QStringLiteral("7.mp4")},
             Case{QStringLiteral("https://h/wallpaper/7/poster.webp"), -7, normal, QStringLiteral("-7.mp4")},
             Case{QStringLiteral("https://h/wallpaper/7/master.mp4"), 7, normal, QStringLiteral("7.mp4")},
             // Without a key, a stable hash of the address: the same name in every run.
             Case{QStringLiteral("https://assets.example/wallpaper/7/preview.mp4"), std::nullopt, normal,
                 QStringLiteral("11245352556018400202.mp4")}}) {
        SCOPED_TRACE(qPrintable(c.url));
        EXPECT_EQ(service_.cacheSubdirectory(QUrl(c.url)), c.folder);
        // The name comes from the key passed in, not from the number in the address: key -7 with
        // /7/ in the URL gives "-7.mp4".
        EXPECT_EQ(service_.cacheFileName(QUrl(c.url), c.key), c.name);
    }
}

TEST_F(VideoCacheServiceTest, APreviewIsFetchedOnceThenPlayedFromDisk)
{
    const QString file = VideoCacheService::hdPreviewFolder() + QStringLiteral("/1718000000137.mp4");
    {
        LogCapture log;
        EXPECT_EQ(waitForTask(service_.cachePreviewVideo(asset(QStringLiteral("previewhd.mp4")), kKey)), QUrl::fromLocalFile(file));
        // The exact log lines of a first download: what is fetched, where it goes, and the cached
        // name.
        EXPECT_EQ(log.lines(), (QStringList{
            QStringLiteral("📥 [VideoCacheService] Downloading preview video: previewhd.mp4"),
            QStringLiteral("📁 [VideoCacheService] Destination: ") + file,
            QStringLiteral("✅ [VideoCacheService] Preview video cached: 1718000000137.mp4"),
        }));
    }
    // A ".size" record is kept beside the video. The damage cases further down show that a missing
    // or damaged record makes the file count as not cached.
    EXPECT_EQ(entriesOf(VideoCacheService::hdPreviewFolder()),
        (QStringList{QStringLiteral("1718000000137.mp4"), QStringLiteral("1718000000137.mp4.size")}));
    EXPECT_EQ(service_.cachedHDPreviewUrl(kKey), QUrl::fromLocalFile(file));
    // A cached HD preview does not count as the normal preview of the same key: the two folders
    // are looked up separately.
    EXPECT_EQ(service_.cachedPreviewVideoUrl(asset(QStringLiteral("preview.mp4")), kKey), std::nullopt);

    LogCapture log;
    QList<double> progress;
    waitForTask(service_.cachePreviewVideo(asset(QStringLiteral("previewhd.mp4")), kKey, [&](double f) { progress << f; }));
    // A cache hit reports progress once, at 1.0, without a transfer.
    EXPECT_EQ(progress, QList<double>{1.0});
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("✅ [VideoCacheService] Preview video already cached: 1718000000137.mp4")});
    // Two calls produced a single request on the server.
    EXPECT_EQ(catalogue_.server().requestCount(QStringLiteral("/wallpaper/1718000000137/previewhd.mp4")), 1);
}

TEST_F(VideoCacheServiceTest, FailuresWriteNothingAndTheNextCallTriesAgain)
{
    const QString path = QStringLiteral("/wallpaper/1718000000137/preview.mp4");
    // times = 1 makes the fault apply to one request only, so a later call reaches the real file.
    catalogue_.server().setFault(path, Fault{.status = 404, .times = 1});
    const auto refused = failureOf<VideoCacheError>(service_.cachePreviewVideo(asset(QStringLiteral("preview.mp4")), kKey));
    ASSERT_TRUE(refused) << "a 404 was stored";
    // An HTTP 404 reply becomes invalidResponse, not a stored file.
    EXPECT_EQ(refused->kind(), VideoCacheError::Kind::invalidResponse);

    // A transfer failure reaches the caller as itself.
    catalogue_.server().setFault(path, Fault{.cutShort = true, .times = 1});
    EXPECT_THROW(waitForTask(service_.cachePreviewVideo(asset(QStringLiteral("preview.mp4")), kKey)), HttpError);
    // Neither the 404 nor the cut transfer left a file or a record in the preview folder.
    EXPECT_TRUE(entriesOf(VideoCacheService::previewFolder()).isEmpty());

    // Both faults are used up, so this third call downloads and stores the file and its record.
    waitForTask(service_.cachePreviewVideo(asset(QStringLiteral("preview.mp4")), kKey));
    EXPECT_EQ(entriesOf(VideoCacheService::previewFolder()),
        (QStringList{QStringLiteral("1718000000137.mp4"), QStringLiteral("1718000000137.mp4.size")}));
}

// A preview cut short (stored so by an earlier version, or cut on disk since) or a reply that is
// no video is never played: it is fetched again, and only a whole video is kept.
TEST_F(VideoCacheServiceTest, OnlyAWholeVideoIsKeptAndACutOneIsFetchedAgain)
{
    const QUrl preview = asset(QStringLiteral("preview.mp4"));
    const QString file = VideoCacheService::previewFolder() + QStringLiteral("/1718000000137.mp4");
    const QString served = QStringLiteral("/wallpaper/1718000000137/preview.mp4");
    waitForTask(service_.cachePreviewVideo(preview, kKey));
    // The bytes of a good download are kept to check each re-fetch against.
    const QByteArray bytes = readFile(file);

    struct Case {
        const char* name;
        std::function<void()> damage;
    };
    // Overwrites the video with its first third while the ".size" record still describes the
    // whole, so record and file disagree.
    const auto writeCut = [&] { ASSERT_TRUE(writeBytes(file, bytes.left(bytes.size() / 3))); };
    const Case cases[] = {
        {"cut since it was stored", writeCut},
        {"stored cut without a record", [&] { writeCut(); QFile::remove(file + QStringLiteral(".size")); }},
        {"a damaged record", [&] {
             // The video is whole from the previous case's re-fetch; only the record now holds
             // text that is not a number.
             QFile record(file + QStringLiteral(".size"));
             ASSERT_TRUE(record.open(QIODevice::WriteOnly));
             record.write("many");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        // The cached lookup refuses the damaged entry before any fetch.
        EXPECT_EQ(service_.cachedPreviewVideoUrl(preview, kKey), std::nullopt);
        const int before = catalogue_.server().requestCount(served);
        EXPECT_EQ(waitForTask(service_.cachePreviewVideo(preview, kKey)), QUrl::fromLocalFile(file));
        // Exactly one new request per case: the damaged file is fetched again, not served.
        EXPECT_EQ(catalogue_.server().requestCount(served), before + 1);
        // The re-fetched bytes equal the original download.
        EXPECT_EQ(readFile(file), bytes);
    }

    // A reply that holds no video is refused and leaves nothing behind.
    service_.clearCache();
    catalogue_.server().setFault(served, Fault{.invalidJson = true, .times = 1});
    const auto noVideo = failureOf<VideoCacheError>(service_.cachePreviewVideo(preview, kKey));
    ASSERT_TRUE(noVideo) << "a reply without a video was stored";
    EXPECT_EQ(noVideo->kind(), VideoCacheError::Kind::invalidResponse);
    EXPECT_TRUE(entriesOf(VideoCacheService::previewFolder()).isEmpty());
}

// A reply cut after the video's header and sent with a length that matches what was sent arrives
// "whole", yet would play only its first part, for good: it is refused.
TEST_F(VideoCacheServiceTest, APreviewIsKeptOnlyWhenItPlaysToItsEnd)
{
    const QString file = VideoCacheService::previewFolder() + QStringLiteral("/1718000000137.mp4");
    waitForTask(service_.cachePreviewVideo(asset(QStringLiteral("preview.mp4")), kKey));
    const QByteArray bytes = readFile(file);

    // Captured by reference, so each case sets the reply body before its request. The server sends
    // it as a complete reply of exactly that length.
    std::string served;
    TestHttpsServer server;
    server.routes().Get("/preview.mp4", [&served](const httplib::Request&, httplib::Response& response) {
        response.set_content(served, "video/mp4");
    });
    server.start();
    struct Case {
        const char* name;
        qsizetype size;
        bool kept;
    };
    // Cases: 30 %, 60 %, all but the last 8 bytes, and the whole file. Only the whole file is
    // kept.
    const qsizetype all = bytes.size();
    // The preview's index comes first, so a cut in its last packet leaves every frame listed.
    for (const Case& c : {Case{"cut to 30 %", all * 3 / 10, false}, Case{"cut to 60 %", all * 6 / 10, false},
             Case{"cut in its last packet", all - 8, false}, Case{"whole", all, true}}) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty cache, so it always downloads instead of finding the
        // previous case's file.
        service_.clearCache();
        served = bytes.left(c.size).toStdString();
        // A different server, but the same key, so a kept file lands at the same path.
        const QUrl preview = server.url(QStringLiteral("/preview.mp4"));
        if (c.kept) {
            EXPECT_EQ(waitForTask(service_.cachePreviewVideo(preview, kKey)), QUrl::fromLocalFile(file));
            EXPECT_EQ(service_.cachedPreviewVideoUrl(preview, kKey), QUrl::fromLocalFile(file));
            continue;
        }
        const auto failure = failureOf<VideoCacheError>(service_.cachePreviewVideo(preview, kKey));
        ASSERT_TRUE(failure) << "a cut preview was stored";
        EXPECT_EQ(failure->kind(), VideoCacheError::Kind::invalidResponse);
        // A refused reply leaves nothing, not even a ".size" record.
        EXPECT_TRUE(entriesOf(VideoCacheService::previewFolder()).isEmpty());
    }
}

// Hovering again before the first frame asks for the same preview while it downloads: every
// caller is served by the one transfer.
TEST_F(VideoCacheServiceTest, CallersOfAPreviewInFlightShareOneTransfer)
{
    const QString served = QStringLiteral("/wallpaper/1718000000137/preview.mp4");
    const QUrl preview = asset(QStringLiteral("preview.mp4"));
    // Runs once with a successful shared transfer and once with a failing one.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing" : "succeeding");
        service_.clearCache();
        catalogue_.server().clearRequests();
        // The 300 ms delay keeps the first transfer in flight while the other two callers join it.
        // The optional 500 makes it fail.
        catalogue_.server().setFault(served, fails ? Fault{.status = 500, .delayMs = 300, .times = 1} : Fault{.delayMs = 300, .times = 1});
        int done = 0;
        int failed = 0;
        QList<double> progress;
        QList<QUrl> urls;
        // Each caller records its URL or its failure, and counts itself done either way.
        const auto ask = [&](bool withProgress) -> QCoro::Task<> {
            try {
                urls.append(co_await service_.cachePreviewVideo(preview, kKey,
                    withProgress ? VideoCacheService::ProgressHandler([&](double f) { progress << f; }) : nullptr));
            } catch (const VideoCacheError&) {
                ++failed;
            }
            ++done;
        };
        // Only the third caller passes a progress handler, so the progress seen comes to a caller
        // that joined a transfer already started.
        for (int hover = 0; hover < 3; ++hover)
            fireAndForget(ask(hover == 2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return done == 3; }, kHungMs));
        // Three callers, one request on the server.
        EXPECT_EQ(catalogue_.server().requestCount(served), 1);
        if (fails) {
            EXPECT_EQ(failed, 3);
        } else {
            EXPECT_EQ(urls.size(), 3);
            // All three callers got the same local URL.
            EXPECT_EQ(QSet<QUrl>(urls.begin(), urls.end()).size(), 1);
            ASSERT_FALSE(progress.isEmpty()) << "a caller that joins hears the transfer's progress";
            EXPECT_EQ(progress.last(), 1.0);
        }
    }
}

// A caller that hears of a failed transfer may ask again at once, in the same turn of the event
// loop, before the other waiters of that transfer have read its outcome: they still hear of the
// failure, and the new request is a transfer of its own.
TEST_F(VideoCacheServiceTest, EachTransferKeepsItsOwnOutcomeForItsOwnWaiters)
{
    const QString served = QStringLiteral("/wallpaper/1718000000137/preview.mp4");
    const QUrl preview = asset(QStringLiteral("preview.mp4"));
    // The first transfer fails after 200 ms. The fault applies once, so the retry's own request
    // succeeds.
    catalogue_.server().setFault(served, Fault{.status = 500, .delayMs = 200, .times = 1});
    int failed = 0;
    int succeeded = 0;
    bool retried = false;
    std::optional<QUrl> retry;
    // The retry stores its result, so the wait below can tell when it finished.
    const auto retryNow = [&]() -> QCoro::Task<> { retry = co_await service_.cachePreviewVideo(preview, kKey); };
    const auto ask = [&]() -> QCoro::Task<> {
        try {
            co_await service_.cachePreviewVideo(preview, kKey);
            ++succeeded;
        } catch (const VideoCacheError&) {
            ++failed;
            // std::exchange lets only the first failing waiter start a retry. It starts from
            // inside the catch, before the other waiters have resumed.
            if (!std::exchange(retried, true))
                fireAndForget(retryNow());
        }
    };
    for (int waiter = 0; waiter < 3; ++waiter)
        fireAndForget(ask());
    // Waits until all three first waiters finished and the retry produced a URL.
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed + succeeded == 3 && retry; }, kHungMs));
    EXPECT_EQ(failed, 3);
    EXPECT_EQ(succeeded, 0);
    EXPECT_EQ(retry, QUrl::fromLocalFile(VideoCacheService::previewFolder() + QStringLiteral("/1718000000137.mp4")));
    // Two requests: the shared failing transfer and the retry's own.
    EXPECT_EQ(catalogue_.server().requestCount(served), 2);
}

TEST_F(VideoCacheServiceTest, ClearingEmptiesBothFoldersAndSizesCountTheirFiles)
{
    // A temporary QFile opened and dropped at once leaves an empty file, so the normal folder adds
    // 0 bytes.
    QFile(VideoCacheService::previewFolder() + QStringLiteral("/1.mp4")).open(QIODevice::WriteOnly);
    QFile hd(VideoCacheService::hdPreviewFolder() + QStringLiteral("/1.mp4"));
    ASSERT_TRUE(hd.open(QIODevice::WriteOnly));
    hd.write(QByteArray(1000, 'x'));
    hd.close();
    // 0 bytes in the normal folder plus 1000 in the HD folder.
    EXPECT_EQ(service_.cacheSizeInBytes(), 1000);

    LogCapture log;
    service_.clearCache();
    // A second clear finds nothing to remove.
    service_.clearCache();
    EXPECT_EQ(log.lines().size(), 2); // logged also when there was nothing to remove
    EXPECT_EQ(log.lines().first(), QStringLiteral("🗑️ [VideoCacheService] Cleared preview video cache"));
    // Clearing empties the folders but keeps them.
    EXPECT_TRUE(QFileInfo(VideoCacheService::previewFolder()).isDir());
    EXPECT_TRUE(entriesOf(VideoCacheService::hdPreviewFolder()).isEmpty());
    EXPECT_EQ(service_.cacheSizeInBytes(), 0);

    // With the caches' videos folder removed, sizing still gives 0 instead of failing.
    QDir(Paths::appCaches() + QStringLiteral("/videos")).removeRecursively();
    EXPECT_EQ(service_.cacheSizeInBytes(), 0);
}

// On a small home a preview that would take the room the settings' disk keeps for them is
// stopped once its length is known: a file-system error, nothing left in its folder, the room
// still free. Where the home has room, the same preview is kept.
TEST(VideoCacheServiceRoomTest, APreviewThatWouldTakeTheSettingsRoomIsNotKept)
{
    FullFileSystem home(4);
    // The test needs its own small tmpfs and is skipped otherwise.
    if (!home.isTmpfs())
        GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
    // Points the application's folders into the small file system, so the cache and the settings
    // share its free space.
    const Paths::Override paths(home.path());
    SampleCatalogueFixture catalogue;
    VideoCacheService service;
    const QUrl preview(catalogue.server().baseUrl() + QStringLiteral("/wallpaper/%1/previewhd.mp4").arg(kKey));
    // 16 << 10 is 16 KiB beyond the margin the settings' disk keeps free.
    home.fill(SettingsRoom::kMarginBytes + (16 << 10));
    const auto failure = failureOf<VideoCacheError>(service.cachePreviewVideo(preview, kKey));
    ASSERT_TRUE(failure) << "the preview took the settings' room";
    EXPECT_EQ(failure->kind(), VideoCacheError::Kind::fileSystemError);
    EXPECT_TRUE(failure->localizedDescription().contains(QStringLiteral("settings"))) << failure->localizedDescription().toStdString();
    EXPECT_TRUE(entriesOf(VideoCacheService::hdPreviewFolder()).isEmpty());
    // After the refused download, free space on the settings' disk is still at least the margin.
    EXPECT_GE(SettingsRoom::diskOf(Paths::appConfiguration())->freeBytes, SettingsRoom::kMarginBytes);

    // Once the space is freed, the same call downloads and keeps the preview.
    home.free();
    EXPECT_EQ(waitForTask(service.cachePreviewVideo(preview, kKey)),
        QUrl::fromLocalFile(VideoCacheService::hdPreviewFolder() + QStringLiteral("/1718000000137.mp4")));
}

} // namespace
