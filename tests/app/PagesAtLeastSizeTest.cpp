#include "app/AppRootView.h"

#include "app/ShellDefaults.h"
#include "backend/APIService.h"
#include "foundation/Async.h"
#include "foundation/Clock.h"
#include "foundation/LossNote.h"
#include "foundation/Shared.h"
#include "foundation/UserDefaults.h"
#include "platform/VideoPlayer.h"
#include "screens/browse/HeroSlideView.h"
#include "screens/browse/HomeHeroCarousel.h"
#include "screens/browse/HomeView.h"
#include "screens/detail/FullScreenView.h"
#include "screens/search/SearchOverlayHost.h"
#include "session/LaunchLosses.h"
#include "state/AppStore.h"
#include "state/DeepLinkWallpaperService.h"
#include "state/ExplorePageService.h"
#include "state/ExploreWallpapersService.h"
#include "state/Delays.h"
#include "state/GravelnookDeepLinkService.h"
#include "state/HomePageService.h"
#include "state/NotificationManager.h"
#include "state/OnboardingSheetState.h"
#include "ui/BrowseContext.h"
#include "ui/HeaderRow.h"
#include "ui/LazyPage.h"
#include "ui/LossBanner.h"
#include "ui/NavigationHost.h"
#include "ui/Screenshot.h"
#include "ui/SheetHost.h"
#include "ui/NavigationTabLabel.h"
#include "ui/TextLabel.h"
#include "ui/TopNavigationBar.h"
#include "ui/Theme.h"

#include "PageReach.h"

#include "support/CatalogueSession.h"
#include "support/Eventually.h"
#include "support/FakeDesktopNotifications.h"
#include "support/LossRecords.h"
#include "support/XvfbServer.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Every size the window takes down to the least it asks for: tiles beside other windows, 30 %
// of a laptop's width, a small float, at a short height too.
const QList<int> kWidths{298, 320, 360, 409, 480};
const QList<int> kHeights{240, 300, 400};
// Narrower than the window asks, as a tiling compositor may make it (a third of a 640-wide
// output): the tab pages still lay out to the width, nothing cut.
const QList<int> kTileWidths{209, 240};

// Every scroll area that holds `page` or lies in it, at its top.
void scrollToTop(QWidget& page)
{
    QList<QAbstractScrollArea*> areas = page.findChildren<QAbstractScrollArea*>();
    for (QWidget* above = &page; above; above = above->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(above))
            areas.append(area);
    for (QAbstractScrollArea* area : areas)
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->minimum());
    QCoreApplication::processEvents();
}

// The part of `box` (in `widget`) that shows in its window: what every ancestor leaves of it.
QRect shownPart(const QWidget* widget, const QRect& box)
{
    QRect shown(widget->mapTo(widget->window(), box.topLeft()), box.size());
    for (const QWidget* above = widget; above && !above->isWindow(); above = above->parentWidget())
        shown &= QRect(above->mapTo(above->window(), QPoint()), above->size());
    return shown;
}

// No word of `page` shows in the strip `topClear` high at the window's top: none of its labels,
// nor a line of text painted by the hero's slide at rest.
void expectNoWordUnderTheTopStrip(QWidget& page, const HomeHeroCarousel* hero, int topClear)
{
    QList<std::pair<QString, QRect>> words;
    for (const QLabel* label : page.findChildren<QLabel*>())
        if (!label->text().isEmpty() && label->isVisibleTo(page.window()))
            words.append({label->text(), shownPart(label, label->rect())});
    if (hero && page.isAncestorOf(hero) && hero->isVisibleTo(page.window())) {
        ASSERT_TRUE(QTest::qWaitFor([hero] { return !hero->isTurning(); }, kHungMs)) << "the hero kept turning";
        if (const HeroSlideView* slide = hero->slide(hero->currentIndex()))
            words.append({slide->wallpaper().title, shownPart(slide, slide->drawnText().toAlignedRect())});
    }
    for (const auto& [text, shown] : words)
        EXPECT_TRUE(shown.isEmpty() || shown.top() >= topClear)
            << '"' << text.toStdString() << "\" shows from " << shown.top() << " in the strip " << topClear << " high";
}

// Whether the header marks `tab` (none for a section outside its bar), its fades at rest.
bool marksAtRest(const TopNavigationBar& bar, AppTab tab)
{
    return std::all_of(TopNavigationBar::kTabs.begin(), TopNavigationBar::kTabs.end(), [&](AppTab shown) {
        return bar.capsuleOpacity(shown) == NavigationTabLabel::capsuleOpacity(shown == tab ? 1 : 0, 0);
    });
}

// The real root view over the sample catalogue, Home loaded, for a user who has seen the welcome.
class PagesAtLeastSizeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        defaults_.setBool(ShellDefaults::onboardingSheetCompleted, true);
        ASSERT_TRUE(session_.isRunning());
    }
    void TearDown() override
    {
        // The search is the shared service's: left open, it would lie over the next case's pages.
        if (root_)
            root_->setSearchPresented(false);
        root_.reset();
        // A loss told by a case is dismissed while its store is watched: its note would be
        // told again to the next case's window.
        if (lossStore_)
            LaunchLosses::shared().dismiss();
        lossStore_.reset();
        EXPECT_TRUE(QTest::qWaitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, kHungMs));
        EXPECT_TRUE(VideoPlayer::waitForTeardowns(kHungMs));
        HomePageService::shared().setShowingLoader(false);
    }

    void open()
    {
        root_ = std::make_unique<AppRootView>();
        root_->setPalette(Theme::palette());
        root_->resize(640, 400);
        root_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root_.get(), kExposeMs));
        // Whatever an earlier case left of the shared search, the pages start uncovered.
        root_->setSearchPresented(false);
        auto* search = qobject_cast<SearchOverlayHost*>(root_->searchOverlay());
        ASSERT_TRUE(QTest::qWaitFor([search] { return !search->view() && !search->graphicsEffect(); }, kHungMs)) << "the search stayed";
        fireAndForget(store_.initializeIfNeeded());
        auto* home = root_->tabPage(AppTab::Home)->findChild<HomeView*>();
        ASSERT_NE(home, nullptr);
        ASSERT_EVENTUALLY(!home_.isShowingLoader() && home->hero()->count() > 0 && root_->topBar()->presentation() == 1, kHungMs);
    }

    // The sizes of the table, `narrower` widths too, and the least the window asks for.
    QList<QSize> sizes(const QList<int>& narrower) const
    {
        QList<QSize> all;
        for (const int height : kHeights)
            for (const int width : narrower + kWidths)
                all.append({width, height});
        const QSize least = root_->minimumSizeHint();
        if (!all.contains(least))
            all.append(least);
        return all;
    }

    // Every control of the page `show` opens (answering its widget, and the strip at the top
    // another widget covers) in reach at every size, and no word under that strip with the page
    // at its top; pictures of each.
    void expectInReachAtEverySize(const QString& pageName, const std::function<std::pair<QWidget*, int>()>& show,
        const QList<int>& narrower = {})
    {
        for (const QSize size : sizes(narrower)) {
            const QString name = QStringLiteral("pages-%1-%2x%3@%4x").arg(pageName).arg(size.width()).arg(size.height())
                .arg(root_->devicePixelRatio());
            SCOPED_TRACE(name.toStdString());
            root_->resize(size);
            QCoreApplication::processEvents();
            const auto [page, topClear] = show();
            ASSERT_NE(page, nullptr);
            // Once the header has come back, marking the page's tab, and what resizes by itself
            // has settled.
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return page->isVisible() && root_->topBar()->presentation() == 1
                    && marksAtRest(*root_->topBar()->navigationBar(), root_->selectedTab());
            }, kHungMs));
            // A page made just now lays out in a few rounds: a wrapping row asks again for its height.
            for (int round = 0; round < 3; ++round) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QCoreApplication::processEvents();
            }
            // As the page first shows at the size, at its top, before the checks scroll it.
            scrollToTop(*page);
            saveScreenshot(*root_, name);
            if (topClear > 0)
                expectNoWordUnderTheTopStrip(*page, root_->tabPage(AppTab::Home)->findChild<HomeHeroCarousel*>(), topClear);
            expectEveryPageControlInReach(*page, [this](const QWidget* control) { return isLeftOut(control); }, topClear, name);
        }
    }

    // The header's controls, tested on their own, and those of the hero's slides not shown,
    // which the user brings in through the thumbnails. The hero turns by itself every few
    // seconds: its slides are judged where it rests.
    bool isLeftOut(const QWidget* control) const
    {
        if (root_->topBar()->isAncestorOf(control))
            return true;
        const HomeView* home = root_->tabPage(AppTab::Home)->findChild<HomeView*>();
        const HomeHeroCarousel* hero = home ? home->hero() : nullptr;
        if (!hero || !hero->isAncestorOf(control))
            return false;
        EXPECT_TRUE(QTest::qWaitFor([hero] { return !hero->isTurning(); }, kHungMs)) << "the hero kept turning";
        const HeroSlideView* shown = hero->slide(hero->currentIndex());
        return !shown || !shown->isAncestorOf(control);
    }

    std::pair<QWidget*, int> tab(AppTab tab)
    {
        root_->setSelectedTab(tab);
        QWidget* page = root_->tabPage(tab);
        // The strip the header keeps lies over the tab pages' tops.
        return {page, HeaderRow::kReservedHeight};
    }

    UserDefaults defaults_{QStringLiteral("test"), UserDefaults::Storage::InMemory};
    Shared<UserDefaults>::Override defaultsOverride_{defaults_};
    DeepLinkWallpaperService links_;
    Shared<DeepLinkWallpaperService>::Override linksOverride_{links_};
    GravelnookDeepLinkService partnerLinks_;
    Shared<GravelnookDeepLinkService>::Override partnerOverride_{partnerLinks_};
    OnboardingSheetState onboardingState_;
    Shared<OnboardingSheetState>::Override onboardingOverride_{onboardingState_};
    // Toasts held up: one that shows lies over every page and is a page control of none.
    NotificationManager toasts_{Delays{Delays::real().sleep, [](int, const QObject*, std::function<void()>) {}}};
    Shared<NotificationManager>::Override toastsOverride_{toasts_};
    bool loaderOff_ = (HomePageService::shared().setShowingLoader(false), HomePageService::shared().setHasShownReadyMessage(false), true);
    CatalogueSession session_;
    Shared<APIService>::Override api_{session_.api()};
    HomePageService home_{session_.api()};
    AppStore store_{session_.api(), home_, Delays::real()};
    Shared<HomePageService>::Override homeOverride_{home_};
    Shared<AppStore>::Override storeOverride_{store_};
    // Explore and Upload read the catalogue's explore page through it: one of this case's own,
    // not a shared one an earlier case made over a catalogue gone since.
    ExplorePageService explore_{session_.api()};
    Shared<ExplorePageService>::Override exploreOverride_{explore_};
    ExploreWallpapersService lists_{session_.api(), Clock::system()};
    Shared<ExploreWallpapersService>::Override listsOverride_{lists_};
    FakeDesktopNotifications desktop_;
    std::unique_ptr<AppRootView> root_;
    std::unique_ptr<UserDefaults> lossStore_;
};

// A page of the window, and how the test brings it up.
struct PageCase {
    const char* name;
    std::function<std::pair<QWidget*, int>(PagesAtLeastSizeTest&)> show;
};

TEST_F(PagesAtLeastSizeTest, TheLeastSizeIsModestEnoughForATile)
{
    open();
    const QSize least = root_->minimumSizeHint();
    EXPECT_LE(least.width(), kWidths.first()) << "a tile beside two others on a 900-wide output is narrower";
    EXPECT_LE(least.height(), kHeights.first());
}

class EveryPageTest : public PagesAtLeastSizeTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EveryPageTest, EveryControlIsInReachAtEverySize)
{
    open();
    const QString page = QString::fromLatin1(GetParam());
    const QHash<QString, AppTab> tabs{{QStringLiteral("home"), AppTab::Home}, {QStringLiteral("explore"), AppTab::Explore},
        {QStringLiteral("library"), AppTab::Library}, {QStringLiteral("upload"), AppTab::Upload},
        {QStringLiteral("settings"), AppTab::Settings}};
    if (tabs.contains(page)) {
        expectInReachAtEverySize(page, [&] { return tab(tabs[page]); }, kTileWidths);
    } else if (page == u"fullscreen") {
        // The hero's first wallpaper, opened as a card opens it; the page covers the header.
        const WallpaperModel wallpaper = root_->tabPage(AppTab::Home)->findChild<HomeView*>()->hero()->slide(0)->wallpaper();
        root_->context()->setSelectedWallpaper(wallpaper);
        expectInReachAtEverySize(page, [&]() -> std::pair<QWidget*, int> {
            return {qobject_cast<FullScreenView*>(root_->navigationHost()->currentPage()), 0};
        });
    } else if (page == u"search") {
        expectInReachAtEverySize(page, [&]() -> std::pair<QWidget*, int> {
            root_->setSearchPresented(true);
            auto* search = qobject_cast<SearchOverlayHost*>(root_->searchOverlay());
            EXPECT_TRUE(QTest::qWaitFor([search] { return search->view() && !search->graphicsEffect(); }, kHungMs));
            return {search, 0};
        });
    } else if (page == u"welcome") {
        onboardingState_.setPresented(true);
        ASSERT_EVENTUALLY(root_->sheetHost()->sheet() != nullptr, kHungMs);
        expectInReachAtEverySize(page, [&]() -> std::pair<QWidget*, int> { return {root_->sheetHost()->sheet(), HeaderRow::kReservedHeight}; });
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, EveryPageTest,
    ::testing::Values("home", "explore", "library", "upload", "settings", "fullscreen", "search", "welcome"),
    [](const ::testing::TestParamInfo<const char*>& page) { return std::string(page.param); });

// A loss of five kinds told in a short window: the banner takes its share and leaves the page
// beneath room of its own, where every control of Settings and Home is in reach, the banner's
// Dismiss too, and each count is reached by scrolling the banner.
TEST_F(PagesAtLeastSizeTest, ALossBannerOfFiveKindsLeavesThePageInReach)
{
    ASSERT_TRUE(noteALossOfSeveralKinds(true));
    lossStore_ = std::make_unique<UserDefaults>();
    LaunchLosses::shared().watch(*lossStore_);
    open();
    LossBanner* banner = root_->lossBanner();
    ASSERT_TRUE(banner->isVisible());
    for (const auto& [tab, name] : {std::pair(AppTab::Settings, "settings"), std::pair(AppTab::Home, "home")}) {
        expectInReachAtEverySize(QStringLiteral("banner-") + QLatin1String(name), [&]() -> std::pair<QWidget*, int> {
            const auto [page, header] = this->tab(tab);
            // The page lies under the banner: nothing of it lies over the page's controls.
            EXPECT_LE(banner->geometry().bottom(), page->mapTo(root_.get(), QPoint()).y() + header) << "over the page";
            EXPECT_GE(root_->height() - banner->geometry().bottom(), std::min(LossBanner::kPageRoom, root_->height() / 4))
                << "the banner leaves the page no room";
            return {page, header};
        });
        expectEveryPageControlInReach(*banner, {}, 0, QStringLiteral("the banner"));
        for (TextLabel* count : banner->counts()) {
            SCOPED_TRACE(count->text().toStdString());
            auto* area = banner->findChild<QScrollArea*>();
            ASSERT_NE(area, nullptr);
            area->ensureWidgetVisible(count, 0, 0);
            const QRect at(count->mapTo(root_.get(), QPoint()), count->size());
            EXPECT_TRUE(QRect(area->viewport()->mapTo(root_.get(), QPoint()), area->viewport()->size()).contains(at)) << "out of reach";
        }
    }
}

// The table again at twice the scale, in a program of its own: the scale is set before the
// application starts.
TEST(PagesAtTwiceTheScaleTest, EveryControlIsInReachAtEverySize)
{
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == u"2")
        GTEST_SKIP() << "runs at twice the scale already";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    child.setProcessChannelMode(QProcess::MergedChannels);
    startTestChild(child, environment, QStringLiteral("Pages/EveryPageTest.*:PagesAtLeastSizeTest.*"));
    ASSERT_TRUE(child.waitForFinished(kHungMs * 4)) << "hung";
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 10 tests.")) << output.toStdString();
}

} // namespace
