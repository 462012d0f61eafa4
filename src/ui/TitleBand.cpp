/*
 * Paints a title, and a caption above it when there is one, over the bottom of a picture on a band
 * that darkens downwards. `amount`, from 0 to 1, fades the whole band in, grows its height up to
 * look.height and slides the text up by look.slide into place.
 */
#include "ui/TitleBand.h"

#include "ui/DirectedText.h"
#include "ui/ElidedText.h"
#include "ui/Theme.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

void TitleBand::paint(QPainter& painter, const QRectF& picture, const QString& title, const QString& caption, qreal amount,
    const Look& look)
{
    // At zero or below nothing is drawn and the painter is left untouched.
    if (amount <= 0)
        return;
    painter.save();
    painter.setOpacity(painter.opacity() * amount);
    const qreal bandHeight = look.height * amount;
    const QRectF band(picture.left(), picture.bottom() - bandHeight, picture.width(), bandHeight);
    QLinearGradient shade(band.topLeft(), band.bottomLeft());
    shade.setColorAt(0, Qt::transparent);
    shade.setColorAt(0.5, Theme::withOpacity(Qt::black, 0.2));
    shade.setColorAt(1, Theme::withOpacity(Qt::black, 0.6));
    painter.fillRect(band, shade);

    const QFont captionFont = Theme::font(Theme::TextStyle::Caption);
    const QFont titleFont = Theme::systemFont(14, QFont::DemiBold);
    const QFontMetricsF captionMetrics(captionFont);
    const QFontMetricsF titleMetrics(titleFont);
    // Kept from going negative in a picture narrower than both insets.
    const qreal textWidth = std::max<qreal>(0, picture.width() - 2 * look.inset);
    // For example, at amount 0.5 with a slide of 8, the text's bottom sits 4 pixels below its
    // resting place, which is one inset above the picture's bottom.
    const qreal bottom = picture.bottom() - look.inset + look.slide * (1 - amount);
    const QRectF titleBox(picture.left() + look.inset, bottom - titleMetrics.height(), textWidth, titleMetrics.height());
    if (!caption.isEmpty()) {
        // The caption stacks 2 pixels above the title, which keeps the bottom line; both are
        // elided to the same width.
        const QRectF captionBox(titleBox.left(), titleBox.top() - 2 - captionMetrics.height(), textWidth, captionMetrics.height());
        painter.setFont(captionFont);
        painter.setPen(Theme::withOpacity(Qt::white, 0.8));
        DirectedText::draw(painter, captionBox, Qt::AlignLeft | Qt::AlignVCenter, ElidedText::toWidth(caption, captionMetrics, textWidth));
    }
    painter.setFont(titleFont);
    painter.setPen(Qt::white);
    DirectedText::draw(painter, titleBox, Qt::AlignLeft | Qt::AlignVCenter, ElidedText::toWidth(title, titleMetrics, textWidth));
    painter.restore();
}
