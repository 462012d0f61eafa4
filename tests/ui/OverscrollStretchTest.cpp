/*
 * Tests OverscrollStretch on a scroll area whose page is far taller than its 500-pixel view, by
 * sending synthetic wheel events to the area's viewport. An upward step while the page is at its
 * top builds a pull, reported through isPulled, pull and pullChanged, instead of scrolling, and
 * the pull eases back to zero with no further input. A downward step while pulled first takes the
 * pull back and only then scrolls the page. The static stretchTransform turns a pull into a scale
 * about the picture's top centre, and the last test checks it with numbers.
 */
#include "ui/OverscrollStretch.h"

#include "support/Eventually.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A page taller than its area, as the browse pages are.
class OverscrollStretchTest : public ::testing::Test {
protected:
    OverscrollStretchTest()
    {
        auto* page = new QWidget;
        page->setMinimumHeight(3000);
        area_.setWidget(page);
        area_.setWidgetResizable(true);
        area_.resize(800, 500);
        area_.show();
    }

    // A wheel step over the page, as it reaches the area's viewport when the widgets under the
    // pointer leave it. A touchpad gives pixels (and angles), a mouse wheel angles only.
    void wheel(int pixels, std::optional<int> angle = std::nullopt)
    {
        const QPointF at(400, 250);
        // A positive y is a step up, toward the page's top; without an angle the angle is twice
        // the pixels, and a pixels value of 0 with an angle of 120 stands for a plain mouse notch.
        QWheelEvent event(at, area_.viewport()->mapToGlobal(at), QPoint(0, pixels), QPoint(0, angle.value_or(2 * pixels)), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area_.viewport(), &event);
    }
    int scrolled() const { return area_.verticalScrollBar()->value(); }

    QScrollArea area_;
    // Made after area_, which is declared first, and parented to it, so the area deletes it.
    OverscrollStretch* stretch_ = new OverscrollStretch(&area_);
};

TEST_F(OverscrollStretchTest, APullAtTheTopStretchesAndSpringsBackAnywhereElseItScrolls)
{
    const struct {
        const char* name;
        int startAt;
        int pixels;
        int angle;
        bool pulls;
    } cases[] = {
        {"touchpad up at the top", 0, 60, 120, true},
        {"wheel notch up at the top", 0, 0, 120, true},
        {"up below the top", 200, 60, 120, false},
        {"down at the top", 0, -60, -120, false},
    };
    for (const auto& c : cases) {
        area_.verticalScrollBar()->setValue(c.startAt);
        // A fresh spy for each case, so last() can only hold a value this case emitted.
        QSignalSpy changes(stretch_, &OverscrollStretch::pullChanged);
        wheel(c.pixels, c.angle);
        EXPECT_EQ(stretch_->isPulled(), c.pulls) << c.name;
        if (!c.pulls) {
            // With no pull the step must scroll the page away from where the case started it.
            EXPECT_NE(scrolled(), c.startAt) << c.name << ": the page scrolls instead";
            continue;
        }
        EXPECT_EQ(scrolled(), 0) << c.name;
        const double pulled = stretch_->pull();
        EXPECT_GT(OverscrollStretch::stretchTransform(QRectF(0, 0, 800, 400), pulled).m22(), 1.0);
        wheel(c.pixels, c.angle);
        EXPECT_GT(stretch_->pull(), pulled) << c.name << ": pulled further";
        // The stretch is damped: if the first step pulled p pixels, the same step again adds less
        // than p.
        EXPECT_LT(stretch_->pull() - pulled, pulled) << c.name << ": each step pulls less than the one before";
        ASSERT_EVENTUALLY(!stretch_->isPulled(), kHungMs);
        // The spring-back ends with an emitted value of exactly 0, not just a small one.
        EXPECT_EQ(changes.last().at(0).toDouble(), 0.0) << c.name << ": back at rest";
        EXPECT_TRUE(OverscrollStretch::stretchTransform(QRectF(0, 0, 800, 400), stretch_->pull()).isIdentity());
    }
}

TEST_F(OverscrollStretchTest, ScrollingDownTakesThePullBackBeforeThePageMoves)
{
    // Three 80-pixel upward steps at the top build a pull, which must stay within kMaxPullShare of
    // the viewport's height.
    for (int i = 0; i < 3; ++i)
        wheel(80);
    const double pulled = stretch_->pull();
    ASSERT_GT(pulled, 0);
    EXPECT_LE(pulled, OverscrollStretch::kMaxPullShare * area_.viewport()->height());
    // A downward step of half the pull (truncated) takes exactly that much back; from a pull of
    // 150.7 the step is -75, leaving about 75.7, with the page still at 0.
    wheel(-int(pulled) / 2);
    EXPECT_NEAR(stretch_->pull(), pulled - int(pulled) / 2, 0.5);
    EXPECT_EQ(scrolled(), 0);
    // This step covers more than the remaining pull, so it ends the pull; only the next step moves
    // the page.
    wheel(-int(pulled));
    EXPECT_FALSE(stretch_->isPulled());
    wheel(-60);
    EXPECT_GT(scrolled(), 0);
}

// The stretch grows the picture from its top edge: the top centre stays, the rest moves out.
TEST(StretchTransform, ScalesAboutTheTopCentreByThePullOverTheHeight)
{
    const QRectF picture(0, 0, 800, 400);
    const QTransform stretched = OverscrollStretch::stretchTransform(picture, 100);
    // A pull of 100 over a height of 400 is a share of 0.25, so both axes scale by 1.25.
    EXPECT_DOUBLE_EQ(stretched.m11(), 1.25);
    EXPECT_DOUBLE_EQ(stretched.m22(), 1.25);
    EXPECT_EQ(stretched.map(QPointF(400, 0)), QPointF(400, 0));
    // About the top centre (400, 0): x = 400 + (0 - 400) × 1.25 = -100 and y = 400 × 1.25 = 500.
    EXPECT_EQ(stretched.map(QPointF(0, 400)), QPointF(-100, 500));
    for (double pull : {0.0, -20.0})
        EXPECT_TRUE(OverscrollStretch::stretchTransform(picture, pull).isIdentity()) << pull;
}

} // namespace
