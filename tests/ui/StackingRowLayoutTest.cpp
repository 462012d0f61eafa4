#include "ui/StackingRowLayout.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// Two controls of 100 and 60 by 30, 12 apart, a stretch between them (a button at each end),
// laid in a widget of the width each case gives.
struct StackingCase {
    const char* name;
    int width;
    QPoint second;
    int height;
};

class StackingRow : public ::testing::TestWithParam<StackingCase> {};

TEST_P(StackingRow, StandsSideBySideWhileTheWidthHoldsThemElseStacks)
{
    const StackingCase& row = GetParam();
    // Inside a window, which may be larger: a window's own layout holds it to the least it asks.
    QWidget window;
    window.resize(400, 200);
    auto* host = new QWidget(&window);
    auto* layout = new StackingRowLayout(12, host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* first = new QWidget;
    first->setFixedSize(100, 30);
    auto* second = new QWidget;
    second->setFixedSize(60, 30);
    auto* hidden = new QWidget;
    hidden->setFixedSize(500, 30);
    hidden->hide();
    layout->addWidget(first);
    layout->addStretch();
    layout->addWidget(hidden);
    layout->addWidget(second);

    EXPECT_EQ(layout->sizeHint(), QSize(172, 30)) << "side by side";
    EXPECT_EQ(layout->minimumSize(), QSize(100, 72)) << "one above the other";
    EXPECT_EQ(layout->heightForWidth(row.width), row.height);
    host->setGeometry(0, 0, row.width, row.height);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Once a layout round leaves the controls where they are: a change of direction asks for one more.
    QPoint laid;
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::exchange(laid, second->pos()) == second->pos() && second->pos() == row.second; }, 5000))
        << second->x() << ',' << second->y();
    EXPECT_EQ(first->pos(), QPoint(0, 0));
}

INSTANTIATE_TEST_SUITE_P(Widths, StackingRow,
    ::testing::Values(StackingCase{"roomy_ends_apart", 300, {240, 0}, 30}, StackingCase{"exactly_wide_enough", 172, {112, 0}, 30},
        StackingCase{"one_pixel_short_stacks", 171, {0, 42}, 72}, StackingCase{"narrower_than_the_widest", 80, {0, 42}, 72}),
    [](const ::testing::TestParamInfo<StackingCase>& param) { return std::string(param.param.name); });

} // namespace
