#include "screens/library/PlaylistSheet.h"
#include "ui/FormControls.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct TitleRow {
    const char* title;
    int width;
    // Whether the title stands beside the buttons, else above them.
    bool beside;
};

// The sheet's own width (420), a small float, and a tile's two widths, with the create sheet's
// title and a playlist's long one.
const TitleRow kRows[] = {
    {"Create Playlist", 420, true},
    {"Create Playlist", 320, true},
    {"Create Playlist", 240, false},
    {"Create Playlist", 209, false},
    {"Add wallpapers to Night Drives Through the Old Harbour", 420, false},
    {"Add wallpapers to Night Drives Through the Old Harbour", 209, false},
};

class PlaylistSheetTitleTest : public ::testing::TestWithParam<TitleRow> {
protected:
    static void expectTitleWhole(const TitleRow& row, int least);
};

// The title is whole where it shows, beside the header's two buttons while it fits there and on
// a row of its own above them where it does not, inside the sheet and clear of the buttons: at
// the sheet's own height, and made as short as a sheet whose body scrolls allows.
TEST_P(PlaylistSheetTitleTest, TheTitleShowsWholeBesideOrAboveTheButtons)
{
    for (const int least : {360, 120}) {
        SCOPED_TRACE("least height " + std::to_string(least));
        expectTitleWhole(GetParam(), least);
    }
}

void PlaylistSheetTitleTest::expectTitleWhole(const TitleRow& row, int least)
{
    const QString title = QString::fromUtf8(row.title);
    PlaylistSheet sheet(QSize(420, 360));
    sheet.setLeastHeight(least);
    // The buttons the sheets wear.
    auto* cancel = FormControls::button(QStringLiteral("Cancel"), FormControls::ButtonStyle::Bordered);
    auto* create = FormControls::button(QStringLiteral("Create"), FormControls::ButtonStyle::Prominent);
    sheet.addHeaderButton(cancel);
    sheet.addHeaderButton(create);
    sheet.setTitle(title);
    // A body that needs the rest of the least height, the header's buttons beside the title.
    auto* body = new QWidget;
    body->setMinimumHeight(std::max(0, least - sheet.layout()->minimumSize().height()));
    sheet.body()->addWidget(body);
    sheet.resize(row.width, 360);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    // As short as it lets itself be made, as a sheet host makes it in a short window.
    sheet.resize(row.width, sheet.minimumHeight());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    ASSERT_EQ(sheet.width(), row.width);

    QLabel* shown = row.beside ? sheet.titleLabel() : sheet.titleAboveLabel();
    QLabel* other = row.beside ? sheet.titleAboveLabel() : sheet.titleLabel();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->text(), title);
    EXPECT_TRUE(!other->isVisible() || other->text().isEmpty()) << "the title shows twice";
    const QRect at(shown->mapTo(&sheet, QPoint()), shown->size());
    EXPECT_TRUE(sheet.rect().contains(at));
    // Every line of it in the label's room.
    const QRect needed = shown->fontMetrics().boundingRect(shown->contentsRect(), Qt::TextWordWrap, title);
    EXPECT_LE(needed.height(), shown->contentsRect().height()) << "a line of the title is cut";
    EXPECT_LE(needed.width(), shown->contentsRect().width());
    for (const QPushButton* button : {cancel, create}) {
        EXPECT_FALSE(at.intersects(QRect(button->mapTo(&sheet, QPoint()), button->size()))) << button->text().toStdString();
        EXPECT_TRUE(sheet.rect().contains(QRect(button->mapTo(&sheet, QPoint()), button->size()))) << button->text().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, PlaylistSheetTitleTest, ::testing::ValuesIn(kRows), [](const ::testing::TestParamInfo<TitleRow>& row) {
    return std::string(row.param.title[0] == 'C' ? "create" : "long") + "_" + std::to_string(row.param.width);
});

} // namespace
