/*
 * Measures and paints the title block: the title elided to the widget's width on one line, then
 * the detail items in one row, as many as fit whole. detailsWidth and shownDetails use the same
 * sum per item (icon side, icon spacing, text advance, with item spacing only between items), so
 * the size hints and the painted count agree. sizeHint and minimumSizeHint cap the width at
 * kMaxWidth, and paintEvent draws only the first shownDetails() items.
 */
#include "screens/detail/FootBarTitleBlock.h"

#include "ui/DirectedText.h"
#include "ui/ElidedText.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int kLineSpacing = 6;
constexpr int kItemSpacing = 12;
constexpr int kIconSpacing = 4;
constexpr qreal kDetailOpacity = 0.8;

QFont titleFont() { return Theme::font(Theme::TextStyle::Title3, QFont::Medium); }
QFont detailFont() { return Theme::font(Theme::TextStyle::Caption); }
int iconSide() { return Symbols::sizeForFont(Theme::pixelSize(Theme::TextStyle::Caption)); }
} // namespace

FootBarTitleBlock::FootBarTitleBlock(const QString& title, QList<DetailItem> details, QWidget* parent)
    : QWidget(parent), title_(ElidedText::bounded(title)), details_(std::move(details))
{
    // Resolution, size and length come from the catalogue too: cleaned like every label.
    for (DetailItem& item : details_)
        item.text = ElidedText::bounded(item.text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int FootBarTitleBlock::detailsWidth(qsizetype count) const
{
    const QFontMetrics metrics(detailFont());
    // The count is clamped to 0..size, so first() never gets a count beyond the list: a negative
    // count measures none, a too large one measures all.
    const QList<DetailItem> counted = details_.first(std::clamp<qsizetype>(count, 0, details_.size()));
    int width = 0;
    for (const DetailItem& item : counted)
        width += iconSide() + kIconSpacing + metrics.horizontalAdvance(item.text);
    // Spacing falls only between items: three items add two spacings, and an empty list adds none
    // because of the max with 0.
    return width + std::max(0, int(counted.size()) - 1) * kItemSpacing;
}

int FootBarTitleBlock::shownDetails() const
{
    const QFontMetrics metrics(detailFont());
    // Starting at minus one spacing cancels the spacing the loop adds before the first item, so
    // right is the running right edge of item i.
    int right = -kItemSpacing;
    for (int i = 0; i < int(details_.size()); ++i) {
        right += kItemSpacing + iconSide() + kIconSpacing + metrics.horizontalAdvance(details_[i].text);
        // Returns the index of the first item that would overrun, which is also the count of whole
        // items before it; at width 0 with any item this is 0.
        if (right > width())
            return i;
    }
    return int(details_.size());
}

QSize FootBarTitleBlock::sizeHint() const
{
    const int titleWidth = QFontMetrics(titleFont()).horizontalAdvance(title_);
    const int height = QFontMetrics(titleFont()).height() + kLineSpacing + QFontMetrics(detailFont()).height();
    // The width is the wider of the title and all details, plus one pixel, capped at kMaxWidth: a
    // 500-wide title gives 420, a 300-wide one gives 301.
    return {std::min(std::max(titleWidth, detailsWidth(details_.size())) + 1, kMaxWidth), height};
}

// Narrower than all its details, the block shows those that fit whole: down to the first, so that
// a small window's foot bar keeps the controls beside it inside the bar.
QSize FootBarTitleBlock::minimumSizeHint() const { return {std::min(detailsWidth(1), kMaxWidth), sizeHint().height()}; }

void FootBarTitleBlock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics titleMetrics(titleFont());
    painter.setFont(titleFont());
    painter.setPen(Qt::white);
    // The title is cut to the current width before drawing, so below the size hint it ends in an
    // ellipsis.
    DirectedText::draw(painter, QRectF(0, 0, width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        ElidedText::toWidth(title_, QFontMetricsF(titleFont()), width()));

    const QFontMetrics metrics(detailFont());
    const QColor color = Theme::withOpacity(Qt::white, kDetailOpacity);
    painter.setFont(detailFont());
    painter.setPen(color);
    const int top = titleMetrics.height() + kLineSpacing;
    int x = 0;
    for (const DetailItem& item : details_.first(shownDetails())) {
        const int side = iconSide();
        Symbols::paint(painter, QRectF(x, top + (metrics.height() - side) / 2.0, side, side), item.icon, color);
        x += side + kIconSpacing;
        const int textWidth = metrics.horizontalAdvance(item.text);
        // The text rect is one pixel wider than the measured advance, as in sizeHint.
        painter.drawText(QRect(x, top, textWidth + 1, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item.text);
        x += textWidth + kItemSpacing;
    }
}
