#include "app/AppRootView.h"
#include "engine/ApplyToast.h"
#include "engine/CoveredWallpaperNotice.h"
#include "engine/HomeScreenWallpaperEngine.h"
#include "engine/WallpaperApplyService.h"
#include "foundation/UserDefaults.h"
#include "library/WallpaperPlaylistService.h"
#include "platform/LiveWallpaperSupport.h"
#include "platform/QtScreens.h"
#include "screens/browse/ExploreHero.h"
#include "screens/browse/ExploreView.h"
#include "screens/browse/HeroSlideView.h"
#include "screens/browse/HeroThumbnailRow.h"
#include "screens/browse/HomeHeroCarousel.h"
#include "screens/browse/HomeView.h"
#include "screens/browse/LikedView.h"
#include "screens/detail/FootBarApplyControl.h"
#include "screens/detail/FootBarIconButton.h"
#include "screens/detail/FullScreenFootBar.h"
#include "screens/detail/FullScreenHero.h"
#include "screens/detail/FullScreenView.h"
#include "screens/detail/PreviewSourceChain.h"
#include "screens/library/PlaylistCardView.h"
#include "screens/search/DebouncedSearch.h"
#include "screens/search/SearchOverlayHost.h"
#include "screens/search/SearchOverlaySearchBox.h"
#include "screens/search/SearchOverlayView.h"
#include "screens/settings/CommunityButton.h"
#include "screens/settings/LinkText.h"
#include "screens/settings/SettingsView.h"
#include "screens/sheets/OnboardingPrimaryButton.h"
#include "screens/sheets/OnboardingSheet.h"
#include "state/NotificationManager.h"
#include "state/OnboardingSheetState.h"
#include "support/Eventually.h"
#include "support/FakeLiveWallpaperSupport.h"
#include "support/HeadlessSway.h"
#include "support/HeroAtRest.h"
#include "support/ImageCompare.h"
#include "support/ReturningUserShell.h"
#include "support/ReviewPicture.h"
#include "support/TestPaths.h"
#include "support/VideosHeld.h"
#include "support/XvfbServer.h"
#include "ui/BrowseContext.h"
#include "ui/CachedAsyncImage.h"
#include "ui/CoveredWallpaperLine.h"
#include "ui/FilterChip.h"
#include "ui/HeaderRow.h"
#include "ui/LazyGridView.h"
#include "ui/LabelButton.h"
#include "ui/LikeButton.h"
#include "ui/LoopingVideo.h"
#include "ui/NavIconButton.h"
#include "ui/NotificationToast.h"
#include "ui/NotificationToastOverlay.h"
#include "ui/ScreenMessageView.h"
#include "ui/SheetHost.h"
#include "ui/SheetScrollIndicator.h"
#include "ui/SymbolButton.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"
#include "ui/ToggleSwitch.h"
#include "ui/TopNavigationBar.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int kWaitMs = 180'000;
constexpr char kChildVariable[] = "QUORVELLE_WINDOW_SIZES_CHILD";
const QString kOutput = QStringLiteral("HEADLESS-1");

bool onWayland() { return QGuiApplication::platformName() == QLatin1String("wayland"); }

QString sizeName(QSize size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }

// Sway tiles the window over the whole output, so there the output takes the size.
bool giveSize(AppRootView& root, QSize size)
{
    if (onWayland()) {
        if (!HeadlessSway::swaymsg({QStringLiteral("output"), kOutput, QStringLiteral("resolution"), sizeName(size)}))
            return false;
    } else {
        root.resize(size);
    }
    return QTest::qWaitFor([&] { return root.size() == size; }, kWaitMs);
}

// What the display shows of the window: the compositor's output, or the X server's window.
QImage shown(const AppRootView& root)
{
    if (onWayland())
        return HeadlessSway::grab(kOutput);
    return root.screen()->grabWindow(root.winId()).toImage();
}

// Once the display shows what the window drew (alike, not equal: a fade or a loading wheel may
// still move), in the whole and in each of `changed` at full detail, the picture is kept beside the
// test program for a reviewer.
// A picture with fewer `colours` than that is taken for a blank screen.
void picture(AppRootView& root, const QString& state, QSize size, const QList<QRect>& changed = {}, int colours = 40)
{
    const VideosHeld still(root);
    // The display counts device pixels.
    const int ratio = qRound(root.devicePixelRatioF());
    QImage display;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        display = shown(root);
        const QImage drawn = root.grab().toImage();
        if (display.size() != size * ratio || meanChannelDifference(display, drawn) >= 12.0)
            return false;
        return std::all_of(changed.begin(), changed.end(), [&](const QRect& part) {
            if (part.isEmpty())
                return true;
            const QRect pixels(part.topLeft() * ratio, part.size() * ratio);
            return meanChannelDifference(display.copy(pixels), drawn.copy(pixels), pixels.size()) < 8.0;
        });
    }, kWaitMs)) << "the display never showed " << state.toStdString();
    const QString scale = ratio > 1 ? QStringLiteral("%1x-").arg(ratio) : QString();
    EXPECT_TRUE(keepReviewPicture(display, QStringLiteral("ui-screenshots"),
        (onWayland() ? QStringLiteral("wayland-") : QStringLiteral("x11-")) + scale + state + u'-' + sizeName(size)))
        << "the picture of " << state.toStdString() << " could not be saved";
    EXPECT_GT(sampledColours(display), colours) << state.toStdString() << " looks blank";
}

QRect in(const QWidget& root, const QWidget* widget) { return {widget->mapTo(&root, QPoint()), widget->size()}; }

// Neither of `controls` is covered by `cover`, and each lies whole in the window.
void expectReachable(const AppRootView& root, const QList<const QWidget*>& controls, QRect cover)
{
    for (const QWidget* control : controls) {
        ASSERT_TRUE(control);
        const QRect at = in(root, control);
        EXPECT_TRUE(root.rect().contains(at)) << control->metaObject()->className();
        EXPECT_FALSE(at.intersects(cover)) << control->metaObject()->className();
    }
}

void homeHero(AppRootView& root, QSize size)
{
    auto* home = root.tabPage(AppTab::Home)->findChild<HomeView*>();
    ASSERT_TRUE(home);
    HomeHeroCarousel* hero = home->hero();
    HeroThumbnailRow* row = home->thumbnails();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // A slide turning to the next (every 7 s) stands beside the hero until it has turned.
        if (root.topBar()->presentation() != 1 || hero->height() != size.height())
            return false;
        for (int i = 0; i < hero->count(); ++i)
            if (!row->hasPicture(i))
                return false;
        const HeroSlideView* slide = HeroAtRest::slide(hero);
        return slide && (slide->hasPoster() || slide->isVideoReady());
    }, kWaitMs)) << "the hero never got its pictures";
    const HeroSlideView* slide = HeroAtRest::slide(hero);
    expectReachable(root, {slide->viewButton(), slide->likeButton()}, in(root, row));
    // The header row comes down once the start-up screen has gone.
    picture(root, QStringLiteral("home"), size, {in(root, root.topBar()), in(root, row)});
}

// The header's controls, which nothing may lie over.
QList<const QWidget*> headerControls(const AppRootView& root)
{
    QList<const QWidget*> controls{root.tabBar()};
    for (const NavIconButton* button : root.topBar()->findChildren<NavIconButton*>())
        if (button->isVisibleTo(root.topBar()))
            controls.append(button);
    return controls;
}

// As long as the notice an apply under swaybg ends with.
const QString kLongToast = QStringLiteral("A wallpaper program started before Quorvelle (swaybg) covers the live "
    "wallpaper: sway draws the background it got first on top. Set the picture with sway's own \"output * bg\" line "
    "instead of an \"exec swaybg\" line in the sway configuration, then log in again.");

// A toast taller than the room above the hero's row wraps wider or rests aside, never over the header.
void homeLongToast(AppRootView& root, QSize size)
{
    NotificationToastOverlay* overlay = root.findChild<NotificationToastOverlay*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(overlay);
    NotificationManager& toasts = NotificationManager::shared();
    toasts.show(QString(), kLongToast, QImage(), 1.0, false);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const NotificationToast* card = overlay->toast();
        return card->isVisible() && card->geometry() == overlay->restingGeometry() && card->opacity() == 1;
    }, kWaitMs)) << "the toast never came to rest";
    const QRect card = overlay->toast()->geometry();
    expectReachable(root, headerControls(root), card);
    EXPECT_TRUE(root.rect().contains(card));
    picture(root, QStringLiteral("home-long-toast"), size, {card, in(root, root.topBar())});
    toasts.hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay->toast()->isVisible(); }, kWaitMs));
}

// A wallpaper put on a desktop that hides it: Home and Settings say why and what to change until
// the user dismisses it; Home at the top of the page, Settings below its logo, whole in the window
// once scrolled to, clear of the header.
void coveredWallpaper(AppRootView& root, QSize size, HomeScreenWallpaperEngine& engine, const CoveredWallpaperNotice& notice)
{
    engine.start(QUrl::fromLocalFile(TestPaths::dataFile(QStringLiteral("loop-320x180.mp4"))), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notice.text().isEmpty(); }, kWaitMs)) << "the hidden wallpaper was never told";
    auto* home = root.tabPage(AppTab::Home)->findChild<HomeView*>();
    ASSERT_TRUE(home);
    CoveredWallpaperLine* line = home->coveredLine();
    // A slide turning to the next stands beside the hero until it has turned.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return line->isVisible() && line->textLabel()->text() == notice.text() && HeroAtRest::slide(home->hero());
    }, kWaitMs));
    // Whole in the window at the top of Home, clear of the header's controls and the hero's.
    expectReachable(root, {line->textLabel(), line->dismissButton()}, QRect());
    expectReachable(root, headerControls(root), in(root, line));
    const HeroSlideView* slide = HeroAtRest::slide(home->hero());
    ASSERT_TRUE(slide);
    expectReachable(root, {slide->viewButton(), slide->likeButton()}, in(root, line));
    // Its text below the line, or, where the window is too short for both, not drawn under it.
    const QRect text = slide->drawnText().translated(slide->mapTo(&root, QPoint())).toAlignedRect();
    EXPECT_FALSE(text.intersects(in(root, line))) << "the hero's text shows beside the line";
    picture(root, QStringLiteral("home-covered-wallpaper"), size, {in(root, line)});

    // A toast as long as the line's own words rests clear of its words and Dismiss, and of the
    // header's controls.
    NotificationToastOverlay* overlay = root.findChild<NotificationToastOverlay*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(overlay);
    NotificationManager& toasts = NotificationManager::shared();
    toasts.show(QString(), kLongToast, QImage(), 1.0, false);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const NotificationToast* card = overlay->toast();
        return card->isVisible() && card->geometry() == overlay->restingGeometry() && card->opacity() == 1;
    }, kWaitMs)) << "the toast never came to rest";
    const QRect card = overlay->toast()->geometry();
    EXPECT_FALSE(card.intersects(in(root, line))) << "the toast lies over the hidden-wallpaper line";
    expectReachable(root, {line->textLabel(), line->dismissButton()}, card);
    expectReachable(root, headerControls(root), card);
    EXPECT_TRUE(root.rect().contains(card));
    picture(root, QStringLiteral("home-covered-wallpaper-toast"), size, {card, in(root, line)});
    toasts.hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay->toast()->isVisible(); }, kWaitMs));

    root.setSelectedTab(AppTab::Settings);
    CoveredWallpaperLine* settingsLine = root.tabPage(AppTab::Settings)->findChild<CoveredWallpaperLine*>();
    ASSERT_TRUE(settingsLine);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settingsLine->isVisible() && root.tabBar()->capsuleOpacity(AppTab::Home) == 0; }, kWaitMs));
    auto* area = qobject_cast<QScrollArea*>(root.tabPage(AppTab::Settings));
    ASSERT_TRUE(area);
    area->verticalScrollBar()->setValue(0);
    area->ensureWidgetVisible(settingsLine, 0, HeaderRow::kReservedHeight);
    expectReachable(root, {settingsLine->textLabel(), settingsLine->dismissButton()}, QRect());
    expectReachable(root, headerControls(root), in(root, settingsLine));
    // Grey and amber text on the dark page.
    picture(root, QStringLiteral("settings-covered-wallpaper"), size, {in(root, settingsLine)}, 16);
    QTest::mouseClick(settingsLine->dismissButton(), Qt::LeftButton, {}, settingsLine->dismissButton()->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !settingsLine->isVisible() && !line->isVisibleTo(home); }, kWaitMs))
        << "dismissed on one page, the line stays on another";
    root.setSelectedTab(AppTab::Home);
    engine.stopAll();
}

// The Explore page's title lies below the header's tabs at every size and scale.
void explorePage(AppRootView& root, QSize size)
{
    root.setSelectedTab(AppTab::Explore);
    ExploreView* view = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QWidget* page = root.tabPage(AppTab::Explore);
        view = qobject_cast<ExploreView*>(page) ? qobject_cast<ExploreView*>(page) : page->findChild<ExploreView*>();
        return view && view->isVisible() && root.tabBar()->capsuleOpacity(AppTab::Home) == 0;
    }, kWaitMs)) << "the Explore page never showed";
    const QRect heading = in(root, view->hero()->heading());
    EXPECT_FALSE(heading.intersects(in(root, root.tabBar()))) << "the title lies under the tabs at " << heading.y();
    EXPECT_TRUE(root.rect().contains(heading));
    // The filter chips wrap within the window's width.
    for (const FilterChip* chip : view->findChildren<FilterChip*>()) {
        if (!chip->isVisible())
            continue;
        EXPECT_LE(in(root, chip).right(), root.rect().right()) << chip->title().toStdString();
    }
    picture(root, QStringLiteral("explore"), size, {heading, in(root, root.tabBar())});
    root.setSelectedTab(AppTab::Home);
}

// A playlist's long name on its card: broken only between words, a word too long for the card
// ended with an ellipsis, nothing beyond the card.
void libraryPlaylist(AppRootView& root, QSize size, const WallpaperPlaylist& playlist)
{
    root.setSelectedTab(AppTab::Library);
    PlaylistCardView* card = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const LikedView* page = root.tabPage(AppTab::Library)->findChild<LikedView*>();
        card = page ? qobject_cast<PlaylistCardView*>(page->playlistGrid()->cellForKey(playlist.id)) : nullptr;
        return card && card->isVisible() && card->width() > 0;
    }, kWaitMs)) << "the playlist's card never showed";
    const QStringList words = playlist.name.split(u' ');
    const QStringList lines = card->shownName().split(u'\n');
    qsizetype next = 0;
    for (const QString& shown : lines)
        for (const QString& word : shown.split(u' ')) {
            ASSERT_LT(next, words.size());
            if (word.endsWith(QChar(0x2026))) {
                EXPECT_TRUE(words[next].startsWith(word.chopped(1)) && &shown == &lines.back()) << word.toStdString();
            } else {
                EXPECT_EQ(word, words[next]) << "a word broken inside";
            }
            ++next;
        }
    EXPECT_LE(lines.size() * QFontMetrics(Theme::systemFont(PlaylistCardView::kNameSize, QFont::DemiBold)).lineSpacing(), card->height());
    // The page is dark around the one card's picture.
    picture(root, QStringLiteral("library-long-playlist-name"), size, {in(root, card)}, 16);
    root.setSelectedTab(AppTab::Home);
}

void searchWithoutResults(AppRootView& root, QSize size)
{
    root.setSearchPresented(true);
    auto* host = qobject_cast<SearchOverlayHost*>(root.searchOverlay());
    ASSERT_TRUE(host);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->view() && host->view()->isVisible(); }, kWaitMs));
    SearchOverlayView* view = host->view();
    view->searchBox()->setText(QStringLiteral("nothing like this"));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return view->search().outcome() == DebouncedSearch::Outcome::NoResults && !host->graphicsEffect();
    }, kWaitMs)) << "the search never settled";
    EXPECT_FALSE(view->scrollArea()->verticalScrollBar()->isVisible());
    picture(root, QStringLiteral("search-no-results"), size, {in(root, view->message())});
    // Escape leaves the query behind.
    view->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host->view() && !host->graphicsEffect(); }, kWaitMs));
}

void fullScreenToasts(AppRootView& root, QSize size)
{
    auto* home = root.tabPage(AppTab::Home)->findChild<HomeView*>();
    ASSERT_TRUE(home && home->hero()->count() > 0);
    root.context()->setSelectedWallpaper(home->hero()->slide(0)->wallpaper());
    FullScreenView* view = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        view = qobject_cast<FullScreenView*>(root.wallpaperDestination());
        return view && view->isVisible();
    }, kWaitMs)) << "the full-screen page never opened";
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hero()->poster()->hasImage(); }, kWaitMs)) << "no poster";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->preview()->isLoading(); }, kWaitMs)) << "no video";
    FullScreenFootBar* bar = view->footBar();
    ASSERT_TRUE(bar);
    auto* overlay = root.findChild<NotificationToastOverlay*>();
    ASSERT_TRUE(overlay);
    NotificationManager& toasts = NotificationManager::shared();
    const QList<const QWidget*> controls{bar->backButton(), bar->shareButton(), bar->playlistButton(), bar->likeButton(),
        bar->applyControl(), view->reportButton()};
    const auto atRest = [&] {
        const NotificationToast* card = overlay->toast();
        return card->isVisible() && card->geometry() == overlay->restingGeometry() && card->opacity() == 1;
    };

    // An apply under way, then one ended where the desktop draws no live wallpaper, as the apply
    // leaves the foot bar and the toast.
    const QImage thumbnail = view->hero()->poster()->image();
    bar->setApplying(ApplyToast::Stage::downloading);
    toasts.show(QString(), WallpaperApplyService::downloadingMessage(), thumbnail, 0.45, true);
    ASSERT_TRUE(QTest::qWaitFor(atRest, kWaitMs));
    expectReachable(root, controls, overlay->toast()->geometry());
    picture(root, QStringLiteral("fullscreen-apply-toast"), size, {overlay->toast()->geometry(), in(root, bar)});

    bar->setApplying(std::nullopt);
    bar->setWallpaperApplied(true);
    toasts.show(QString(), WallpaperApplyService::stillPictureNotice(), thumbnail, 1.0, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.message() == WallpaperApplyService::stillPictureNotice() && atRest(); }, kWaitMs));
    EXPECT_EQ(bar->applyControl()->label(), QStringLiteral("Remove Wallpaper"));
    expectReachable(root, controls, overlay->toast()->geometry());
    // With its widest label, the bar's last control still ends inside the bar.
    EXPECT_TRUE(bar->rect().contains(bar->applyControl()->geometry())) << "the apply control runs past the bar's end";
    picture(root, QStringLiteral("fullscreen-no-live-wallpaper"), size, {overlay->toast()->geometry(), in(root, bar)});

    toasts.hide();
    root.context()->setSelectedWallpaper(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root.wallpaperDestination() && !overlay->toast()->isVisible(); }, kWaitMs));
}

// Settings at the top of its page and at its end: the terms links never lie over a line of the
// column (at a narrow window they wait below it), and at the end they are in the window.
void settingsPage(AppRootView& root, QSize size)
{
    root.setSelectedTab(AppTab::Settings);
    SettingsView* page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        page = root.tabPage(AppTab::Settings)->findChild<SettingsView*>();
        return page && page->isVisible() && page->updateLink()->height() > 0
            && root.tabBar()->capsuleOpacity(AppTab::Home) == 0;
    }, kWaitMs)) << "the settings page never showed";
    auto* area = qobject_cast<QScrollArea*>(root.tabPage(AppTab::Settings));
    const QList<const QWidget*> lines{page->updateLink(), page->discordButton(), page->startOnLoginSwitch(),
        page->lockScreenSwitch(), page->trashButton(), page->cacheLabel()};
    const QList<const QWidget*> links{page->termsLink(), page->privacyLink()};
    for (const bool atTheEnd : {false, true}) {
        if (area)
            area->verticalScrollBar()->setValue(atTheEnd ? area->verticalScrollBar()->maximum() : 0);
        QCoreApplication::processEvents();
        for (const QWidget* link : links)
            for (const QWidget* line : lines)
                EXPECT_FALSE(in(root, link).intersects(in(root, line))) << "a link over a " << line->metaObject()->className();
        if (atTheEnd)
            expectReachable(root, links, QRect());
        QList<QRect> shown;
        for (const QWidget* line : {page->updateLink(), page->termsLink()})
            if (root.rect().contains(in(root, line)))
                shown.append(in(root, line));
        // The page's end is grey text on the dark background, without the logo's colours.
        picture(root, atTheEnd ? QStringLiteral("settings-end") : QStringLiteral("settings"), size, shown, 16);
    }
    root.setSelectedTab(AppTab::Home);
}

// The welcome sheet as a first launch offers it: every line at its full height, none over
// another, and its button reached in the window (a sheet taller than the window scrolls to it).
void welcomeSheet(AppRootView& root, QSize size)
{
    OnboardingSheetState::shared().setPresented(true);
    OnboardingSheet* sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        sheet = qobject_cast<OnboardingSheet*>(root.sheetHost()->sheet());
        return sheet && sheet->isVisible();
    }, kWaitMs)) << "the welcome sheet never showed";
    QList<QRect> placed;
    for (const QLabel* line : sheet->findChildren<QLabel*>()) {
        if (!line->isVisible() || line->text().isEmpty())
            continue;
        const int wanted = line->hasHeightForWidth() ? line->heightForWidth(line->width()) : line->sizeHint().height();
        EXPECT_GE(line->height(), wanted) << "squeezed: " << line->text().toStdString();
        for (const QRect& other : placed)
            EXPECT_FALSE(other.intersects(in(root, line))) << "over another line: " << line->text().toStdString();
        placed.append(in(root, line));
    }
    // A button below the window: the sheet shows that it scrolls.
    if (!root.rect().contains(in(root, sheet->primaryButton()))) {
        const SheetScrollIndicator* bar = root.sheetHost()->scrollIndicator();
        EXPECT_TRUE(bar->isVisible()) << "the button lies below the window and nothing shows that the sheet scrolls";
        expectReachable(root, {bar}, QRect());
        picture(root, QStringLiteral("welcome-top"), size, {in(root, bar)});
    }
    // The wheel brings the button into a window shorter than the sheet, as far as it goes.
    for (int notch = 0; notch < 20 && !root.rect().contains(in(root, sheet->primaryButton())); ++notch) {
        const QPointF middle = QRectF(root.rect()).center();
        QWheelEvent down(middle, root.mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(root.sheetHost(), &down);
    }
    expectReachable(root, {sheet->primaryButton()}, QRect());
    picture(root, QStringLiteral("welcome"), size, {in(root, sheet->primaryButton())});
    OnboardingSheetState::shared().setPresented(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root.sheetHost()->isVisible(); }, kWaitMs));
}

// The window's half: the real root view at each size, on the display the platform gives. At
// twice the scale, the windows a 1080p screen gives (695 × 434 and 691 × 432), where the hero's
// row and the search's scroll bar covered what the user reaches and the welcome sheet was squeezed.
void pictureEverySize()
{
    // The stock bar would take the top of the output: the window gets the whole size.
    if (onWayland()) {
        ASSERT_TRUE(HeadlessSway::giveWindowsTheFirstOutput());
    }
    const ReturningUserShell shell;
    // Under sway, the session's own word on what covers the video (an "exec swaybg" line of the
    // configuration); on X11, where nothing covers it, a stand-in for it.
    FakeLiveWallpaperSupport stand(true, kLongToast);
    std::optional<Shared<LiveWallpaperSupport>::Override> standOverride;
    if (!onWayland())
        standOverride.emplace(stand);
    QtScreens screens;
    UserDefaults desktopDefaults(QStringLiteral("pictures"), UserDefaults::Storage::InMemory);
    HomeScreenWallpaperEngine engine(screens, desktopDefaults);
    CoveredWallpaperNotice notice(engine, LiveWallpaperSupport::shared());
    Shared<CoveredWallpaperNotice>::Override noticeOverride(notice);
    const WallpaperPlaylist playlist = WallpaperPlaylistService::shared().createPlaylist(
        QStringLiteral("Supercalifragilisticexpialidocious Evenings by the Northern Sea"), 300);
    AppRootView root;
    // The window's own menu, as where no tray shows: its button takes the header's room too.
    QMenu windowMenu;
    root.setWindowMenu(&windowMenu);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root, kExposeMs));
    const bool doubled = root.devicePixelRatioF() == 2;
    const QList<QSize> sizes = doubled ? QList<QSize>{{695, 434}, {691, 432}} : QList<QSize>{{640, 400}, {922, 576}, {1920, 1080}};
    for (const QSize size : sizes) {
        SCOPED_TRACE(sizeName(size).toStdString());
        ASSERT_TRUE(giveSize(root, size)) << "the window is " << root.width() << 'x' << root.height();
        homeHero(root, size);
        homeLongToast(root, size);
        coveredWallpaper(root, size, engine, notice);
        explorePage(root, size);
        searchWithoutResults(root, size);
        settingsPage(root, size);
        libraryPlaylist(root, size, playlist);
        welcomeSheet(root, size);
        if (!doubled)
            fullScreenToasts(root, size);
    }
}

// Each case runs the window's half in a child on its display: three sizes of pictures take one to
// two and a half minutes on a quiet machine, over five beside a loaded one (sway's, at load 19), and
// over eleven beside stress-ng --cpu 32 and seven other tests (load 55); only a hung child takes 20.
constexpr int kChildMs = 1'200'000;

// Home's hero, the search with nothing found, Settings, the welcome sheet and the full-screen
// page under its apply toasts, at the smallest, the default and a full-HD window, as the X
// server shows them: no toast or row covers a control, and every picture is kept for a reviewer.
TEST(WindowSizesPicturesTest, OnX11)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return pictureEverySize();
    XvfbServer display;
    ASSERT_TRUE(display.isRunning()) << "needs Xvfb (scripts/setup installs it)";
    const ChildTestRun run = rerunCurrentTestOn(display.environment(), kChildVariable, kChildMs);
    EXPECT_TRUE(run.passed()) << run.output.toStdString();
}

// The hero, the search, Settings and the welcome sheet at twice the scale, in the windows a
// 1080p screen gives.
TEST(WindowSizesPicturesTest, OnX11AtTwiceTheScale)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return pictureEverySize();
    XvfbServer display;
    ASSERT_TRUE(display.isRunning()) << "needs Xvfb (scripts/setup installs it)";
    QProcessEnvironment doubled = display.environment();
    doubled.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    const ChildTestRun run = rerunCurrentTestOn(doubled, kChildVariable, kChildMs);
    EXPECT_TRUE(run.passed()) << run.output.toStdString();
}

// On the stock configuration, a wallpaper program of the user's own started before the program
// (an "exec swaybg" line): sway draws its picture over the live wallpaper, as for a user who
// started it at login.
bool coverWithAnotherBackground(const HeadlessSway& sway)
{
    const QProcessEnvironment environment = sway.environment();
    for (const char* name : {"WAYLAND_DISPLAY", "SWAYSOCK"})
        qputenv(name, environment.value(QLatin1String(name)).toUtf8());
    QImage green(640, 360, QImage::Format_RGB32);
    green.fill(QColor(0x2e, 0x7d, 0x32));
    const bool started = HeadlessSway::swaymsg({QStringLiteral("exec"), QStringLiteral("swaybg -c '#2e7d32'")});
    // sway 1.7 draws the newest background lowest: its own, started again, goes below that one.
    const bool drawn = started && QTest::qWaitFor([&] {
        return HeadlessSway::swaymsg({QStringLiteral("output"), QStringLiteral("*"), QStringLiteral("bg"),
                   QStringLiteral("/usr/share/backgrounds/sway/Sway_Wallpaper_Blue_1920x1080.png"), QStringLiteral("fill")})
            && QTest::qWaitFor([&] { return meanChannelDifference(HeadlessSway::grab(QStringLiteral("HEADLESS-1")), green) < 12.0; }, 1000);
    }, kWaitMs);
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("SWAYSOCK");
    return drawn;
}

// The same screens as sway, on its stock configuration, shows them, a wallpaper program of the
// user's own covering the live wallpaper.
TEST(WindowSizesPicturesTest, UnderSway)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return pictureEverySize();
    HeadlessSway sway;
    if (!sway.isRunning())
        GTEST_SKIP() << sway.failure().toStdString();
    ASSERT_TRUE(coverWithAnotherBackground(sway));
    const ChildTestRun run = rerunCurrentTestOn(sway.environment(), kChildVariable, kChildMs, QStringLiteral("wayland"));
    EXPECT_TRUE(run.passed()) << run.output.toStdString();
}

} // namespace
