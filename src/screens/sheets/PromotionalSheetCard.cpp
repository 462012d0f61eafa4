/*
 * Draws a promotional card: a padded banner at the top, filled by a looping video when one is
 * given and ready and by a gray placeholder otherwise, with the caller's content laid out beneath
 * it. The layout's top margin reserves the banner's height, which follows the card's width. Each
 * resize therefore recomputes that margin, the video's frame size and the places of the close
 * button (top-left) and the optional trailing widget (top-right). A positive corner radius clips
 * the card to a rounded shape and adds a thin border.
 */
#include "screens/sheets/PromotionalSheetCard.h"

#include "ui/GlassBackground.h"
#include "ui/LoopingVideo.h"
#include "ui/SymbolButton.h"
#include "ui/Theme.h"
#include "ui/VideoPlayerPool.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr int kTopRowPadding = 12;
constexpr int kCloseSide = 28;
} // namespace

PromotionalSheetCard::PromotionalSheetCard(const Options& options, QWidget* content, QWidget* topTrailing, QWidget* parent)
    : PromotionalSheetCard(options, content, topTrailing, VideoPlayerPool::shared(), parent)
{
}

PromotionalSheetCard::PromotionalSheetCard(const Options& options, QWidget* content, QWidget* topTrailing,
    VideoPlayerPool& players, QWidget* parent)
    : QWidget(parent), options_(options), content_(content), topTrailing_(topTrailing)
{
    if (!options_.cardBackgroundColor.isValid())
        options_.cardBackgroundColor = Theme::appBackgroundColor();
    // No wider than asked; a narrower window gets a narrower card, its banner and text following.
    setMaximumWidth(options_.width);
    // Gives width() the asked width before the layout margin and the video frame are computed from
    // it.
    resize(options_.width, height());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, bannerHeight(width()), 0, 0);
    column->setSpacing(0);
    if (content)
        column->addWidget(content);

    if (options_.videoURL) {
        video_ = new LoopingVideo(this, players);
        video_->setUrl(*options_.videoURL);
        video_->setFrameSize(bannerRect().size().toSize());
        video_->setPlaying(true);
        // Until the video reports ready, paintEvent fills the banner with gray; this repaint swaps
        // in its frames.
        connect(video_, &LoopingVideo::readyChanged, this, qOverload<>(&QWidget::update));
    }
    if (options_.onClose) {
        close_ = new SymbolButton(
            SymbolButton::Look{QStringLiteral("xmark"), 12, Theme::withOpacity(Qt::white, 0.9), Theme::withOpacity(Qt::black, 0.4), kCloseSide}, this);
        connect(close_, &SymbolButton::clicked, this, [this] { options_.onClose(); });
    }
    if (topTrailing_)
        topTrailing_->setParent(this);
    placeTopRow();
}

int PromotionalSheetCard::bannerHeight(int width) const
{
    // With width 440 and padding 22, the media is 396 wide, its height is 396 / kBannerAspect
    // rounded, and 44 is added for the padding above and below.
    const qreal mediaWidth = width - 2.0 * options_.welcomeBannerPadding;
    return qRound(mediaWidth / kBannerAspect) + 2 * options_.welcomeBannerPadding;
}

QRectF PromotionalSheetCard::bannerRect() const
{
    const qreal padding = options_.welcomeBannerPadding;
    const qreal mediaWidth = width() - 2 * padding;
    return QRectF(padding, padding, mediaWidth, mediaWidth / kBannerAspect);
}

QSize PromotionalSheetCard::sizeHint() const { return {options_.width, heightForWidth(options_.width)}; }

// The banner, then the content, whose wrapped text decides the rest.
int PromotionalSheetCard::heightForWidth(int width) const
{
    if (!content_)
        return bannerHeight(width);
    return bannerHeight(width) + (content_->hasHeightForWidth() ? content_->heightForWidth(width) : content_->sizeHint().height());
}

bool PromotionalSheetCard::isShowingVideo() const { return video_ && video_->isReady(); }

void PromotionalSheetCard::placeTopRow()
{
    if (close_) {
        close_->move(kTopRowPadding, kTopRowPadding);
        close_->raise();
    }
    if (topTrailing_) {
        topTrailing_->adjustSize();
        // With width 440 and an 80-wide widget, it lands at x 348, leaving 12 on the right.
        topTrailing_->move(width() - kTopRowPadding - topTrailing_->width(), kTopRowPadding);
        topTrailing_->raise();
    }
}

void PromotionalSheetCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The banner's height follows the width, so without this the content would overlap the banner
    // or leave a gap under it.
    layout()->setContentsMargins(0, bannerHeight(width()), 0, 0);
    if (video_)
        video_->setFrameSize(bannerRect().size().toSize());
    placeTopRow();
}

void PromotionalSheetCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rounded = options_.cornerRadius > 0;
    const QPainterPath card = GlassBackground::shape(rect(), options_.cornerRadius);
    if (rounded)
        painter.setClipPath(card);
    painter.fillRect(rect(), options_.cardBackgroundColor);

    const QRectF banner = bannerRect();
    const QPainterPath media = GlassBackground::shape(banner, kBannerCorner);
    painter.save();
    // Without rounded corners no clip is set yet, so the banner's shape replaces it; with them,
    // the banner also stays inside the card's outline.
    painter.setClipPath(media, rounded ? Qt::IntersectClip : Qt::ReplaceClip);
    if (!video_ || !video_->paint(painter, banner))
        painter.fillRect(banner, Theme::withOpacity(Theme::systemGray(), 0.3));
    painter.restore();

    if (rounded) {
        painter.setClipping(false);
        painter.setPen(QPen(Theme::withOpacity(Theme::systemGray(), 0.5), 1));
        painter.setBrush(Qt::NoBrush);
        // Inset by half a pixel so the 1-pixel stroke covers just the outermost ring of pixels
        // instead of blurring across two.
        painter.drawPath(GlassBackground::shape(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), options_.cornerRadius));
    }
}
