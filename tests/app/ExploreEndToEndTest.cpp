/*
 * Drives the whole main window over the sample catalogue: it clicks the Explore tab, waits for its
 * rows and posters, opens a category from a chip and a section from its heading, and returns to
 * the root page each time. postersShown is the readiness check used before each screenshot. At the
 * end the test waits for poster fetches and the global thread pool to finish, so no work outlives
 * the session and the catalogue.
 */
#include "app/AppRootView.h"
#include "engine/WallpaperImageLoader.h"
#include "screens/browse/BrowseSession.h"
#include "screens/browse/CategoryDetailView.h"
#include "screens/browse/ExploreFilterChips.h"
#include "screens/browse/ExploreView.h"
#include "screens/browse/HomeGridSection.h"
#include "screens/browse/SectionTitleComponent.h"
#include "support/Eventually.h"
#include "ui/BackButton.h"
#include "ui/FilterChip.h"
#include "ui/FilterChipsRow.h"
#include "ui/LazyGridView.h"
#include "ui/NavigationHost.h"
#include "ui/PosterCardView.h"
#include "ui/Screenshot.h"
#include "ui/Theme.h"
#include "ui/TopNavigationBar.h"

#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {
constexpr int kWaitMs = 20'000;

// Visible cards must all have their poster and hidden cards are ignored; a page with no cards yet
// counts as not shown, so a wait cannot pass before the grid fills.
bool postersShown(const QWidget& page)
{
    const QList<PosterCardView*> cards = page.findChildren<PosterCardView*>();
    return !cards.isEmpty() && std::all_of(cards.begin(), cards.end(), [](const PosterCardView* card) {
        return card->hasPoster() || !card->isVisible();
    });
}

// The main window's root view over the sample catalogue: the Explore tab shows the catalogue's
// rows, and a chip or a section title pushes its category page, which lists the category and
// goes back.
TEST(ExploreEndToEndTest, TheExploreTabOpensCategoryPagesAndComesBack)
{
    BrowseSession session;
    ASSERT_TRUE(session.catalogue.isRunning());
    session.start();
    AppRootView root;
    root.setPalette(Theme::palette());
    root.resize(1280, 800);
    root.show();
    QTest::mouseClick(root.tabBar(), Qt::LeftButton, {}, root.tabBar()->tabRect(AppTab::Explore).center().toPoint());
    auto* explore = root.tabPage(AppTab::Explore)->findChild<ExploreView*>();
    ASSERT_NE(explore, nullptr);
    ASSERT_EVENTUALLY(explore->sectionGrids().size() == 3 && postersShown(*explore), kWaitMs);
    saveScreenshot(root, QStringLiteral("app-explore-tab"));

    QTest::mouseClick(explore->chips()->categoryRow()->chip(QStringLiteral("Space")), Qt::LeftButton);
    auto* space = qobject_cast<CategoryDetailView*>(root.navigationHost()->currentPage());
    ASSERT_NE(space, nullptr);
    ASSERT_EVENTUALLY(!space->grid()->keys().isEmpty() && postersShown(*space), kWaitMs);
    EXPECT_EQ(space->controller()->wallpapers().first().category, QStringLiteral("Space"));
    saveScreenshot(root, QStringLiteral("app-category-page"));
    QTest::mouseClick(space->backButton(), Qt::LeftButton);
    // Runs pending deferred deletions at once, so any page removed by the back button is gone
    // before the depth is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(root.navigationHost()->depth(), 1);

    SectionTitleComponent* latest = explore->sectionGrids().first()->heading();
    // Clicks the centre of the title's hit rect rather than the heading's centre, which may not
    // fall on the title.
    QTest::mouseClick(latest, Qt::LeftButton, {}, latest->titleHitRect().center());
    auto* section = qobject_cast<CategoryDetailView*>(root.navigationHost()->currentPage());
    ASSERT_NE(section, nullptr);
    // The section page gets its wallpapers from the row without waiting, so the count of 6 is
    // checked at once instead of waited for.
    EXPECT_EQ(section->grid()->keys().size(), 6) << "the row's wallpapers show at once";
    EXPECT_EQ(section->controller()->caption(), QStringLiteral("SECTION"));

    root.navigationHost()->popToRoot();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Poster fetches of the pages end before the catalogue does.
    EXPECT_TRUE(WallpaperImageLoader::endLoads(kHungMs)) << "a poster fetch still runs";
    QThreadPool::globalInstance()->waitForDone();
}

} // namespace
