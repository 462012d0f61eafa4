/*
 * Checks ImageCache across memory and disk: where a hit comes from and how a disk hit moves into
 * memory, how processor identifiers extend keys, how store and removal complete, and what the
 * lookup options do. It also checks the disk clean that removes expired files, trims for size and
 * announces the removed names through ImageCacheNotifications. Tests share the fixture's cache and
 * manual clock, wait for tasks with waitForTask and poll callbacks with qWaitFor.
 */
#include "ImageCacheFixture.h"

#include "pictor/cache/DefaultCacheSerializer.h"
#include "pictor/cache/ImageCacheNotifications.h"
#include "pictor/processing/ImageProcessor.h"
#include "pictor/retrieval/PictorOptionsInfoItem.h"
#include "support/Eventually.h"
#include "support/TaskWait.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QThread>

using namespace pictor;

namespace {

// A processor that only names itself, for keys with an identifier.
class NamedProcessor : public ImageProcessor {
public:
    explicit NamedProcessor(QString name) : name_(std::move(name)) {}
    QString identifier() const override { return name_; }
    // Never produces an image; only its identifier matters to these tests.
    std::optional<Image> process(const ImageProcessItem&, const PictorParsedOptionsInfo&) const override { return std::nullopt; }

private:
    QString name_;
};

// Options carrying one NamedProcessor, so a lookup with them uses the key "k@" followed by the
// identifier.
PictorParsedOptionsInfo withProcessor(const QString& identifier)
{
    return PictorParsedOptionsInfo(QList<PictorOptionsInfoItem> {PictorOptionsInfoItem::processor(std::make_shared<NamedProcessor>(identifier))});
}

using ImageCacheTest = ImageCacheFixture;

// The first lookup after storing hits memory. Once memory is cleared it reads the 40×30 picture
// from disk and keeps it, so the next type is memory.
TEST_F(ImageCacheTest, DiskHitComesBackIntoMemory)
{
    ASSERT_TRUE(storeAndWait(picture(), "k").diskCacheResult.isSuccess());
    EXPECT_EQ(waitForTask(cache->retrieveImageAsync("k")).cacheType(), CacheType::memory);
    cache->clearMemoryCache();
    EXPECT_EQ(cache->imageCachedType("k"), CacheType::disk);
    const ImageCacheResult fromDisk = waitForTask(cache->retrieveImageAsync("k"));
    ASSERT_EQ(fromDisk.cacheType(), CacheType::disk);
    EXPECT_EQ(fromDisk.image()->bitmap().size(), QSize(40, 30));
    EXPECT_EQ(cache->imageCachedType("k"), CacheType::memory);
}

// An image stored under processor "p" lives at "k@p". Plain "k" misses in memory and in
// imageCachedType, and the disk lookup finds it only with the same processor; an empty identifier
// leaves the key unchanged.
TEST_F(ImageCacheTest, ProcessorIdentifierExtendsTheKeyInMemoryAndOnDisk)
{
    waitForTask(cache->storeAsync(picture(), std::nullopt, "k", "p", std::nullopt, DefaultCacheSerializer::shared()));
    EXPECT_EQ(ImageCache::computedKey("k", "p"), "k@p");
    EXPECT_EQ(ImageCache::computedKey("k", ""), "k");
    EXPECT_TRUE(QFile::exists(cache->cachePath("k", "p")));
    EXPECT_TRUE(cache->retrieveImageInMemoryCache("k", withProcessor("p")));
    EXPECT_FALSE(cache->retrieveImageInMemoryCache("k", PictorParsedOptionsInfo()));
    EXPECT_EQ(cache->imageCachedType("k"), CacheType::none);
    cache->clearMemoryCache();
    EXPECT_EQ(waitForTask(cache->retrieveImageAsync("k", withProcessor("p"))).cacheType(), CacheType::disk);
}

// With the disk flag false, the untouch-queue completion runs before store returns and reports
// success though no file is written.
TEST_F(ImageCacheTest, MemoryOnlyStoreCompletesAtOnceWithoutAFile)
{
    bool done = false;
    PictorParsedOptionsInfo options;
    options.callbackQueue = CallbackQueue::untouch();
    cache->store(picture(), std::nullopt, "k", options, false, [&](CacheStoreResult result) {
        done = result.diskCacheResult.isSuccess();
    });
    EXPECT_TRUE(done);
    EXPECT_FALSE(QFile::exists(cache->cachePath("k")));
    EXPECT_EQ(cache->imageCachedType("k"), CacheType::memory);
}

// An image with an empty QImage cannot be serialized: the store throws cannotSerializeImage, yet
// the image is still kept in memory.
TEST_F(ImageCacheTest, UnserializableImageStaysInMemoryAndTheStoreThrows)
{
    try {
        waitForTask(cache->storeAsync(Image(QImage(), QSizeF(4, 4)), std::nullopt, "k", PictorParsedOptionsInfo()));
        FAIL() << "no error";
    } catch (const PictorError& error) {
        EXPECT_EQ(error.reason(), PictorError::Reason::cannotSerializeImage);
    }
    EXPECT_EQ(cache->imageCachedType("k"), CacheType::memory);
}

// Encoded bytes go straight to disk and memory stays empty. cacheFileURLIfOnDisk gives the path
// for a stored key and nothing for an absent one.
TEST_F(ImageCacheTest, StoreToDiskLeavesMemoryAlone)
{
    waitForTask(cache->storeToDiskAsync(testimages::encoded(testimages::quadrants(QSize(8, 8)), "png"), "k"));
    EXPECT_EQ(cache->imageCachedType("k"), CacheType::disk);
    EXPECT_EQ(cache->cacheFileURLIfOnDisk("k"), cache->cachePath("k"));
    EXPECT_FALSE(cache->cacheFileURLIfOnDisk("other"));
}

// fromMemoryCacheOrRefresh turns a disk-only entry into a miss. loadDiskFileSynchronously with the
// untouch queue delivers inside the call. A retrieveImage with a null completion does not load the
// entry into memory.
TEST_F(ImageCacheTest, LookupOptions)
{
    storeAndWait(picture(), "k");
    cache->clearMemoryCache();

    PictorParsedOptionsInfo memoryOnly;
    memoryOnly.fromMemoryCacheOrRefresh = true;
    EXPECT_EQ(waitForTask(cache->retrieveImageAsync("k", memoryOnly)).cacheType(), CacheType::none);

    PictorParsedOptionsInfo synchronous;
    synchronous.loadDiskFileSynchronously = true;
    std::optional<Image> image;
    cache->retrieveImageInDiskCache("k", synchronous, CallbackQueue::untouch(), [&](auto result) { image = result.value(); });
    EXPECT_TRUE(image) << "delivered before the call returned";

    cache->retrieveImage("k", synchronous, CallbackQueue::untouch(), nullptr);
    EXPECT_EQ(cache->imageCachedType("k"), CacheType::disk) << "a lookup without completion reads nothing";
}

// The 10 s memory expiration has passed at 11 s, while the disk entry is still valid, so the entry
// reports disk.
TEST_F(ImageCacheTest, ExpiredInMemoryButOnDiskIsOnDisk)
{
    PictorParsedOptionsInfo options;
    options.memoryCacheExpiration = StorageExpiration::seconds(10);
    storeAndWait(picture(), "k", options);
    clock.advance(11);
    EXPECT_EQ(cache->imageCachedType("k"), CacheType::disk);
}

// The options ask for the untouch queue, yet the coroutine must resume after co_await on the
// application's main thread.
TEST_F(ImageCacheTest, AwaitedLookupResumesOnTheMainThread)
{
    storeAndWait(picture(), "k");
    cache->clearMemoryCache();
    QThread* resumedOn = nullptr;
    waitForTask([](std::shared_ptr<ImageCache> c, QThread*& thread) -> QCoro::Task<> {
        PictorParsedOptionsInfo options;
        options.callbackQueue = CallbackQueue::untouch();
        co_await c->retrieveImageAsync("k", options);
        thread = QThread::currentThread();
    }(cache, resumedOn));
    EXPECT_EQ(resumedOn, QCoreApplication::instance()->thread());
}

// A removal with both flags false changes nothing and completes with no error. The full removal
// clears the entry, and removing it again fails with no_such_file_or_directory.
TEST_F(ImageCacheTest, RemovalReportsTheFileSystemError)
{
    bool untouched = false;
    storeAndWait(picture(), "k");
    cache->removeImage("k", "", std::nullopt, false, false, CallbackQueue::untouch(), [&](std::exception_ptr error) { untouched = !error; });
    EXPECT_TRUE(untouched);
    EXPECT_EQ(cache->imageCachedType("k"), CacheType::memory);
    waitForTask(cache->removeImageAsync("k"));
    EXPECT_EQ(cache->imageCachedType("k"), CacheType::none);
    try {
        waitForTask(cache->removeImageAsync("k"));
        FAIL() << "no error";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
}

// clearCache empties memory at once. After clearDiskCacheAsync the folder still exists but holds
// nothing, so its size is 0.
TEST_F(ImageCacheTest, ClearCacheEmptiesMemoryAtOnceAndTheFolderLater)
{
    storeAndWait(picture(), "k");
    cache->clearCache();
    EXPECT_FALSE(cache->retrieveImageInMemoryCache("k", PictorParsedOptionsInfo()));
    waitForTask(cache->clearDiskCacheAsync());
    EXPECT_EQ(cache->imageCachedType("k"), CacheType::none);
    EXPECT_TRUE(QDir(cache->diskStorage()->directoryPath()).exists());
    EXPECT_EQ(waitForTask(cache->diskStorageSize()), 0u);
}

// The fixture cache is replaced by "sized", 1000 bytes, beside another cache on "test". Two
// 100-byte files expire at 5 s, a 900-byte file comes at 1 s, a 100-byte one at 2 s, and the clock
// ends at 12 s. The clean drops both expired files in either order, leaving 1000 at the limit,
// then trims big, leaving 100. One notification, sent before the completion runs, names the
// cleaning cache and the three file names.
TEST_F(ImageCacheTest, CleanAnnouncesExpiredThenTrimmedFilesFromTheCleaningCache)
{
    auto other = make("test", 0);
    cache = make("sized", 1000);
    const auto disk = cache->diskStorage();
    disk->store(QByteArray(100, 'a'), "expired1", StorageExpiration::seconds(5));
    disk->store(QByteArray(100, 'b'), "expired2", StorageExpiration::seconds(5));
    clock.advance(1);
    disk->store(QByteArray(900, 'c'), "big");
    clock.advance(1);
    disk->store(QByteArray(100, 'd'), "recent");
    clock.advance(10);
    QSignalSpy spy(&ImageCacheNotifications::shared(), &ImageCacheNotifications::didCleanDiskCache);
    bool notifiedBeforeCompletion = false;
    cache->cleanExpiredDiskCache([&] { notifiedBeforeCompletion = spy.count() == 1; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifiedBeforeCompletion; }, kHungMs));
    EXPECT_EQ(spy.at(0).at(0).value<ImageCache*>(), cache.get());
    const QStringList names = spy.at(0).at(1).toMap().value(ImageCacheNotifications::cleanedHashKey()).toStringList();
    const QStringList expected {disk->fileName("expired1"), disk->fileName("expired2"), disk->fileName("big")};
    EXPECT_EQ(QSet<QString>(names.begin(), names.begin() + 2), QSet<QString>(expected.begin(), expected.begin() + 2));
    EXPECT_EQ(names.value(2), expected[2]);
    EXPECT_TRUE(cache->isCached("recent"));

    // The other cache finds nothing to remove, so no second notification is posted.
    waitForTask(other->cleanExpiredCacheAsync());
    EXPECT_EQ(spy.count(), 1) << "nothing removed, nothing announced";
}

// 400 + 700 = 1100 is over the limit, but once the expired 700 bytes go, 400 is under 1000, so
// "old" is kept.
TEST_F(ImageCacheTest, CleanRemovesExpiredFilesBeforeTrimmingForSize)
{
    cache = make("sized", 1000);
    const auto disk = cache->diskStorage();
    disk->store(QByteArray(400, 'a'), "old");
    clock.advance(1);
    disk->store(QByteArray(700, 'b'), "expiring", StorageExpiration::seconds(5));
    clock.advance(10);
    bool cleaned = false;
    cache->cleanExpiredDiskCache([&] { cleaned = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return cleaned; }, kHungMs));
    // Without the expired file the folder is under its limit: nothing live is trimmed.
    EXPECT_TRUE(cache->isCached("old"));
}

// Only the change to inactive starts a clean; the active state posts nothing, and the notification
// names this cache.
TEST_F(ImageCacheTest, LeavingTheActiveStateCleansExpiredFiles)
{
    cache->diskStorage()->store("x", "old", StorageExpiration::seconds(5));
    clock.advance(10);
    QCoreApplication::processEvents(); // the observer is registered on a later turn
    QSignalSpy spy(&ImageCacheNotifications::shared(), &ImageCacheNotifications::didCleanDiskCache);
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    emit app->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(spy.count(), 0);
    emit app->applicationStateChanged(Qt::ApplicationInactive);
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 1; }, kHungMs));
    EXPECT_EQ(spy.at(0).at(0).value<ImageCache*>(), cache.get());
}

TEST_F(ImageCacheTest, EmptyNameIsRefused)
{
    EXPECT_THROW(ImageCache::create(QString()), std::invalid_argument);
}

// Two caches of one name get one folder but distinct I/O queue labels sharing a common prefix. A
// file one of them stores after the other's scan stays unknown to the other.
TEST_F(ImageCacheTest, TwoCachesOfOneNameShareTheFolderNotTheQueue)
{
    auto second = make("test");
    EXPECT_EQ(second->diskStorage()->directoryPath(), cache->diskStorage()->directoryPath());
    EXPECT_NE(second->ioQueueLabel(), cache->ioQueueLabel());
    EXPECT_TRUE(cache->ioQueueLabel().startsWith("com.quillmoth.Pictor.ImageCache.ioQueue."));
    storeAndWait(picture(), "k");
    EXPECT_EQ(second->imageCachedType("k"), CacheType::none) << "a file stored after its listing is unknown to the other cache";
}

} // namespace
