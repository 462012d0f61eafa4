/*
 * Drives a tray choice through the real apply pipeline of MenuBarFixture and checks what each
 * stage leaves behind: the desktop's shown key, the recents order, the toast's recorded messages
 * and progress, the delays it scheduled, the log lines and the trace of steps. Most tests follow
 * the same order: prepare a cached file or a server fault, choose, waitForRuns for every run to
 * end, and then settleToast when the toast's timed hide matters. choose clears the recorded toast
 * events and trace first, so each assertion sees only the run it started. Signal watchers hang off
 * a local QObject guard, which cuts them off at the end of each loop pass.
 */
#include "menubar/MenuBarFixture.h"

#include "engine/WallpaperApplyError.h"
#include "foundation/Text.h"
#include "platform/DesktopVideoWindow.h"

#include "support/Eventually.h"
#include "support/FakeLiveWallpaperSupport.h"
#include "support/FileBytes.h"
#include "support/HeldMasterServer.h"
#include "support/TaskWait.h"

namespace {

using samplecatalogue::Fault;

class MenuApplyPipelineTest : public MenuBarFixture {
protected:
    // Puts the record in the recents and chooses it from the submenu.
    void choose(const WallpaperModel& wallpaper)
    {
        // Adding to the recents rebuilds the submenu through queued events, so settle must run
        // before the item can be looked up.
        recents_.addWallpaper(wallpaper);
        settle();
        // Cleared only after settling, so events from the menu refresh do not count as the run's.
        toastEvents_.clear();
        trace_.clear();
        QAction* item = recentItem(wallpaper.title);
        // itemNamed has already reported the missing item; this stops the helper before it
        // dereferences null.
        ASSERT_TRUE(item);
        item->trigger();
    }
    QStringList progressAfter(const QString& message) const
    {
        const QStringList& events = toastEvents_.events();
        // Keeps every progress event from the first occurrence of the message onward, including
        // those of any later message.
        return events.mid(events.indexOf(u"message:" + message)).filter(QStringLiteral("progress:"));
    }
    // Each line is in the log, in this order.
    void expectLinesInOrder(const QStringList& expected) const
    {
        // Starting at -1 means the first line only needs to be present. A missing line gives -1
        // and fails the check, and each later line must come after the one before it; indexOf
        // matches the first occurrence only.
        qsizetype previous = -1;
        for (const QString& line : expected) {
            const qsizetype at = log_.lines().indexOf(line);
            EXPECT_GT(at, previous) << line.toStdString();
            previous = at;
        }
    }
};

// One source a chosen record can come from: firstProgress is the expected first bar value, or null
// to skip that check, and downloads is the expected number of requests for the master file.
struct Start {
    const char* name;
    const char* firstProgress;
    int downloads;
};

class MenuApplyStartTest : public MenuApplyPipelineTest, public ::testing::WithParamInterface<Start> {};

TEST_P(MenuApplyStartTest, AChosenRecentReachesTheDesktopAndTheStillPicture)
{
    const Start start = GetParam();
    const QString kind = QString::fromLatin1(start.name);
    // Own videos use key 71, recorded in the own-wallpapers list; the other two kinds use the
    // catalogue key.
    const qint64 key = kind == u"Own" ? 71 : kCatalogueKey;
    WallpaperModel wallpaper = kind == u"Own" ? ownWallpaper(key) : record(key);
    // Caching the file first means the Cached row never touches the server, unlike Download.
    if (kind == u"Cached")
        cachedRequest(key);

    choose(wallpaper);
    waitForRuns();

    EXPECT_EQ(shownKey(), key);
    // The chosen record moves to the front of the recents.
    EXPECT_EQ(recents_.recentsOrder().first(), key);
    EXPECT_TRUE(manager_->isWallpaperRunning());
    // The run's own toast from its start, before the video is looked for.
    EXPECT_EQ(toastEvents_.messages().first(), QStringLiteral("message:Applying wallpaper"));
    EXPECT_EQ(toastEvents_.messages().contains(QStringLiteral("message:Downloading wallpaper")), start.downloads > 0);
    EXPECT_EQ(toastEvents_.messages().last(), QStringLiteral("message:Wallpaper applied"));
    if (start.firstProgress) {
        EXPECT_EQ(toastEvents_.events().filter(QStringLiteral("progress:")).first(), QString::fromLatin1(start.firstProgress));
    }
    EXPECT_EQ(toastEvents_.events().filter(QStringLiteral("progress:")).last(), QStringLiteral("progress:1"));
    // A successful toast is scheduled to hide after 2000 ms, while failures below use 3000.
    EXPECT_EQ(delays_.scheduled().last(), 2000);
    EXPECT_TRUE(trace_.steps().contains(QStringLiteral("still picture")));
    // This is 0 for Own and Cached and 1 for Download, counted on the sample catalogue's server.
    EXPECT_EQ(catalogue_.server().requestCount(masterPath(key)), start.downloads);
    EXPECT_TRUE(log_.contains(QStringLiteral("✅ Wallpaper ") + QString::number(key) + QStringLiteral(" applied from menu")));
}

// The name generator uses each row's name, so the cases read as Own, Cached and Download.
INSTANTIATE_TEST_SUITE_P(Sources, MenuApplyStartTest,
    ::testing::Values(Start{"Own", "progress:0.5", 0}, Start{"Cached", "progress:0.5", 0},
        // The bar of a download is the next test's.
        Start{"Download", nullptr, 1}),
    [](const ::testing::TestParamInfo<Start>& row) { return std::string(row.param.name); });

// Another program's picture drawn over the video: every apply from the tray says so in its toast
// and the log, never "applied", and the toast stays until its words can be read.
TEST_F(MenuApplyPipelineTest, EveryApplyUnderACoveringPictureSaysSo)
{
    FakeLiveWallpaperSupport covered(true, kCoveringNotice);
    // The override swaps the shared live-wallpaper support for the covered fake for the rest of
    // this test.
    Shared<LiveWallpaperSupport>::Override coveredGuard(covered);
    for (const qint64 key : {kCatalogueKey, kOtherCatalogueKey}) {
        SCOPED_TRACE(key);
        cachedRequest(key);
        choose(record(key));
        waitForRuns();
        EXPECT_EQ(shownKey(), key);
        EXPECT_EQ(toastEvents_.messages().last(), u"message:" + kCoveringNotice);
        settleToast();
        // The hide must wait at least the time unreadMs gives for the notice at 4.0, not the usual
        // success delay.
        EXPECT_TRUE(delays_.scheduled().contains(unreadMs(kCoveringNotice, 4.0))) << "the toast went before its words could be read";
    }
    // One log line per pass of the loop.
    EXPECT_EQ(log_.lines().filter(kCoveringNotice).size(), 2);
}

TEST_F(MenuApplyPipelineTest, ADownloadFillsTheBarToNinetyPercentBeforeApplying)
{
    choose(record(kCatalogueKey));
    waitForRuns();

    const QStringList progress = toastEvents_.events().filter(QStringLiteral("progress:"));
    // 0.95 marks the start of applying; an index above 0 proves some download progress came first.
    const qsizetype applying = progress.indexOf(QStringLiteral("progress:0.95"));
    ASSERT_GT(applying, 0);
    for (const QString& step : progress.mid(0, applying))
        EXPECT_LE(step.mid(9).toDouble(), 0.9) << step.toStdString();
}

TEST_F(MenuApplyPipelineTest, AFailedChoiceKeepsTheWallpaperThatWasPlaying)
{
    // A wallpaper is already playing before the failing choice is made.
    showOnDesktop(cachedRequest(kCatalogueKey));
    // A 500 on the other record's master makes its download fail.
    catalogue_.server().setFault(masterPath(kOtherCatalogueKey), Fault{.status = 500});

    choose(record(kOtherCatalogueKey, QStringLiteral("Harbour at Dusk")));
    waitForRuns();

    EXPECT_EQ(shownKey(), kCatalogueKey);
    // No display lost its window to the failed run.
    for (const auto& [id, entry] : engine_.entries())
        EXPECT_TRUE(entry.window->isVisible()) << id;
    EXPECT_EQ(toastEvents_.messages().last(), QStringLiteral("message:Failed to apply wallpaper"));
    // The failure toast resets the bar to 0.
    EXPECT_EQ(toast_.progress(), 0);
    EXPECT_EQ(delays_.scheduled().last(), 3000);
    EXPECT_FALSE(log_.lines().filter(QStringLiteral("❌ Failed to apply wallpaper from menu: ")).isEmpty());
    EXPECT_FALSE(trace_.steps().contains(QStringLiteral("still picture")));
}

// An own video whose file is gone fails before its first stage: the failure is told in the
// run's own toast on the panel, also once an earlier run's toast has gone, where it was written
// into that hidden toast and nothing showed.
TEST_F(MenuApplyPipelineTest, AnOwnVideoThatIsGoneFailsInTheRunsOwnToast)
{
    // In the second pass, an own apply succeeds and its toast hides first, so the failure must
    // present a new toast rather than write into the hidden one.
    for (const bool afterAnEarlierRun : {false, true}) {
        SCOPED_TRACE(afterAnEarlierRun ? "after an earlier run's toast went" : "first run");
        if (afterAnEarlierRun) {
            choose(ownWallpaper(73));
            waitForRuns();
            settleToast();
            ASSERT_FALSE(toast_.isPresented());
        }
        const WallpaperModel gone = ownWallpaper(74);
        // The record still points at its file, which is now gone.
        ASSERT_TRUE(QFile::remove(gone.masterUrl->toLocalFile()));
        bool failureShown = false;
        QObject guard;
        // Both signals are watched because the failure can appear by presenting a toast or by
        // changing the message of one already shown. failureShown latches once it is true.
        QObject::connect(&toast_, &NotificationManager::isPresentedChanged, &guard,
            [&] { failureShown = failureShown || (toast_.isPresented() && toast_.message() == QStringLiteral("Failed to apply wallpaper")); });
        QObject::connect(&toast_, &NotificationManager::messageChanged, &guard,
            [&] { failureShown = failureShown || (toast_.isPresented() && toast_.message() == QStringLiteral("Failed to apply wallpaper")); });
        choose(gone);
        waitForRuns();
        // Waited on with a timeout, since the failure can reach the toast through queued events
        // after the runs end.
        ASSERT_EVENTUALLY(failureShown, kHungMs) << toastEvents_.events().join(u", ").toStdString();
        EXPECT_EQ(delays_.scheduled().last(), 3000);
        settleToast();
    }
}

TEST_F(MenuApplyPipelineTest, ARecordWithoutVideoOnlyStopsThePlaylist)
{
    rotate(ownPlaylist(QStringLiteral("Evenings"), {71, 72}));
    // The playlist's current wallpaper, which must survive the invalid choice.
    const qint64 playing = *shownKey();
    WallpaperModel noVideo = record(kCatalogueKey, QStringLiteral("No Video"));
    // Without a master URL the choice is refused: the menu logs and stops the playlist, but starts
    // no run.
    noVideo.masterUrl.reset();

    choose(noVideo);
    settle();

    EXPECT_TRUE(log_.contains(QStringLiteral("Cannot apply wallpaper from menu: missing masterUrl or key")));
    EXPECT_FALSE(rotation_.activePlaylistId());
    EXPECT_EQ(manager_->activeRuns(), 0);
    EXPECT_EQ(shownKey(), playing);
    EXPECT_TRUE(toastEvents_.messages().isEmpty());
}

TEST_F(MenuApplyPipelineTest, TheLaterOfTwoQuickChoicesWins)
{
    // The first choice's download is delayed by 1500 ms while the second is cached, so the second
    // finishes first and the first is dropped with a log line.
    catalogue_.server().setFault(masterPath(kOtherCatalogueKey), Fault{.delayMs = 1500});
    cachedRequest(kCatalogueKey);
    recents_.addWallpaper(record(kOtherCatalogueKey, QStringLiteral("Harbour at Dusk")));
    recents_.addWallpaper(record(kCatalogueKey));
    settle();

    // Triggered back to back, with no waiting between them.
    recentItem(QStringLiteral("Harbour at Dusk"))->trigger();
    recentItem(QStringLiteral("Misty Pine Valley"))->trigger();
    waitForRuns();

    EXPECT_EQ(shownKey(), kCatalogueKey);
    EXPECT_EQ(recents_.recentsOrder().first(), kCatalogueKey);
    EXPECT_TRUE(log_.contains(QStringLiteral("Wallpaper ") + QString::number(kOtherCatalogueKey) + QStringLiteral(" not applied - a newer choice replaced it")));
}

// Shown over by another toast (an import) while its download runs, the tray's apply comes back
// to tell its end once that toast hides; one that a choice made elsewhere replaced never does.
TEST_F(MenuApplyPipelineTest, AToastShownOverComesBackWithItsEndUnlessAChoiceElsewhereReplacedIt)
{
    const struct {
        const char* name;
        bool choiceElsewhere;
        // Each message the panel held at the moment it hid, in order.
        QStringList hidden;
    } cases[] = {
        {"ends while shown over", false, {QStringLiteral("Copying clip.mp4…"), QStringLiteral("Wallpaper applied")}},
        {"replaced by a choice elsewhere", true, {QStringLiteral("Copying clip.mp4…")}},
    };
    catalogue_.server().setFault(masterPath(kOtherCatalogueKey), Fault{.delayMs = 800});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Downloaded again each time, so the run is under way when the other choice is made.
        QFile::remove(WallpaperDownloadService::folderPath() + u'/' + WallpaperDownloadService::fileName(kOtherCatalogueKey));
        QStringList hidden;
        QObject guard;
        QObject::connect(&toast_, &NotificationManager::isPresentedChanged, &guard, [&] {
            if (!toast_.isPresented())
                hidden.append(toast_.message());
        });
        choose(record(kOtherCatalogueKey, QStringLiteral("Harbour at Dusk")));
        ASSERT_EVENTUALLY(toast_.isPresented(), kWaitMs);
        // The import's toast, at 0.25, takes the panel while the run is still downloading.
        const NotificationManager::Ticket import = toast_.show(QStringLiteral("Adding Video"), QStringLiteral("Copying clip.mp4…"), QImage(), 0.25, true);
        toast_.takeTurns(import);
        // Starting key 99 straight on the engine stands for a choice made elsewhere, which
        // replaces the tray's run.
        if (c.choiceElsewhere)
            engine_.start(QUrl::fromLocalFile(clipPath()), 99);
        waitForRuns();
        EXPECT_EQ(toast_.message(), QStringLiteral("Copying clip.mp4…")) << "the import keeps the panel";

        // Hiding the import with no delay frees the panel; settleToast then runs the returning
        // toast's timed hide, if there is one.
        toast_.hide(import, 0);
        settleToast();
        EXPECT_EQ(hidden, c.hidden);
        EXPECT_FALSE(toast_.isPresented());
        // Clears the desktop so the next case starts empty.
        engine_.stopAll();
    }
}

// A choice from the other surface (the main window for the tray, the tray for the main window)
// that takes every display replaces a download under way: once the newer choice's toast hides,
// the replaced download's toast never comes back, neither while it downloads nor when it ends.
// A choice for one display only leaves the run the other: its toast comes back with its end.
TEST_F(MenuApplyPipelineTest, AToastReplacedByAChoiceFromTheOtherSurfaceNeverComesBack)
{
    enum class First { tray, mainWindow };
    const struct {
        const char* name;
        First first;
        // The newer choice leaves the download one display: it still lands and tells its end.
        bool oneDisplayOnly;
        QStringList hidden;
    } cases[] = {
        {"tray download replaced by the main window", First::tray, false, {QStringLiteral("Wallpaper applied")}},
        {"main-window download replaced by the tray", First::mainWindow, false, {QStringLiteral("Wallpaper applied")}},
        {"tray download, one display chosen in the main window", First::tray, true,
            {QStringLiteral("Wallpaper applied"), QStringLiteral("Wallpaper applied")}},
    };
    // Read once and served by a HeldMasterServer in every case, which holds the download until
    // release.
    const QByteArray video = readFile(clipPath());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine_.stopAll();
        QFile::remove(WallpaperDownloadService::folderPath() + u'/' + WallpaperDownloadService::fileName(kOtherCatalogueKey));
        HeldMasterServer held(video, 0);
        WallpaperModel slow = record(kOtherCatalogueKey, QStringLiteral("Harbour at Dusk"));
        slow.masterUrl = held.masterUrl(kOtherCatalogueKey);
        // Cached, so this newer choice finishes while the download is still held.
        WallpaperApplyRequest chosen = cachedRequest(kCatalogueKey);
        if (c.oneDisplayOnly)
            chosen.screenIndices = QSet<int>{0};
        // What the panel held each time it hid.
        QStringList hidden;
        QObject guard;
        QObject::connect(&toast_, &NotificationManager::isPresentedChanged, &guard, [&] {
            if (!toast_.isPresented())
                hidden.append(toast_.message());
        });

        // Set only in the main-window case; it is awaited after release, where it must throw
        // because it was replaced.
        std::optional<QCoro::Task<>> mainWindowDownload;
        if (c.first == First::tray) {
            choose(slow);
        } else {
            mainWindowDownload.emplace(service_.applyWallpaper(
                WallpaperApplyRequest{.key = kOtherCatalogueKey, .videoURL = *slow.masterUrl, .wallpaper = slow}));
        }
        // The download has reached the server and its toast is up before the newer choice is made.
        ASSERT_TRUE(waitUntil([&] { return held.held() == 1 && toast_.isPresented(); }));
        if (c.first == First::tray) {
            waitForTask(service_.applyWallpaper(chosen));
        } else {
            choose(record(kCatalogueKey));
            waitForRuns();
        }
        // The newer choice's toast has its time and goes while the download is still held.
        settleToast();
        // Only in the one-display case does the download's toast come back while it is still held.
        EXPECT_EQ(toast_.isPresented(), c.oneDisplayOnly) << toast_.message().toStdString();

        held.release();
        waitForRuns();
        if (mainWindowDownload) {
            EXPECT_THROW(waitForTask(std::move(*mainWindowDownload)), WallpaperApplyError);
        }
        settleToast();
        EXPECT_FALSE(toast_.isPresented());
        EXPECT_EQ(hidden, c.hidden);
        EXPECT_TRUE(engine_.isShowing(kCatalogueKey));
        // The replaced key lands only on the display left to it.
        EXPECT_EQ(engine_.isShowing(kOtherCatalogueKey), c.oneDisplayOnly);
    }
    engine_.stopAll();
}

// Removing the wallpaper shows no toast of its own: the download's toast must not stay up.
TEST_F(MenuApplyPipelineTest, AWallpaperRemovedDuringTheDownloadTakesTheToastDown)
{
    // The 800 ms delay keeps the download running when the wallpaper is removed.
    catalogue_.server().setFault(masterPath(kOtherCatalogueKey), Fault{.delayMs = 800});
    choose(record(kOtherCatalogueKey, QStringLiteral("Harbour at Dusk")));
    ASSERT_EVENTUALLY(toast_.isPresented(), kWaitMs);
    // Removes every wallpaper while the download is still under way.
    engine_.stopAll();
    waitForRuns();
    settleToast();

    EXPECT_FALSE(shownKey());
    EXPECT_FALSE(toast_.isPresented()) << toast_.message().toStdString();
}

TEST_F(MenuApplyPipelineTest, WithTheLockScreenOnTheVideoIsInstalledThere)
{
    setLockScreenFeature(true);
    cachedRequest(kCatalogueKey);
    const QString key = QString::number(kCatalogueKey);

    choose(record(kCatalogueKey));
    waitForRuns();

    EXPECT_EQ(shownKey(), kCatalogueKey);
    // The lock-screen step made exactly one noted sleep of 500 ms.
    EXPECT_EQ(menuSleeps_, QList<int>{500});
    // The lock-screen step ends with its own word, as the desktop's did.
    EXPECT_EQ(toastEvents_.messages(),
        (QStringList{"message:Applying wallpaper", "message:Wallpaper applied", "message:Saving lock-screen video", u"message:" + WallpaperApplyService::lockScreenSavedMessage()}));
    EXPECT_EQ(progressAfter(QStringLiteral("Saving lock-screen video")),
        (QStringList{"progress:0", "progress:0.1", "progress:0.25", "progress:0.35", "progress:0.5", "progress:0.6", "progress:0.75",
            "progress:0.85", "progress:0.9", "progress:0.95", "progress:1"}));
    EXPECT_FALSE(trace_.steps().contains(QStringLiteral("still picture")));
    // The converted movie is deleted from the caches once the install succeeds, as the log below
    // also shows.
    EXPECT_FALSE(conversion_.hasConvertedVideo(kCatalogueKey));
    EXPECT_TRUE(QFileInfo::exists(folders_.installedMoviePath()));
    expectLinesInOrder({"🔄 [MenuBarManager] Converting MP4 to MOV for key " + key + "...",
        "✅ Converted master.mp4 to " + key + ".mov (stored in Caches, ready for lock screen)",
        "✅ Copied thumbnail to Apple wallpaper thumbnails directory", "✅ Copied MOV file to Apple wallpaper videos directory",
        "✅ Restarted WallpaperAerialsExtension", "✅ Deleted MOV file from Caches after successful lock screen application",
        "✅ Wallpaper " + key + " applied from menu"});
}

TEST_F(MenuApplyPipelineTest, AChoiceMadeWhileTheMovieIsConvertedKeepsTheLockScreen)
{
    setLockScreenFeature(true);
    cachedRequest(kCatalogueKey);
    static constexpr qint64 kChosenElsewhere = 99;
    // When the movie has been converted, another wallpaper is started, replacing the run before
    // the install.
    conversion_.setStepHook([this](const QString& step) {
        if (step == QLatin1String("movie converted"))
            engine_.start(QUrl::fromLocalFile(clipPath()), kChosenElsewhere);
    });

    choose(record(kCatalogueKey));
    waitForRuns();

    EXPECT_EQ(shownKey(), kChosenElsewhere);
    // Nothing is installed for a replaced run, but the converted movie stays in the caches.
    EXPECT_FALSE(QFileInfo::exists(folders_.installedMoviePath()));
    EXPECT_TRUE(conversion_.hasConvertedVideo(kCatalogueKey)) << "kept for the next apply of the key";
    settleToast();
    EXPECT_FALSE(toast_.isPresented()) << "the run's toast went with it";
    EXPECT_TRUE(log_.contains(QStringLiteral("Wallpaper ") + QString::number(kCatalogueKey) + QStringLiteral(" not applied - a newer choice replaced it")));
}

TEST_F(MenuApplyPipelineTest, AFailedLockScreenInstallLeavesTheDesktopApplied)
{
    setLockScreenFeature(true);
    // Makes the lock-screen processing stop at this step, after the desktop has already been
    // applied.
    failAtStep_ = QStringLiteral("movie converted");
    cachedRequest(kCatalogueKey);

    choose(record(kCatalogueKey));
    waitForRuns();

    EXPECT_EQ(shownKey(), kCatalogueKey);
    EXPECT_EQ(toast_.progress(), 0);
    // The toast says why, for as long as any failure.
    EXPECT_EQ(toastEvents_.messages().last(), QStringLiteral("message:Lock-screen video not saved: stopped at movie converted"));
    // The 3000 ms hide used for failures, so the reason can be read.
    EXPECT_EQ(delays_.scheduled().last(), 3000);
    expectLinesInOrder({"⚠️ Failed to process lock screen wallpaper: stopped at movie converted",
        "✅ Wallpaper " + QString::number(kCatalogueKey) + " applied from menu"});
}

TEST_F(MenuApplyPipelineTest, ChoosingAPlaylistStartsItsRotationUnlessItIsEmpty)
{
    // An empty playlist, whose item the menu lists with a count of 0.
    const WallpaperPlaylist empty = playlists_.createPlaylist(QStringLiteral("Empty"), 300);
    const WallpaperPlaylist evenings = ownPlaylist(QStringLiteral("Evenings"), {71, 72});
    settle();

    // Item text is the name as Text::inSentence gives it, the wallpaper count and the interval;
    // 300 s shows as "5 mins".
    playlistItem(Text::inSentence(QStringLiteral("Empty")) + QStringLiteral(" (0) - 5 mins"))->trigger();
    EXPECT_TRUE(log_.contains(QStringLiteral("Cannot play playlist: no wallpapers")));
    EXPECT_FALSE(rotation_.activePlaylistId());

    playlistItem(Text::inSentence(QStringLiteral("Evenings")) + QStringLiteral(" (2) - 5 mins"))->trigger();
    EXPECT_EQ(rotation_.activePlaylistId(), evenings.id);
    // The rotation applies asynchronously, so the test waits until it has stopped applying and one
    // of its keys is shown.
    EXPECT_TRUE(waitUntil([&] { return !rotation_.isApplying() && evenings.wallpaperKeys.contains(shownKey().value_or(0)); }));
    settle();
    // The menu marks the playing playlist once it has refreshed.
    EXPECT_TRUE(playlistItem(Text::inSentence(QStringLiteral("Evenings")) + QStringLiteral(" (2) - 5 mins"))->isChecked());
}

// A toast shown while a tray apply runs (a personal-use import's, with its Stop) is left alone
// by every later step of the run, its hide included.
TEST_F(MenuApplyPipelineTest, AToastShownDuringATrayApplyIsLeftAlone)
{
    bool stopped = false;
    QStringList messages;
    QObject guard;
    QObject::connect(&toast_, &NotificationManager::isPresentedChanged, &guard, [&] {
        // Runs once: on the first time the run's toast is presented, and not again once messages
        // has an entry.
        if (!toast_.isPresented() || !messages.isEmpty())
            return;
        // The import's toast, with its Stop, takes the panel over the run's toast.
        const NotificationManager::Ticket import = toast_.show(QStringLiteral("Adding Video"), QStringLiteral("Copying…"), QImage(), 0.25, true);
        toast_.setCancelAction(import, [&stopped] { stopped = true; });
        messages.append(toast_.message());
        // Records any later message change, which would mean the run wrote into the import's
        // toast.
        QObject::connect(&toast_, &NotificationManager::messageChanged, &guard, [&] { messages.append(toast_.message()); });
    });
    cachedRequest(kCatalogueKey);
    choose(record(kCatalogueKey));
    waitForRuns();
    EXPECT_EQ(shownKey(), kCatalogueKey) << "the run itself went on";
    ASSERT_FALSE(messages.isEmpty()) << "the run showed its toast";
    // Runs the run's scheduled hide and its posted events, which must leave the import's toast as
    // it is.
    delays_.runScheduled();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Copying…")});
    EXPECT_TRUE(toast_.isPresented()) << "the run's hide is not the import's";
    EXPECT_EQ(toast_.progress(), 0.25);
    // Cancelling reaches the import's own stop action.
    toast_.cancel();
    EXPECT_TRUE(stopped);
}

} // namespace
