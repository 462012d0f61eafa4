#include "support/Eventually.h"
#include "support/HeadlessSway.h"
#include "support/HeroAtRest.h"
#include "support/ImageCompare.h"
#include "support/ReturningUserShell.h"
#include "support/ReviewPicture.h"
#include "support/SwayTree.h"
#include "support/WaylandTestPointer.h"
#include "support/XvfbServer.h"

#include "app/AppRootView.h"
#include "app/MainWindow.h"
#include "screens/browse/HeroSlideView.h"
#include "screens/browse/HomeHeroCarousel.h"
#include "screens/browse/HomeView.h"
#include "ui/HeaderRow.h"
#include "ui/NavIconButton.h"
#include "ui/TopNavigationBar.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

constexpr char kChildVariable[] = "QUORVELLE_NARROW_SWAY_CHILD";
const QString kOutput = QStringLiteral("HEADLESS-1");
// The main window's title in sway's tree: it has none.
const QString kMainWindow;

// The current test again as a child on sway's stock configuration (title bars, borders, the bar
// at the top); the child goes on with the test.
bool ranAsChildOnStockSway()
{
    return ranAsChildOnSway({.lines = {}, .stockBackground = true, .stockBorders = true}, kChildVariable);
}

// In the child: the one output at `resolution` (physical pixels) and `scale`, once Qt has heard
// of it as `logical`.
void useOneOutput(QSize resolution, int scale, QSize logical)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    ASSERT_TRUE(HeadlessSway::swaymsg({QStringLiteral("output"), QStringLiteral("HEADLESS-2"), QStringLiteral("disable")}));
    ASSERT_TRUE(HeadlessSway::swaymsg({QStringLiteral("output"), kOutput, QStringLiteral("resolution"),
        QStringLiteral("%1x%2").arg(resolution.width()).arg(resolution.height()), QStringLiteral("scale"), QString::number(scale)}));
    ASSERT_EVENTUALLY(QGuiApplication::primaryScreen()->size() == logical, kHungMs);
    // New windows open there.
    ASSERT_TRUE(HeadlessSway::swaymsg({QStringLiteral("focus"), QStringLiteral("output"), kOutput}));
}

// The main window as sway shows it: where its own area lies, once sway shows it at the size the
// window has taken.
std::optional<QRect> shownAtItsSize(const QWidget& window)
{
    std::optional<QRect> placed;
    const bool shown = QTest::qWaitFor([&] {
        placed = SwayTree::windowArea(kMainWindow);
        return placed && placed->size() == window.size();
    }, kHungMs);
    EXPECT_TRUE(shown) << "sway never showed the window at its size: sway "
                       << (placed ? QStringLiteral("%1x%2").arg(placed->width()).arg(placed->height()).toStdString() : "none")
                       << ", the window " << window.width() << "x" << window.height();
    return shown ? placed : std::nullopt;
}

// The output, of `scale`, shows in `part` of the window at `placed` what the window draws there
// afresh, within `alike`; the picture is kept as `name`.
bool partShownAsDrawn(QWidget& window, const QRect& placed, const QRect& part, int scale, const QString& name)
{
    QImage output;
    double difference = 0;
    const bool alike = QTest::qWaitFor([&] {
        output = HeadlessSway::grab(kOutput);
        const QImage drawn = window.grab(part).toImage().convertToFormat(QImage::Format_RGB32);
        const QRect there((placed.topLeft() + part.topLeft()) * scale, part.size() * scale);
        const QImage shown = output.copy(there);
        difference = shown.size() == drawn.size() ? meanChannelDifference(shown, drawn) : 255;
        return difference < 6.0;
    }, kHungMs);
    keepReviewPicture(output, QStringLiteral("ui-screenshots"), name);
    EXPECT_TRUE(alike) << name.toStdString() << ": the output differs from the window's drawing by " << difference;
    return alike;
}

// Three windows tiled side by side on sway's stock configuration, on a 640 x 400 output: the main
// window takes its third (some 209 pixels, below the least width it would ask), shows whole, and
// the Library, whose tab no longer fits, is reached through "⋯" with the compositor's pointer.
TEST(MainWindowNarrowSway, TheLibraryIsReachedThroughTheMenuInAThirdOfASmallOutput)
{
    if (ranAsChildOnStockSway())
        return;
    ASSERT_NO_FATAL_FAILURE(useOneOutput({640, 400}, 1, {640, 400}));
    const QSize layout = SwayTree::layoutSize();
    WaylandTestPointer pointer(qEnvironmentVariable("WAYLAND_DISPLAY"));
    ASSERT_TRUE(pointer.isReady()) << "the compositor makes no virtual pointers";
    // Resting on the bar, away from every window, while the windows are pictured.
    ASSERT_TRUE(pointer.moveTo(QPoint(320, 1), layout));
    const ReturningUserShell shell;

    auto* window = new MainWindow;
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kExposeMs));
    QWidget first;
    first.setWindowTitle(QStringLiteral("another program"));
    first.show();
    QWidget second;
    second.setWindowTitle(QStringLiteral("a third program"));
    second.show();
    ASSERT_EVENTUALLY(SwayTree::windowNode(first.windowTitle()) && SwayTree::windowNode(second.windowTitle()), kHungMs);
    const std::optional<QRect> placed = shownAtItsSize(*window);
    ASSERT_TRUE(placed);
    auto* root = qobject_cast<AppRootView*>(window->rootView());
    ASSERT_TRUE(root);
    EXPECT_LT(window->width(), root->minimumSizeHint().width()) << "the tile is no narrower than the least width";
    EXPECT_EQ(root->width(), window->width()) << "the pages are laid out wider than the window";

    HeaderRow* header = root->topBar();
    ASSERT_EVENTUALLY(header->isVisible() && header->presentation() == 1, kHungMs);
    EXPECT_TRUE(header->tabsGathered());
    // Whole on the output: sway cuts nothing of what the window draws.
    ASSERT_TRUE(partShownAsDrawn(*window, *placed, QRect(0, 0, window->width(), HeaderRow::kReservedHeight), 1,
        QStringLiteral("wayland-tiled-third-640x400")));

    NavIconButton* more = root->menuButton();
    ASSERT_TRUE(more->isVisible());
    const QRect moreAt(more->mapTo(window, QPoint()), more->size());
    ASSERT_TRUE(window->rect().contains(moreAt)) << "the menu's button lies out of the window";
    ASSERT_TRUE(pointer.clickAt(placed->topLeft() + moreAt.center(), layout));
    QMenu* menu = root->headerMenu();
    ASSERT_TRUE(menu);
    ASSERT_EVENTUALLY(menu->isVisible() && QTest::qWaitForWindowExposed(menu, kExposeMs), kHungMs) << "the menu never opened";
    const QList<QAction*> entries = menu->actions();
    const auto library = std::find_if(entries.begin(), entries.end(), [](const QAction* entry) { return entry->text() == QStringLiteral("Library"); });
    ASSERT_NE(library, entries.end()) << "the Library is not in the menu";
    // Qt places a Wayland window's popups from the window's corner.
    const QRect menuPlaced(placed->topLeft() + menu->pos() - window->pos(), menu->size());
    EXPECT_TRUE(QRect(QPoint(), layout).contains(menuPlaced)) << "the menu runs out of the output";
    keepReviewPicture(HeadlessSway::grab(kOutput), QStringLiteral("ui-screenshots"), QStringLiteral("wayland-tiled-third-640x400-menu"));
    ASSERT_TRUE(pointer.clickAt(menuPlaced.topLeft() + menu->actionGeometry(*library).center(), layout));
    ASSERT_EVENTUALLY(root->selectedTab() == AppTab::Library, kHungMs) << "the click on the entry did not open the Library";
    ASSERT_EVENTUALLY(root->tabPage(AppTab::Library)->isVisible(), kHungMs);
    ASSERT_TRUE(pointer.moveTo(QPoint(320, 1), layout));
    partShownAsDrawn(*window, *placed, window->rect(), 1, QStringLiteral("wayland-tiled-third-640x400-library"));
    delete window;
}

// Home's hero, once the root view has built Home.
const HomeHeroCarousel* homeHero(AppRootView& root)
{
    const auto* home = root.tabPage(AppTab::Home)->findChild<HomeView*>();
    return home ? home->hero() : nullptr;
}

// Home's hero slide once it plays at rest; none while the hero turns.
const HeroSlideView* playingSlide(AppRootView& root)
{
    const HeroSlideView* slide = HeroAtRest::slide(homeHero(root));
    return slide && slide->isPlaying() ? slide : nullptr;
}

// A change of the output's scale while the window shows, either way, the window tiled (sway
// resizes it to the output's new logical size) or floating (it keeps its logical size).
struct ScaleChange {
    const char* name;
    int from;
    int to;
    bool floating;
};

const ScaleChange kScaleChanges[] = {
    {"tiled-1-to-2", 1, 2, false},
    {"tiled-2-to-1", 2, 1, false},
    {"floating-1-to-2", 1, 2, true},
    {"floating-2-to-1", 2, 1, true},
};

class MainWindowScaleChange : public ::testing::TestWithParam<ScaleChange> {};

// The window alone on a 1280 x 800 output whose scale changes while it shows Home, its hero
// playing under the header: once Qt has the new scale, the header and the hero are drawn at their
// size at the new scale, as the hero's frames go on and after a move of the pointer over the
// header (which repaints the tab under it) as well.
TEST_P(MainWindowScaleChange, TheHeaderIsDrawnAtItsSizeAtTheNewScale)
{
    const ScaleChange& change = GetParam();
    if (ranAsChildOnStockSway())
        return;
    const QSize physical(1280, 800);
    ASSERT_NO_FATAL_FAILURE(useOneOutput(physical, change.from, physical / change.from));
    WaylandTestPointer pointer(qEnvironmentVariable("WAYLAND_DISPLAY"));
    ASSERT_TRUE(pointer.isReady()) << "the compositor makes no virtual pointers";
    ASSERT_TRUE(pointer.moveTo(QPoint(0, 1), SwayTree::layoutSize()));
    const ReturningUserShell shell;

    auto* window = new MainWindow;
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kExposeMs));
    auto* root = qobject_cast<AppRootView*>(window->rootView());
    ASSERT_TRUE(root);
    // Home, under whose header its hero plays.

    HeaderRow* header = root->topBar();
    ASSERT_EVENTUALLY(header->isVisible() && header->presentation() == 1 && playingSlide(*root), kHungMs);
    const std::optional<QJsonObject> node = SwayTree::windowNode(kMainWindow);
    ASSERT_TRUE(node);
    const QString criteria = QStringLiteral("[con_id=%1]").arg(node->value(QStringLiteral("id")).toInteger());
    if (change.floating) {
        ASSERT_TRUE(HeadlessSway::swaymsg({criteria, QStringLiteral("floating"), QStringLiteral("enable"), QStringLiteral(","), QStringLiteral("resize"), QStringLiteral("set"),
            QStringLiteral("560"), QStringLiteral("340")}));
        // The container's size, sway's title bar and border within it.
        ASSERT_EVENTUALLY(window->width() <= 560 && window->height() <= 340, kHungMs)
            << "the window is " << window->width() << "x" << window->height();
    }
    std::optional<QRect> placed = shownAtItsSize(*window);
    ASSERT_TRUE(placed);
    const auto strip = [&] { return QRect(0, 0, window->width(), HeaderRow::kReservedHeight); };
    // The header and the hero beneath it down to the window's middle.
    const auto home = [&] { return QRect(0, 0, window->width(), window->height() / 2); };
    const QString name = QStringLiteral("wayland-scale-%1").arg(QLatin1String(change.name));
    ASSERT_TRUE(partShownAsDrawn(*window, *placed, strip(), change.from, name + QStringLiteral("-before")));

    ASSERT_TRUE(HeadlessSway::swaymsg({QStringLiteral("output"), kOutput, QStringLiteral("scale"), QString::number(change.to)}));
    ASSERT_EVENTUALLY(QGuiApplication::primaryScreen()->size() == physical / change.to && window->devicePixelRatioF() == change.to,
        kHungMs);
    // Floating, it keeps its place in the layout, now partly out of the smaller output: back in.
    if (change.floating) {
        ASSERT_TRUE(HeadlessSway::swaymsg({criteria, QStringLiteral("move"), QStringLiteral("position"), QStringLiteral("10"),
            QStringLiteral("40")}));
    }
    const QSize layout = SwayTree::layoutSize();
    placed = shownAtItsSize(*window);
    ASSERT_TRUE(placed);
    // Frames of the hero at the new scale have reached the window.
    ASSERT_EVENTUALLY(playingSlide(*root) && playingSlide(*root)->devicePixelRatioF() == change.to, kHungMs);
    ASSERT_TRUE(HeroAtRest::waitForFrames(*homeHero(*root), 3, &HeroSlideView::framesPainted, kHungMs)) << "the hero stopped";
    ASSERT_TRUE(partShownAsDrawn(*window, *placed, home(), change.to, name + QStringLiteral("-after")));
    // The pointer over the Explore tab repaints it, lit.
    const QWidget* tabs = header->navigationBar();
    ASSERT_TRUE(pointer.moveTo(placed->topLeft() + tabs->mapTo(window, tabs->rect().center()), layout));
    EXPECT_TRUE(partShownAsDrawn(*window, *placed, home(), change.to, name + QStringLiteral("-pointer-moved")));
    delete window;
}

INSTANTIATE_TEST_SUITE_P(Changes, MainWindowScaleChange, ::testing::ValuesIn(kScaleChanges),
    [](const ::testing::TestParamInfo<ScaleChange>& row) { return QString::fromLatin1(row.param.name).remove(u'-').toStdString(); });

} // namespace
