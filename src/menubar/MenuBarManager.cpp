/*
 * Runs the tray menu. It builds the menu, tray item and thumbnail loader, connects the menu's
 * actions, and listens to the engine, playlist, recents, store and monitor services so the
 * thumbnail, playlist controls, submenus and resource readouts follow their changes. Applying a
 * wallpaper or reapplying it goes through startRun. Each run gets a rising ticket, an engine
 * claim, an optional lock screen claim and the toast slot shared by all runs. Runs are counted
 * until they end, and the toast is withdrawn once a newer claim has taken every display from the
 * last run. Quitting asks about unsaved changes before it stops the engine and terminates.
 */
#include "menubar/MenuBarManager.h"

#include "engine/CacheService.h"
#include "engine/HomeScreenWallpaperEngine.h"
#include "engine/LockScreenService.h"
#include "engine/MenuBarHook.h"
#include "engine/VideoConversionService.h"
#include "engine/WallpaperDownloadService.h"
#include "engine/WallpaperPersistenceService.h"
#include "foundation/AppError.h"
#include "foundation/Async.h"
#include "foundation/Log.h"
#include "foundation/Shared.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "library/AutoChangeTimeOption.h"
#include "library/CustomWallpapersService.h"
#include "library/LikedWallpapersService.h"
#include "library/PlaylistPlaybackService.h"
#include "library/RecentsWallpapersService.h"
#include "library/WallpaperPlaylistService.h"
#include "menubar/MenuApplyPipeline.h"
#include "menubar/MenuPipelineRun.h"
#include "menubar/MenuReapplyPipeline.h"
#include "menubar/MenuThumbnailLoader.h"
#include "menubar/PlaylistControlsRowView.h"
#include "menubar/StatusItem.h"
#include "menubar/StatusMenu.h"
#include "menubar/UnsavedChangesQuit.h"
#include "model/WallpaperAssets.h"
#include "model/WallpaperModel.h"
#include "model/WallpaperPlaylist.h"
#include "platform/ActivationPolicy.h"
#include "platform/Http.h"
#include "platform/MediaTools.h"
#include "session/AutoStartService.h"
#include "session/NotificationCenter.h"
#include "session/SystemMonitorService.h"
#include "state/AppStore.h"
#include "state/NotificationManager.h"
#include "ui/ElidedText.h"
#include "ui/PosterCardRules.h"
#if QUORVELLE_SELF_UPDATE
#include "updater/UpdateCommand.h"
#endif
#include "updater/UpdaterController.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QPixmap>
#include <QWidgetAction>

#include <algorithm>

namespace {
const QString kType = QStringLiteral("MenuBarManager");
// Edge of a recent item's icon: video frames are read within bounds four times this size, and
// icons are stored at twice this size.
constexpr int kRecentPictureSize = 16;

// Tags every message with the manager's type name; call sites that need another tag call logLine
// directly.
void log(const QString& emoji, const QString& message) { logLine(emoji, kType, message); }

// A recent wallpaper's picture, or why there is none.
struct RecentPicture {
    QImage image;
    // Filled on every path, including success; it is read only when the image is null.
    QString failure;
};

// A frame of one of the user's own videos (whose picture address is the video itself, tens of
// megabytes that are no picture), else the picture at its address.
QCoro::Task<RecentPicture> recentPicture(QUrl url, bool localVideo)
{
    // A local video is never fetched: one frame is read at the loader's frame time, within 64 by
    // 64 pixels.
    if (localVideo) {
        const QString path = url.toLocalFile();
        const QSize bounds(kRecentPictureSize * 4, kRecentPictureSize * 4);
        QImage frame = co_await MediaTools::shared().frameAtAsync(path, MenuThumbnailLoader::kFrameSeconds, bounds);
        // The "no frame" text travels along even when a frame was read, because only a null image
        // makes it shown.
        co_return RecentPicture{std::move(frame), QStringLiteral("no frame")};
    }
    // A remote picture is a plain request whose body is decoded. A body that is not an image gives
    // a null image, and the response status goes into the failure text.
    const QNetworkRequest request(url);
    const HttpResponse response = co_await Http::shared().send(request);
    co_return RecentPicture{QImage::fromData(response.body), QStringLiteral("not a picture (status %1)").arg(response.status)};
}

// A recent wallpaper's picture as its menu item's icon; any failure leaves the item without one.
QCoro::Task<> loadRecentPicture(QPointer<QAction> item, QUrl url, bool localVideo)
{
    RecentPicture picture;
    // An exception from either path becomes the failure text, so a broken picture only costs the
    // item its icon and never reaches fireAndForget.
    try {
        picture = co_await recentPicture(url, localVideo);
    } catch (const std::exception& error) {
        picture.failure = describeError(error);
    }
    // A menu rebuilt or gone meanwhile wants no picture, and its failure is no news.
    if (!item)
        co_return;
    if (picture.image.isNull()) {
        logLine(QStringLiteral("⚠️"), QStringLiteral("MenuBarManager"), QStringLiteral("Recent wallpaper picture not read from ") + url.toString() + QStringLiteral(": ") + picture.failure);
        co_return;
    }
    // Scaled to fill a 32 by 32 square without distortion, so one side may run over. For example,
    // a 64 by 36 frame becomes 57 by 32.
    item->setIcon(QPixmap::fromImage(picture.image.scaled(kRecentPictureSize * 2, kRecentPictureSize * 2,
        Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
}

// The asset host of the saved wallpaper's video, with its port, when it is a remote address.
std::optional<QString> savedAssetHost()
{
    // Gives no host when nothing is saved, when the video is a local file, or when its address has
    // no host.
    const auto saved = WallpaperPersistenceService::shared().loadSavedWallpaper();
    if (!saved || saved->masterUrl.isLocalFile() || saved->masterUrl.host().isEmpty())
        return std::nullopt;
    const QUrl& url = saved->masterUrl;
    // QUrl reports -1 for an address without a port, which yields the bare host. With port 8080,
    // ":8080" is appended.
    return url.port() < 0 ? url.host() : url.host() + u':' + QString::number(url.port());
}

// Wraps a run so its exceptions are logged rather than propagated. The completion callback fires
// only while the manager still exists, so a destroyed manager's run counter is never touched.
QCoro::Task<> trackRun(QPointer<MenuBarManager> manager, QCoro::Task<> run, std::function<void()> finished)
{
    try {
        co_await std::move(run);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("❌"), kType, QStringLiteral("Unhandled error: ") + describeError(error));
    }
    if (manager)
        finished();
}
} // namespace

// Default options: no terminate function, which the delegated constructor fills in.
MenuBarManager::MenuBarManager() : MenuBarManager(Options{}) {}

MenuBarManager::MenuBarManager(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), menu_(new StatusMenu(this)),
      statusItem_(new StatusItem(menu_->popupMenu(), menu_->contextMenu(), this)),
      thumbnailLoader_(new MenuThumbnailLoader(menu_->thumbnailItem(), menu_->thumbnailView(), this))
{
    // Without a terminate hook, quitting ends the Qt event loop.
    if (!options_.terminate)
        options_.terminate = [] { QCoreApplication::quit(); };
    // The actions are connected and the current state is drawn before any observer is attached.
    // The submenus are filled only by the refresh that setupObservers queues.
    connectActions();
    syncStartOnLoginItem();
    updateThumbnail();
    updatePlaylistControls();
    setupObservers();
    updateResourceReadouts();
}

MenuBarManager::~MenuBarManager() = default;

// One process-wide instance, created through the Shared template.
MenuBarManager& MenuBarManager::shared() { return Shared<MenuBarManager>::instance(); }

// Sets both the updater controller and the window hooks in one call. Either one can also be set
// alone.
void MenuBarManager::attach(UpdaterController* controller, TrayWindowControl windows)
{
    setUpdaterController(controller);
    setWindowControl(std::move(windows));
}

void MenuBarManager::setUpdaterController(UpdaterController* controller) { updaterController_ = controller; }

UpdaterController* MenuBarManager::updaterController() const { return updaterController_; }

void MenuBarManager::setWindowControl(TrayWindowControl windows) { windows_ = std::move(windows); }

void MenuBarManager::connectActions()
{
    StatusMenu& menu = *menu_;
    // Both the tray popup and the context menu refresh the same items when they open, whichever
    // one the user opens.
    connect(menu.popupMenu(), &QMenu::aboutToShow, this, &MenuBarManager::menuWillOpen);
    connect(menu.contextMenu(), &QMenu::aboutToShow, this, &MenuBarManager::menuWillOpen);
    connect(menu.openItem(), &QAction::triggered, this, &MenuBarManager::openApp);
    // The click starts the cache clearing and does not wait for it to finish.
    connect(menu.clearCacheItem(), &QAction::triggered, this, [this] { fireAndForget(clearCache(), kType); });
    connect(menu.clearRamItem(), &QAction::triggered, this, &MenuBarManager::clearRAM);
    connect(menu.startOnLoginItem(), &QAction::triggered, this, &MenuBarManager::toggleStartOnLogin);
    connect(menu.quitItem(), &QAction::triggered, this, &MenuBarManager::quitApp);
    connect(menu.playlistControlsView(), &PlaylistControlsRowView::controlActivated, this, &MenuBarManager::performPlaylistControl);
}

void MenuBarManager::setupObservers()
{
    MenuBarHook& hook = MenuBarHook::shared();
    connect(&hook, &MenuBarHook::thumbnailUpdateRequested, this, &MenuBarManager::updateThumbnail);
    connect(&hook, &MenuBarHook::wallpaperStatusUpdateRequested, this, &MenuBarManager::updateWallpaperStatus);

    // Only the auto-start change is acted on. The sync is queued, so it runs on a later event loop
    // pass rather than inside the posting call.
    connect(&NotificationCenter::shared(), &NotificationCenter::posted, this, [this](const QString& name) {
        if (name == AutoStartService::didChangeNotification)
            QMetaObject::invokeMethod(this, [this] { syncStartOnLoginItem(); }, Qt::QueuedConnection);
    });

    HomeScreenWallpaperEngine& engine = HomeScreenWallpaperEngine::shared();
    connect(&engine, &HomeScreenWallpaperEngine::isPausedChanged, this, &MenuBarManager::updatePlaylistControls);
    // A new wallpaper key changes both what the controls may do and which picture the thumbnail
    // shows.
    connect(&engine, &HomeScreenWallpaperEngine::currentWallpaperKeyChanged, this, [this] {
        updatePlaylistControls();
        updateThumbnail();
    });
    connect(&AppStore::shared(), &AppStore::baseUrlChanged, this, &MenuBarManager::updateThumbnail);
    connect(&RecentsWallpapersService::shared(), &RecentsWallpapersService::recentsOrderChanged, this,
        &MenuBarManager::updateRecentsMenu);

    // Adding, removing or activating a playlist rebuilds the submenu's checkmarks and the
    // controls' step buttons together.
    const auto playlistsChanged = [this] {
        updatePlaylistsMenu();
        updatePlaylistControls();
    };
    connect(&WallpaperPlaylistService::shared(), &WallpaperPlaylistService::playlistsChanged, this, playlistsChanged);
    PlaylistPlaybackService& playback = PlaylistPlaybackService::shared();
    connect(&playback, &PlaylistPlaybackService::activePlaylistIdChanged, this, playlistsChanged);
    connect(&playback, &PlaylistPlaybackService::isPausedChanged, this, &MenuBarManager::updatePlaylistControls);
    connect(&playback, &PlaylistPlaybackService::isShuffleEnabledChanged, this, &MenuBarManager::updatePlaylistControls);

    // Late sampling passes still reach the readouts.
    connect(&SystemMonitorService::shared(), &SystemMonitorService::passFinished, this, &MenuBarManager::updateResourceReadouts);

    // Runs on the next event loop pass after construction. It repeats the constructor's refreshes
    // and fills both submenus for the first time.
    QMetaObject::invokeMethod(this, [this] { refreshAfterCreation(); }, Qt::QueuedConnection);
}

void MenuBarManager::refreshAfterCreation()
{
    updatePlaylistControls();
    updateThumbnail();
    updateRecentsMenu();
    updatePlaylistsMenu();
}

void MenuBarManager::syncStartOnLoginItem() { menu_->startOnLoginItem()->setChecked(AutoStartService::shared().isEnabled()); }

// The signal fires only on a real change, but the start-on-login item, the thumbnail and the
// controls are refreshed on every call.
void MenuBarManager::updateWallpaperStatus(bool isRunning)
{
    if (isWallpaperRunning_ != isRunning) {
        isWallpaperRunning_ = isRunning;
        Q_EMIT isWallpaperRunningChanged();
    }
    syncStartOnLoginItem();
    updateThumbnail();
    updatePlaylistControls();
}

// A frame can be taken only for the user's own wallpapers and for liked ones flagged
// isFromGravelnook. If a key is in both lists, the own wallpaper wins.
std::optional<QUrl> MenuBarManager::thumbnailVideo(qint64 key) const
{
    std::optional<WallpaperModel> model;
    const WallpapersByKey& custom = CustomWallpapersService::shared().customWallpapers();
    const WallpapersByKey& liked = LikedWallpapersService::shared().likedWallpapers();
    if (const auto own = custom.constFind(key); own != custom.cend())
        model = *own;
    else if (const auto partner = liked.constFind(key); partner != liked.cend() && partner->isFromGravelnook)
        model = *partner;
    if (!model)
        return std::nullopt;

    std::optional<QUrl> video = model->masterUrl;
    // Without a master address, an image address whose path ends in ".mp4" is taken as the video.
    if (!video && model->imageUrl && model->imageUrl->path().endsWith(QLatin1String(".mp4")))
        video = model->imageUrl;
    // Frames are read from local files only; a remote video is looked at through its cached copy.
    if (video && !video->isLocalFile())
        video = WallpaperDownloadService::shared().cachedFileUrl(key);
    return video;
}

void MenuBarManager::updateThumbnail()
{
    const std::optional<qint64> key = HomeScreenWallpaperEngine::shared().currentWallpaperKey();
    // With no current wallpaper, the thumbnail row is hidden. Every other path shows it before
    // loading.
    if (!key) {
        thumbnailLoader_->hide();
        return;
    }
    menu_->thumbnailItem()->setVisible(true);
    if (const std::optional<QUrl> video = thumbnailVideo(*key)) {
        thumbnailLoader_->loadVideoFrame(*video);
        return;
    }
    // Poster host: the store's base address first, then the saved wallpaper's asset host. If
    // WallpaperAssets builds no address from these, the cached poster is shown instead.
    std::optional<QString> host = AppStore::shared().baseUrl();
    if (!host)
        host = savedAssetHost();
    if (const std::optional<QUrl> poster = WallpaperAssets::url(host, *key, WallpaperAssets::File::Poster)) {
        thumbnailLoader_->loadPoster(*key, poster->toString());
    } else {
        thumbnailLoader_->loadCachedPoster(*key);
    }
}

void MenuBarManager::updatePlaylistControls()
{
    const HomeScreenWallpaperEngine& engine = HomeScreenWallpaperEngine::shared();
    const PlaylistPlaybackService& playback = PlaylistPlaybackService::shared();
    const bool hasWallpaper = engine.currentWallpaperKey().has_value();
    // Stepping needs a current playlist with at least two wallpapers, so a playlist with a single
    // wallpaper disables both previous and next.
    const bool canStep = playback.currentPlaylist() && playback.currentPlaylist()->wallpaperKeys.size() > 1;
    // Reapply and pause require a current wallpaper. Shuffle requires an active playlist id, even
    // if no current playlist is resolved.
    menu_->playlistControlsView()->setState({
        .isPaused = engine.isPaused(),
        .isShuffleOn = playback.isShuffleEnabled(),
        .reapplyEnabled = hasWallpaper,
        .previousEnabled = canStep,
        .nextEnabled = canStep,
        .pausePlayEnabled = hasWallpaper,
        .shuffleEnabled = playback.activePlaylistId().has_value(),
    });
}

QString MenuBarManager::recentTitle(const WallpaperModel& wallpaper)
{
    // Catalogue text, shown as every label shows it: no control character or escape sequence.
    if (const QString shown = Text::trimmed(ElidedText::bounded(wallpaper.title)); !shown.isEmpty())
        return shown;
    // Fallback label from the key, such as "Wallpaper 42". Without a key, only the translated
    // prefix remains.
    return tr("Wallpaper %1").arg(wallpaper.key ? QString::number(*wallpaper.key) : QString());
}

QString MenuBarManager::intervalLabel(qint64 seconds)
{
    // The interval is mapped to the option that nearest() picks, so values between options share a
    // label. The empty return covers any value outside the listed cases.
    switch (AutoChangeTimeOption::nearest(seconds).value()) {
    case AutoChangeTimeOption::fiveMinutes: return tr("5 mins");
    case AutoChangeTimeOption::fifteenMinutes: return tr("15 mins");
    case AutoChangeTimeOption::thirtyMinutes: return tr("30 mins");
    case AutoChangeTimeOption::oneHour: return tr("1 hr");
    case AutoChangeTimeOption::sixHours: return tr("6 hrs");
    case AutoChangeTimeOption::daily: return tr("1 day");
    case AutoChangeTimeOption::weekly: return tr("1 week");
    }
    return {};
}

QString MenuBarManager::playlistTitle(const WallpaperPlaylist& playlist)
{
    // Produces the sentence-form name, then the wallpaper count in parentheses, then the interval
    // label. A playlist of three wallpapers reads "name (3) - " followed by its label.
    return Text::inSentence(playlist.name) + QStringLiteral(" (") + QString::number(playlist.wallpaperKeys.size()) + QStringLiteral(") - ")
        + intervalLabel(playlist.autoChangeIntervalSeconds);
}

void MenuBarManager::updateRecentsMenu()
{
    QMenu* submenu = menu_->recentsSubmenu();
    // The submenu is rebuilt from scratch on every call, so earlier items and their pending
    // picture requests lose their target.
    StatusMenu::clearSubmenu(submenu);
    const QList<WallpaperModel> recents = RecentsWallpapersService::shared().recentWallpapersInOrder();
    if (recents.isEmpty()) {
        submenu->addAction(tr("No recent wallpapers"))->setEnabled(false);
        return;
    }
    // Every item starts a picture request: no more items than the list may hold.
    for (const WallpaperModel& wallpaper : recents.first(std::min(recents.size(), RecentsWallpapersService::kMaxRecents))) {
        // Entries without a key are skipped, so the menu can hold fewer items than the capped
        // list.
        if (!wallpaper.key)
            continue;
        QAction* item = submenu->addAction(recentTitle(wallpaper));
        // The whole model is stored in the item, so selecting it needs no lookup.
        item->setData(QVariant::fromValue(wallpaper));
        connect(item, &QAction::triggered, this, [this, item] { selectRecentWallpaper(item); });
        // The image address is preferred over the poster. Whether the entry is a local video
        // decides if a frame is read instead of a download.
        if (const std::optional<QUrl> picture = wallpaper.imageUrl ? wallpaper.imageUrl : wallpaper.posterUrl)
            fireAndForget(loadRecentPicture(item, *picture, PosterCardRules::isLocalVideo(wallpaper)), kType);
    }
}

void MenuBarManager::updatePlaylistsMenu()
{
    QMenu* submenu = menu_->playlistsSubmenu();
    // Like the recents submenu, this submenu is cleared and rebuilt on every call.
    StatusMenu::clearSubmenu(submenu);
    const QList<WallpaperPlaylist>& playlists = WallpaperPlaylistService::shared().playlists();
    if (playlists.isEmpty()) {
        submenu->addAction(tr("No playlists"))->setEnabled(false);
        return;
    }
    const std::optional<QUuid> active = PlaylistPlaybackService::shared().activePlaylistId();
    for (const WallpaperPlaylist& playlist : playlists) {
        QAction* item = submenu->addAction(playlistTitle(playlist));
        item->setData(QVariant::fromValue(playlist));
        item->setCheckable(true);
        // Only the playlist whose id matches the active id is checked. With no active playlist,
        // nothing is checked.
        item->setChecked(active == playlist.id);
        connect(item, &QAction::triggered, this, [this, item] { selectPlaylistFromMenu(item); });
    }
}

void MenuBarManager::updateResourceReadouts()
{
    const SystemMonitorService& monitor = SystemMonitorService::shared();
    // CPU is shown with one decimal, so 12.34 becomes "12.3%". RAM is shown in whole megabytes.
    menu_->cpuUsageItem()->setText(tr("CPU: %1").arg(QString::asprintf("%.1f%%", monitor.cpuUsage())));
    menu_->ramUsageItem()->setText(tr("RAM: %1 MB").arg(QString::asprintf("%.0f", monitor.ramUsedMB())));
    menu_->cacheUsageItem()->setText(tr("Cache: %1").arg(monitor.formattedCacheSize()));
}

void MenuBarManager::menuWillOpen()
{
    // A sampling pass is started, and the readouts are read after kReadoutDelayMs, using whatever
    // the pass has produced by then. A pass that ends later reaches them through the passFinished
    // connection.
    SystemMonitorService::shared().refreshInBackground(true);
    updatePlaylistControls();
    updateRecentsMenu();
    updatePlaylistsMenu();
    options_.delays.after(kReadoutDelayMs, this, [this] { updateResourceReadouts(); });
}

void MenuBarManager::openApp()
{
    // Without a window hook, the item does nothing and logs nothing.
    if (!windows_.showMainWindow)
        return;
    logLine(QStringLiteral("🔓 Opening main window from menu bar..."));
    windows_.showMainWindow();
}

QCoro::Task<> MenuBarManager::clearCache()
{
    // Guards against the manager being destroyed while the caches are cleared. The recents are
    // cleared either way, and only the menu rebuild needs the manager.
    const QPointer<MenuBarManager> self(this);
    QCoro::Task<int> clearing = CacheService::shared().clearAllCaches();
    // The cleared count returned by the task is not used.
    co_await clearing;
    RecentsWallpapersService::shared().clearRecents();
    if (self)
        self->updateRecentsMenu();
}

void MenuBarManager::closeAllAppWindows()
{
    // The success line is logged even when no close hook is set.
    if (windows_.closeAllWindows)
        windows_.closeAllWindows();
    log(QStringLiteral("✅"), QStringLiteral("Closed all app windows"));
}

void MenuBarManager::clearRAM()
{
    // Windows are closed before the RAM caches are cleared, and only then is the activation policy
    // set to Regular.
    closeAllAppWindows();
    CacheService::shared().clearRAM();
    ActivationPolicy::shared().setPolicy(ActivationPolicy::Policy::Regular);
    log(QStringLiteral("✅"), QStringLiteral("Cleared RAM and closed windows (windows can be reopened)"));
}

void MenuBarManager::toggleStartOnLogin()
{
    AutoStartService::shared().toggle();
    syncStartOnLoginItem();
}

void MenuBarManager::quitApp()
{
    // Before the dialog appears, the main window is brought up, so QApplication::activeWindow()
    // has a window to hand the dialog.
    UnsavedChangesQuit unsaved(UserDefaults::all(), [this](const QString& reason, qsizetype count) {
        if (windows_.showMainWindow)
            windows_.showMainWindow();
        return UnsavedChangesQuit::askInDialog(QApplication::activeWindow(), reason, count);
    });
    // A declined quit leaves the engine and the application running.
    if (!unsaved.mayQuit())
        return;
    HomeScreenWallpaperEngine::shared().stopAll();
    // Marking the wallpaper as stopped also refreshes the menu items before termination.
    updateWallpaperStatus(false);
    options_.terminate();
}

void MenuBarManager::selectRecentWallpaper(const QAction* item)
{
    // Items whose data is not a wallpaper model are ignored.
    if (item && item->data().canConvert<WallpaperModel>())
        applyWallpaperFromMenu(item->data().value<WallpaperModel>());
}

void MenuBarManager::selectPlaylistFromMenu(const QAction* item)
{
    if (!item || !item->data().canConvert<WallpaperPlaylist>())
        return;
    const WallpaperPlaylist playlist = item->data().value<WallpaperPlaylist>();
    // An empty playlist is logged and never started.
    if (playlist.wallpaperKeys.isEmpty()) {
        logLine(QStringLiteral("Cannot play playlist: no wallpapers"));
        return;
    }
    PlaylistPlaybackService::shared().startPlaylist(playlist);
}

void MenuBarManager::applyWallpaperFromMenu(const WallpaperModel& wallpaper)
{
    // Playlist rotation stops even when the wallpaper is then rejected for a missing address or
    // key.
    PlaylistPlaybackService::shared().deactivatePlaylist();
    if (!wallpaper.masterUrl || !wallpaper.key) {
        logLine(QStringLiteral("Cannot apply wallpaper from menu: missing masterUrl or key"));
        return;
    }
    MenuApplyPipeline::Request request{
        .wallpaper = wallpaper,
        .masterUrl = *wallpaper.masterUrl,
        .key = *wallpaper.key,
        .isCustom = wallpaper.category == QLatin1String("Custom"),
    };
    // A menu apply may take the lock screen; a reapply below never does.
    startRun([request](MenuPipelineRun run) { return MenuApplyPipeline::run(request, std::move(run)); }, true);
}

void MenuBarManager::reapplyWallpaper()
{
    log(QStringLiteral("🔄"), QStringLiteral("Reapply wallpaper called"));
    const std::optional<qint64> current = HomeScreenWallpaperEngine::shared().currentWallpaperKey();
    // With no current key, any saved wallpaper is reapplied. With a current key, the saved
    // wallpaper must have that same key, or nothing runs.
    if (!current) {
        log(QStringLiteral("⚠️"), QStringLiteral("No current wallpaper key, trying saved wallpaper"));
        const auto saved = WallpaperPersistenceService::shared().loadSavedWallpaper();
        if (!saved) {
            log(QStringLiteral("❌"), QStringLiteral("No wallpaper to reapply - no current key and no saved wallpaper"));
            return;
        }
        log(QStringLiteral("✅"), QStringLiteral("Found saved wallpaper: key=") + QString::number(saved->key) + QStringLiteral(", masterUrl=")
            + saved->masterUrl.toString());
        startReapply(saved->key, saved->masterUrl);
        return;
    }
    const QString keyText = QString::number(*current);
    log(QStringLiteral("✅"), QStringLiteral("Current wallpaper key: ") + keyText);
    const auto saved = WallpaperPersistenceService::shared().loadSavedWallpaper();
    if (!saved || saved->key != *current) {
        log(QStringLiteral("❌"), QStringLiteral("Saved wallpaper info not found for key ") + keyText);
        return;
    }
    log(QStringLiteral("✅"), QStringLiteral("Found saved wallpaper info: key=") + keyText + QStringLiteral(", masterUrl=") + saved->masterUrl.toString());
    startReapply(*current, saved->masterUrl);
}

void MenuBarManager::startReapply(qint64 key, const QUrl& masterUrl)
{
    log(QStringLiteral("🔄"), QStringLiteral("Starting reapply for key=") + QString::number(key) + QStringLiteral(", masterUrl=") + masterUrl.toString());
    const MenuReapplyPipeline::Request request{.key = key, .masterUrl = masterUrl};
    startRun([request](MenuPipelineRun run) { return MenuReapplyPipeline::run(request, std::move(run)); }, false);
}

void MenuBarManager::startRun(std::function<QCoro::Task<>(MenuPipelineRun)> body, bool choosesLockScreen)
{
    // The ticket is taken at the click, so the order of the clicks decides which run is newest.
    HomeScreenWallpaperEngine& engine = HomeScreenWallpaperEngine::shared();
    // UniqueConnection keeps one connection however many runs start, so withdrawReplacedToast runs
    // once per claim change.
    connect(&engine, &HomeScreenWallpaperEngine::claimed, this, &MenuBarManager::withdrawReplacedToast, Qt::UniqueConnection);
    // The switch is read once, at the click: one flipped halfway through counts from the next run.
    const std::optional<quint64> lockScreenClaim = choosesLockScreen && LockScreenService::shared().isEnabled()
        ? std::optional(VideoConversionService::shared().claimLockScreen()) : std::nullopt;
    // Every run shares runsToast_, so each run updates or withdraws the same toast slot.
    const MenuPipelineRun run(this, &NotificationManager::shared(), ++lastTicket_, engine.claim(), lockScreenClaim, runsToast_);
    // Only the newest run's claim is kept, and withdrawReplacedToast checks only that claim.
    lastRunClaim_ = run.claim();
    // The count falls again in finishRun, which trackRun calls when the run ends, whether it
    // succeeded or failed.
    ++activeRuns_;
    launch([self = QPointer<MenuBarManager>(this), run, body = std::move(body)] {
        return trackRun(self, body(run), [self] { self->finishRun(); });
    }, kType);
}

void MenuBarManager::withdrawReplacedToast()
{
    // Nothing happens while the last run still holds any display. Once it holds none, the claim is
    // dropped, so the toast is withdrawn at most once.
    if (!lastRunClaim_ || HomeScreenWallpaperEngine::shared().holdsAny(*lastRunClaim_))
        return;
    lastRunClaim_.reset();
    // A slot value of zero means no toast is open.
    if (*runsToast_ != 0)
        NotificationManager::shared().withdraw(*runsToast_);
}

void MenuBarManager::finishRun()
{
    // The count is lowered before runFinished is emitted, so listeners see it already updated.
    --activeRuns_;
    Q_EMIT runFinished();
}

void MenuBarManager::togglePlayPause()
{
    HomeScreenWallpaperEngine& engine = HomeScreenWallpaperEngine::shared();
    // Without a current wallpaper, nothing is paused or resumed.
    if (!engine.currentWallpaperKey())
        return;
    PlaylistPlaybackService& playback = PlaylistPlaybackService::shared();
    const bool rotating = playback.activePlaylistId().has_value();
    if (!engine.isPaused()) {
        engine.pause();
        // The playlist's pause follows the engine's pause. The engine's state decides the
        // direction, and the playlist is toggled only when it is out of step.
        if (rotating && !playback.isPaused())
            playback.togglePause();
    } else {
        engine.resume();
        if (rotating && playback.isPaused())
            playback.togglePause();
    }
}

void MenuBarManager::performPlaylistControl(int index)
{
    PlaylistPlaybackService& playback = PlaylistPlaybackService::shared();
    switch (index) {
    case PlaylistControlsRowView::reapply: reapplyWallpaper(); break;
    case PlaylistControlsRowView::previous: playback.previousWallpaper(); break;
    case PlaylistControlsRowView::pausePlay: togglePlayPause(); break;
    case PlaylistControlsRowView::next: playback.nextWallpaper(); break;
    // Shuffle refreshes the controls directly, while the other controls leave that to the
    // observers. Unknown indices are ignored.
    case PlaylistControlsRowView::shuffle:
        playback.toggleShuffle();
        updatePlaylistControls();
        break;
    default: break;
    }
}

void MenuBarManager::checkForUpdatesWithCacheClear()
{
#if QUORVELLE_SELF_UPDATE
    // The leading :: calls the free function of the same name rather than this method. Without
    // QUORVELLE_SELF_UPDATE, the method does nothing.
    fireAndForget(::checkForUpdatesWithCacheClear(updaterController_), kType);
#endif
}
