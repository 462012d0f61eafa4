/*
 * Paints one playlist card and routes clicks on it. The preview is a still of the first
 * wallpaper's video if it has one, else the thumbnail image, else a placeholder; the face scales
 * up with hover, darkens at its foot under the wrapped name, and shows a play or pause control at
 * its centre while hovered or rotating. A click on that control starts or stops the playlist
 * through PlaylistPlaybackService; any other click opens a new PlaylistCardPopoverView, whose Add
 * and Delete requests run only once the popover has closed. Whether the playlist is active is read
 * from the rotation service at each use, and that service's change signal repaints.
 */
#include "screens/library/PlaylistCardView.h"

#include "foundation/Text.h"
#include "library/PlaylistPlaybackService.h"
#include "library/WallpaperPlaylistService.h"
#include "screens/library/PlaylistArtwork.h"
#include "screens/library/PlaylistCardFrame.h"
#include "screens/library/PlaylistCardPopoverView.h"
#include "ui/BottomShade.h"
#include "ui/CachedAsyncImage.h"
#include "ui/ElidedText.h"
#include "ui/ConfirmationAlert.h"
#include "ui/GlassBackground.h"
#include "ui/PopoverHost.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/VideoStill.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

PlaylistCardView::PlaylistCardView(const WallpaperPlaylist& playlist, const std::optional<QUrl>& thumbnailUrl,
    const std::optional<WallpaperModel>& firstWallpaper, QWidget* parent)
    : PressableWidget(AnimatedValue::Curve::easeOut(PlaylistCardFrame::kHoverMs), parent),
      rotation_(PlaylistPlaybackService::shared()), playlists_(WallpaperPlaylistService::shared()),
      still_(new VideoStill(this)), thumbnail_(new CachedAsyncImage(this)), popover_(new PopoverHost(this))
{
    // Height follows width, keeping the 16:9 face at any column width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Move events arrive without a button held.
    setMouseTracking(true);
    // Any playlist starting or stopping can change this card's control, so it repaints.
    connect(&rotation_, &PlaylistPlaybackService::activePlaylistIdChanged, this, qOverload<>(&QWidget::update));
    connect(this, &PressableWidget::clicked, this, &PlaylistCardView::handleClick);
    setPlaylist(playlist, thumbnailUrl, firstWallpaper);
}

PlaylistCardView::~PlaylistCardView() = default;

void PlaylistCardView::setPlaylist(const WallpaperPlaylist& playlist, const std::optional<QUrl>& thumbnailUrl,
    const std::optional<WallpaperModel>& firstWallpaper)
{
    playlist_ = playlist;
    thumbnailUrl_ = thumbnailUrl;
    firstWallpaper_ = firstWallpaper;
    still_->setUrl(PlaylistArtwork::cardPreviewVideoUrl(firstWallpaper_).value_or(QUrl()));
    // still_ is set first because preview() reads its URL; the image is loaded only when there is
    // no video, and cleared otherwise.
    thumbnail_->setUrl(preview() == Preview::Image ? thumbnailUrl_.value_or(QUrl()) : QUrl());
    setToolTip(playlist_.name);
    update();
}

PlaylistCardView::Preview PlaylistCardView::preview() const
{
    // A video URL wins even before its frame has loaded.
    if (!still_->url().isEmpty())
        return Preview::Video;
    return thumbnailUrl_ ? Preview::Image : Preview::Placeholder;
}

QUrl PlaylistCardView::previewUrl() const
{
    switch (preview()) {
    case Preview::Video: return still_->url();
    // Image is chosen only when thumbnailUrl_ holds a value.
    case Preview::Image: return *thumbnailUrl_;
    case Preview::Placeholder: break;
    }
    return {};
}

bool PlaylistCardView::hasPreviewPicture() const
{
    return preview() == Preview::Video ? still_->hasImage() : thumbnail_->hasImage();
}

bool PlaylistCardView::isActive() const { return rotation_.isPlaylistActive(playlist_.id); }
// The control stays while the playlist rotates, hover or not.
bool PlaylistCardView::isControlShown() const { return isHovered() || isActive(); }

QString PlaylistCardView::controlSymbol() const
{
    return isActive() ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill");
}

QRectF PlaylistCardView::controlRect() const
{
    const qreal side = Symbols::sizeForFont(kControlSize);
    const QPointF centre = PlaylistCardFrame::cardRect(rect()).center();
    // A square of the symbol's side centred on the card, unscaled, matching where paintEvent draws
    // it outside the hover scale.
    return QRectF(centre - QPointF(side / 2, side / 2), QSizeF(side, side));
}

PlaylistCardPopoverView* PlaylistCardView::popoverView() const
{
    return qobject_cast<PlaylistCardPopoverView*>(popover_->content());
}

void PlaylistCardView::toggleRotation()
{
    if (isActive())
        rotation_.stopPlaylistIfActive(playlist_.id);
    else
        rotation_.startPlaylist(playlist_);
}

void PlaylistCardView::openPopover()
{
    // A fresh panel each time, starting from the stored name and interval.
    auto* view = new PlaylistCardPopoverView(playlist_, playlists_);
    // closeThen runs the request after the popover has closed, so the next sheet or alert opens
    // over a closed popover.
    connect(view, &PlaylistCardPopoverView::addWallpapersRequested, this,
        [this] { popover_->closeThen([this] { Q_EMIT addWallpapersRequested(playlist_); }); });
    connect(view, &PlaylistCardPopoverView::deleteRequested, this, [this] { popover_->closeThen([this] { confirmDelete(); }); });
    popover_->setContent(view);
    popover_->open(this);
}

void PlaylistCardView::confirmDelete()
{
    // Captured by value: the answer deletes the playlist asked about even if setPlaylist replaces
    // playlist_ meanwhile.
    const QUuid id = playlist_.id;
    ConfirmationAlert::ask(this, tr("Delete Playlist"),
        tr("Are you sure you want to delete \"%1\"? This cannot be undone.").arg(Text::inSentence(playlist_.name)), tr("Delete"), [this, id] {
            // The rotation ends first, so it never applies a wallpaper of a playlist that is gone.
            rotation_.stopPlaylistIfActive(id);
            playlists_.deletePlaylist(id);
        });
}

void PlaylistCardView::mouseReleaseEvent(QMouseEvent* event)
{
    // Stored before the base handler runs, so handleClick, connected to clicked, finds where this
    // release happened.
    releasedAt_ = event->position();
    PressableWidget::mouseReleaseEvent(event);
}

void PlaylistCardView::handleClick()
{
    // The control's area counts only while it is drawn; a click elsewhere, or with the control
    // hidden, opens the popover.
    if (isControlShown() && controlRect().contains(releasedAt_))
        toggleRotation();
    else
        openPopover();
}

bool PlaylistCardView::hitTest(const QPointF& point) const
{
    // Only the rounded face takes presses, not the padding around it.
    return GlassBackground::shape(PlaylistCardFrame::cardRect(rect()), PlaylistCardFrame::kCornerRadius).contains(point);
}

int PlaylistCardView::heightForWidth(int width) const
{
    // With padding p: a width of 360 gives a face 360 − 2p wide, (360 − 2p)·9/16 high, plus 2p,
    // rounded to the nearest pixel.
    return int(std::lround((width - 2 * PlaylistCardFrame::kPadding) * 9.0 / 16.0 + 2 * PlaylistCardFrame::kPadding));
}

QSize PlaylistCardView::sizeHint() const { return {360, heightForWidth(360)}; }

void PlaylistCardView::resizeEvent(QResizeEvent* event)
{
    PressableWidget::resizeEvent(event);
    // The name's wrap and line count depend on the card's size.
    update();
}

// -- painting ------------------------------------------------------------------------------------

void PlaylistCardView::paintEvent(QPaintEvent*)
{
    const QRectF card = PlaylistCardFrame::cardRect(rect());
    if (card.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal hover = hoverAmount();
    painter.save();
    // The scale runs from 1 to kHoverScale as hover goes from 0 to 1, about the card's centre.
    PlaylistCardFrame::scaleAboutCentre(painter, card, 1.0 + (PlaylistCardFrame::kHoverScale - 1.0) * hover);
    const QPainterPath shape = GlassBackground::shape(card, PlaylistCardFrame::kCornerRadius);
    painter.setClipPath(shape);

    // The placeholder also fills while the chosen picture has not loaded.
    const bool painted = preview() == Preview::Video ? still_->paint(painter, card)
        : preview() == Preview::Image                ? thumbnail_->paint(painter, card)
                                                     : false;
    if (!painted)
        PlaylistCardFrame::paintPlaceholder(painter, card);

    // The lower part darkens so the name reads on any picture.
    BottomShade::paint(painter, card);

    paintName(painter, card);

    // The border brightens and thickens with hover: opacity 0.08 to 0.15, width 1 to 1.5.
    painter.setPen(QPen(Theme::withOpacity(Qt::white, 0.08 + 0.07 * hover), 1.0 + 0.5 * hover));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();

    // The control keeps its size: it is not part of the scaled face.
    if (isControlShown()) {
        const QRectF control = controlRect();
        painter.setOpacity(0.5);
        // A half-strength black copy, one pixel lower and one larger each side, shadows the white
        // symbol.
        Symbols::paint(painter, control.translated(0, 1).adjusted(-1, -1, 1, 1), controlSymbol(), Qt::black);
        painter.setOpacity(1);
        Symbols::paint(painter, control, controlSymbol(), Qt::white);
    }
}

// Insets the name 18 on the left, top and right, 16 at the bottom.
QRectF PlaylistCardView::nameBox(const QRectF& card) { return card.adjusted(18, 18, -18, -16); }

QFont PlaylistCardView::nameFont() { return Theme::systemFont(kNameSize, QFont::DemiBold); }

QString PlaylistCardView::shownName() const
{
    // Long names wrap between words and grow upwards as far as the card's top; a word wider
    // than the card, or what the card has no room for, ends in an ellipsis.
    const QRectF box = nameBox(PlaylistCardFrame::cardRect(rect()));
    const QFont font = nameFont();
    // At least one line; e.g. a box 100 high with a line spacing of 24 allows 4.
    const int lines = std::max(1, int(box.height() / QFontMetricsF(font).lineSpacing()));
    return ElidedText::wrapped(playlist_.name, font, box.width(), lines, ElidedText::Breaks::BetweenWordsOnly);
}

void PlaylistCardView::paintName(QPainter& painter, const QRectF& card) const
{
    painter.setFont(nameFont());
    painter.setPen(Qt::white);
    // Bottom alignment makes further lines grow upwards.
    painter.drawText(nameBox(card), Qt::AlignLeft | Qt::AlignBottom, shownName());
}
