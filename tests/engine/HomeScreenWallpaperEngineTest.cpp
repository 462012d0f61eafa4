/*
 * Exercises the home screen wallpaper engine through a fixture that supplies fake screens, a
 * persistence service over user defaults, and helpers such as window, entry and entryIds for
 * inspecting what the engine built. Each test drives the engine's public calls (start,
 * applyToScreen, pause and resume, removeWallpaper, stopAll, display-change handling, and claims
 * with land) and checks three views against each other: the per-display entries and their windows,
 * the per-display records and single saved wallpaper in persistence, and the engine's signals.
 * Several tests are tables of named cases run in a loop under SCOPED_TRACE, with the fixture's
 * engine carrying state from one case to the next. The full-disk test builds its own engine and
 * defaults over a VFS that can be told to refuse writes.
 */
#include "EngineFixture.h"

#include "engine/EngineError.h"
#include "foundation/Shared.h"
#include "foundation/SqliteConnection.h"
#include "support/FakeLiveWallpaperSupport.h"
#include "support/RefusingVfs.h"
#include "support/TempFolder.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using Service = WallpaperPersistenceService;

class HomeScreenWallpaperEngineTest : public EngineFixture {
protected:
    // Calls `action`, which must throw EngineError, and hands back its description.
    template <typename Action>
    static QString failureOf(Action&& action)
    {
        // If action returns normally, ADD_FAILURE records a non-fatal failure and an empty string
        // comes back, so callers that check isEmpty() also fail.
        try {
            action();
        } catch (const EngineError& error) {
            return error.localizedDescription();
        }
        ADD_FAILURE() << "no EngineError";
        return {};
    }

    // Reads the record under the same persistence id the engine writes, so a missing record yields
    // nullopt and a comparison with a plain key fails instead of dereferencing nothing.
    std::optional<qint64> savedKeyOf(const ScreenInfo& screen) const
    {
        const auto saved = persistence.loadPerMonitorWallpaper(HomeScreenWallpaperEngine::displayPersistenceID(screen));
        return saved ? std::optional(saved->key) : std::nullopt;
    }
};

TEST_F(HomeScreenWallpaperEngineTest, StartsOnEveryDisplayAndRecordsEach)
{
    QSignalSpy keyChanges(&engine, &HomeScreenWallpaperEngine::currentWallpaperKeyChanged);
    // Without a set of displays, start covers every screen and stores key 42 per display and as
    // the single saved wallpaper.
    engine.start(clip(), 42);

    EXPECT_EQ(entryIds(), (std::vector<quint32>{1, 2}));
    EXPECT_EQ(windowsMade, 2);
    for (const ScreenInfo& screen : {displayA(), displayB()}) {
        DesktopVideoWindow* shown = window(screen.displayId);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->geometry(), screen.geometry);
        EXPECT_EQ(shown->surface()->player()->url(), clip());
        EXPECT_EQ(entry(screen.displayId)->wallpaperKey, 42);
        EXPECT_EQ(savedKeyOf(screen), 42);
    }
    EXPECT_EQ(engine.currentWallpaperKey(), 42);
    // One key change for the whole start, not one per display.
    EXPECT_EQ(keyChanges.count(), 1);
    EXPECT_TRUE(engine.isShowing(42));
    EXPECT_FALSE(engine.isShowing(43));
    ASSERT_TRUE(persistence.loadSavedWallpaper());
    EXPECT_EQ(persistence.loadSavedWallpaper()->masterUrl, clip());
    // The id joins the display's name with its width and height, here 320x180.
    EXPECT_EQ(HomeScreenWallpaperEngine::displayPersistenceID(displayA()), "Display A_320x180");

    // The first frame reaches both windows.
    for (quint32 id : {1u, 2u}) {
        VideoSurface* surface = window(id)->surface();
        // Waits only when the surface is not ready yet, because a ready signal emitted before the
        // spy exists would never reach it.
        if (!surface->isReady()) {
            EXPECT_TRUE(QSignalSpy(surface, &VideoSurface::ready).wait(kWaitMs));
        }
    }
}

TEST_F(HomeScreenWallpaperEngineTest, RefusesBeforeChangingAnything)
{
    engine.start(clip(), 42);
    DesktopVideoWindow* before = window(1);
    const int windowsBefore = windowsMade;

    // Every refusal here must come before any change, which the checks after the four calls
    // confirm.
    EXPECT_EQ(failureOf([&] { engine.start(missing(), 7); }),
              QStringLiteral("The video at ") + missing().toLocalFile()
                  + QStringLiteral(" could not be found. Reinstall or choose another wallpaper."));
    // A remote URL is judged by its path alone, so the message names /video.mp4.
    EXPECT_EQ(failureOf([&] { engine.start(QUrl(QStringLiteral("https://example.com/video.mp4")), 7); }),
              "The video at /video.mp4 could not be found. Reinstall or choose another wallpaper.");
    EXPECT_FALSE(failureOf([&] { engine.applyToScreen(displayA(), 1, missing(), 7); }).isEmpty());
    // A folder is no video either.
    EXPECT_FALSE(failureOf([&] { engine.applyToScreen(displayA(), 1, QUrl::fromLocalFile(folder.path()), 7); }).isEmpty());
    // The refused calls left the window, the window count and the current key as they were.
    EXPECT_EQ(window(1), before);
    EXPECT_EQ(windowsMade, windowsBefore);
    EXPECT_EQ(engine.currentWallpaperKey(), 42);

    // With no screens at all, start throws the unavailable message rather than doing nothing, and
    // display 1's window stays.
    screens.setScreens({});
    EXPECT_EQ(failureOf([&] { engine.start(clip(), 7); }), "Wallpaper engine unavailable: No connected displays were detected.");
    EXPECT_EQ(window(1), before);
}

TEST_F(HomeScreenWallpaperEngineTest, StartsOnChosenDisplaysAndLeavesTheOthers)
{
    engine.start(clip(), 1);
    DesktopVideoWindow* first = window(1);
    const QUrl other = copyOfClip(QStringLiteral("other.mp4"));

    // The set holds display positions, not ids: position 1 is display B, whose id is 2.
    engine.start(other, 2, QSet<int>{1});
    EXPECT_EQ(window(1), first);
    EXPECT_EQ(entry(1)->wallpaperKey, 1);
    EXPECT_EQ(entry(2)->wallpaperKey, 2);
    EXPECT_EQ(entry(2)->videoURL, other);
    // The first entry by display id names the wallpaper.
    EXPECT_EQ(engine.currentWallpaperKey(), 1);
    EXPECT_TRUE(engine.isShowing(2));

    engine.pause();
    DesktopVideoWindow* second = window(2);
    // Position 5 names no display, so no window is replaced, yet the call still ends the pause.
    engine.start(clip(), 3, QSet<int>{5});
    EXPECT_EQ(window(1), first);
    EXPECT_EQ(window(2), second);
    EXPECT_FALSE(engine.isPaused());
}

TEST_F(HomeScreenWallpaperEngineTest, ApplyingToOneDisplayRecordsItAndTheMainDisplayAlone)
{
    // Arguments are the screen, its display id, the video and the key; display B is not the main
    // display.
    engine.applyToScreen(displayB(), 2, clip(), 5);
    EXPECT_EQ(savedKeyOf(displayB()), 5);
    // Only the main display's wallpaper becomes the single saved one.
    EXPECT_FALSE(defaults.contains(Service::kWallpaperKeyKey));

    // Display A is the main display, so its key becomes both the single saved wallpaper and the
    // current key.
    engine.applyToScreen(displayA(), 1, clip(), 6);
    EXPECT_EQ(defaults.integer(Service::kWallpaperKeyKey), 6);
    EXPECT_EQ(engine.currentWallpaperKey(), 6);
}

TEST_F(HomeScreenWallpaperEngineTest, PauseReachesEveryPlayerAndANewDisplayPlays)
{
    engine.start(clip(), 1);
    QSignalSpy pausedChanges(&engine, &HomeScreenWallpaperEngine::isPausedChanged);
    engine.pause();
    EXPECT_TRUE(engine.isPaused());
    EXPECT_TRUE(window(1)->surface()->isPaused());
    EXPECT_TRUE(window(2)->surface()->player()->isPaused());

    // Applying to B gives it a playing player while A stays paused, and the engine no longer
    // reports itself paused.
    engine.applyToScreen(displayB(), 2, clip(), 2);
    EXPECT_FALSE(window(2)->surface()->isPaused());
    EXPECT_TRUE(window(1)->surface()->isPaused());
    EXPECT_FALSE(engine.isPaused());

    engine.resume();
    EXPECT_FALSE(window(1)->surface()->isPaused());
    // isPaused went true at pause and false at the apply, so resume on an unpaused engine adds no
    // third change.
    EXPECT_EQ(pausedChanges.count(), 2);
}

TEST_F(HomeScreenWallpaperEngineTest, StartWithoutAKeyPlaysButRecordsNothing)
{
    engine.start(clip());
    EXPECT_EQ(entryIds(), (std::vector<quint32>{1, 2}));
    EXPECT_FALSE(engine.currentWallpaperKey());
    // Without a key nothing is recorded at all: the defaults hold no entries.
    EXPECT_TRUE(defaults.keys().isEmpty());
}

// A display that leaves and returns gets its wallpaper back, unless its video went meanwhile.
TEST_F(HomeScreenWallpaperEngineTest, ADisplayThatLeavesAndReturnsGetsItsWallpaperBack)
{
    // Both rounds run on the same engine; the second start replaces what the first left.
    for (const bool videoGone : {false, true}) {
        SCOPED_TRACE(videoGone ? "its video gone" : "its video there");
        const QUrl video = copyOfClip(videoGone ? QStringLiteral("gone.mp4") : QStringLiteral("kept.mp4"));
        engine.start(video, 42);
        screens.setScreens({displayA()});
        // Losing display B drops its entry and window but keeps its record and the current key.
        engine.handleScreenConfigurationChange();
        EXPECT_EQ(entryIds(), std::vector<quint32>{1});
        EXPECT_EQ(savedKeyOf(displayB()), 42);
        EXPECT_EQ(engine.currentWallpaperKey(), 42);
        if (videoGone) {
            ASSERT_TRUE(QFile::remove(video.toLocalFile()));
        }

        screens.setScreens({displayA(), displayB()});
        engine.handleScreenConfigurationChange();
        // Back with its video, B gets its entry again from the record; with the video deleted, the
        // record is not applied and B stays empty.
        ASSERT_EQ(entryIds(), videoGone ? std::vector<quint32>{1} : (std::vector<quint32>{1, 2}));
        if (!videoGone) {
            EXPECT_EQ(entry(2)->wallpaperKey, 42);
            EXPECT_EQ(entry(2)->videoURL, video);
        }
    }
}

// Monitors without a model are shown as "Display 1", "Display 2" by their place; their records
// follow the connector, so swapping them does not swap their wallpapers.
TEST_F(HomeScreenWallpaperEngineTest, RecordsFollowTheConnectorNotTheShownName)
{
    // Builds a screen whose shown name differs from the name its records use.
    const auto nameless = [](const QString& shown, const QString& connector, const QRect& frame, quint32 id) {
        ScreenInfo screen = display(shown, frame, id);
        screen.persistenceName = connector;
        return screen;
    };
    screens.setScreens({nameless(QStringLiteral("Display 1"), QStringLiteral("HDMI-1"), QRect(0, 0, 320, 180), 1),
        nameless(QStringLiteral("Display 2"), QStringLiteral("DP-2"), QRect(320, 0, 320, 180), 2)});
    engine.applyToScreen(screens.screens().at(0), 1, clip(), 5);
    engine.applyToScreen(screens.screens().at(1), 2, clip(), 6);
    // Records are keyed by connector and size, not by the shown name.
    EXPECT_EQ(persistence.loadPerMonitorWallpaper(QStringLiteral("HDMI-1_320x180"))->key, 5);
    EXPECT_EQ(persistence.loadPerMonitorWallpaper(QStringLiteral("DP-2_320x180"))->key, 6);

    const ScreenInfo swappedDp = nameless(QStringLiteral("Display 1"), QStringLiteral("DP-2"), QRect(0, 0, 320, 180), 2);
    const ScreenInfo swappedHdmi = nameless(QStringLiteral("Display 2"), QStringLiteral("HDMI-1"), QRect(320, 0, 320, 180), 1);
    // The connectors trade places, shown names and ids, while the shown names stay in position
    // order.
    screens.setScreens({swappedDp, swappedHdmi});
    // Each connector's record follows it, so the shown name Display 1 now finds key 6.
    EXPECT_EQ(savedKeyOf(swappedDp), 6);
    EXPECT_EQ(savedKeyOf(swappedHdmi), 5);
}

TEST_F(HomeScreenWallpaperEngineTest, ALayoutChangeMovesWindowsWithTheirDisplays)
{
    engine.start(clip(), 1);
    DesktopVideoWindow* before = window(1);
    ScreenInfo larger = displayA();
    larger.geometry = QRect(0, 0, 480, 270);
    screens.setScreens({larger, displayB()});

    // Handling the change keeps the same window for display A and only resizes it.
    engine.handleScreenConfigurationChange();
    EXPECT_EQ(window(1), before);
    EXPECT_EQ(window(1)->geometry(), larger.geometry);

    // The engine also follows the layout on its own while it shows a wallpaper.
    larger.geometry = QRect(0, 0, 400, 200);
    screens.setScreens({larger, displayB()});
    // Announcing the change alone, without handleScreenConfigurationChange, is enough for the
    // engine to resize.
    screens.announceChange();
    EXPECT_EQ(window(1)->geometry(), larger.geometry);
}

TEST_F(HomeScreenWallpaperEngineTest, NewDisplaysMirrorAWallpaperUnlessTheyHaveTheirOwn)
{
    const QUrl own = copyOfClip(QStringLiteral("own.mp4"));
    // Display B has its own record before anything is shown.
    persistence.savePerMonitorWallpaper(HomeScreenWallpaperEngine::displayPersistenceID(displayB()), 8, own);

    // Nothing shows: nothing to extend, records or not.
    engine.reapplySavedPerMonitorWallpapers();
    EXPECT_TRUE(engine.entries().empty());

    const ScreenInfo displayC = display(QStringLiteral("Display C"), QRect(640, 0, 320, 180), 3);
    screens.setScreens({displayA()});
    engine.start(clip(), 7);
    screens.setScreens({displayA(), displayB(), displayC});
    // Reapplying gives B its own record and lets C, which has none, mirror the running wallpaper
    // and record it as its own.
    engine.reapplySavedPerMonitorWallpapers();
    EXPECT_EQ(entry(2)->wallpaperKey, 8);
    EXPECT_EQ(entry(2)->videoURL, own);
    EXPECT_EQ(entry(3)->wallpaperKey, 7);
    EXPECT_EQ(entry(3)->videoURL, clip());
    EXPECT_EQ(savedKeyOf(displayC), 7);
}

TEST_F(HomeScreenWallpaperEngineTest, RemovingAndStoppingLetGoOfEverything)
{
    engine.start(clip(), 42);
    // Removing by display id drops the entry and that display's record.
    engine.removeWallpaper(2);
    EXPECT_EQ(entryIds(), std::vector<quint32>{1});
    EXPECT_FALSE(savedKeyOf(displayB()));

    engine.removeWallpaper(1);
    EXPECT_TRUE(engine.entries().empty());
    EXPECT_FALSE(engine.currentWallpaperKey());
    // The single saved wallpaper stays for the next launch.
    EXPECT_EQ(defaults.integer(Service::kWallpaperKeyKey), 42);
    // Unknown displays only refresh the key.
    engine.removeWallpaper(99);
    // With nothing shown, the announced change must simply go through.
    screens.announceChange();

    engine.start(clip(), 42);
    engine.pause();
    engine.stopAll();
    // A second stopAll on an empty engine changes nothing.
    engine.stopAll();
    EXPECT_TRUE(engine.entries().empty());
    EXPECT_FALSE(engine.currentWallpaperKey());
    EXPECT_FALSE(engine.isPaused());
    // Stopping removes entries and the pause but keeps the per-display records for later.
    EXPECT_EQ(savedKeyOf(displayA()), 42);
}

TEST_F(HomeScreenWallpaperEngineTest, AFileThatIsNoVideoLeavesTheDesktopPictureAndTheOtherDisplay)
{
    engine.start(clip(), 1, QSet<int>{0});
    QSignalSpy failures(&engine, &HomeScreenWallpaperEngine::playbackFailed);
    // The failure shows only once B's player tries the file, not when start checks it.
    engine.start(notAVideo(), 2, QSet<int>{1});

    // The failure arrives asynchronously and carries the display id of the entry that could not
    // play.
    ASSERT_TRUE(failures.wait(kWaitMs));
    EXPECT_EQ(failures.first().at(0).value<quint32>(), 2u);
    ASSERT_TRUE(entry(2));
    EXPECT_TRUE(entry(2)->playbackFailed);
    // Only B's window is hidden, so its desktop picture shows while A keeps playing.
    EXPECT_FALSE(window(2)->isVisible());
    EXPECT_TRUE(window(1)->isVisible());
    EXPECT_FALSE(entry(1)->playbackFailed);

    // A layout change shows the windows again, except the one that cannot play.
    screens.announceChange();
    EXPECT_FALSE(window(2)->isVisible());
    EXPECT_TRUE(window(1)->isVisible());
}

// Work that waited (the launch's download) learns from the count whether anyone changed the
// desktop since it began: every caller's change counts, a refused one and the engine's own
// re-applies after a display change do not.
TEST_F(HomeScreenWallpaperEngineTest, EveryChangeACallerMakesIsCounted)
{
    // Each case names an action and whether it must move the engine's apply generation.
    struct Case {
        const char* name;
        std::function<void()> act;
        bool counts;
    };
    // The cases run in order on one engine, each starting where the one before ended.
    const QList<Case> cases{
        {"start on every display", [this] { engine.start(clip(), 5); }, true},
        {"start on one display", [this] { engine.start(clip(), 6, QSet<int>{1}); }, true},
        {"one display's wallpaper", [this] { engine.applyToScreen(displayA(), 1, clip(), 7); }, true},
        {"one display removed", [this] { engine.removeWallpaper(2); }, true},
        {"everything stopped", [this] { engine.stopAll(); }, true},
        {"a refused start", [this] { EXPECT_FALSE(failureOf([&] { engine.start(missing(), 8); }).isEmpty()); }, false},
        {"a display that comes back",
            [this] {
                engine.start(clip(), 9, QSet<int>{0});
                // Read after this case's own start, so what follows isolates the display change
                // and the reapply.
                const quint64 before = engine.applyGeneration();
                screens.setScreens({displayA()});
                engine.handleScreenConfigurationChange();
                screens.setScreens({displayA(), displayB()});
                engine.handleScreenConfigurationChange();
                engine.reapplySavedPerMonitorWallpapers();
                // Losing and regaining B and reapplying records moved nothing, though B has its
                // entry again.
                EXPECT_EQ(engine.applyGeneration(), before);
                EXPECT_TRUE(entry(2));
            },
            true},
        {"pause and resume", [this] { engine.pause(); engine.resume(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quint64 before = engine.applyGeneration();
        c.act();
        // A case counts exactly when the generation differs afterwards; the amount it grows by is
        // not checked.
        EXPECT_EQ(engine.applyGeneration() != before, c.counts);
    }
}

// An older claim lands only on the displays no newer choice claimed since it began, whichever
// caller made that choice; with none left nothing changes at all.
TEST_F(HomeScreenWallpaperEngineTest, AnOlderClaimLandsOnlyWhereNothingNewerWasChosen)
{
    struct Case {
        const char* name;
        std::optional<QSet<int>> older; // positions; absent is every display
        std::function<void()> newer;
        std::optional<qint64> onA;
        std::optional<qint64> onB;
        // How many displays land() is expected to fill from the older claim.
        int landed;
    };
    const QList<Case> cases{
        {"nothing newer", std::nullopt, [] {}, 5, 5, 2},
        {"a newer choice for display A", std::nullopt, [this] { engine.start(clip(), 7, QSet<int>{0}); }, 7, 5, 1},
        {"display A's wallpaper applied", std::nullopt, [this] { engine.applyToScreen(displayA(), 1, clip(), 7); }, 7, 5, 1},
        {"display B cleared", std::nullopt, [this] { engine.removeWallpaper(2); }, 5, std::nullopt, 1},
        {"a newer claim of every display", std::nullopt, [this] { engine.claim(); }, std::nullopt, std::nullopt, 0},
        {"everything stopped", std::nullopt, [this] { engine.stopAll(); }, std::nullopt, std::nullopt, 0},
        {"display B alone, display A chosen since", QSet<int>{1}, [this] { engine.start(clip(), 7, QSet<int>{0}); }, 7, 5, 1},
        {"display A alone, chosen again since", QSet<int>{0}, [this] { engine.claimDisplay(1); }, std::nullopt, std::nullopt, 0},
        {"a display change in between", std::nullopt,
            [this] {
                screens.setScreens({displayA()});
                engine.handleScreenConfigurationChange();
                screens.setScreens({displayA(), displayB()});
                engine.handleScreenConfigurationChange();
            },
            5, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no entries and no records, so only the newer action can block the
        // claim.
        engine.stopAll();
        persistence.clearAllPerMonitorWallpapers();
        // The claim is taken before the newer action, which may then take some displays from it.
        const DesktopClaim older = engine.claim(c.older);
        c.newer();
        // holdsAll needs every claimed display still free, two for a claim of every display; for a
        // newer choice on A, one of two lands, so it is false while holdsAny is true.
        EXPECT_EQ(engine.holdsAll(older), c.landed == (c.older ? c.older->size() : 2));
        EXPECT_EQ(engine.holdsAny(older), c.landed > 0);
        // land returns how many displays took key 5; a display it skips keeps what the newer
        // action left there.
        EXPECT_EQ(engine.land(clip(), 5, older), c.landed);
        const ScreenEntry* a = entry(1);
        const ScreenEntry* b = entry(2);
        // Each display's entry and record must agree, both empty where nothing landed.
        EXPECT_EQ(a ? a->wallpaperKey : std::nullopt, c.onA);
        EXPECT_EQ(b ? b->wallpaperKey : std::nullopt, c.onB);
        EXPECT_EQ(savedKeyOf(displayA()), c.onA);
        EXPECT_EQ(savedKeyOf(displayB()), c.onB);
    }
}

// On a full disk, what the engine records without a choice of the user's (a display met or come
// back at a display change, the saved wallpaper put back at launch) waits as the store's own and
// is never told as the user's; a choice the user makes for a display is, also when the engine
// writes that display's record again before it is saved.
TEST_F(HomeScreenWallpaperEngineTest, OnAFullDiskOnlyTheUsersChoicesAreTheirs)
{
    struct Case {
        const char* name;
        // With room, then once the disk is full.
        std::function<void(HomeScreenWallpaperEngine&)> before;
        std::function<void(HomeScreenWallpaperEngine&)> refused;
        // The user's changes held unsaved at the end, and how often a refusal was told.
        qsizetype users;
        qsizetype told;
    };
    // Sets the screens and runs both steps the engine takes at a display change: handling it, then
    // reapplying saved records.
    const auto change = [this](HomeScreenWallpaperEngine& onDisk, QList<ScreenInfo> now) {
        screens.setScreens(std::move(now));
        onDisk.handleScreenConfigurationChange();
        onDisk.reapplySavedPerMonitorWallpapers();
    };
    // putsBack marks the landing as the saved wallpaper put back at launch rather than a choice of
    // the user's.
    const auto putBack = [](HomeScreenWallpaperEngine& onDisk) {
        DesktopClaim launch = onDisk.claim();
        launch.putsBack = true;
        EXPECT_EQ(onDisk.land(clip(), 7, launch), 2);
    };
    // Starting while only A is attached leaves B to be met at a later change.
    const auto showOnA = [&](HomeScreenWallpaperEngine& onDisk) {
        change(onDisk, {displayA()});
        onDisk.start(clip(), 7);
    };
    const QList<Case> cases{
        {"a display met", showOnA,
            [&](auto& onDisk) { change(onDisk, {displayA(), displayB()}); }, 0, 0},
        {"a display come back",
            [&](auto& onDisk) {
                onDisk.start(clip(), 7);
                change(onDisk, {displayA()});
            },
            [&](auto& onDisk) { change(onDisk, {displayA(), displayB()}); }, 0, 0},
        {"the saved wallpaper put back on a display met", showOnA,
            [&](auto& onDisk) {
                screens.setScreens({displayA(), displayB()});
                putBack(onDisk);
            },
            0, 0},
        {"the user's choice for a display", [](auto& onDisk) { onDisk.start(clip(), 7); },
            [](auto& onDisk) { onDisk.applyToScreen(displayB(), 2, clip(), 8); }, 1, 1},
        // The saved wallpaper put back over the refused choice leaves the display as saved:
        // nothing of it would be lost.
        {"a display chosen for, come back, the saved wallpaper put back there",
            [](auto& onDisk) { onDisk.start(clip(), 7); },
            [&](auto& onDisk) {
                onDisk.applyToScreen(displayB(), 2, clip(), 8);
                change(onDisk, {displayA()});
                change(onDisk, {displayA(), displayB()});
                putBack(onDisk);
            },
            0, 1},
        {"a display chosen for, gone and come back",
            [](auto& onDisk) { onDisk.start(clip(), 7); },
            [&](auto& onDisk) {
                onDisk.applyToScreen(displayB(), 2, clip(), 8);
                change(onDisk, {displayA()});
                change(onDisk, {displayA(), displayB()});
            },
            1, 1},
    };
    // The refusing VFS is registered once; each case selects it for its own store.
    RefusingVfs::install();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder paths;
        screens.setScreens({displayA(), displayB()});
        // The store and engine in the block below open their database through the refusing VFS.
        SqliteConnection::setVfsForTests(RefusingVfs::kName);
        {
            UserDefaults stored;
            HomeScreenWallpaperEngine onDisk(screens, stored);
            c.before(onDisk);
            // What the case did before the disk fills must be fully saved, so only the refused
            // part is pending.
            ASSERT_FALSE(stored.hasUnsavedChanges());
            QSignalSpy toldUnsaved(&stored, &UserDefaults::saveFailed);
            // From here every write fails as a full disk.
            RefusingVfs::refuse(ENOSPC);
            c.refused(onDisk);
            EXPECT_TRUE(onDisk.entries().contains(2));
            EXPECT_TRUE(stored.hasUnsavedChanges()) << "the disk took them";
            // Only unsaved changes that were the user's choice are counted; the engine's own
            // unsaved records are held but not counted here.
            EXPECT_EQ(stored.unsavedCount(), c.users);
            EXPECT_EQ(toldUnsaved.size(), c.told);
            // Room is given back before the block ends, so the store and engine can write what
            // they held as they go.
            RefusingVfs::refuse(0);
        }
        SqliteConnection::setVfsForTests(nullptr);
        UserDefaults next;
        // A fresh store reads display B's record, showing the held change reached the disk.
        EXPECT_TRUE(WallpaperPersistenceService(next).loadPerMonitorWallpaper(HomeScreenWallpaperEngine::displayPersistenceID(displayB())))
            << "saved once there was room";
    }
    // Leaves the fixture's screens as the other tests expect them.
    screens.setScreens({displayA(), displayB()});
}

// A claim of every display covers a display attached after it began, unless that display was
// chosen for since.
TEST_F(HomeScreenWallpaperEngineTest, AClaimOfEveryDisplayCoversOneAttachedLater)
{
    screens.setScreens({displayA()});
    const DesktopClaim older = engine.claim();
    screens.setScreens({displayA(), displayB()});
    // The claim began with only A attached, yet it also fills B, attached after it began.
    EXPECT_EQ(engine.land(clip(), 5, older), 2);

    const DesktopClaim again = engine.claim();
    screens.setScreens({displayA()});
    // Removing A's wallpaper counts as a newer choice for A, so the claim no longer holds any
    // attached display.
    engine.removeWallpaper(1);
    EXPECT_FALSE(engine.holdsAny(again));
    screens.setScreens({displayA(), displayB()});
    // Once B returns, the claim lands on B alone and A stays empty.
    EXPECT_EQ(engine.land(clip(), 6, again), 1);
    EXPECT_FALSE(entry(1));
    EXPECT_EQ(entry(2)->wallpaperKey, 6);
}

// Where no application may draw below the windows, every road that shows a wallpaper keeps
// the choice and its records but makes no window, and whatever follows leaves that alone.
TEST_F(HomeScreenWallpaperEngineTest, WithoutALiveWallpaperTheChoiceIsKeptWithoutAWindow)
{
    // The fake reports that no layer shell is available, so no window may be drawn below the
    // others.
    FakeLiveWallpaperSupport noLayerShell(false);
    // The override replaces the shared support while it lives.
    Shared<LiveWallpaperSupport>::Override support(noLayerShell);
    EXPECT_FALSE(engine.drawsLiveWallpaper());

    engine.start(clip(), 42);
    engine.applyToScreen(displayB(), 2, copyOfClip(QStringLiteral("b.mp4")), 43);
    engine.pause();
    engine.resume();
    screens.setScreens({displayA(), display(QStringLiteral("Display C"), QRect(640, 0, 320, 180), 3)});
    screens.announceChange();
    // Display B is gone and display C is new; each step below must still make no window.
    engine.handleScreenConfigurationChange();
    engine.reapplySavedPerMonitorWallpapers();

    EXPECT_EQ(windowsMade, 0);
    // Entries follow the displays even without windows: B dropped, C added.
    EXPECT_EQ(entryIds(), (std::vector<quint32>{1, 3}));
    for (quint32 id : entryIds())
        EXPECT_EQ(window(id), nullptr) << id;
    EXPECT_EQ(engine.currentWallpaperKey(), 42);
    EXPECT_TRUE(engine.isShowing(42));
    EXPECT_EQ(savedKeyOf(displayA()), 42);
    // B's own record from applyToScreen survives its removal from the layout.
    EXPECT_EQ(savedKeyOf(displayB()), 43);

    // Told once per run, and never where a live wallpaper plays.
    EXPECT_TRUE(engine.takeStillPictureNotice());
    // The still-picture notice is taken once; the second take finds nothing.
    EXPECT_FALSE(engine.takeStillPictureNotice());
    HomeScreenWallpaperEngine live(screens, defaults);
    FakeLiveWallpaperSupport layerShell(true);
    Shared<LiveWallpaperSupport>::Override liveSupport(layerShell);
    // Asked while the fake that allows a layer shell is in force, the new engine has no notice to
    // give.
    EXPECT_FALSE(live.takeStillPictureNotice());
}

} // namespace
