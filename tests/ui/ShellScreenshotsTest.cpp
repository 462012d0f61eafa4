/*
 * Renders the shell's header row and its notification toasts in fixed-size windows and saves a
 * named screenshot of each look. The header test drives the home page's loader flag: turning it on
 * hides the row, and turning it off starts the row's presentation move, which is paused at half
 * its duration so the captured frame is mid-move. The toast test paints one gradient thumbnail,
 * then builds a fresh manager, backdrop and overlay for each case. It waits until the toast is
 * fully shown at its resting place before capturing it.
 */
#include "Backdrop.h"
#include "Screenshot.h"
#include "backend/APIService.h"
#include "foundation/Clock.h"
#include "platform/Http.h"
#include "state/HomePageService.h"
#include "state/NotificationManager.h"
#include "support/Eventually.h"
#include "ui/AnimatedValue.h"
#include "ui/HeaderRow.h"
#include "ui/NavButtonBar.h"
#include "ui/NavIconButton.h"
#include "ui/NotificationToast.h"
#include "ui/NotificationToastOverlay.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The header over a page: logo, tab bar, the navigation buttons; then the same while the home
// page loads, and half-way in.
TEST(ShellLook, HeaderRowShownHiddenAndComingIn)
{
    APIService api{APIService::Settings::deployment(), Clock::system(), Http::shared()};
    HomePageService homePage{api};
    // The loader is off before the row is built, so the first screenshot shows the row presented.
    homePage.setShowingLoader(false);
    Backdrop root(true);
    root.resize(1000, 110);
    // Parented to root, which owns and deletes the row and both button bars.
    auto* row = new HeaderRow(homePage,
        {new NavButtonBar({NavIconButton::search()}), new NavButtonBar({NavIconButton::upload(), NavIconButton::settings()})}, &root);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    saveScreenshot(root, QStringLiteral("header-shown"));

    homePage.setShowingLoader(true);
    // The row hides only after the flag change is handled, so this polls rather than checking at
    // once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row->isVisible(); }, kHungMs));
    saveScreenshot(root, QStringLiteral("header-hidden"));

    // Held half-way: a loaded machine may pass the whole move between two looks at it.
    homePage.setShowingLoader(false);
    AnimatedValue& move = row->presentationMove();
    // Pausing and setting the time to duration / 2 fixes the frame: a 300 ms move is held at 150
    // ms. The bounds 0.2 and 0.95 allow for an eased curve.
    ASSERT_EQ(move.state(), QAbstractAnimation::Running);
    move.pause();
    move.setCurrentTime(move.duration() / 2);
    EXPECT_GT(row->presentation(), 0.2);
    EXPECT_LT(row->presentation(), 0.95);
    saveScreenshot(root, QStringLiteral("header-coming-in"));
    EXPECT_LT(row->y(), HeaderRow::kTop) << "moves down from above the top edge";
    move.resume();
    // Resumed and awaited, so the test ends with the row settled at presentation 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->presentation() == 1; }, kHungMs));
}

TEST(ShellLook, ToastsWithAndWithoutProgressAndThumbnail)
{
    QImage thumbnail(160, 90, QImage::Format_RGB32);
    QPainter painter(&thumbnail);
    QLinearGradient sky(0, 0, 160, 90);
    sky.setColorAt(0, QColor(250, 170, 80));
    sky.setColorAt(1, QColor(60, 90, 170));
    painter.fillRect(thumbnail.rect(), sky);
    // The painter must end before the image is copied into the cases below.
    painter.end();

    const struct {
        const char* name;
        QString message;
        bool withThumbnail;
        double progress;
        bool showProgress;
    } cases[] = {
        {"toast-progress-thumbnail", QStringLiteral("Downloading wallpaper..."), true, 0.4, true},
        {"toast-progress", QStringLiteral("Downloading wallpaper..."), false, 0.75, true},
        {"toast-thumbnail", QStringLiteral("Wallpaper applied"), true, 0, false},
        {"toast-message-only", QStringLiteral("Applying the wallpaper to every display, this can take a moment"), false, 0, false},
        {"toast-empty-progress", QString(), false, 0, true},
    };
    for (const auto& row : cases) {
        // Each case gets its own manager and host, so no toast from an earlier case is still on
        // screen.
        NotificationManager manager;
        Backdrop host(true);
        host.resize(420, 220);
        auto* overlay = new NotificationToastOverlay(manager, &host);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        manager.show(QStringLiteral("Title"), row.message, row.withThumbnail ? thumbnail : QImage(), row.progress, row.showProgress);
        NotificationToast& toast = *overlay->toast();
        // All three conditions must hold, so the screenshot is taken neither mid-fade nor
        // mid-slide.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return toast.isPresented() && toast.opacity() == 1 && toast.geometry() == overlay->restingGeometry();
        }, kHungMs));
        saveScreenshot(host, QString::fromLatin1(row.name));
    }
}

} // namespace
