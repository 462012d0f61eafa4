/*
 * Exercises the onboarding sheet and its promotional card through their widgets: QTest clicks on
 * the primary and close buttons, call counts for the action and close callbacks, and the sheet's
 * width, height and banner geometry after it is shown or resized. Every test builds its own sheet
 * from welcome() with no video (std::nullopt), so the card always paints its placeholder banner.
 * The narrow-window test sizes the sheet with heightForWidth before showing it and drains events
 * so the layout has applied before geometry is read.
 */
#include "screens/sheets/OnboardingPrimaryButton.h"
#include "screens/sheets/OnboardingSheet.h"
#include "screens/sheets/PromotionalSheetCard.h"
#include "ui/SymbolButton.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Presses the left button at the widget's centre, so the press lands inside the widget even when
// it is small.
void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

// The texts every sheet here is built from; the width test repeats only its description.
OnboardingSheet::Texts welcome()
{
    return {QStringLiteral("Hey there"), QStringLiteral("Welcome"), QStringLiteral("Live wallpapers.\n\nAll yours."),
        QStringLiteral("Get Started")};
}

TEST(OnboardingSheet, TheButtonRunsTheActionOnceThenClosesAndCloseOnlyCloses)
{
    int actions = 0;
    int closes = 0;
    // The action and close callbacks are counted apart, so the test can tell which of them each
    // button runs.
    OnboardingSheet sheet(welcome(), std::nullopt, [&] { ++actions; }, [&] { ++closes; });
    sheet.show();
    click(sheet.primaryButton());
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(closes, 1);
    ASSERT_NE(sheet.card()->closeButton(), nullptr);
    // The close button must run only the close callback: closes goes from 1 to 2 while actions
    // stays at 1.
    click(sheet.card()->closeButton());
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(closes, 2);
}

TEST(OnboardingSheet, KeepsItsWidthAndGrowsWithTheDescription)
{
    OnboardingSheet::Texts texts = welcome();
    OnboardingSheet brief(texts, std::nullopt, [] {}, [] {});
    // Six copies of the description joined by blank lines, enough for the lengthy sheet to come
    // out more than 200 px taller.
    texts.description = QStringList(6, texts.description).join(QStringLiteral("\n\n"));
    OnboardingSheet lengthy(texts, std::nullopt, [] {}, [] {});
    brief.show();
    lengthy.show();
    EXPECT_EQ(brief.width(), 440);
    EXPECT_EQ(lengthy.width(), 440);
    EXPECT_GT(lengthy.height(), brief.height() + 200);
    // Without a video the banner is the placeholder, the size a video would have.
    EXPECT_FALSE(brief.card()->isShowingVideo());
    // The banner is inset 22 px on each side of the 440-wide card: 440 - 44 = 396 wide and 396 /
    // 1.6 = 247.5 high.
    EXPECT_EQ(brief.card()->bannerRect(), QRectF(22, 22, 396, 396 / 1.6));
}

TEST(PromotionalSheetCard, WithoutACloseActionTheAccessoryStandsAlone)
{
    // With no close action the accessory takes the top-right corner 12 px in; QRect::right() is
    // left + width - 1, so its right edge is 360 - 12 - 1 = 347.
    auto* accessory = new QLabel(QStringLiteral("NEW"));
    PromotionalSheetCard::Options options;
    options.width = 360;
    options.cornerRadius = 16;
    PromotionalSheetCard card(options, new QLabel(QStringLiteral("Content")), accessory);
    card.show();
    EXPECT_EQ(card.closeButton(), nullptr);
    EXPECT_EQ(card.width(), 360);
    EXPECT_EQ(accessory->geometry().right(), 360 - 12 - 1);
    EXPECT_EQ(accessory->y(), 12);
}

// In a window narrower than the card (a tile beside another window), the card narrows with it:
// its banner keeps its padding and ratio, and every line wraps whole within it.
TEST(OnboardingSheet, NarrowsInANarrowWindowWithEveryLineWhole)
{
    OnboardingSheet sheet(welcome(), std::nullopt, [] {}, [] {});
    for (const int width : {440, 409, 320, 276}) {
        SCOPED_TRACE(width);
        ASSERT_TRUE(sheet.hasHeightForWidth());
        sheet.resize(width, sheet.heightForWidth(width));
        sheet.show();
        // Lets the layout apply the resize before the card and label geometry is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(sheet.card()->width(), width);
        // At width 320, for example, the banner is 320 - 44 = 276 wide and 276 / 1.6 = 172.5 high.
        EXPECT_EQ(sheet.card()->bannerRect(), QRectF(22, 22, width - 44, (width - 44) / 1.6));
        for (const QLabel* line : sheet.findChildren<QLabel*>()) {
            // Each label's geometry is mapped through its parent into sheet coordinates, so nested
            // labels are held to the sheet's last pixel column, width - 1.
            EXPECT_LE(line->geometry().translated(line->parentWidget()->mapTo(&sheet, QPoint())).right(), width - 1)
                << line->text().toStdString();
            EXPECT_GE(line->height(), line->heightForWidth(line->width())) << "cut: " << line->text().toStdString();
        }
        const QWidget* button = sheet.primaryButton();
        // The button's bottom edge must not pass the sheet's height at any of the widths.
        EXPECT_LE(button->mapTo(&sheet, QPoint()).y() + button->height(), sheet.height()) << "the button lies below the sheet";
    }
}

} // namespace
