/*
 * Tests the top navigation bar and its header row using real widgets and synthetic pointer events:
 * how titles map to tabs, MainWrapper padding and narrowing, press and hover behaviour, capsule
 * fades, screenshots of each selection, and when the header row shows. Most tests loop over a
 * table of cases. After each change they wait with qWaitFor until every capsule's opacity reaches
 * its target, because the fades are animated. The TopNavigationBarTest fixture shows one bar in
 * its own window and drives it through that window's handle. HeaderRowTest builds an API service
 * and a home page service; the loader state, together with the selected tab, decides whether the
 * row appears.
 */
#include "Backdrop.h"
#include "backend/APIService.h"
#include "foundation/Clock.h"
#include "platform/Http.h"
#include "state/HomePageService.h"
#include "support/Eventually.h"
#include "ui/AppTab.h"
#include "ui/AppLogo.h"
#include "ui/HeaderRow.h"
#include "ui/MainWrapper.h"
#include "ui/TopNavigationBar.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// Matching is case- and whitespace-sensitive: "home" and "Home " name no tab, and neither does an
// empty title; each row prints its title on failure.
TEST(AppTab, TitleNamesATabOnlyWhenItMatchesExactly)
{
    const struct {
        QString title;
        std::optional<AppTab> tab;
    } cases[] = {
        {QStringLiteral("Home"), AppTab::Home},
        {QStringLiteral("Settings"), AppTab::Settings},
        {QStringLiteral("home"), std::nullopt},
        {QStringLiteral("Home "), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& row : cases)
        EXPECT_EQ(AppTabs::fromTitle(row.title), row.tab) << row.title.toStdString();
}

TEST(MainWrapper, StyleDecidesThePadding)
{
    // A negative or NaN padding is expected to collapse to zero in the Standard style, as the last
    // row checks.
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    // The two Home rows pass different sizes yet expect the same 50/10 padding, so the Home style
    // ignores the sizes it is given.
    const struct {
        MainWrapperStyle style;
        qreal horizontal;
        qreal vertical;
        QMargins padding;
    } cases[] = {
        {MainWrapperStyle::Home, 50, 120, {50, 10, 50, 10}},
        {MainWrapperStyle::Home, 0, 0, {50, 10, 50, 10}},
        {MainWrapperStyle::Standard, 50, 120, {50, 120, 50, 120}},
        {MainWrapperStyle::Standard, 0, 0, {0, 0, 0, 0}},
        {MainWrapperStyle::Standard, -8, nan, {0, 0, 0, 0}},
    };
    for (const auto& row : cases) {
        MainWrapper wrapper(new QLabel(QStringLiteral("page")), row.horizontal, row.vertical, row.style);
        wrapper.resize(600, 400);
        wrapper.show();
        // Subtracting margins shrinks the wrapper's rect: at 600×400 in the Home style, the
        // content gets 500×380 at (50, 10).
        const QRect inner = QRect(QPoint(), wrapper.size()) - row.padding;
        EXPECT_EQ(wrapper.content()->geometry(), inner) << int(row.style) << row.horizontal << row.vertical;
    }
}

// A wrapper narrower than its sides and its content's least width (a window tiled narrower than
// it asks) takes from its sides first, down to 12 each (its own, if less), and asks no less.
TEST(MainWrapper, ANarrowWrapperTakesFromItsSidesFirst)
{
    constexpr int kContentLeast = 180;
    // With 180 as the content's least width, the spare room is split between the two sides and
    // capped by the requested padding. At 250 wide, 70 spare gives 35 a side; at 204, 24 spare
    // gives the floor of 12; at 196 with padding 8, 16 spare gives exactly 8.
    const struct {
        qreal horizontal;
        int width;
        int side;
    } cases[] = {
        {50, 600, 50},
        {50, 280, 50},
        {50, 250, 35},
        {50, 204, 12},
        {8, 400, 8},
        {8, 196, 8},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::to_string(row.horizontal) + " at " + std::to_string(row.width));
        QWidget window;
        auto* content = new QWidget;
        content->setMinimumWidth(kContentLeast);
        auto* wrapper = new MainWrapper(content, row.horizontal, 0, MainWrapperStyle::Standard, &window);
        wrapper->setGeometry(0, 0, row.width, 100);
        window.show();
        // Flushing posted layout requests applies the layout now, so the content's geometry is
        // read after the wrapper has placed it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(content->x(), row.side);
        // QRect::right() is the last pixel column, so width - 1 - right is the right-hand margin.
        EXPECT_EQ(wrapper->width() - 1 - content->geometry().right(), row.side);
        // The minimum width is the content's least width plus, on each side, the smaller of 12 and
        // the padding: 204 for padding 50, 196 for padding 8.
        EXPECT_EQ(wrapper->minimumSizeHint().width(), kContentLeast + 2 * std::min(12, int(row.horizontal)));
    }
}

// Every capsule shows its final state: selected, hovered or nothing.
bool fadesSettled(const TopNavigationBar& bar)
{
    // A tab that is both selected and hovered should sit at 0.9, because the larger target wins; a
    // tab that is neither sits at 0.
    for (AppTab tab : TopNavigationBar::kTabs) {
        const qreal selected = bar.selectedTab() == tab ? 0.9 : 0;
        const qreal hovered = bar.hoveredTab() == tab ? 0.15 : 0;
        // The comparison is exact, so this holds only once each fade has reached its target value,
        // not while it is in flight.
        if (bar.capsuleOpacity(tab) != std::max(selected, hovered))
            return false;
    }
    return true;
}

// A bar in a window of its own, driven through the window as the pointer drives it.
class TopNavigationBarTest : public ::testing::Test {
protected:
    TopNavigationBarTest()
    {
        bar.show();
        bar.resize(bar.sizeHint());
        // The checks drive the bar through its window handle, so the window must be exposed before
        // any event is sent.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&bar));
        // The pointer stays where an earlier test left it, and a move to the same place is no
        // move: every test starts from the bar's corner, over no tab.
        moveTo(QPoint(2, 2));
    }

    // Clicks and moves land at the tab rect's centre, rounded to whole pixels.
    QPoint centreOf(AppTab tab) const { return bar.tabRect(tab).center().toPoint(); }
    void moveTo(QPoint point) { QTest::mouseMove(bar.windowHandle(), point); }
    void click(AppTab tab) { QTest::mouseClick(bar.windowHandle(), Qt::LeftButton, {}, centreOf(tab)); }
    bool settled() const { return fadesSettled(bar); }

    TopNavigationBar bar;
};

TEST_F(TopNavigationBarTest, PressSelectsAndReportsOnlyAChange)
{
    const struct {
        AppTab before;
        AppTab pressed;
        int reports;
    } cases[] = {
        {AppTab::Home, AppTab::Explore, 1},
        {AppTab::Library, AppTab::Library, 0}, // pressing the selected tab changes nothing
        {AppTab::Settings, AppTab::Home, 1},   // a section outside the bar marks no tab
    };
    // Rows run in turn on one bar, and each row first forces its own starting selection, so no row
    // depends on the previous row's outcome.
    for (const auto& row : cases) {
        bar.setSelectedTab(row.before);
        // Waiting here keeps the fades caused by the forced selection out of the checks that
        // follow.
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }, kHungMs));
        if (row.before == AppTab::Settings) {
            for (AppTab tab : TopNavigationBar::kTabs) // the pointer may still light one faintly
                EXPECT_EQ(bar.textColor(tab), QColor(Qt::white));
        }
        // The spy is created after the forced selection, so it counts only the click's signal.
        QSignalSpy reports(&bar, &TopNavigationBar::selectedTabChanged);
        click(row.pressed);
        EXPECT_EQ(bar.selectedTab(), row.pressed);
        EXPECT_EQ(reports.count(), row.reports) << AppTabs::title(row.before).toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }, kHungMs));
        // The pressed tab's text is checked for black only after its fade has settled.
        EXPECT_EQ(bar.textColor(row.pressed), QColor(Qt::black));
    }
}

TEST_F(TopNavigationBarTest, PointerLightsTheTabUnderItWithTheHand)
{
    // The separator probe lies 8 pixels right of the Home tab's right edge, at its vertical
    // centre, and the bar treats it as over no tab.
    const QRectF home = bar.tabRect(AppTab::Home);
    const struct {
        QPoint at;
        std::optional<AppTab> hovered;
        qreal exploreCapsule;
    } cases[] = {
        {centreOf(AppTab::Explore), AppTab::Explore, 0.15},
        {centreOf(AppTab::Home), AppTab::Home, 0},                                // straight from one tab to the next
        {QPoint(int(home.right()) + 8, int(home.center().y())), std::nullopt, 0}, // on the separator
        {QPoint(2, 2), std::nullopt, 0},                                          // the bar's rounded corner
        {centreOf(AppTab::Library), AppTab::Library, 0},
    };
    // Each row reads Explore's opacity after settling: 0.15 while Explore is hovered and 0 once
    // the pointer is elsewhere, so the fade is checked in both directions.
    for (const auto& row : cases) {
        moveTo(row.at);
        EXPECT_EQ(bar.hoveredTab(), row.hovered) << row.at.x();
        EXPECT_EQ(bar.cursor().shape(), row.hovered ? Qt::PointingHandCursor : Qt::ArrowCursor) << row.at.x();
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }, kHungMs));
        EXPECT_DOUBLE_EQ(bar.capsuleOpacity(AppTab::Explore), row.exploreCapsule) << row.at.x();
    }
    // Selected and hovered looks selected.
    moveTo(centreOf(AppTab::Home));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }, kHungMs));
    // No selection is set in this test, and fadesSettled settled at 0.9 for a hovered Home, so a
    // fresh bar has Home selected; its hovered target of 0.15 gives way to 0.9.
    EXPECT_DOUBLE_EQ(bar.capsuleOpacity(AppTab::Home), 0.9);
    EXPECT_EQ(bar.textColor(AppTab::Home), QColor(Qt::black));
}

TEST_F(TopNavigationBarTest, LeavingTheBarUnlightsItsTab)
{
    moveTo(centreOf(AppTab::Explore));
    ASSERT_EQ(bar.hoveredTab(), AppTab::Explore);
    // As the window system reports a pointer that left the bar over the window's edge.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&bar, &leave);
    // The hover clears as soon as the leave event is handled, and the capsule is checked only
    // after its fade settles.
    EXPECT_EQ(bar.hoveredTab(), std::nullopt);
    EXPECT_EQ(bar.cursor().shape(), Qt::ArrowCursor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }, kHungMs));
    EXPECT_DOUBLE_EQ(bar.capsuleOpacity(AppTab::Explore), 0.0);
}

TEST_F(TopNavigationBarTest, ShownAgainWithNoTabLit)
{
    moveTo(centreOf(AppTab::Explore));
    ASSERT_EQ(bar.hoveredTab(), AppTab::Explore);
    // Hiding and showing with the pointer still over Explore must drop the hover at once; no wait
    // precedes the checks, so the opacity must already be 0 rather than fading there.
    bar.hide();
    bar.show();
    EXPECT_EQ(bar.hoveredTab(), std::nullopt);
    EXPECT_DOUBLE_EQ(bar.capsuleOpacity(AppTab::Explore), 0.0);
    EXPECT_EQ(bar.cursor().shape(), Qt::ArrowCursor);
}

TEST(TopNavigationBarLook, EverySelectionAndHovered)
{
    const struct {
        const char* name;
        AppTab selected;
        std::optional<AppTab> hovered;
    } cases[] = {
        {"tab-bar-home", AppTab::Home, std::nullopt},
        {"tab-bar-explore", AppTab::Explore, std::nullopt},
        {"tab-bar-library", AppTab::Library, std::nullopt},
        {"tab-bar-settings-selected", AppTab::Settings, std::nullopt},
        {"tab-bar-home-explore-hovered", AppTab::Home, AppTab::Explore},
    };
    for (const auto& row : cases) {
        // Each row gets a fresh host that owns its bar, so every picture starts from a newly built
        // bar with no earlier hover.
        Backdrop host(true);
        host.resize(360, 90);
        auto* bar = new TopNavigationBar(row.selected, &host);
        bar->resize(bar->sizeHint());
        bar->move((host.width() - bar->width()) / 2, (host.height() - bar->height()) / 2);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        if (row.hovered)
            QTest::mouseMove(host.windowHandle(), bar->mapTo(&host, bar->tabRect(*row.hovered).center().toPoint()));
        // The wait also covers the hover itself; in rows with no hover, hoveredTab must already be
        // empty.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->hoveredTab() == row.hovered && fadesSettled(*bar); }, kHungMs));
        const QImage picture = saveScreenshot(host, QString::fromLatin1(row.name));
        // The selected tab's capsule is near white inside its left padding.
        if (row.selected != AppTab::Settings) {
            const QRectF tab = bar->tabRect(row.selected).translated(bar->pos());
            // Tab rects are in bar coordinates. Shifting by the bar's position gives host
            // coordinates, and multiplying by the picture's pixel ratio gives the pixel to read, 6
            // logical pixels in from the tab's left edge.
            const qreal ratio = picture.devicePixelRatio();
            EXPECT_GT(qGray(picture.pixel((QPointF(tab.left() + 6, tab.center().y()) * ratio).toPoint())), 200) << row.name;
        }
    }
}

class HeaderRowTest : public ::testing::Test {
protected:
    HeaderRowTest()
    {
        root.resize(1000, 600);
        root.show();
    }

    // Settled in means shown, with presentation at 1 and at the resting top; settled out needs
    // only that the row is hidden.
    bool settledIn() const { return row->isVisible() && row->presentation() == 1 && row->y() == HeaderRow::kTop; }
    bool settledOut() const { return !row->isVisible(); }

    // Members are built in order: the API service, the home page service that uses it, the root,
    // then the row, which needs both. The root owns the row and is destroyed before the services,
    // so it deletes the row while the services still exist.
    APIService api{APIService::Settings::deployment(), Clock::system(), Http::shared()};
    HomePageService homePage{api};
    QWidget root;
    HeaderRow* row = new HeaderRow(homePage, {}, &root);
};

TEST_F(HeaderRowTest, AwayOnlyWhileHomeShowsItsLoader)
{
    // A new home page service starts with its loader showing, and the row starts hidden.
    ASSERT_TRUE(homePage.isShowingLoader());
    EXPECT_TRUE(settledOut());

    // The row is wanted unless Home is selected while its loader shows, so only the second and
    // fourth steps hide it; Settings, outside the bar, still shows it.
    const struct {
        AppTab tab;
        bool loader;
        bool shown;
    } steps[] = {
        {AppTab::Home, false, true},
        {AppTab::Home, true, false},
        {AppTab::Explore, true, true},
        {AppTab::Home, true, false},
        {AppTab::Settings, true, true},
    };
    for (const auto& step : steps) {
        row->navigationBar()->setSelectedTab(step.tab);
        homePage.setShowingLoader(step.loader);
        EXPECT_EQ(row->isWanted(), step.shown);
        ASSERT_TRUE(QTest::qWaitFor([&] { return step.shown ? settledIn() : settledOut(); }, kHungMs))
            << AppTabs::title(step.tab).toStdString() << step.loader;
    }
    // Once shown, the row spans the root, and the bar is centred within one pixel of the middle.
    EXPECT_EQ(row->width(), root.width());
    const QRect bar = row->navigationBar()->geometry();
    EXPECT_LE(std::abs(bar.center().x() - root.width() / 2), 1);
}

// The logo never runs into the tab bar: where the name finds no room beside it, the picture
// stands alone; a wider window shows the whole name.
TEST_F(HeaderRowTest, TheLogoKeepsClearOfTheTabBarAtEveryWidth)
{
    // Rows with no expected form only check clearance: at 640 and 691 either the named or the
    // compact logo may appear, while at 922 and above the whole name must fit.
    const struct {
        int width;
        std::optional<bool> named;
    } cases[] = {{640, std::nullopt}, {691, std::nullopt}, {922, true}, {1920, true}};
    row->navigationBar()->setSelectedTab(AppTab::Explore);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settledIn(); }, kHungMs));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        root.resize(c.width, 600);
        ASSERT_TRUE(QTest::qWaitFor([&] { return row->width() == c.width; }, kHungMs));
        const QRect logo = row->logo()->geometry();
        // The logo counts as named when its width equals its full size hint; otherwise it must
        // take exactly its compact size.
        const bool named = logo.width() == row->logo()->sizeHint().width();
        EXPECT_TRUE(named || logo.size() == row->logo()->compactSizeHint()) << logo.width();
        // At least kSpacing must separate the logo's last column from the bar's left edge.
        EXPECT_LE(logo.right() + HeaderRow::kSpacing, row->navigationBar()->geometry().left());
        if (c.named) {
            EXPECT_EQ(named, *c.named);
        }
    }
}

} // namespace
