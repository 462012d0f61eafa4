/*
 * Drives LaunchReapply, the launch-time putting back of saved wallpapers, on a
 * WallpaperShellFixture. Each test checks what the engine shows, what persistence keeps, the
 * re-apply's own log lines, the waits it asked for, the notifications it sent and the requests
 * that reached catalogue servers. The fixture's reapply records every wait and ends it at once, so
 * a login launch's sixty attempts take no time. Tests that need a pause to last build their own
 * instance whose pauses end only on a stop or on network.cameBack. Derived fixtures add a sample
 * catalogue for downloads, a held master server for choices made mid-launch, and parameter rows
 * for desktop limits and damaged masters.
 */
#include "support/HeldMasterServer.h"
#include "WallpaperShellFixture.h"

#include "app/LaunchReapply.h"
#include "app/NetworkReturn.h"
#include "engine/StaticWallpaperService.h"
#include "engine/WallpaperApplyService.h"
#include "engine/WallpaperDownloadService.h"
#include "backend/APIService.h"
#include "backend/WallpaperCounterService.h"
#include "foundation/Async.h"
#include "foundation/LossNote.h"
#include "foundation/SqliteConnection.h"
#include "library/CustomWallpapersService.h"
#include "library/LikedWallpapersService.h"
#include "platform/Http.h"
#include "session/DiskFailureNotice.h"
#include "state/AppStore.h"
#include "state/HomePageService.h"
#include "state/NotificationManager.h"
#include "support/Eventually.h"
#include "support/FakeDesktopNotifications.h"
#include "support/FakeDesktopPicture.h"
#include "support/FakeLiveWallpaperSupport.h"
#include "support/RefusingVfs.h"
#include "support/SampleCatalogueFixture.h"
#include "support/SettingsReadFault.h"
#include "support/TaskWait.h"

#include <QNetworkInformation>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

// The road of an apply from the main window, with the desktop's outside pieces, each installed
// as the shared one.
struct ApplyRoad {
    // Declaration order matters: each fake is built before the Override that installs it as the
    // shared one, and the apply service is built after the toast it takes. Destruction runs in
    // reverse, so every guard is removed before its fake goes away.
    FakeDesktopNotifications notifications;
    Shared<DesktopNotifications>::Override notificationsGuard{notifications};
    FakeDesktopPicture desktop;
    Shared<DesktopPicture>::Override desktopGuard{desktop};
    NotificationManager toast;
    Shared<NotificationManager>::Override toastGuard{toast};
    // Built with the real delays and this road's toast, so an apply's messages land in toast and
    // its notifications in the fake above.
    WallpaperApplyService applies{toast, Delays::real()};
    Shared<WallpaperApplyService>::Override appliesGuard{applies};
};

// Every wait of the re-apply is recorded and over at once, so 60 attempts take no time.
class LaunchReapplyTest : public WallpaperShellFixture {
protected:
    // The spy is attached before the coroutine starts, so every wallpaperRunning emitted during
    // the run is counted; QCoro::waitFor runs the event loop until the task ends.
    void run(bool isLoginLaunch)
    {
        QSignalSpy running(&reapply, &LaunchReapply::wallpaperRunning);
        QCoro::waitFor(reapply.autoApplySavedState(isLoginLaunch));
        runningSignals = int(running.count());
    }
    // Counts the recorded waits of exactly ms; after a login launch that retried sixty times,
    // waitsOf(kRetryWaitMs) gives 60.
    int waitsOf(int ms) const { return int(waits.count(ms)); }
    // What the re-apply itself logged: its own lines, untyped or under its type, without those of
    // the services it reads (the saved state, the liked list) or of work an earlier case left
    // running (a preview still being cached, the catalogue's figures fetched on a timer).
    QStringList lines() const
    {
        // Matches a first token without spaces, a space, a bracketed word and a space, and
        // captures the word. Static, so it is compiled once. A line without such a tag, such as "✅
        // Applied per-monitor wallpapers", is kept; "ℹ️ [AppDelegate] …" is kept; any other tag is
        // dropped.
        static const QRegularExpression typed(QStringLiteral("^\\S+ \\[(\\w+)\\] "));
        QStringList own = log.lines();
        own.removeIf([](const QString& line) {
            const QRegularExpressionMatch type = typed.match(line);
            return type.hasMatch() && type.captured(1) != QStringLiteral("AppDelegate");
        });
        return own;
    }
    // The per-monitor record key of the fixture's main display.
    QString displayID() const { return HomeScreenWallpaperEngine::displayPersistenceID(mainDisplay()); }
    // A re-apply whose pauses, counted, end only when it stops or the network comes back.
    std::unique_ptr<LaunchReapply> pausingUntilTheNetworkReturns(int& pauses)
    {
        // Counts each pause, then sleeps for an hour, ending early only when the stop token fires;
        // pauses is captured by reference, so the caller's int must outlive the returned object.
        const Delays::Sleep sleep = [&pauses](int, std::stop_token stop) {
            ++pauses;
            return sleepFor(3'600'000, std::move(stop));
        };
        // Only the sleep is replaced; the other half of Delays stays real, and network is passed
        // so that its cameBack signal reaches this instance.
        return std::make_unique<LaunchReapply>(Delays{sleep, Delays::real().after}, network);
    }

    // Every ms value asked of the fixture's sleep, in order, recorded even though that sleep
    // returns at once.
    QList<int> waits;
    int runningSignals = 0;
    // Runs during the next pause between two login-launch attempts.
    std::function<void()> duringRetryPause;
    // Changes only when a test says so: a pause after a failed launch otherwise ends by its time.
    NetworkReturn network{false};
    // Declared after waits, duringRetryPause and network so that all of them exist when this
    // lambda and constructor use them. The first wait of kRetryWaitMs runs the hook; std::exchange
    // empties it before the call, so it runs once and a test can see afterwards that it was used.
    LaunchReapply reapply{Delays{[this](int ms, std::stop_token stop) {
                                     waits.append(ms);
                                     if (ms == LaunchReapply::kRetryWaitMs && duringRetryPause)
                                         std::exchange(duringRetryPause, {})();
                                     // A zero sleep still goes through sleepFor, so a stop
                                     // requested meanwhile is honoured.
                                     return sleepFor(0, std::move(stop));
                                 },
                              Delays::real().after},
        network};
};

// With a playlist active, an ordinary launch leaves the desktop to the playlist service: the
// engine shows nothing and the re-apply logs nothing of its own.
TEST_F(LaunchReapplyTest, AnOrdinaryLaunchLeavesAnActivePlaylistToItsService)
{
    persistence.saveWallpaper(kKey, cacheMasterVideo(kKey));
    startPlaylist({kKey});
    // Cleared after the setup, so only the run's own lines are compared.
    log.clear();
    run(false);
    EXPECT_FALSE(engine.currentWallpaperKey());
    EXPECT_TRUE(lines().isEmpty()) << lines().join(u'\n').toStdString();
}

// A per-display record takes priority over the single saved wallpaper (key 7): kKey shows,
// wallpaperRunning fires once, and exactly two lines are logged.
TEST_F(LaunchReapplyTest, PutsThePerDisplayWallpapersBack)
{
    persistence.savePerMonitorWallpaper(displayID(), kKey, cacheMasterVideo(kKey));
    persistence.saveWallpaper(7, clip());
    run(false);
    EXPECT_EQ(engine.currentWallpaperKey(), kKey);
    EXPECT_EQ(runningSignals, 1);
    EXPECT_EQ(lines(), (QStringList{"🎬 AUTO-APPLYING PER-MONITOR WALLPAPERS (priority #1)", "✅ Applied per-monitor wallpapers"}));
}

// The settings database could not be opened at launch: once it opens, its saved wallpaper comes
// back, unless a wallpaper was started meanwhile.
TEST_F(LaunchReapplyTest, TheSavedWallpaperOfASettingsDatabaseOpenedLateComesBack)
{
    struct Case {
        const char* name;
        bool chosenMeanwhile;
        qint64 shown;
    };
    const Case cases[] = {
        {"nothing chosen meanwhile", false, kKey},
        {"a wallpaper started meanwhile", true, 7},
    };
    // Cached once; both cases point their saved record at the same master.
    const QUrl video = cacheMasterVideo(kKey);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with nothing on the desktop.
        engine.stopAll();
        {
            // Scoped so the record is written and its store closed before the fault is set up.
            UserDefaults stored;
            WallpaperPersistenceService(stored).saveWallpaper(kKey, video);
        }
        // While the fault holds, late and its persistence are built against a settings database
        // that could not be opened, so the relaunch finds nothing to apply.
        SettingsReadFault fault(EMFILE);
        UserDefaults late;
        WallpaperPersistenceService latePersistence(late);
        // Makes the late persistence the shared one, which the relaunched LaunchReapply reads.
        Shared<WallpaperPersistenceService>::Override persistenceOverride(latePersistence);
        LaunchReapply relaunched{Delays::real(), network};
        QCoro::waitFor(relaunched.run(false));
        EXPECT_FALSE(engine.currentWallpaperKey());
        // The second case puts key 7 on screen before the database opens, which must make the late
        // apply stand down.
        if (c.chosenMeanwhile)
            engine.start(clip(), 7);

        log.clear();

        // Once the fault passes, the outcome line is awaited for up to four of the store's first
        // retry intervals plus 30 seconds.
        fault.pass();
        const QString outcome = c.chosenMeanwhile ? QStringLiteral("Stopped putting the saved wallpaper back")
                                                  : QStringLiteral("Auto-applied wallpaper to home screen");
        ASSERT_EVENTUALLY(!log.lines().filter(outcome).isEmpty(), 4 * UserDefaults::kFirstRetryMs + 30'000);
        // kKey in the first case; 7 stays in the second.
        EXPECT_EQ(engine.currentWallpaperKey(), c.shown);
    }
}

// QNetworkInformation::instance() is process-wide, so a backend loaded by an earlier test would
// make the final check meaningless.
TEST_F(LaunchReapplyTest, AWallpaperShownAtOnceLeavesTheNetworkUnwatched)
{
    // The system's reachability backend and the libraries it loads are only for a recovery.
    if (QNetworkInformation::instance())
        GTEST_SKIP() << "an earlier test loaded the reachability backend";
    persistence.savePerMonitorWallpaper(displayID(), kKey, cacheMasterVideo(kKey));
    // Built without a NetworkReturn, unlike the fixture's reapply, with pauses that end at once.
    LaunchReapply watching{Delays{[](int, std::stop_token stop) { return sleepFor(0, std::move(stop)); }, Delays::real().after}};
    QCoro::waitFor(watching.autoApplySavedState(true));
    EXPECT_EQ(engine.currentWallpaperKey(), kKey);
    EXPECT_FALSE(QNetworkInformation::instance());
}

TEST_F(LaunchReapplyTest, ALoginLaunchCountsItsAttempts)
{
    // A single display with a cached master: a login launch succeeds on its first attempt.
    persistence.savePerMonitorWallpaper(displayID(), kKey, cacheMasterVideo(kKey));
    run(true);
    EXPECT_EQ(engine.currentWallpaperKey(), kKey);
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Applied per-monitor wallpapers")));
    EXPECT_EQ(lines().last(), QStringLiteral("✅ Per-monitor wallpapers applied after 1 attempt(s)"));
}

// Each case starts from cleared records, no playlist and one display, then arranges its own
// failure.
TEST_F(LaunchReapplyTest, ALoginLaunchGivesUpAfterSixtyAttempts)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* giveUpLine;
        // Expected counts of kScreenWaitMs and kRetryWaitMs waits; a display-less case waits on
        // screens only, a playlist case only between retries.
        int screenWaits;
        int retryWaits;
    };
    const QList<Case> cases{
        {"no display at all",
            [this] {
                persistence.savePerMonitorWallpaper(displayID(), kKey, cacheMasterVideo(kKey));
                // No display is attached, so no per-monitor apply can succeed and the launch waits
                // sixty times for screens.
                screens.setScreens({});
            },
            "❌ Failed to apply per-monitor wallpapers after 60 attempts", 60, 0},
        {"a single wallpaper without a display",
            [this] {
                persistence.saveWallpaper(kKey, cacheMasterVideo(kKey));
                screens.setScreens({});
            },
            "❌ Failed to apply wallpaper after 60 seconds of retrying", 60, 0},
        {"a playlist that never shows", [this] { startPlaylist({kKey}); }, "❌ Failed to apply playlist wallpaper after 60 attempts", 0, 60},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        TempFolder fresh;
        // The cases share the fixture, so records, the playlist and the display list are all reset
        // before each arrangement.
        persistence.clearAllPerMonitorWallpapers();
        persistence.clearSavedWallpaper();
        playback->deactivatePlaylist();
        screens.setScreens({mainDisplay()});
        each.arrange();
        // Cleared so the counts and the last line belong to this case alone.
        waits.clear();
        log.clear();
        run(true);
        EXPECT_EQ(lines().last(), QString::fromUtf8(each.giveUpLine));
        EXPECT_EQ(waitsOf(LaunchReapply::kScreenWaitMs), each.screenWaits);
        EXPECT_EQ(waitsOf(LaunchReapply::kRetryWaitMs), each.retryWaits);
        EXPECT_FALSE(engine.currentWallpaperKey());
    }
}

TEST_F(LaunchReapplyTest, RecordsOfDisplaysNoLongerAttachedFallBackOnEveryDisplay)
{
    // A second key, saved only under a display that is gone by launch time.
    constexpr qint64 kOther = 1718000000211;
    const ScreenInfo docked = FakeScreens::display(QStringLiteral("Dock B"), QRect(320, 0, 320, 180));
    struct Case {
        const char* name;
        bool singleSaved;
        qint64 shown;
    };
    // Two cases times two kinds of launch: four runs.
    for (const Case& each : {Case{"the single saved wallpaper first", true, kKey}, Case{"else a per-display one", false, kOther}}) {
        for (const bool isLoginLaunch : {false, true}) {
            SCOPED_TRACE(std::string(each.name) + (isLoginLaunch ? ", login launch" : ""));
            TempFolder fresh;
            engine.stopAll();
            persistence.clearAllPerMonitorWallpapers();
            persistence.clearSavedWallpaper();
            // The record below is saved while only this display is attached.
            screens.setScreens({FakeScreens::display(QStringLiteral("Gone"), QRect(0, 0, 1920, 1080))});
            persistence.savePerMonitorWallpaper(QStringLiteral("Gone_1920x1080"), kOther, cacheMasterVideo(kOther));
            if (each.singleSaved)
                persistence.saveWallpaper(kKey, cacheMasterVideo(kKey));
            // Then both attached displays are ones the store has no record for.
            screens.setScreens({mainDisplay(), docked});
            run(isLoginLaunch);
            // The single saved wallpaper wins when present; otherwise the orphaned per-display
            // record is used. Either way it shows on both displays, and wallpaperRunning fires
            // once.
            EXPECT_EQ(engine.currentWallpaperKey(), each.shown);
            EXPECT_EQ(engine.entries().size(), 2u);
            EXPECT_TRUE(engine.isShowing(each.shown));
            EXPECT_EQ(runningSignals, 1);
        }
    }
}

// A launch on a full disk with a display the store has not met: the wallpaper goes on it and its
// record waits for room as the store's own, the user told of nothing unsaved and nothing noted
// lost, and it is saved once there is room. A choice the user makes on that disk is told and
// noted, alone.
TEST_F(LaunchReapplyTest, AFullDiskLaunchOnANewDisplayTellsTheUserNothingUnsaved)
{
    // Attached only after the stored record is written, so the store has never met it.
    const ScreenInfo newDisplay = FakeScreens::display(QStringLiteral("Display B"), QRect(320, 0, 320, 180));
    const QString newID = HomeScreenWallpaperEngine::displayPersistenceID(newDisplay);
    const QUrl video = cacheMasterVideo(kKey);
    // Installed once; each case routes SQLite through it and stops at the end of its scope.
    RefusingVfs::install();
    // Two kinds of record times with and without a user choice: four runs.
    for (const bool perDisplay : {true, false}) {
        for (const bool userChooses : {false, true}) {
            SCOPED_TRACE(std::string(perDisplay ? "the displays' records" : "the single saved wallpaper")
                + (userChooses ? ", then the user's choice for the new display" : ""));
            const TempFolder fresh;
            screens.setScreens({mainDisplay()});
            SqliteConnection::setVfsForTests(RefusingVfs::kName);
            {
                UserDefaults stored;
                WallpaperPersistenceService storedPersistence(stored);
                if (perDisplay)
                    storedPersistence.savePerMonitorWallpaper(displayID(), kKey, video);
                else
                    storedPersistence.saveWallpaper(kKey, video);
                // The engine and persistence over stored are installed as the shared ones that
                // LaunchReapply uses.
                HomeScreenWallpaperEngine onDisk(screens, stored);
                const Shared<HomeScreenWallpaperEngine>::Override engineOverride(onDisk);
                const Shared<WallpaperPersistenceService>::Override persistenceOverride(storedPersistence);
                NotificationManager toast;
                FakeDesktopNotifications desktop;
                DiskFailureNotice notice(toast, desktop, [] { return true; });
                // Watches stored, so any loss it tells shows up in toast, desktop or the store's
                // notice.
                notice.watch(stored);
                screens.setScreens({mainDisplay(), newDisplay});
                // From here, writes fail as on a full disk.
                RefusingVfs::refuse(ENOSPC);
                LaunchReapply launch{Delays::real(), network};
                QCoro::waitFor(launch.autoApplySavedState(false));
                ASSERT_EQ(onDisk.entries().size(), 2u);
                // The new display's record is pending in memory, yet counted as none of the
                // user's, with no toast, no notice text and no loss note.
                EXPECT_TRUE(stored.hasUnsavedChanges()) << "the disk took the new display's record";
                EXPECT_EQ(stored.unsavedCount(), 0);
                EXPECT_TRUE(toast.title().isEmpty()) << toast.message().toStdString();
                EXPECT_FALSE(stored.notice().contains(QStringLiteral("could not be saved"))) << stored.notice().toStdString();
                EXPECT_TRUE(LossNote::read(stored.filePath()).isEmpty());
                if (userChooses) {
                    // A choice for the new display (key 9) is the user's: it counts 1, raises the
                    // toast and notes one loss with a count of 1.
                    onDisk.applyToScreen(newDisplay, HomeScreenWallpaperEngine::displayID(newDisplay), video, 9);
                    EXPECT_EQ(stored.unsavedCount(), 1);
                    EXPECT_EQ(toast.title(), QStringLiteral("Settings Not Saved"));
                    const QList<LossRecord> noted = LossNote::read(stored.filePath());
                    ASSERT_EQ(noted.size(), 1);
                    EXPECT_EQ(noted.first().count(), 1);
                }
                // Writes succeed again; the pending record is saved in the background, and its
                // loss note is removed.
                RefusingVfs::refuse(0);
                ASSERT_EVENTUALLY(!stored.hasUnsavedChanges(), kHungMs);
                EXPECT_TRUE(LossNote::read(stored.filePath()).isEmpty()) << "taken back once saved";
            }
            SqliteConnection::setVfsForTests(nullptr);
            UserDefaults next;
            const std::optional<WallpaperPersistenceService::SavedDisplayWallpaper> saved
                = WallpaperPersistenceService(next).loadPerMonitorWallpaper(newID);
            ASSERT_TRUE(saved) << "saved once there was room";
            // Key 9 when the user chose; otherwise the launch's kKey.
            EXPECT_EQ(saved->key, userChooses ? 9 : kKey);
        }
    }
    // Later tests expect only the main display.
    screens.setScreens({mainDisplay()});
}

TEST_F(LaunchReapplyTest, ASingleSavedWallpaperStartsOnEveryDisplay)
{
    persistence.saveWallpaper(kKey, cacheMasterVideo(kKey));
    run(false);
    EXPECT_EQ(engine.currentWallpaperKey(), kKey);
    // The log shows the saved key in the first line, then a plain success line.
    EXPECT_EQ(lines(), (QStringList{"🎬 AUTO-APPLYING WALLPAPER IMMEDIATELY (priority #1): key=1718000000137",
                               "Auto-applied wallpaper to home screen"}));

    engine.stopAll();
    // Cleared so the login launch also starts from the single saved wallpaper only.
    persistence.clearAllPerMonitorWallpapers();
    log.clear();
    run(true);
    EXPECT_EQ(lines().last(), QStringLiteral("✅ Successfully applied wallpaper after 1 second(s)"));
}

// Where the desktop draws no live wallpaper (no layer shell) the launch puts the saved
// wallpaper's still picture on instead, says so rather than "applied", and tells the user once per
// run, as an apply does; where another program's picture covers the video, that is told at every
// launch, as at every apply. Told in the toast and on the desktop.
struct LimitRow {
    const char* name;
    // False makes the fake support report a desktop without live wallpaper, so the still picture
    // is used instead.
    bool drawsLive;
    // Text of another program's picture covering the video, or none.
    std::optional<QString> obstacle;
    bool loginLaunch;
    bool perDisplay;
    // Expected own lines after the first "auto-applying" line, without the notice line.
    QStringList lines;
    // Expected notice; empty means the user is told nothing.
    QString notice;
    // Whether the launch set the desktop's still picture.
    bool setsStill;
    // Told at every launch instead of only at the first of the run.
    bool toldEachTime = false;
};

class LaunchReapplyLimitTest : public LaunchReapplyTest, public ::testing::WithParamInterface<LimitRow> {
protected:
    // Provides the apply service and the fakes the launch reports through.
    ApplyRoad road;
    // An in-memory store, so the login window's still picture leaves nothing on disk.
    UserDefaults loginWindow{QStringLiteral("launch-limit-login-window"), UserDefaults::Storage::InMemory};
    StaticWallpaperService still{loginWindow};
    Shared<StaticWallpaperService>::Override stillGuard{still};
};

TEST_P(LaunchReapplyLimitTest, TheLaunchTellsWhatTheDesktopShows)
{
    const LimitRow& row = GetParam();
    FakeLiveWallpaperSupport support(row.drawsLive, row.obstacle);
    Shared<LiveWallpaperSupport>::Override supportGuard(support);
    const QUrl video = cacheMasterVideo(kKey);
    // Two launches in the same process, to tell once-per-run notices from those told every time.
    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE(launch);
        engine.stopAll();
        persistence.clearAllPerMonitorWallpapers();
        if (row.perDisplay)
            persistence.savePerMonitorWallpaper(displayID(), kKey, video);
        else
            persistence.saveWallpaper(kKey, video);
        // Counted before the run, so a still picture set by this launch shows as growth.
        const qsizetype stillPictures = road.desktop.calls().size();
        log.clear();
        run(row.loginLaunch);
        EXPECT_EQ(engine.currentWallpaperKey(), kKey);
        QStringList told = lines();
        told.removeFirst(); // the auto-applying line
        // Launch 1 tells whenever there is a notice; launch 2 only for toldEachTime rows.
        // StillOnly tells once, Covered tells twice.
        const bool tells = !row.notice.isEmpty() && (launch == 1 || row.toldEachTime);
        const QStringList expected = tells ? row.lines + QStringList{u"ℹ️ [AppDelegate] " + row.notice} : row.lines;
        EXPECT_EQ(told, expected);
        // No notice: 0. Told each time: 1, then 2. Otherwise 1 after both launches.
        EXPECT_EQ(road.notifications.shown.size(), row.notice.isEmpty() ? 0 : row.toldEachTime ? launch : 1);
        if (tells) {
            EXPECT_EQ(road.toast.message(), row.notice);
            EXPECT_EQ(road.toast.title(), LaunchReapply::videoNotSeenSummary());
        }
        EXPECT_EQ(road.desktop.calls().size() > stillPictures, row.setsStill);
    }
    if (!row.notice.isEmpty()) {
        // The first desktop notification pairs the summary with the row's notice.
        EXPECT_EQ(road.notifications.shown.first(), std::make_pair(LaunchReapply::videoNotSeenSummary(), row.notice));
    }
}

const QString kStillLine = QStringLiteral("🖼️ [AppDelegate] This desktop draws no live wallpaper: set the saved wallpaper's still picture");
const QString kCovered = QStringLiteral("Another picture covers the video: remove it.");

// Each row's name becomes its test's name.
INSTANTIATE_TEST_SUITE_P(Rows, LaunchReapplyLimitTest,
    ::testing::Values(LimitRow{"StillOnly", false, std::nullopt, false, false, {kStillLine}, WallpaperApplyService::stillPictureNotice(), true},
        LimitRow{"StillOnlyAtLogin", false, std::nullopt, true, false, {kStillLine}, WallpaperApplyService::stillPictureNotice(), true},
        LimitRow{"StillOnlyPerDisplay", false, std::nullopt, true, true, {kStillLine}, WallpaperApplyService::stillPictureNotice(), true},
        LimitRow{"Covered", true, kCovered, false, false, {"Auto-applied wallpaper to home screen"}, kCovered, false, true},
        LimitRow{"CoveredPerDisplay", true, kCovered, false, true, {"✅ Applied per-monitor wallpapers"}, kCovered, false, true},
        LimitRow{"Shown", true, std::nullopt, true, false, {"✅ Successfully applied wallpaper after 1 second(s)"}, QString(), false}),
    [](const ::testing::TestParamInfo<LimitRow>& row) { return std::string(row.param.name); });

TEST_F(LaunchReapplyTest, PlaylistSuccessNamesTheAttempt)
{
    // The engine already shows kKey before the run, so the first attempt finds the playlist
    // wallpaper showing and logs a single line.
    startPlaylist({kKey});
    engine.start(clip(), kKey);
    log.clear();
    run(true);
    EXPECT_EQ(lines(), QStringList{"✅ Playlist wallpaper applied after 1 attempt(s)"});
    EXPECT_EQ(runningSignals, 1);
}

// On an ordinary launch the playlist service applies the playlist by itself; when that apply
// leaves the desktop bare, the user is told and the apply is asked again once it can work.
TEST_F(LaunchReapplyTest, AFailedFirstPlaylistApplyIsToldAndAskedAgain)
{
    constexpr qint64 kOwnKey = 424242;
    // An own wallpaper whose file does not exist yet, so the playlist's first apply fails.
    CustomWallpapersService own{defaults, Paths::appSupport()};
    Shared<CustomWallpapersService>::Override ownGuard{own};
    ApplyRoad road;
    const QString file = own.folderPath() + QStringLiteral("/424242.mp4");
    WallpaperModel record;
    record.id = QUuid::createUuid();
    record.key = kOwnKey;
    record.category = QStringLiteral("Custom");
    record.masterUrl = QUrl::fromLocalFile(file);
    own.addCustomWallpaper(record);
    startPlaylist({kOwnKey});

    int pauses = 0;
    // Its pauses last until the network comes back, and each is counted.
    const std::unique_ptr<LaunchReapply> waiting = pausingUntilTheNetworkReturns(pauses);
    waitForTask(waiting->run(false));
    // The playlist service's own first apply, once the asset host is known; the video is away.
    playback->applyCurrentWallpaper();
    ASSERT_EVENTUALLY(road.notifications.shown.size() == 1, kHungMs);
    EXPECT_EQ(road.notifications.shown.first(), std::make_pair(LaunchReapply::failureSummary(), LaunchReapply::playlistNotShown()));
    EXPECT_FALSE(engine.currentWallpaperKey());

    // The video is put in place so the next apply can work.
    QDir().mkpath(own.folderPath());
    ASSERT_TRUE(QFile::copy(clip().toLocalFile(), file));
    // Waits until the re-apply sits in its pause, then ends it by signalling the network's return.
    ASSERT_EVENTUALLY(pauses == 1, kHungMs);
    Q_EMIT network.cameBack();
    ASSERT_EVENTUALLY(engine.currentWallpaperKey() == kOwnKey, kHungMs);
    // Success adds no second notification.
    EXPECT_EQ(road.notifications.shown.size(), 1);
}

// The catalogue behind a saved wallpaper whose video went missing.
class LaunchReapplyDownloadTest : public LaunchReapplyTest {
protected:
    // Points the API service at the sample catalogue's address and key.
    static APIService::Settings backend(const SampleCatalogueFixture& catalogue)
    {
        APIService::Settings settings;
        settings.baseURL = catalogue.config().backendBaseUrl.toString();
        settings.bearerKey = catalogue.config().backendKey;
        return settings;
    }

    // Declared first, because api reads its config; homePage and store follow in dependency order.
    SampleCatalogueFixture catalogue;
    APIService api{backend(catalogue), Clock::system(), Http::shared()};
    HomePageService homePage{api};
    AppStore store{api, homePage, Delays::real()};
    Shared<AppStore>::Override storeGuard{store};
};

TEST_F(LaunchReapplyDownloadTest, AVideoGoneFromTheCacheIsFetchedAgain)
{
    ASSERT_TRUE(catalogue.isRunning());
    // A cache path with no file behind it: the launch must fetch the master and write it there.
    const QUrl cleared = QUrl::fromLocalFile(Paths::appCaches() + QStringLiteral("/Wallpapers/1718000000137.mp4"));
    persistence.saveWallpaper(kKey, cleared);
    run(false);
    EXPECT_EQ(engine.currentWallpaperKey(), kKey);
    EXPECT_TRUE(QFileInfo::exists(cleared.toLocalFile()));
    // Exactly one request for the master.
    EXPECT_EQ(catalogue.server().requestCount(QStringLiteral("/wallpaper/1718000000137/master.mp4")), 1);
    EXPECT_EQ(lines().last(), QStringLiteral("Auto-applied wallpaper to home screen"));
}

TEST_F(LaunchReapplyDownloadTest, ALoginLaunchDownloadsAMissingVideoOnItsFirstAttempt)
{
    ASSERT_TRUE(catalogue.isRunning());
    // The saved address is the remote master itself, and the first attempt downloads it, so no
    // retry wait occurs.
    persistence.saveWallpaper(kKey, QUrl(catalogue.server().baseUrl() + QStringLiteral("/wallpaper/1718000000137/master.mp4")));
    run(true);
    EXPECT_EQ(engine.currentWallpaperKey(), kKey);
    EXPECT_EQ(waitsOf(LaunchReapply::kRetryWaitMs), 0);
    EXPECT_EQ(lines().last(), QStringLiteral("✅ Successfully applied wallpaper after 1 second(s)"));
}

TEST_F(LaunchReapplyDownloadTest, ALoginLaunchRetriesAFailingDownloadEveryFifthAttempt)
{
    ASSERT_TRUE(catalogue.isRunning());
    const QString path = QStringLiteral("/wallpaper/424242/master.mp4");
    // The catalogue has no wallpaper 424242, so every download fails.
    persistence.saveWallpaper(424242, QUrl(catalogue.server().baseUrl() + path));
    run(true);
    // Sixty attempts, downloading on every fifth, give 60 / 5 = 12 requests.
    EXPECT_EQ(catalogue.server().requestCount(path), 12);
    EXPECT_EQ(lines().last(), QStringLiteral("❌ Failed to apply wallpaper after 60 seconds of retrying"));
    EXPECT_EQ(waitsOf(LaunchReapply::kRetryWaitMs), 60);

    // An ordinary launch tries once, logs the failure and ends.
    log.clear();
    run(false);
    // The ordinary launch adds one request: 13 in all.
    EXPECT_EQ(catalogue.server().requestCount(path), 13);
    EXPECT_TRUE(lines().last().startsWith(QStringLiteral("⚠️ [AppDelegate] Could not download the saved wallpaper 424242")));
}

const QString kMasterPath = QStringLiteral("/wallpaper/1718000000137/master.mp4");

// The catalogue answers 200 with something that is not a video: the launch reports it and stores
// nothing, so the next launch asks again.
TEST_F(LaunchReapplyDownloadTest, AReplyThatIsNoVideoIsReportedAndNotStored)
{
    ASSERT_TRUE(catalogue.isRunning());
    // Per this test's own comment, a 200 reply whose body is not a video.
    catalogue.server().setFault(kMasterPath, samplecatalogue::Fault{.invalidJson = true});
    // Absent from the download folder, so the launch must fetch it.
    const QString master = WallpaperDownloadService::folderPath() + QStringLiteral("/1718000000137.mp4");
    persistence.savePerMonitorWallpaper(displayID(), kKey, QUrl::fromLocalFile(master));
    run(false);
    EXPECT_FALSE(engine.currentWallpaperKey());
    // The rejected reply leaves no file behind.
    EXPECT_FALSE(QFileInfo::exists(master));
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ [AppDelegate] Could not download the saved wallpaper 1718000000137: Invalid response from server")));
    EXPECT_FALSE(log.contains(QStringLiteral("Applied per-monitor wallpapers")));
}

// The user's own video that was deleted since: the catalogue never had it, so it is not asked for
// it; the user hears why the desktop stays bare, and no retry follows, as none can bring it back.
TEST_F(LaunchReapplyDownloadTest, AnOwnVideoThatIsGoneIsNeverFetched)
{
    ASSERT_TRUE(catalogue.isRunning());
    constexpr qint64 kOwnKey = 424242;
    CustomWallpapersService own{defaults, Paths::appSupport()};
    Shared<CustomWallpapersService>::Override ownGuard{own};
    FakeDesktopNotifications notifications;
    Shared<DesktopNotifications>::Override notificationsGuard{notifications};
    // The path inside the own wallpapers folder; the byKey case uses a path outside it instead.
    const QUrl inFolder = QUrl::fromLocalFile(own.folderPath() + QStringLiteral("/424242.mp4"));
    WallpaperModel listed;
    listed.id = QUuid::createUuid();
    listed.key = kOwnKey;
    listed.category = QStringLiteral("Custom");
    struct Case {
        const char* name;
        bool isLoginLaunch;
        bool perDisplay;
        // Known by its key in the own list (its address elsewhere), else by its folder.
        bool byKey;
    };
    // Four cases, over ordinary and login launches, single and per-display records, and folder or
    // listing.
    for (const Case& c : {Case{"ordinary launch", false, false, false}, Case{"login launch", true, false, false},
             Case{"per display", false, true, false}, Case{"listed by key", true, false, true}}) {
        SCOPED_TRACE(c.name);
        persistence.clearAllPerMonitorWallpapers();
        persistence.clearSavedWallpaper();
        own.clearAllCustomWallpapers();
        notifications.shown.clear();
        waits.clear();
        // Outside the own folder, so the wallpaper is known as the user's only by its listing.
        const QUrl address = c.byKey ? QUrl::fromLocalFile(Paths::appSupport() + QStringLiteral("/moved/424242.mp4")) : inFolder;
        if (c.byKey) {
            listed.masterUrl = address;
            own.addCustomWallpaper(listed);
        }
        if (c.perDisplay)
            persistence.savePerMonitorWallpaper(displayID(), kOwnKey, address);
        else
            persistence.saveWallpaper(kOwnKey, address);
        log.clear();
        waitForTask(reapply.run(c.isLoginLaunch));
        // No catalogue request, no download log line, nothing shown, no retry or recovery pause,
        // and exactly one failure notification.
        EXPECT_EQ(catalogue.server().requestCount(QStringLiteral("/wallpaper/424242/master.mp4")), 0);
        EXPECT_FALSE(log.contains(QStringLiteral("Could not download the saved wallpaper")));
        EXPECT_FALSE(engine.currentWallpaperKey());
        EXPECT_EQ(waitsOf(LaunchReapply::kRetryWaitMs), 0);
        EXPECT_EQ(waitsOf(LaunchReapply::kRecoveryFirstWaitMs), 0);
        ASSERT_EQ(notifications.shown.size(), 1);
        EXPECT_EQ(notifications.shown.first().first, LaunchReapply::failureSummary());
    }
}

// A launch whose download fails (a stalled master, a full disk) tells the user why, then tries
// again after growing pauses until the wallpaper shows.
TEST_F(LaunchReapplyDownloadTest, AFailedLaunchIsToldAndTriedAgainAfterAGrowingPause)
{
    ASSERT_TRUE(catalogue.isRunning());
    FakeDesktopNotifications notifications;
    Shared<DesktopNotifications>::Override notificationsGuard{notifications};
    struct Case {
        const char* name;
        bool isLoginLaunch;
        int failures;
        QList<int> pauses;
    };
    // Pauses double from 10 s (10, 20, 40, 80, 160, 320 s) and then hold at 600 s; three failures
    // give the first three. A login launch's twelve failed downloads fail it once, so one pause
    // follows. With -1, eight pauses are expected and nothing shows.
    for (const Case& c : {Case{"one failure", false, 1, {10'000}}, Case{"three failures", false, 3, {10'000, 20'000, 40'000}},
             Case{"a login launch", true, 12, {10'000}}, Case{"failing for good", false, -1,
                 {10'000, 20'000, 40'000, 80'000, 160'000, 320'000, 600'000, 600'000}}}) {
        SCOPED_TRACE(c.name);
        TempFolder fresh;
        engine.stopAll();
        persistence.clearAllPerMonitorWallpapers();
        notifications.shown.clear();
        catalogue.server().clearRequests();
        // The master fails with status 500 the given number of times.
        catalogue.server().setFault(kMasterPath, samplecatalogue::Fault{.status = 500, .times = c.failures});
        persistence.saveWallpaper(kKey, QUrl(catalogue.server().baseUrl() + kMasterPath));
        waits.clear();
        log.clear();
        waitForTask(reapply.run(c.isLoginLaunch));
        QList<int> pauses = waits;
        // The between-attempt waits of a login launch are removed, leaving only the pauses after a
        // failed launch.
        pauses.removeAll(LaunchReapply::kRetryWaitMs);
        EXPECT_EQ(pauses, c.pauses);
        EXPECT_EQ(engine.currentWallpaperKey().has_value(), c.failures != -1);
        // One notification however many failures follow.
        ASSERT_EQ(notifications.shown.size(), 1);
        EXPECT_EQ(notifications.shown.first().first, LaunchReapply::failureSummary());
        EXPECT_FALSE(notifications.shown.first().second.isEmpty());
        // Cleared so the next case starts with a working master.
        catalogue.server().clearFaults();
    }
}

// The pause after a failed launch ends as soon as the network comes back.
TEST_F(LaunchReapplyDownloadTest, TheNetworkComingBackEndsThePauseAfterAFailedLaunch)
{
    ASSERT_TRUE(catalogue.isRunning());
    FakeDesktopNotifications notifications;
    Shared<DesktopNotifications>::Override notificationsGuard{notifications};
    int pauses = 0;
    // Its pause lasts an hour unless the network comes back.
    const std::unique_ptr<LaunchReapply> waiting = pausingUntilTheNetworkReturns(pauses);
    catalogue.server().setFault(kMasterPath, samplecatalogue::Fault{.status = 500, .times = 1});
    persistence.saveWallpaper(kKey, QUrl(catalogue.server().baseUrl() + kMasterPath));
    // Started but not awaited, so the test can act during the pause.
    QCoro::Task<> launch = waiting->run(false);
    ASSERT_EVENTUALLY(pauses == 1, kHungMs);
    EXPECT_FALSE(engine.currentWallpaperKey());
    Q_EMIT network.cameBack();
    waitForTask(std::move(launch));
    EXPECT_EQ(engine.currentWallpaperKey(), kKey);
    // The failed request plus the one after the network came back.
    EXPECT_EQ(catalogue.server().requestCount(kMasterPath), 2);
}

struct DamagedMasterCase {
    const char* name;
    // Damages the stored master at the path.
    std::function<void(const QString& path)> damage;
};

// Runs each damage row against the download fixture.
class DamagedMasterTest : public LaunchReapplyDownloadTest, public ::testing::WithParamInterface<DamagedMasterCase> {};

// A stored master that cannot be played is fetched again before it is applied.
TEST_P(DamagedMasterTest, IsFetchedAgainAtLaunch)
{
    ASSERT_TRUE(catalogue.isRunning());
    const QUrl address(catalogue.server().baseUrl() + kMasterPath);
    // First stores a good master through the shared download service and keeps its bytes for
    // comparison.
    const QString master = waitForTask(WallpaperDownloadService::shared().downloadWallpaper(address, kKey, {})).toLocalFile();
    QFile file(master);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    GetParam().damage(master);
    persistence.savePerMonitorWallpaper(displayID(), kKey, QUrl::fromLocalFile(master));

    run(false);
    // The setup download plus one fetch again at launch.
    EXPECT_EQ(catalogue.server().requestCount(kMasterPath), 2);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The fetched-again file has the original bytes.
    EXPECT_EQ(file.readAll(), whole);
    EXPECT_EQ(engine.currentWallpaperKey(), kKey);
    EXPECT_TRUE(log.contains(QStringLiteral("🗑️ [LocalVideoResolver] Removed a cached master that cannot be played: 1718000000137.mp4")));
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedMasterTest,
    ::testing::Values(DamagedMasterCase{"CutInHalf", [](const QString& path) { QFile(path).resize(QFileInfo(path).size() / 2); }},
        // An older version stored a portal's page, with no record of its size.
        DamagedMasterCase{"APageStoredWithoutARecord",
            [](const QString& path) {
                // Removes the ".size" file kept beside the master, then overwrites the master with
                // a page.
                QFile::remove(path + QStringLiteral(".size"));
                QFile page(path);
                if (page.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    page.write("<html><body>Sign in to the network</body></html>");
            }}),
    [](const auto& param) { return std::string(param.param.name); });

const QString kGaveWay = QStringLiteral("⏹️ [AppDelegate] Stopped putting the saved wallpaper back: the desktop was changed since it began");

// A saved wallpaper whose master comes slowly, while the user (or the rotation) applies another.
class LaunchReapplyChoiceTest : public LaunchReapplyDownloadTest {
protected:
    // The other wallpaper applied while the launch is busy.
    static constexpr qint64 kChosen = 1718000000211;

    // The clip's bytes, served by the held server; empty when the clip cannot be opened.
    static QByteArray clipBytes()
    {
        QFile file(clip().toLocalFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The user applies another video to Display 1 from the main window, to its end.
    void applyChosen()
    {
        // Index 0 is the first display.
        WallpaperApplyRequest request{.key = kChosen, .videoURL = clip(), .isCustom = true, .screenIndices = QSet<int>{0}};
        waitForTask(road.applies.applyWallpaper(std::move(request)));
    }
    // Nothing on the desktop and nothing saved.
    void forgetEverything()
    {
        engine.stopAll();
        persistence.clearAllPerMonitorWallpapers();
        persistence.clearSavedWallpaper();
    }
    // Own lines about trying the saved wallpaper again; empty when the recovery never restarted.
    QString restartedLines() const { return lines().filter(QStringLiteral("Trying the saved wallpaper again")).join(u'\n'); }
    // The chosen wallpaper joins the liked list, its master video at `master`.
    static void likeChosen(LikedWallpapersService& liked, const QUrl& master)
    {
        WallpaperModel record;
        record.id = QUuid::createUuid();
        record.key = kChosen;
        record.title = QStringLiteral("Slow");
        record.masterUrl = master;
        liked.addWallpaper(record, true);
    }

    ApplyRoad road;
    // A shorter name for the road's notifications.
    FakeDesktopNotifications& notifications = road.notifications;
};

// Whatever the path was waiting for (a download, a pause between attempts), once another wallpaper
// was applied the launch leaves it on screen and in the saved records, and says why it stopped.
TEST_F(LaunchReapplyChoiceTest, AWallpaperAppliedMeanwhileStaysChosen)
{
    ASSERT_TRUE(catalogue.isRunning());
    enum class During { download, pause };
    struct Case {
        const char* name;
        bool perDisplay;
        bool isLoginLaunch;
        // Master requests answered with a failure before one is held.
        int failures;
        During during;
    };
    const Case cases[] = {
        {"per-display record", true, false, 0, During::download},
        {"per-display record, login launch", true, true, 0, During::download},
        {"per-display record, login launch, between attempts", true, true, 1, During::pause},
        {"single saved wallpaper, first try", false, false, 0, During::download},
        {"single saved wallpaper, login launch's first attempt", false, true, 0, During::download},
        {"single saved wallpaper, login launch's sixth attempt", false, true, 1, During::download},
        {"single saved wallpaper, login launch, between attempts", false, true, 1, During::pause},
        {"the recovery after a failed launch", false, false, 1, During::download},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder fresh;
        forgetEverything();
        // Serves c.failures failures, then holds the next master request until release().
        HeldMasterServer held(clipBytes(), c.failures);
        if (c.perDisplay)
            persistence.savePerMonitorWallpaper(displayID(), kKey, held.masterUrl(kKey));
        else
            persistence.saveWallpaper(kKey, held.masterUrl(kKey));
        // Nothing is held in pause cases; the change happens inside the first retry pause through
        // the hook.
        if (c.during == During::pause) {
            held.release();
            // What the tray's apply does once its video is there.
            duringRetryPause = [this] { engine.start(clip(), kChosen); };
        }
        log.clear();
        QSignalSpy running(&reapply, &LaunchReapply::wallpaperRunning);

        // Started but not awaited, so the choice can be made while it waits.
        QCoro::Task<> launch = reapply.run(c.isLoginLaunch);
        if (c.during == During::download) {
            // Held means the launch is mid-download; the choice is applied and only then is the
            // master let go.
            ASSERT_EVENTUALLY(held.held() == 1, 30'000);
            applyChosen();
            held.release();
        }
        waitForTask(std::move(launch));

        EXPECT_EQ(engine.currentWallpaperKey(), kChosen);
        EXPECT_FALSE(engine.isShowing(kKey));
        ASSERT_TRUE(persistence.loadSavedWallpaper());
        EXPECT_EQ(persistence.loadSavedWallpaper()->key, kChosen);
        EXPECT_EQ(persistence.loadPerMonitorWallpaper(displayID())->key, kChosen);
        // The launch never reports its own wallpaper running.
        EXPECT_EQ(running.count(), 0);
        EXPECT_EQ(log.lines().count(kGaveWay), 1) << lines().join(u'\n').toStdString();
        // Nothing more is fetched for it.
        EXPECT_EQ(held.requests(), c.failures + (c.during == During::download ? 1 : 0));
        EXPECT_FALSE(duringRetryPause);
        // Reset anyway, so a case that failed before the pause cannot pass its hook to the next.
        duringRetryPause = {};
    }
}

// Two displays with a record each; while the launch downloads the second display's master, the
// user applies to one display: that display keeps the choice, the other still gets its record.
TEST_F(LaunchReapplyChoiceTest, AChoiceForOneDisplayLeavesTheOthersRestore)
{
    ASSERT_TRUE(catalogue.isRunning());
    constexpr qint64 kSlow = 1718000000307;
    const ScreenInfo second = FakeScreens::display(QStringLiteral("Display B"), QRect(320, 0, 320, 180));
    const QString secondID = HomeScreenWallpaperEngine::displayPersistenceID(second);
    struct Case {
        const char* name;
        int chosenPosition;
        // What each display shows afterwards and keeps in its record.
        qint64 first;
        qint64 second;
    };
    // Choosing position 0 leaves the second display its slow record; choosing position 1 leaves
    // the first display its restored kKey.
    const Case cases[] = {
        {"the display already restored", 0, kChosen, kSlow},
        {"the display whose master is on its way", 1, kKey, kChosen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder fresh;
        forgetEverything();
        screens.setScreens({mainDisplay(), second});
        HeldMasterServer held(clipBytes(), 0);
        // The first display's master is cached and the second's is held, so the launch restores
        // one and then waits on the other.
        persistence.savePerMonitorWallpaper(displayID(), kKey, cacheMasterVideo(kKey));
        persistence.savePerMonitorWallpaper(secondID, kSlow, held.masterUrl(kSlow));
        log.clear();

        QCoro::Task<> launch = reapply.run(false);
        ASSERT_EVENTUALLY(held.held() == 1, 30'000);
        WallpaperApplyRequest request{.key = kChosen, .videoURL = clip(), .isCustom = true, .screenIndices = QSet<int>{c.chosenPosition}};
        waitForTask(road.applies.applyWallpaper(std::move(request)));
        held.release();
        waitForTask(std::move(launch));

        const quint32 firstDisplay = HomeScreenWallpaperEngine::displayID(mainDisplay());
        const quint32 secondDisplay = HomeScreenWallpaperEngine::displayID(second);
        ASSERT_EQ(engine.entries().size(), 2u);
        EXPECT_EQ(engine.entries().at(firstDisplay).wallpaperKey, c.first);
        EXPECT_EQ(engine.entries().at(secondDisplay).wallpaperKey, c.second);
        EXPECT_EQ(persistence.loadPerMonitorWallpaper(displayID())->key, c.first);
        EXPECT_EQ(persistence.loadPerMonitorWallpaper(secondID)->key, c.second);
        // The launch gives way on the chosen display only, so no give-way line is logged.
        EXPECT_EQ(log.lines().count(kGaveWay), 0) << lines().join(u'\n').toStdString();
    }
}

// After a failed launch the recovery waits; a display that comes back meanwhile with its own saved
// wallpaper puts something on screen without anyone applying: the recovery leaves it as it is.
TEST_F(LaunchReapplyChoiceTest, TheRecoveryLeavesWhatADisplayChangeShows)
{
    ASSERT_TRUE(catalogue.isRunning());
    const ScreenInfo docked = FakeScreens::display(QStringLiteral("Dock B"), QRect(320, 0, 320, 180));
    // A record for a display not yet attached, its master already cached.
    persistence.savePerMonitorWallpaper(HomeScreenWallpaperEngine::displayPersistenceID(docked), kChosen, cacheMasterVideo(kChosen));
    // One failure makes the launch fail and enter the recovery pause.
    catalogue.server().setFault(kMasterPath, samplecatalogue::Fault{.status = 500, .times = 1});
    persistence.saveWallpaper(kKey, QUrl(catalogue.server().baseUrl() + kMasterPath));
    int pauses = 0;
    const std::unique_ptr<LaunchReapply> waiting = pausingUntilTheNetworkReturns(pauses);
    QCoro::Task<> launch = waiting->run(false);
    ASSERT_EVENTUALLY(pauses == 1, 30'000);
    ASSERT_FALSE(engine.currentWallpaperKey());

    screens.setScreens({mainDisplay(), docked});
    engine.handleScreenConfigurationChange();
    // The docked display's own record goes on screen without the apply service.
    engine.reapplySavedPerMonitorWallpapers();
    ASSERT_EQ(engine.currentWallpaperKey(), kChosen);
    // Unchanged after the recovery means the recovery applied nothing.
    const quint64 changes = engine.applyGeneration();
    Q_EMIT network.cameBack();
    waitForTask(std::move(launch));
    EXPECT_EQ(engine.applyGeneration(), changes);
    EXPECT_FALSE(engine.isShowing(kKey));
    // Only the failed request: the recovery fetched nothing more.
    EXPECT_EQ(catalogue.server().requestCount(kMasterPath), 1);
    EXPECT_TRUE(restartedLines().isEmpty()) << restartedLines().toStdString();
}

// The playlist service starts its first apply before the launch's work begins; that work leaves
// it to land, so the launch reports no failure (no log line, no desktop notification) and the
// wallpaper is downloaded once.
TEST_F(LaunchReapplyChoiceTest, APlaylistsFirstApplyUnderWayIsNoFailureOfTheLaunch)
{
    ASSERT_TRUE(catalogue.isRunning());
    const struct {
        const char* name;
        bool isLoginLaunch;
        QString success;
    } cases[] = {
        {"ordinary launch", false, QString()},
        {"login launch", true, QStringLiteral("✅ Playlist wallpaper applied after 2 attempt(s)")},
    };
    LikedWallpapersService liked{defaults, playlists, WallpaperCounterService::shared()};
    Shared<LikedWallpapersService>::Override likedGuard{liked};
    // The liked list finishes loading before the chosen wallpaper is added to it.
    ASSERT_EVENTUALLY(!liked.isLoading(), kHungMs);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder fresh;
        forgetEverything();
        playback->deactivatePlaylist();
        HeldMasterServer held(clipBytes(), 0);
        likeChosen(liked, held.masterUrl(kChosen));
        startPlaylist({kChosen});
        // The playlist's first apply is now blocked on the held master, before the launch begins.
        ASSERT_EVENTUALLY(held.held() == 1, 30'000);
        log.clear();

        // The launch's pauses last until the playlist's apply has ended.
        std::stop_source applyEnded;
        // Ignores its own stop token and ends only when applyEnded is stopped, so every pause
        // lasts until the playlist's apply is over.
        const Delays::Sleep sleep = [&applyEnded](int, std::stop_token) { return sleepFor(3'600'000, applyEnded.get_token()); };
        LaunchReapply waiting{Delays{sleep, Delays::real().after}, network};
        QCoro::Task<> launch = waiting.run(c.isLoginLaunch);
        held.release();
        // The playlist's apply has landed and ended before the pauses are released.
        ASSERT_EVENTUALLY(engine.currentWallpaperKey() == kChosen && !playback->isApplying(), 30'000);
        applyEnded.request_stop();
        waitForTask(std::move(launch));
        EXPECT_TRUE(notifications.shown.isEmpty()) << notifications.shown.value(0).second.toStdString();
        const QStringList said = lines();
        EXPECT_TRUE(said.filter(QStringLiteral("not on the desktop")).isEmpty()) << said.join(u'\n').toStdString();
        EXPECT_TRUE(said.filter(QStringLiteral("Failed to apply")).isEmpty()) << said.join(u'\n').toStdString();
        if (!c.success.isEmpty()) {
            EXPECT_TRUE(said.contains(c.success)) << said.join(u'\n').toStdString();
        }
        // Downloaded once, by the playlist's own apply.
        EXPECT_EQ(held.requests(), 1);
    }
}

// While the playlist's own apply hangs on a slow master, the recovery asks nothing and counts no
// try; once the apply ends with the wallpaper on screen, it is done.
TEST_F(LaunchReapplyChoiceTest, TheRecoveryCountsNoTryWhileThePlaylistsApplyIsStalled)
{
    ASSERT_TRUE(catalogue.isRunning());
    // One failure: the playlist's first apply fails, and the next request is held.
    HeldMasterServer held(clipBytes(), 1);
    LikedWallpapersService liked{defaults, playlists, WallpaperCounterService::shared()};
    Shared<LikedWallpapersService>::Override likedGuard{liked};
    ASSERT_EVENTUALLY(!liked.isLoading(), kHungMs);
    likeChosen(liked, held.masterUrl(kChosen));

    int pauses = 0;
    const std::unique_ptr<LaunchReapply> waiting = pausingUntilTheNetworkReturns(pauses);
    startPlaylist({kChosen}); // its first apply fails
    waitForTask(waiting->run(false));
    ASSERT_EVENTUALLY(pauses == 1, 30'000);
    // The first apply's failure was told once.
    ASSERT_EQ(notifications.shown.size(), 1);

    playback->applyCurrentWallpaper();
    ASSERT_EVENTUALLY(held.held() == 1, 30'000);
    // Each network return ends one pause and starts another without a try: after two returns there
    // are three pauses.
    for (int returns = 1; returns <= 2; ++returns) {
        Q_EMIT network.cameBack();
        ASSERT_EVENTUALLY(pauses == 1 + returns, 30'000);
    }
    EXPECT_TRUE(playback->isApplying());
    EXPECT_TRUE(restartedLines().isEmpty()) << restartedLines().toStdString();

    held.release();
    ASSERT_EVENTUALLY(engine.currentWallpaperKey() == kChosen, 30'000);
    ASSERT_EVENTUALLY(!playback->isApplying(), 30'000);
    Q_EMIT network.cameBack();
    // The failed request and the held one; the last network return asked for nothing more.
    EXPECT_EQ(held.requests(), 2);
    EXPECT_TRUE(restartedLines().isEmpty()) << restartedLines().toStdString();
}

} // namespace
