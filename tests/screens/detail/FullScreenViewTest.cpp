/*
 * Drives the full-screen wallpaper page through the shared detail fixture: each test opens a
 * catalogue record, then checks what the page shows and how it answers the user. The checks cover
 * painting, Escape and pull gestures, the lazily fetched similar wallpapers and giving up the
 * player off screen. Applying and removing through the foot bar's picker, failures that leave the
 * page usable, and toast placement across window sizes are covered too. Pages, toasts, the
 * wallpaper engine, the catalogue server and the log are fixture state that the tests read back
 * after driving the widgets.
 */
#include "DetailFixture.h"

#include "screens/detail/FloatingNote.h"
#include "screens/detail/FootBarApplyControl.h"
#include "screens/detail/FootBarIconButton.h"
#include "screens/detail/FullScreenFootBar.h"
#include "screens/detail/FullScreenHero.h"
#include "screens/detail/FullscreenApplyTargetChip.h"
#include "screens/detail/MonitorCardView.h"
#include "screens/detail/MonitorPickerPopoverContent.h"
#include "screens/detail/PreviewSourceChain.h"
#include "screens/detail/RelatedWallpapersSection.h"
#include "support/Eventually.h"
#include "support/FakeLiveWallpaperSupport.h"
#include "ui/CachedAsyncImage.h"
#include "ui/HeroPull.h"
#include "ui/LazyGridView.h"
#include "ui/LikeButton.h"
#include "ui/LoopingVideo.h"
#include "ui/PosterCardView.h"
#include "ui/SheetHost.h"
#include "ui/Screenshot.h"

#include <sample-catalogue/Fault.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

using samplecatalogue::Fault;

class FullScreenViewTest : public DetailFixture {
protected:
    // Presses at the widget's centre with no modifiers, so the click lands inside even small
    // buttons.
    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
    // As the user does: into the main window once it is active again.
    void pressEscape()
    {
        // The offscreen platform leaves a closed popup the active window.
        QApplication::setActiveWindow(&window_);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
        // The key goes to whatever holds focus, or the window when nothing does, so the handler
        // that answers is the one a real key press would reach.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window_, Qt::Key_Escape);
    }
    bool waitPainted(FullScreenView& view)
    {
        // The page counts as painted only when both the hero's poster image and the preview video
        // are ready; the wait allows up to 20'000 ms.
        return waitUntil([&] { return view.hero()->poster()->hasImage() && view.preview()->isVideoReady(); }, 20'000);
    }
};

TEST_F(FullScreenViewTest, TheOpenedPageShowsThePosterThenTheAppliedVideoAndEscapeClosesIt)
{
    cachedRequest(); // applied before: the local master plays, no preview is fetched
    FullScreenView* view = open(catalogueRecord());
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitPainted(*view));
    EXPECT_TRUE(view->preview()->videoUrl().isLocalFile());
    EXPECT_EQ(catalogue_.server().requestCount(catalogueRecord().previewhdUrl->path()), 0);
    ASSERT_TRUE(waitUntil([&] { return view->hero()->video()->isReady(); }));
    // Waits out the hero's fade plus a 100 ms margin, so the screenshot shows the video fully
    // faded in.
    QTest::qWait(FullScreenHero::kVideoFadeMs + 100);
    saveScreenshot(window_, QStringLiteral("detail-fullscreen"));

    pressEscape();
    // Escape clears the selection and pops the page, leaving the one page that was under it.
    EXPECT_FALSE(root_.selectedWallpaper());
    EXPECT_EQ(host_->depth(), 1);
}

// Pulled down at its top, the page's picture grows from its top edge and springs back.
TEST_F(FullScreenViewTest, APullAtTheTopStretchesTheHeroFromItsTopEdge)
{
    FullScreenView* view = open(catalogueRecord());
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitPainted(*view));
    ASSERT_TRUE(waitUntil([&] { return view->hero()->video()->isReady(); }));
    QTest::qWait(FullScreenHero::kVideoFadeMs + 100);
    // Grabbed after the fade, so the stretched grab differs from this one by the pull alone.
    const QImage rest = view->hero()->grab().toImage();
    HeroPull::pullDown(*view->scrollArea());
    ASSERT_GT(view->hero()->pull(), 0);
    // The pull stretches the hero instead of scrolling: the scroll bar stays at its top.
    EXPECT_EQ(view->scrollArea()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(HeroPull::anchorOf(rest, view->hero()->grab().toImage(), view->hero()->pull()), HeroPull::Anchor::Top);
    // The spring-back is complete when the pull returns to 0.
    ASSERT_EVENTUALLY(view->hero()->pull() == 0, kHungMs);
}

TEST_F(FullScreenViewTest, EscapeLeavesThePageAloneUnderASheetOrAPopover)
{
    FullScreenView* view = open(catalogueRecord());
    SheetHost sheets(&window_);
    sheets.present(new QWidget);
    // The sheet takes the Escape first, so the page must still be current afterwards.
    pressEscape(); // the sheet goes, the page stays
    EXPECT_EQ(sheets.depth(), 0);
    EXPECT_EQ(host_->currentPage(), view);

    click(view->footBar()->playlistButton());
    // The popover is a popup, so the key is sent to it directly rather than through the main
    // window.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    EXPECT_FALSE(view->footBar()->playlistPopover());
    EXPECT_EQ(host_->currentPage(), view);

    // The spy is made before the click, so the single emission is counted.
    QSignalSpy report(view, &FullScreenView::reportRequested);
    click(view->reportButton());
    ASSERT_EQ(report.size(), 1);
}

TEST_F(FullScreenViewTest, SimilarWallpapersLoadOnceWhenSeenAndOpenOnTop)
{
    waitForTask(store_.initializeIfNeeded());
    const QString suggestions = QStringLiteral("/functions/v1/wallpaper-suggestions");
    FullScreenView* view = open(catalogueRecord());
    // Leaves time for a fetch to go out, so a count of 0 shows that none was sent while the
    // section was off screen.
    QTest::qWait(200);
    EXPECT_EQ(catalogue_.server().requestCount(suggestions), 0); // below the picture, not yet seen

    QScrollBar* scroll = view->scrollArea()->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    ASSERT_TRUE(waitUntil([&] { return view->related()->isFetchCompleted(); }));
    scroll->setValue(0);
    // Scrolling away and back must not fetch again: the count below stays at 1.
    scroll->setValue(scroll->maximum());
    EXPECT_EQ(catalogue_.server().requestCount(suggestions), 1);
    ASSERT_FALSE(view->related()->wallpapers().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return view->related()->grid()->liveCellCount() > 0; }));
    QTest::qWait(500);
    saveScreenshot(window_, QStringLiteral("detail-similar"));

    // Looks up the first suggestion's cell by its id; the cast yields null when that cell is not a
    // poster card.
    auto* card = qobject_cast<PosterCardView*>(view->related()->grid()->cellForKey(view->related()->wallpapers()[0].id));
    ASSERT_TRUE(card);
    click(card);
    ASSERT_TRUE(waitUntil([&] { return view->nestedPage(); }, 2000));
    EXPECT_EQ(host_->currentPage(), view->nestedPage());
    // The back button of the nested page returns to this page, and the selection survives it.
    click(view->nestedPage()->footBar()->backButton());
    EXPECT_EQ(host_->currentPage(), view);
    EXPECT_TRUE(root_.selectedWallpaper());
}

TEST_F(FullScreenViewTest, APageOffTheScreenHoldsNoPlayerAndGetsItBackWhenShown)
{
    FullScreenView* view = open(catalogueRecord());
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitPainted(*view));
    LoopingVideo* video = view->hero()->video();
    ASSERT_TRUE(waitUntil([&] { return video->isReady(); }));

    // How the page leaves the screen and comes back.
    struct Case {
        const char* how;
        // Held as std::function so both cases, with different lambdas, fit one array.
        std::function<void()> leave;
        std::function<void()> back;
    };
    auto* cover = new QWidget;
    const Case cases[] = {
        {"another page covers it", [&] { host_->push(cover); }, [&] { host_->pop(); }},
        {"its tab is left", [&] { host_->hide(); }, [&] { host_->show(); }},
    };
    for (const Case& test : cases) {
        test.leave();
        // Delivers the queued hide and show events, so the page has reacted before the player is
        // checked.
        QCoreApplication::sendPostedEvents();
        EXPECT_FALSE(video->hasPlayer()) << test.how;
        // The full-size poster is released along with the player and reloaded when the page is
        // shown again.
        EXPECT_TRUE(view->hero()->poster()->image().isNull()) << test.how << ": the full poster goes too";
        test.back();
        EXPECT_TRUE(video->hasPlayer()) << test.how;
        EXPECT_TRUE(view->hero()->poster()->hasImage()) << test.how;
        ASSERT_TRUE(waitUntil([&] { return video->isReady(); })) << test.how;
    }
}

TEST_F(FullScreenViewTest, ARelatedFetchThatFailsShowsTheEmptyState)
{
    catalogue_.server().setFault(QStringLiteral("/functions/v1/wallpaper-suggestions"), Fault{.status = 500});
    FullScreenView* view = open(catalogueRecord());
    view->scrollArea()->verticalScrollBar()->setValue(view->scrollArea()->verticalScrollBar()->maximum());
    ASSERT_TRUE(waitUntil([&] { return view->related()->isFetchCompleted(); }));
    // A completed fetch that failed leaves the section in its failed, empty state.
    EXPECT_TRUE(view->related()->isFailed());
    EXPECT_TRUE(log_.contains(QStringLiteral("Failed to fetch related wallpapers: ")));
}

TEST_F(FullScreenViewTest, APageWhosePicturesAllFailStaysUsable)
{
    // Each of the three picture paths for this key answers 500, so no image or video can load.
    for (const char* file : {"poster.webp", "previewhd.mp4", "preview.mp4"})
        catalogue_.server().setFault(QStringLiteral("/wallpaper/%1/%2").arg(kCatalogueKey).arg(QLatin1String(file)), Fault{.status = 500});
    FullScreenView* view = open(catalogueRecord(), false);
    ASSERT_TRUE(waitUntil([&] { return !view->preview()->isLoading(); }));
    EXPECT_FALSE(view->preview()->isVideoReady());
    EXPECT_FALSE(view->hero()->poster()->hasImage());
    // Without any picture, the apply control stays enabled.
    EXPECT_TRUE(view->footBar()->applyControl()->isEnabled());
    pressEscape();
    EXPECT_EQ(host_->depth(), 1);
    // The poster's load ends at the close of its pause between attempts.
    QTest::qWait(1200);
}

TEST_F(FullScreenViewTest, SetWallpaperGoesThroughThePickerAndTheButtonThenRemovesIt)
{
    cachedRequest();
    FullScreenView* view = open(catalogueRecord());
    FootBarApplyControl* control = view->footBar()->applyControl();
    click(control);
    ASSERT_TRUE(control->picker());
    click(control->picker()->allButton());
    // The master is cached by the fixture before the click, so the label skips the download stage
    // and goes straight to applying.
    EXPECT_EQ(control->label(), QStringLiteral("Applying...")) << "the master is on disk already";
    ASSERT_TRUE(waitUntil([&] { return control->label() == QStringLiteral("Remove Wallpaper"); }));
    // One engine entry per display, after applying to all of them.
    EXPECT_EQ(engine_.entries().size(), 2u);

    // One display at a time, the main one first.
    click(control);
    // Each click removes one display's wallpaper; the label stays "Remove Wallpaper" while any
    // display still shows it.
    EXPECT_EQ(engine_.entries().size(), 1u);
    EXPECT_EQ(control->label(), QStringLiteral("Remove Wallpaper"));
    click(control);
    EXPECT_TRUE(engine_.entries().empty());
    EXPECT_EQ(control->label(), QStringLiteral("Set Wallpaper"));
}

TEST_F(FullScreenViewTest, AFailedApplyIsShownAndTheViewStaysUsable)
{
    // The 1500 ms delay keeps the first apply running while its page is closed; the cut-short body
    // then makes it fail.
    catalogue_.server().setFault(masterPath(kCatalogueKey), Fault{.delayMs = 1500, .cutShort = true});
    FullScreenView* view = open(catalogueRecord());
    FootBarApplyControl* control = view->footBar()->applyControl();
    click(control);
    click(control->picker()->cards()[0]);
    ASSERT_TRUE(waitUntil([&] { return toast_.isPresented(); }));
    QTest::qWait(400); // the toast's entrance
    saveScreenshot(window_, QStringLiteral("detail-apply-in-progress"));
    pressEscape(); // closing during the apply: the apply runs on, the page goes
    EXPECT_EQ(host_->depth(), 1);

    // The fault is never cleared, so the second page's apply fails the same way.
    view = open(catalogueRecord());
    control = view->footBar()->applyControl();
    click(control);
    click(control->picker()->cards()[0]);
    ASSERT_TRUE(waitUntil([&] { return view->applier()->applyError().has_value(); }));
    ASSERT_EVENTUALLY(toast_.message() == QStringLiteral("Failed to apply wallpaper: ") + *view->applier()->applyError(), kHungMs);
    QTest::qWait(300);
    saveScreenshot(window_, QStringLiteral("detail-apply-failed"));
    // After the failure the button offers the apply again, and no display shows the wallpaper.
    EXPECT_EQ(control->label(), QStringLiteral("Set Wallpaper"));
    EXPECT_TRUE(control->isEnabled());
    EXPECT_TRUE(engine_.entries().empty());
}

// At every window size from 640 × 400 up, the toast of an apply, short or long, rests clear of
// the page's controls (the foot bar, applied or not, and the report button), which stay whole in
// the window; where the corner leaves room it stays in the corner. Without the page it goes back
// to the corner.
TEST_F(FullScreenViewTest, NoToastCoversTheFootBarOrTheReportButtonAtAnyWindowSize)
{
    // Where no live wallpaper can be drawn, the apply ends on its longest toast.
    FakeLiveWallpaperSupport noLiveWallpaper(false);
    // The override lasts for the test's scope, so every apply here ends on the still-picture
    // notice.
    Shared<LiveWallpaperSupport>::Override liveOverride(noLiveWallpaper);
    cachedRequest();
    window_.resize(922, 576);
    // The host follows the window, since the page's layout is measured against the window.
    host_->resize(window_.size());
    FullScreenView* view = open(catalogueRecord());
    ASSERT_TRUE(view);
    FootBarApplyControl* control = view->footBar()->applyControl();
    click(control);
    ASSERT_TRUE(control->picker());
    click(control->picker()->allButton());
    ASSERT_TRUE(waitUntil([&] { return control->label() == QStringLiteral("Remove Wallpaper"); }));
    // The real apply's own toast, the longest one, is the first toast placed below.
    ASSERT_EVENTUALLY(toast_.message() == WallpaperApplyService::stillPictureNotice() && toast_.isPresented(), kWaitMs);

    auto* overlay = window_.findChild<NotificationToastOverlay*>();
    ASSERT_TRUE(overlay);
    NotificationToast* card = overlay->toast();
    // At rest means visible, at the overlay's resting place and fully opaque, so no check is made
    // mid-animation.
    const auto atRest = [&] { return card->isVisible() && card->geometry() == overlay->restingGeometry() && card->opacity() == 1; };
    QImage thumbnail(80, 80, QImage::Format_RGB32);
    thumbnail.fill(QColor(40, 90, 160));
    FullScreenFootBar* bar = view->footBar();
    // The bar and each of its buttons are checked separately, so a button pushed out of a bar that
    // is still inside the window is caught.
    const QList<QWidget*> controls{bar, static_cast<QWidget*>(bar->backButton()), static_cast<QWidget*>(bar->shareButton()),
        static_cast<QWidget*>(bar->playlistButton()), static_cast<QWidget*>(bar->likeButton()), control,
        static_cast<QWidget*>(view->reportButton())};
    // From the smallest supported size up; 922 × 576 is the size the test started at.
    const QSize sizes[] = {{640, 400}, {695, 434}, {800, 500}, {922, 576}, {1280, 800}, {1920, 1080}};
    const struct {
        const char* name;
        bool showAgain; // the real apply's toast is up already
        QString message;
        bool progress;
    } toasts[] = {
        {"no live wallpaper", false, WallpaperApplyService::stillPictureNotice(), false},
        {"downloading", true, QStringLiteral("Downloading..."), true},
    };
    for (const auto& shown : toasts) {
        // A second toast with a progress bar, shown over the real one, checks a differently sized
        // card.
        if (shown.showAgain)
            toast_.show(QString(), shown.message, thumbnail, 0.4, shown.progress);
        for (const QSize& size : sizes) {
            SCOPED_TRACE(std::string(shown.name) + " at " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
            window_.resize(size);
            host_->resize(size);
            ASSERT_EVENTUALLY(toast_.message() == shown.message && atRest(), kWaitMs);
            const QRect toastAt = card->geometry();
            EXPECT_TRUE(window_.rect().contains(toastAt));
            for (QWidget* widget : controls) {
                ASSERT_TRUE(widget);
                // Maps the widget's rect into window coordinates, where the toast's geometry is
                // given.
                const QRect at(widget->mapTo(&window_, QPoint()), widget->size());
                EXPECT_TRUE(window_.rect().contains(at)) << widget->metaObject()->className();
                EXPECT_FALSE(at.intersects(toastAt)) << widget->metaObject()->className();
            }
            // A band the toast's width plus kTrailing wide runs down the window's right edge; when
            // the foot bar does not reach into it, the corner has room.
            const bool cornerFree = !QRect(QPoint(window_.width() - NotificationToastOverlay::kTrailing - toastAt.width(), 0),
                QPoint(window_.width(), window_.height()))
                                         .intersects(QRect(bar->mapTo(&window_, QPoint()), bar->size()));
            if (cornerFree) {
                // QRect::bottom() is inclusive, hence the +1: in a 576-high window the toast's
                // last row must be 576 - kBottom - 1.
                EXPECT_EQ(toastAt.bottom() + 1, window_.height() - NotificationToastOverlay::kBottom) << "kept in its corner";
            }
        }
    }

    // Closed, the page's controls no longer hold the toast up.
    root_.setSelectedWallpaper(std::nullopt);
    // With the page gone, the toast returns to the corner rule from above.
    ASSERT_EVENTUALLY(host_->depth() == 1 && atRest() && card->geometry().bottom() + 1 == window_.height() - NotificationToastOverlay::kBottom,
        kWaitMs);
}

} // namespace
