/*
 * Exercises the tray's reapply control, driven through performPlaylistControl with the reapply
 * row. It checks which starting states it can reapply from, the order of its logged steps, and its
 * toast messages and progress values. It also covers a fresh download after the cache is cleared,
 * a failing own wallpaper that keeps playing, the desktop notification used when no window shows
 * the toast, and the lock-screen branch. Each test sets up through the fixture, calls reapply(),
 * then reads the log, the recorded toast events, the step trace and the scheduled delays.
 */
#include "menubar/MenuBarFixture.h"
#include "support/TaskWait.h"

#include "app/MainWindow.h"
#include "platform/DesktopVideoWindow.h"
#include "support/FakeDesktopNotifications.h"

#include <QFile>
#include <QFileInfo>

namespace {

class MenuReapplyPipelineTest : public MenuBarFixture {
protected:
    // Clears the recorded toast events and the step trace before triggering, so the checks see
    // only this run, then waits for the runs before any assertion reads them.
    void reapply()
    {
        toastEvents_.clear();
        trace_.clear();
        manager_->performPlaylistControl(PlaylistControlsRowView::reapply);
        waitForRuns();
    }
    // Keeps only the lines tagged [MenuBarManager], so other services' output cannot break the
    // exact step lists compared below.
    QStringList menuLines() const { return log_.lines().filter(QStringLiteral("[MenuBarManager]")); }
};

// One row of the parameterised test: whether a wallpaper is applied first, which key, if any, is
// saved, the log line expected, and whether a reapply run starts.
struct Entry {
    const char* name;
    bool playing;
    std::optional<qint64> savedKey;
    const char* line;
    bool runs;
};

class MenuReapplyEntryTest : public MenuReapplyPipelineTest, public ::testing::WithParamInterface<Entry> {};

TEST_P(MenuReapplyEntryTest, TheControlReappliesOnlyAWallpaperItCanFindAgain)
{
    const Entry entry = GetParam();
    const WallpaperApplyRequest playing = cachedRequest(kCatalogueKey);
    if (entry.playing)
        waitForTask(service_.applyWallpaper(playing));
    // The apply above may record a saved wallpaper of its own; clearing it leaves savedKey as the
    // only saved record.
    persistence_.clearSavedWallpaper();
    if (entry.savedKey)
        persistence_.saveWallpaper(*entry.savedKey, masterUrl(*entry.savedKey));
    cachedRequest(kOtherCatalogueKey);

    reapply();

    EXPECT_TRUE(log_.contains(QString::fromUtf8(entry.line))) << log_.lines().join(u'\n').toStdString();
    // A started run logs "Starting reapply for key=" and also shows toasts, so a row that does not
    // run must leave both absent.
    EXPECT_EQ(log_.contains(QStringLiteral("Starting reapply for key=")), entry.runs);
    EXPECT_EQ(toastEvents_.messages().isEmpty(), !entry.runs);
}

// With nothing playing, a saved record alone is enough to run; with a wallpaper playing, the saved
// record must be of that same key, otherwise nothing runs and the log names the missing key. Each
// instance is named after its row's name field.
INSTANTIATE_TEST_SUITE_P(Entries, MenuReapplyEntryTest,
    ::testing::Values(
        Entry{"NothingAtAll", false, std::nullopt, "❌ [MenuBarManager] No wallpaper to reapply - no current key and no saved wallpaper", false},
        Entry{"OnlySaved", false, 1718000000211, "✅ [MenuBarManager] Found saved wallpaper: key=1718000000211", true},
        Entry{"SavedIsAnother", true, 1718000000211, "❌ [MenuBarManager] Saved wallpaper info not found for key 1718000000137", false},
        Entry{"PlayingAndSaved", true, 1718000000137, "✅ [MenuBarManager] Found saved wallpaper info: key=1718000000137", true}),
    [](const ::testing::TestParamInfo<Entry>& row) { return std::string(row.param.name); });

TEST_F(MenuReapplyPipelineTest, ACachedWallpaperIsRebuiltStepByStep)
{
    showOnDesktop(cachedRequest(kCatalogueKey));
    const QString key = QString::number(kCatalogueKey);

    reapply();

    EXPECT_EQ(shownKey(), kCatalogueKey);
    EXPECT_EQ(engine_.entries().size(), 2u);
    EXPECT_TRUE(manager_->isWallpaperRunning());
    EXPECT_EQ(toastEvents_.messages(), (QStringList{"message:Reapplying wallpaper", "message:Applying to the desktop", "message:Wallpaper reapplied"}));
    EXPECT_EQ(toastEvents_.events().filter(QStringLiteral("progress:")),
        (QStringList{"progress:0", "progress:0.2", "progress:0.5", "progress:0.6", "progress:0.7", "progress:0.8", "progress:1"}));
    // A successful run schedules 2000 ms as its last delay; the failing run below schedules 3000
    // ms.
    EXPECT_EQ(delays_.scheduled().last(), 2000);
    EXPECT_TRUE(trace_.steps().contains(QStringLiteral("still picture")));
    const QStringList steps = menuLines().filter(QRegularExpression(QStringLiteral("Step|reapplied successfully")));
    // The stop (Step 2) is logged after Steps 3 and 4: the engine is stopped only once the model
    // and the local file are found. The failing test below relies on this and expects no Step 2 at
    // all.
    EXPECT_EQ(steps,
        (QStringList{"📢 [MenuBarManager] Step 1: Showing notification", "🔍 [MenuBarManager] Step 3: Getting wallpaper model for key=" + key,
            "🔍 [MenuBarManager] Step 4: Getting local video file", "🛑 [MenuBarManager] Step 2: Stopping wallpaper engine",
            "🔄 [MenuBarManager] Step 5: Restarting wallpaper engine for home screen",
            "🔄 [MenuBarManager] Step 6: Setting static wallpaper (lock screen disabled)",
            "✅ [MenuBarManager] Wallpaper " + key + " reapplied successfully"}));
    EXPECT_TRUE(log_.contains(QStringLiteral("✅ [MenuBarManager] Wallpaper model obtained: title=Wallpaper ") + key + QStringLiteral(", category=Unknown")));
}

TEST_F(MenuReapplyPipelineTest, AfterClearCacheTheVideoIsFetchedAgainByItsKey)
{
    showOnDesktop(cachedRequest(kCatalogueKey));
    // The engine saves the local file it plays, so clearing the cache removes exactly the file the
    // reapply needs. It must then be fetched again by its key, which is one request to the master
    // path.
    const QUrl saved = persistence_.loadSavedWallpaper()->masterUrl;
    ASSERT_TRUE(saved.isLocalFile()) << "the engine saves the file it plays";
    waitForTask(manager_->clearCache());
    ASSERT_FALSE(QFileInfo::exists(saved.toLocalFile()));

    reapply();

    EXPECT_EQ(shownKey(), kCatalogueKey);
    EXPECT_TRUE(QFileInfo::exists(saved.toLocalFile()));
    EXPECT_EQ(catalogue_.server().requestCount(masterPath(kCatalogueKey)), 1);
    EXPECT_TRUE(toastEvents_.messages().contains(QStringLiteral("message:Downloading wallpaper")));
    // The bar runs from 0.3 to 0.5 while the video comes in, before the engine starts at 0.6.
    const QStringList progress = toastEvents_.events().filter(QStringLiteral("progress:"));
    const qsizetype from = progress.indexOf(QStringLiteral("progress:0.3"));
    const qsizetype to = progress.indexOf(QStringLiteral("progress:0.6"));
    ASSERT_TRUE(from >= 0 && to > from);
    for (const QString& step : progress.mid(from, to - from)) {
        // mid(9) drops the nine characters of "progress:", so "progress:0.35" is read as 0.35.
        const double value = step.mid(9).toDouble();
        EXPECT_TRUE(value >= 0.3 && value <= 0.5) << step.toStdString();
    }
}

TEST_F(MenuReapplyPipelineTest, AnOwnWallpaperWhoseFileIsGoneFailsAndKeepsPlaying)
{
    // An own (custom) wallpaper with its file removed fails the file lookup before the stop step.
    // Every engine window stays visible and the toast's progress drops back to 0.
    const WallpaperModel own = ownWallpaper(71);
    showOnDesktop(WallpaperApplyRequest{.key = 71, .videoURL = *own.masterUrl, .wallpaper = own, .isCustom = true});
    QFile::remove(own.masterUrl->toLocalFile());

    reapply();

    EXPECT_EQ(shownKey(), 71);
    for (const auto& [id, entry] : engine_.entries())
        EXPECT_TRUE(entry.window->isVisible()) << id;
    EXPECT_EQ(toastEvents_.messages().last(), QStringLiteral("message:Failed to reapply wallpaper"));
    EXPECT_EQ(toast_.progress(), 0);
    EXPECT_EQ(delays_.scheduled().last(), 3000);
    EXPECT_TRUE(log_.contains(QStringLiteral("✅ [MenuBarManager] Found custom wallpaper: My Beach")));
    EXPECT_TRUE(log_.contains(QStringLiteral("❌ [MenuBarManager] Error details: EngineError(")));
    EXPECT_FALSE(log_.contains(QStringLiteral("Step 2: Stopping wallpaper engine")));
}

TEST_F(MenuReapplyPipelineTest, AFailureReachesTheDesktopWhenNoMainWindowShowsTheToast)
{
    FakeDesktopNotifications desktop;
    Shared<DesktopNotifications>::Override desktopOverride(desktop);
    const WallpaperModel own = ownWallpaper(71);
    showOnDesktop(WallpaperApplyRequest{.key = 71, .videoURL = *own.masterUrl, .wallpaper = own, .isCustom = true});
    QFile::remove(own.masterUrl->toLocalFile());

    // A minimised window's toast is seen by nobody.
    enum class Window { none, minimised, shown };
    // A shown window carries the failure in its toast, so no desktop notification is made; with no
    // window, or a minimised one, exactly one notification with a title and a non-empty body is
    // expected.
    for (const auto& [window, notified] : {std::pair{Window::none, true}, std::pair{Window::minimised, true},
             std::pair{Window::shown, false}}) {
        SCOPED_TRACE(int(window));
        desktop.shown.clear();
        // A new MainWindow each round, destroyed at the end of the iteration, so one round's
        // window cannot affect the next.
        MainWindow main;
        if (window == Window::minimised)
            main.showMinimized();
        else if (window == Window::shown)
            main.show();
        reapply();
        ASSERT_EQ(desktop.shown.size(), notified ? 1 : 0) << "a window on screen has the toast say it";
        if (notified) {
            EXPECT_EQ(desktop.shown.first().first, QStringLiteral("Failed to reapply wallpaper"));
            EXPECT_FALSE(desktop.shown.first().second.isEmpty());
        }
    }
}

// With the lock-screen feature on, the still-picture step is replaced by an extension restart,
// while the toast messages stay the same three as without it.
TEST_F(MenuReapplyPipelineTest, WithTheLockScreenOnTheExtensionIsRestartedInsteadOfTheStillPicture)
{
    showOnDesktop(cachedRequest(kCatalogueKey));
    setLockScreenFeature(true);

    reapply();

    EXPECT_EQ(toastEvents_.messages(),
        (QStringList{"message:Reapplying wallpaper", "message:Applying to the desktop", "message:Wallpaper reapplied"}))
        << "no lock screen of this desktop shows a video: the toast never says one is applied";
    EXPECT_FALSE(trace_.steps().contains(QStringLiteral("still picture")));
    EXPECT_TRUE(trace_.steps().contains(QStringLiteral("extension restarted")));
    EXPECT_TRUE(log_.contains(QStringLiteral("ℹ️ [MenuBarManager] Lock screen is enabled, skipping static wallpaper")));
}

} // namespace
