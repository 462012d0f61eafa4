/*
 * Shows the liked page: a playlists grid whose first cell is always the create card, then one card
 * per playlist, and below it a saved-wallpapers area. That area is a stacked widget with the saved
 * grid, the empty state and the loading view. Both grids are lazy: each refresh hands them a key
 * list, and cell factories build only the cells they need from the lists kept here. Service
 * signals drive the refreshes, and the saved keys are patched in place when the liked order
 * changes by one entry. Sheets are presented through the page links' sheet host, and the popup
 * service's flag opens and closes the create sheet.
 */
#include "screens/browse/LikedView.h"

#include "foundation/Async.h"
#include "foundation/ListStep.h"
#include "foundation/UserDefaults.h"
#include "library/CreatePlaylistPopupService.h"
#include "library/CustomWallpapersService.h"
#include "library/LikedWallpapersService.h"
#include "library/WaitingLikedImport.h"
#include "library/WallpaperPlaylistService.h"
#include "screens/PageLinks.h"
#include "screens/browse/SectionTitleComponent.h"
#include "screens/library/AddWallpapersToPlaylistSheet.h"
#include "screens/library/CreatePlaylistCardView.h"
#include "screens/library/CreatePlaylistSheet.h"
#include "screens/library/PlaylistArtwork.h"
#include "screens/library/PlaylistCardView.h"
#include "screens/library/SavedWallpapersLoadingView.h"
#include "state/AppStore.h"
#include "state/ExplorePageService.h"
#include "ui/BrowseContext.h"
#include "ui/ConfirmationAlert.h"
#include "ui/LabelButton.h"
#include "ui/LazyGridView.h"
#include "ui/MainWrapper.h"
#include "ui/PosterCardView.h"
#include "ui/SheetHost.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// The cells of the playlist grid are 37 : 21; the card inside keeps 16 : 9.
constexpr double kPlaylistCellAspect = 21.0 / 37.0;

// The look of the Clear all button that sits beside the playlists title.
LabelButton::Look clearAllLook()
{
    LabelButton::Look look;
    look.font = Theme::systemFont(14, QFont::Medium);
    look.textColor = Theme::withOpacity(Qt::white, 0.8);
    look.fill = look.hoverFill = Theme::withOpacity(Qt::white, 0.1);
    look.cornerRadius = 8;
    look.horizontalPadding = 16;
    look.verticalPadding = 8;
    return look;
}

// A centred column of heart, title and hint; the constructor appends the waiting-import line to
// this same QVBoxLayout afterwards.
QWidget* emptyState(QWidget* parent)
{
    auto* state = new QWidget(parent);
    auto* column = new QVBoxLayout(state);
    column->setContentsMargins(0, 60, 0, 60);
    column->setSpacing(16);
    auto* heart = new QLabel(state);
    // The heart is drawn at the widget's device pixel ratio so it stays sharp on high-density
    // screens.
    heart->setPixmap(QPixmap::fromImage(Symbols::image(QStringLiteral("heart"), Theme::withOpacity(Qt::white, 0.3),
        Symbols::sizeForFont(48), state->devicePixelRatioF())));
    column->addWidget(heart, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QCoreApplication::translate("LikedView", "No saved wallpapers yet"), state);
    title->setFont(Theme::font(Theme::TextStyle::Title3));
    title->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.6);"));
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* hint = new QLabel(
        QCoreApplication::translate("LikedView", "Save wallpapers from the home or explore sections to see them here"), state);
    hint->setFont(Theme::font(Theme::TextStyle::Subheadline));
    hint->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.4);"));
    hint->setAlignment(Qt::AlignHCenter);
    hint->setWordWrap(true);
    column->addWidget(hint);
    return state;
}

} // namespace

// The layout is built and the signals are connected before the first refreshes at the end, so the
// page starts from the services' current state.
LikedView::LikedView(BrowseContext* context, const PageLinks& links, QWidget* parent)
    : QWidget(parent), context_(context), sheets_(links.sheets), appStore_(AppStore::shared()),
      liked_(LikedWallpapersService::shared()), custom_(CustomWallpapersService::shared()),
      playlists_(WallpaperPlaylistService::shared()), explore_(ExplorePageService::shared()),
      popup_(CreatePlaylistPopupService::shared()),
      clearAll_(new LabelButton(tr("Clear all"), clearAllLook())), playlistGrid_(new LazyGridView),
      savedTitle_(new SectionTitleComponent(tr("Saved Wallpapers"), {}, false)), saved_(new QStackedWidget),
      savedGrid_(new LazyGridView)
{
    auto* column = new QWidget;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 30, 0, 0);
    stack->setSpacing(40);

    auto* playlistsSection = new QVBoxLayout;
    playlistsSection->setSpacing(30);
    playlistsSection->addWidget(new SectionTitleComponent(tr("Wallpaper Playlists"),
        tr("Create playlists and auto-rotate your favorite wallpapers"), false, clearAll_));
    playlistGrid_->setColumns(3);
    // The least cell width comes from the create card, so that card always has room in a cell.
    playlistGrid_->setMinimumCellWidth(CreatePlaylistCardView::leastCellWidth());
    playlistGrid_->setCellAspectRatio(kPlaylistCellAspect);
    playlistGrid_->setSpacing(kPlaylistSpacing, kPlaylistSpacing);
    // Index 0 is the create card and index n is playlist n-1, matching the key list that
    // refreshPlaylists builds.
    playlistGrid_->setCellFactory([this](int index) { return makePlaylistCell(index); });
    playlistsSection->addWidget(playlistGrid_);
    stack->addLayout(playlistsSection);

    stack->addWidget(savedTitle_);
    savedGrid_->setColumns(3);
    savedGrid_->setSpacing(kSavedSpacing, kSavedSpacing);
    savedGrid_->setCellFactory([this](int index) { return makeSavedCell(index); });
    // A reused saved cell is given the record for its new index rather than being rebuilt.
    savedGrid_->setCellUpdater([this](QWidget* cell, int index) { PosterCardView::refresh(cell, savedAt(index)); });
    saved_->addWidget(savedGrid_);
    // The stack's page order is fixed: 0 is the grid, 1 the empty state, 2 the loading view.
    // refreshSaved and the two state queries rely on it.
    QWidget* empty = emptyState(column);
    waitingLiked_ = new QLabel(empty);
    waitingLiked_->setFont(Theme::font(Theme::TextStyle::Subheadline));
    waitingLiked_->setStyleSheet(QStringLiteral("color: rgba(255,200,107,0.9);"));
    waitingLiked_->setAlignment(Qt::AlignHCenter);
    waitingLiked_->setWordWrap(true);
    // This layout is the one emptyState made, so the line lands under the hint.
    empty->layout()->addWidget(waitingLiked_);
    saved_->addWidget(empty);
    saved_->addWidget(new SavedWallpapersLoadingView(column));
    stack->addWidget(saved_);
    stack->addStretch();

    // The root view scrolls the page in its main scroll view.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MainWrapper(column, 50, 120, MainWrapperStyle::Standard));

    connect(clearAll_, &PressableWidget::clicked, this, &LikedView::confirmClearAll);
    connect(&playlists_, &WallpaperPlaylistService::playlistsChanged, this, &LikedView::refreshPlaylists);
    // A like or unlike changes the order and the records together and announces both: the long
    // key list is rebuilt once, for the order; the records alone reach the few live cards.
    const auto refreshAll = [this] {
        refreshSaved();
        refreshPlaylists();
    };
    // Order and loading changes rebuild the saved keys and refresh the playlist cards.
    connect(&liked_, &LikedWallpapersService::likedOrderChanged, this, refreshAll);
    connect(&liked_, &LikedWallpapersService::isLoadingChanged, this, refreshAll);
    // A change in the records alone leaves the key list as it is and only updates the live cards.
    connect(&liked_, &LikedWallpapersService::likedWallpapersChanged, this, [this] {
        refreshSavedCards();
        refreshPlaylists();
    });
    connect(&custom_, &CustomWallpapersService::customWallpapersChanged, this, &LikedView::refreshPlaylists);
    // Thumbnail and preview URLs are built from the base URL, so both kinds of card follow a
    // change in it.
    connect(&appStore_, &AppStore::baseUrlChanged, this, [this] {
        refreshCreateCard();
        refreshPlaylists();
    });
    connect(&explore_, &ExplorePageService::discoverWallpapersChanged, this, &LikedView::refreshCreateCard);
    connect(&popup_, &CreatePlaylistPopupService::isPresentedChanged, this, &LikedView::followPopup);
    connect(&UserDefaults::standard(), &UserDefaults::noticeChanged, this, &LikedView::followWaitingLiked);
    followWaitingLiked();

    refreshPlaylists();
    refreshSaved();
}

LikedView::~LikedView() = default;

// A fixed key, so the create card keeps the grid's first slot and its cell across refreshes.
QUuid LikedView::createCardKey() { return QUuid(QStringLiteral("{00000000-0000-0000-0000-00000000c7ea}")); }

QString LikedView::savedSubtitleText(qsizetype count)
{
    // Zero gets the invitation, one the singular, and anything else a locale-formatted count, e.g.
    // 12345 is shown as "12,345" in an English locale.
    if (count == 0)
        return tr("You haven't saved any wallpapers yet. Start exploring and save your favorites!");
    return count == 1 ? tr("Your collection of 1 saved wallpaper") : tr("Your collection of %L1 saved wallpapers").arg(count);
}

CreatePlaylistCardView* LikedView::createCard() const { return createCard_; }

// Page indexes as laid out in the constructor: 1 is the empty state, 2 is the loading view.
bool LikedView::isEmptyStateShown() const { return saved_->currentIndex() == 1; }
bool LikedView::isLoadingStateShown() const { return saved_->currentIndex() == 2; }

const WallpapersByKey& LikedView::likedRecords() const
{
    // While the list is read the playlists show without its pictures rather than wait for it.
    static const WallpapersByKey none;
    // The static empty map keeps the returned reference valid after the call returns.
    return liked_.isLoading() ? none : liked_.likedWallpapers();
}

void LikedView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each showing fills the Discover strip (the create card's previews) unless it has
    // wallpapers already.
    fireAndForget(explore_.refreshDiscoverSection(), QStringLiteral("LikedView"));
}

// -- playlists -----------------------------------------------------------------------------------

QWidget* LikedView::makePlaylistCell(int index)
{
    // The create card is remembered so that later preview changes can reach it; if the grid builds
    // the cell again, the pointer follows the new card.
    if (index == 0) {
        auto* card = new CreatePlaylistCardView;
        createCard_ = card;
        refreshCreateCard();
        return card;
    }
    // Read from the copy taken in refreshPlaylists, so the indexes match the keys the grid was
    // given.
    const WallpaperPlaylist& playlist = shownPlaylists_.at(index - 1);
    const auto first = PlaylistArtwork::firstWallpaper(playlist, custom_.customWallpapers(), likedRecords());
    auto* card = new PlaylistCardView(playlist, PlaylistArtwork::thumbnailUrl(playlist, first, appStore_.baseUrl()), first);
    // The request carries the playlist, and its id is looked up again when the sheet opens.
    connect(card, &PlaylistCardView::addWallpapersRequested, this,
        [this](const WallpaperPlaylist& chosen) { showAddWallpapers(chosen.id); });
    return card;
}

void LikedView::refreshPlaylists()
{
    const QList<WallpaperPlaylist>& playlists = playlists_.playlists();
    // This copy stays in step with the keys for the factory, even if the service's list changes
    // later.
    shownPlaylists_ = playlists;
    QList<QUuid> keys{createCardKey()};
    for (const WallpaperPlaylist& playlist : playlists)
        keys.append(playlist.id);
    playlistGrid_->setKeys(keys);
    // With no playlists, only the create card is left and there is nothing to clear.
    clearAll_->setVisible(!playlists.isEmpty());
    // Live cards follow renames, new keys and new pictures of their first wallpaper.
    for (const WallpaperPlaylist& playlist : playlists) {
        // Only cells the grid holds now are updated; cells built later read the fresh data through
        // the factory.
        if (auto* card = qobject_cast<PlaylistCardView*>(playlistGrid_->cellForKey(playlist.id))) {
            const auto first = PlaylistArtwork::firstWallpaper(playlist, custom_.customWallpapers(), likedRecords());
            card->setPlaylist(playlist, PlaylistArtwork::thumbnailUrl(playlist, first, appStore_.baseUrl()), first);
        }
    }
}

void LikedView::refreshCreateCard()
{
    // Does nothing until the grid has built cell 0; makePlaylistCell calls this once the card
    // exists.
    if (!createCard_)
        return;
    const auto media = PlaylistArtwork::createCardMedia(explore_.discoverWallpapers(), appStore_.baseUrl());
    createCard_->setMedia(media.videos, media.posters);
}

void LikedView::confirmClearAll()
{
    // Deletion runs only when the user confirms; the service's playlistsChanged then refreshes the
    // grid.
    ConfirmationAlert::ask(this, tr("Clear All Playlists"),
        tr("This will permanently delete all your playlists. This action cannot be undone."),
        tr("Clear All"), [this] { playlists_.deleteAllPlaylists(); });
}

// -- saved wallpapers ----------------------------------------------------------------------------

WallpaperModel LikedView::savedAt(int index) const
{
    // Looked up by key: a long list is never copied for one card.
    return liked_.likedWallpapers().value(liked_.likedOrder().at(index));
}

QWidget* LikedView::makeSavedCell(int index)
{
    return new PosterCardView(savedAt(index), PosterCardView::Options{}, context_);
}

void LikedView::refreshSaved()
{
    // While loading, both lists are cleared together so they keep the same length, and page 2
    // shows the loading view.
    if (liked_.isLoading()) {
        shownOrder_.clear();
        savedKeys_.clear();
        savedGrid_->setKeys({});
        savedTitle_->setSubtitle(tr("Loading…"));
        saved_->setCurrentIndex(2);
        return;
    }
    const QList<qint64>& order = liked_.likedOrder();
    const WallpapersByKey& records = liked_.likedWallpapers();
    // A key with no record gives a null id, so savedKeys_ stays aligned index by index with the
    // order.
    const auto idOf = [&records](qint64 key) {
        const auto found = records.constFind(key);
        return found == records.cend() ? QUuid() : found->id;
    };
    // Tens of thousands of keys: a like or an unlike puts in or takes out one; otherwise each id
    // is read in place, and no record is copied.
    if (const std::optional<ListStep> step = ListStep::between(shownOrder_, order)) {
        // If the order goes from [5,7,9] to [5,8,7,9] and the step reports an insertion at 1, the
        // id of key 8 goes in at index 1; a removal drops the same index.
        if (step->inserted)
            savedKeys_.insert(step->index, idOf(order.at(step->index)));
        else
            savedKeys_.removeAt(step->index);
    } else {
        // Any other change rebuilds every id from the new order.
        savedKeys_.clear();
        savedKeys_.reserve(order.size());
        for (const qint64 key : order)
            savedKeys_.append(idOf(key));
    }
    // Kept every time, so the next diff compares against exactly what the grid shows.
    shownOrder_ = order;
    savedGrid_->setKeys(savedKeys_);
    savedTitle_->setSubtitle(savedSubtitleText(order.size()));
    // An empty order shows page 1; otherwise the grid on page 0 is shown.
    saved_->setCurrentIndex(order.isEmpty() ? 1 : 0);
}

void LikedView::followWaitingLiked()
{
    // An empty list whose liked wallpapers wait for room says so where they would be.
    const std::optional<QString> waiting = WaitingLikedImport::line(UserDefaults::standard());
    waitingLiked_->setText(waiting.value_or(QString()));
    // With no waiting import the line is emptied and hidden, so the empty state shows only the
    // hint.
    waitingLiked_->setVisible(waiting.has_value());
}

// Measured against the empty page, so the text is reported whenever the line itself is shown, even
// while another page is current.
QString LikedView::waitingLikedText() const { return waitingLiked_->isVisibleTo(saved_->widget(1)) ? waitingLiked_->text() : QString(); }

void LikedView::refreshSavedCards()
{
    // While loading the grid has no keys, so there are no cards to update.
    if (liked_.isLoading())
        return;
    const WallpapersByKey& records = liked_.likedWallpapers();
    // Only direct children are treated as live cards; a card without a key, or whose record is
    // gone, keeps what it shows.
    for (PosterCardView* card : savedGrid_->findChildren<PosterCardView*>(Qt::FindDirectChildrenOnly)) {
        const std::optional<qint64> key = card->wallpaper().key;
        const auto found = key ? records.constFind(*key) : records.cend();
        if (found != records.cend())
            PosterCardView::refresh(card, *found);
    }
}

// -- sheets --------------------------------------------------------------------------------------

void LikedView::followPopup(bool presented)
{
    if (!sheets_)
        return;
    // A second presented signal while the sheet is open is ignored, so only one create sheet
    // exists at a time.
    if (presented && !createSheet_) {
        createSheet_ = new CreatePlaylistSheet;
        // However the sheet goes (Cancel, Escape, created), the popup flag follows.
        connect(createSheet_, &QObject::destroyed, &popup_, [popup = &popup_] { popup->hide(); });
        sheets_->present(createSheet_);
    } else if (!presented && createSheet_ && sheets_->sheet() == createSheet_) {
        sheets_->dismiss();
    }
}

void LikedView::showAddWallpapers(const QUuid& playlistId)
{
    // An unknown playlist id or a missing sheet host means no sheet is shown.
    const auto playlist = playlists_.playlist(playlistId);
    if (!playlist || !sheets_)
        return;
    sheets_->present(new AddWallpapersToPlaylistSheet(*playlist));
}
