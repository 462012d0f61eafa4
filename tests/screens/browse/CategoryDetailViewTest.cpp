/*
 * Runs CategoryDetailView pages against a sample catalogue served by BrowseSession, and checks
 * loading placeholders, paging by scrolling, filter chips, Escape with sheets and tabs, pausing
 * while a wallpaper is open, section and lock screen headers, failure and empty messages with a
 * retry, and posters that arrive once the asset host is known. The fixture starts the session in
 * SetUp. open() pushes a page whose back hook pops its host and whose event hook forwards to
 * session_.send. TearDown removes the pages and waits out poster fetches before the catalogue
 * goes. settled() and showsCards() are the conditions the tests wait on.
 */
#include "BrowseSession.h"

#include "engine/LockScreenService.h"
#include "engine/WallpaperImageLoader.h"
#include "ui/Screenshot.h"
#include "ui/ScreenMessageView.h"
#include "screens/browse/CategoryDetailView.h"
#include "screens/browse/HeroBackdrop.h"
#include "support/Eventually.h"
#include "ui/BackButton.h"
#include "ui/BrowseContext.h"
#include "ui/FilterChip.h"
#include "ui/HeroPull.h"
#include "ui/LabelButton.h"
#include "ui/LazyGridView.h"
#include "ui/LoadingWallpapersRow.h"
#include "ui/NavigationHost.h"
#include "ui/PlaceholderPosterCard.h"
#include "ui/PosterCardView.h"
#include "ui/SheetHost.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

using samplecatalogue::Fault;

namespace {
// The endpoint under which the catalogue counts requests, takes faults and records query
// parameters for category lists.
const QString kByCategory = QStringLiteral("get-wallpapers-by-category");
// The posters in view after a scroll to the end took over 15 s beside a loaded full test run.
constexpr int kWaitMs = 60'000;
// Extra Gaming wallpapers seeded into the catalogue, enough that the list spans several pages: the
// paging test needs three requests to reach 50 cards.
constexpr int kExtraGaming = 45;

class CategoryDetailViewTest : public ::testing::Test {
protected:
    // The session is built with a seed hook that adds kExtraGaming wallpapers to the catalogue's
    // data.
    CategoryDetailViewTest() : session_([](QJsonObject& seed) { BrowseSession::addWallpapers(seed, kExtraGaming); }) {}

    void SetUp() override
    {
        // Stops the test at once if the catalogue is not running, since every page loads from it.
        ASSERT_TRUE(session_.catalogue.isRunning());
        session_.start();
        // The context's window size drives layout: the lock screen hero is 0.45 of this height,
        // 0.45 × 800 = 360.
        context_.setWindowSize({1280, 800});
        host_.resize(1280, 800);
        host_.show();
        // Grabs, clicks and key events need an exposed, laid-out window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
    }

    // The pages go while the catalogue still answers: poster fetches outlive their cards, and
    // they end (and are written to the cache) before the catalogue and the process do.
    void TearDown() override
    {
        host_.popToRoot();
        // Popped pages are destroyed only when deferred deletes run, so they are flushed here,
        // before the wait for their fetches.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Fails the test if poster fetches are still running after kHungMs. They must end and
        // reach the cache before the catalogue stops.
        EXPECT_TRUE(WallpaperImageLoader::endLoads(kHungMs)) << "a poster fetch still runs";
        QThreadPool::globalInstance()->waitForDone();
    }

    CategoryDetailView* open(const CategoryNavigationItem& item) { return open(item, host_); }
    CategoryDetailView* open(const CategoryNavigationItem& item, NavigationHost& host)
    {
        // The back hook captures the host by reference, so that host must outlive the page. Events
        // go to session_.send, and the tests read them back from session_.sent.
        CategoryDetailView::Hooks hooks{[&host] { host.pop(); },
            [this](const QString& name, const QHash<QString, QString>& parameters) { session_.send(name, parameters); }};
        auto* page = new CategoryDetailView(item, &context_, hooks);
        // The host takes the page. The returned pointer is valid only until the page is popped and
        // deleted.
        host.push(page);
        return page;
    }

    static bool settled(const CategoryDetailView& page)
    {
        const CategoryDetailController& data = *page.controller();
        // Settled means no first load, no reload and no next-page load is running.
        return !data.isLoadingInitial() && !data.isLoadInProgress() && !data.isLoadingMorePages();
    }

    // Settled, with the cards in view showing their posters.
    static bool showsCards(const CategoryDetailView& page)
    {
        const QList<PosterCardView*> cards = page.grid()->findChildren<PosterCardView*>();
        // Cards scrolled out of view are excused, since only visible cards are expected to have
        // fetched a poster.
        return settled(page) && !cards.isEmpty()
               && std::all_of(cards.begin(), cards.end(), [](const PosterCardView* card) {
                      return card->hasPoster() || !card->isVisible();
                  });
    }

    BrowseSession session_;
    BrowseContext context_;
    // The root is an empty widget, so depth 1 means only the root and depth 2 means one page over
    // it.
    NavigationHost host_{new QWidget};
};

CategoryNavigationItem gaming() { return CategoryNavigationItem::named(BrowseSession::kGaming, QStringLiteral("Gaming")); }

TEST_F(CategoryDetailViewTest, LoadingCardsThenWallpapersPagedToTheEndByScrolling)
{
    // The first category request is delayed by 500 ms, and only once, so the placeholder cards
    // stay up long enough to be checked and shot.
    session_.catalogue.server().setFault(CatalogueSession::path(kByCategory), Fault{.delayMs = 500, .times = 1});
    CategoryDetailView* page = open(gaming());
    ASSERT_TRUE(page->showsPlaceholders());
    ASSERT_EVENTUALLY(page->grid()->findChildren<PlaceholderPosterCard*>().size() > 0, kWaitMs);
    // Before any data arrives, the grid holds exactly kPlaceholderCount placeholder keys.
    EXPECT_EQ(page->grid()->keys().size(), CategoryDetailView::kPlaceholderCount);
    saveScreenshot(host_, QStringLiteral("category-loading"));

    ASSERT_EVENTUALLY(showsCards(*page), kWaitMs);
    EXPECT_EQ(page->grid()->keys().size(), 20);
    EXPECT_TRUE(page->chip(CategoryFilter::Latest)->isSelected());
    saveScreenshot(host_, QStringLiteral("category-page"));

    // Scrolling to the end asks for each next page until the list is complete.
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    // The scroll is repeated inside the wait because each loaded page makes the grid taller and
    // moves the maximum. A single scroll would only bring in the next page.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        bar->setValue(bar->maximum());
        return page->grid()->keys().size() == 50 && settled(*page);
    }, kWaitMs));
    // Three requests in all: the first page and two more asked for by scrolling, with none after
    // the list is complete.
    EXPECT_EQ(session_.catalogue.requests(kByCategory), 3);
    EXPECT_FALSE(page->loadingMoreRow()->isVisible());
    EXPECT_EQ(page->backButton()->mapTo(page, QPoint()),
        QPoint(CategoryDetailView::kBackButtonLeading, CategoryDetailView::kBackButtonTop))
        << "the back button stays in the corner while the list scrolls under it";
    ASSERT_EVENTUALLY(showsCards(*page), kWaitMs);
    saveScreenshot(host_, QStringLiteral("category-scrolled"));
    EXPECT_EQ(session_.sent, QStringList{QStringLiteral("Category.pageOpened:Gaming")});
}

TEST_F(CategoryDetailViewTest, ChipsReloadInTheirOrderAndBackLeavesThePage)
{
    CategoryDetailView* page = open(gaming());
    ASSERT_EVENTUALLY(showsCards(*page), kWaitMs);
    QTest::mouseClick(page->chip(CategoryFilter::Popular), Qt::LeftButton);
    EXPECT_TRUE(page->chip(CategoryFilter::Popular)->isSelected());
    EXPECT_FALSE(page->chip(CategoryFilter::Latest)->isSelected());
    ASSERT_EVENTUALLY(showsCards(*page), kWaitMs);
    // The Popular chip is sent to the catalogue as sort_by=download.
    EXPECT_EQ(session_.catalogue.lastQuery(kByCategory, QStringLiteral("sort_by")), QStringLiteral("download"));

    // Back while a load runs: the page goes and nothing is left to crash.
    QTest::mouseClick(page->chip(CategoryFilter::Random), Qt::LeftButton);
    // Random starts a reload, and Back pops the page while that load is still running.
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    EXPECT_EQ(host_.depth(), 1);
    // Destroys the popped page now, so the still-running load ends after its page is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EVENTUALLY(session_.lists.loadingPages().isEmpty(), kWaitMs);
}

TEST_F(CategoryDetailViewTest, EscapeLeavesThePageUnlessASheetIsUpOverIt)
{
    // Key clicks only reach an active window, so Escape tests wait for activation first.
    host_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host_));
    open(gaming());
    auto* sheets = new SheetHost(&host_);
    sheets->present(new QWidget);

    QTest::keyClick(&host_, Qt::Key_Escape);
    EXPECT_EQ(sheets->depth(), 0) << "the sheet takes the first Escape";
    // The page is still there after the sheet closes. The second Escape then pops it.
    EXPECT_EQ(host_.depth(), 2);
    QTest::keyClick(&host_, Qt::Key_Escape);
    EXPECT_EQ(host_.depth(), 1);
    // The sheet host is deleted here so that it does not outlive the test's window state.
    delete sheets;
}

// The page can be the newest to answer Escape while a sheet is up (it appeared under a sheet
// already open): Escape is the sheet's then, never a reason to leave the page beneath it.
TEST_F(CategoryDetailViewTest, APageThatAppearedUnderASheetStaysOnEscape)
{
    host_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host_));
    auto* sheets = new SheetHost(&host_);
    sheets->present(new QWidget);
    open(gaming());
    QTest::keyClick(&host_, Qt::Key_Escape);
    EXPECT_EQ(host_.depth(), 2) << "the page left from under the sheet";
    delete sheets;
}

// A page left open in one tab while the user is on another is out of sight: Escape there is not
// its to answer, and it answers again once its tab is back.
TEST_F(CategoryDetailViewTest, APageUnderAnotherTabAnswersEscapeOnlyOnceItsTabIsBack)
{
    QStackedWidget tabs;
    auto* home = new NavigationHost(new QWidget);
    auto* other = new NavigationHost(new QWidget);
    tabs.addWidget(home);
    tabs.addWidget(other);
    tabs.resize(1280, 800);
    tabs.show();
    tabs.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tabs));
    // The page is opened in the home tab's host, not in host_, so its depth is checked on home.
    open(gaming(), *home);

    tabs.setCurrentWidget(other);
    QTest::keyClick(&tabs, Qt::Key_Escape);
    EXPECT_EQ(home->depth(), 2) << "the page left while its tab was not shown";

    tabs.setCurrentWidget(home);
    QTest::keyClick(&tabs, Qt::Key_Escape);
    EXPECT_EQ(home->depth(), 1);
}

TEST_F(CategoryDetailViewTest, AnOpenWallpaperPausesTheCardsAndComingBackRunsNothingAgain)
{
    CategoryDetailView* page = open(gaming());
    ASSERT_EVENTUALLY(showsCards(*page), kWaitMs);
    // A snapshot of the request count, used to show that returning from the wallpaper reloads
    // nothing.
    const int requests = session_.catalogue.requests(kByCategory);
    auto* card = page->grid()->findChildren<PosterCardView*>().first();
    QTest::mouseClick(card, Qt::LeftButton);
    ASSERT_TRUE(context_.selectedWallpaper());
    EXPECT_TRUE(page->context()->cardsShouldPause());
    // The page holds its own context, derived from context_. Pausing is set there, not on the
    // shared one.
    EXPECT_FALSE(context_.cardsShouldPause()) << "only the page's cards pause";

    host_.push(new QWidget); // the full-screen view
    host_.pop();
    // Clearing the selection is what resumes the page's cards.
    context_.setSelectedWallpaper(std::nullopt);
    EXPECT_FALSE(page->context()->cardsShouldPause());
    EXPECT_EQ(session_.sent.size(), 1) << "no second opening signal for the same visit";
    EXPECT_EQ(session_.catalogue.requests(kByCategory), requests);
}

TEST_F(CategoryDetailViewTest, SectionAndLockScreenPagesWithTheirHeaders)
{
    CategoryNavigationItem section
        = CategoryNavigationItem::named(CategoryNavigationItem::kSectionList, QStringLiteral("Most Popular Wallpapers"));
    // A section page shows one fixed sort under a custom title, so it has no filter chips and no
    // hero.
    section.isFromSection = true;
    section.sectionFilter = CategoryFilter::Popular;
    section.customTitle = section.categoryName;
    CategoryDetailView* sectionPage = open(section);
    EXPECT_EQ(sectionPage->chip(CategoryFilter::Latest), nullptr);
    EXPECT_EQ(sectionPage->hero(), nullptr);
    ASSERT_EVENTUALLY(showsCards(*sectionPage), kWaitMs);
    saveScreenshot(host_, QStringLiteral("category-section"));

    CategoryDetailView* lockScreen
        = open(CategoryNavigationItem::named(CategoryNavigationItem::kLockScreenExclusives, QStringLiteral("Lockscreen Exclusive")));
    ASSERT_NE(lockScreen->hero(), nullptr);
    EXPECT_EQ(lockScreen->hero()->height(), 360) << "0.45 of the window's height";
    EXPECT_TRUE(lockScreen->hero()->remoteVideo());
    // No lock screen here plays what the page holds: its note says where a wallpaper set from it
    // goes, and promises nothing more.
    const QList<QLabel*> labels = lockScreen->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
        return label->text().contains(LockScreenService::keptFolder()) && label->text().contains(QStringLiteral("No lock screen"));
    }));
    ASSERT_EVENTUALLY(showsCards(*lockScreen) && lockScreen->hero()->isVideoReady(), kWaitMs);
    saveScreenshot(host_, QStringLiteral("category-lockscreen"));

    // Pulled down at its top, the hero grows from its top edge.
    const QImage rest = lockScreen->hero()->grab().toImage();
    HeroPull::pullDown(*lockScreen->scrollArea());
    ASSERT_GT(lockScreen->hero()->pull(), 0);
    // Compares the hero before and during the pull. Growth anchored at the top means the stretch
    // starts from the hero's top edge.
    EXPECT_EQ(HeroPull::anchorOf(rest, lockScreen->hero()->grab().toImage(), lockScreen->hero()->pull()), HeroPull::Anchor::Top);
    // Once released, the pull springs back to zero, given kHungMs on a loaded machine.
    ASSERT_EVENTUALLY(lockScreen->hero()->pull() == 0, kHungMs);

    // An address that is not a URL turns off the remote video, and the hero falls back to its
    // gradient.
    lockScreen->hero()->setVideoAddress(QStringLiteral("not a url"));
    EXPECT_FALSE(lockScreen->hero()->remoteVideo());
    saveScreenshot(host_, QStringLiteral("category-lockscreen-gradient"));
}

// However the catalogue fails, the page says why instead of staying blank, and "Try Again" loads it.
TEST_F(CategoryDetailViewTest, AFailedOrEmptyLoadSaysSoAndTryAgainLoadsThePage)
{
    // Three ways the load can fail. The HTTP 500 case must put its status in the detail text. The
    // other two only need a non-empty detail.
    const std::pair<Fault, QString> faults[] = {
        {Fault{.status = 500}, QStringLiteral("500")},
        {Fault{.cutShort = true}, QString()},
        {Fault{.invalidJson = true}, QString()},
    };
    CategoryDetailView* page = nullptr;
    for (const auto& [fault, reason] : faults) {
        // Each fault is tried on a freshly opened page, so the previous one is popped first.
        if (page)
            host_.pop();
        session_.catalogue.server().setFault(CatalogueSession::path(kByCategory), fault);
        page = open(gaming());
        ASSERT_EVENTUALLY(settled(*page) && page->message()->isVisible(), kWaitMs);
        const QString detail = page->message()->detail();
        EXPECT_TRUE(!detail.isEmpty() && detail.contains(reason)) << detail.toStdString();
        EXPECT_TRUE(page->grid()->keys().isEmpty());
        EXPECT_FALSE(page->loadingMoreRow()->isVisible());
        EXPECT_TRUE(page->message()->actionButton()->isVisible()) << "a way to try again";
        // Only the status failure is shot, after a short wait so the message is laid out.
        if (fault.status) {
            QTest::qWait(50); // the page lays out the message
            saveScreenshot(host_, QStringLiteral("category-failed"));
        }
    }
    session_.catalogue.server().clearFaults();
    // With the faults cleared, Try Again reloads the same page object, which then shows the first
    // 20 cards.
    QTest::mouseClick(page->message()->actionButton(), Qt::LeftButton);
    ASSERT_EVENTUALLY(showsCards(*page), kWaitMs);
    EXPECT_FALSE(page->message()->isVisible());
    EXPECT_EQ(page->grid()->keys().size(), 20);

    // A list that loads empty says so, with nothing to try again.
    CategoryDetailView* empty = open(CategoryNavigationItem::named(987654, QStringLiteral("Empty")));
    ASSERT_EVENTUALLY(settled(*empty) && empty->message()->isVisible(), kWaitMs);
    EXPECT_EQ(empty->message()->title(), QStringLiteral("No wallpapers here yet"));
    EXPECT_FALSE(empty->message()->actionButton()->isVisible());
    QTest::qWait(50);
    saveScreenshot(host_, QStringLiteral("category-empty"));
}

// The statistics that name the asset host fail at start and arrive with the retry series, while
// the page is up.
class CategoryDetailViewBeforeTheHostTest : public CategoryDetailViewTest {
protected:
    void SetUp() override
    {
        // The fault is set before the base SetUp starts the session, so the first statistics
        // request fails with 503 and the store starts without a base URL.
        session_.catalogue.server().setFault(CatalogueSession::path(QStringLiteral("platform-stats")), Fault{.status = 503, .times = 1});
        CategoryDetailViewTest::SetUp();
    }
};

TEST_F(CategoryDetailViewBeforeTheHostTest, CardsOnScreenGetTheirPostersWhenTheHostArrives)
{
    ASSERT_FALSE(session_.store.baseUrl());
    CategoryDetailView* page = open(gaming());
    ASSERT_EVENTUALLY(settled(*page) && !page->grid()->findChildren<PosterCardView*>().isEmpty(), kWaitMs);
    const QList<PosterCardView*> before = page->grid()->findChildren<PosterCardView*>();
    // With no host known, the card's record has no poster address yet.
    EXPECT_FALSE(before.first()->wallpaper().posterUrl) << "no host, no address";

    ASSERT_EVENTUALLY(session_.store.baseUrl().has_value(), kWaitMs);
    ASSERT_EVENTUALLY(showsCards(*page), kWaitMs);
    // The same card widgets stay in the grid. They are updated in place with the new records, not
    // rebuilt.
    EXPECT_EQ(page->grid()->findChildren<PosterCardView*>(), before) << "the same cards, given the new records";
}

} // namespace
