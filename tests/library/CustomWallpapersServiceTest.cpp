/*
 * Tests CustomWallpapersService, which keeps an ordered list of custom wallpaper records in the
 * user defaults and their video files in a folder under a support directory. The fixture's restart
 * destroys the service, reopens the defaults and builds a new one, so checks after a restart see
 * only what was stored. The tests cover newest-first ordering and change signals, clearing the
 * cache, folder creation, an empty support path, removal of unfinished import files, and listing
 * again videos that no record names, including when their record was lost or cannot be read.
 */
#include "LibraryFixture.h"

#include "foundation/Paths.h"
#include "library/CustomWallpapersService.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <functional>

namespace {

class CustomWallpapersServiceTest : public LibraryFixture {
protected:
    CustomWallpapersService& restart(const QString& support = Paths::applicationSupport())
    {
        // The old service goes before the defaults are reopened, and the new one is built on the
        // reopened store, so it loads from what was saved.
        custom_.reset();
        reopenDefaults();
        custom_ = std::make_unique<CustomWallpapersService>(defaults(), support);
        return *custom_;
    }
    CustomWallpapersService& custom() { return *custom_; }

    void writeVideo(const QString& name)
    {
        QDir().mkpath(custom().folderPath());
        // Each file holds the same few bytes; the tests look only at file names.
        ASSERT_TRUE(writeBytes(custom().folderPath() + QLatin1Char('/') + name, "video"));
    }
    QStringList videos() const
    {
        // Only regular files are listed, sorted so comparisons do not depend on directory order.
        QStringList names = QDir(custom_->folderPath()).entryList(QDir::Files);
        names.sort();
        return names;
    }

    std::unique_ptr<CustomWallpapersService> custom_ =
        std::make_unique<CustomWallpapersService>(defaults(), Paths::applicationSupport());
};

TEST_F(CustomWallpapersServiceTest, NewestFirstAndEveryAssignmentAnnounced)
{
    EXPECT_TRUE(log_.contains(QStringLiteral("📁 [CustomWallpapersService] No custom wallpapers found, starting fresh")));
    QSignalSpy order(&custom(), &CustomWallpapersService::customOrderChanged);
    QSignalSpy records(&custom(), &CustomWallpapersService::customWallpapersChanged);
    custom().addCustomWallpaper(wallpaper(1, QStringLiteral("A")));
    custom().addCustomWallpaper(wallpaper(2, QStringLiteral("B")));
    custom().addCustomWallpaper(wallpaper(3, QStringLiteral("C")));
    // Three new keys give six signals, one order change and one record change for each.
    EXPECT_EQ(order.size() + records.size(), 6);
    // Re-adding key 1 moves it to the front and replaces its title. That adds three signals, two
    // for the order and one for the records, for a total of 9.
    custom().addCustomWallpaper(wallpaper(1, QStringLiteral("A2")));
    EXPECT_EQ(order.size() + records.size(), 9) << "moving a listed key is two assignments of the order";
    EXPECT_TRUE(log_.contains(QStringLiteral("📁 [CustomWallpapersService] Added custom wallpaper 1 (A2)")));

    restart();
    // The stored order is newest first, with the re-added key ahead of C and B.
    EXPECT_EQ(titles(custom().orderedCustomWallpapers()),
        (QStringList{QStringLiteral("A2"), QStringLiteral("C"), QStringLiteral("B")}));
    EXPECT_TRUE(log_.contains(QStringLiteral("📁 [CustomWallpapersService] Loaded 3 custom wallpapers from UserDefaults")));

    log_.clear();
    // A wallpaper without a key is refused, and the only trace is one warning.
    custom().addCustomWallpaper(wallpaper(std::nullopt));
    EXPECT_EQ(log_.lines(), QStringList{QStringLiteral("⚠️ [CustomWallpapersService] Cannot add wallpaper - key is nil")});
}

TEST_F(CustomWallpapersServiceTest, ClearingTheCacheDeletesOnlyTheListedVideos)
{
    // Two records, but only the first has a video, plus one file no record names. Clearing deletes
    // the listed key's file, saves the empty list and reports one deletion.
    custom().addCustomWallpaper(wallpaper(1111111111));
    custom().addCustomWallpaper(wallpaper(2222222222));
    writeVideo(QStringLiteral("1111111111.mp4"));
    writeVideo(QStringLiteral("unrelated.mp4"));
    log_.clear();

    custom().clearCustomWallpapersCache();
    EXPECT_EQ(log_.lines(),
        (QStringList{QStringLiteral("🗑️ [CustomWallpapersService] Deleted file: 1111111111.mp4"),
            QStringLiteral("💾 [CustomWallpapersService] Saved 0 custom wallpapers to UserDefaults"),
            QStringLiteral("🗑️ [CustomWallpapersService] Cleared all custom wallpapers"),
            QStringLiteral("🗑️ [CustomWallpapersService] Cleared custom wallpapers cache: deleted 1 file(s)")}));
    EXPECT_EQ(QDir(custom().folderPath()).entryList(QDir::Files), QStringList{QStringLiteral("unrelated.mp4")});
    EXPECT_TRUE(restart().orderedCustomWallpapers().isEmpty());
    EXPECT_TRUE(log_.contains(QStringLiteral("📁 [CustomWallpapersService] No custom wallpapers found, starting fresh")));
}

TEST_F(CustomWallpapersServiceTest, AMissingFolderIsCreatedAndAnUnknownSupportFolderChangesNothing)
{
    custom().addCustomWallpaper(wallpaper(5));
    EXPECT_TRUE(custom().clearCustomWallpapersCache());
    EXPECT_TRUE(QDir(custom().folderPath()).exists());
    // The folder the clear creates has no group-read, other-read or other-execute permission.
    EXPECT_EQ(QFileInfo(custom().folderPath()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
        QFile::Permissions()) << "the user's own videos are nobody else's to list";
    EXPECT_TRUE(log_.contains(QStringLiteral("🗑️ [CustomWallpapersService] Cleared custom wallpapers cache: deleted 0 file(s)")));

    restart().addCustomWallpaper(wallpaper(6));
    // With an empty support path the clear returns false and leaves the stored order [6] as it is.
    restart(QString());
    log_.clear();
    EXPECT_FALSE(custom().clearCustomWallpapersCache()) << "the caller learns that nothing was cleared";
    EXPECT_EQ(log_.lines(), QStringList{QStringLiteral("❌ [CustomWallpapersService] Could not access Application Support directory")});
    EXPECT_EQ(custom().customOrder(), QList<qint64>{6});
}

// Only the unfinished copies an import of this program leaves go; every other file stays,
// whatever it is named.
TEST_F(CustomWallpapersServiceTest, OnlyThisProgramsUnfinishedImportsAreRemoved)
{
    // Only a lowercase ".mp4.part" or ".mp4.previous.part" after a digit-only stem is removed. An
    // uppercase suffix, a non-digit stem, a missing ".mp4" or anything after ".part" keeps the
    // file.
    const struct {
        const char* name;
        bool stays;
    } files[] = {
        {"2222222222.mp4.part", false},
        {"2222222222.mp4.previous.part", false},
        {"1111111111.mp4", true},
        {"3333333333.MP4.PART", true},
        {"film.mp4.part", true},
        {"notes.part", true},
        {"4444444444.part", true},
        {"4444444444.mp4.part.mp4", true},
    };
    QStringList staying;
    for (const auto& file : files) {
        writeVideo(QString::fromUtf8(file.name));
        if (file.stays)
            staying.append(QString::fromUtf8(file.name));
    }
    staying.sort();
    log_.clear();

    custom().removeUnfinishedImports();
    EXPECT_EQ(videos(), staying);
    EXPECT_EQ(log_.lines(),
        (QStringList{QStringLiteral("🗑️ [CustomWallpapersService] Removed an unfinished import: 2222222222.mp4.part"),
            QStringLiteral("🗑️ [CustomWallpapersService] Removed an unfinished import: 2222222222.mp4.previous.part")}));
}

// A video under an import's final name that no record names is listed again, named from its
// file, newest first; no file goes, and nothing a record names is listed twice.
TEST_F(CustomWallpapersServiceTest, VideosNoRecordNamesAreListedAgainAndNoFileGoes)
{
    // Key 1111111111 is named by its key. The record for key 77 names 5555555555.mp4 through its
    // masterUrl, so that file is taken as named too.
    custom().addCustomWallpaper(wallpaper(1111111111, QStringLiteral("Listed")));
    // An uploaded copy's record may name its file by address only.
    WallpaperModel uploaded = wallpaper(77, QStringLiteral("Uploaded"));
    uploaded.masterUrl = QUrl::fromLocalFile(custom().folderPath() + QStringLiteral("/5555555555.mp4"));
    custom().addCustomWallpaper(uploaded);
    const QStringList files{QStringLiteral("1111111111.mp4"), QStringLiteral("5555555555.mp4"), QStringLiteral("2222222222.mp4"),
        QStringLiteral("4444444444.mp4.part"), QStringLiteral("holiday.mp4"), QStringLiteral("6666666666.MP4"),
        // Not the name the program gives key 33 (nor one it can delete as that key's): left alone.
        QStringLiteral("0033.mp4"), QStringLiteral("99999999999999999999.mp4")};
    for (const QString& file : files)
        writeVideo(file);
    log_.clear();

    // Of the files, only 2222222222.mp4 is taken. The uppercase extension, the leading zeros, the
    // 20-digit stem, the .part file and holiday.mp4 are all skipped, and no file is deleted.
    custom().adoptUnlistedVideos();
    // The adopted key goes to the front, ahead of 77 and 1111111111, and takes its key as its
    // title.
    EXPECT_EQ(custom().customOrder(), (QList<qint64>{2222222222, 77, 1111111111}));
    const WallpaperModel adopted = custom().customWallpapers().value(2222222222);
    EXPECT_EQ(adopted.title, QStringLiteral("2222222222"));
    EXPECT_EQ(adopted.masterUrl, QUrl::fromLocalFile(custom().folderPath() + QStringLiteral("/2222222222.mp4")));
    EXPECT_TRUE(log_.contains(QStringLiteral("📁 [CustomWallpapersService] Listed again a video no wallpaper named: 2222222222.mp4")));
    QStringList all = files;
    all.sort();
    EXPECT_EQ(videos(), all);

    // After a restart, adopting again finds the key stored and adds nothing.
    restart().adoptUnlistedVideos();
    EXPECT_EQ(custom().customOrder(), (QList<qint64>{2222222222, 77, 1111111111})) << "stored, and not listed twice";
}

// Whatever lost a video's record (the settings gone, a backup from before the import restored,
// the list emptied), the video is listed again at the next launch, never deleted.
TEST_F(CustomWallpapersServiceTest, AVideoWhoseRecordWasLostIsListedAgainAtLaunch)
{
    // The defaults database and its -wal and -shm files. removeDatabase deletes all three so no
    // journal brings the rows back.
    const QString database = Paths::configuration() + QStringLiteral("/Quorvelle/standard.sqlite3");
    const QString backup = temp_.path() + QStringLiteral("/backup.sqlite3");
    const auto removeDatabase = [&database] {
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(database + suffix);
    };
    // Each runs with no store open: before the import, and after the quit that follows it.
    const struct {
        const char* name;
        std::function<void()> before;
        std::function<void()> after;
    } cases[] = {
        {"the settings missing", [] {}, removeDatabase},
        {"a backup from before the import restored", [&] { ASSERT_TRUE(QFile::copy(database, backup)); },
            [&] {
                removeDatabase();
                ASSERT_TRUE(QFile::copy(backup, database));
            }},
        {"the list emptied", [] {},
            [] {
                UserDefaults defaults;
                CustomWallpapersService(defaults, Paths::applicationSupport()).clearAllCustomWallpapers();
            }},
    };
    // Each case starts with an empty folder and list, closes the store, runs before, imports a
    // video with its record, and closes again. It then runs after, which loses the record, and
    // expects adoption to list the video once and store it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(custom().folderPath()).removeRecursively();
        restart().clearAllCustomWallpapers();
        custom_.reset();
        defaults_.reset();
        QFile::remove(backup);
        c.before();
        restart();
        writeVideo(QStringLiteral("2222222222.mp4"));
        custom().addCustomWallpaper(wallpaper(2222222222, QStringLiteral("Imported")));
        custom_.reset();
        defaults_.reset();
        c.after();
        restart().adoptUnlistedVideos();
        EXPECT_EQ(custom().customOrder(), QList<qint64>{2222222222});
        EXPECT_EQ(videos(), QStringList{QStringLiteral("2222222222.mp4")});
        EXPECT_EQ(restart().customOrder(), QList<qint64>{2222222222}) << "stored";
    }
}

// A stored record that cannot be read is still its video's: the video is not listed over it, and
// neither are the other videos when that record keeps the whole list from being read.
TEST_F(CustomWallpapersServiceTest, AStoredRecordThatCannotBeReadIsNeverReplaced)
{
    // Two unreadable forms of key 2222222222's record: required fields missing, and the JSON cut
    // to 20 bytes.
    const QByteArray kept = JsonWriter::toBytes(wallpaper(1111111111, QStringLiteral("Kept")).toJson());
    const QByteArray missingFields = R"({"key": 2222222222, "title": "Imported"})";
    const QByteArray cutShort = JsonWriter::toBytes(wallpaper(2222222222, QStringLiteral("Imported")).toJson()).left(20);
    for (const QByteArray& unreadable : {missingFields, cutShort}) {
        SCOPED_TRACE(unreadable.toStdString());
        restart().clearAllCustomWallpapers();
        SettingsChange::ListChange rows;
        // Rows are written straight into the store, at positions 0 and kRowGap.
        rows.put = {{QStringLiteral("1111111111"), 0, kept}, {QStringLiteral("2222222222"), kRowGap, unreadable}};
        ASSERT_TRUE(defaults().changeRows(CustomWallpapersService::kCustomWallpapersKey, rows));
        writeVideo(QStringLiteral("1111111111.mp4"));
        writeVideo(QStringLiteral("2222222222.mp4"));
        const QList<StoredRow> stored = defaults().rows(CustomWallpapersService::kCustomWallpapersKey);

        restart().adoptUnlistedVideos();
        // Adoption leaves the stored rows byte for byte as they were, and both videos stay.
        EXPECT_EQ(defaults().rows(CustomWallpapersService::kCustomWallpapersKey), stored);
        EXPECT_EQ(videos(), (QStringList{QStringLiteral("1111111111.mp4"), QStringLiteral("2222222222.mp4")}));
        EXPECT_TRUE(log_.contains(QStringLiteral(
            "⚠️ [CustomWallpapersService] Kept a video whose stored record cannot be read, and its record: 2222222222.mp4")));
    }
}

} // namespace
