#include "app/AppRootView.h"

#include "app/ShellDefaults.h"
#include "backend/APIService.h"
#include "foundation/Async.h"
#include "foundation/LossNote.h"
#include "foundation/LossSummary.h"
#include "foundation/UserDefaults.h"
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
#include "screens/library/CreatePlaylistWallpaperPickerSheet.h"
#include "screens/library/PlaylistCardPopoverView.h"
#include "screens/library/PlaylistCardView.h"
#include "screens/search/SearchOverlayHost.h"
#include "screens/sheets/ReportWallpaperSheet.h"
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
#include "ui/ConfirmationAlert.h"
#include "ui/HeaderRow.h"
#include "ui/LazyGridView.h"
#include "ui/LabelButton.h"
#include "ui/LazyPage.h"
#include "ui/LossBanner.h"
#include "ui/NavigationHost.h"
#include "ui/PressableWidget.h"
#include "ui/Screenshot.h"
#include "ui/SheetHost.h"
#include "ui/SheetScrollIndicator.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include "PageReach.h"
#include "KeyPresses.h"
#include "OverlaysFixture.h"
#include "PagesFixture.h"

#include "support/CatalogueSession.h"
#include "support/Eventually.h"
#include "support/FakeDesktopNotifications.h"
#include "support/LossRecords.h"
#include "support/ReviewPicture.h"
#include "support/XvfbServer.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <iostream>

namespace {

// The table on Qt's offscreen platform, the window sized by the program.
class PagesAtLeastSizeTest : public PagesFixture {
protected:
    // Opens the window as the launch after the loss just noted opens it: its banner up.
    void openTellingTheLoss()
    {
        lossStore_ = std::make_unique<UserDefaults>();
        LaunchLosses::shared().watch(*lossStore_);
        open();
        ASSERT_TRUE(root_->lossBanner()->isVisible());
    }
};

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
    pageCaseName);

// What opens over the pages, in reach at every size as the pages are.
class EveryOverlayTest : public OverlaysFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(EveryOverlayTest, EveryControlIsInReachAtEverySize)
{
    open();
    fillLibrary();
    expectOverlayInReach(QString::fromLatin1(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Overlays, EveryOverlayTest, ::testing::ValuesIn(kOverlayNames), pageCaseName);

// Every sheet by keyboard, as a user without a pointer uses it, at a tile's size, a short
// window's and a roomy one's: from the sheet's opening Tab reaches each of its controls in turn
// and comes round to the first, never leaving the sheet, each lying whole in the window and
// uncovered as it takes the focus; Shift+Tab goes back; Return presses the control that has the
// focus; Page Down and Page Up scroll a sheet taller than its room; Escape closes it.
class SheetKeyboardTest : public EveryOverlayTest {
protected:
    // The sheet `name` presented anew over the window, its opening focus given.
    QWidget* presentSheet(const QString& name)
    {
        SheetHost* host = root_->sheetHost();
        while (host->depth() > 0)
            host->dismiss();
        onboardingState_.setPresented(false);
        if (name == u"welcome")
            onboardingState_.setPresented(true);
        else if (name == u"new-playlist")
            host->present(new CreatePlaylistSheet);
        else if (name == u"wallpaper-picker")
            host->present(new CreatePlaylistWallpaperPickerSheet(QStringLiteral("Winter"), 300, [] {}));
        else if (name == u"playlist-wallpapers")
            host->present(new AddWallpapersToPlaylistSheet(playlists_.playlists().first()));
        else if (name == u"report")
            ReportWallpaperSheet::present(*host, heroWallpaper());
        else if (name == u"delete-alert")
            ConfirmationAlert::ask(root_.get(), QStringLiteral("Delete Playlist"),
                QStringLiteral("Are you sure you want to delete \"Forests\"? This cannot be undone."), QStringLiteral("Delete"), [] {});
        QWidget* sheet = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (sheet = host->sheet()) && sheet->isVisible(); }, kHungMs)) << "no sheet";
        if (sheet && name == u"new-playlist")
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Winter"));
        EXPECT_TRUE(layoutSettles());
        return sheet;
    }

    void press(int key, Qt::KeyboardModifiers modifiers = {})
    {
        ASSERT_NE(QApplication::focusWidget(), nullptr) << "nothing has the focus";
        pressKey(*root_, key, modifiers);
    }

    // Whether `control` lies whole in the window, under the strip a sheet keeps clear, and a click
    // at its middle reaches it.
    bool inSight(const QWidget& control) const
    {
        const QRect at(control.mapTo(root_.get(), QPoint()), control.size());
        QWidget* hit = root_->childAt(at.center());
        return root_->rect().contains(at) && (hit == &control || control.isAncestorOf(hit));
    }
};

TEST_P(SheetKeyboardTest, EveryControlIsReachedAndPressedByKeyboard)
{
    open();
    fillLibrary();
    root_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root_.get(), kExposeMs));
    const QString name = QString::fromLatin1(GetParam());
    for (const QSize size : {QSize(209, 240), QSize(320, 240), QSize(640, 400)}) {
        SCOPED_TRACE(QStringLiteral("%1 at %2x%3").arg(name).arg(size.width()).arg(size.height()).toStdString());
        ASSERT_NO_FATAL_FAILURE(giveSize(size));
        QWidget* sheet = presentSheet(name);
        ASSERT_NE(sheet, nullptr);
        saveScreenshot(*root_, QStringLiteral("sheet-%1-%2x%3@%4x").arg(name).arg(size.width()).arg(size.height()).arg(root_->devicePixelRatio()));
        const QList<QWidget*> controls = keyboardControls(*sheet);
        ASSERT_FALSE(controls.isEmpty());
        // Round the sheet once, and on to the first again.
        QList<QWidget*> reached;
        for (qsizetype step = 0; step <= controls.size(); ++step) {
            ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Tab));
            ASSERT_TRUE(layoutSettles());
            QWidget* focused = QApplication::focusWidget();
            ASSERT_TRUE(controls.contains(focused)) << "Tab left the sheet's controls for "
                                                    << (focused ? focused->metaObject()->className() : "nothing");
            EXPECT_TRUE(inSight(*focused)) << focused->metaObject()->className() << " out of sight as it takes the focus";
            reached.append(focused);
        }
        EXPECT_EQ(QSet<QWidget*>(reached.begin(), reached.end()), QSet<QWidget*>(controls.begin(), controls.end())) << "not every control reached";
        EXPECT_EQ(reached.first(), reached.last()) << "Tab did not come round";
        if (controls.size() > 1) {
            ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Backtab, Qt::ShiftModifier));
            EXPECT_EQ(QApplication::focusWidget(), reached[reached.size() - 2]) << "Shift+Tab did not go back";
        }
        // A sheet taller than its room scrolls under Page Down and back under Page Up.
        if (root_->sheetHost()->scrollIndicator()->isVisible()) {
            sheet->setFocus();
            // From its top.
            int top = 0;
            do {
                top = sheet->y();
                ASSERT_NO_FATAL_FAILURE(press(Qt::Key_PageUp));
            } while (sheet->y() != top);
            ASSERT_NO_FATAL_FAILURE(press(Qt::Key_PageDown));
            EXPECT_LT(sheet->y(), top) << "Page Down did not scroll the sheet";
            ASSERT_NO_FATAL_FAILURE(press(Qt::Key_PageUp));
            EXPECT_EQ(sheet->y(), top) << "Page Up did not scroll it back";
        }
        // Each control that presses, pressed by Return once Tab has reached it from the opening.
        const qsizetype count = controls.size();
        for (qsizetype at = 0; at < count; ++at) {
            sheet = presentSheet(name);
            ASSERT_NE(sheet, nullptr);
            for (qsizetype step = 0; step <= at; ++step)
                ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Tab));
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            const QByteArray signal = pressSignal(*focused);
            if (signal.isEmpty())
                continue;
            SCOPED_TRACE(focused->metaObject()->className());
            QSignalSpy pressed(focused, signal.constData());
            ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Return));
            EXPECT_EQ(pressed.count(), 1) << "Return did not press it";
        }
        sheet = presentSheet(name);
        ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Escape));
        EXPECT_TRUE(QTest::qWaitFor([&] { return root_->sheetHost()->depth() == 0; }, kHungMs)) << "Escape left the sheet up";
    }
}

INSTANTIATE_TEST_SUITE_P(Sheets, SheetKeyboardTest,
    ::testing::Values("welcome", "new-playlist", "wallpaper-picker", "playlist-wallpapers", "report", "delete-alert"),
    pageCaseName);

// A loss of five kinds told in a short window: the banner takes its share, more for its counts,
// and leaves the page beneath a row of its own at the least, where every control of Settings and
// Home is in reach, the banner's Dismiss too, and each count is reached by scrolling the banner.
TEST_F(PagesAtLeastSizeTest, ALossBannerOfFiveKindsLeavesThePageInReach)
{
    ASSERT_TRUE(noteALossOfSeveralKinds(true));
    ASSERT_NO_FATAL_FAILURE(openTellingTheLoss());
    LossBanner* banner = root_->lossBanner();
    for (const auto& [tab, name] : {std::pair(AppTab::Settings, "settings"), std::pair(AppTab::Home, "home")}) {
        expectInReachAtEverySize(QStringLiteral("banner-") + QLatin1String(name), [&]() -> std::pair<QWidget*, int> {
            const auto [page, header] = this->tab(tab);
            // The page lies under the banner: nothing of it lies over the page's controls.
            EXPECT_LE(banner->geometry().bottom(), page->mapTo(root_.get(), QPoint()).y() + header) << "over the page";
            EXPECT_GT(root_->height() - banner->geometry().bottom(), LossBanner::kLeastPageRoom) << "the banner leaves the page no room";
            // What the page shows of itself begins under the banner.
            return {page, page->mapTo(root_.get(), QPoint()).y() + header};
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

// The banner dismissed in a short window leaves Settings where the user had scrolled it, its
// own word on the losses going with the banner: what showed at the top of the page shows there
// still.
TEST_F(PagesAtLeastSizeTest, DismissingTheBannerLeavesThePageWhereItWas)
{
    ASSERT_TRUE(noteALossOfSeveralKinds(true));
    ASSERT_NO_FATAL_FAILURE(openTellingTheLoss());
    LossBanner* banner = root_->lossBanner();
    ASSERT_NO_FATAL_FAILURE(giveSize(QSize(298, 240)));
    QWidget* page = tab(AppTab::Settings).first;
    ASSERT_TRUE(QTest::qWaitFor([&] { return root_->topBar()->presentation() == 1; }, kHungMs));
    ASSERT_TRUE(layoutSettles());
    // The page's own scroll area, the tallest that scrolls.
    QScrollArea* area = nullptr;
    QList<QScrollArea*> candidates = page->findChildren<QScrollArea*>();
    for (QWidget* above = page; above; above = above->parentWidget())
        if (auto* holder = qobject_cast<QScrollArea*>(above))
            candidates.append(holder);
    for (QScrollArea* candidate : candidates)
        if (candidate->isVisible() && candidate->verticalScrollBar()->maximum() > 0 && (!area || candidate->height() > area->height()))
            area = candidate;
    ASSERT_NE(area, nullptr);
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 3);
    // The first control whose top shows in the page, and where it lies in the page's view.
    const auto firstShown = [&]() -> std::pair<QWidget*, int> {
        QWidget* first = nullptr;
        int at = 0;
        for (QWidget* control : area->widget()->findChildren<PressableWidget*>()) {
            const int y = control->mapTo(area->viewport(), QPoint()).y();
            if (control->isVisibleTo(area->widget()) && y >= 0 && (!first || y < at))
                std::tie(first, at) = std::pair(control, y);
        }
        return {first, at};
    };
    const auto [before, beforeAt] = firstShown();
    ASSERT_NE(before, nullptr);
    QTest::mouseClick(banner->dismissButton(), Qt::LeftButton, {}, banner->dismissButton()->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !banner->isVisible(); }, kHungMs));
    ASSERT_TRUE(layoutSettles());
    EXPECT_EQ(before->mapTo(area->viewport(), QPoint()).y(), beforeAt) << "the page moved from where the user was";
}

// A touchpad's short turn of the wheel (an eighth of a notch) over `widget`, travelling up to
// the first widget that takes it, as the window system's would.
void turnWheelOver(QWidget& widget, bool down)
{
    for (QWidget* target = &widget; target; target = target->parentWidget()) {
        const QPoint local = widget.mapTo(target, widget.rect().center());
        QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, down ? -15 : 15), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
        if (wheel.isAccepted() || target->isWindow())
            return;
    }
}

// Losses of five, six and seven kinds told at every size the window takes: the counts come
// first, each whole in the part of the banner that shows, inside the window and uncovered, the
// page keeping a row of controls beneath. Where even that room cannot hold every count, the
// title tells how many changes were lost in all, a bar shows that more lies below, and the wheel
// over the title brings each count into sight.
class LossBannerTest : public PagesAtLeastSizeTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(LossBannerTest, EveryCountIsInSightAtEverySize)
{
    const auto [kinds, ends] = GetParam();
    ASSERT_TRUE(noteALossOf(kinds, ends));
    ASSERT_NO_FATAL_FAILURE(openTellingTheLoss());
    LossBanner* banner = root_->lossBanner();
    ASSERT_EQ(banner->counts().size(), kinds);
    QScrollArea* area = banner->scrollArea();
    const QString total = QLocale().toString(qlonglong(LossSummary::total(LaunchLosses::shared().losses())));
    int scrolled = 0;
    const QList<QSize> all = sizes(QStringLiteral("banner"));
    for (const QSize size : all) {
        const QString name = QStringLiteral("loss-banner-%1-kinds-%2x%3@%4x").arg(kinds).arg(size.width()).arg(size.height())
            .arg(root_->devicePixelRatio());
        SCOPED_TRACE(name.toStdString());
        ASSERT_NO_FATAL_FAILURE(giveSize(size));
        tab(AppTab::Settings);
        ASSERT_TRUE(QTest::qWaitFor([&] { return root_->topBar()->presentation() == 1; }, kHungMs));
        ASSERT_TRUE(layoutSettles());
        area->verticalScrollBar()->setValue(0);
        judgeShown(name);
        const auto inSight = [&](QWidget* shown) {
            const QRect at(shown->mapTo(root_.get(), QPoint()), shown->size());
            const QRect part(area->viewport()->mapTo(root_.get(), QPoint()), area->viewport()->size());
            const std::array corners{at.topLeft(), at.topRight(), at.bottomLeft(), at.bottomRight()};
            const bool uncovered = std::all_of(corners.begin(), corners.end(), [&](QPoint corner) { return root_->childAt(corner) == shown; });
            return shown->isVisibleTo(root_.get()) && root_->rect().contains(at) && (!area->isAncestorOf(shown) || part.contains(at)) && uncovered;
        };
        EXPECT_TRUE(banner->title()->text().startsWith(total)) << banner->title()->text().toStdString();
        EXPECT_TRUE(inSight(banner->title())) << "the total out of sight";
        EXPECT_LE(QFontMetrics(banner->title()->font()).horizontalAdvance(banner->title()->text()), banner->title()->contentsRect().width())
            << "the total cut: " << banner->title()->text().toStdString();
        EXPECT_TRUE(inSight(banner->counts().first())) << "the first count out of sight";
        EXPECT_GE(root_->height() - banner->geometry().bottom() - 1, LossBanner::kLeastPageRoom) << "no room left to the page";
        for (TextLabel* count : banner->counts())
            EXPECT_GE(count->height(), count->heightForWidth(count->width())) << "cut: " << count->text().toStdString();
        const bool allInSight = std::all_of(banner->counts().begin(), banner->counts().end(), inSight);
        if (allInSight)
            continue;
        // The banner took all the room it may: the page keeps no more than a row of controls.
        EXPECT_LE(root_->height() - banner->geometry().bottom() - 1, LossBanner::kLeastPageRoom + 8) << "counts hidden in a banner that could grow";
        EXPECT_TRUE(area->verticalScrollBar()->isVisible()) << "nothing shows that more lies below";
        ++scrolled;
        for (TextLabel* count : banner->counts()) {
            SCOPED_TRACE(count->text().toStdString());
            for (int turn = 0; turn < 200 && !inSight(count); ++turn)
                turnWheelOver(*banner->title(), true);
            EXPECT_TRUE(inSight(count)) << "the wheel over the banner never brought it into sight";
        }
    }
    std::cout << kinds << " kinds: scrolled at " << scrolled << " of " << all.size() << " sizes" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Kinds, LossBannerTest, ::testing::Values(std::pair(5, 3), std::pair(6, 6), std::pair(7, 10)),
    [](const ::testing::TestParamInfo<std::pair<int, int>>& row) {
        return std::to_string(row.param.first) + "_kinds_" + std::to_string(row.param.second) + "_ends";
    });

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
    startTestChild(child, environment, QStringLiteral("Pages/EveryPageTest.*:Overlays/EveryOverlayTest.*:PagesAtLeastSizeTest.*:Kinds/LossBannerTest.*"));
    ASSERT_TRUE(child.waitForFinished(kHungMs * 4)) << "hung";
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 25 tests.")) << output.toStdString();
}

} // namespace
