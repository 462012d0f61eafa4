#include "app/AppRootView.h"

#include "app/ShellDefaults.h"
#include "backend/APIService.h"
#include "backend/WallpaperCounterService.h"
#include "foundation/Async.h"
#include "foundation/Clock.h"
#include "foundation/LossNote.h"
#include "foundation/Shared.h"
#include "foundation/UserDefaults.h"
#include "library/LikedWallpapersService.h"
#include "library/WallpaperPlaylistService.h"
#include "menubar/UnsavedChangesQuestion.h"
#include "platform/VideoPlayer.h"
#include "screens/browse/HeroSlideView.h"
#include "screens/browse/HomeHeroCarousel.h"
#include "screens/browse/HomeView.h"
#include "screens/browse/LikedView.h"
#include "screens/detail/FootBarApplyControl.h"
#include "screens/detail/FootBarIconButton.h"
#include "screens/detail/MonitorPickerPopoverContent.h"
#include "screens/detail/PlaylistAddPopoverContent.h"
#include "screens/own/CommunityUploadForm.h"
#include "screens/detail/FullScreenFootBar.h"
#include "screens/detail/FullScreenView.h"
#include "screens/library/AddWallpapersToPlaylistSheet.h"
#include "screens/library/CreatePlaylistCardView.h"
#include "screens/library/CreatePlaylistSheet.h"
#include "screens/library/PlaylistCardPopoverView.h"
#include "screens/library/PlaylistCardView.h"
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
#include "ui/LazyGridView.h"
#include "ui/LazyPage.h"
#include "ui/LossBanner.h"
#include "ui/NavigationHost.h"
#include "ui/Screenshot.h"
#include "ui/SheetHost.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include "PageReach.h"

#include "support/CatalogueSession.h"
#include "support/Eventually.h"
#include "support/FakeDesktopNotifications.h"
#include "support/LossRecords.h"
#include "support/ReviewPicture.h"
#include "support/TestPaths.h"
#include "support/XvfbServer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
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

    // The sizes of the table, and the least the window asks for.
    QList<QSize> sizes() const
    {
        QList<QSize> all;
        for (const int height : kHeights)
            for (const int width : kWidths)
                all.append({width, height});
        const QSize least = root_->minimumSizeHint();
        if (!all.contains(least))
            all.append(least);
        return all;
    }

    // Every control of the page `show` opens (answering its widget, and the strip at the top
    // another widget covers) in reach at every size; pictures of each.
    void expectInReachAtEverySize(const QString& pageName, const std::function<std::pair<QWidget*, int>()>& show)
    {
        for (const QSize size : sizes()) {
            const QString name = QStringLiteral("pages-%1-%2x%3@%4x").arg(pageName).arg(size.width()).arg(size.height())
                .arg(root_->devicePixelRatio());
            SCOPED_TRACE(name.toStdString());
            root_->resize(size);
            QCoreApplication::processEvents();
            const auto [page, topClear] = show();
            ASSERT_NE(page, nullptr);
            // Once the header has come back and what resizes by itself has settled.
            ASSERT_TRUE(QTest::qWaitFor([&] { return page->isVisible() && root_->topBar()->presentation() == 1; }, kHungMs));
            // A page made just now lays out in a few rounds: a wrapping row asks again for its height.
            for (int round = 0; round < 3; ++round) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QCoreApplication::processEvents();
            }
            // As the page first shows at the size, before the checks scroll it.
            savePicture(*page, name);
            if (page->isWindow())
                expectPlaced(*page);
            expectEveryPageControlInReach(*page, [this](const QWidget* control) { return isLeftOut(control); }, topClear, name);
        }
    }

    // The window as the user sees it, with a popover or a dialog (a window of its own) where it
    // lies over it.
    void savePicture(QWidget& page, const QString& name) const
    {
        if (!page.isWindow()) {
            saveScreenshot(*root_, name);
            return;
        }
        const QRect window(root_->mapToGlobal(QPoint()), root_->size());
        const QRect over(page.mapToGlobal(QPoint()), page.size());
        const QRect both = window.united(over);
        QImage picture(both.size() * root_->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(root_->devicePixelRatio());
        picture.fill(Qt::black);
        QPainter painter(&picture);
        painter.drawPixmap(window.topLeft() - both.topLeft(), root_->grab());
        painter.drawPixmap(over.topLeft() - both.topLeft(), page.grab());
        painter.end();
        keepReviewPicture(picture, QStringLiteral("ui-screenshots"), name);
    }

    // A popover opens inside the window it belongs to, whole: nothing of it hangs past an edge. A
    // dialog, which the window manager may place past the window, lies whole on the screen.
    void expectPlaced(const QWidget& over) const
    {
        const bool popover = over.windowType() == Qt::Popup;
        const QRect room = popover ? QRect(root_->mapToGlobal(QPoint()), root_->size()) : over.screen()->availableGeometry();
        const QRect at(over.mapToGlobal(QPoint()), over.size());
        EXPECT_TRUE(room.contains(at)) << (popover ? "the popover" : "the dialog") << " at " << at.x() - room.x() << ','
                                       << at.y() - room.y() << ' ' << at.width() << 'x' << at.height() << " passes the edge of "
                                       << room.width() << 'x' << room.height();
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
        expectInReachAtEverySize(page, [&] { return tab(tabs[page]); });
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

// What opens over the pages, in reach at every size as the pages are: the popovers of the
// full-screen page (the displays and lock screen to set a wallpaper on, the playlists to add it
// to) and of a playlist's card, the playlist sheets (a new one, a playlist's wallpapers), and
// the upload form over a chosen video, and the question a quit asks about changes not saved.
class EveryOverlayTest : public PagesAtLeastSizeTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The hero's wallpapers liked, and the playlists of someone who keeps many: more than a short
    // window holds in a list.
    void fillLibrary()
    {
        const HomeHeroCarousel* hero = root_->tabPage(AppTab::Home)->findChild<HomeView*>()->hero();
        QList<qint64> keys;
        for (int i = 0; i < hero->count(); ++i) {
            const WallpaperModel wallpaper = hero->slide(i)->wallpaper();
            liked_.addWallpaper(wallpaper, true);
            keys.append(*wallpaper.key);
        }
        for (const char* name : {"Forests", "Night Drives", "Oceans", "Cities", "Rain", "Snow", "Space", "Deserts"})
            playlists_.setWallpaperKeys(keys, playlists_.createPlaylist(QString::fromLatin1(name), 300).id);
    }

    WallpaperModel heroWallpaper() const
    {
        return root_->tabPage(AppTab::Home)->findChild<HomeView*>()->hero()->slide(0)->wallpaper();
    }

    // The full-screen page of `wallpaper`, opened as a card opens it.
    FullScreenView* fullScreen(const WallpaperModel& wallpaper)
    {
        root_->context()->setSelectedWallpaper(wallpaper);
        FullScreenView* view = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (view = qobject_cast<FullScreenView*>(root_->navigationHost()->currentPage())); }, kHungMs));
        return view;
    }

    // The popover `open` opens (one left open from the size before closed first): its window.
    static std::pair<QWidget*, int> popover(const std::function<QWidget*()>& open)
    {
        if (QWidget* shown = QApplication::activePopupWidget())
            shown->close();
        QWidget* content = open();
        return {content ? content->window() : nullptr, 0};
    }

    // The card `find` finds in the library's playlist grid, the grid's top brought into the page's
    // view so it makes its first cards.
    template <typename Card>
    Card* playlistCard(const std::function<Card*(const LikedView&)>& find)
    {
        tab(AppTab::Library);
        const LikedView* page = root_->tabPage(AppTab::Library)->findChild<LikedView*>();
        Card* card = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (QWidget* above = page->playlistGrid()->parentWidget(); above; above = above->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(above))
                    area->verticalScrollBar()->setValue(page->playlistGrid()->mapTo(area->widget(), QPoint()).y());
            return (card = find(*page));
        }, kHungMs)) << "no card";
        return card;
    }
    PlaylistCardView* firstPlaylistCard()
    {
        return playlistCard<PlaylistCardView>([](const LikedView& page) { return page.playlistGrid()->findChild<PlaylistCardView*>(); });
    }

    // The sheet of type `Sheet` on top, presented by `present` unless it is up already.
    template <typename Sheet>
    std::pair<QWidget*, int> sheet(const std::function<void()>& present)
    {
        if (!qobject_cast<Sheet*>(root_->sheetHost()->sheet()))
            present();
        Sheet* shown = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (shown = qobject_cast<Sheet*>(root_->sheetHost()->sheet())); }, kHungMs));
        return {shown, HeaderRow::kReservedHeight};
    }

    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

    WallpaperPlaylistService playlists_{defaults_, Clock::system()};
    Shared<WallpaperPlaylistService>::Override playlistsOverride_{playlists_};
    WallpaperCounterService counter_{session_.api()};
    LikedWallpapersService liked_{defaults_, playlists_, counter_};
    Shared<LikedWallpapersService>::Override likedOverride_{liked_};
    QTemporaryDir chosen_;
};

TEST_P(EveryOverlayTest, EveryControlIsInReachAtEverySize)
{
    open();
    fillLibrary();
    const QString overlay = QString::fromLatin1(GetParam());
    if (overlay == u"set-wallpaper") {
        FootBarApplyControl* apply = fullScreen(heroWallpaper())->footBar()->applyControl();
        expectInReachAtEverySize(overlay, [&] {
            return popover([&]() -> QWidget* {
                click(apply);
                return apply->picker();
            });
        });
    } else if (overlay == u"add-to-playlist") {
        FullScreenFootBar* bar = fullScreen(heroWallpaper())->footBar();
        expectInReachAtEverySize(overlay, [&] {
            return popover([&]() -> QWidget* {
                click(bar->playlistButton());
                return bar->playlistPopover();
            });
        });
    } else if (overlay == u"playlist-menu") {
        expectInReachAtEverySize(overlay, [&] {
            return popover([&]() -> QWidget* {
                PlaylistCardView* card = firstPlaylistCard();
                card->openPopover();
                return card->popoverView();
            });
        });
    } else if (overlay == u"new-playlist") {
        expectInReachAtEverySize(overlay, [&] {
            return sheet<CreatePlaylistSheet>([&] {
                click(playlistCard<CreatePlaylistCardView>([](const LikedView& page) { return page.createCard(); }));
            });
        });
    } else if (overlay == u"playlist-wallpapers") {
        expectInReachAtEverySize(overlay, [&] {
            // As the user asks for it: "Add wallpapers" in the card's popover.
            return sheet<AddWallpapersToPlaylistSheet>([&] {
                PlaylistCardView* card = firstPlaylistCard();
                card->openPopover();
                click(card->popoverView()->addWallpapersButton());
            });
        });
    } else if (overlay == u"quit-question") {
        // A quit while the disk refuses changes: the question over the main window, asked anew at
        // each size as a quit asks it.
        std::unique_ptr<UnsavedChangesQuestion> question;
        expectInReachAtEverySize(overlay, [&]() -> std::pair<QWidget*, int> {
            question = std::make_unique<UnsavedChangesQuestion>(root_.get(), QStringLiteral("the disk is full"), 5);
            question->open();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(question.get(), kExposeMs));
            return {question.get(), 0};
        });
    } else if (overlay == u"upload-form") {
        // A video the user chose for the community, as the Upload tab hands it over.
        ASSERT_TRUE(chosen_.isValid());
        WallpaperModel candidate = heroWallpaper();
        const QString video = chosen_.filePath(QStringLiteral("Night Drive.mp4"));
        const QDir media(TestPaths::sampleMediaFolder() + QLatin1Char('/') + QString::number(*candidate.key));
        ASSERT_TRUE(QFile::copy(media.filePath(media.entryList({QStringLiteral("master-*.mp4")}).value(0)), video));
        candidate.key.reset();
        candidate.category = QStringLiteral("Custom");
        candidate.title = QStringLiteral("Night Drive");
        candidate.masterUrl = QUrl::fromLocalFile(video);
        FullScreenView* view = fullScreen(candidate);
        ASSERT_NE(view->uploadForm(), nullptr);
        expectInReachAtEverySize(overlay, [&]() -> std::pair<QWidget*, int> { return {view->uploadForm(), 0}; });
    }
}

INSTANTIATE_TEST_SUITE_P(Overlays, EveryOverlayTest,
    ::testing::Values("set-wallpaper", "add-to-playlist", "playlist-menu", "new-playlist", "playlist-wallpapers", "upload-form",
        "quit-question"),
    [](const ::testing::TestParamInfo<const char*>& overlay) {
        std::string name(overlay.param);
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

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
    startTestChild(child, environment, QStringLiteral("Pages/EveryPageTest.*:Overlays/EveryOverlayTest.*:PagesAtLeastSizeTest.*"));
    ASSERT_TRUE(child.waitForFinished(kHungMs * 4)) << "hung";
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 17 tests.")) << output.toStdString();
}

} // namespace
