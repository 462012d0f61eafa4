#include "app/AppRootView.h"
#include "foundation/Shared.h"
#include "foundation/UserDefaults.h"
#include "screens/sheets/OnboardingPrimaryButton.h"
#include "screens/sheets/OnboardingSheet.h"
#include "state/HomePageService.h"
#include "state/OnboardingSheetState.h"
#include "support/Eventually.h"
#include "support/HeadlessSway.h"
#include "support/ImageCompare.h"
#include "support/ReviewPicture.h"
#include "support/XvfbServer.h"
#include "ui/HeaderRow.h"
#include "ui/SheetHost.h"
#include "ui/SheetScrollIndicator.h"
#include "ui/Theme.h"
#include "ui/TopNavigationBar.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

constexpr char kChildVariable[] = "QUORVELLE_WELCOME_SHEET_CHILD";

enum class Display { Offscreen, X11, Sway };

// A window size where the welcome sheet is taller than the room under the header, and where the
// window shows: on the offscreen platform, on an X server, or as the one window of sway's output.
struct SheetRoom {
    const char* name;
    QSize size;
    Display display;
};

const SheetRoom kRooms[] = {
    {"least-298x240", {298, 240}, Display::Offscreen},
    {"tile-320x240", {320, 240}, Display::Offscreen},
    {"laptop-tile-409x400", {409, 400}, Display::Offscreen},
    {"floating-480x300", {480, 300}, Display::Offscreen},
    {"x11-320x240", {320, 240}, Display::X11},
    {"x11-480x300", {480, 300}, Display::X11},
    {"sway-320x240", {320, 240}, Display::Sway},
    {"sway-480x300", {480, 300}, Display::Sway},
};

const QString kOutput = QStringLiteral("HEADLESS-1");

class WelcomeSheetUnderHeader : public ::testing::TestWithParam<SheetRoom> {
protected:
    UserDefaults defaults_{QStringLiteral("test"), UserDefaults::Storage::InMemory};
    Shared<UserDefaults>::Override defaultsOverride_{defaults_};
    OnboardingSheetState sheetState_;
    Shared<OnboardingSheetState>::Override sheetOverride_{sheetState_};
};

// What the window shows, as the display server has it (its backing store on the offscreen
// platform, the output it fills on sway): what Qt repainted step by step, not a fresh rendering of
// the widgets.
QImage shown(QWidget& window)
{
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        return HeadlessSway::grab(kOutput);
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The welcome sheet scrolled a wheel notch at a time from its top to its end: at no step does
// anything of it, words included, show inside the strip the header lies in. That strip is pictured
// before the sheet moves (the header, dimmed, over the Library page) and compared at every step.
TEST_P(WelcomeSheetUnderHeader, NoWordOfItCrossesTheHeaderAsItScrolls)
{
    const SheetRoom& room = GetParam();
    if (room.display == Display::X11 && !qEnvironmentVariableIsSet(kChildVariable)) {
        if (!XvfbServer::isInstalled())
            GTEST_SKIP() << "needs Xvfb (scripts/setup installs it)";
        XvfbServer server;
        ASSERT_TRUE(server.isRunning());
        const ChildTestRun run = rerunCurrentTestOn(server.environment(), kChildVariable, 300'000);
        EXPECT_TRUE(run.passed()) << run.output.toStdString();
        return;
    }
    if (room.display == Display::Sway && !qEnvironmentVariableIsSet(kChildVariable)) {
        HeadlessSway sway;
        if (!sway.isRunning())
            GTEST_SKIP() << sway.failure().toStdString();
        const ChildTestRun run = rerunCurrentTestOn(sway.environment(), kChildVariable, 300'000, QStringLiteral("wayland"));
        EXPECT_TRUE(run.passed()) << run.output.toStdString();
        return;
    }
    if (room.display == Display::Sway) {
        // The window alone on an output of its size, which sway gives it whole.
        ASSERT_TRUE(HeadlessSway::giveWindowsTheFirstOutput());
        ASSERT_TRUE(HeadlessSway::swaymsg({QStringLiteral("output"), kOutput, QStringLiteral("resolution"),
            QStringLiteral("%1x%2").arg(room.size.width()).arg(room.size.height())}));
        ASSERT_EVENTUALLY(QGuiApplication::primaryScreen()->size() == room.size, kHungMs);
    }
    HomePageService::shared().setShowingLoader(false);
    AppRootView root;
    root.setPalette(Theme::palette());
    root.resize(room.size);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root, kExposeMs));
    ASSERT_EVENTUALLY(root.size() == room.size, kHungMs) << "the window is " << root.width() << "x" << root.height();
    // Library, whose page stands still: Home's hero plays under the header.
    root.setSelectedTab(AppTab::Library);
    HeaderRow* header = root.topBar();
    ASSERT_EVENTUALLY(header->isVisible() && header->presentation() == 1 && header->navigationBar()->capsuleOpacity(AppTab::Home) == 0,
        kHungMs);
    sheetState_.setPresented(true);
    OnboardingSheet* sheet = nullptr;
    ASSERT_EVENTUALLY((sheet = qobject_cast<OnboardingSheet*>(root.sheetHost()->sheet())) && sheet->isVisible(), kHungMs);
    ASSERT_TRUE(root.sheetHost()->scrollIndicator()->isVisible()) << "the sheet fits: nothing scrolls at this size";

    const int ratio = qRound(root.devicePixelRatioF());
    const QRect strip(0, 0, root.width() * ratio, HeaderRow::kReservedHeight * ratio);
    // What the window shows once its repaints are done and the display server has them: the
    // picture holds still and is, on the whole, what the widgets draw now.
    QImage before;
    const auto settled = [&] {
        before = QImage();
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const QImage now = shown(root);
            const bool still = now == before;
            before = now;
            return still && meanChannelDifference(now, root.grab().toImage()) < 3.0;
        }, kHungMs)) << "the window never came to rest";
        return before;
    };
    settled();
    const QImage clear = before.copy(strip);
    const QString name = QStringLiteral("welcome-scrolled-%1@%2x").arg(QLatin1String(room.name)).arg(ratio);
    keepReviewPicture(before, QStringLiteral("ui-screenshots"), name + QStringLiteral("-top"));

    const QPointF middle = QRectF(root.rect()).center();
    const QWidget* button = sheet->primaryButton();
    int steps = 0;
    for (int previousTop = sheet->y(); steps < 40; ++steps) {
        // Where the sheet's widgets pass it on, as they pass on a user's wheel (Qt passes on
        // no wheel a test makes).
        QWheelEvent notch(middle, root.mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(root.sheetHost(), &notch);
        const QImage after = settled();
        SCOPED_TRACE(QStringLiteral("step %1, the sheet's top at %2").arg(steps).arg(sheet->y()).toStdString());
        EXPECT_LE(largestDifference(after.copy(strip), clear), 2) << "something of the sheet shows in the header's strip";
        if (sheet->y() == previousTop)
            break;
        previousTop = sheet->y();
        if (steps <= 1)
            keepReviewPicture(after, QStringLiteral("ui-screenshots"), name + QStringLiteral("-step%1").arg(steps));
    }
    EXPECT_GT(steps, 1) << "the sheet never scrolled";
    EXPECT_TRUE(root.rect().contains(QRect(button->mapTo(&root, QPoint()), button->size()))) << "the end never came into the window";
    keepReviewPicture(settled(), QStringLiteral("ui-screenshots"), name + QStringLiteral("-end"));
    sheetState_.setPresented(false);
    ASSERT_EVENTUALLY(!root.sheetHost()->isVisible(), kHungMs);
}

INSTANTIATE_TEST_SUITE_P(Rooms, WelcomeSheetUnderHeader, ::testing::ValuesIn(kRooms),
    [](const ::testing::TestParamInfo<SheetRoom>& row) { return QString::fromLatin1(row.param.name).remove(u'-').toStdString(); });

} // namespace
