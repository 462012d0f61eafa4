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
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include "PageReach.h"
#include "PagesFixture.h"

#include "support/CatalogueSession.h"
#include "support/Eventually.h"
#include "support/FakeDesktopNotifications.h"
#include "support/LossRecords.h"
#include "support/XvfbServer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScrollArea>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The table on Qt's offscreen platform, the window sized by the program.
class PagesAtLeastSizeTest : public PagesFixture {};

TEST_F(PagesAtLeastSizeTest, TheLeastSizeIsModestEnoughForATile)
{
    open();
    const QSize least = root_->minimumSizeHint();
    EXPECT_LE(least.width(), kPageWidths.first()) << "a tile beside two others on a 900-wide output is narrower";
    EXPECT_LE(least.height(), kPageHeights.first());
}

class EveryPageTest : public PagesAtLeastSizeTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EveryPageTest, EveryControlIsInReachAtEverySize)
{
    open();
    expectPageInReach(QString::fromLatin1(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Pages, EveryPageTest,
    ::testing::ValuesIn(kPageNames),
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
