#include "app/AppDelegate.h"
#include "app/LaunchReapply.h"
#include "app/MainWindow.h"
#include "backend/APIService.h"
#include "backend/WallpaperCounterService.h"
#include "engine/HomeScreenWallpaperEngine.h"
#include "engine/MonitorChangeService.h"
#include "engine/StaticWallpaperService.h"
#include "engine/WallpaperPersistenceService.h"
#include "foundation/Clock.h"
#include "foundation/LossNote.h"
#include "foundation/Paths.h"
#include "foundation/Shared.h"
#include "foundation/UserDefaults.h"
#include "library/CustomWallpapersService.h"
#include "library/LikedWallpapersService.h"
#include "library/WallpaperPlaylistService.h"
#include "menubar/UnsavedChangesQuit.h"
#include "platform/Http.h"
#include "session/AutoStartService.h"
#include "session/LaunchLosses.h"
#include "session/LoginItemService.h"
#include "session/NotificationCenter.h"
#include "support/Eventually.h"
#include "support/FakeLoginItem.h"
#include "support/FakeScreens.h"
#include "support/FakeSessionEvents.h"
#include "support/FullFileSystem.h"
#include "support/SampleLikedWallpaper.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Choice = UnsavedChangesQuit::Choice;

// A backend client in memory only, for the like counter.
APIService::Settings backend()
{
    APIService::Settings settings;
    settings.baseURL = QStringLiteral("https://127.0.0.1:1/functions/v1");
    return settings;
}

// One run of the program over the settings folder the paths point at: both of its stores (the
// settings and the login window's picture), and the real services its launch and its quit use,
// the session's login item the test's.
struct Session {
    Session(FakeLoginItem& loginItem, const QString& applicationSupport)
        : item(loginItem), ownVideos(standard, applicationSupport)
    {
    }

    // The launch's own steps that write settings, in the delegate's order.
    void launch()
    {
        delegate.detectLoginLaunch();
        delegate.handleFirstLaunch();
        delegate.syncLoginItemState();
        ASSERT_EVENTUALLY(!liked.isLoading(), kHungMs);
    }
    // The quit's steps once the question let it go: the delegate's end, the likes still waiting
    // flushed; the stores flush as they close, when this goes.
    void quit()
    {
        delegate.applicationWillTerminate();
        liked.flush();
    }

    FakeLoginItem& item;
    UserDefaults standard;
    Shared<UserDefaults>::Override standardGuard{standard};
    UserDefaults picture{StaticWallpaperService::kLoginWindowDomain};
    NotificationCenter center;
    Shared<NotificationCenter>::Override centerGuard{center};
    LoginItemService loginItems{item, standard, center};
    Shared<LoginItemService>::Override loginItemsGuard{loginItems};
    AutoStartService autoStart{loginItems, standard, center};
    Shared<AutoStartService>::Override autoStartGuard{autoStart};
    FakeScreens screens{{FakeScreens::display(QStringLiteral("Display A"), QRect(0, 0, 320, 180))}};
    HomeScreenWallpaperEngine engine{screens, standard};
    MonitorChangeService displays{screens, engine};
    Shared<MonitorChangeService>::Override displaysGuard{displays};
    CustomWallpapersService ownVideos;
    Shared<CustomWallpapersService>::Override ownVideosGuard{ownVideos};
    WallpaperPersistenceService persistence{standard};
    ManualClock clock;
    // Never reached: the likes here are added without a report.
    Http http;
    APIService api{backend(), clock, http};
    WallpaperCounterService counter{api};
    WallpaperPlaylistService playlists{standard, clock};
    LikedWallpapersService liked{standard, playlists, counter};
    FakeSessionEvents events;
    AppDelegate delegate{{QStringLiteral("quorvelle")}, [] { return new MainWindow(); }, standard, events, std::make_unique<LaunchReapply>()};
};

// What every store of a run noted lost should the session end now.
qsizetype notedLost(const Session& run)
{
    qsizetype noted = 0;
    for (const UserDefaults* store : {&run.standard, &run.picture})
        for (const LossRecord& loss : LossNote::read(store->filePath()))
            noted += loss.count();
    return noted;
}

// A launch on a disk too full to open the settings goes on in memory: what the user changes is
// in no file, so the quit they ask for asks about it, counting every change of theirs in both
// stores and none the program wrote for itself (the session's flags, the start-at-login switch
// that follows the autostart entry). After a launch that opened the settings (and so took the
// room for a loss's note) it is noted lost until the quit, should the session end first, and the
// next launch tells what was lost as one end of the program; nothing when the user made room and
// it was saved after all.
TEST(FullDiskLaunchTest, TheQuitAsksAboutEveryChangeOnlyMemoryHolds)
{
    const QString pictureKey = StaticWallpaperService::kLoginWindowPictureKey;
    const struct {
        const char* name;
        // A launch opened the settings before the disk filled.
        bool earlier;
        int likes;
        // The user picks a still picture for the login window.
        bool picture;
        // The user applies the wallpaper the program saved for itself: the same values.
        bool sameAsTheProgramSaved;
        QList<Choice> answers;
        // The count each question tells, whether the quit goes on, and what the next launch tells.
        qsizetype asked;
        bool quits;
        qsizetype lost;
    } cases[] = {
        {"the launch's own values alone", true, 0, false, false, {}, 0, true, 0},
        {"a like, lost as the user chose", true, 1, false, false, {Choice::QuitAndLose}, 1, true, 1},
        {"twelve likes and the login window's picture", true, 12, true, false, {Choice::QuitAndLose}, 13, true, 13},
        {"the wallpaper the program saved, applied by the user", true, 0, false, true, {Choice::QuitAndLose}, 3, true, 3},
        {"room made, then tried again", true, 1, true, false, {Choice::TryAgain}, 2, true, 0},
        {"the user stays, the session ends later", true, 1, false, false, {Choice::Stay}, 1, false, 1},
        // No room for a note was ever taken: the loss cannot be told later, only asked about.
        {"a like on a disk full from the first launch", false, 1, false, false, {Choice::QuitAndLose}, 1, true, 0},
    };
    const QUrl video = QUrl::fromLocalFile(QStringLiteral("/videos/7.mp4"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FullFileSystem disk(8);
        if (!disk.isTmpfs())
            GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
        const Paths::Override paths(disk.path());
        FakeLoginItem item;
        if (c.earlier) {
            // The first launch: it opened both stores and switched start at login on.
            Session first(item, disk.path() + QStringLiteral("/custom"));
            first.launch();
            ASSERT_EQ(item.status(), LoginItem::Status::Enabled);
            first.quit();
        }
        disk.fill();
        {
            Session run(item, disk.path() + QStringLiteral("/custom"));
            ASSERT_FALSE(run.standard.keepsOnDisk()) << "the settings opened on the full disk";
            ASSERT_FALSE(run.picture.keepsOnDisk());
            run.launch();
            {
                // As the program puts back the wallpaper it saved (a display met).
                const UserDefaults::OwnChanges own(run.standard);
                run.persistence.saveWallpaper(7, video);
            }
            for (int number = 0; number < c.likes; ++number)
                run.liked.addWallpaper(sampleLikedWallpaper(100 + number, number), true);
            if (c.picture)
                run.picture.setString(pictureKey, disk.path() + QStringLiteral("/picture.jpg"));
            if (c.sameAsTheProgramSaved)
                run.persistence.saveWallpaper(7, video);
            EXPECT_EQ(notedLost(run), c.earlier ? c.asked : 0) << "noted lost should the session end now";

            QList<qsizetype> told;
            QStringList reasons;
            UnsavedChangesQuit question({&run.standard, &run.picture}, [&](const QString& reason, qsizetype count) {
                told.append(count);
                reasons.append(reason);
                const Choice answer = c.answers.value(told.size() - 1, Choice::Stay);
                if (answer == Choice::TryAgain)
                    disk.free();
                return answer;
            });
            EXPECT_EQ(question.mayQuit(), c.quits);
            EXPECT_EQ(told, c.asked > 0 ? QList<qsizetype>{c.asked} : QList<qsizetype>{});
            for (const QString& reason : reasons)
                EXPECT_EQ(reason, QStringLiteral("the disk that holds your settings is full"));
            run.quit();
        }
        disk.free();
        Session next(item, disk.path() + QStringLiteral("/custom"));
        next.launch();
        LaunchLosses losses;
        losses.watch(next.standard);
        losses.watch(next.picture);
        const QList<LossRecord> ends = losses.losses();
        ASSERT_EQ(ends.size(), c.lost > 0 ? 1 : 0) << next.standard.notice().toStdString();
        if (c.lost > 0) {
            EXPECT_EQ(ends.first().count(), c.lost);
        }
        const bool saved = c.answers.contains(Choice::TryAgain);
        EXPECT_EQ(next.liked.likedOrder().size(), saved ? c.likes : 0);
        EXPECT_EQ(next.picture.contains(pictureKey), saved && c.picture);
    }
}

} // namespace
