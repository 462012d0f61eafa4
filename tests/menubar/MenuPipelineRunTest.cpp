#include "menubar/MenuBarFixture.h"

#include "app/LaunchReapply.h"
#include "app/NetworkReturn.h"
#include "engine/WallpaperManager.h"
#include "screens/detail/FullScreenApplier.h"
#include "support/Eventually.h"
#include "support/FileBytes.h"
#include "support/HeldMasterServer.h"

#include <QRegularExpression>

#include <memory>

namespace {

// Every road by which a wallpaper reaches the desktop.
enum class Surface { mainWindow, playlist, trayApply, trayReapply, launch };

const char* nameOf(Surface surface)
{
    switch (surface) {
    case Surface::mainWindow: return "main window";
    case Surface::playlist: return "playlist";
    case Surface::trayApply: return "tray apply";
    case Surface::trayReapply: return "tray re-apply";
    case Surface::launch: return "launch";
    }
    return "";
}

// Two choices from two surfaces: the older one's master is held by a slow server while the newer
// one (its master cached) lands; then the older one resumes. Whatever the surfaces, the newer
// choice stays on its displays and in their records.
class NewestChoiceTest : public MenuBarFixture {
protected:
    static constexpr qint64 kOlder = kOtherCatalogueKey;
    static constexpr qint64 kNewer = kCatalogueKey;

    NewestChoiceTest() { waitUntil([this] { return !liked_.isLoading(); }); }

    // Starts a choice of `key`, its master at `master`, from `surface`; the newer choice of the
    // main window may name the first display alone.
    void choose(Surface surface, qint64 key, const QUrl& master, bool firstDisplayOnly = false)
    {
        WallpaperModel wallpaper = record(key, QStringLiteral("Wallpaper %1").arg(key));
        wallpaper.masterUrl = master;
        auto done = std::make_shared<bool>(false);
        unfinished_.append([done] { return *done; });
        switch (surface) {
        case Surface::mainWindow: {
            WallpaperApplyRequest request{.key = key, .videoURL = master, .wallpaper = wallpaper};
            if (firstDisplayOnly)
                request.screenIndices = QSet<int>{0};
            fireAndForget(finish(service_.applyWallpaper(std::move(request)), done));
            return;
        }
        case Surface::playlist: {
            liked_.addWallpaper(wallpaper, true);
            const WallpaperPlaylist created = playlists_.createPlaylist(QStringLiteral("Evenings"), 300);
            playlists_.setWallpaperKeys({key}, created.id);
            QObject::connect(&rotation_, &PlaylistPlaybackService::isApplyingChanged, &rotation_, [this, done] {
                if (!rotation_.isApplying())
                    *done = true;
            });
            rotation_.startPlaylist(*playlists_.playlist(created.id));
            return;
        }
        case Surface::trayApply:
            recents_.addWallpaper(wallpaper);
            settle();
            recentItem(wallpaper.title)->trigger();
            *done = true; // the tray's runs are awaited together
            return;
        case Surface::trayReapply:
            manager_->startReapply(key, master);
            *done = true;
            return;
        case Surface::launch:
            persistence_.clearAllPerMonitorWallpapers();
            persistence_.saveWallpaper(key, master);
            launches_.push_back(std::make_unique<LaunchReapply>(menuDelays_.delays(), network_));
            fireAndForget(finish(launches_.back()->run(false), done));
            return;
        }
    }
    static QCoro::Task<> finish(QCoro::Task<> task, std::shared_ptr<bool> done)
    {
        try {
            co_await std::move(task);
        } catch (const std::exception&) {
            // Replaced by the newer choice: what matters is what the desktop shows.
        }
        *done = true;
    }
    bool everythingEnded() const
    {
        return manager_->activeRuns() == 0
            && std::all_of(unfinished_.begin(), unfinished_.end(), [](const std::function<bool()>& done) { return done(); });
    }
    std::optional<qint64> keyOn(const ScreenInfo& screen) const
    {
        const auto found = engine_.entries().find(HomeScreenWallpaperEngine::displayID(screen));
        return found == engine_.entries().end() ? std::nullopt : found->second.wallpaperKey;
    }
    std::optional<qint64> recordOf(const ScreenInfo& screen) const
    {
        const auto saved = persistence_.loadPerMonitorWallpaper(HomeScreenWallpaperEngine::displayPersistenceID(screen));
        return saved ? std::optional<qint64>(saved->key) : std::nullopt;
    }

    NetworkReturn network_{false};
    QList<std::function<bool()>> unfinished_;
    std::vector<std::unique_ptr<LaunchReapply>> launches_;
};

TEST_F(NewestChoiceTest, TheNewestChoiceWinsWhateverTheSurfaces)
{
    const Surface all[] = {Surface::mainWindow, Surface::playlist, Surface::trayApply, Surface::trayReapply, Surface::launch};
    struct Pair {
        Surface older;
        Surface newer;
        bool firstDisplayOnly;
    };
    QList<Pair> pairs;
    for (const Surface older : all) {
        for (const Surface newer : all) {
            // A launch with an active playlist leaves it to the rotation; the tray's two runs
            // and a surface against itself are the surfaces' own tests.
            const bool tray = (older == Surface::trayApply || older == Surface::trayReapply)
                && (newer == Surface::trayApply || newer == Surface::trayReapply);
            if (older == newer || tray || (older == Surface::playlist && newer == Surface::launch))
                continue;
            pairs.append({older, newer, false});
        }
        if (older != Surface::mainWindow)
            pairs.append({older, Surface::mainWindow, true});
    }
    const ScreenInfo first = screens_.screens().at(0);
    const ScreenInfo second = screens_.screens().at(1);

    for (const Pair& pair : pairs) {
        SCOPED_TRACE(std::string(nameOf(pair.older)) + " then " + nameOf(pair.newer) + (pair.firstDisplayOnly ? " on the first display" : ""));
        TempFolder fresh;
        engine_.stopAll();
        rotation_.deactivatePlaylist();
        persistence_.clearAllPerMonitorWallpapers();
        persistence_.clearSavedWallpaper();
        unfinished_.clear();
        // Records of an earlier case name an earlier server.
        recents_.clearRecents();
        liked_.removeWallpaper(std::optional<qint64>(kOlder));
        liked_.removeWallpaper(std::optional<qint64>(kNewer));
        settle();
        HeldMasterServer held(readFile(clipPath()), 0);
        cachedRequest(kNewer);

        choose(pair.older, kOlder, held.masterUrl(kOlder));
        ASSERT_EVENTUALLY(held.held() == 1, kWaitMs);
        choose(pair.newer, kNewer, masterUrl(kNewer), pair.firstDisplayOnly);
        ASSERT_EVENTUALLY(keyOn(first) == kNewer, kWaitMs);
        held.release();
        ASSERT_EVENTUALLY(everythingEnded(), kWaitMs);
        settle();

        EXPECT_EQ(keyOn(first), kNewer);
        EXPECT_EQ(recordOf(first), kNewer);
        EXPECT_EQ(persistence_.loadSavedWallpaper()->key, kNewer);
        if (!pair.firstDisplayOnly) {
            EXPECT_EQ(keyOn(second), kNewer);
            EXPECT_EQ(recordOf(second), kNewer);
        } else if (pair.older != Surface::playlist) {
            // The older choice named every display: the one nobody chose for since gets it.
            EXPECT_EQ(keyOn(second), kOlder);
            EXPECT_EQ(recordOf(second), kOlder);
        }
    }
}

// Two choices for the lock screen: the older one's master is held by a slow server while the
// newer one (its master cached) lands on the lock screen; then the older download fails or lands.
// The newer choice keeps the lock screen, and the older one adds no word after the newer's end:
// only a desktop part still its own (the newer choice was for the lock screen alone) reports
// its failure. A newer choice from the tray shows a toast of its own runs: the older one's, put
// aside under it, is withdrawn at the newer choice and does not come back once the tray's hides.
class NewestLockScreenChoiceTest : public NewestChoiceTest {
protected:
    // Where the older choice is made: the full-screen page's lock-screen button, the picker's
    // chips (the lock screen alone on the first display, or both on every display), the tray.
    enum class Older { page, chipLockScreen, chipBoth, tray };
    enum class Newer { lockScreenAlone, both, tray };

    NewestLockScreenChoiceTest()
    {
        setLockScreenFeature(true);
        QObject::connect(&toast_, &NotificationManager::messageChanged, &toast_, [this] { messages_.append(toast_.message()); });
    }

    // Makes the older choice of `wallpaper` where `where` says, through `applier` or the tray.
    void chooseOlder(Older where, FullScreenApplier& applier, const WallpaperModel& wallpaper)
    {
        switch (where) {
        case Older::page: applier.applyToLockScreenOnly(); break;
        case Older::chipLockScreen: applier.applyToTarget(0, WallpaperFullscreenApplyTarget::lockScreen); break;
        case Older::chipBoth: applier.applyToTarget(std::nullopt, WallpaperFullscreenApplyTarget::both); break;
        case Older::tray:
            recents_.addWallpaper(wallpaper);
            settle();
            recentItem(wallpaper.title)->trigger();
            break;
        }
    }
    // The keys whose video went onto the lock screen, in order.
    QList<qint64> lockScreenInstalls() const
    {
        QList<qint64> keys;
        const QString prefix = QStringLiteral("🔒 [VideoConversionService] Lock-screen video of ");
        for (const QString& line : log_.lines()) {
            if (line.startsWith(prefix))
                keys.append(line.mid(prefix.size()).section(u' ', 0, 0).toLongLong());
        }
        return keys;
    }
    qsizetype countOf(const QString& message) const { return messages_.count(message); }

    QStringList messages_;
    WallpaperManager analytics_{[](const QString&, const QHash<QString, QString>&) {}};
    Shared<WallpaperManager>::Override analyticsOverride_{analytics_};
};

TEST_F(NewestLockScreenChoiceTest, TheNewestLockScreenChoiceWinsAndTheReplacedOneSaysNothing)
{
    struct Case {
        const char* name;
        Older older;
        Newer newer;
        int olderDownload;
        // The older choice's desktop part failed, and was still its own to report.
        bool failureTold;
    };
    const Case cases[] = {
        {"page, then the lock screen alone; the download fails", Older::page, Newer::lockScreenAlone, 500, false},
        {"page, then the lock screen alone; the download lands", Older::page, Newer::lockScreenAlone, 200, false},
        {"page, then both; the download fails", Older::page, Newer::both, 500, false},
        {"page, then both; the download lands", Older::page, Newer::both, 200, false},
        {"lock-screen chip, then the lock screen alone; the download fails", Older::chipLockScreen, Newer::lockScreenAlone, 500, false},
        {"lock-screen chip, then both; the download lands", Older::chipLockScreen, Newer::both, 200, false},
        {"both chip, then the lock screen alone; the download fails", Older::chipBoth, Newer::lockScreenAlone, 500, true},
        {"both chip, then the lock screen alone; the download lands", Older::chipBoth, Newer::lockScreenAlone, 200, false},
        {"both chip, then both; the download fails", Older::chipBoth, Newer::both, 500, false},
        {"tray, then the lock screen alone; the download fails", Older::tray, Newer::lockScreenAlone, 500, true},
        {"tray, then the lock screen alone; the download lands", Older::tray, Newer::lockScreenAlone, 200, false},
        {"tray, then both; the download fails", Older::tray, Newer::both, 500, false},
        {"tray, then both; the download lands", Older::tray, Newer::both, 200, false},
        {"page, then the tray; the download fails", Older::page, Newer::tray, 500, false},
        {"page, then the tray; the download lands", Older::page, Newer::tray, 200, false},
        {"lock-screen chip, then the tray; the download lands", Older::chipLockScreen, Newer::tray, 200, false},
    };
    const QString saved = WallpaperApplyService::lockScreenSavedMessage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine_.stopAll();
        recents_.clearRecents();
        settle();
        QFile::remove(WallpaperDownloadService::folderPath() + u'/' + WallpaperDownloadService::fileName(kOlder));
        log_.clear();
        messages_.clear();
        HeldMasterServer held(readFile(clipPath()), 0);
        WallpaperModel older = record(kOlder, QStringLiteral("Wallpaper %1").arg(kOlder));
        older.masterUrl = held.masterUrl(kOlder);
        cachedRequest(kNewer);

        FullScreenApplier olderApplier(older, {});
        chooseOlder(c.older, olderApplier, older);
        ASSERT_EVENTUALLY(held.held() == 1, kWaitMs);

        FullScreenApplier newerApplier(record(kNewer), {});
        switch (c.newer) {
        case Newer::lockScreenAlone: newerApplier.applyToLockScreenOnly(); break;
        case Newer::both: newerApplier.applyToTarget(std::nullopt, WallpaperFullscreenApplyTarget::both); break;
        case Newer::tray:
            recents_.addWallpaper(record(kNewer, QStringLiteral("Wallpaper %1").arg(kNewer)));
            settle();
            recentItem(QStringLiteral("Wallpaper %1").arg(kNewer))->trigger();
            break;
        }
        ASSERT_EVENTUALLY(!newerApplier.isApplyingWallpaper() && countOf(saved) == 1, kWaitMs);
        EXPECT_FALSE(newerApplier.applyError()) << newerApplier.applyError()->toStdString();

        held.release(c.olderDownload);
        ASSERT_EVENTUALLY(!olderApplier.isApplyingWallpaper() && manager_->activeRuns() == 0, kWaitMs);
        settleToast();

        EXPECT_EQ(lockScreenInstalls(), QList<qint64>{kNewer});
        // The newer's end word once; where the older's failure was shown over it while it still
        // showed, it comes back once, right after that failure.
        const QRegularExpression failure(QStringLiteral("^Failed|not saved"));
        const QStringList afterSaved = messages_.mid(messages_.indexOf(saved) + 1);
        const qsizetype again = afterSaved.indexOf(saved);
        EXPECT_TRUE(again < 0 || (c.failureTold && again > 0 && failure.match(afterSaved.at(again - 1)).hasMatch() && countOf(saved) == 2))
            << messages_.join(u'|').toStdString();
        EXPECT_EQ(messages_.mid(messages_.lastIndexOf(saved)).filter(QStringLiteral("lock-screen"), Qt::CaseInsensitive), QStringList{saved})
            << messages_.join(u'|').toStdString();
        const QStringList failures = messages_.filter(failure);
        EXPECT_EQ(failures.size(), c.failureTold ? 1 : 0) << messages_.join(u'|').toStdString();
        if (c.older != Older::tray) {
            EXPECT_EQ(olderApplier.applyError().has_value(), c.failureTold);
        }
        EXPECT_FALSE(toast_.isPresented()) << toast_.message().toStdString();
    }
}

// The older choice's lock-screen install fails after a newer choice for the lock screen alone was
// made (while the older's movie was written, or its thumbnail staged): the failure is no failure
// of what the lock screen gets, so it tells nothing, in the toast or the log, and the newer
// choice's video lands there with its own end word. A desktop half of the older choice stands.
TEST_F(NewestLockScreenChoiceTest, AnOlderInstallFailingAfterANewerChoiceTellsNothing)
{
    struct Case {
        const char* name;
        Older older;
        const char* failingStep;
    };
    const Case cases[] = {
        {"page, the movie written", Older::page, "movie converted"},
        {"lock-screen chip, the thumbnail staged", Older::chipLockScreen, "thumbnail staged"},
        {"both chip, the movie written", Older::chipBoth, "movie converted"},
        {"both chip, the thumbnail staged", Older::chipBoth, "thumbnail staged"},
        {"tray, the movie written", Older::tray, "movie converted"},
        {"tray, the thumbnail staged", Older::tray, "thumbnail staged"},
    };
    const QString saved = WallpaperApplyService::lockScreenSavedMessage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine_.stopAll();
        recents_.clearRecents();
        settle();
        for (const qint64 key : {kOlder, kNewer})
            QFile::remove(VideoConversionService::convertedMoviePath(key));
        log_.clear();
        messages_.clear();
        const WallpaperModel older = record(kOlder, QStringLiteral("Wallpaper %1").arg(kOlder));
        cachedRequest(kOlder);
        const WallpaperApplyRequest newer{.key = kNewer, .videoURL = masterUrl(kNewer), .wallpaper = record(kNewer),
            .lockScreenOnly = true};
        cachedRequest(kNewer);
        FullScreenApplier olderApplier(older, {});
        // The newer choice is made at the older's step (the main window's, taken at once), which
        // then fails; the newer's own steps go on.
        auto newerDone = std::make_shared<bool>(false);
        bool newerChosen = false;
        conversion_.setStepHook([&](const QString& step) {
            if (newerChosen || step != QLatin1String(c.failingStep))
                return;
            newerChosen = true;
            fireAndForget(finish(service_.applyWallpaper(newer), newerDone));
            throw std::runtime_error("stopped at " + step.toStdString());
        });
        chooseOlder(c.older, olderApplier, older);
        ASSERT_EVENTUALLY(*newerDone && !olderApplier.isApplyingWallpaper() && manager_->activeRuns() == 0, kWaitMs)
            << messages_.join(u'|').toStdString();
        settleToast();

        EXPECT_EQ(lockScreenInstalls(), QList<qint64>{kNewer});
        EXPECT_EQ(countOf(saved), 1) << messages_.join(u'|').toStdString();
        EXPECT_TRUE(messages_.filter(QStringLiteral("not saved")).isEmpty()) << messages_.join(u'|').toStdString();
        EXPECT_FALSE(log_.contains(QStringLiteral("⚠️ Failed to process lock screen wallpaper: stopped at ") + QLatin1String(c.failingStep)))
            << log_.lines().join(u'\n').toStdString();
        EXPECT_EQ(messages_.mid(messages_.lastIndexOf(saved)).filter(QStringLiteral("lock-screen"), Qt::CaseInsensitive), QStringList{saved})
            << messages_.join(u'|').toStdString();
        EXPECT_FALSE(olderApplier.applyError()) << olderApplier.applyError()->toStdString();
        if (c.older == Older::chipBoth || c.older == Older::tray) {
            EXPECT_EQ(engine_.currentWallpaperKey(), kOlder) << "the older choice's desktop half stands";
        }
        EXPECT_FALSE(toast_.isPresented()) << toast_.message().toStdString();
        conversion_.setStepHook([](const QString&) {});
    }
}

} // namespace
