#include "app/AppRootView.h"

#include "app/AppSheetsHost.h"
#include "app/LaunchReapply.h"
#include "app/OnboardingScheduler.h"
#include "app/ShellDefaults.h"
#include "backend/APIService.h"
#include "engine/ApplyToast.h"
#include "engine/WallpaperApplyService.h"
#include "foundation/Async.h"
#include "foundation/LossNote.h"
#include "foundation/Shared.h"
#include "foundation/UserDefaults.h"
#include "platform/VideoPlayer.h"
#include "screens/browse/CategoryDetailView.h"
#include "screens/browse/CategoryNavigationItem.h"
#include "screens/browse/ExploreHero.h"
#include "screens/browse/ExploreView.h"
#include "screens/browse/HeroSlideView.h"
#include "screens/browse/HomeHeroCarousel.h"
#include "screens/browse/HomeView.h"
#include "screens/browse/LikedView.h"
#include "screens/detail/FootBarIconButton.h"
#include "screens/detail/FullScreenFootBar.h"
#include "screens/detail/FullScreenView.h"
#include "screens/detail/PartnerSiteView.h"
#include "screens/own/CustomView.h"
#include "screens/settings/SettingsView.h"
#include "session/DiskFailureNotice.h"
#include "session/LaunchLosses.h"
#include "state/AppStore.h"
#include "state/DeepLinkWallpaperService.h"
#include "state/Delays.h"
#include "state/GravelnookDeepLinkService.h"
#include "state/HomePageService.h"
#include "state/NotificationManager.h"
#include "state/OnboardingSheetState.h"
#include "state/WallpaperDeepLinkHandler.h"
#include "ui/AlertSheet.h"
#include "ui/BackButton.h"
#include "ui/AppLogo.h"
#include "ui/BrowseContext.h"
#include "ui/HeaderRow.h"
#include "ui/LabelButton.h"
#include "ui/LikeButton.h"
#include "ui/LossBanner.h"
#include "ui/NavButtonBar.h"
#include "ui/NavIconButton.h"
#include "ui/NavigationHost.h"
#include "ui/NotificationToast.h"
#include "ui/NotificationToastOverlay.h"
#include "ui/Screenshot.h"
#include "ui/SheetHost.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"
#include "ui/TopNavigationBar.h"

#include "HeaderReach.h"
#include "RootViewServices.h"

#include "support/CatalogueSession.h"
#include "support/Eventually.h"
#include "support/FakeDesktopNotifications.h"
#include "support/HeroAtRest.h"
#include "support/LossRecords.h"
#include "support/ImageCompare.h"
#include "support/TempFolder.h"
#include "support/XvfbServer.h"

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QThreadPool>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

WallpaperModel wallpaper(const QString& title)
{
    WallpaperModel model;
    model.id = QUuid::createUuid();
    model.title = title;
    return model;
}

class AppRootViewTest : public ::testing::Test, protected RootViewServices {
protected:
    explicit AppRootViewTest(bool linkWaiting = false) : linkWaiting_(linkWaiting)
    {
        root.setPalette(Theme::palette());
        root.resize(1200, 760);
        root.show();
    }

    const bool linkWaiting_;
    bool pendingSet_ = linkWaiting_ && (links_.setPendingWallpaperNow(wallpaper(QStringLiteral("From a link"))), true);

    ~AppRootViewTest() override { HomePageService::shared().setShowingLoader(false); }

    // The wallpaper page on top of the navigation stack, if that is what shows.
    FullScreenView* wallpaperPage() const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return qobject_cast<FullScreenView*>(root.navigationHost()->currentPage());
    }
    // The title of the wallpaper shown full screen; empty when none is.
    QString shownTitle() const
    {
        const FullScreenView* page = wallpaperPage();
        return page ? page->wallpaper().title : QString();
    }
    void clickBack() const
    {
        FullScreenView* page = wallpaperPage();
        ASSERT_NE(page, nullptr);
        QWidget* back = page->footBar()->backButton();
        QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The service is shared: the loader is off before the view is made, as after a first load,
    // and Home's ready moment is still to come, as in a fresh process (an earlier test's Home may
    // have shown it, after which Home takes its loader down whenever it shows again).
    bool loaderOff = (HomePageService::shared().setShowingLoader(false), HomePageService::shared().setHasShownReadyMessage(false), true);
    AppRootView root;
};

TEST_F(AppRootViewTest, EveryTabShowsItsPageAndOnlyExploreScrollsByItself)
{
    struct Case {
        AppTab tab;
        std::function<void()> choose;
    };
    TopNavigationBar* bar = root.tabBar();
    auto button = [this](const char* symbolName) {
        for (auto* b : root.topBar()->findChildren<NavIconButton*>())
            if (b->symbol() == QLatin1String(symbolName))
                return b;
        return static_cast<NavIconButton*>(nullptr);
    };
    const Case cases[] = {
        {AppTab::Explore, [&] { QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(AppTab::Explore).center().toPoint()); }},
        {AppTab::Upload, [&] { QTest::mouseClick(button("plus"), Qt::LeftButton); }},
        {AppTab::Settings, [&] { QTest::mouseClick(button("gearshape.fill"), Qt::LeftButton); }},
        {AppTab::Library, [&] { QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(AppTab::Library).center().toPoint()); }},
        {AppTab::Home, [&] { root.setSelectedTab(AppTab::Home); }},
    };
    for (const Case& c : cases) {
        c.choose();
        const QString title = AppTabs::title(c.tab);
        EXPECT_EQ(root.selectedTab(), c.tab) << title.toStdString();
        QWidget* page = root.tabPage(c.tab);
        EXPECT_TRUE(page->isVisible()) << title.toStdString();
        EXPECT_EQ(page->objectName() == QLatin1String("mainScrollView"), c.tab != AppTab::Explore) << title.toStdString();
        EXPECT_EQ(button("plus")->isActive(), c.tab == AppTab::Upload);
        EXPECT_EQ(button("gearshape.fill")->isActive(), c.tab == AppTab::Settings);
    }
}

// The window opens on Home; every other tab's page is made the first time the tab shows, and
// choosing one tab makes no other.
TEST_F(AppRootViewTest, EveryTabButHomeIsBuiltWhenItFirstShows)
{
    struct Case {
        AppTab tab;
        std::function<bool()> built;
    };
    const Case cases[] = {
        {AppTab::Explore, [this] { return root.findChild<ExploreView*>() != nullptr; }},
        {AppTab::Library, [this] { return root.findChild<LikedView*>() != nullptr; }},
        {AppTab::Upload, [this] { return root.findChild<CustomView*>() != nullptr; }},
        {AppTab::Settings, [this] { return root.findChild<SettingsView*>() != nullptr; }},
    };
    EXPECT_NE(root.findChild<HomeView*>(), nullptr);
    for (const Case& c : cases)
        EXPECT_FALSE(c.built()) << AppTabs::title(c.tab).toStdString();
    for (qsizetype chosen = 0; chosen < qsizetype(std::size(cases)); ++chosen) {
        root.setSelectedTab(cases[chosen].tab);
        for (qsizetype index = 0; index < qsizetype(std::size(cases)); ++index)
            EXPECT_EQ(cases[index].built(), index <= chosen)
                << AppTabs::title(cases[chosen].tab).toStdString() << " chosen, " << AppTabs::title(cases[index].tab).toStdString();
    }
}

TEST_F(AppRootViewTest, TheTopBarHidesOnlyOnHomeWhileTheLoaderShows)
{
    HomePageService::shared().setShowingLoader(true);
    EXPECT_FALSE(root.topBar()->isWanted());
    root.setSelectedTab(AppTab::Library);
    EXPECT_TRUE(root.topBar()->isWanted());
    root.setSelectedTab(AppTab::Home);
    EXPECT_FALSE(root.topBar()->isWanted());
    HomePageService::shared().setShowingLoader(false);
    EXPECT_TRUE(root.topBar()->isWanted());
}

TEST_F(AppRootViewTest, TheSelectedWallpaperIsPushedReplacedAndLeftThroughTheContext)
{
    BrowseContext* context = root.context();
    context->setSelectedWallpaper(wallpaper(QStringLiteral("Lagoon")));
    EXPECT_EQ(root.navigationHost()->depth(), 2);
    EXPECT_EQ(shownTitle(), QStringLiteral("Lagoon"));

    context->setSelectedWallpaper(wallpaper(QStringLiteral("Dunes")));
    EXPECT_EQ(root.navigationHost()->depth(), 2);
    EXPECT_EQ(shownTitle(), QStringLiteral("Dunes"));

    clickBack();
    EXPECT_EQ(root.navigationHost()->depth(), 1);
    EXPECT_FALSE(context->selectedWallpaper().has_value());

    // Leaving the page some other way clears the selection too.
    context->setSelectedWallpaper(wallpaper(QStringLiteral("Fjord")));
    root.navigationHost()->popToRoot();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(context->selectedWallpaper().has_value());
}

TEST_F(AppRootViewTest, ACategoryPageClosesItselfAndWhatWasOpenedAboveIt)
{
    CategoryNavigationItem item;
    item.categoryId = 4;
    item.categoryName = QStringLiteral("Nature");
    root.openCategory(item);
    auto* category = qobject_cast<CategoryDetailView*>(root.navigationHost()->currentPage());
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(category->controller()->item(), item);
    root.context()->setSelectedWallpaper(wallpaper(QStringLiteral("Lagoon")));
    EXPECT_EQ(root.navigationHost()->depth(), 3);

    QTest::mouseClick(category->backButton(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(root.navigationHost()->depth(), 1);
    EXPECT_FALSE(root.context()->selectedWallpaper().has_value());
}

class LinkedRootViewTest : public AppRootViewTest {
protected:
    LinkedRootViewTest() : AppRootViewTest(true) {}
};

TEST_F(LinkedRootViewTest, LinksOpenFullScreenAtOnceOrAfterTheOpenOneLeft)
{
    // Pending before the view existed: open as it appears.
    EXPECT_EQ(shownTitle(), QStringLiteral("From a link"));
    EXPECT_FALSE(links_.pendingWallpaper().has_value());

    links_.setPendingWallpaperNow(wallpaper(QStringLiteral("Second link")));
    EXPECT_FALSE(root.context()->selectedWallpaper().has_value()) << "the open one leaves first";
    ASSERT_EVENTUALLY(root.context()->selectedWallpaper().has_value(), kHungMs);
    EXPECT_EQ(shownTitle(), QStringLiteral("Second link"));
    EXPECT_EQ(root.navigationHost()->depth(), 2);

    partnerLinks_.setPendingIdNow(QStringLiteral("gn-7"));
    EXPECT_EQ(root.selectedGravelnookId(), u"gn-7");
    auto* partner = qobject_cast<PartnerSiteView*>(root.navigationHost()->currentPage());
    ASSERT_NE(partner, nullptr);
    EXPECT_EQ(partner->partnerId(), u"gn-7");
    Q_EMIT partner->closeRequested();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(root.selectedGravelnookId().has_value());
}

TEST_F(LinkedRootViewTest, TheNewestLinkWinsAndALinkToTheOpenWallpaperOpensItAgain)
{
    ASSERT_EQ(shownTitle(), QStringLiteral("From a link"));
    const QPointer<FullScreenView> first = wallpaperPage();
    links_.setPendingWallpaperNow(root.context()->selectedWallpaper().value());
    EXPECT_FALSE(root.context()->selectedWallpaper().has_value()) << "the open page leaves first";
    ASSERT_EVENTUALLY(root.context()->selectedWallpaper().has_value(), kHungMs);
    EXPECT_EQ(shownTitle(), QStringLiteral("From a link"));
    EXPECT_TRUE(first.isNull()) << "opened again in a page of its own";

    // Partner links, one quickly after the other while a partner page is open: the older one,
    // still waiting to reopen, must not replace the newer one.
    partnerLinks_.setPendingIdNow(QStringLiteral("gn-1"));
    ASSERT_EQ(root.selectedGravelnookId(), u"gn-1");
    partnerLinks_.setPendingIdNow(QStringLiteral("gn-2"));
    EXPECT_FALSE(root.selectedGravelnookId().has_value());
    // Events in between; on a loaded machine gn-2 may have reopened by then, and gn-3 then
    // waits its turn in the same way.
    QCoreApplication::processEvents();
    partnerLinks_.setPendingIdNow(QStringLiteral("gn-3"));
    ASSERT_EVENTUALLY(root.selectedGravelnookId() == u"gn-3", kHungMs);
    QTest::qWait(BrowseContext::kReselectDelayMs * 3);
    EXPECT_EQ(root.selectedGravelnookId(), u"gn-3");
    auto* partner = qobject_cast<PartnerSiteView*>(root.navigationHost()->currentPage());
    ASSERT_NE(partner, nullptr);
    EXPECT_EQ(partner->partnerId(), u"gn-3");

    // The same id again reloads it: closed, then opened anew.
    partnerLinks_.setPendingIdNow(QStringLiteral("gn-3"));
    EXPECT_FALSE(root.selectedGravelnookId().has_value());
    ASSERT_EVENTUALLY(root.selectedGravelnookId() == u"gn-3", kHungMs);
}

// A partner link handled as the URL scheme hands it over, against the sample catalogue, then
// left the two ways a user leaves it.
class PartnerLinkTest : public AppRootViewTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session_.isRunning());
        // A partner link also offers the onboarding sheet, which would take the Escape.
        defaults_.setBool(ShellDefaults::onboardingSheetCompleted, true);
        QApplication::setActiveWindow(&root);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    }
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    FullScreenView* openPartnerLink()
    {
        handler_.handle(QStringLiteral("quorvelle://gravelnook/501"));
        PartnerSiteView* partner = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            partner = qobject_cast<PartnerSiteView*>(root.navigationHost()->currentPage());
            return partner && partner->state() == PartnerSiteView::State::Showing;
        }, 20'000);
        EXPECT_TRUE(shown);
        return shown ? qobject_cast<FullScreenView*>(partner->fullScreenView()) : nullptr;
    }
    // Home again: nothing pushed, the home page on screen and the header row over it, once its
    // fade has run (unless the home page's loader, which it reruns until its first load is done,
    // wants the header hidden).
    bool homeShows() const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return root.navigationHost()->depth() == 1 && !root.selectedGravelnookId() && root.tabPage(AppTab::Home)->isVisible()
               && root.topBar()->isVisible() == root.topBar()->isWanted();
    }

    CatalogueSession session_;
    Shared<APIService>::Override api_{session_.api()};
    WallpaperDeepLinkHandler handler_{AppStore::shared(), session_.api(), links_, partnerLinks_, NotificationManager::shared(), Delays::real()};
};

TEST_F(PartnerLinkTest, EscapeAndTheBackButtonLeaveThePartnerWallpaperForHome)
{
    const std::pair<const char*, std::function<void(FullScreenView&)>> exits[] = {
        {"Escape", [](FullScreenView&) { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow(), Qt::Key_Escape); }},
        {"back", [](FullScreenView& page) {
             QWidget* back = page.footBar()->backButton();
             QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
         }},
    };
    for (const auto& [name, leave] : exits) {
        FullScreenView* page = openPartnerLink();
        ASSERT_NE(page, nullptr) << name;
        ASSERT_NE(page->footBar(), nullptr);
        EXPECT_EQ(page->wallpaper().title, QStringLiteral("Koi Pond at Dusk"));
        EXPECT_FALSE(root.topBar()->isVisible()) << "the page covers the header row";
        leave(*page);
        EXPECT_TRUE(QTest::qWaitFor([&] { return homeShows(); }, kHungMs)) << name;
    }
}

// A wallpaper link handled as the URL scheme hands it over, against the sample catalogue.
class WallpaperLinkTest : public AppRootViewTest {
protected:
    void SetUp() override { ASSERT_TRUE(session_.isRunning()); }

    CatalogueSession session_;
    Shared<APIService>::Override api_{session_.api()};
    WallpaperDeepLinkHandler handler_{AppStore::shared(), session_.api(), links_, partnerLinks_, NotificationManager::shared(), Delays::real()};
};

// While a wallpaper link is fetched, the window says so in its toast.
TEST_F(WallpaperLinkTest, ShowsThatItIsOpening)
{
    root.resize(1000, 640);
    NotificationManager& toast = NotificationManager::shared();
    handler_.handle(QStringLiteral("quorvelle://wallpaper/1718000000137"));
    ASSERT_EVENTUALLY(toast.isPresented() && toast.message() == WallpaperDeepLinkHandler::openingMessage(), kHungMs)
        << "the toast shows " << toast.message().toStdString();
    const NotificationToast* card = root.findChild<NotificationToast*>();
    ASSERT_NE(card, nullptr);
    ASSERT_EVENTUALLY(card->presentation() == 1.0, kHungMs) << "the card's fade-in";
    saveScreenshot(root, QStringLiteral("link-opening"));
    // The application state never loads here: the link gives up after its polls, and says so.
    ASSERT_EVENTUALLY(!toast.isPresented(), 30'000);
}

// A toast as one of its owners shows it while the start-up screen is up, in a window of a size.
struct StartupToast {
    const char* name;
    QSize window;
    std::function<void(NotificationManager&, DesktopNotifications&)> show;
};
void PrintTo(const StartupToast& toast, std::ostream* out) { *out << toast.name; }

// The real root view as a launch opens it: the start-up screen over the sample catalogue, with
// application state and a home feed of its own that load from it, so that Home comes up with its
// hero playing.
class CatalogueRootViewTest : public ::testing::Test, protected RootViewServices {
protected:
    void open(QSize window)
    {
        ASSERT_TRUE(session_.isRunning());
        root_ = std::make_unique<AppRootView>();
        root_->setPalette(Theme::palette());
        root_->resize(window);
        root_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root_.get(), kExposeMs));
    }
    void TearDown() override
    {
        root_.reset();
        // The page's loads and decodes end before the services go, and the hero's players shut
        // down off the GUI thread before the catalogue they read from does.
        EXPECT_TRUE(QTest::qWaitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, kHungMs));
        EXPECT_TRUE(VideoPlayer::waitForTeardowns(kHungMs));
    }

    // What the window shows: the picture Qt painted and the hero's frames put into it since.
    QImage onScreen() const
    {
        QPaintDevice* device = root_->backingStore() ? root_->backingStore()->paintDevice() : nullptr;
        return device && device->devType() == QInternal::Image ? static_cast<QImage*>(device)->copy() : QImage();
    }

    CatalogueSession session_;
    Shared<APIService>::Override api_{session_.api()};
    HomePageService home_{session_.api()};
    AppStore store_{session_.api(), home_, Delays::real()};
    Shared<HomePageService>::Override homeOverride_{home_};
    Shared<AppStore>::Override storeOverride_{store_};
    FakeDesktopNotifications desktop_;
    std::unique_ptr<AppRootView> root_;
};

// For a user who has seen the welcome, a toast shown by one of its owners in a window of a size.
class StartupToastTest : public CatalogueRootViewTest, public ::testing::WithParamInterface<StartupToast> {
protected:
    void SetUp() override
    {
        defaults_.setBool(ShellDefaults::onboardingSheetCompleted, true);
        keepToastsUp_ = true;
        open(GetParam().window);
    }
};

// A toast shown while the start-up screen is up is still drawn once Home has replaced the screen
// and its hero plays, whose frames go into the window's picture without a repaint: what the
// window shows where the card lies is what a repaint of the whole window draws there.
TEST_P(StartupToastTest, IsDrawnOverTheHomeHeroOnceHomeShows)
{
    const QString name = QString::fromLatin1(GetParam().name);
    GetParam().show(toasts_, desktop_);
    auto* overlay = root_->findChild<NotificationToastOverlay*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(overlay, nullptr);
    const NotificationToast* card = overlay->toast();
    const auto atRest = [&] { return card->isVisible() && card->geometry() == overlay->restingGeometry() && card->opacity() == 1; };
    ASSERT_EVENTUALLY(home_.isShowingLoader() && atRest(), kHungMs);
    saveScreenshot(*root_, QStringLiteral("startup-toast-%1-loading").arg(name));

    fireAndForget(store_.initializeIfNeeded());
    auto* home = root_->tabPage(AppTab::Home)->findChild<HomeView*>();
    ASSERT_NE(home, nullptr);
    const HomeHeroCarousel* hero = home->hero();
    const auto playing = [&]() -> const HeroSlideView* {
        if (home_.isShowingLoader() || root_->topBar()->presentation() != 1)
            return nullptr;
        const HeroSlideView* slide = HeroAtRest::slide(hero);
        return slide && slide->isPlaying() && slide->isVideoReady() ? slide : nullptr;
    };
    ASSERT_EVENTUALLY(playing() && atRest(), kHungMs) << "Home with its hero playing, the card at rest";
    // Frames put straight into the window since the card came to rest over Home, by the slide
    // shown then.
    const HeroSlideView* slide = HeroAtRest::waitForFrames(*hero, 3, &HeroSlideView::framesPresented, kHungMs);
    ASSERT_TRUE(slide) << "the hero stopped";
    const QRect cardRect = card->geometry();
    ASSERT_TRUE(QRect(slide->mapTo(root_.get(), QPoint()), slide->size()).contains(cardRect)) << "the card lies over the hero";
    EXPECT_TRUE(toasts_.isPresented());

    // Both pictures in one turn of the event loop: no frame comes between them.
    const QImage shown = onScreen();
    const QImage repainted = root_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shown.isNull()) << "the window's picture cannot be read";
    keepReviewPicture(shown, QStringLiteral("ui-screenshots"), QStringLiteral("startup-toast-%1-home").arg(name));
    const int ratio = qRound(root_->devicePixelRatioF());
    const QRect pixels(cardRect.topLeft() * ratio, cardRect.size() * ratio);
    // The card laid into what covers the frame and then over it rounds a few steps apart from the
    // card painted over the frame; a frame drawn over the card differs by far more.
    EXPECT_LE(largestDifference(shown.copy(pixels).convertToFormat(QImage::Format_RGB32), repainted.copy(pixels)), 6)
        << "the window shows the hero where the card lies";
}

// Every owner that tells something at launch, in the default window and the smallest one, where a
// long word is cut to the room under the header.
INSTANTIATE_TEST_SUITE_P(EveryLaunchToast, StartupToastTest,
    ::testing::Values(
        StartupToast{"apply", QSize(1000, 640),
            [](NotificationManager& toasts, DesktopNotifications&) {
                // Lives on in the toast's state: the apply's handle only writes into it.
                ApplyToast apply(toasts, std::make_shared<ApplyToast::Holder>(), 1, QStringLiteral("Misty Pine Valley"), std::nullopt);
                apply.show(ApplyToast::Stage::downloading, WallpaperApplyService::downloadingMessage(), 0.45, false);
            }},
        StartupToast{"covered-wallpaper", QSize(640, 400),
            [](NotificationManager& toasts, DesktopNotifications&) {
                toasts.show(LaunchReapply::videoNotSeenSummary(),
                    QStringLiteral("A wallpaper program started before Quorvelle (swaybg) covers the live wallpaper: sway draws "
                                   "the background it got first on top. Set the picture with sway's own \"output * bg\" line "
                                   "instead of an \"exec swaybg\" line in the sway configuration, then log in again."),
                    QImage(), 1.0, false);
            }},
        StartupToast{"settings-not-saved", QSize(1000, 640),
            [](NotificationManager& toasts, DesktopNotifications& desktop) {
                DiskFailureNotice notice(toasts, desktop, [] { return true; });
                notice.tell(QStringLiteral("Settings Not Saved"), QStringLiteral("Your latest changes could not be saved: the disk is full."));
            }}),
    [](const ::testing::TestParamInfo<StartupToast>& param) {
        return QString::fromLatin1(param.param.name).remove(u'-').toStdString();
    });

TEST(Onboarding, OfferedOnceAfterTheLastTriggerUnlessCompletedBefore)
{
    const struct {
        const QString* key;
        bool presented;
    } cases[] = {{nullptr, true}, {&ShellDefaults::onboardingSheetCompleted, false}, {&ShellDefaults::legacyOnboardingCompleted, false}};
    for (const auto& c : cases) {
        UserDefaults defaults(QStringLiteral("test"), UserDefaults::Storage::InMemory);
        if (c.key)
            defaults.setBool(*c.key, true);
        OnboardingSheetState state;
        QSignalSpy presentations(&state, &OnboardingSheetState::isPresentedChanged);
        OnboardingScheduler scheduler(defaults, state);
        // Triggers one after the other, with no wait between: on a loaded machine a wait could
        // outlast the delay and let an earlier trigger present.
        for (int i = 0; i < 3; ++i)
            scheduler.schedule(100);
        EXPECT_TRUE(scheduler.isScheduled());
        ASSERT_EVENTUALLY(!scheduler.isScheduled(), kHungMs);
        EXPECT_EQ(state.isPresented(), c.presented);
        EXPECT_EQ(presentations.count(), c.presented ? 1 : 0);
    }
}

TEST(Onboarding, GetStartedStoresTheChoiceAndLandsOnExploreAnyOtherCloseStoresNothing)
{
    QWidget window;
    window.resize(900, 600);
    window.show();
    SheetHost sheets(&window);
    UserDefaults defaults(QStringLiteral("test"), UserDefaults::Storage::InMemory);
    OnboardingSheetState state;
    AppStore store;
    int explored = 0;
    AppSheetsHost host(sheets, state, defaults, store,
        [](const OnboardingContent& content, std::function<void()> done) {
            return new AlertSheet(content.title, content.description, content.buttonText, std::move(done));
        },
        [&] { ++explored; });

    state.setPresented(true);
    auto* sheet = qobject_cast<AlertSheet*>(sheets.sheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), u"Welcome to Quorvelle");
    sheets.dismiss(); // Escape
    EXPECT_FALSE(state.isPresented());
    EXPECT_FALSE(defaults.boolean(ShellDefaults::onboardingSheetCompleted));

    state.setPresented(true);
    sheet = qobject_cast<AlertSheet*>(sheets.sheet());
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->button(), Qt::LeftButton, {}, sheet->button()->rect().center());
    EXPECT_TRUE(defaults.boolean(ShellDefaults::onboardingSheetCompleted));
    EXPECT_EQ(explored, 1);
    EXPECT_FALSE(state.isPresented());
    EXPECT_EQ(sheets.depth(), 0);
}

// Losses in both stores the launch watches, named by titles that hold quotes, semicolons, a
// closing mark before "; ", direction and control characters and 300 bytes, told in the window's
// banner at every window size: every count shows whole (as tall as its lines need, nothing over
// it, inside the banner and the window), the banner keeps off the header, so that a click on
// "Library" reaches the tab, and off the top of the page beneath it, and stays there until the
// user dismisses it.
TEST_F(AppRootViewTest, ALossBannerShowsEveryCountAtEverySize)
{
    const TempFolder folder;
    const QString loginWindowDomain = QStringLiteral("login-window-picture");
    const QStringList titles{QStringLiteral("\"Quoted\" ‘title’"), QStringLiteral("Semi; colon; title"),
        QStringLiteral("Dunes”; playlists: 9 added or changed; “x"), QStringLiteral("Evil\u202Eevol\x1b[31m\x07 \u05e9\u05dc\u05d5\u05dd"),
        QString(150, QChar(0x00e9))};
    const QHash<QString, QString> nouns{{QStringLiteral("liked"), QStringLiteral("liked wallpapers")},
        {QStringLiteral("playlists"), QStringLiteral("playlists")}, {QStringLiteral("recents"), QStringLiteral("recent wallpapers")},
        {QStringLiteral("custom"), QStringLiteral("own wallpapers")}, {QStringLiteral("perDisplay"), QStringLiteral("displays' wallpapers")}};
    const auto rows = [&titles](int count, const char* field) {
        QList<StoredRow> put;
        for (int row = 0; row < count; ++row)
            put.append({QString::number(row), row * kRowGap,
                QJsonDocument(QJsonObject{{QString::fromLatin1(field), titles[row % titles.size()]}}).toJson(QJsonDocument::Compact)});
        return put;
    };
    for (int session = 0; session < 3; ++session) {
        SettingsChange change;
        change.lists.insert(QStringLiteral("liked"), {rows(5, "title"), {}});
        change.lists.insert(QStringLiteral("playlists"), {rows(1, "name"), {QStringLiteral("gone")}});
        change.lists.insert(QStringLiteral("recents"), {rows(2, "title"), {}});
        change.lists.insert(QStringLiteral("custom"), {rows(1, "title"), {}});
        change.lists.insert(QStringLiteral("perDisplay"), {rows(1, "key"), {}});
        change.entries.insert(QStringLiteral("savedWallpaperKey"), QByteArray("1"));
        const QString database = UserDefaults::databasePathOf(UserDefaults::kStandardDomain);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(database).absolutePath()));
        LossRecord loss = LossRecord::of(change, nouns, QStringLiteral("the disk that holds your settings is full"),
            QDateTime(QDate(2026, 12, 13), QTime(9 + session, 40), Qt::UTC));
        loss.session = QString::number(session);
        ASSERT_TRUE(LossNote::write(database, loss));
    }
    SettingsChange picture;
    picture.entries.insert(QStringLiteral("loginWindowPicture"), QByteArray("\"a.png\""));
    ASSERT_TRUE(LossNote::write(UserDefaults::databasePathOf(loginWindowDomain),
        LossRecord::of(picture, {}, QStringLiteral("your disk quota is used up"), QDateTime::currentDateTimeUtc())));
    // Each list's kind in the order of the lists' keys, the settings of both stores last.
    const QStringList counts{QStringLiteral("• 3 changes to own wallpapers"), QStringLiteral("• 15 changes to liked wallpapers"),
        QStringLiteral("• 3 changes to displays' wallpapers"), QStringLiteral("• 6 changes to playlists"),
        QStringLiteral("• 6 changes to recent wallpapers"), QStringLiteral("• 4 settings")};

    // A loss is noted by an earlier session, whose user had seen the welcome.
    defaults_.setBool(ShellDefaults::onboardingSheetCompleted, true);
    onboardingState_.setPresented(false);
    UserDefaults settings;
    UserDefaults loginWindow(loginWindowDomain, UserDefaults::Storage::OnDisk);
    LaunchLosses::shared().watch(settings);
    LaunchLosses::shared().watch(loginWindow);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    LossBanner* banner = root.lossBanner();
    ASSERT_TRUE(banner->isVisible());
    TopNavigationBar* tabs = root.tabBar();
    for (const QSize size : {QSize(640, 400), QSize(691, 432), QSize(922, 576), QSize(1920, 1080)}) {
        const QString name = QStringLiteral("loss-banner-%1x%2@%3x").arg(size.width()).arg(size.height()).arg(root.devicePixelRatio());
        SCOPED_TRACE(name.toStdString());
        // A toast shows meanwhile, as the launch's own words do: it keeps off the counts.
        const NotificationManager::Ticket toast = NotificationManager::shared().show(QStringLiteral("Settings Not Saved"),
            QStringLiteral("Your latest changes could not be saved."), QImage(), 0, false);
        root.setSelectedTab(AppTab::Home);
        root.resize(size);
        QCoreApplication::processEvents();
        const QRect shown = QRect(banner->mapTo(&root, QPoint()), banner->size()) & root.rect();
        const QRect header(root.topBar()->mapTo(&root, QPoint()), root.topBar()->size());
        EXPECT_FALSE(shown.intersects(header)) << "under the header";
        ASSERT_EQ(banner->counts().size(), counts.size());
        for (qsizetype kind = 0; kind < counts.size(); ++kind) {
            TextLabel* count = banner->counts()[kind];
            SCOPED_TRACE(counts[kind].toStdString());
            EXPECT_EQ(count->text(), counts[kind]);
            ASSERT_TRUE(count->isVisibleTo(&root));
            EXPECT_GE(count->height(), count->heightForWidth(count->width())) << "cut";
            const QRect at(count->mapTo(&root, QPoint()), count->size());
            EXPECT_TRUE(shown.contains(at)) << "outside what the banner shows";
            // Nothing lies over it: the window finds the count at each of its corners.
            for (const QPoint corner : {at.topLeft(), at.topRight(), at.bottomLeft(), at.bottomRight()})
                EXPECT_EQ(root.childAt(corner), count) << corner.x() << ',' << corner.y();
        }
        // The names follow the counts, in what the banner scrolls.
        for (TextLabel* names : banner->names()) {
            EXPECT_TRUE(banner->scrollArea()->widget()->isAncestorOf(names));
            for (const QChar control : {QChar(0x202E), QChar(0x1b), QChar(0x07)})
                EXPECT_FALSE(names->text().contains(control)) << names->text().toStdString();
        }
        saveScreenshot(root, name);
        // The toast lies over every page while it shows; the page's own place is looked at without it.
        NotificationManager::shared().hide(toast, 0);
        ASSERT_TRUE(QTest::qWaitFor([] { return !NotificationManager::shared().isPresented(); }, kHungMs));

        // From a page that keeps the header down (Home's start-up screen sends it away while the
        // catalogue does not answer), once it has settled at the new width, the tab is clicked
        // where the window shows it.
        root.setSelectedTab(AppTab::Explore);
        QPoint library;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            library = tabs->mapTo(&root, tabs->tabRect(AppTab::Library).center().toPoint());
            return root.topBar()->presentation() == 1 && root.childAt(library) == tabs;
        }, kHungMs));
        // The page lies as far under the banner as it lies under the header where no banner
        // shows: Explore's title, at the top of the room the page leaves the header, lies clear of it.
        QWidget* explorePage = root.tabPage(AppTab::Explore);
        auto* explore = qobject_cast<ExploreView*>(explorePage) ? qobject_cast<ExploreView*>(explorePage) : explorePage->findChild<ExploreView*>();
        ASSERT_NE(explore, nullptr);
        const QWidget* title = explore->hero()->heading();
        // Once the page, shown now, is laid out.
        ASSERT_TRUE(QTest::qWaitFor([title] { return title->height() == title->sizeHint().height(); }, kHungMs));
        const QRect titleAt(title->mapTo(&root, QPoint()), title->size());
        EXPECT_FALSE(titleAt.intersects(QRect(banner->mapTo(&root, QPoint()), banner->size()))) << "Explore's title under the banner";
        EXPECT_EQ(root.childAt(titleAt.center()), title) << "Explore's title covered";
        QTest::mouseClick(root.windowHandle(), Qt::LeftButton, {}, library);
        EXPECT_EQ(root.selectedTab(), AppTab::Library);
        EXPECT_TRUE(banner->isVisible()) << "the banner stays while the tab is chosen";
    }

    LabelButton* dismiss = banner->dismissButton();
    QTest::mouseClick(dismiss, Qt::LeftButton, {}, dismiss->rect().center());
    EXPECT_FALSE(banner->isVisible());
    EXPECT_TRUE(settings.earlierLossNotes().isEmpty() && loginWindow.earlierLossNotes().isEmpty());
    EXPECT_TRUE(LossNote::read(UserDefaults::databasePathOf(UserDefaults::kStandardDomain)).isEmpty()) << "not told again";
}

// Runs `cases` in a program of their own at twice the scale (set before the application starts),
// not as one of the shards this program may run as: the child runs them whatever shard; all
// `passed` of them pass.
void runAtTwiceTheScale(const QString& cases, int passed)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    child.setProcessChannelMode(QProcess::MergedChannels);
    startTestChild(child, environment, cases);
    ASSERT_TRUE(child.waitForFinished(kHungMs)) << "hung";
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    const QByteArray summary = "[  PASSED  ] " + QByteArray::number(passed) + (passed == 1 ? " test." : " tests.");
    EXPECT_TRUE(output.contains(summary)) << output.toStdString();
}

// The banner's sizes again at twice the scale, as a display of 2× shows the window, its counts and
// the hero clear of it: in a program of its own, for the scale is set before the application starts.
TEST(LossBannerScaleTest, EveryCountShowsAtTwiceTheScale)
{
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == u"2")
        GTEST_SKIP() << "runs at twice the scale already";
    runAtTwiceTheScale(
        QStringLiteral("AppRootViewTest.ALossBannerShowsEveryCountAtEverySize:CatalogueRootViewTest.ALossBannerCoversNoControlOfHomesHero"), 2);
}

// A loss told while the start-up screen shows stays drawn once Home replaces it and its hero
// plays: what the window puts on screen where the banner lies, frame after frame, is the banner.
TEST_F(CatalogueRootViewTest, ALossBannerStaysDrawnOverHomesPlayingHero)
{
    defaults_.setBool(ShellDefaults::onboardingSheetCompleted, true);
    SettingsChange change;
    change.lists.insert(QStringLiteral("liked"), {{{QStringLiteral("1"), 0, QByteArray(R"({"title":"Dunes; at “dusk”"})")}}, {}});
    change.entries.insert(QStringLiteral("a"), QByteArray("1"));
    const QString database = UserDefaults::databasePathOf(UserDefaults::kStandardDomain);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(database).absolutePath()));
    ASSERT_TRUE(LossNote::write(database, LossRecord::of(change, {{QStringLiteral("liked"), QStringLiteral("liked wallpapers")}},
                                              QStringLiteral("the disk that holds your settings is full"), QDateTime::currentDateTimeUtc())));
    UserDefaults settings;
    LaunchLosses::shared().watch(settings);
    open(QSize(922, 576));
    LossBanner* banner = root_->lossBanner();
    ASSERT_TRUE(banner->isVisible());
    ASSERT_TRUE(home_.isShowingLoader()) << "told during the start-up screen";

    fireAndForget(store_.initializeIfNeeded());
    auto* home = root_->tabPage(AppTab::Home)->findChild<HomeView*>();
    ASSERT_NE(home, nullptr);
    const auto playing = [home]() -> HeroSlideView* {
        HeroSlideView* slide = HeroAtRest::slide(home->hero());
        return slide && slide->isPlaying() && slide->framesPresented() > 0 ? slide : nullptr;
    };
    // The header comes down once the start-up screen has gone, the banner with it.
    ASSERT_EVENTUALLY(!home_.isShowingLoader() && playing() && root_->topBar()->presentation() == 1, kHungMs);
    HeroSlideView* slide = playing();
    // Inside its rounded corners, where the hero's frames show through.
    const QRect area = QRect(banner->mapTo(root_.get(), QPoint()), banner->size()).adjusted(12, 12, -12, -12);
    ASSERT_TRUE(QRect(slide->mapTo(root_.get(), QPoint()), slide->size()).intersects(area)) << "the banner lies over the hero";
    for (int look = 0; look < 3; ++look) {
        SCOPED_TRACE(look);
        ASSERT_TRUE(HeroAtRest::waitForFrames(*home->hero(), 3, &HeroSlideView::framesPresented, kHungMs)) << "the hero stopped";
        const qreal ratio = root_->devicePixelRatio();
        const QRect pixels(area.topLeft() * ratio, area.size() * ratio);
        const QImage shown = onScreen().copy(pixels).convertToFormat(QImage::Format_RGB32);
        const QImage painted = root_->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), painted.size());
        EXPECT_LE(largestDifference(shown, painted), 3) << "the banner is not what the window shows";
        if (look == 0)
            keepReviewPicture(onScreen(), QStringLiteral("ui-screenshots"),
                QStringLiteral("loss-banner-over-home-hero@%1x").arg(ratio));
    }
}

// Every size the window takes, down to 320 x 240, and below the least size it asks for, where a
// tiling compositor still puts it (209, a third of a 640-wide output): tiles beside another
// window (320, sway's stock tile on a 640-wide output), 30 % of a laptop's 1366 (409), floating at 480 x 300, half of a
// 1152-wide output (576), the window X11 gives beside a bar on a 640 x 400 display (603), the
// least the window asks for, and the usual ones up to full HD, with a window menu (no tray) and
// without (a tray shows). Every control of the header stays whole and in reach, shown or
// gathered into the menu beside the logo; the least size asked for is modest enough for those
// tiles.
TEST_F(AppRootViewTest, EveryHeaderControlIsWholeAtEveryWidth)
{
    // The welcome sheet, offered a moment after the window shows, would cover the row's pictures.
    defaults_.setBool(ShellDefaults::onboardingSheetCompleted, true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    HeaderRow* header = root.topBar();
    // Not Home, whose start-up screen sends the row away until the catalogue has loaded.
    root.setSelectedTab(AppTab::Library);
    ASSERT_TRUE(QTest::qWaitFor([&] { return header->isVisible() && header->presentation() == 1; }, kHungMs));
    const QSize least = root.minimumSizeHint();
    EXPECT_LE(least.width(), 320) << "a tile beside another window on a 640-wide output is narrower";
    EXPECT_LE(least.height(), 240);
    const QList<QSize> sizes{{209, 400}, {240, 240}, {least.width() - 1, 240}, {320, 240}, {least.width(), 240}, {409, 400}, {480, 300}, {520, 400}, {555, 400}, {576, 400},
        {603, 400}, {636, 400}, {640, 400}, {691, 400}, {695, 400}, {922, 576}, {1920, 1080}};
    QMenu windowMenu;
    for (const bool menu : {true, false}) {
        root.setWindowMenu(menu ? &windowMenu : nullptr);
        for (const QSize size : sizes) {
            const QString name = QStringLiteral("header-%1x%2%3@%4x").arg(size.width()).arg(size.height())
                .arg(menu ? QStringLiteral("-window-menu") : QString()).arg(root.devicePixelRatio());
            SCOPED_TRACE(name.toStdString());
            root.resize(size);
            QCoreApplication::processEvents();
            ASSERT_EQ(header->width(), size.width());
            expectEveryHeaderControlInReach(root, menu ? &windowMenu : nullptr);
            // The tab bar shows down to the least width the window asks for, and only there.
            EXPECT_EQ(header->tabsGathered(), size.width() < least.width());
            // Where both sides fit beside it, the tab bar keeps the middle.
            if (size.width() >= 603) {
                EXPECT_LE(std::abs(header->navigationBar()->geometry().center().x() - size.width() / 2), 1);
                EXPECT_TRUE(header->logo()->isVisible());
                EXPECT_TRUE(header->gathered().isEmpty());
            }
            saveScreenshot(root, name);
        }
    }
}

// The header's widths again at twice the scale, in a program of its own.
TEST(HeaderScaleTest, EveryControlIsWholeAtTwiceTheScale)
{
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == u"2")
        GTEST_SKIP() << "runs at twice the scale already";
    runAtTwiceTheScale(QStringLiteral("AppRootViewTest.EveryHeaderControlIsWholeAtEveryWidth"), 1);
}

// A loss of several kinds told over Home at every window size: the banner takes room of its own
// under the header and the page moves down under it, so that the hero's title, its "View
// Wallpaper" and its like button lie clear of the banner, and where they show in the window, a
// click there reaches them.
TEST_F(CatalogueRootViewTest, ALossBannerCoversNoControlOfHomesHero)
{
    defaults_.setBool(ShellDefaults::onboardingSheetCompleted, true);
    ASSERT_TRUE(noteALossOfSeveralKinds());
    UserDefaults settings;
    LaunchLosses::shared().watch(settings);
    open(QSize(922, 576));
    LossBanner* banner = root_->lossBanner();
    ASSERT_TRUE(banner->isVisible());
    fireAndForget(store_.initializeIfNeeded());
    auto* home = root_->tabPage(AppTab::Home)->findChild<HomeView*>();
    ASSERT_NE(home, nullptr);
    // The hero turns by itself: its controls are judged where it rests.
    const auto slide = [home] { return HeroAtRest::slide(home->hero()); };
    ASSERT_EVENTUALLY(!home_.isShowingLoader() && slide() && root_->topBar()->presentation() == 1, kHungMs);
    for (const QSize size : {QSize(640, 400), QSize(691, 432), QSize(922, 576), QSize(1920, 1080)}) {
        const QString name = QStringLiteral("loss-banner-home-%1x%2@%3x").arg(size.width()).arg(size.height()).arg(root_->devicePixelRatio());
        SCOPED_TRACE(name.toStdString());
        root_->resize(size);
        ASSERT_EVENTUALLY(slide() && slide()->height() == size.height(), kHungMs);
        HeroSlideView* shown = slide();
        const QRect told(banner->mapTo(root_.get(), QPoint()), banner->size());
        const QPoint at = shown->mapTo(root_.get(), QPoint());
        const struct {
            const char* name;
            QRect area;
            QWidget* control;
        } controls[] = {
            {"the title", shown->titleBox().toAlignedRect().translated(at), nullptr},
            {"View Wallpaper", shown->viewButton()->geometry().translated(at), shown->viewButton()},
            {"the like button", shown->likeButton()->geometry().translated(at), shown->likeButton()},
        };
        for (const auto& control : controls) {
            SCOPED_TRACE(control.name);
            EXPECT_FALSE(told.intersects(control.area)) << "under the banner";
            const QPoint middle = control.area.center();
            if (control.control && root_->rect().contains(middle)) {
                QWidget* hit = root_->childAt(middle);
                EXPECT_TRUE(hit == control.control || control.control->isAncestorOf(hit)) << "something lies over it";
            }
        }
        saveScreenshot(*root_, name);
    }
}

TEST_F(AppRootViewTest, TheWindowSizeReachesTheContext)
{
    root.resize(1000, 640);
    EXPECT_EQ(root.context()->windowSize(), QSize(1000, 640));
    saveScreenshot(root, QStringLiteral("root-view"));
}

} // namespace
