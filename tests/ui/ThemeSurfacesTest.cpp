/*
 * Checks surfaces that sit over or beside pages: the header's backdrop, a dark combo box popup,
 * dark scroll bars, a dark tooltip and a toast's cancel button. HeaderOverPages holds the API
 * service, the home page service and a root widget. Its scroll-area pages are added before show()
 * creates the header row, so the row is stacked above them. The backdrop tests change scroll
 * values and page visibility, then read isContentUnder and scanCount. The dark tests grab rendered
 * pixels and require a lightness under 100 of 255. The toast test clicks cancel twice and expects
 * one run.
 */
#include "backend/APIService.h"
#include "foundation/Clock.h"
#include "platform/Http.h"
#include "state/HomePageService.h"
#include "state/NotificationManager.h"
#include "support/Eventually.h"
#include "ui/DarkAppearance.h"
#include "ui/FormControls.h"
#include "ui/HeaderBackdrop.h"
#include "ui/HeaderRow.h"
#include "ui/NotificationToast.h"
#include "ui/NotificationToastOverlay.h"

#include "Screenshot.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QToolTip>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Pages under the header row, as the main window lays them.
struct HeaderOverPages {
    HeaderOverPages()
    {
        // Keeps the loader off so the header row is presented over the pages.
        homePage.setShowingLoader(false);
        root.resize(900, 600);
    }
    // Each page fills root and scrolls a 3000-pixel-tall widget, so a vertical value such as 2000
    // is reachable in a 600-pixel view.
    QScrollArea* addPage(bool shown)
    {
        auto* page = new QScrollArea(&root);
        page->setWidget(new QWidget);
        page->widget()->setFixedSize(880, 3000);
        page->setGeometry(root.rect());
        page->setVisible(shown);
        return page;
    }
    // The row is root's last child, so it stacks above every page added before it. The method
    // returns null if the window never became exposed, which the tests assert against.
    HeaderBackdrop* show()
    {
        row = new HeaderRow(homePage, {}, &root);
        root.show();
        return QTest::qWaitForWindowExposed(&root) ? row->backdrop() : nullptr;
    }

    // Members are initialised in declaration order, so api exists before homePage is built from
    // it. The row is a raw pointer owned by root.
    APIService api{APIService::Settings::deployment(), Clock::system(), Http::shared()};
    HomePageService homePage{api};
    QWidget root;
    HeaderRow* row = nullptr;
};

TEST(HeaderBackdrop, DarkensTheStripOnlyOnceContentIsScrolledUnderTheRow)
{
    HeaderOverPages pages;
    QScrollArea* page = pages.addPage(true);
    // A second page, hidden, as the other tabs are; its scrolling says nothing about this one.
    QScrollArea* hidden = pages.addPage(false);
    HeaderBackdrop* backdrop = pages.show();
    ASSERT_TRUE(backdrop);
    EXPECT_TRUE(backdrop->testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks go through to the page";
    // The backdrop spans the row and the fade below it, down to at least the row's bottom plus
    // kFadeBelow.
    EXPECT_GE(backdrop->height(), pages.row->geometry().bottom() + HeaderBackdrop::kFadeBelow);

    // The cases run in order on one window: each starts from the scroll values the case before it
    // left.
    const struct {
        const char* name;
        int shown;
        int hidden;
        bool under;
    } cases[] = {
        {"at the top", 0, 0, false},
        {"scrolled a pixel", 1, 0, true},
        {"scrolled far", 2000, 0, true},
        {"back at the top", 0, 0, false},
        {"only the hidden page scrolled", 0, 500, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page->verticalScrollBar()->setValue(c.shown);
        // Only the hidden page moves in the last case, and the expected result stays false.
        hidden->verticalScrollBar()->setValue(c.hidden);
        EXPECT_EQ(backdrop->isContentUnder(), c.under);
    }
}

// The backdrop is repainted for every video frame beneath it: the window's widgets are searched
// for scroll areas only when another page comes under it, and the answer still follows a page
// switch, a scroll and a page made later.
TEST(HeaderBackdrop, RepaintsDoNotSearchTheWindowAgain)
{
    HeaderOverPages pages;
    QScrollArea* first = pages.addPage(true);
    QScrollArea* second = pages.addPage(false);
    HeaderBackdrop* backdrop = pages.show();
    ASSERT_TRUE(backdrop);

    // Each case applies a change and then does one repaint, which may search. The scan count taken
    // after that is the baseline, and three further repaints must leave it unchanged while the
    // answer still follows the change.
    const struct {
        const char* name;
        std::function<void()> change;
        bool under;
    } cases[] = {
        {"repainted at rest", [] {}, false},
        {"first page scrolled", [&] { first->verticalScrollBar()->setValue(300); }, true},
        {"second page shown", [&] { first->hide(); second->show(); }, false},
        {"second page scrolled", [&] { second->verticalScrollBar()->setValue(40); }, true},
        {"back to the first", [&] { second->hide(); first->show(); }, true},
        {"first back at the top", [&] { first->verticalScrollBar()->setValue(0); }, false},
        {"a page made later, scrolled", [&] {
             first->hide();
             QScrollArea* later = pages.addPage(true);
             // Lowering keeps the late page beneath the header row, which it would otherwise
             // cover, having been made after it.
             later->lower();
             later->verticalScrollBar()->setValue(10);
         }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        backdrop->repaint();
        const int searched = backdrop->scanCount();
        for (int frame = 0; frame < 3; ++frame)
            backdrop->repaint();
        EXPECT_EQ(backdrop->isContentUnder(), c.under);
        EXPECT_EQ(backdrop->scanCount(), searched);
    }
}

TEST(DarkSurfaces, DropDownListsAndScrollBarsWearTheDarkTheme)
{
    // The open list as it is drawn: no light strip along its top or bottom edge.
    QWidget window;
    window.resize(400, 300);
    // The theme is applied before the combo box is made and shown, so its popup draws in the dark
    // palette.
    DarkAppearance::apply(&window);
    QComboBox* picker = FormControls::picker({QStringLiteral("5 minutes"), QStringLiteral("1 hour")}, &window);
    picker->setGeometry(40, 40, 200, 28);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    picker->showPopup();
    QWidget* popup = picker->view()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    const QImage drawn = popup->grab().toImage();
    // The middle column is sampled at the three top and three bottom rows of the grabbed popup.
    for (const int y : {0, 1, 2, drawn.height() - 3, drawn.height() - 2, drawn.height() - 1})
        EXPECT_LT(drawn.pixelColor(drawn.width() / 2, y).lightness(), 100) << "row " << y;
    picker->hidePopup();

    QScrollArea area;
    DarkAppearance::applyToScrollBars(&area);
    for (const QScrollBar* bar : {area.verticalScrollBar(), area.horizontalScrollBar()}) {
        // Only the style sheet text is checked, not how the bars are drawn.
        EXPECT_TRUE(bar->styleSheet().contains(QStringLiteral("add-line"))) << "no arrow buttons";
        EXPECT_TRUE(bar->styleSheet().contains(QStringLiteral("handle")));
    }
}

// A tooltip (a playlist card's name) is a window of its own: it wears the dark palette too, not
// the platform's pale yellow.
TEST(DarkSurfaces, TooltipsWearTheDarkTheme)
{
    QWidget window;
    window.resize(400, 300);
    DarkAppearance::apply(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QToolTip::showText(window.mapToGlobal(QPoint(60, 60)), QStringLiteral("Evening Drive"), &window);
    QWidget* tip = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Tooltips are top-level QTipLabel widgets, so the visible one is found among the
        // application's top-level widgets.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->inherits("QTipLabel") && top->isVisible())
                tip = top;
        return tip != nullptr;
    }, kHungMs));
    const QImage drawn = saveScreenshot(*tip, QStringLiteral("tooltip-dark"));
    // A pixel two in from the left edge and the palette's tooltip base colour must both be dark.
    EXPECT_LT(drawn.pixelColor(2, drawn.height() / 2).lightness(), 100);
    EXPECT_LT(tip->palette().color(QPalette::ToolTipBase).lightness(), 100);
    QToolTip::hideText();
}

TEST(NotificationToast, AnOfferedStopShowsAButtonThatRunsItOnce)
{
    NotificationManager manager;
    QWidget host;
    host.resize(800, 600);
    NotificationToastOverlay overlay(manager, &host);
    host.show();
    int stops = 0;
    // The ticket names this notification, so the stop action is attached to it alone.
    const NotificationManager::Ticket import =
        manager.show(QStringLiteral("Adding Video"), QStringLiteral("Copying clip.mp4…"), QImage(), 0.3, true);
    manager.setCancelAction(import, [&] { ++stops; });
    auto* toast = host.findChild<NotificationToast*>();
    ASSERT_NE(toast, nullptr);
    // Waiting until the toast is nearly fully presented means the cancel rectangle from parts()
    // matches where the click lands.
    ASSERT_TRUE(QTest::qWaitFor([&] { return toast->isPresented() && toast->presentation() >= 0.99; }, kHungMs));
    const NotificationToast::Parts parts = toast->parts(toast->width());
    ASSERT_FALSE(parts.cancel.isNull());
    EXPECT_LE(parts.message.right(), parts.cancel.left()) << "the message leaves the button its room";

    // After the first click the offer is withdrawn, so the second click finds no button and stops
    // stays at 1.
    for (int click = 0; click < 2; ++click)
        QTest::mouseClick(toast, Qt::LeftButton, {}, parts.cancel.center().toPoint());
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(manager.isCancellable());
    EXPECT_TRUE(toast->parts(toast->width()).cancel.isNull()) << "the button goes with the offer";
}

} // namespace
