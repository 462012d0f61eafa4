/*
 * The full-screen page of one wallpaper: a scroll area holding a hero at least as tall as the
 * window, a floating foot bar or community upload form near its foot, an optional report button,
 * and a related-wallpapers section below it that starts fetching once scrolled into view. A
 * FullScreenApplier does the applying and a PreviewSourceChain picks the preview video, which the
 * view tests by playing each candidate URL in the hero's own video and answering through one
 * stored callback. Picking a related wallpaper in the view's own BrowseContext pushes a nested
 * view onto the enclosing NavigationHost, and clearing that selection pops it. appeared() and
 * disappeared() add and drop the Escape handler that dismisses the page.
 */
#include "screens/detail/FullScreenView.h"

#include "screens/detail/FootBarIconButton.h"
#include "screens/detail/FullScreenFootBar.h"
#include "screens/detail/FullScreenHero.h"
#include "screens/detail/PreviewSourceChain.h"
#include "screens/detail/RelatedWallpapersSection.h"
#include "screens/own/CommunityUploadForm.h"
#include "state/AppStore.h"
#include "ui/BrowseContext.h"
#include "ui/EscapeKeyFilter.h"
#include "ui/LoopingVideo.h"
#include "ui/NavigationHost.h"
#include "ui/NotificationToastOverlay.h"
#include "ui/OverscrollStretch.h"
#include "ui/SheetHost.h"
#include "ui/Theme.h"

#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {
// Gap between the bar's bottom and the hero's bottom.
constexpr int kFootBarBottom = 40;
constexpr int kFootBarSideMargin = 24;
// Inset of the report button from the hero's top and right edges, and the least room kept above
// the bar when the window is short.
constexpr int kReportPadding = 18;
} // namespace

FullScreenView::FullScreenView(const WallpaperModel& wallpaper, BrowseContext* opener, Options options, QWidget* parent)
    : QWidget(parent), opener_(opener), local_(new BrowseContext(opener, this)),
      applier_(new FullScreenApplier(wallpaper, options, this)),
      preview_(new PreviewSourceChain(wallpaper, options.isCustom,
          [this](const QUrl& url, std::function<void(bool)> done) { checkPreview(url, std::move(done)); }, this)),
      scroll_(new QScrollArea(this)), content_(new QWidget), hero_(new FullScreenHero(wallpaper.posterUrl, content_)),
      related_(new RelatedWallpapersSection(wallpaper.key, local_, content_))
{
    local_->keepOwnSelection();
    setAutoFillBackground(true);
    setPalette(Theme::palette());
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(content_);
    // The stretch's pull is handed to the hero, which stretches as the page is pulled past its
    // ends.
    connect(new OverscrollStretch(scroll_), &OverscrollStretch::pullChanged, hero_, &FullScreenHero::setPull);
    // Runs after hero_ exists because the report button, the bar and the upload form are all its
    // children.
    buildOverlay();

    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &FullScreenView::checkRelatedOnScreen);
    connect(related_, &RelatedWallpapersSection::contentChanged, this, &FullScreenView::layoutContent);
    // Only a true readiness answers a pending check; a false one leaves it pending until the video
    // reports a failure.
    connect(hero_->video(), &LoopingVideo::readyChanged, this, [this](bool ready) {
        if (ready)
            finishCheck(true);
    });
    connect(hero_->video(), &LoopingVideo::failed, this, [this] { finishCheck(false); });
    connect(preview_, &PreviewSourceChain::stateChanged, this, &FullScreenView::followPreview);
    connect(applier_, &FullScreenApplier::stateChanged, this, &FullScreenView::followApplier);
    connect(local_, &BrowseContext::selectedWallpaperChanged, this, &FullScreenView::followSelection);
    connect(&AppStore::shared(), &AppStore::baseUrlChanged, preview_, &PreviewSourceChain::handleBaseUrlChange);

    applier_->refreshAppliedState();
    // Starts the chain, which tests its URLs through checkPreview via the lambda given above.
    preview_->loadVideo();
}

FullScreenView::~FullScreenView()
{
    // Also run here because a view destroyed while shown never gets disappeared().
    EscapeKeyFilter::shared().remove(this);
}

bool FullScreenView::isCustomRecord(const WallpaperModel& wallpaper)
{
    // A missing master URL alone does not make a record custom.
    return wallpaper.category == QLatin1String("Custom") || (wallpaper.masterUrl && wallpaper.masterUrl->isLocalFile());
}

void FullScreenView::buildOverlay()
{
    // Four outcomes: a report button for a non-custom keyed record; an upload form and nothing
    // more for an upload candidate; no bar for a custom record without a key; otherwise the foot
    // bar.
    const WallpaperModel& record = wallpaper();
    if (!applier_->options().isCustom && record.key) {
        report_ = new FootBarIconButton(QStringLiteral("flag"), FootBarIconButton::Look::report(), hero_);
        connect(report_, &FootBarIconButton::clicked, this, [this] { Q_EMIT reportRequested(wallpaper()); });
        NotificationToastOverlay::keepClearOf(report_);
    }
    // An own video handed over for the community gets the upload form in place of the foot bar.
    if (CommunityUploadForm::isUploadCandidate(record)) {
        uploadForm_ = new CommunityUploadForm(record, hero_);
        connect(uploadForm_, &CommunityUploadForm::closeRequested, this, &FullScreenView::dismiss);
        // Its bottom stays where it was as it grows or shrinks.
        connect(uploadForm_, &CommunityUploadForm::sizeHintChanged, this, &FullScreenView::layoutContent);
        NotificationToastOverlay::keepClearOf(uploadForm_);
        return;
    }
    if (applier_->options().isCustom && !record.key)
        return;
    const bool lockScreenOnly = applier_->isLockScreenOnly();
    // A lock-screen-only applier gets a bar offering only the lock screen; any other gets "apply
    // to all".
    footBar_ = new FullScreenFootBar(record, FootBarApplyControl::Actions{.applyToAll = !lockScreenOnly, .lockScreenOnly = lockScreenOnly},
        hero_);
    connect(footBar_, &FullScreenFootBar::backRequested, this, &FullScreenView::dismiss);
    connect(footBar_, &FullScreenFootBar::rightButtonTapped, applier_, &FullScreenApplier::applyFromFullScreen);
    connect(footBar_, &FullScreenFootBar::applyToAllRequested, applier_,
        [this](WallpaperFullscreenApplyTarget target) { applier_->applyToTarget(std::nullopt, target); });
    connect(footBar_, &FullScreenFootBar::lockScreenOnlyRequested, applier_, &FullScreenApplier::applyToLockScreenOnly);
    // The toasts of its own applies must not cover the button that applies or removes.
    NotificationToastOverlay::keepClearOf(footBar_);
    // Brings the new bar to the applier's current state at once and lays it out.
    followApplier();
}

void FullScreenView::resizeEvent(QResizeEvent*)
{
    scroll_->setGeometry(rect());
    layoutContent();
}

// Example: a 400×600 window gives a margin of min(24, 16) = 16; a bar hinting 500 wide gets
// min(500, 368) = 368; at 120 tall its top lands at 600 - 40 - 120 = 440, and the hero's covered
// bottom is 160.
void FullScreenView::layoutContent()
{
    const QSize window = size();
    // The bar's size for the window's width: a narrow window keeps less margin beside it, so its
    // controls keep their room.
    QWidget* bar = footBar_ ? static_cast<QWidget*>(footBar_) : static_cast<QWidget*>(uploadForm_);
    const int margin = std::min(kFootBarSideMargin, window.width() / 25);
    const int barWidth = bar ? std::min(bar->sizeHint().width(), window.width() - 2 * margin) : 0;
    const int barHeight = !bar ? 0 : bar->hasHeightForWidth() ? bar->heightForWidth(barWidth) : bar->sizeHint().height();
    // A bar taller than a short window leaves room for makes the hero taller, and the page
    // scrolls down to the bar's foot rather than pushing its top out of the window.
    const int heroHeight = std::max(window.height(), bar ? kReportPadding + barHeight + kFootBarBottom : 0);
    // A hidden related section takes no height.
    const int relatedHeight = related_->isHidden() ? 0 : related_->heightForWidth(window.width());
    content_->resize(window.width(), heroHeight + relatedHeight);
    hero_->setGeometry(0, 0, window.width(), heroHeight);
    related_->setGeometry(0, heroHeight, window.width(), relatedHeight);
    if (report_)
        report_->move(window.width() - kReportPadding - report_->width(), kReportPadding);
    if (bar)
        bar->setGeometry((window.width() - barWidth) / 2, heroHeight - kFootBarBottom - barHeight, barWidth, barHeight);
    hero_->setCoveredBottom(bar ? heroHeight - bar->y() : 0);
    // A new layout can bring the related section into view without any scrolling.
    checkRelatedOnScreen();
}

// Fetches once the section's top is above the viewport's bottom: at scroll 0 with an 800-high
// viewport, a section at y 800 waits and one pixel of scroll starts it.
void FullScreenView::checkRelatedOnScreen()
{
    if (related_->isHidden() || related_->isFetchStarted() || !isVisible())
        return;
    const int viewportBottom = scroll_->verticalScrollBar()->value() + scroll_->viewport()->height();
    if (related_->y() < viewportBottom)
        related_->startFetchIfNeeded();
}

// Answers at once when the hero already shows this URL ready; otherwise stores the callback,
// replacing any earlier one without calling it, and plays the URL, the answer coming later through
// finishCheck.
void FullScreenView::checkPreview(const QUrl& url, std::function<void(bool)> done)
{
    LoopingVideo* video = hero_->video();
    if (video->url() == url && video->isReady()) {
        done(true);
        return;
    }
    pendingCheck_ = std::move(done);
    video->setUrl(url);
    video->setPlaying(true);
}

void FullScreenView::finishCheck(bool playable)
{
    // The callback is cleared before it runs, so a signal arriving with no check pending does
    // nothing and a callback that starts a new check keeps it.
    if (std::function<void(bool)> done = std::exchange(pendingCheck_, nullptr))
        done(playable);
}

void FullScreenView::followPreview()
{
    hero_->setLoading(preview_->isLoading());
    hero_->setVideoReady(preview_->isVideoReady());
}

void FullScreenView::followApplier()
{
    if (!footBar_)
        return;
    // A stage is passed only while applying; otherwise the bar's applying state is cleared.
    footBar_->setApplying(applier_->isApplyingWallpaper() ? std::optional(applier_->applyStage()) : std::nullopt);
    footBar_->setWallpaperApplied(applier_->isWallpaperApplied());
    // The bar's height can change with its state, so the page lays out again.
    layoutContent();
}

// No selection pops the nested view only when it is still the host's top page; the same wallpaper
// as the nested view, or no host, changes nothing.
void FullScreenView::followSelection()
{
    NavigationHost* host = navigationHost();
    const std::optional<WallpaperModel> selected = local_->selectedWallpaper();
    if (!selected) {
        if (host && nested_ && host->currentPage() == nested_)
            host->pop();
        return;
    }
    if (!host || (nested_ && BrowseContext::isSameWallpaper(nested_->wallpaper(), *selected)))
        return;
    // local_ becomes the nested view's opener, so its dismiss clears this view's selection, which
    // in turn pops it here.
    nested_ = new FullScreenView(*selected, local_, Options{.isCustom = isCustomRecord(*selected)});
    connect(nested_, &FullScreenView::reportRequested, this, &FullScreenView::reportRequested);
    host->push(nested_);
}

// The nearest NavigationHost among the ancestors, or null when the view sits under none.
NavigationHost* FullScreenView::navigationHost() const
{
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (auto* host = qobject_cast<NavigationHost*>(widget))
            return host;
    }
    return nullptr;
}

void FullScreenView::dismiss()
{
    // Clearing the opener's selection first lets a parent view pop this one through its own
    // followSelection.
    if (opener_)
        opener_->setSelectedWallpaper(std::nullopt);
    Q_EMIT dismissRequested();
}

bool FullScreenView::escapeBelongsToPage() const
{
    // Escape is left to others while the window is inactive or a sheet is open in it.
    if (!window()->isActiveWindow())
        return false;
    return !SheetHost::isSheetOpenIn(window());
}

void FullScreenView::appeared()
{
    // The applied state may have changed elsewhere while the page was hidden.
    applier_->refreshAppliedState();
    EscapeKeyFilter::shared().add(this, [this] {
        if (escapeBelongsToPage())
            dismiss();
    });
    layoutContent();
}

void FullScreenView::disappeared()
{
    EscapeKeyFilter::shared().remove(this);
}
