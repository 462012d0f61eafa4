#include "Screenshot.h"
#include "support/Eventually.h"
#include "ui/EscapeKeyFilter.h"
#include "ui/PopoverHost.h"
#include "ui/SheetHost.h"
#include "ui/SheetScrollIndicator.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

TEST(PopoverPlacement, BelowWhenThereIsRoomElseAboveAndAlwaysOnScreen)
{
    const QRect screen(0, 0, 1000, 800);
    struct Case {
        QRect anchor;
        QSize popup;
        QPoint expected;
    };
    const Case cases[] = {
        {QRect(450, 100, 100, 30), QSize(200, 150), QPoint(400, 136)},  // centred below
        {QRect(450, 700, 100, 30), QSize(200, 150), QPoint(400, 544)},  // no room below: above
        {QRect(0, 100, 40, 30), QSize(200, 150), QPoint(0, 136)},       // pushed in from the left edge
        {QRect(960, 100, 40, 30), QSize(200, 150), QPoint(800, 136)},   // and from the right
        {QRect(450, 300, 100, 30), QSize(200, 900), QPoint(400, 0)},    // taller than the screen: from the top
    };
    for (const Case& c : cases)
        EXPECT_EQ(PopoverHost::placement(c.anchor, c.popup, screen), c.expected) << c.anchor.y();
}

// A main window with a button that opens a popover, a text field, and a sheet host.
class OverlayHostsTest : public ::testing::Test {
protected:
    OverlayHostsTest()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(anchor);
        layout->addWidget(field);
        layout->addStretch();
        popover->setContent(new QLabel(QStringLiteral("Choose an order")));
        window.resize(500, 400);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        EXPECT_TRUE(field->hasFocus());
    }
    ~OverlayHostsTest() override { EscapeKeyFilter::shared().remove(&page); }

    QWidget* sheetWithButton(const QString& text)
    {
        auto* sheet = new QWidget;
        sheet->setAutoFillBackground(true);
        sheet->setFixedSize(240, 120);
        auto* layout = new QVBoxLayout(sheet);
        layout->addWidget(new QPushButton(text));
        return sheet;
    }

    QWidget window;
    QPushButton* anchor = new QPushButton(QStringLiteral("Sort"));
    QLineEdit* field = new QLineEdit;
    PopoverHost* popover = new PopoverHost(&window);
    SheetHost* sheets = new SheetHost(&window);
    QObject page; // a full-screen page that closes on Escape
};

TEST_F(OverlayHostsTest, EscapeGoesToTheNewestOwnerAndNotPastAnOpenPopup)
{
    int pageClosed = 0;
    EscapeKeyFilter::shared().add(&page, [&] { ++pageClosed; });

    popover->open(anchor);
    ASSERT_TRUE(popover->isVisible());
    saveScreenshot(*popover, QStringLiteral("popover-open"));
    EXPECT_GE(popover->y(), anchor->mapToGlobal(QPoint(0, anchor->height())).y());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    EXPECT_FALSE(popover->isVisible()); // the popup closed itself
    EXPECT_EQ(pageClosed, 0);

    // With no popup the page closes, even from inside a text field; a held key closes nothing more.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(pageClosed, 1);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(field, &repeat);
    EXPECT_EQ(pageClosed, 1);

    // A dialog gets its Escape: it is rejected and the page stays.
    QDialog dialog(&window);
    QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(pageClosed, 1);
}

TEST_F(OverlayHostsTest, AConfirmationAskedFromAPopoverOpensAfterItCloses)
{
    popover->open(anchor);
    bool popupWasGone = false;
    bool ran = false;
    popover->closeThen([&] {
        ran = true;
        popupWasGone = QApplication::activePopupWidget() == nullptr;
    });
    EXPECT_FALSE(ran); // not inside the popup's own close
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, kHungMs));
    EXPECT_TRUE(popupWasGone);

    // An owner that went away in between hears nothing.
    auto* owner = new QWidget;
    auto* doomed = new PopoverHost(owner);
    doomed->open(anchor);
    bool late = false;
    doomed->closeThen([&] { late = true; });
    delete owner;
    QTest::qWait(50);
    EXPECT_FALSE(late);
}

TEST_F(OverlayHostsTest, ASheetIsModalInsideTheWindowAndEscapeDismissesTheTopOne)
{
    QSignalSpy dismissed(sheets, &SheetHost::dismissed);
    sheets->present(sheetWithButton(QStringLiteral("Create Playlist")));
    ASSERT_TRUE(sheets->isVisible());
    EXPECT_EQ(sheets->geometry(), window.rect());
    EXPECT_EQ(sheets->sheet()->geometry(), QRect(130, 140, 240, 120));
    // Clicks on the dimmed layer reach nothing beneath; focus cannot go back to the page.
    QWidget* hit = window.childAt(field->geometry().center());
    EXPECT_EQ(hit, sheets);
    QTest::mouseClick(hit, Qt::LeftButton, {}, field->geometry().center());
    EXPECT_FALSE(field->hasFocus());
    field->setFocus();
    EXPECT_FALSE(field->hasFocus());
    const QImage shot = saveScreenshot(window, QStringLiteral("sheet-over-window"));
    EXPECT_LT(qGray(shot.pixel(5, 5)), qGray(window.palette().window().color().rgb())); // dimmed

    sheets->present(sheetWithButton(QStringLiteral("Select wallpapers")));
    EXPECT_EQ(sheets->depth(), 2);
    QTest::keyClick(sheets->sheet(), Qt::Key_Escape);
    EXPECT_EQ(sheets->depth(), 1);
    EXPECT_TRUE(sheets->sheet()->isVisible());
    QTest::keyClick(sheets->sheet(), Qt::Key_Escape);
    EXPECT_EQ(sheets->depth(), 0);
    EXPECT_FALSE(sheets->isVisible());
    EXPECT_EQ(dismissed.size(), 2);
    // Escape with no sheet and no page does nothing.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(dismissed.size(), 2);
}

// A sheet taller than the window keeps its height, from the window's top, and the wheel or the
// focus moving to a control below the window's edge scroll it, never past its ends; the next
// sheet starts at its top. One that fits is centred as before.
TEST_F(OverlayHostsTest, ASheetTallerThanTheWindowScrollsRatherThanBeingSqueezed)
{
    auto* tall = new QWidget;
    tall->setFixedSize(240, 650);
    auto* lines = new QVBoxLayout(tall);
    auto* top = new QPushButton(QStringLiteral("Top"));
    auto* bottom = new QPushButton(QStringLiteral("Get Started"));
    lines->addWidget(top);
    lines->addStretch();
    lines->addWidget(bottom);
    sheets->present(tall);
    ASSERT_EQ(tall->geometry(), QRect(130, 0, 240, 650));
    // The sheet shows that it scrolls: a bar over its right edge, in the window, its thumb at the
    // top, as long as the share of the sheet that shows.
    const SheetScrollIndicator* bar = sheets->scrollIndicator();
    const auto thumb = [&] { return bar->thumb().translated(bar->mapTo(&window, QPoint())); };
    ASSERT_TRUE(bar->isVisible());
    const QRect barAt(bar->mapTo(&window, QPoint()), bar->size());
    EXPECT_TRUE(window.rect().contains(barAt));
    EXPECT_TRUE(tall->geometry().contains(barAt));
    EXPECT_DOUBLE_EQ(thumb().top(), barAt.top());
    EXPECT_NEAR(thumb().height(), barAt.height() * 400.0 / 650.0, 1.0);

    // As the window system's wheel reaches the host: past a sheet that has nothing to scroll
    // (Qt passes only spontaneous wheels up to the parent).
    const auto wheel = [&](int notches) {
        QWheelEvent turn(QPointF(250, 200), sheets->mapToGlobal(QPointF(250, 200)), QPoint(), QPoint(0, 120 * notches),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(sheets, &turn);
    };
    struct Step {
        int notches;
        int top;
    };
    // 45 pixels a notch; the sheet's end meets the window's at -250.
    for (const Step step : {Step{-1, -45}, Step{-2, -135}, Step{-10, -250}, Step{3, -115}, Step{10, 0}}) {
        wheel(step.notches);
        EXPECT_EQ(tall->y(), step.top) << step.notches;
        EXPECT_EQ(tall->height(), 650);
    }

    bottom->setFocus(Qt::TabFocusReason);
    const QRect at(bottom->mapTo(&window, QPoint(0, 0)), bottom->size());
    EXPECT_TRUE(window.rect().contains(at)) << at.top() << ".." << at.bottom();
    top->setFocus(Qt::BacktabFocusReason);
    EXPECT_GE(top->mapTo(&window, QPoint(0, 0)).y(), 0);

    wheel(-10);
    ASSERT_EQ(tall->y(), -250);
    EXPECT_NEAR(thumb().bottom(), barAt.bottom() + 1, 1.0) << "at the end, the thumb at the bottom";
    sheets->present(sheetWithButton(QStringLiteral("Create Playlist")));
    EXPECT_EQ(sheets->sheet()->geometry(), QRect(130, 140, 240, 120));
    EXPECT_FALSE(bar->isVisible()) << "a sheet that fits shows no bar";
    sheets->dismiss();
    EXPECT_EQ(tall->y(), 0) << "shown again from its top";
}

// A sheet whose least height grows once it is placed (its title wraps onto a row of its own at
// the window's width) is placed again at that height, scrolling where the window cannot hold it.
TEST_F(OverlayHostsTest, ASheetWhoseLeastHeightGrowsIsPlacedAgain)
{
    // Its own height is more than it needs: made as short as it allows, to fit the window.
    struct TallSheet : QWidget {
        QSize sizeHint() const override { return {240, 650}; }
    };
    auto* sheet = new TallSheet;
    sheet->setMinimumHeight(120);
    sheets->present(sheet);
    ASSERT_EQ(sheet->geometry(), QRect(130, 0, 240, 400));
    for (const int least : {500, 300}) {
        sheet->setMinimumHeight(least);
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->height() == std::max(least, 400); }, kHungMs))
            << "asked for " << least << ", placed at " << sheet->height();
    }
}

// Under a window's header, a strip the host keeps clear: a sheet that fits centred below it is
// centred as before; one that would reach into it is centred in the room under it, or, taller than
// that room, starts at the room's top and scrolls within it, to its last control and back, its
// bar in the room too. At no scroll does any of the sheet show in the strip or take its clicks.
TEST_F(OverlayHostsTest, ASheetLeavesTheStripAtTheTopUncoveredAndScrollsUnderIt)
{
    constexpr int kStrip = 64;
    sheets->setKeptClear(kStrip);
    struct Case {
        QSize window;
        int sheetHeight;
        int top;
        bool scrolls;
    };
    const Case cases[] = {
        {{500, 400}, 120, 140, false}, // centred in the window, below the strip
        {{500, 240}, 120, 92, false},  // centred in the 176 pixels under the strip
        {{480, 300}, 650, kStrip, true},
        {{320, 240}, 650, kStrip, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window.height());
        window.resize(c.window);
        auto* sheet = new QWidget;
        sheet->setFixedSize(240, c.sheetHeight);
        auto* lines = new QVBoxLayout(sheet);
        auto* first = new QPushButton(QStringLiteral("Top"));
        auto* last = new QPushButton(QStringLiteral("Get Started"));
        lines->addWidget(first);
        lines->addStretch();
        lines->addWidget(last);
        sheets->present(sheet);
        EXPECT_EQ(sheet->y(), c.top);
        EXPECT_EQ(sheet->height(), c.sheetHeight);
        EXPECT_EQ(sheets->scrollIndicator()->isVisible(), c.scrolls);
        const auto clearOfTheStrip = [&] {
            const QRegion drawn = sheet->mask().isEmpty() ? QRegion(sheet->rect()) : sheet->mask();
            EXPECT_GE(drawn.translated(sheet->pos()).boundingRect().top(), kStrip) << "drawn over the strip";
            for (const int x : {10, c.window.width() / 2, c.window.width() - 10}) {
                const QWidget* hit = window.childAt(x, kStrip / 2);
                EXPECT_TRUE(hit != sheet && !sheet->isAncestorOf(hit)) << "takes a click in the strip at " << x;
            }
            if (c.scrolls) {
                const QRect bar(sheets->scrollIndicator()->mapTo(&window, QPoint()), sheets->scrollIndicator()->size());
                EXPECT_GE(bar.top(), kStrip);
                EXPECT_TRUE(window.rect().contains(bar));
            }
        };
        clearOfTheStrip();
        // Down to its end with the wheel, then Tab's way back to its top.
        QWheelEvent down(QPointF(250, 200), sheets->mapToGlobal(QPointF(250, 200)), QPoint(), QPoint(0, -120 * 20), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(sheets, &down);
        const QRect end(last->mapTo(&window, QPoint()), last->size());
        EXPECT_TRUE(end.top() >= kStrip && window.rect().contains(end)) << "the last control lies at " << end.top();
        clearOfTheStrip();
        first->setFocus(Qt::BacktabFocusReason);
        EXPECT_GE(first->mapTo(&window, QPoint()).y(), kStrip);
        clearOfTheStrip();
        sheets->dismiss();
    }
}

} // namespace
