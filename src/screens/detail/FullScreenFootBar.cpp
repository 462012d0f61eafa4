/*
 * Builds the full-screen foot bar on a glass background: back button, title block, share button
 * (only with a key), playlist and like buttons, and the apply control, in two horizontal rows
 * inside a vertical layout. The apply control stays in the top row while the width leaves the
 * title kLeastTitleWidth beside the controls. Below that width, resizeEvent moves it to the bottom
 * row, aligned right. heightForWidth and sizeHint use the same widthBeside measure, so the height
 * they report matches the layout. The bar forwards the apply control's signals as its own, copies
 * a share link and shows a short note, and runs a playlist popover that adds or removes the
 * wallpaper.
 */
#include "screens/detail/FullScreenFootBar.h"

#include "library/LikedWallpapersService.h"
#include "library/RecentsWallpapersService.h"
#include "library/WallpaperPlaylistService.h"
#include "model/PartnerSiteKey.h"
#include "screens/detail/FloatingNote.h"
#include "screens/detail/FootBarIconButton.h"
#include "screens/detail/FootBarIconHoverPressModifier.h"
#include "screens/detail/FootBarTitleBlock.h"
#include "screens/detail/PlaylistAddPopoverContent.h"
#include "foundation/Async.h"
#include "ui/LikeButton.h"
#include "ui/PopoverHost.h"
#include "ui/Theme.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
constexpr qreal kCornerRadius = 34;
constexpr int kCopiedNoteOffset = 52;
constexpr int kRowSpacing = 10;
constexpr int kControlSpacing = 12;
constexpr QMargins kMargins(16, 12, 16, 12);
// The least the title keeps beside the controls before the apply control moves under them.
constexpr int kLeastTitleWidth = 96;
} // namespace

FullScreenFootBar::Services FullScreenFootBar::Services::shared()
{
    return Services{WallpaperPlaylistService::shared(), LikedWallpapersService::shared(), RecentsWallpapersService::shared()};
}

FullScreenFootBar::FullScreenFootBar(const WallpaperModel& wallpaper, FootBarApplyControl::Actions actions, QWidget* parent)
    : FullScreenFootBar(wallpaper, actions, Services::shared(), parent)
{
}

FullScreenFootBar::FullScreenFootBar(const WallpaperModel& wallpaper, FootBarApplyControl::Actions actions, const Services& services,
    QWidget* parent)
    : GlassBackground(kCornerRadius, parent), wallpaper_(wallpaper), services_(services),
      back_(new FootBarIconButton(QStringLiteral("chevron.left"), FootBarIconButton::Look::back(), this)),
      playlist_(new FootBarIconButton(QStringLiteral("switch.2"), FootBarIconButton::Look::footBarIcon(), this)),
      like_(new LikeButton(wallpaper, LikeButton::Look::fullScreenFootBar(), services.liked, this)),
      applyControl_(new FootBarApplyControl(wallpaper, actions, this)),
      copiedNote_(new FloatingNote(tr("Copied!"), Theme::systemFont(12, QFont::Medium), QMargins(10, 6, 10, 6), 200, parent)),
      playlistHost_(new PopoverHost(this))
{
    // The like button gets the hover and press modifier; its pointer is not kept here.
    new FootBarIconHoverPressModifier(like_);

    // One row where the window leaves the title its room beside the controls; in a narrow one
    // the apply control takes a row of its own beneath them, whole, its words kept. Its width is
    // its widest label's, so neither row shifts while an apply runs.
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(kMargins);
    rows->setSpacing(kRowSpacing);
    top_ = new QHBoxLayout;
    top_->setSpacing(kRowSpacing);
    foot_ = new QHBoxLayout;
    // The bottom row holds only a stretch and the apply control, so it needs no spacing.
    foot_->setSpacing(0);
    rows->addLayout(top_);
    rows->addLayout(foot_);
    title_ = new FootBarTitleBlock(wallpaper.title, DetailItem::of(wallpaper), this);
    top_->addWidget(back_);
    top_->addWidget(title_, 1);
    // share_ stays null for a wallpaper without a key; later uses either check it or are reached
    // only through its click.
    if (wallpaper.key) {
        share_ = new FootBarIconButton(QStringLiteral("square.and.arrow.up"), FootBarIconButton::Look::footBarIcon(), this);
        connect(share_, &FootBarIconButton::clicked, this, &FullScreenFootBar::copyShareLink);
        top_->addWidget(share_);
        // Added to the row's own spacing of 10, this makes 12 between controls.
        top_->addSpacing(kControlSpacing - kRowSpacing);
    }
    for (QWidget* control : std::initializer_list<QWidget*>{playlist_, like_}) {
        top_->addWidget(control);
        top_->addSpacing(kControlSpacing - kRowSpacing);
    }
    top_->addWidget(applyControl_);

    connect(back_, &FootBarIconButton::clicked, this, &FullScreenFootBar::backRequested);
    connect(playlist_, &FootBarIconButton::clicked, this, &FullScreenFootBar::togglePlaylistPopover);
    connect(applyControl_, &FootBarApplyControl::rightButtonTapped, this, &FullScreenFootBar::rightButtonTapped);
    connect(applyControl_, &FootBarApplyControl::applyToAllRequested, this, &FullScreenFootBar::applyToAllRequested);
    connect(applyControl_, &FootBarApplyControl::lockScreenOnlyRequested, this, &FullScreenFootBar::lockScreenOnlyRequested);
}

QString FullScreenFootBar::shareLink(const WallpaperModel& wallpaper)
{
    // A partner wallpaper's key lives in its own range; the link carries the partner's number.
    qint64 key = wallpaper.key.value_or(0);
    if (PartnerSiteKey::isPartnerKey(key))
        key = PartnerSiteKey::partnerId(key);
    QString link = kWebsite + QStringLiteral("/wallpaper?key=") + QString::number(key);
    if (wallpaper.isFromGravelnook)
        link += QStringLiteral("&via=grvn");
    return link;
}

void FullScreenFootBar::copyShareLink()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(shareLink(wallpaper_));
    placeCopiedNote();
    copiedNote_->show();
    copiedNote_->raise();
    // Each copy hides the note 1.2 s later; a second copy does not put the first hide off.
    runAfter(kCopiedNoteMs, copiedNote_, [note = copiedNote_] { note->hide(); });
}

void FullScreenFootBar::placeCopiedNote()
{
    // Without a share button or a parent for the note, there is nothing to place the note against.
    if (!share_ || !copiedNote_->parentWidget())
        return;
    copiedNote_->adjustSize();
    const QPoint buttonCentre = share_->mapTo(copiedNote_->parentWidget(), share_->rect().center());
    // The note is centred horizontally on the share button, with its centre 52 pixels above the
    // button's centre, in the parent's coordinates.
    copiedNote_->move(buttonCentre.x() - copiedNote_->width() / 2, buttonCentre.y() - kCopiedNoteOffset - copiedNote_->height() / 2);
}

PlaylistAddPopoverContent* FullScreenFootBar::playlistPopover() const
{
    // Null while the popover is closed, even if its content is still set.
    return playlistHost_->isVisible() ? qobject_cast<PlaylistAddPopoverContent*>(playlistHost_->content()) : nullptr;
}

void FullScreenFootBar::togglePlaylistPopover()
{
    if (playlistHost_->isVisible()) {
        playlistHost_->close();
        return;
    }
    // The content is built again at each opening from the current playlists.
    auto* content = new PlaylistAddPopoverContent(wallpaper_, services_.playlists.playlists());
    connect(content, &PlaylistAddPopoverContent::playlistSelected, this, &FullScreenFootBar::selectPlaylist);
    playlistHost_->setContent(content);
    playlistHost_->open(playlist_);
}

void FullScreenFootBar::selectPlaylist(const WallpaperPlaylist& playlist)
{
    if (const std::optional<qint64> key = wallpaper_.key) {
        // Choosing a playlist that already holds the wallpaper removes it, so a choice toggles
        // membership; without a key the popover just closes.
        if (playlist.wallpaperKeys.contains(*key)) {
            services_.playlists.removeWallpaper(*key, playlist.id);
        } else {
            // The playlist cards and the rotation look records up in the saved list.
            services_.liked.addWallpaper(wallpaper_, true);
            services_.recents.addWallpaper(wallpaper_);
            services_.playlists.addWallpapers({*key}, playlist.id);
        }
    }
    playlistHost_->close();
}

// Each present icon control adds its width plus 12. For example, a 40-wide back button, a 96-wide
// title, three 40-wide controls and a 160-wide apply control give 16+40+10+96+10+156+160+16 = 504.
int FullScreenFootBar::widthBeside(int titleWidth) const
{
    int controls = 0;
    for (const QWidget* control : {static_cast<const QWidget*>(share_), static_cast<const QWidget*>(playlist_),
             static_cast<const QWidget*>(like_)})
        if (control)
            controls += control->sizeHint().width() + kControlSpacing;
    return kMargins.left() + back_->sizeHint().width() + kRowSpacing + titleWidth + kRowSpacing + controls
        + applyControl_->sizeHint().width() + kMargins.right();
}

// Stacked whenever the width would leave the title less than kLeastTitleWidth.
bool FullScreenFootBar::isStackedAt(int width) const { return width < widthBeside(kLeastTitleWidth); }

int FullScreenFootBar::heightForWidth(int width) const
{
    int row = 0;
    for (const QWidget* control : {static_cast<const QWidget*>(back_), static_cast<const QWidget*>(title_),
             static_cast<const QWidget*>(share_), static_cast<const QWidget*>(playlist_), static_cast<const QWidget*>(like_)})
        if (control)
            row = std::max(row, control->sizeHint().height());
    const int apply = applyControl_->sizeHint().height();
    // Stacked, the height is the top row plus spacing plus the apply control; otherwise it is the
    // taller of the two, since they share a row.
    const int rows = isStackedAt(width) ? row + kRowSpacing + apply : std::max(row, apply);
    return kMargins.top() + rows + kMargins.bottom();
}

QSize FullScreenFootBar::sizeHint() const
{
    // The preferred width gives the title its full size hint; a title narrower than
    // kLeastTitleWidth makes even that width stacked.
    const int width = widthBeside(title_->sizeHint().width());
    return {width, heightForWidth(width)};
}

void FullScreenFootBar::resizeEvent(QResizeEvent* event)
{
    GlassBackground::resizeEvent(event);
    const bool stacked = isStackedAt(width());
    // The layout is rebuilt only when the mode changes; whether the apply control sits in the
    // bottom row records the current mode.
    if (stacked == (foot_->indexOf(applyControl_) >= 0))
        return;
    // Stacked, the title gives the other controls its room down to nothing, elided.
    title_->setMinimumWidth(stacked ? 1 : 0);
    (stacked ? top_ : foot_)->removeWidget(applyControl_);
    if (stacked) {
        // The stretch pushes the apply control to the right edge of the bottom row.
        foot_->addStretch(1);
        foot_->addWidget(applyControl_);
    } else {
        // The apply control was taken out of the bottom row just before this, so only the leftover
        // layout items, the stretch among them, are deleted.
        while (QLayoutItem* item = foot_->takeAt(0))
            delete item;
        top_->addWidget(applyControl_);
    }
}

bool FullScreenFootBar::event(QEvent* event)
{
    // The note is placed in the parent's coordinates, so it is placed again whenever the bar moves
    // or resizes.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        placeCopiedNote();
    return GlassBackground::event(event);
}
