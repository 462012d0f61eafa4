/*
 * Pads a page's content inside a spacing-free vertical layout, with margins from padding() set at
 * construction. On each resize, sideFor narrows the left and right margins toward kNarrowPadding
 * when the content's least width leaves too little room. Top and bottom stay as built, and
 * minimumSizeHint counts the narrowest sides.
 */
#include "ui/MainWrapper.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kHomeHorizontal = 50;
constexpr int kHomeVertical = 10;

int nonNegative(qreal padding) { return std::isnan(padding) ? 0 : qRound(std::max<qreal>(padding, 0)); }
} // namespace

MainWrapper::MainWrapper(QWidget* content, qreal baseHorizontalPadding, qreal baseVerticalPadding,
    MainWrapperStyle style, QWidget* parent)
    : QWidget(parent), content_(content), padding_(padding(style, baseHorizontalPadding, baseVerticalPadding))
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(padding_);
    column->addWidget(content);
}

QMargins MainWrapper::padding(MainWrapperStyle style, qreal baseHorizontalPadding, qreal baseVerticalPadding)
{
    if (style == MainWrapperStyle::Home)
        return {kHomeHorizontal, kHomeVertical, kHomeHorizontal, kHomeVertical};
    const int horizontal = nonNegative(baseHorizontalPadding);
    const int vertical = nonNegative(baseVerticalPadding);
    return {horizontal, vertical, horizontal, vertical};
}

int MainWrapper::contentLeastWidth() const
{
    const QMargins now = layout()->contentsMargins();
    // The layout's minimum includes the current margins, so they are taken off to leave the
    // content's own least width.
    return std::max(0, layout()->minimumSize().width() - now.left() - now.right());
}

int MainWrapper::sideFor(int width) const
{
    // Where the full side is below kNarrowPadding, the least is the full side itself, so the
    // clamp's range stays valid.
    const int least = std::min(kNarrowPadding, padding_.left());
    // For example, a full side of 50, a content least width of 400 and a width of 460 give (460 -
    // 400) / 2 = 30.
    return std::clamp((width - contentLeastWidth()) / 2, least, padding_.left());
}

QSize MainWrapper::minimumSizeHint() const
{
    const QSize laidOut = QWidget::minimumSizeHint();
    return {contentLeastWidth() + 2 * std::min(kNarrowPadding, padding_.left()), laidOut.height()};
}

void MainWrapper::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The layout placed the content with the sides of the last width; it places it again.
    const int side = sideFor(width());
    if (side != layout()->contentsMargins().left())
        layout()->setContentsMargins(side, padding_.top(), side, padding_.bottom());
}
