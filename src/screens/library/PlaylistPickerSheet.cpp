/*
 * Builds the picker sheet's body: a scroll area with a three-column lazy grid of thumbnails,
 * stacked with an empty state, above a footer with the tick count and the confirming button.
 * refresh() takes the combined own and liked wallpapers, lets the subclass's arrange() order them,
 * gives the grid their ids, and turns the stack to the empty page when nothing is offered. The
 * grid builds each thumbnail through the cell factory from offered_. A tick goes through
 * toggleSelection() into selected_. followSelection() then passes it to every built thumbnail, the
 * count and the footer, and rebuilds the offer.
 */
#include "screens/library/PlaylistPickerSheet.h"

#include "library/CustomWallpapersService.h"
#include "library/LikedWallpapersService.h"
#include "screens/library/CreatePlaylistPickerThumbnail.h"
#include "screens/library/PlaylistPickerOffer.h"
#include "state/AppStore.h"
#include "ui/FormControls.h"
#include "ui/LazyGridView.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Both the gaps between grid cells and the gaps between rows.
constexpr int kSpacing = 16;
constexpr int kEdgePadding = 20;

// In a list of its own: a sheet made as short as it allows leaves the body a strip, which the
// words scroll in rather than being cut.
QWidget* emptyState(QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    auto* state = new QWidget;
    state->setAutoFillBackground(false);
    area->setWidget(state);
    auto* column = new QVBoxLayout(state);
    column->setSpacing(12);
    column->addStretch();
    auto* symbol = new QLabel(state);
    symbol->setPixmap(QPixmap::fromImage(Symbols::image(QStringLiteral("photo.on.rectangle.angled"),
        Theme::withOpacity(Qt::white, 0.55), Symbols::sizeForFont(40), state->devicePixelRatioF())));
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    for (const auto& [text, style] :
        {std::pair{QCoreApplication::translate("PlaylistPickerSheet", "No wallpapers to add"), Theme::TextStyle::Body},
            std::pair{QCoreApplication::translate("PlaylistPickerSheet", "Save wallpapers from home or explore first"),
                Theme::TextStyle::Caption}}) {
        QLabel* line = FormControls::secondaryText(text, Theme::pixelSize(style), state);
        line->setAlignment(Qt::AlignHCenter);
        column->addWidget(line);
    }
    column->addStretch();
    return area;
}
} // namespace

// selected_ starts as the caller's list, in its order, so an existing playlist's keys come before
// any new tick.
PlaylistPickerSheet::PlaylistPickerSheet(const QString& title, const QString& confirmText, QList<qint64> selected,
    QWidget* parent)
    : PlaylistSheet(kSize, parent), appStore_(AppStore::shared()), liked_(LikedWallpapersService::shared()),
      custom_(CustomWallpapersService::shared()), selected_(std::move(selected)), pages_(new QStackedWidget(this)),
      scroll_(new QScrollArea(this)), grid_(new LazyGridView), footer_(new QWidget(this)), count_(new QLabel(footer_)),
      confirm_(FormControls::button(confirmText, FormControls::ButtonStyle::Prominent, footer_))
{
    // Replaces the least height the base set from kSize, so a short window can make the sheet as
    // small as header, footer and a strip of grid.
    setLeastHeight(kLeastHeight);
    setTitle(title);
    auto* cancel = FormControls::button(tr("Cancel"), FormControls::ButtonStyle::Bordered, this);
    addHeaderButton(cancel);
    connect(cancel, &QPushButton::clicked, this, &PlaylistSheet::dismiss);

    auto* gridPage = new QWidget;
    auto* padded = new QVBoxLayout(gridPage);
    padded->setContentsMargins(kEdgePadding, kEdgePadding, kEdgePadding, kEdgePadding);
    padded->addWidget(grid_);
    // The stretch keeps a grid of a few rows at the top of the page instead of spreading it over
    // the height.
    padded->addStretch();
    grid_->setColumns(3);
    // The grid takes the inverse of the thumbnail's aspect as its cell ratio.
    grid_->setCellAspectRatio(1 / CreatePlaylistPickerThumbnail::kAspect);
    grid_->setSpacing(kSpacing, kSpacing);
    // Cells are made on demand from offered_ by index. The tick state is read from selected_ only
    // when the cell is made, and followSelection() keeps it current after that.
    grid_->setCellFactory([this](int index) {
        const WallpaperModel& wallpaper = offered_.at(index);
        // The base URL is read here, when the cell is made, which is why a change of host clears
        // the grid's keys below.
        auto* thumbnail = new CreatePlaylistPickerThumbnail(wallpaper, selected_.contains(*wallpaper.key), appStore_.baseUrl());
        connect(thumbnail, &CreatePlaylistPickerThumbnail::tapped, this, [this, thumbnail] { toggleSelection(thumbnail->wallpaper()); });
        return thumbnail;
    });
    scroll_->setWidget(gridPage);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    gridPage->setAutoFillBackground(false);
    // Page order matters: index 0 is the grid and index 1 the empty state, as isEmptyStateShown()
    // and refresh() expect.
    pages_->addWidget(scroll_);
    pages_->addWidget(emptyState(this));
    body()->addWidget(pages_, 1);

    auto* divider = new QFrame(footer_);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.12);"));
    auto* footerColumn = new QVBoxLayout(footer_);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    footerColumn->addWidget(divider);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 10, 16, 10);
    count_->setFont(Theme::font(Theme::TextStyle::Subheadline));
    count_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.6);"));
    row->addWidget(count_);
    row->addStretch();
    row->addWidget(confirm_);
    footerColumn->addLayout(row);
    body()->addWidget(footer_);
    // The footer is hidden while nothing is ticked. That also hides the confirm button, and the
    // base's Return handling skips a button that is not visible, so Return does nothing until a
    // wallpaper is ticked.
    setDefaultButton(confirm_);
    connect(confirm_, &QPushButton::clicked, this, [this] { confirm(); });

    // Any change to the order or contents of either list rebuilds the offer, so the grid follows
    // wallpapers that are saved or removed while the sheet is open.
    for (auto changed : {&LikedWallpapersService::likedOrderChanged, &LikedWallpapersService::likedWallpapersChanged})
        connect(&liked_, changed, this, &PlaylistPickerSheet::refresh);
    for (auto changed : {&CustomWallpapersService::customOrderChanged, &CustomWallpapersService::customWallpapersChanged})
        connect(&custom_, changed, this, &PlaylistPickerSheet::refresh);
    connect(&appStore_, &AppStore::baseUrlChanged, this, [this] {
        // Thumbnails take the host when they are made: make them again.
        grid_->setKeys({});
        refresh();
    });
}

bool PlaylistPickerSheet::isEmptyStateShown() const { return pages_->currentIndex() == 1; }

// Returns null when no offered wallpaper has this key, or when the grid has not built that cell
// yet.
CreatePlaylistPickerThumbnail* PlaylistPickerSheet::thumbnailOf(qint64 key) const
{
    for (const WallpaperModel& wallpaper : offered_) {
        if (wallpaper.key == key)
            return qobject_cast<CreatePlaylistPickerThumbnail*>(grid_->cellForKey(wallpaper.id));
    }
    return nullptr;
}

void PlaylistPickerSheet::refresh()
{
    offered_ = arrange(PlaylistPickerOffer::combined(custom_.orderedCustomWallpapers(), liked_.likedWallpapersInOrder()));
    QList<QUuid> ids;
    for (const WallpaperModel& wallpaper : offered_)
        ids.append(wallpaper.id);
    grid_->setKeys(ids);
    // An empty offer shows page 1, the empty state; any wallpaper shows page 0, the grid.
    pages_->setCurrentIndex(offered_.isEmpty() ? 1 : 0);
}

void PlaylistPickerSheet::toggleSelection(const WallpaperModel& wallpaper)
{
    if (!wallpaper.key)
        return;
    // removeOne() returns false when the key was not ticked, and the key is then appended. Tick
    // order is kept: with [5, 9], ticking 7 gives [5, 9, 7], and then unticking 9 gives [5, 7].
    if (!selected_.removeOne(*wallpaper.key))
        selected_.append(*wallpaper.key);
    followSelection();
}

void PlaylistPickerSheet::followSelection()
{
    // Only thumbnails the grid has already built are updated; the rest read selected_ when the
    // factory makes them.
    for (const WallpaperModel& wallpaper : offered_) {
        if (auto* thumbnail = qobject_cast<CreatePlaylistPickerThumbnail*>(grid_->cellForKey(wallpaper.id)))
            thumbnail->setSelected(selected_.contains(*wallpaper.key));
    }
    // For example, three ticked keys show "3 selected".
    count_->setText(QString::number(selected_.size()) + QStringLiteral(" selected"));
    footer_->setVisible(!selected_.isEmpty());
    refresh();
}
