/*
 * Tests the menu bar manager under MenuBarFixture, in a process with no system tray. They cover
 * the fixed order of the popup and context menus, the readout refresh on opening, and the recents
 * and playlists submenus with their pictures. They also cover clearing the cache and RAM, start on
 * login, quit, open, and the apply pipeline's hook. Each test changes the fixture's services
 * (recents_, playlists_, load_, engine_, autoStart_ and others), waits for queued updates with
 * settle() or waitUntil(), and then reads the menu through menu(). Some tests save pictures with
 * keepReviewPicture for a person to look at.
 */
#include "menubar/MenuBarFixture.h"
#include "foundation/Text.h"
#include "support/Eventually.h"
#include "support/ReviewPicture.h"

#include "platform/DesktopVideoWindow.h"
#include "menubar/StatusItem.h"
#include "menubar/ThumbnailMenuItemView.h"

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

namespace {

using MenuBarManagerTest = MenuBarFixture;

const QString kLastLine = QStringLiteral("---");

// The popup (21 rows) differs from the context menu (16 rows) only in its layout rows. It has two
// empty rows at the top, an empty row with its own separator after the version, and a second
// separator after the cache readout.
TEST_F(MenuBarManagerTest, BothMenusListTheirItemsInTheFixedOrder)
{
    // The widget rows (picture, spacer, playback row) have no text.
    EXPECT_EQ(texts(menu().popupMenu()),
        (QStringList{"", "", "Version Unknown", kLastLine, "", kLastLine, "Open Quorvelle", kLastLine, "Recents", "Playlists", kLastLine,
            "CPU: 0.0%", "RAM: 0 MB", "Cache: 0.0 MB", kLastLine, kLastLine, "Clear Cache", "Clear RAM", "Start on login", kLastLine, "Quit"}));
    EXPECT_EQ(texts(menu().contextMenu()),
        (QStringList{"Version Unknown", kLastLine, "Open Quorvelle", kLastLine, "Recents", "Playlists", kLastLine, "CPU: 0.0%",
            "RAM: 0 MB", "Cache: 0.0 MB", kLastLine, "Clear Cache", "Clear RAM", "Start on login", kLastLine, "Quit"}));

    // The information rows show values only and are disabled, so they cannot be triggered.
    for (const QAction* information : {menu().versionItem(), menu().cpuUsageItem(), menu().ramUsageItem(), menu().cacheUsageItem()})
        EXPECT_FALSE(information->isEnabled()) << information->text().toStdString();
    EXPECT_FALSE(menu().thumbnailItem()->isVisible());
    EXPECT_FALSE(menu().clearCacheItem()->icon().isNull());
    EXPECT_EQ(menu().quitItem()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The tray names the program as its launcher does, whatever the test program is called.
    EXPECT_EQ(manager_->statusItem().trayIcon()->toolTip(), QStringLiteral("Quorvelle"));
}

// Where the screen has room, the menu opens with the application's rows and the whole picture:
// only a short screen makes them smaller.
TEST_F(MenuBarManagerTest, OnAScreenWithRoomTheMenuKeepsItsOwnRows)
{
    // On a screen shorter than 600 px the menu is allowed to shrink, so the expectations below
    // would not hold.
    ASSERT_GE(QGuiApplication::primaryScreen()->availableGeometry().height(), 600);
    menu().popupMenu()->popup(QPoint(0, 0));
    // The menu keeps the application's own style, with no compact style swapped in.
    EXPECT_EQ(menu().popupMenu()->style(), QApplication::style());
    EXPECT_EQ(menu().thumbnailView()->height(), ThumbnailMenuItemView::kSize.height());
    menu().popupMenu()->close();
}

TEST_F(MenuBarManagerTest, WithoutATrayTheMenuStillWorksAndTheLackIsLogged)
{
    // A precondition of this test's environment, not something the test sets up.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_TRUE(log_.contains(QStringLiteral("ℹ️ [MenuBarManager] No system tray available")));
    // The icon is set even though there is no tray to dock into, and opening the popup by hand
    // still works.
    EXPECT_FALSE(manager_->statusItem().trayIcon()->icon().isNull());
    manager_->statusItem().openPopupMenu();
    EXPECT_TRUE(menu().popupMenu()->isVisible());
    menu().popupMenu()->close();
}

TEST_F(MenuBarManagerTest, OpeningTheMenuRefreshesTheReadouts)
{
    // 300 << 20 is 314,572,800 bytes, and the readout shows it as "RAM: 300 MB", so a MB here is
    // 2^20 bytes. The second value is 8 << 30 bytes.
    load_.setMemory(quint64(300) << 20, quint64(8) << 30);
    // With one decimal, 12.34 reads as "Cache: 12.3 MB".
    cacheMegabytes_ = 12.34;
    QSignalSpy pass(&monitor_, &SystemMonitorService::passFinished);

    menu().popupMenu()->popup(QPoint(0, 0));
    // Opening the menu starts a monitor pass. The readouts are then updated through a job
    // scheduled on menuDelays_, which runScheduled() runs at once instead of waiting.
    ASSERT_TRUE(waitUntil([&] { return !pass.isEmpty(); }));
    menuDelays_.runScheduled();

    // Exactly one delayed job, with the manager's readout delay, was scheduled.
    EXPECT_EQ(menuDelays_.scheduled(), QList<int>{MenuBarManager::kReadoutDelayMs});
    // The first pass only stores the CPU counters.
    EXPECT_EQ(menu().cpuUsageItem()->text(), QStringLiteral("CPU: 0.0%"));
    EXPECT_EQ(menu().ramUsageItem()->text(), QStringLiteral("RAM: 300 MB"));
    EXPECT_EQ(menu().cacheUsageItem()->text(), QStringLiteral("Cache: 12.3 MB"));
    menu().popupMenu()->close();
}

TEST_F(MenuBarManagerTest, EmptySubmenusSaySo)
{
    // Each empty submenu holds a single disabled placeholder row.
    EXPECT_EQ(texts(menu().recentsSubmenu()), QStringList{"No recent wallpapers"});
    EXPECT_EQ(texts(menu().playlistsSubmenu()), QStringList{"No playlists"});
    EXPECT_FALSE(menu().recentsSubmenu()->actions().first()->isEnabled());
    EXPECT_FALSE(menu().playlistsSubmenu()->actions().first()->isEnabled());
}

TEST_F(MenuBarManagerTest, RecentsAreListedNewestFirstWithTheirPictures)
{
    // The last wallpaper added is listed first: key+8, key+7, kOtherCatalogueKey, then
    // kCatalogueKey. An empty title, or one made only of escape sequences, reads as "Wallpaper
    // <key>".
    recents_.addWallpaper(record(kCatalogueKey));
    recents_.addWallpaper(record(kOtherCatalogueKey, QString()));
    // Nothing of a title's escape sequences shows, and one that is nothing else reads as none.
    recents_.addWallpaper(record(kCatalogueKey + 7, QStringLiteral("\x1b[1mDusk\x1b[0m")));
    recents_.addWallpaper(record(kCatalogueKey + 8, QStringLiteral("\x1b]0;x\a\x1b[0m")));
    settle();

    EXPECT_EQ(texts(menu().recentsSubmenu()), (QStringList{"Wallpaper " + QString::number(kCatalogueKey + 8), "Dusk",
                                                  "Wallpaper " + QString::number(kOtherCatalogueKey), "Misty Pine Valley"}));
    // The item's data carries the whole WallpaperModel. Its icon arrives later, once the picture
    // load finishes.
    QAction* named = recentItem(QStringLiteral("Misty Pine Valley"));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->data().value<WallpaperModel>().key, kCatalogueKey);
    EXPECT_TRUE(waitUntil([named] { return !named->icon().isNull(); }));
}

// A recents picture that does not come (a reply that is no picture, one without end) is dropped,
// the item stays, and the log says why while the item is in the menu. (One whose menu is gone
// says nothing: a load outliving its test once wrote into the next test's log.)
TEST_F(MenuBarManagerTest, ARecentsPictureThatFailsIsDroppedAndSaysWhy)
{
    const QString picture = assetUrl(kCatalogueKey, QStringLiteral("thumbnail.webp"));
    // Each case pairs a fault on the catalogue server with the ending the log line must have.
    const struct {
        const char* name;
        samplecatalogue::Fault fault;
        QString why;
    } cases[] = {
        {"refused", samplecatalogue::Fault{.status = 404}, QStringLiteral(": not a picture (status 404)")},
        {"without end", samplecatalogue::Fault{.endless = true}, QStringLiteral(": The reply is longer than")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first means the wallpaper added below is a new item and starts a new picture
        // load.
        recents_.clearRecents();
        // The fault is keyed by the path after the server's base address, which is cut off the
        // front of the full picture address.
        catalogue_.server().setFault(picture.mid(catalogue_.server().baseUrl().size()), c.fault);
        recents_.addWallpaper(record(kCatalogueKey));
        settle();
        EXPECT_TRUE(waitUntil([&] {
            return log_.contains(QStringLiteral("⚠️ [MenuBarManager] Recent wallpaper picture not read from ") + picture + c.why);
        })) << log_.lines().join(u'\n').toStdString();
        QAction* item = recentItem(QStringLiteral("Misty Pine Valley"));
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->icon().isNull());
    }
    // The endless reply was cut off rather than read to its end.
    EXPECT_TRUE(catalogue_.endlessRepliesCutOff());
}

// An own video's picture address is the video: its item shows a frame of it, and a file that
// is no video says so, rather than reading the whole file as a picture.
TEST_F(MenuBarManagerTest, ARecentOwnVideoShowsAFrameOfItself)
{
    struct Case {
        QString file;
        bool framed;
    };
    // The real clip must give the item a frame as its icon. The file that is no video must log a
    // failure and leave the item without an icon.
    for (const Case& c : {Case{clipPath(), true}, Case{notAVideoPath(), false}}) {
        SCOPED_TRACE(c.file.toStdString());
        recents_.clearRecents();
        // Clearing the log keeps a line from the previous case from satisfying this case's checks.
        log_.clear();
        WallpaperModel own = record(kCatalogueKey, QStringLiteral("Own Clip"));
        own.category = QStringLiteral("Custom");
        // All three addresses point at the same local file, so whichever one the loader reads is
        // the video itself.
        own.imageUrl = own.posterUrl = own.masterUrl = QUrl::fromLocalFile(c.file);
        recents_.addWallpaper(own);
        settle();
        QAction* item = recentItem(QStringLiteral("Own Clip"));
        ASSERT_TRUE(item);
        const QString failure = QStringLiteral("⚠️ [MenuBarManager] Recent wallpaper picture not read from ") + own.imageUrl->toString();
        if (c.framed) {
            EXPECT_TRUE(waitUntil([item] { return !item->icon().isNull(); }));
            QMenu* recents = menu().recentsSubmenu();
            // adjustSize() gives the submenu its full size, so grab() captures all rows without
            // showing the menu.
            recents->adjustSize();
            keepReviewPicture(recents->grab().toImage(), QStringLiteral("menubar-screenshots"), QStringLiteral("recent-own-video"));
        } else {
            EXPECT_TRUE(waitUntil([&] { return log_.contains(failure); })) << log_.lines().join(u'\n').toStdString();
            EXPECT_TRUE(item->icon().isNull());
        }
        // In neither case may the file be read as a picture and rejected as "not a picture".
        EXPECT_FALSE(log_.contains(failure + QStringLiteral(": not a picture")));
    }
}

TEST_F(MenuBarManagerTest, PlaylistsShowSizeIntervalAndWhichOneRotates)
{
    // Calm: 12 keys at 1800 s. Odd: no keys at 1000 s. Evenings: an own playlist of 2 keys at
    // 86400 s, and it is the one rotating.
    const WallpaperPlaylist calm = playlists_.createPlaylist(QStringLiteral("Calm"), 1800);
    playlists_.setWallpaperKeys({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, calm.id);
    playlists_.createPlaylist(QStringLiteral("Odd"), 1000);
    const WallpaperPlaylist evenings = ownPlaylist(QStringLiteral("Evenings"), {71, 72}, 86400);
    rotate(evenings);

    // Each name is isolated from the count and interval after it.
    const auto line = [](const char* name, const char* rest) -> QString { return Text::inSentence(QString::fromUtf8(name)) + QString::fromUtf8(rest); };
    // The rows come in reverse order of creation. 86400 s reads as "1 day", 1800 s as "30 mins"
    // and 1000 s as "15 mins".
    EXPECT_EQ(texts(menu().playlistsSubmenu()),
        (QStringList{line("Evenings", " (2) - 1 day"), line("Odd", " (0) - 15 mins"), line("Calm", " (12) - 30 mins")}));
    EXPECT_TRUE(playlistItem(line("Evenings", " (2) - 1 day"))->isChecked());
    EXPECT_FALSE(playlistItem(line("Calm", " (12) - 30 mins"))->isChecked());

    // Deleting the rotating playlist removes its row, and no remaining row is checked.
    playlists_.deletePlaylist(evenings.id);
    settle();
    EXPECT_EQ(texts(menu().playlistsSubmenu()), (QStringList{line("Odd", " (0) - 15 mins"), line("Calm", " (12) - 30 mins")}));
    for (const QAction* item : menu().playlistsSubmenu()->actions())
        EXPECT_FALSE(item->isChecked());
}

TEST_F(MenuBarManagerTest, ClearCacheEmptiesTheCachesAndTheRecents)
{
    // cachedRequest puts the key's file into the download cache, so the clearing can be seen in
    // cachedFileUrl below.
    cachedRequest(kCatalogueKey);
    recents_.addWallpaper(record(kCatalogueKey));
    settle();

    menu().clearCacheItem()->trigger();

    // Clearing finishes asynchronously, so the test polls for up to kHungMs.
    ASSERT_EVENTUALLY(recents_.recentsOrder().isEmpty(), kHungMs);
    EXPECT_FALSE(downloads_.cachedFileUrl(kCatalogueKey));
    EXPECT_EQ(texts(menu().recentsSubmenu()), QStringList{"No recent wallpapers"});
}

TEST_F(MenuBarManagerTest, ClearRamClosesTheWindowsButKeepsTheDesktopVideoPlaying)
{
    // The setup is a desktop video running, a plain window that deletes itself on close, and the
    // activation policy set to Accessory.
    showOnDesktop(cachedRequest());
    auto* window = new QWidget();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    const QPointer<QWidget> watched(window);
    policy_.setPolicy(ActivationPolicy::Policy::Accessory);

    menu().clearRamItem()->trigger();
    settle();

    // The window counts as closed whether it was deleted (null pointer) or only hidden.
    EXPECT_TRUE(!watched || !watched->isVisible());
    // Both entries showOnDesktop made stay, and each one's window stays visible.
    EXPECT_EQ(engine_.entries().size(), 2u);
    for (const auto& [id, entry] : engine_.entries())
        EXPECT_TRUE(entry.window->isVisible()) << id;
    // Clear RAM sets the activation policy back to Regular.
    EXPECT_EQ(policy_.policy(), ActivationPolicy::Policy::Regular);
    // mid(1) drops the first manager line, which was written before this test acted. The rest must
    // be exactly these two lines, in this order.
    EXPECT_EQ(log_.lines().filter(QStringLiteral("[MenuBarManager]")).mid(1),
        (QStringList{"✅ [MenuBarManager] Closed all app windows", "✅ [MenuBarManager] Cleared RAM and closed windows (windows can be reopened)"}));
}

TEST_F(MenuBarManagerTest, StartOnLoginFollowsTheSwitchFromEitherSide)
{
    // Triggering the item switches auto start on and checks the item.
    menu().startOnLoginItem()->trigger();
    EXPECT_TRUE(autoStart_.isEnabled());
    EXPECT_TRUE(menu().startOnLoginItem()->isChecked());

    // Switched off in the settings: the menu hears of it.
    autoStart_.setEnabled(false);
    settle();
    EXPECT_FALSE(menu().startOnLoginItem()->isChecked());
}

TEST_F(MenuBarManagerTest, StartOnLoginShowsAClearCheckMarkWhenOn)
{
    // The popup must be exposed so the row's geometry and grab reflect what is painted on screen.
    QMenu* popup = menu().popupMenu();
    popup->popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    const QRect row = popup->actionGeometry(menu().startOnLoginItem());
    const auto rowPicture = [&] {
        // Repainting before grabbing makes the picture show the item's current checked state.
        popup->repaint();
        return popup->grab(row).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage off = rowPicture();
    menu().startOnLoginItem()->trigger();
    const QImage on = rowPicture();
    popup->close();
    keepReviewPicture(off, QStringLiteral("menubar-screenshots"), QStringLiteral("start-on-login-off"));
    keepReviewPicture(on, QStringLiteral("menubar-screenshots"), QStringLiteral("start-on-login-on"));

    // A mark of its own at the item's picture, not a faint frame around the same picture.
    int changed = 0;
    // Only the row's leading square is compared: row height + 8 px wide, capped at the row's
    // width. For a 24 px row that is 32×24 pixels. More than 30 of them must change lightness by
    // over 0.3.
    for (int y = 0; y < row.height(); ++y)
        for (int x = 0; x < std::min(row.height() + 8, row.width()); ++x)
            if (std::abs(QColor(off.pixel(x, y)).lightnessF() - QColor(on.pixel(x, y)).lightnessF()) > 0.3)
                ++changed;
    EXPECT_GT(changed, 30);
}

TEST_F(MenuBarManagerTest, QuitTakesTheDesktopVideoDownFirst)
{
    showOnDesktop(cachedRequest());
    // Marking the wallpaper as running makes the check on isWallpaperRunning() below meaningful.
    manager_->updateWallpaperStatus(true);

    menu().quitItem()->trigger();

    // Quitting removes every engine entry, clears the running flag and requests termination
    // exactly once.
    EXPECT_TRUE(engine_.entries().empty());
    EXPECT_FALSE(manager_->isWallpaperRunning());
    EXPECT_EQ(terminations_, 1);
}

TEST_F(MenuBarManagerTest, OpenBringsTheMainWindowBack)
{
    // The shell's presence decides (the state it would load is there already): a hidden main
    // window comes back, and with none left a new one is made.
    waitForTask(store_.initializeIfNeeded());
    auto* hidden = new QWidget();
    hidden->setAttribute(Qt::WA_DeleteOnClose);
    menu().openItem()->trigger();
    EXPECT_TRUE(log_.contains(QStringLiteral("🔓 Opening main window from menu bar...")));
    EXPECT_TRUE(waitUntil([&] { return hidden->isVisible(); }));
    // The hidden widget was shown again, and no new window was made.
    EXPECT_EQ(windowsMade_, 0);

    manager_->closeAllAppWindows();
    // After all app windows close, the shell no longer reports a main window, so the next open
    // must make a new one.
    EXPECT_TRUE(waitUntil([this] { return !presence_.trayWindowControl().showsMainWindow(); }));
    menu().openItem()->trigger();
    EXPECT_TRUE(waitUntil([this] { return windowsMade_ == 1; }));
    // Closes the newly made window so it does not outlive the test.
    manager_->closeAllAppWindows();
}

TEST_F(MenuBarManagerTest, TheApplyPipelineKeepsTheMenuCurrentThroughItsHook)
{
    // The hook passes the running status through to the manager.
    hook_.updateWallpaperStatus(true);
    EXPECT_TRUE(manager_->isWallpaperRunning());

    // The loader's generation counts its loads, so a larger value after applying means a new
    // thumbnail load started.
    const quint64 loads = manager_->thumbnailLoader().generation();
    waitForTask(service_.applyWallpaper(cachedRequest()));
    settle();
    EXPECT_GT(manager_->thumbnailLoader().generation(), loads);
    // After an apply, the controls row allows reapplying.
    EXPECT_TRUE(row().state().reapplyEnabled);

    hook_.updateWallpaperStatus(false);
    EXPECT_FALSE(manager_->isWallpaperRunning());
}

// A picture of the open menu with a wallpaper, recents and playlists, for a person to look at.
TEST_F(MenuBarManagerTest, TheOpenMenuIsSavedAsAPicture)
{
    recents_.addWallpaper(record(kOtherCatalogueKey, QStringLiteral("Harbour at Dusk")));
    recents_.addWallpaper(record(kCatalogueKey));
    playlists_.createPlaylist(QStringLiteral("Calm"), 1800);
    rotate(ownPlaylist(QStringLiteral("Evenings"), {71, 72, 73}));
    // Waiting for the thumbnail means the grabbed picture shows it rather than an empty row.
    ASSERT_TRUE(waitUntil([this] { return !menu().thumbnailView()->thumbnailImage().isNull(); }));

    menu().popupMenu()->popup(QPoint(0, 0));
    settle();
    const QImage picture = menu().popupMenu()->grab().toImage();
    menu().popupMenu()->close();

    // At least the thumbnail's height plus ten rows of 18 px.
    EXPECT_GE(picture.height(), ThumbnailMenuItemView::kSize.height() + 10 * 18);
    EXPECT_TRUE(keepReviewPicture(picture, QStringLiteral("menubar-screenshots"), QStringLiteral("menu-offscreen")));
}

} // namespace
