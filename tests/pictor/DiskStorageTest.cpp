/*
 * Exercises DiskStorage against a temporary folder and a manual clock. It covers how keys become
 * file names, and how store and value set and renew the file dates, with the access date as the
 * last use and the modification date as the expiry. It also covers how expired and oversized
 * entries are swept, and what happens when the folder is missing, cannot be made or is shared.
 * Each storage is built through the fixture, which waits for the initial folder scan, so reads see
 * the name set that scan found. Dates are compared in whole seconds through fileDates and
 * secondsOf, and the clock only moves when a test advances it, so expiry and oldest-first ordering
 * are deterministic.
 */
#include "CacheTestSupport.h"

#include "pictor/cache/DiskStorage.h"
#include "pictor/cache/KeyHashing.h"
#include "pictor/core/PictorError.h"
#include "support/Eventually.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace pictor;

namespace {

// Fixture owning a temporary base folder and one manual clock that every storage it makes reads,
// so advancing the clock ages all of them together.
class DiskStorageTest : public ::testing::Test {
protected:
    // A sizeLimit of 0 means no trimming, as the noLimit trimming row shows; the storage name is
    // always "test", which is what folder() expects.
    DiskStorageConfig config(uint64_t sizeLimit = 0) const
    {
        DiskStorageConfig result(QStringLiteral("test"), sizeLimit, temp.path());
        result.clock = clock.clock();
        return result;
    }
    // Polls isScanFinished for up to 5000 ms before handing the storage out, because reads are
    // gated by the names the scan listed and a test racing the scan would see spurious misses.
    std::shared_ptr<DiskStorage> make(DiskStorageConfig settings)
    {
        auto storage = DiskStorage::create(std::move(settings), true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return storage->isScanFinished(); }, 5000));
        return storage;
    }
    std::shared_ptr<DiskStorage> make(uint64_t sizeLimit = 0) { return make(config(sizeLimit)); }
    // Path every storage built from config() writes into: a fixed prefix plus the name "test"
    // under the temporary base.
    QString folder() const { return temp.path() + "/com.quillmoth.Pictor.ImageCache.test"; }

    QTemporaryDir temp;
    ManualClock clock;
};

// One naming row: hashing on or off, extension taken from the key or not, an optional configured
// extension, the key, an optional extension forced per call, and the expected name.
struct NamingCase {
    const char* name;
    bool hashed;
    bool autoExtension;
    std::optional<QString> pathExtension;
    QString key;
    std::optional<QString> forced;
    // "#" stands for the key's SHA-256.
    QString expected;
};

class DiskStorageNaming : public DiskStorageTest, public ::testing::WithParamInterface<NamingCase> {};

// Checks the bare name and also that cacheFilePath places each row's file directly in the storage
// folder, even for keys holding slashes or dot-dot.
TEST_P(DiskStorageNaming, FileNameOfKey)
{
    const NamingCase& c = GetParam();
    DiskStorageConfig settings = config();
    settings.usesHashedFileName = c.hashed;
    settings.autoExtAfterHashedFileName = c.autoExtension;
    settings.pathExtension = c.pathExtension;
    auto storage = make(settings);
    // For example the autoExtension row expects sha256("a/b/photo.png") followed by ".png".
    QString expected = c.expected;
    expected.replace("#", pt::sha256(c.key));
    EXPECT_EQ(storage->fileName(c.key, c.forced), expected);
    EXPECT_EQ(QFileInfo(storage->cacheFilePath(c.key, c.forced)).absolutePath(), folder());
}

// An automatic extension is the text after the last dot, ignoring an "@processor" suffix. It is
// refused if it contains a slash or is nine letters long. A configured pathExtension beats it, a
// forced one beats both, and an empty forced one still leaves the dot. Unhashed names are the key
// with slashes, a leading dot, percent and NUL escaped; the empty key becomes "%".
INSTANTIATE_TEST_SUITE_P(
    Keys, DiskStorageNaming,
    ::testing::Values(
        NamingCase {"hashedNoExtension", true, false, {}, "a/b/photo.png", {}, "#"},
        NamingCase {"autoExtension", true, true, {}, "a/b/photo.png", {}, "#.png"},
        NamingCase {"autoExtensionIgnoresProcessor", true, true, {}, "photo.png@round", {}, "#.png"},
        NamingCase {"noDotNoExtension", true, true, {}, "photo", {}, "#"},
        NamingCase {"extensionWithSlashRefused", true, true, {}, "a.b/c", {}, "#"},
        NamingCase {"longExtensionRefused", true, true, {}, "a.abcdefghi", {}, "#"},
        NamingCase {"pathExtensionBeatsAuto", true, true, QString("jpg"), "p.png", {}, "#.jpg"},
        NamingCase {"forcedBeatsPathExtension", true, true, QString("jpg"), "p.png", QString("webp"), "#.webp"},
        NamingCase {"emptyForcedKeepsTheDot", true, false, {}, "p", QString(""), "#."},
        NamingCase {"unhashedIsTheKey", false, true, {}, "photo.png", {}, "photo.png"},
        NamingCase {"unhashedSlashesEscaped", false, false, {}, "../../etc/passwd", {}, "%2E.%2F..%2Fetc%2Fpasswd"},
        NamingCase {"unhashedDotDot", false, false, {}, "..", {}, "%2E."},
        NamingCase {"unhashedPercentAndNul", false, false, {}, QString("a%b") + QChar(0), {}, "a%25b%00"},
        NamingCase {"unhashedEmpty", false, false, {}, "", {}, "%"},
        NamingCase {"forcedExtensionCannotClimb", true, false, {}, "k", QString("/../x"), "#.%2F..%2Fx"}),
    [](const auto& row) { return std::string(row.param.name); });

// With no base folder and false passed to create, the folder lands under userCachesDirectory with
// the same prefix-plus-name pattern.
TEST_F(DiskStorageTest, DefaultFolderIsUnderTheUserCaches)
{
    auto storage = DiskStorage::create(DiskStorageConfig("avatars", 0), false);
    EXPECT_EQ(storage->directoryPath(), DiskStorage::userCachesDirectory() + "/com.quillmoth.Pictor.ImageCache.avatars");
}

// Advancing 0.3 s makes the time fractional, so rounding up shows: if now reads 100.3 s the access
// date is 101 and the expiry 161.
TEST_F(DiskStorageTest, StoreWritesTheBytesWithAccessAndExpiryDates)
{
    auto storage = make();
    clock.advance(0.3);
    storage->store("bytes", "k", StorageExpiration::seconds(60));
    const QString path = storage->cacheFilePath("k");
    // Whole seconds rounded up. (Read the dates first: a plain read may move the access time.)
    EXPECT_EQ(fileDates(path), (FileDates {secondsOf(clock.now()) + 1, secondsOf(clock.now()) + 61}));
    EXPECT_EQ(storage->value("k", std::nullopt, ExpirationExtending::none()), "bytes");
    EXPECT_EQ(fileDates(path).access, secondsOf(clock.now()) + 1) << "the cache's own reads leave it";
    // Hidden files are listed too, so a leftover temporary from the write would make the count 2.
    EXPECT_TRUE(QDir(folder()).entryList(QDir::Hidden | QDir::Files).size() == 1) << "no temporary file left";
}

// Three keys stored at one moment are read 30 s later under three renewal policies. cacheTime sets
// access to the read time and expiry to read + the stored 60 s. none keeps both dates as stored.
// An explicit 5 s sets the expiry to read + 5.
TEST_F(DiskStorageTest, ReadsRenewTheDatesAsAsked)
{
    auto storage = make();
    storage->store("x", "cacheTime", StorageExpiration::seconds(60));
    storage->store("x", "none", StorageExpiration::seconds(60));
    storage->store("x", "other", StorageExpiration::seconds(60));
    const FileDates stored = fileDates(storage->cacheFilePath("none"));
    clock.advance(30);
    const int64_t read = secondsOf(clock.now());
    ASSERT_TRUE(storage->value("cacheTime", std::nullopt, ExpirationExtending::cacheTime()));
    ASSERT_TRUE(storage->value("none", std::nullopt, ExpirationExtending::none()));
    ASSERT_TRUE(storage->value("other", std::nullopt, ExpirationExtending::expirationTime(StorageExpiration::seconds(5))));
    // The final check on "none" shows that neither isCached nor a read with the none policy moves
    // its dates.
    ASSERT_TRUE(storage->isCached("none"));
    // A renewal may land after value returns, so the expiry of "other" is polled for up to kHungMs
    // before the direct date checks below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileDates(storage->cacheFilePath("other")).modification == read + 5; }, kHungMs));
    EXPECT_EQ(fileDates(storage->cacheFilePath("cacheTime")), (FileDates {read, read + 60}));
    EXPECT_EQ(fileDates(storage->cacheFilePath("none")), stored);
}

// A key stored already expired leaves no file at all. A file past its expiry reads as a miss but
// stays on disk until removeExpiredValues, which returns exactly the removed paths.
TEST_F(DiskStorageTest, ExpiredFilesAreMissesUntilTheSweepRemovesThem)
{
    auto storage = make();
    storage->store("old", "old", StorageExpiration::seconds(10));
    storage->store("new", "new", StorageExpiration::never());
    // An empty subfolder in the cache folder checks that the sweep leaves directories alone.
    QDir(folder()).mkdir("sub");
    storage->store("gone", "gone", StorageExpiration::expired());
    EXPECT_FALSE(QFile::exists(storage->cacheFilePath("gone")));
    clock.advance(20);
    EXPECT_FALSE(storage->value("old", std::nullopt, ExpirationExtending::cacheTime()));
    EXPECT_TRUE(QFile::exists(storage->cacheFilePath("old")));
    EXPECT_EQ(storage->removeExpiredValues(), QStringList {storage->cacheFilePath("old")});
    EXPECT_TRUE(storage->value("new", std::nullopt, ExpirationExtending::none()));
    EXPECT_TRUE(QDir(folder() + "/sub").exists()) << "folders are never expired";
}

// One trimming row: the limit, the sizes of files stored one second apart, and the indexes
// expected to be removed, in removal order.
struct TrimCase {
    const char* name;
    uint64_t limit;
    std::vector<int> sizes;
    // Files removed, by index; file i was last accessed at i seconds.
    QList<int> removed;
};

class DiskStorageTrimming : public DiskStorageTest, public ::testing::WithParamInterface<TrimCase> {};

// The 5000-byte hidden file would push even the belowTheLimit row over 1000 if it counted, so it
// must be neither counted nor removed.
TEST_P(DiskStorageTrimming, LeastRecentlyAccessedFirstDownToHalfTheLimit)
{
    const TrimCase& c = GetParam();
    auto storage = make(c.limit);
    for (int i = 0; i < int(c.sizes.size()); ++i) {
        storage->store(QByteArray(c.sizes[i], 'x'), QString::number(i));
        clock.advance(1);
    }
    writeBytes(folder() + "/.hidden", QByteArray(5000, 'h'));
    QStringList expected;
    for (const int i : c.removed)
        expected.append(storage->cacheFilePath(QString::number(i)));
    EXPECT_EQ(storage->removeSizeExceededValues(), expected);
    EXPECT_TRUE(QFile::exists(folder() + "/.hidden"));
}

// Trimming starts when the total reaches the limit and removes the oldest files until at most half
// is left. 4×250 = 1000 reaches it, and removing files 0 and 1 leaves 500. A total of 999 stays
// below. A limit of 0 never trims. 900+100+100 = 1100, and dropping the oldest 900-byte file
// leaves 200 ≤ 500, so only file 0 goes.
INSTANTIATE_TEST_SUITE_P(
    Limits, DiskStorageTrimming,
    ::testing::Values(TrimCase {"atTheLimit", 1000, {250, 250, 250, 250}, {0, 1}},
                      TrimCase {"belowTheLimit", 1000, {250, 250, 250, 249}, {}},
                      TrimCase {"noLimit", 0, {5000, 5000}, {}},
                      TrimCase {"bigFileFirst", 1000, {900, 100, 100}, {0}}),
    [](const auto& row) { return std::string(row.param.name); });

// 300 bytes of entry plus 200 in a subfolder file gives 500; the 1000-byte hidden file is left
// out.
TEST_F(DiskStorageTest, TotalSizeCountsSubfoldersButNotHiddenFiles)
{
    auto storage = make();
    storage->store(QByteArray(300, 'a'), "a");
    QDir(folder()).mkdir("sub");
    writeBytes(folder() + "/sub/inner", QByteArray(200, 'b'));
    writeBytes(folder() + "/.hidden", QByteArray(1000, 'c'));
    EXPECT_EQ(storage->totalSize(), 500u);
}

// A later storage on the same folder learns names from its scan. "before" is readable. A file
// written behind its back under "foreign" is a miss because the scan never listed it. A key stored
// after the scan reads at once.
TEST_F(DiskStorageTest, ScanNamesGateReadsAndStoresDuringTheScanAreKept)
{
    {
        // Destroyed at the closing brace before the second storage is made, so only the file it
        // left behind carries over.
        auto first = make();
        first->store("x", "before");
    }
    auto storage = make();
    ASSERT_TRUE(storage->maybeCached());
    writeBytes(storage->cacheFilePath("foreign"), "y");
    EXPECT_FALSE(storage->value("foreign", std::nullopt, ExpirationExtending::none())) << "not known to the scan";
    EXPECT_TRUE(storage->value("before", std::nullopt, ExpirationExtending::none()));
    storage->store("z", "after");
    EXPECT_TRUE(storage->value("after", std::nullopt, ExpirationExtending::none()));
}

// A regular file where the folder should be makes createPreparingDirectory throw
// cannotCreateDirectory. create still returns a storage, but it reports not ready and throws
// diskStorageIsNotReady from both store and value.
TEST_F(DiskStorageTest, FolderThatCannotBeMadeLeavesAStorageThatRefuses)
{
    writeBytes(temp.path() + "/file", "f");
    DiskStorageConfig settings = config();
    settings.directory = temp.path() + "/file";
    try {
        DiskStorage::createPreparingDirectory(settings);
        FAIL() << "no error";
    } catch (const PictorError& error) {
        EXPECT_EQ(error.reason(), PictorError::Reason::cannotCreateDirectory);
    }
    auto storage = DiskStorage::create(settings, true);
    EXPECT_FALSE(storage->isStorageReady());
    for (auto operation : {std::function<void()>([&] { storage->store("x", "k"); }),
                           std::function<void()>([&] { storage->value("k", std::nullopt, ExpirationExtending::none()); })}) {
        try {
            operation();
            ADD_FAILURE() << "no error";
        } catch (const PictorError& error) {
            EXPECT_EQ(error.reason(), PictorError::Reason::diskStorageIsNotReady);
        }
    }
}

// Deleting the folder under a live storage turns reads into misses without throwing, and the next
// store makes the folder again before writing.
TEST_F(DiskStorageTest, RemovedFolderIsMadeAgainByTheNextStore)
{
    auto storage = make();
    storage->store("x", "k");
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    EXPECT_FALSE(storage->value("k", std::nullopt, ExpirationExtending::none()));
    storage->store("y", "k");
    EXPECT_EQ(storage->value("k", std::nullopt, ExpirationExtending::none()), "y");
}

TEST_F(DiskStorageTest, RemoveAllNeverDeletesTheBaseFolder)
{
    writeBytes(temp.path() + "/other-program", "keep");
    DiskStorageConfig settings = config();
    // This block makes the storage folder the shared temporary base itself, so removeAll must
    // throw rather than delete the neighbouring program's file.
    settings.cachePathBlock = [](const QString& base, const QString&) { return base; };
    auto storage = make(settings);
    EXPECT_THROW(storage->removeAll(), std::system_error);
    EXPECT_TRUE(QFile::exists(temp.path() + "/other-program"));

    auto own = make();
    own->store("x", "k");
    own->removeAll();
    EXPECT_TRUE(QDir(folder()).isEmpty());
    EXPECT_TRUE(QFile::exists(temp.path() + "/other-program"));
}

// For each of the three climbing names, directoryPath must stay under base/. removeAll then either
// clears that folder or refuses, and the victim one level up survives either way.
TEST_F(DiskStorageTest, NameThatClimbsOutOfTheBaseStaysInsideAndClearingKeepsOthersFiles)
{
    QDir(temp.path()).mkdir("base");
    writeBytes(temp.path() + "/victim", "keep");
    for (const QString name : {"x/../../victim", "../..", "a/../../../victim"}) {
        DiskStorageConfig settings(name, 0, temp.path() + "/base");
        settings.clock = clock.clock();
        auto storage = make(settings);
        EXPECT_TRUE(storage->directoryPath().startsWith(temp.path() + "/base/")) << storage->directoryPath().toStdString();
        try {
            storage->removeAll();
        } catch (const std::system_error&) {
            // Refusing is as good as clearing its own folder.
        }
        EXPECT_TRUE(QFile::exists(temp.path() + "/victim")) << name.toStdString();
    }
}

// The other program's read is simulated by moving only the access date; UTIME_OMIT leaves the
// expiry date untouched.
TEST_F(DiskStorageTest, ReadsByOtherProgramsDoNotShortenARenewedLife)
{
    auto storage = make();
    storage->store("x", "k", StorageExpiration::seconds(3600));
    const QString path = storage->cacheFilePath("k");
    clock.advance(3);
    // Another program reads the file 3 s later: its access time moves, as a read may move it.
    const struct timespec times[2] = {{time_t(secondsOf(clock.now())), 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    clock.advance(10);
    const int64_t read = secondsOf(clock.now());
    // The expected expiry is read + 3600, the life given at store time, not read + 3597, the gap
    // between the moved access date and the old expiry.
    ASSERT_TRUE(storage->value("k", std::nullopt, ExpirationExtending::cacheTime()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileDates(path).access == read; }, kHungMs));
    EXPECT_EQ(fileDates(path).modification, read + 3600) << "renewed by the life it was stored with";
}

// Temporaries with the .pictor- prefix are removed by the expired sweep only when no exclusive
// flock is held on them. Neither temporary counts as a removed entry, and the real entry survives.
TEST_F(DiskStorageTest, CleanRemovesTemporariesOfDeadWritesButNotOfLiveOnes)
{
    auto storage = make();
    storage->store("x", "k");
    writeBytes(folder() + "/.pictor-dead01", "half a file");
    writeBytes(folder() + "/.pictor-live01", "being written");
    QFile live(folder() + "/.pictor-live01");
    ASSERT_TRUE(live.open(QIODevice::ReadOnly));
    // Holding LOCK_EX marks this temporary as belonging to a write still in progress.
    ASSERT_EQ(::flock(live.handle(), LOCK_EX), 0);
    EXPECT_TRUE(storage->removeExpiredValues().isEmpty()) << "temporaries are no cache entries";
    EXPECT_FALSE(QFile::exists(folder() + "/.pictor-dead01"));
    EXPECT_TRUE(QFile::exists(folder() + "/.pictor-live01"));
    EXPECT_TRUE(storage->value("k", std::nullopt, ExpirationExtending::none()));
}

// The store must succeed and read back whole even though a clean runs in the middle of its write,
// so a writer's own temporary survives the sweep.
TEST_F(DiskStorageTest, ACleanDuringAWriteLeavesTheWriteWhole)
{
    DiskStorageConfig settings = config();
    std::shared_ptr<DiskStorage> storage;
    bool cleaned = false;
    // The clock is read while the file is written: a clean then (another cache on the same folder)
    // meets the temporary file.
    settings.clock = [&, now = clock.clock()] {
        const QStringList temporaries = QDir(folder()).entryList({QStringLiteral(".pictor-*")}, QDir::Files | QDir::Hidden);
        if (!cleaned && storage && !temporaries.isEmpty()) {
            cleaned = true;
            storage->removeExpiredValues(now());
        }
        return now();
    };
    storage = make(settings);
    ASSERT_NO_THROW(storage->store("whole", "k"));
    EXPECT_TRUE(cleaned);
    EXPECT_EQ(storage->value("k", std::nullopt, ExpirationExtending::none()), QByteArray("whole"));
}

} // namespace
