/*
 * Runs menu bar tests on a real X server. Each parent test starts Xvfb and runs this test program
 * again as a child process on it, because a process keeps the windowing platform it started with.
 * In the first pair, the parent hands the child a picture path. The child fills the menu, checks
 * its readouts, pauses from the controls row, saves the open popup and applies a recent. The
 * parent then checks that exactly one test passed and keeps the saved picture. The second test is
 * parameterized over two smallest displays and reruns itself on a server with a reserved work
 * area. It checks that the whole popup fits on the screen in a single column.
 */
#include "menubar/MenuBarFixture.h"
#include "foundation/Text.h"
#include "support/Eventually.h"
#include "support/ReviewPicture.h"
#include "support/XvfbServer.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Set only in the child's environment, so each side skips the other's test.
const char* const kChildVariable = "QUORVELLE_MENUBAR_XVFB_CHILD";
// Where the child leaves its picture of the open menu: a folder of the parent run's own, since
// another run of the same case may be going at the same time.
const char* const kPictureVariable = "QUORVELLE_MENUBAR_XVFB_PICTURE";

// The menu on a real X server: this test program runs its child test there, as a process of
// its own, since a process keeps the windowing platform it started with.
TEST(MenuBarOnXvfb, TheMenuOpensAndAppliesOnARealXServer)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "inside the child run";
    XvfbServer display{{QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x800x24")}};
    // Without Xvfb this test skips rather than fails.
    if (!display.isRunning())
        GTEST_SKIP() << "Xvfb is not available";
    // The temporary folder is removed when the test ends, after the picture has been read from it.
    const QTemporaryDir pictures;
    const QString picturePath = pictures.filePath(QStringLiteral("menu.png"));

    QProcess child;
    QProcessEnvironment environment = display.environment();
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    environment.insert(QString::fromLatin1(kPictureVariable), picturePath);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessChannelMode(QProcess::MergedChannels);
    startTestChild(child, environment, QStringLiteral("MenuBarOnXvfbChild.*"));
    ASSERT_TRUE(child.waitForFinished(100'000));
    const QString output = QString::fromUtf8(child.readAll());

    // A normal exit rules out a crash before the exit code is checked.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Requiring one passed test rules out a child whose only test skipped.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    const QImage picture(picturePath);
    ASSERT_FALSE(picture.isNull());
    keepReviewPicture(picture, QStringLiteral("menubar-screenshots"), QStringLiteral("menu-xvfb"));
}

class MenuBarOnXvfbChild : public MenuBarFixture {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet(kChildVariable))
            GTEST_SKIP() << "runs inside MenuBarOnXvfb only";
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }
};

TEST_F(MenuBarOnXvfbChild, OpensShowsTheStateAndAppliesARecent)
{
    // This X server has no tray either, so the manager still logs that none is available.
    EXPECT_TRUE(log_.contains(QStringLiteral("No system tray available")));
    // Harbour's request is kept so its key can be compared once the recent has been applied.
    const WallpaperApplyRequest harbour = cachedRequest(kOtherCatalogueKey);
    recents_.addWallpaper(record(kOtherCatalogueKey, QStringLiteral("Harbour at Dusk")));
    recents_.addWallpaper(record(kCatalogueKey));
    cachedRequest(kCatalogueKey);
    rotate(ownPlaylist(QStringLiteral("Evenings"), {71, 72, 73}, 1800));
    ASSERT_TRUE(waitUntil([this] { return !menu().thumbnailView()->thumbnailImage().isNull(); }));

    // 182 MiB used of 16 GiB.
    load_.setMemory(quint64(182) << 20, quint64(16) << 30);
    cacheMegabytes_ = 245.6;
    QSignalSpy sampled(&monitor_, &SystemMonitorService::passFinished);
    QMenu* popup = menu().popupMenu();
    popup->popup(QPoint(200, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup, kExposeMs));
    // As in the readout test: wait for the monitor pass, then run the delayed readout update at
    // once.
    ASSERT_TRUE(waitUntil([&] { return !sampled.isEmpty(); }));
    menuDelays_.runScheduled();
    settle();
    EXPECT_EQ(menu().cacheUsageItem()->text(), QStringLiteral("Cache: 245.6 MB"));
    // Three keys at 1800 s read as "(3) - 30 mins".
    const QString evenings = Text::inSentence(QStringLiteral("Evenings")) + QStringLiteral(" (3) - 30 mins");
    EXPECT_EQ(texts(menu().playlistsSubmenu()), QStringList{evenings});
    EXPECT_TRUE(playlistItem(evenings)->isChecked());

    // Pausing from the row of the open menu pauses the video and the rotation.
    PlaylistControlsRowView& controls = row();
    // Clicks the centre of the pause/play icon's rectangle in the row.
    QTest::mouseClick(&controls, Qt::LeftButton, {}, controls.iconRect(PlaylistControlsRowView::pausePlay).center().toPoint());
    EXPECT_TRUE(engine_.isPaused());
    EXPECT_TRUE(rotation_.isPaused());
    settle();

    // Saved to the path the parent passed in. The parent fails if no picture can be read from it.
    EXPECT_TRUE(popup->grab().toImage().save(qEnvironmentVariable(kPictureVariable)));

    recentItem(QStringLiteral("Harbour at Dusk"))->trigger();
    popup->close();
    waitForRuns();
    EXPECT_EQ(shownKey(), harbour.key);
    // Applying a single recent stops the playlist's rotation.
    EXPECT_FALSE(rotation_.activePlaylistId());
    EXPECT_TRUE(log_.contains(QStringLiteral("✅ Wallpaper ") + QString::number(harbour.key) + QStringLiteral(" applied from menu")));
}

// A flag separate from kChildVariable, so only the small display rerun takes the child branch
// below.
constexpr char kSmallDisplayVariable[] = "QUORVELLE_MENUBAR_SMALL_DISPLAY_CHILD";

// The smallest display, its bar's 23 pixels at the top (_NET_WORKAREA), at a scale.
struct SmallDisplay {
    const char* name;
    const char* screen;
    QRect workArea;
    const char* scale;
};

// The second row doubles the screen and the work area and sets the scale to 2. In
// device-independent pixels it is the same display, with 754 / 2 = 377 px available.
const SmallDisplay kSmallDisplays[] = {
    {"640x400", "640x400x24", {0, 23, 640, 377}, "1"},
    {"640x400AtTwiceTheScale", "1280x800x24", {0, 46, 1280, 754}, "2"},
};

class MenuOnTheSmallestDisplay : public MenuBarFixture, public ::testing::WithParamInterface<SmallDisplay> {};

// The menu as the window's button opens it, below the button near the window's top left, with a
// wallpaper running (its picture on top), on the smallest display: one column, all of it on the
// screen beside the bar (QMenu sets a menu taller than the screen in columns side by side).
TEST_P(MenuOnTheSmallestDisplay, TheWholeMenuShowsInOneColumn)
{
    const SmallDisplay& display = GetParam();
    // Without the flag, this is the parent half: it sets up the server and reruns this same test
    // in a child.
    if (!qEnvironmentVariableIsSet(kSmallDisplayVariable)) {
        // The work area is set on the server below, and without xprop the test skips.
        if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
            GTEST_SKIP() << "needs xprop (scripts/setup installs it)";
        XvfbServer server{{QStringLiteral("-screen"), QStringLiteral("0"), QLatin1String(display.screen)}};
        if (!server.isRunning())
            GTEST_SKIP() << "Xvfb is not available";
        QProcessEnvironment environment = server.environment();
        ASSERT_TRUE(setWorkArea(environment, display.workArea));
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(display.scale));
        // Reruns only this test case on the new server, with a 300 s cap. The parent half returns
        // right after, so it never runs the menu checks itself.
        const ChildTestRun run = rerunCurrentTestOn(environment, kSmallDisplayVariable, 300'000);
        EXPECT_TRUE(run.passed()) << run.output.toStdString();
        return;
    }
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Both rows must leave 377 px, the height of the 400 px display minus the bar's 23 px.
    ASSERT_EQ(area.height(), 377) << "not the room the bar leaves";
    recents_.addWallpaper(record(kOtherCatalogueKey, QStringLiteral("Harbour at Dusk")));
    recents_.addWallpaper(record(kCatalogueKey));
    cachedRequest(kCatalogueKey);
    rotate(ownPlaylist(QStringLiteral("Evenings"), {71, 72, 73}, 1800));
    ASSERT_TRUE(waitUntil([this] { return !menu().thumbnailView()->thumbnailImage().isNull(); }));
    ASSERT_TRUE(menu().thumbnailItem()->isVisible());

    QMenu* popup = menu().popupMenu();
    // Opens the popup below the window's button near the top left of the area, where that button
    // would open it.
    popup->popup(area.topLeft() + QPoint(75, 48));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup, kExposeMs));
    settle();
    const QRect placed = popup->geometry();
    // The whole menu must lie within the available area, below the bar and above the screen's
    // bottom edge.
    EXPECT_TRUE(area.contains(placed)) << "the menu " << placed.y() << " to " << placed.bottom() << " runs off the room left";
    QSet<int> columns;
    // Collects the left edge of each visible row that has a geometry. A single distinct edge means
    // the menu did not split into side-by-side columns.
    for (QAction* item : popup->actions()) {
        const QRect at = popup->actionGeometry(item);
        if (!item->isVisible() || at.isNull())
            continue;
        columns.insert(at.left());
        EXPECT_TRUE(popup->rect().contains(at)) << item->text().toStdString() << " lies out of the menu";
    }
    EXPECT_EQ(columns.size(), 1) << "in columns side by side";
    // The last row, Quit, must still be laid out.
    EXPECT_FALSE(popup->actionGeometry(menu().quitItem()).isNull());
    // Grabs the whole screen, so the review picture shows the bar's room and the menu together.
    keepReviewPicture(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("menubar-screenshots"),
        QStringLiteral("menu-on-") + QLatin1String(display.name));
    popup->close();
}

INSTANTIATE_TEST_SUITE_P(Displays, MenuOnTheSmallestDisplay, ::testing::ValuesIn(kSmallDisplays),
    [](const ::testing::TestParamInfo<SmallDisplay>& row) { return std::string(row.param.name); });

} // namespace
