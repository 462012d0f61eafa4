#include "KeyPresses.h"
#include "OverlaysFixture.h"
#include "PageReach.h"

#include "support/Eventually.h"

#include <QApplication>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Every popover by keyboard, at a tile's size, a short window's and a roomy one's: Tab reaches
// each of its controls in turn and comes round, never leaving the popover, each lying whole in
// it and uncovered as it takes the focus, the popover whole in the window; Shift+Tab goes back;
// Return presses the control that has the focus; Escape closes the popover.
class PopoverKeyboardTest : public OverlaysFixture, public ::testing::WithParamInterface<QString> {
protected:
    // The popover opened anew, at rest.
    QWidget* reopen(const QString& name)
    {
        QWidget* popover = openPopover(name);
        EXPECT_NE(popover, nullptr);
        if (!popover)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return popover->isVisible() && QApplication::activePopupWidget() == popover; }, kHungMs))
            << "the popover never opened";
        EXPECT_TRUE(layoutSettles());
        return popover;
    }

    // The control a Tab reaches, as the popover holding the keyboard has it.
    static QWidget* focused(const QWidget& popover) { return popover.focusWidget(); }

    // Whether `control` lies whole in its popover, the popover in the window, and a click at its
    // middle reaches it.
    bool inSight(const QWidget& popover, const QWidget& control) const
    {
        const QRect at(control.mapTo(&popover, QPoint()), control.size());
        const QRect popoverAt(popover.mapToGlobal(QPoint()), popover.size());
        const QRect window(root_->mapToGlobal(QPoint()), root_->size());
        QWidget* hit = popover.childAt(at.center());
        return popover.rect().contains(at) && window.contains(popoverAt) && (hit == &control || control.isAncestorOf(hit));
    }
};

TEST_P(PopoverKeyboardTest, EveryControlIsReachedAndPressedByKeyboard)
{
    open();
    fillLibrary();
    root_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root_.get(), kExposeMs));
    const QString name = GetParam();
    for (const QSize size : {QSize(209, 240), QSize(320, 240), QSize(640, 400)}) {
        SCOPED_TRACE(QStringLiteral("%1 at %2x%3").arg(name).arg(size.width()).arg(size.height()).toStdString());
        if (QWidget* shown = QApplication::activePopupWidget())
            shown->close();
        ASSERT_NO_FATAL_FAILURE(giveSize(size));
        ASSERT_TRUE(layoutSettles());
        QPointer<QWidget> popover = reopen(name);
        ASSERT_NE(popover, nullptr);
        saveWithWindowOver(*popover, QStringLiteral("popover-%1-%2x%3@%4x").arg(name).arg(size.width()).arg(size.height())
            .arg(root_->devicePixelRatio()));
        const QList<QWidget*> controls = keyboardControls(*popover);
        ASSERT_FALSE(controls.isEmpty());
        // Round the popover once, and on to the first again.
        QList<QWidget*> reached;
        for (qsizetype step = 0; step <= controls.size(); ++step) {
            pressKey(*popover, Qt::Key_Tab);
            ASSERT_TRUE(popover && popover->isVisible()) << "Tab closed the popover";
            QWidget* now = focused(*popover);
            ASSERT_TRUE(controls.contains(now)) << "Tab left the popover's controls for " << (now ? now->metaObject()->className() : "nothing");
            EXPECT_TRUE(inSight(*popover, *now)) << now->metaObject()->className() << " out of sight as it takes the focus";
            reached.append(now);
        }
        EXPECT_EQ(QSet<QWidget*>(reached.begin(), reached.end()), QSet<QWidget*>(controls.begin(), controls.end())) << "not every control reached";
        EXPECT_EQ(reached.first(), reached.last()) << "Tab did not come round";
        if (controls.size() > 1) {
            pressKey(*popover, Qt::Key_Backtab, Qt::ShiftModifier);
            EXPECT_EQ(focused(*popover), reached[reached.size() - 2]) << "Shift+Tab did not go back";
        }
        // Each control that presses, pressed by Return once Tab has reached it. A press may close
        // the popover: it is opened anew for each, and Tab goes round to the control from where
        // the focus was left.
        for (const QPointer<QWidget>& control : QList<QPointer<QWidget>>(reached.begin(), reached.end() - 1)) {
            popover = reopen(name);
            ASSERT_NE(popover, nullptr);
            if (!control || !popover->isAncestorOf(control))
                continue;
            const QByteArray signal = pressSignal(*control);
            if (signal.isEmpty())
                continue;
            for (qsizetype step = 0; step <= controls.size() && focused(*popover) != control; ++step)
                pressKey(*popover, Qt::Key_Tab);
            ASSERT_EQ(focused(*popover), control.data()) << "Tab never came to " << control->metaObject()->className();
            SCOPED_TRACE(control->metaObject()->className());
            QSignalSpy pressed(control, signal.constData());
            pressKey(*popover, Qt::Key_Return);
            EXPECT_EQ(pressed.count(), 1) << "Return did not press it";
        }
        popover = reopen(name);
        ASSERT_NE(popover, nullptr);
        pressKey(*popover, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !popover || !popover->isVisible(); }, kHungMs)) << "Escape left the popover up";
    }
}

INSTANTIATE_TEST_SUITE_P(Popovers, PopoverKeyboardTest, ::testing::ValuesIn(kPopoverNames),
    [](const ::testing::TestParamInfo<QString>& row) { return QString(row.param).replace(u'-', u'_').toStdString(); });

} // namespace
