/*
 * Draws one wallpaper that a playlist sheet offers and reports taps on it. The constructor picks
 * the picture source once: an own video becomes a still frame, otherwise the poster URL goes to
 * the image loader. Painting fits a 1.6 : 1 rounded frame into the cell, dims it when unselected,
 * lays the name over an own video and draws the tick. A left press followed by a release inside
 * the widget, or a press key while focused, emits tapped; only setSelected changes the look.
 */
#include "screens/library/CreatePlaylistPickerThumbnail.h"

#include "screens/library/PlaylistArtwork.h"
#include "ui/CachedAsyncImage.h"
#include "ui/ElidedText.h"
#include "ui/FocusRing.h"
#include "ui/GlassBackground.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/TitleBand.h"
#include "ui/VideoStill.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// The tick's font size; Symbols::sizeForFont turns it into the square side.
constexpr qreal kTickSize = 20;
// The gap between the tick and the frame's top and right edges.
constexpr qreal kTickPadding = 6;
} // namespace

CreatePlaylistPickerThumbnail::CreatePlaylistPickerThumbnail(const WallpaperModel& wallpaper, bool selected,
    const std::optional<QString>& host, QWidget* parent)
    : QWidget(parent), wallpaper_(wallpaper), selected_(selected), still_(new VideoStill(this)), image_(new CachedAsyncImage(this))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Catalogue text, shown as every label shows it.
    setToolTip(ElidedText::bounded(wallpaper_.title));
    // An own video takes precedence, and the image loader then never gets a URL, which is what
    // showsName relies on; with no poster either, an empty QUrl goes to the loader.
    if (const auto video = PlaylistArtwork::ownVideoUrl(wallpaper_))
        still_->setUrl(*video);
    else
        image_->setUrl(PlaylistArtwork::pickerPosterUrl(wallpaper_, host).value_or(QUrl()));
}

void CreatePlaylistPickerThumbnail::setSelected(bool selected)
{
    // Repaints only on a real change.
    if (selected == selected_)
        return;
    selected_ = selected;
    update();
}

QUrl CreatePlaylistPickerThumbnail::videoUrl() const { return still_->url(); }
QUrl CreatePlaylistPickerThumbnail::imageUrl() const { return image_->url(); }
bool CreatePlaylistPickerThumbnail::showsName() const { return !still_->url().isEmpty(); }
bool CreatePlaylistPickerThumbnail::hasPicture() const { return still_->hasImage() || image_->hasImage(); }

void CreatePlaylistPickerThumbnail::mousePressEvent(QMouseEvent* event)
{
    // A release counts only after a left press on this widget.
    pressed_ = event->button() == Qt::LeftButton;
}

void CreatePlaylistPickerThumbnail::mouseReleaseEvent(QMouseEvent* event)
{
    // exchange clears pressed_, so one press yields at most one tap, and a release outside the
    // widget cancels it.
    if (event->button() == Qt::LeftButton && std::exchange(pressed_, false) && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void CreatePlaylistPickerThumbnail::keyPressEvent(QKeyEvent* event)
{
    // Keys FocusRing doesn't treat as presses keep QWidget's handling, so Tab still moves focus;
    // auto-repeats are swallowed, so a held key toggles once.
    if (!FocusRing::presses(event->key()))
        return QWidget::keyPressEvent(event);
    if (!event->isAutoRepeat())
        Q_EMIT tapped();
    event->accept();
}

void CreatePlaylistPickerThumbnail::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    ringShown_ = FocusRing::shows(event->reason());
    update();
}

void CreatePlaylistPickerThumbnail::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void CreatePlaylistPickerThumbnail::paintEvent(QPaintEvent*)
{
    paintThumbnail();
    FocusRing::paint(*this, ringShown_);
}

void CreatePlaylistPickerThumbnail::paintThumbnail()
{
    // As wide as the cell, 1/1.6 as high, at the top.
    QRectF frame(QPointF(), QSizeF(width(), width() / kAspect));
    // A cell too short for full width: the frame takes the whole height and is centred, e.g.
    // 200×100 gives a 160 wide frame at x = 20.
    if (frame.height() > height())
        frame = QRectF(QPointF((width() - height() * kAspect) / 2, 0), QSizeF(height() * kAspect, height()));
    if (frame.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.save();
    // Unselected tiles show their picture at half strength.
    painter.setOpacity(selected_ ? 1.0 : 0.5);
    const QPainterPath shape = GlassBackground::shape(frame, kCornerRadius);
    painter.setClipPath(shape);
    // The still first, then the poster; the grey fill only when neither painted anything.
    if (!still_->paint(painter, frame) && !image_->paint(painter, frame))
        painter.fillPath(shape, Theme::withOpacity(Theme::systemGray(), 0.3));
    // A frame of an own video does not say which video it is: its name does, never dimmed.
    painter.setOpacity(1);
    if (showsName())
        TitleBand::paint(painter, frame, wallpaper_.title, QString(), 1, TitleBand::kThumbnail);
    // Lifts the clip and the opacity before the tick is drawn.
    painter.restore();

    // The tick is never dimmed.
    const qreal side = Symbols::sizeForFont(kTickSize);
    // Inside the frame's top-right corner, kTickPadding from both edges.
    const QRectF tick(frame.right() - kTickPadding - side, frame.top() + kTickPadding, side, side);
    if (selected_)
        Symbols::paint(painter, tick, QStringLiteral("checkmark.circle.fill"), Theme::systemBlue());
    else
        Symbols::paint(painter, tick, QStringLiteral("circle"), Theme::systemGray());
}
