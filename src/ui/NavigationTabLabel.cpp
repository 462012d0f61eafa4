/*
 * Measures and paints one navigation tab label. size() pads the title's width in the body font,
 * and capsuleOpacity() and textColor() turn the clamped selection and hover amounts into the
 * capsule's white opacity and the text colour. paint() draws the capsule and then the centred
 * text.
 */
#include "ui/NavigationTabLabel.h"

#include "ui/GlassBackground.h"
#include "ui/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {
constexpr int kPaddingX = 13;
constexpr int kTightPaddingX = 7;
constexpr int kPaddingY = 6;
constexpr qreal kCapsuleRadius = 999;
constexpr qreal kSelectedOpacity = 0.9;
constexpr qreal kHoveredOpacity = 0.15;
} // namespace

QSize NavigationTabLabel::size(const QString& title, bool tight)
{
    const QFontMetrics metrics(Theme::font(Theme::TextStyle::Body));
    return {metrics.horizontalAdvance(title) + 2 * (tight ? kTightPaddingX : kPaddingX), metrics.height() + 2 * kPaddingY};
}

qreal NavigationTabLabel::capsuleOpacity(qreal selected, qreal hovered)
{
    selected = std::clamp<qreal>(selected, 0, 1);
    // Hover only shows in the part not already selected. Selected 1, hovered 1 gives 0.9; selected
    // 0, hovered 1 gives 0.15; selected 0.5, hovered 1 gives 0.45 + 0.075 = 0.525.
    return kSelectedOpacity * selected + kHoveredOpacity * std::clamp<qreal>(hovered, 0, 1) * (1 - selected);
}

QColor NavigationTabLabel::textColor(qreal selected)
{
    return Theme::mix(Qt::white, Qt::black, std::clamp<qreal>(selected, 0, 1));
}

QPainterPath NavigationTabLabel::capsule(const QRectF& rect) { return GlassBackground::shape(rect, kCapsuleRadius); }

void NavigationTabLabel::paint(QPainter& painter, const QRectF& rect, const QString& title, qreal selected, qreal hovered)
{
    // Saved and restored so the hint, pen and font set here do not stay on the bar's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Zero only when the tab is neither selected nor hovered; then no capsule is filled.
    if (const qreal opacity = capsuleOpacity(selected, hovered); opacity > 0)
        painter.fillPath(capsule(rect), Theme::withOpacity(Qt::white, opacity));
    painter.setPen(textColor(selected));
    painter.setFont(Theme::font(Theme::TextStyle::Body));
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, title);
    painter.restore();
}
