#include "LikedListFixture.h"

#include "library/EarlierLists.h"
#include "library/LikedWallpapersService.h"
#include "library/WallpaperPlaylistService.h"

#include "support/Eventually.h"
#include "support/HeldEarlierImport.h"
#include "support/RawDatabase.h"
#include "support/SettingsReadFault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <cerrno>
#include <functional>
#include <semaphore>

namespace {

class LikedWallpapersServiceTest : public LikedListFixture {};

TEST_F(LikedWallpapersServiceTest, LikesGoFirstAndSurviveARestart)
{
    EXPECT_TRUE(log_.contains(QStringLiteral("❤️ [LikedWallpapersService] Loaded  0 liked wallpapers from UserDefaults")));
    EXPECT_TRUE(defaults().rows(LikedWallpapersService::kLikedWallpapersKey).isEmpty()) << "nothing is written before a change";
    log_.clear();

    liked().addWallpaper(wallpaper(1, QStringLiteral("One")), true);
    liked().addWallpaper(wallpaper(2, QStringLiteral("Two")), true);
    liked().addWallpaper(wallpaper(3, QStringLiteral("Three")), true);
    liked().addWallpaper(wallpaper(1, QStringLiteral("One again")), true);

    restart();
    EXPECT_EQ(liked().likedOrder(), (QList<qint64>{1, 3, 2}));
    EXPECT_EQ(titles(liked().likedWallpapersInOrder()),
        (QStringList{QStringLiteral("One again"), QStringLiteral("Three"), QStringLiteral("Two")}));
    EXPECT_TRUE(log_.contains(QStringLiteral("❤️ [LikedWallpapersService] Loaded  3 liked wallpapers from UserDefaults")));
    const auto saved = [](int count) { return QStringLiteral("💾 [LikedWallpapersService] Saved %1 liked wallpapers to UserDefaults").arg(count); };
    EXPECT_EQ(log_.lines().filter(QStringLiteral("💾")), (QStringList{saved(1), saved(2), saved(3), saved(3)}));
}

// A stored list is decoded on a worker: the service is there at once and says it is loading,
// the list's arrival is announced once, and a like or unlike tapped meanwhile returns at once
// and is made on the stored records when they arrive, so none of them is lost.
TEST_F(LikedWallpapersServiceTest, AStoredListIsReadOnAWorkerAndNothingIsLostMeanwhile)
{
    constexpr int kStored = 400;
    QJsonArray stored;
    for (qint64 key = 1; key <= kStored; ++key)
        stored.append(wallpaper(key).toJson());
    struct Case {
        const char* name;
        std::function<void(LikedWallpapersService&)> meanwhile;
        qsizetype count;
        qint64 first;
    };
    const Case cases[] = {
        {"nothing", [](LikedWallpapersService&) {}, kStored, 1},
        {"a like", [](LikedWallpapersService& liked) { liked.addWallpaper(wallpaper(9999), true); }, kStored + 1, 9999},
        {"an unlike", [](LikedWallpapersService& liked) { liked.removeWallpaper(std::optional<qint64>(1)); }, kStored - 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store(LikedWallpapersService::kLikedWallpapersKey, stored);
        log_.clear();
        LikedWallpapersService& liked = restart();
        EXPECT_TRUE(liked.isLoading());
        EXPECT_FALSE(log_.contains(QStringLiteral("Loaded "))) << "decoded off the GUI thread, not in the constructor";
        QSignalSpy loading(&liked, &LikedWallpapersService::isLoadingChanged);
        QSignalSpy order(&liked, &LikedWallpapersService::likedOrderChanged);

        c.meanwhile(liked);
        EXPECT_TRUE(liked.isLoading()) << "the tap waited for the list";
        ASSERT_EVENTUALLY(loading.size() == 1, kHungMs);
        EXPECT_FALSE(liked.isLoading());
        EXPECT_EQ(liked.likedOrder().size(), c.count);
        EXPECT_GE(order.size(), 1) << "the arrival is announced";
        EXPECT_EQ(restart().likedOrder().size(), c.count) << "what was stored is stored still";
        EXPECT_EQ(liked_->likedOrder().first(), c.first);
    }
}

// Once the stored keys are in, a tap while the list is still read is on the disk when it returns,
// logged saved with the rows it leaves, and the list arrives holding it without writing it again;
// a relaunch reads the same list. A change the disk refuses (another program holds its lock) is
// logged kept, not saved, and waits for the list as before, and so does every change after it.
TEST_F(LikedWallpapersServiceTest, ATapWhileTheListIsReadIsCommittedBeforeItArrives)
{
    static constexpr int kStored = 400;
    QJsonArray stored;
    for (qint64 key = 1; key <= kStored; ++key)
        stored.append(wallpaper(key).toJson());
    const auto saved = [](int count) { return QStringLiteral("💾 [LikedWallpapersService] Saved %1 liked wallpapers to UserDefaults").arg(count); };
    struct Case {
        const char* name;
        std::function<void(LikedWallpapersService&, RawDatabase&)> taps;
        // The stored rows as the taps return: how many, and the first.
        int rows;
        QString first;
        QStringList savedLines;
        // The list once it arrived.
        QList<qint64> front;
        qsizetype count;
        QStringList counted;
    };
    const Case cases[] = {
        {"a like", [](LikedWallpapersService& liked, RawDatabase&) { liked.addWallpaper(wallpaper(9999), true); }, kStored + 1,
            QStringLiteral("9999"), {saved(kStored + 1)}, {9999, 1}, kStored + 1, {}},
        {"an empty heart's like", [](LikedWallpapersService& liked, RawDatabase&) { liked.likeUnlessLiked(wallpaper(9999)); },
            kStored + 1, QStringLiteral("9999"), {saved(kStored + 1)}, {9999, 1}, kStored + 1, {QStringLiteral("likes:9999")}},
        {"an empty heart's like of a liked key", [](LikedWallpapersService& liked, RawDatabase&) { liked.likeUnlessLiked(wallpaper(kStored)); },
            kStored, QStringLiteral("1"), {}, {1, 2}, kStored, {}},
        {"an unlike", [](LikedWallpapersService& liked, RawDatabase&) { liked.removeWallpaper(std::optional<qint64>(1)); }, kStored - 1,
            QStringLiteral("2"), {saved(kStored - 1)}, {2, 3}, kStored - 1, {}},
        {"a like and its unlike",
            [](LikedWallpapersService& liked, RawDatabase&) {
                liked.addWallpaper(wallpaper(9999), true);
                liked.removeWallpaper(std::optional<qint64>(9999));
            },
            kStored, QStringLiteral("1"), {saved(kStored + 1), saved(kStored)}, {1, 2}, kStored, {}},
        {"a like refused, then one the disk would take",
            [](LikedWallpapersService& liked, RawDatabase& other) {
                ASSERT_TRUE(other.execute(QStringLiteral("BEGIN EXCLUSIVE; UPDATE entries SET key = key;")));
                liked.addWallpaper(wallpaper(9999), true);
                ASSERT_TRUE(other.execute(QStringLiteral("COMMIT")));
                liked.addWallpaper(wallpaper(9998), true);
            },
            kStored, QStringLiteral("1"), {}, {9998, 9999, 1}, kStored + 2, {}},
    };
    const QString firstRow = QStringLiteral("SELECT key FROM rows WHERE list = '%1' ORDER BY position LIMIT 1").arg(LikedWallpapersService::kLikedWallpapersKey);
    const QString rowCount = QStringLiteral("SELECT count(*) FROM rows WHERE list = '%1'").arg(LikedWallpapersService::kLikedWallpapersKey);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store(LikedWallpapersService::kLikedWallpapersKey, stored);
        LikedWallpapersService& liked = restart();
        RawDatabase other(defaults().filePath());
        // The taps come as the stored keys arrive, ahead of the list.
        bool tapped = false;
        QStringList savedAtTaps;
        QObject::connect(&liked, &LikedWallpapersService::waitingChangesChanged, &liked, [&] {
            if (std::exchange(tapped, true))
                return;
            ASSERT_TRUE(liked.isLoading());
            log_.clear();
            c.taps(liked, other);
            EXPECT_TRUE(liked.isLoading());
            EXPECT_EQ(other.text(rowCount).toInt(), c.rows) << "committed as the taps returned";
            EXPECT_EQ(other.text(firstRow), c.first);
            savedAtTaps = log_.lines().filter(QStringLiteral("💾"));
        });
        QSignalSpy loading(&liked, &LikedWallpapersService::isLoadingChanged);
        ASSERT_EVENTUALLY(loading.size() == 1, kHungMs);
        ASSERT_TRUE(tapped);
        EXPECT_EQ(savedAtTaps, c.savedLines);
        if (!c.counted.isEmpty()) {
            ASSERT_EVENTUALLY(counted() == c.counted, kHungMs);
        }
        EXPECT_EQ(liked.likedOrder().mid(0, c.front.size()), c.front);
        EXPECT_EQ(liked.likedOrder().size(), c.count);
        if (c.rows == c.count)
            EXPECT_EQ(log_.lines().filter(QStringLiteral("💾")), c.savedLines) << "the list arrived holding the taps";
        else
            EXPECT_TRUE(log_.contains(QStringLiteral("Kept %1 liked wallpapers in memory").arg(kStored + 1)));
        const QList<qint64> order = liked.likedOrder();
        LikedWallpapersService& again = restart();
        ASSERT_EVENTUALLY(!again.isLoading(), kHungMs);
        EXPECT_EQ(again.likedOrder(), order);
        const std::lock_guard lock(mutex_);
        counted_.clear();
    }
}

// A list the store replaces while it is still read on a worker (the likes an earlier session
// kept, merged once another program lets the database go) is read again after that read: it
// shows what replaced it, with the like tapped meanwhile on top, and keeps them.
TEST_F(LikedWallpapersServiceTest, AListReplacedWhileItIsReadShowsWhatReplacedIt)
{
    QJsonArray stored;
    for (qint64 key = 1; key <= 400; ++key)
        stored.append(wallpaper(key).toJson());
    store(LikedWallpapersService::kLikedWallpapersKey, stored);
    {
        // A session that could not open the database kept a like of its own aside.
        const SettingsReadFault fault(EIO);
        UserDefaults unopened;
        ASSERT_TRUE(unopened.awaitsFile());
        ASSERT_TRUE(unopened.changeRows(LikedWallpapersService::kLikedWallpapersKey,
            {{{QStringLiteral("5000"), 0, JsonWriter::toBytes(wallpaper(5000).toJson())}}, {}}));
    }
    // The next launch cannot merge it yet: another program writes to the database.
    RawDatabase other(defaults().filePath());
    ASSERT_TRUE(other.execute(QStringLiteral("BEGIN EXCLUSIVE; UPDATE entries SET key = key;")));
    // Every worker busy, so that the list is still being read when the merge lands.
    std::counting_semaphore<> go(0);
    const int workers = QThreadPool::globalInstance()->maxThreadCount();
    for (int i = 0; i < workers; ++i)
        QThreadPool::globalInstance()->start([&go] { go.acquire(); });
    LikedWallpapersService& liked = restart();
    ASSERT_TRUE(liked.isLoading());
    QSignalSpy loaded(&liked, &LikedWallpapersService::isLoadingChanged);
    liked.addWallpaper(wallpaper(9999), true);
    ASSERT_TRUE(other.execute(QStringLiteral("COMMIT")));
    QSignalSpy order(&liked, &LikedWallpapersService::likedOrderChanged);
    // The merge goes in before this change, and tells of the list, which is read again at once.
    defaults().setString(QStringLiteral("after"), QStringLiteral("the lock"));
    ASSERT_EVENTUALLY(order.size() >= 1, kHungMs);
    EXPECT_FALSE(liked.isLoading());
    EXPECT_EQ(liked.likedOrder().size(), 402);
    // The read on the worker ends later, and changes nothing.
    go.release(workers);
    ASSERT_EVENTUALLY(loaded.size() == 1, kHungMs);
    EXPECT_EQ(liked.likedOrder().size(), 402);
    EXPECT_EQ(liked.likedOrder().first(), 9999);
    EXPECT_TRUE(liked.likedWallpapers().contains(5000));
    EXPECT_EQ(restart().likedOrder().size(), 402);
}

// The hearts do not wait for a long list's records: the keys of its rows arrive first, while the
// list is still read, and a stored key's heart shows filled from then on; one not stored stays
// empty, and the list's arrival leaves both as they were.
TEST_F(LikedWallpapersServiceTest, HeartsShowTheStoredKeysBeforeTheRecordsArrive)
{
    QJsonArray stored;
    for (qint64 key = 1; key <= 400; ++key)
        stored.append(wallpaper(key).toJson());
    store(LikedWallpapersService::kLikedWallpapersKey, stored);
    LikedWallpapersService& liked = restart();
    EXPECT_FALSE(liked.showsLiked(1)) << "nothing is known before the keys are read";
    struct Seen {
        bool loading;
        bool stored;
        bool other;
    };
    QList<Seen> seen;
    QObject::connect(&liked, &LikedWallpapersService::waitingChangesChanged, &liked,
        [&] { seen.append({liked.isLoading(), liked.showsLiked(400), liked.showsLiked(9999)}); });
    QSignalSpy loading(&liked, &LikedWallpapersService::isLoadingChanged);
    ASSERT_EVENTUALLY(loading.size() == 1, kHungMs);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen.first().loading) << "the keys came before the records";
    EXPECT_TRUE(seen.first().stored);
    EXPECT_FALSE(seen.first().other);
    EXPECT_TRUE(liked.showsLiked(400));
    EXPECT_FALSE(liked.showsLiked(9999));
}

// The first start after an upgrade: while the earlier settings are committed on a worker, a liked
// wallpaper's heart shows filled and the list is read from the import itself, before the commit
// (held here) wrote a row; a like tapped meanwhile is kept with the list and saved after the
// import.
TEST_F(LikedWallpapersServiceTest, AnUpgradesHeartsShowWhileItsImportIsCommitted)
{
    QJsonArray earlier;
    for (qint64 key = 1; key <= 400; ++key)
        earlier.append(wallpaper(key).toJson());
    liked_.reset();
    playlists_.reset();
    defaults_.reset();
    ASSERT_TRUE(placeEarlierSettings(
        QJsonObject{{LikedWallpapersService::kLikedWallpapersKey, earlierDataEntry(JsonWriter::toBytes(earlier))}}));
    HeldEarlierImport import(EarlierLists::all());

    LikedWallpapersService& liked = restart();
    ASSERT_TRUE(defaults().importsEarlierSettings());
    ASSERT_EVENTUALLY(liked.showsLiked(400), kHungMs);
    EXPECT_FALSE(liked.showsLiked(9999));
    ASSERT_EVENTUALLY(!liked.isLoading(), kHungMs);
    EXPECT_EQ(liked.likedOrder().size(), 400);
    EXPECT_TRUE(defaults().importsEarlierSettings()) << "the list waited for the commit";
    liked.addWallpaper(wallpaper(9999), true);

    import.release();
    EXPECT_EQ(liked.likedOrder().size(), 401);
    EXPECT_EQ(liked.likedOrder().first(), 9999);
    // The import ends once its log is in the file, and the like that waited for it is saved then.
    ASSERT_EVENTUALLY(!defaults().importsEarlierSettings(), kHungMs);
    EXPECT_EQ(restart().likedOrder().size(), 401);
}

TEST_F(LikedWallpapersServiceTest, OnlyRealChangesArePublished)
{
    const WallpaperModel one = wallpaper(1);
    liked().addWallpaper(one, true);
    QSignalSpy order(&liked(), &LikedWallpapersService::likedOrderChanged);
    QSignalSpy records(&liked(), &LikedWallpapersService::likedWallpapersChanged);

    liked().addWallpaper(one, true);
    EXPECT_EQ(order.size() + records.size(), 0) << "the same record already at the front";
    WallpaperModel moreLikes = one;
    moreLikes.likes = 12;
    liked().addWallpaper(moreLikes, true);
    EXPECT_EQ(records.size(), 1) << "records equal by id may still differ";
    EXPECT_EQ(liked().likedWallpapers().value(1).likes, 12);
    liked().removeWallpaper(std::optional<qint64>(99));
    EXPECT_EQ(order.size(), 0);
}

TEST_F(LikedWallpapersServiceTest, AWallpaperWithoutAKeyIsRefused)
{
    log_.clear();
    liked().addWallpaper(wallpaper(std::nullopt), false);
    liked().removeWallpaper(wallpaper(std::nullopt));
    EXPECT_EQ(log_.lines(), (QStringList{QStringLiteral("⚠️ [LikedWallpapersService] Cannot add wallpaper - key is nil"),
                                QStringLiteral("⚠️ [LikedWallpapersService] Cannot remove wallpaper - key is nil")}));
    EXPECT_FALSE(defaults().contains(LikedWallpapersService::kLikedWallpapersKey));
}

TEST_F(LikedWallpapersServiceTest, UnlikingTakesTheKeyOutOfEveryPlaylist)
{
    const QUuid id = playlists_->createPlaylist(QStringLiteral("Calm"), 300).id;
    const QUuid other = playlists_->createPlaylist(QStringLiteral("Other"), 300).id;
    playlists_->setWallpaperKeys({4, 5, 4}, id);
    playlists_->setWallpaperKeys({4}, other);
    liked().addWallpaper(wallpaper(4), true);
    liked().addWallpaper(wallpaper(5), true);
    liked().flush();
    log_.clear();

    const QString saved = QStringLiteral("💾 [LikedWallpapersService] Saved 1 liked wallpapers to UserDefaults");
    liked().removeWallpaper(wallpaper(4));
    EXPECT_EQ(log_.lines(),
        (QStringList{saved, QStringLiteral("💾 [WallpaperPlaylistService] Saved 2 playlists"),
            QStringLiteral("📋 [WallpaperPlaylistService] Removed wallpaper 4 from all playlists"),
            QStringLiteral("💔 [LikedWallpapersService] Removed wallpaper 4 from liked list")}));

    log_.clear();
    liked().removeWallpaper(std::optional<qint64>(77));
    EXPECT_EQ(log_.lines(), QStringList{QStringLiteral("💔 [LikedWallpapersService] Removed wallpaper 77 from liked list")})
        << "a key in no playlist changes no playlist; unliking what is not liked changes no row";

    restart();
    EXPECT_EQ(liked().likedOrder(), QList<qint64>{5});
    EXPECT_EQ(playlists_->playlist(id)->wallpaperKeys, QList<qint64>{5});
    EXPECT_TRUE(playlists_->playlist(other)->wallpaperKeys.isEmpty());
}

// A hundred likes are a hundred rows, each put on its own, and a restart reads them all back,
// newest first.
TEST_F(LikedWallpapersServiceTest, AHundredLikesAreEachOneRowAndAllReadBackInOrder)
{
    constexpr qint64 kLikes = 100;
    ASSERT_EVENTUALLY(!liked().isLoading(), kHungMs);
    for (qint64 key = 1; key <= kLikes; ++key) {
        liked().addWallpaper(wallpaper(key, QStringLiteral("Liked %1").arg(key)), true);
        const QList<StoredRow> rows = defaults().rows(LikedWallpapersService::kLikedWallpapersKey);
        ASSERT_EQ(rows.size(), key);
        ASSERT_EQ(rows.first().key, QString::number(key)) << "the like is the first row";
    }
    QList<qint64> expected;
    for (qint64 key = kLikes; key >= 1; --key)
        expected.append(key);
    LikedWallpapersService& again = restart();
    ASSERT_EVENTUALLY(!again.isLoading(), kHungMs);
    EXPECT_EQ(again.likedOrder(), expected);
    EXPECT_EQ(again.likedWallpapersInOrder().constLast().title, QStringLiteral("Liked 1"));
}

// The rows can change under a running list: another copy of the program, or a backup restored.
// An unlike then removes the row of that key and nothing else, and a like puts its own row: no
// row is taken or brought back by its place in the list.
TEST_F(LikedWallpapersServiceTest, AnUnlikeRemovesItsKeyFromRowsWrittenElsewhere)
{
    store(LikedWallpapersService::kLikedWallpapersKey,
        {wallpaper(1).toJson(), wallpaper(2).toJson(), wallpaper(3).toJson(), wallpaper(4).toJson()});
    LikedWallpapersService& running = restart();
    ASSERT_EVENTUALLY(!running.isLoading(), kHungMs);
    {
        // Unliked 1 and 3, liked 9 between: the rows are now 9, 2, 4.
        UserDefaults elsewhere;
        SettingsChange::ListChange change;
        change.removed = {QStringLiteral("1"), QStringLiteral("3")};
        change.put = {{QStringLiteral("9"), kRowGap / 2, JsonWriter::toBytes(wallpaper(9).toJson())}};
        ASSERT_TRUE(elsewhere.changeRows(LikedWallpapersService::kLikedWallpapersKey, change));
    }
    running.removeWallpaper(std::optional<qint64>(2));
    running.addWallpaper(wallpaper(5), true);

    QStringList stored;
    for (const StoredRow& row : defaults().rows(LikedWallpapersService::kLikedWallpapersKey))
        stored.append(row.key);
    EXPECT_EQ(stored, (QStringList{QStringLiteral("5"), QStringLiteral("9"), QStringLiteral("4")}));
    LikedWallpapersService& next = restart();
    ASSERT_EVENTUALLY(!next.isLoading(), kHungMs);
    EXPECT_EQ(next.likedOrder(), (QList<qint64>{5, 9, 4}));
}

TEST_F(LikedWallpapersServiceTest, ALikeIsCountedLaterUnlessSuppressed)
{
    const QString counted11 = QStringLiteral("✅ [WallpaperCounterService] Successfully incremented likes counter for wallpaper 11");
    const auto reports = [&] { return log_.lines().count(counted11); };
    liked().addWallpaper(wallpaper(10), true);
    liked().addWallpaper(wallpaper(11), false);
    EXPECT_TRUE(counted().isEmpty()) << "the report runs after the caller's own work";
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports() == 1; }, kHungMs));
    liked().addWallpaper(wallpaper(11), false);
    // Waiting for the counter's own line lets each report end before the backend goes away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports() == 2; }, kHungMs));
    EXPECT_EQ(counted(), (QStringList{QStringLiteral("likes:11"), QStringLiteral("likes:11")}))
        << "a suppressed like is never counted; a repeated one is counted again";
}

} // namespace
