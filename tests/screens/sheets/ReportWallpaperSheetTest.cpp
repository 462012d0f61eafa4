/*
 * Tests the report-reason helpers, how the reason rows size and paint their wrapped text, and the
 * report sheet working against the sample catalogue server that CatalogueScreenFixture provides.
 * Sheet tests open a sheet with open(), pick a reason by clicking its row, press submit, then wait
 * with ASSERT_EVENTUALLY for the sheet's state and for the reports the server recorded. The
 * sheet's dismiss callback counts into dismissed_, which lets the tests tell when, and how often,
 * the sheet asked to close. A fault set on the server's "flag-wallpaper" path makes a submission
 * fail until the faults are cleared.
 */
#include "screens/CatalogueScreenFixture.h"
#include "screens/ReportReason.h"
#include "screens/sheets/ReportReasonRow.h"
#include "screens/sheets/ReportSubmitButton.h"
#include "screens/sheets/ReportWallpaperSheet.h"
#include "support/Eventually.h"
#include "ui/SheetHost.h"
#include "ui/SymbolButton.h"
#include "ui/Theme.h"

#include <QImage>
#include <QPlainTextEdit>
#include <QTest>

namespace {

using samplecatalogue::Fault;
using Reports = QList<std::pair<qint64, QString>>;
// The key each submitted report is expected to carry; reports are compared as (key, remarks)
// pairs.
constexpr qint64 kKey = 1718000000137;
// The upper bound every ASSERT_EVENTUALLY here waits for the server round trip.
constexpr int kWaitMs = 10'000;

class ReportWallpaperSheetTest : public CatalogueScreenFixture {
protected:
    // Gives the wallpaper a fresh id and the given key (std::nullopt for the keyless test), and
    // keeps the sheet in sheet_ so it outlives the call and a test can destroy it early.
    ReportWallpaperSheet& open(std::optional<qint64> key = kKey)
    {
        WallpaperModel wallpaper;
        wallpaper.id = QUuid::createUuid();
        wallpaper.key = key;
        wallpaper.category = QStringLiteral("Nature");
        // The dismiss callback only counts, so the tests can see how often the sheet asked to
        // close.
        sheet_ = std::make_unique<ReportWallpaperSheet>(wallpaper, [this] { ++dismissed_; }, *api_);
        sheet_->show();
        return *sheet_;
    }
    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
    void choose(ReportReason reason) { click(sheet_->row(reason)); }
    // Reports as the sample server recorded them, in arrival order.
    Reports reports() { return server().usage().reports(); }

    std::unique_ptr<ReportWallpaperSheet> sheet_;
    int dismissed_ = 0;
};

TEST(ReportReasons, RawValuesLabelsAndRemarks)
{
    // Every reason must survive the round trip through its raw value.
    for (const ReportReason reason : ReportReasons::all())
        EXPECT_EQ(ReportReasons::fromRawValue(ReportReasons::rawValue(reason)), reason);
    // This spelling is not accepted as a raw value, so fromRawValue yields std::nullopt for it.
    EXPECT_EQ(ReportReasons::fromRawValue(QStringLiteral("Duplicate")), std::nullopt);
    // Duplicate ignores the typed text; Other trims the surrounding whitespace and newlines and
    // prefixes "other: ", turning "  \n It flickers\n" into "other: It flickers".
    EXPECT_EQ(ReportReasons::remarks(ReportReason::Duplicate, QStringLiteral("ignored")), QStringLiteral("Duplicate wallpaper"));
    EXPECT_EQ(ReportReasons::remarks(ReportReason::Other, QStringLiteral("  \n It flickers\n")), QStringLiteral("other: It flickers"));
    EXPECT_FALSE(ReportReasons::confirmationText(ReportReason::Other).has_value());
}

TEST(ReportReasonRows, EveryRowHoldsItsWrappedTextDescendersIncluded)
{
    // A row of the sheet in a 209- and a 240-wide tile, where the long reasons take three lines;
    // narrow enough for them to take two, and wide enough for one.
    for (const int width : {169, 200, 340, 420, 600}) {
        for (const ReportReason reason : ReportReasons::all()) {
            SCOPED_TRACE(ReportReasons::label(reason).toStdString() + " at " + std::to_string(width));
            ReportReasonRow row(reason);
            const QRect text = row.textRect(width);
            // Measures wrapped text at the row's text width in the row's own fonts; the 10,000 px
            // tall rectangle keeps the measured height from being clipped.
            const auto needed = [&](const QString& line, int pixelSize, QFont::Weight weight) {
                const QFont font = Theme::systemFont(pixelSize, weight);
                return QFontMetrics(font).boundingRect(QRect(0, 0, text.width(), 10'000), Qt::TextWordWrap, line).height();
            };
            // The label is set at 13 px medium, with the confirmation line at 11 px normal added
            // below it only for reasons that have one.
            int block = needed(ReportReasons::label(reason), 13, QFont::Medium);
            if (const auto confirmation = ReportReasons::confirmationText(reason))
                block += needed(*confirmation, 11, QFont::Normal);
            // Subtracting the text's top inset twice assumes an equal inset below the text; the
            // remaining height must hold the whole block.
            EXPECT_GE(row.heightForWidth(width) - 2 * text.top(), block);
        }
    }
}

// Painted at the scale of a 1x and a 2x display, each row's words lie inside the row, clear of
// its bottom edge: the lines painted are those the row made room for.
TEST(ReportReasonRows, EveryRowPaintsItsTextInsideItAtEachScale)
{
    for (const qreal scale : {1.0, 2.0}) {
        for (const int width : {169, 200, 340}) {
            for (const ReportReason reason : ReportReasons::all()) {
                SCOPED_TRACE(ReportReasons::label(reason).toStdString() + " at " + std::to_string(width) + " and "
                    + std::to_string(scale));
                ReportReasonRow row(reason);
                row.resize(width, row.heightForWidth(width));
                // The image is scaled in device pixels while the device pixel ratio keeps the row
                // painting at its logical size.
                QImage picture(row.size() * scale, QImage::Format_ARGB32_Premultiplied);
                picture.setDevicePixelRatio(scale);
                picture.fill(Qt::black);
                row.render(&picture);
                // The words are the only light pixels: the card's outline is faint.
                int lowest = -1;
                // The lowest row holding a pixel brighter than grey 60 is taken as the bottom of
                // the words; the faint outline stays under that threshold.
                for (int y = 0; y < picture.height(); ++y)
                    for (int x = 0; x < picture.width(); ++x)
                        if (qGray(picture.pixel(x, y)) > 60)
                            lowest = y;
                ASSERT_GE(lowest, 0) << "nothing painted";
                // The words must end more than 4 logical pixels (4 × scale device pixels) above
                // the image's bottom.
                EXPECT_LT(lowest, picture.height() - 4 * scale) << "the words reach the row's bottom edge";
            }
        }
    }
}

TEST_F(ReportWallpaperSheetTest, ASubmittedReportShowsReportedOnlyOnceItArrivedThenCloses)
{
    ReportWallpaperSheet& sheet = open();
    // With no reason chosen, submit is disabled and filled white at 30% opacity.
    EXPECT_FALSE(sheet.submitButton()->isEnabled());
    EXPECT_EQ(sheet.submitButton()->fillColor(), Theme::withOpacity(Qt::white, 0.3));
    choose(ReportReason::Duplicate);
    ASSERT_TRUE(sheet.submitButton()->isEnabled());
    click(sheet.submitButton());
    // Only one report may reach the server despite the two presses.
    click(sheet.submitButton()); // the second press finds the button disabled
    EXPECT_EQ(sheet.submitButton()->state(), ReportSubmitButton::State::submitting);
    ASSERT_EVENTUALLY(sheet.isSubmitted(), kWaitMs);
    EXPECT_EQ(sheet.submitButton()->text(), QStringLiteral("Reported"));
    EXPECT_EQ(reports(), (Reports{{kKey, QStringLiteral("Duplicate wallpaper")}}));
    // "Reported" shows while the sheet has not yet dismissed; dismissal follows later, on its own.
    EXPECT_EQ(dismissed_, 0);
    ASSERT_EVENTUALLY(dismissed_ == 1, kWaitMs);
}

TEST_F(ReportWallpaperSheetTest, OtherNeedsWordsAndKeepsThemAcrossReasons)
{
    ReportWallpaperSheet& sheet = open();
    choose(ReportReason::Other);
    ASSERT_TRUE(sheet.otherEditor()->isVisible());
    // Whitespace followed by Return leaves submit disabled: Other needs real words.
    QTest::keyClicks(sheet.otherEditor(), QStringLiteral("   "));
    QTest::keyClick(sheet.otherEditor(), Qt::Key_Return);
    EXPECT_FALSE(sheet.submitButton()->isEnabled());
    QTest::keyClicks(sheet.otherEditor(), QStringLiteral("  Flickers on my second screen"));
    QTest::keyClick(sheet.otherEditor(), Qt::Key_Return);
    EXPECT_TRUE(sheet.submitButton()->isEnabled());
    // Choosing another reason hides the editor but keeps its text for when Other is chosen again.
    choose(ReportReason::LowResolution);
    EXPECT_FALSE(sheet.otherEditor()->isVisible());
    choose(ReportReason::Other);
    EXPECT_TRUE(sheet.otherText().contains(QStringLiteral("Flickers on my second screen")));
    click(sheet.submitButton());
    ASSERT_EVENTUALLY(sheet.isSubmitted(), kWaitMs);
    // The leading spaces typed are trimmed from the remarks.
    EXPECT_EQ(reports(), (Reports{{kKey, QStringLiteral("other: Flickers on my second screen")}}));
}

TEST_F(ReportWallpaperSheetTest, AReportThatDidNotArriveCanBeSentAgain)
{
    ReportWallpaperSheet& sheet = open();
    // A 503 on the report path makes the submission fail.
    server().setFault(path(QStringLiteral("flag-wallpaper")), failing(503));
    choose(ReportReason::LowResolution);
    click(sheet.submitButton());
    ASSERT_EVENTUALLY(sheet.hasFailed(), kWaitMs);
    EXPECT_FALSE(sheet.isSubmitted());
    EXPECT_EQ(sheet.submitButton()->state(), ReportSubmitButton::State::failed);
    EXPECT_TRUE(sheet.submitButton()->isEnabled());
    // Waits past the dismiss delay, with 200 ms of margin, to show that a failed report never
    // schedules dismissal.
    QTest::qWait(ReportWallpaperSheet::kDismissAfterReportedMs + 200);
    EXPECT_EQ(dismissed_, 0);

    // With the fault cleared, the same button sends the report again.
    server().clearFaults();
    click(sheet.submitButton());
    ASSERT_EVENTUALLY(sheet.isSubmitted(), kWaitMs);
    EXPECT_EQ(reports(), (Reports{{kKey, QStringLiteral("The wallpaper is Low res / blurry")}}));
}

TEST_F(ReportWallpaperSheetTest, AWallpaperWithoutAKeyCannotBeReported)
{
    ReportWallpaperSheet& sheet = open(std::nullopt);
    choose(ReportReason::Duplicate);
    EXPECT_TRUE(sheet.row(ReportReason::Duplicate)->isSelected());
    EXPECT_FALSE(sheet.submitButton()->isEnabled());
    // Calling submit() directly must not start a request either while the wallpaper has no key.
    sheet.submit();
    QTest::qWait(200);
    EXPECT_FALSE(sheet.isSubmitting());
    EXPECT_EQ(requests(QStringLiteral("flag-wallpaper")), 0);
}

TEST_F(ReportWallpaperSheetTest, CloseDismissesAtOnceAndTheReportStillGoes)
{
    ReportWallpaperSheet& sheet = open();
    choose(ReportReason::Duplicate);
    click(sheet.submitButton());
    // Closing mid-submission dismisses at once; the request already sent still reaches the server.
    click(sheet.closeButton());
    EXPECT_EQ(dismissed_, 1);
    ASSERT_EVENTUALLY(reports().size() == 1, kWaitMs);
    // The wait covers the minimum spin plus the dismiss delay plus margin, so any timer still
    // pending would have fired by then.
    sheet_.reset(); // the presenter drops the sheet: nothing scheduled may reach it
    QTest::qWait(ReportWallpaperSheet::kMinimumSpinMs + ReportWallpaperSheet::kDismissAfterReportedMs + 200);
    EXPECT_EQ(dismissed_, 1);
}

TEST_F(ReportWallpaperSheetTest, APresentedSheetClosedTwiceLeavesTheSheetBeneath)
{
    QWidget window;
    window.resize(900, 700);
    window.show();
    SheetHost sheets(&window);
    auto* beneath = new QWidget;
    // The first sheet presented, which must be on top again once the report sheet closes.
    sheets.present(beneath);
    WallpaperModel wallpaper;
    wallpaper.id = QUuid::createUuid();
    wallpaper.key = kKey;
    ReportWallpaperSheet* sheet = ReportWallpaperSheet::present(sheets, wallpaper);
    ASSERT_EQ(sheets.sheet(), sheet);
    click(sheet->closeButton());
    // A second close on the already-closing sheet must not also pop the sheet beneath it.
    click(sheet->closeButton());
    EXPECT_EQ(sheets.sheet(), beneath);
}

} // namespace
