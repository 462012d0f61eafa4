#include "PagesFixture.h"

#include "AnimationFrames.h"
#include "PageReach.h"

#include "app/ShellDefaults.h"
#include "foundation/Async.h"
#include "platform/VideoPlayer.h"
#include "screens/browse/HeroSlideView.h"
#include "screens/browse/HomeHeroCarousel.h"
#include "screens/browse/HomeView.h"
#include "screens/detail/FullScreenView.h"
#include "screens/library/CreatePlaylistWallpaperPickerSheet.h"
#include "screens/search/SearchOverlayHost.h"
#include "session/LaunchLosses.h"
#include "ui/BrowseContext.h"
#include "ui/HeaderRow.h"
#include "ui/LabelButton.h"
#include "ui/LazyPage.h"
#include "ui/LossBanner.h"
#include "ui/NavigationHost.h"
#include "ui/NavigationTabLabel.h"
#include "ui/Screenshot.h"
#include "ui/SheetHost.h"
#include "ui/Theme.h"
#include "ui/TopNavigationBar.h"

#include "support/Eventually.h"
#include "support/LossRecords.h"
#include "support/ReviewPicture.h"

#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>
#include <QWindow>

#include <algorithm>

namespace {

const QHash<QString, AppTab> kTabs{{QStringLiteral("home"), AppTab::Home}, {QStringLiteral("explore"), AppTab::Explore},
    {QStringLiteral("library"), AppTab::Library}, {QStringLiteral("upload"), AppTab::Upload}, {QStringLiteral("settings"), AppTab::Settings}};

bool isTab(const QString& page) { return kTabs.contains(page); }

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

// The part of `box` (in `widget`) that shows in its window: what every ancestor leaves of it,
// and of a masked one (a sheet scrolled under the top strip) what its mask leaves.
QRect shownPart(const QWidget* widget, const QRect& box)
{
    QRect shown(widget->mapTo(widget->window(), box.topLeft()), box.size());
    for (const QWidget* above = widget; above && !above->isWindow(); above = above->parentWidget()) {
        const QPoint at = above->mapTo(above->window(), QPoint());
        shown &= QRect(at, above->size());
        if (const QRegion mask = above->mask(); !mask.isEmpty())
            shown &= mask.boundingRect().translated(at);
    }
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

// What of `page` that shows is cut: a painted button whose text ends in "…" where it is narrower
// than its words (unless `buttons` is false), a wrapped label given less height than its lines (a
// title above buttons in a sheet made short cuts a line or paints it over what lies beneath).
// Empty when nothing is.
std::string cutText(QWidget& page, bool buttons)
{
    std::string cut;
    for (const LabelButton* button : page.findChildren<LabelButton*>())
        if (buttons && button->isVisibleTo(page.window()) && button->width() > 0 && button->shownText() != button->text())
            cut += "a button cut to \"" + button->shownText().toStdString() + "\"\n";
    for (const QLabel* label : page.findChildren<QLabel*>()) {
        if (!label->wordWrap() || label->text().isEmpty() || !label->isVisibleTo(page.window()) || label->width() <= 0)
            continue;
        if (const int needed = label->heightForWidth(label->width()); label->height() < needed)
            cut += '"' + label->text().toStdString() + "\" needs " + std::to_string(needed) + " px at " + std::to_string(label->width())
                + " wide, it has " + std::to_string(label->height()) + "\n";
    }
    return cut;
}

// No text of `page` is cut, once a relayout under way (a scroll bar that came narrows a list, and
// its labels wrap anew) has ended.
void expectNoTextCut(QWidget& page, bool buttons)
{
    std::string cut;
    const bool whole = QTest::qWaitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return (cut = cutText(page, buttons)).empty();
    }, kHungMs);
    EXPECT_TRUE(whole) << cut;
}

// Whether what `window` lays out has settled since `last`, the places of its widgets then.
bool laidOut(QWidget& window, QList<QRect>& last)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    QList<QRect> now;
    for (const QWidget* widget : window.findChildren<QWidget*>())
        if (widget->isVisible())
            now.append({widget->mapTo(&window, QPoint()), widget->size()});
    const bool still = std::exchange(last, now) == now;
    const QList<HomeHeroCarousel*> heroes = window.findChildren<HomeHeroCarousel*>();
    return still && std::all_of(heroes.begin(), heroes.end(), [](const HomeHeroCarousel* hero) {
        const HeroSlideView* slide = hero->count() > 0 ? hero->slide(hero->currentIndex()) : nullptr;
        return !hero->isVisible() || !slide
            || (!hero->isTurning() && slide->geometry() == hero->rect());
    });
}

// Whether the header marks `tab` (none for a section outside its bar), its fades at rest.
bool marksAtRest(const TopNavigationBar& bar, AppTab tab)
{
    return std::all_of(TopNavigationBar::kTabs.begin(), TopNavigationBar::kTabs.end(), [&](AppTab shown) {
        return bar.capsuleOpacity(shown) == NavigationTabLabel::capsuleOpacity(shown == tab ? 1 : 0, 0);
    });
}

// Qt 6.4's Wayland window can free its frame callback twice when it is torn down while the
// compositor's answer to a frame is on its way (libwayland then aborts in wl_proxy_unref). Its
// videos held, the window's next update request comes once no frame is in flight: it is taken
// there, so nothing is drawn and committed after it, and the window can go.
void endFramesInFlight(QWidget& window)
{
    for (VideoPlayer* player : window.findChildren<VideoPlayer*>())
        player->setPaused(true);
    QWindow* handle = window.windowHandle();
    if (!handle || !window.isVisible())
        return;
    class UpdateTaker : public QObject {
    public:
        bool taken = false;
        bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::UpdateRequest && (taken = true); }
    } taker;
    handle->installEventFilter(&taker);
    handle->requestUpdate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return taker.taken; }, kHungMs)) << "the window's update request never came";
    handle->removeEventFilter(&taker);
}

} // namespace

void PagesFixture::SetUp()
{
    defaults_.setBool(ShellDefaults::onboardingSheetCompleted, true);
    ASSERT_TRUE(session_.isRunning());
}

void PagesFixture::TearDown()
{
    // The search is the shared service's: left open, it would lie over the next case's pages.
    if (root_) {
        root_->setSearchPresented(false);
        if (QGuiApplication::platformName() == u"wayland")
            endFramesInFlight(*root_);
    }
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

void PagesFixture::open()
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

QList<QSize> PagesFixture::allSizes() const
{
    QList<QSize> all;
    for (const int height : kPageHeights)
        for (const int width : kPageWidths)
            all.append({width, height});
    const QSize least = root_->minimumSizeHint();
    if (!all.contains(least))
        all.append(least);
    return all;
}

QList<QSize> PagesFixture::sizes(const QString& page) const
{
    QList<QSize> all = allSizes();
    if (isTab(page) || kNarrowedToATile.contains(page))
        for (const int height : kPageHeights)
            for (const int width : kTileWidths)
                all.append({width, height});
    return all;
}

void PagesFixture::giveSize(QSize size)
{
    root_->resize(size);
    QCoreApplication::processEvents();
}

bool PagesFixture::layoutSettles()
{
    QList<QRect> laid;
    // Compared across a frame of the animations at the least: a part that animates (a header
    // coming down, a hero landing) may hold still between two looks within one frame.
    AnimationFrames frames;
    const bool settled = QTest::qWaitFor([&] {
        if (!laid.isEmpty() && !frames.passed())
            return false;
        frames.restart();
        return laidOut(*root_, laid);
    }, kHungMs);
    EXPECT_TRUE(settled) << "the layout never settled";
    return settled;
}

void PagesFixture::judgeShown(const QString& name) { saveScreenshot(*root_, name); }

void PagesFixture::expectInReachAtEverySize(const QString& pageName, const std::function<ShownPage()>& show)
{
    for (const QSize size : sizes(pageName)) {
        const QString name = QStringLiteral("%1-%2-%3x%4@%5x").arg(picturePrefix_, pageName).arg(size.width()).arg(size.height())
            .arg(root_->devicePixelRatio());
        SCOPED_TRACE(name.toStdString());
        ASSERT_NO_FATAL_FAILURE(giveSize(size));
        // What the new size lays out anew (a grid makes its cells again) is laid before the page
        // or popover opens over it.
        ASSERT_TRUE(layoutSettles());
        const auto [shown, topClear] = show();
        // Guarded: a popover closes, and goes, when what it was opened from goes.
        QPointer<QWidget> page = shown;
        ASSERT_NE(page, nullptr);
        const bool popover = page->windowType() == Qt::Popup;
        // Once the header has come back, marking the page's tab, and what resizes by itself has
        // settled. A compositor closes a popover when the window it belongs to is configured
        // anew (a late answer to the new size): the user opens it again.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            if (popover && page && page->isHidden())
                page = show().first;
            return page && page->isVisible() && root_->topBar()->presentation() == 1
                && marksAtRest(*root_->topBar()->navigationBar(), root_->selectedTab());
        }, kHungMs)) << (!page ? "it went as the window laid out" : !page->isVisible() ? "it never showed" : "the header never came back");
        ASSERT_TRUE(layoutSettles());
        ASSERT_TRUE(page) << "it went as the window laid out";
        // As the page first shows at the size, at its top, before the checks scroll it.
        scrollToTop(*page);
        if (page->isWindow()) {
            saveWithWindowOver(*page, name);
            expectPlaced(*page);
        } else {
            ASSERT_NO_FATAL_FAILURE(judgeShown(name));
        }
        if (topClear > 0)
            expectNoWordUnderTheTopStrip(*page, root_->tabPage(AppTab::Home)->findChild<HomeHeroCarousel*>(), topClear);
        // None of the words of what opens over the pages is cut, nor a wrapped line of a tab's page
        // (whose cards shorten a long title to "…" by design).
        expectNoTextCut(*page, !isTab(pageName));
        expectEveryPageControlInReach(*page, [this](const QWidget* control) { return isLeftOut(control); }, topClear, name);
    }
}

void PagesFixture::saveWithWindowOver(QWidget& over, const QString& name) const
{
    const QRect window(root_->mapToGlobal(QPoint()), root_->size());
    const QRect at(over.mapToGlobal(QPoint()), over.size());
    const QRect both = window.united(at);
    QImage picture(both.size() * root_->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(root_->devicePixelRatio());
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.drawPixmap(window.topLeft() - both.topLeft(), root_->grab());
    painter.drawPixmap(at.topLeft() - both.topLeft(), over.grab());
    painter.end();
    keepReviewPicture(picture, QStringLiteral("ui-screenshots"), name);
}

void PagesFixture::expectPlaced(const QWidget& over) const
{
    const bool popover = over.windowType() == Qt::Popup;
    const QRect room = popover ? QRect(root_->mapToGlobal(QPoint()), root_->size()) : over.screen()->availableGeometry();
    const QRect at(over.mapToGlobal(QPoint()), over.size());
    EXPECT_TRUE(room.contains(at)) << (popover ? "the popover" : "the dialog") << " at " << at.x() - room.x() << ',' << at.y() - room.y()
                                   << ' ' << at.width() << 'x' << at.height() << " passes the edge of " << room.width() << 'x'
                                   << room.height();
}

void PagesFixture::expectPageInReach(const QString& page)
{
    if (isTab(page)) {
        expectInReachAtEverySize(page, [&] { return tab(kTabs[page]); });
    } else if (page == u"fullscreen") {
        // The hero's first wallpaper, opened as a card opens it; the page covers the header.
        const WallpaperModel wallpaper = root_->tabPage(AppTab::Home)->findChild<HomeView*>()->hero()->slide(0)->wallpaper();
        root_->context()->setSelectedWallpaper(wallpaper);
        expectInReachAtEverySize(page, [&]() -> ShownPage {
            return {qobject_cast<FullScreenView*>(root_->navigationHost()->currentPage()), 0};
        });
    } else if (page == u"search") {
        expectInReachAtEverySize(page, [&]() -> ShownPage {
            root_->setSearchPresented(true);
            auto* search = qobject_cast<SearchOverlayHost*>(root_->searchOverlay());
            EXPECT_TRUE(QTest::qWaitFor([search] { return search->view() && !search->graphicsEffect(); }, kHungMs));
            return {search, 0};
        });
    } else if (page == u"welcome") {
        onboardingState_.setPresented(true);
        ASSERT_EVENTUALLY(root_->sheetHost()->sheet() != nullptr, kHungMs);
        expectInReachAtEverySize(page, [&]() -> ShownPage { return {root_->sheetHost()->sheet(), HeaderRow::kReservedHeight}; });
    } else if (page == u"wallpaper-picker") {
        // Presented as the Create Playlist sheet presents it.
        SheetHost* sheets = root_->sheetHost();
        sheets->present(new CreatePlaylistWallpaperPickerSheet(QStringLiteral("Winter"), 300, [] {}));
        expectInReachAtEverySize(page, [&]() -> ShownPage { return {sheets->sheet(), HeaderRow::kReservedHeight}; });
    } else if (page == u"banner") {
        // Seven kinds of loss after ten ends, told over Settings: the banner judged as a page.
        ASSERT_TRUE(noteALossOf(7, 10));
        lossStore_ = std::make_unique<UserDefaults>();
        LaunchLosses::shared().watch(*lossStore_);
        LossBanner* banner = root_->lossBanner();
        ASSERT_EVENTUALLY(banner->isVisible(), kHungMs);
        expectInReachAtEverySize(page, [&]() -> ShownPage {
            tab(AppTab::Settings);
            return {banner, 0};
        });
    } else {
        ADD_FAILURE() << "no page " << page.toStdString();
    }
}

// The header's controls, tested on their own, and those of the hero's slides not shown, which
// the user brings in through the thumbnails. The hero turns by itself every few seconds: its
// slides are judged where it rests.
bool PagesFixture::isLeftOut(const QWidget* control) const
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

PagesFixture::ShownPage PagesFixture::tab(AppTab tab)
{
    root_->setSelectedTab(tab);
    QWidget* page = root_->tabPage(tab);
    // The strip the header keeps lies over the tab pages' tops.
    return {page, HeaderRow::kReservedHeight};
}
