/*
 * Tests two pieces of the own-uploads screen against the fixture's sample catalogue.
 * UploadStatuses fetches the device's upload statuses one request at a time.
 * CustomBackgroundImageLoader fetches a background picture over HTTP and keeps it in a
 * WallpaperImageCache on disk. The tests count server requests to show which loads reached the
 * network and which were answered from the cache.
 */
#include "library/OwnFixture.h"

#include "engine/WallpaperImageCache.h"
#include "screens/own/CustomBackgroundImageLoader.h"
#include "screens/own/UploadStatuses.h"
#include "support/Eventually.h"
#include "support/HeldWorkerPool.h"

#include <QSignalSpy>

namespace {

class UploadStatusesTest : public OwnFixture {
protected:
    // An upload of this device that the catalogue knows, with a status.
    qint64 registered(const QString& status)
    {
        // Asks for an upload address, then uploads to it, so the sample server holds an upload
        // under the returned key before its status is set.
        const UploadURLResponse address = waitForTask(api_->requestUploadURL(device_));
        waitForTask(api_->uploadWallpaper(device_, QStringLiteral("Loop"), 3, address.wallpaperKey));
        const qint64 key = address.wallpaperKey.toLongLong();
        catalogue_.server().uploads().setStatus(key, status);
        return key;
    }
    // Both suppliers are called by the statuses object; here the device is the fixture's and the
    // list of keys is always empty.
    UploadStatuses statuses_{*api_, [this] { return device_; }, [] { return QList<qint64>{}; }};
};

TEST_F(UploadStatusesTest, OneFetchAtATimeAndAFailureKeepsWhatWasKnown)
{
    const qint64 key = registered(QStringLiteral("Approved"));
    const int before = requests(QStringLiteral("check-upload-status"));
    // The task is held and not awaited, so this fetch is still under way while the next one is
    // asked for.
    QCoro::Task<> first = statuses_.fetch();
    EXPECT_TRUE(statuses_.isLoading());
    waitForTask(statuses_.fetch()); // returns at once
    waitForTask(std::move(first));
    // A difference of exactly one request shows that the second fetch never reached the server.
    EXPECT_EQ(requests(QStringLiteral("check-upload-status")) - before, 1);
    EXPECT_EQ(statuses_.statuses().value(key), QStringLiteral("Approved"));

    // A reply that cannot be parsed must leave the earlier status map as it was.
    setFault(QStringLiteral("check-upload-status"), samplecatalogue::Fault{.invalidJson = true});
    waitForTask(statuses_.fetch());
    EXPECT_FALSE(statuses_.isLoading());
    EXPECT_EQ(statuses_.statuses().value(key), QStringLiteral("Approved"));
    EXPECT_TRUE(log_.contains(QStringLiteral("❌ [CustomView] Failed to fetch upload statuses: ")));
}

class CustomBackgroundImageLoaderTest : public OwnFixture {
protected:
    std::optional<QUrl> pictureURL() const
    {
        return CustomBackgroundImageLoader::backgroundURL(catalogue_.config().backendBaseUrl.host() + QLatin1Char(':')
            + QString::number(catalogue_.config().backendBaseUrl.port()));
    }
    int pictureRequests() { return catalogue_.server().requestCount(QStringLiteral("/custom_page_bg.webp")); }

    WallpaperImageCache cache_{temp_.file(QStringLiteral("images"))};
    CustomBackgroundImageLoader loader_{Http::shared(), cache_};
};

TEST_F(CustomBackgroundImageLoaderTest, FetchesOnceRetriesAfterAFailureAndClears)
{
    loader_.load(std::nullopt);
    EXPECT_EQ(pictureRequests(), 0);

    // The fault lasts one request, so only the first fetch gets 404.
    catalogue_.server().setFault(QStringLiteral("/custom_page_bg.webp"), samplecatalogue::Fault{.status = 404, .times = 1});
    loader_.load(pictureURL());
    ASSERT_EVENTUALLY(!loader_.isLoading(), kHungMs);
    EXPECT_TRUE(loader_.image().isNull());
    EXPECT_TRUE(log_.contains(QStringLiteral("Custom background image load failed: The server answered with status 404")));

    loader_.load(pictureURL()); // the same address again: tried anew
    ASSERT_EVENTUALLY(!loader_.image().isNull(), kHungMs);
    loader_.load(pictureURL());
    // Two requests: the failed one and the one that succeeded; the repeated load reused the
    // picture.
    EXPECT_EQ(pictureRequests(), 2);

    loader_.load(std::nullopt);
    EXPECT_TRUE(loader_.image().isNull());
    CustomBackgroundImageLoader second(Http::shared(), cache_);
    second.load(pictureURL());
    EXPECT_FALSE(second.image().isNull()) << "answered from the image cache";
    EXPECT_EQ(pictureRequests(), 2);
}

TEST_F(CustomBackgroundImageLoaderTest, AStoredPictureIsDecodedOnAWorker)
{
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(Qt::green);
    // A second cache over the same folder stands for an earlier run; waiting for its writes puts
    // the file on disk before the load.
    WallpaperImageCache earlierRun(cache_.baseDirectory());
    earlierRun.store(picture, *pictureURL());
    earlierRun.waitForDiskWrites();

    // Holds the worker threads, so a decode sent to a worker cannot finish until release.
    HeldWorkerPool workers;
    loader_.load(pictureURL());
    EXPECT_TRUE(loader_.image().isNull()) << "decoded on the GUI thread";
    workers.release();
    ASSERT_EVENTUALLY(!loader_.image().isNull(), kHungMs);
    EXPECT_EQ(loader_.image().pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(pictureRequests(), 0);
}

} // namespace
