/*
 * Builds a vertical stack: a flow of target chips, a header with a title and the optional "All"
 * chip, and a fixed-height scroll area holding a row of monitor cards. selectedTarget_ is the
 * shared state every card's and "All"'s click reports; select() marks the matching chip, and
 * followLockScreen resets it and enables only "Desktop" while the lock-screen feature is off.
 * rebuildCards recreates the cards from Screens on each change of its parameters, and fitCards
 * narrows them to the popover on every resize.
 */
#include "screens/detail/MonitorPickerPopoverContent.h"

#include "engine/LockScreenService.h"
#include "platform/Screens.h"
#include "screens/detail/FullscreenApplyTargetChip.h"
#include "screens/detail/MonitorCardView.h"
#include "ui/FlowLayout.h"
#include "ui/PopoverHost.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// An enumerator not listed here gets an empty title.
QString chipTitle(WallpaperFullscreenApplyTarget target)
{
    switch (target) {
    case WallpaperFullscreenApplyTarget::both:
        return MonitorPickerPopoverContent::tr("Both");
    case WallpaperFullscreenApplyTarget::desktop:
        return MonitorPickerPopoverContent::tr("Desktop");
    case WallpaperFullscreenApplyTarget::lockScreen:
        return MonitorPickerPopoverContent::tr("Lockscreen");
    }
    return {};
}
} // namespace

// Uses the default card layout: 224 by 126, 10 apart.
MonitorPickerPopoverContent::MonitorPickerPopoverContent(Screens& screens, LockScreenService& lockScreen, bool offersApplyToAll,
    QWidget* parent)
    : MonitorPickerPopoverContent(screens, lockScreen, offersApplyToAll, CardLayout{}, parent)
{
}

MonitorPickerPopoverContent::MonitorPickerPopoverContent(Screens& screens, LockScreenService& lockScreen, bool offersApplyToAll,
    CardLayout cards, QWidget* parent)
    : QWidget(parent), screens_(screens), lockScreen_(lockScreen), cardLayout_(cards), scroll_(new QScrollArea(this)),
      row_(new QWidget), rowLayout_(new QHBoxLayout(row_))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(10);

    // On as many rows as a narrow window needs.
    auto* chipRow = new FlowLayout(8);
    chipRow->setContentsMargins(2, 0, 2, 0);
    // chips_ follows the order of all(), which followLockScreen and select rely on when they index
    // both by i.
    for (WallpaperFullscreenApplyTarget target : WallpaperFullscreenApplyTargets::all()) {
        auto* chip = new FullscreenApplyTargetChip(chipTitle(target), this);
        connect(chip, &FullscreenApplyTargetChip::clicked, this, [this, target] { select(target); });
        chips_.append(chip);
        chipRow->addWidget(chip);
    }
    layout->addLayout(chipRow);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(tr("Choose display"), this);
    title->setFont(Theme::systemFont(12, QFont::DemiBold));
    title->setContentsMargins(4, 0, 4, 0);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, Theme::withOpacity(Qt::white, 0.9));
    title->setPalette(palette);
    header->addWidget(title);
    header->addStretch();
    if (offersApplyToAll) {
        allButton_ = new FullscreenApplyTargetChip(tr("All"), this);
        // Reports whatever target is selected at the moment of the click.
        connect(allButton_, &FullscreenApplyTargetChip::clicked, this, [this] { Q_EMIT applyToAllRequested(selectedTarget_); });
        header->addWidget(allButton_);
    }
    layout->addLayout(header);

    rowLayout_->setContentsMargins(6, 2, 6, 2);
    rowLayout_->setSpacing(cardLayout_.spacing);
    // The row takes its cards' full width, wider than the viewport when there are many, so the
    // scroll area scrolls it.
    rowLayout_->setSizeConstraint(QLayout::SetFixedSize);
    scroll_->setWidget(row_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The extra 4 is the row's top and bottom margins of 2 each.
    scroll_->setFixedHeight(cardLayout_.height + 4);
    // The popover's glass shows through the row.
    scroll_->viewport()->setAutoFillBackground(false);
    row_->setAutoFillBackground(false);
    layout->addWidget(scroll_);

    rebuildCards();
    followLockScreen();
    // Followed only while visible; showEvent catches up on each opening.
    connect(&lockScreen_, &LockScreenService::isEnabledChanged, this, [this] {
        if (isVisible())
            followLockScreen();
    });
    connect(&screens_, &Screens::parametersChanged, this, &MonitorPickerPopoverContent::rebuildCards);
}

// Two cards: 448 + 10 + 40 = 498; four: 896 + 30 + 40 = 966, held to 720; none: 40, raised to 250.
int MonitorPickerPopoverContent::maximumWidthFor(int count, const CardLayout& cards)
{
    const int wanted = count * cards.width + std::max(count - 1, 0) * cards.spacing + 40;
    return std::max(kMinWidth, std::min(wanted, kMaxWidth));
}

QSize MonitorPickerPopoverContent::sizeHint() const
{
    const int count = int(cards_.size());
    const int ideal = std::max(QWidget::sizeHint().width(), row_->sizeHint().width() + 6);
    // maximumWidthFor is never below kMinWidth, so the clamp's bounds are always in order.
    const int width = std::clamp(ideal, kMinWidth, maximumWidthFor(count, cardLayout_));
    // The chips' rows at that width.
    return {width, heightForWidth(width)};
}

void MonitorPickerPopoverContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitCards();
}

void MonitorPickerPopoverContent::fitCards()
{
    // In a popover narrower than a card (a narrow window) each card narrows to it and shows
    // whole, its name wrapping; in a wider one each keeps its size and the row scrolls.
    const QMargins around = layout()->contentsMargins() + rowLayout_->contentsMargins();
    // Both layouts' side margins (3 + 3 and 6 + 6) come off: a 200-wide popover leaves 182 for
    // each card, a 400-wide one keeps the full 224.
    const int room = width() - around.left() - around.right();
    // At least 1 so a popover narrower than its margins still gives a positive width.
    const int cardWidth = std::max(1, std::min(cardLayout_.width, room));
    for (MonitorCardView* card : std::as_const(cards_))
        card->setFixedWidth(cardWidth);
    // The row shrinks or grows to the new card widths.
    row_->adjustSize();
}

void MonitorPickerPopoverContent::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each opening resets the target to the feature's default.
    followLockScreen();
}

void MonitorPickerPopoverContent::followLockScreen()
{
    const bool enabled = lockScreen_.isEnabled();
    for (int i = 0; i < chips_.size(); ++i)
        chips_[i]->setEnabled(enabled || WallpaperFullscreenApplyTargets::all()[i] == WallpaperFullscreenApplyTarget::desktop);
    // Any target the user picked is replaced by the default here.
    select(enabled ? WallpaperFullscreenApplyTarget::both : WallpaperFullscreenApplyTarget::desktop);
}

void MonitorPickerPopoverContent::select(WallpaperFullscreenApplyTarget target)
{
    selectedTarget_ = target;
    for (int i = 0; i < chips_.size(); ++i)
        chips_[i]->setSelected(WallpaperFullscreenApplyTargets::all()[i] == target);
}

void MonitorPickerPopoverContent::rebuildCards()
{
    // Deleting the old cards drops their click connections with them.
    qDeleteAll(cards_);
    cards_.clear();
    const QList<ScreenInfo> screens = screens_.screens();
    const std::optional<ScreenInfo> main = screens_.mainScreen();
    for (int index = 0; index < screens.size(); ++index) {
        // Marked as main when it equals the screen Screens reports as main.
        auto* card = new MonitorCardView(screens[index].localizedName, main && *main == screens[index],
            QSize(cardLayout_.width, cardLayout_.height), row_);
        // The index is captured per card; cards are rebuilt on each display change, so it matches
        // the list they were built from.
        connect(card, &MonitorCardView::clicked, this, [this, index] { Q_EMIT monitorSelected(index, selectedTarget_); });
        cards_.append(card);
        rowLayout_->addWidget(card);
    }
    fitCards();
    updateGeometry();
    // An open popover refits to the new size hint.
    if (auto* popover = qobject_cast<PopoverHost*>(window()); popover && popover->isVisible())
        popover->fit();
}
