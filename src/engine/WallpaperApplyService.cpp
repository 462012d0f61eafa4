#include "engine/WallpaperApplyService.h"

#include "backend/WallpaperCounterService.h"
#include "engine/EngineError.h"
#include "engine/HomeScreenWallpaperEngine.h"
#include "engine/LocalVideoResolver.h"
#include "engine/LockScreenService.h"
#include "engine/MenuBarHook.h"
#include "engine/StaticWallpaperService.h"
#include "engine/VideoConversionService.h"
#include "engine/WallpaperApplyError.h"
#include "foundation/Async.h"
#include "foundation/Log.h"
#include "foundation/Shared.h"
#include "model/WallpaperAssets.h"
#include "state/NotificationManager.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace {
using Stage = ApplyToast::Stage;

const QString kType = QStringLiteral("WallpaperApplyService");
constexpr double kNoticeSeconds = 4.0;
constexpr double kHideSeconds = 2.0;
constexpr double kFailureHideSeconds = 3.0;
constexpr int kLockScreenPauseMs = 500;
// The download fills the bar up to here; the steps after it take the rest.
constexpr double kDownloadShare = 0.9;
constexpr double kDownloadedProgress = 0.95;
constexpr double kFoundProgress = 0.5;

bool lockScreenEnabled() { return LockScreenService::shared().isEnabled(); }

// "host" or "host:port" of an address: the asset host as the rest of the application names it.
QString assetHost(const QUrl& url)
{
    return url.port() == -1 ? url.host() : url.host() + u':' + QString::number(url.port());
}

// The record the recents list gets: the caller's, or one made from the request when the video
// comes from an asset host; nothing for a local file without a record.
std::optional<WallpaperModel> recentsRecord(const WallpaperApplyRequest& request)
{
    if (request.wallpaper)
        return request.wallpaper;
    if (request.videoURL.host().isEmpty())
        return std::nullopt;
    WallpaperModel record;
    record.id = QUuid::createUuid();
    record.key = request.key;
    record.title = QStringLiteral("Wallpaper ") + QString::number(request.key);
    record.category = QStringLiteral("Wallpaper");
    if (const std::optional<QUrl> thumbnail = WallpaperAssets::url(assetHost(request.videoURL), request.key, WallpaperAssets::File::Thumbnail)) {
        record.imageUrl = thumbnail;
        record.posterUrl = thumbnail;
    }
    record.masterUrl = request.videoURL;
    return record;
}

// The lock-screen thumbnail: the record's image, for a catalogue wallpaper fetched from the asset
// host only; otherwise the installed thumbnail stays.
std::optional<QUrl> lockScreenThumbnail(const WallpaperApplyRequest& request)
{
    if (request.isCustom || request.videoURL.isLocalFile() || !request.wallpaper || !request.wallpaper->imageUrl
        || request.wallpaper->imageUrl->isLocalFile())
        return std::nullopt;
    return request.wallpaper->imageUrl;
}
} // namespace

WallpaperApplyService::WallpaperApplyService(QObject* parent)
    : WallpaperApplyService(NotificationManager::shared(), Delays::real(), parent)
{
}

WallpaperApplyService::WallpaperApplyService(NotificationManager& notificationManager, Delays delays, QObject* parent)
    : QObject(parent), notificationManager_(notificationManager), delays_(std::move(delays)),
      toastOwner_(std::make_shared<ApplyToast::Holder>())
{
}

WallpaperApplyService::~WallpaperApplyService() = default;

WallpaperApplyService& WallpaperApplyService::shared() { return Shared<WallpaperApplyService>::instance(); }

QCoro::Task<> WallpaperApplyService::applyWallpaper(WallpaperApplyRequest request)
{
    // Cancelled before it began: it neither supersedes the apply that runs nor takes its toast.
    if (request.cancel.stop_requested())
        throw WallpaperApplyError::cancelled();
    if (!request.fromPlaylist)
        Q_EMIT manualApplyStarted();
    const quint64 ticket = ++lastTicket_;
    // Taken at the request: a choice made after it, from any surface, is newer on its displays
    // and on the lock screen. Held weakly: a download that ends after the quit began finds them gone.
    const QPointer<HomeScreenWallpaperEngine> engine = &HomeScreenWallpaperEngine::shared();
    const QPointer<VideoConversionService> lockScreen = &VideoConversionService::shared();
    connect(engine, &HomeScreenWallpaperEngine::claimed, this, &WallpaperApplyService::withdrawReplacedToast, Qt::UniqueConnection);
    connect(lockScreen, &VideoConversionService::lockScreenClaimed, this, &WallpaperApplyService::withdrawReplacedToast,
        Qt::UniqueConnection);
    const bool refused = request.lockScreenOnly && !lockScreenEnabled();
    const DesktopClaim claim = request.lockScreenOnly ? DesktopClaim{} : engine->claim(request.screenIndices);
    // The switch is read once, at the choice: one flipped halfway through counts from the next.
    const bool choosesLockScreen = !refused && (request.lockScreenOnly || (!request.skipLockScreenPipeline && lockScreenEnabled()));
    const std::optional<quint64> lockScreenClaim = choosesLockScreen ? std::optional(lockScreen->claimLockScreen()) : std::nullopt;
    const std::optional<WallpaperModel>& record = request.wallpaper;
    ApplyToast toast(notificationManager_, toastOwner_, ticket, record ? record->title : kDefaultTitle,
        record ? record->imageUrl : std::nullopt, request.onStage,
        request.lockScreenOnly ? std::nullopt : std::optional<DesktopClaim>(claim),
        request.lockScreenOnly ? lockScreenClaim : std::nullopt);

    if (refused) {
        toast.show(Stage::notice, lockScreenOffNotice(), 0, false);
        toast.hide(kNoticeSeconds);
        throw WallpaperApplyError::lockScreenOff();
    }

    // The caller reports a failure in a toast of its own, which supersedes this hide; a caller
    // that only logs (the rotation) must not leave the toast up for good. Either way the stage it
    // stopped at is no end to bring back.
    std::exception_ptr failure;
    // Why the apply failed, when not by the pipeline's own ending.
    std::optional<QString> reason;
    try {
        co_await runApply(request, claim, lockScreenClaim, toast);
    } catch (const WallpaperApplyError&) {
        failure = std::current_exception();
    } catch (const std::exception& error) {
        failure = std::current_exception();
        reason = describeError(error);
    } catch (...) {
        failure = std::current_exception();
        reason = QStringLiteral("unknown error");
    }
    if (!failure)
        co_return;
    toast.fail(kFailureHideSeconds);
    // A newer choice, from any surface, took every display meanwhile (the test the tray's runs
    // use), or for the lock screen alone the lock screen: a download that failed after it is no
    // failure of the wallpaper shown, and the caller hears of the replacement it is.
    const bool replaced = request.lockScreenOnly ? lockScreen && !lockScreen->holdsLockScreen(*lockScreenClaim)
                                                 : engine && !engine->holdsAny(claim);
    if (reason && replaced) {
        logLine(QStringLiteral("ℹ️"), kType,
            QStringLiteral("Wallpaper ") + QString::number(request.key) + QStringLiteral(" was replaced before it failed: ") + *reason);
        throw WallpaperApplyError::cancelled();
    }
    std::rethrow_exception(failure);
}

QCoro::Task<> WallpaperApplyService::runApply(WallpaperApplyRequest request, DesktopClaim claim, std::optional<quint64> lockScreenClaim,
    ApplyToast toast)
{
    const QPointer<WallpaperApplyService> self(this);
    const QUrl file = co_await videoFile(request, toast);
    if (!self)
        co_return;

    if (request.lockScreenOnly) {
        // A newer choice for the lock screen landed or is on its way: this one neither joins the
        // recents nor installs over it.
        if (!holdsLockScreen(lockScreenClaim))
            throw WallpaperApplyError::cancelled();
        recordApply(request);
        if (!lockScreenEnabled()) {
            toast.hide(kHideSeconds);
            co_return;
        }
        co_await delays_.sleep(kLockScreenPauseMs, {});
        if (!self)
            co_return;
        const bool installed = co_await installLockScreen(request, file, toast, lockScreenClaim);
        if (!installed)
            throw WallpaperApplyError::cancelled();
        co_return;
    }

    const std::optional<QString> notice = co_await applyToDesktop(request, file, claim, toast);
    if (!self)
        co_return;
    // A newer choice for one of its displays also owns the lock screen now, as does a newer
    // choice for the lock screen.
    if (!lockScreenEnabled() || !holdsLockScreen(lockScreenClaim) || !HomeScreenWallpaperEngine::shared().holdsAll(claim)) {
        toast.hide(notice ? kNoticeSeconds : kHideSeconds);
        co_return;
    }
    // A cut-short pause does not stop the install: the desktop half is already done. A notice
    // stays long enough to be read before the lock screen's steps replace it.
    const int pauseMs = notice ? int(std::max(kNoticeSeconds, NotificationManager::readingSeconds(*notice)) * 1000) : kLockScreenPauseMs;
    co_await delays_.sleep(pauseMs, {});
    if (!self)
        co_return;
    // The desktop half is this apply's whatever comes: a lock screen chosen since ends it quietly.
    const bool installed = co_await installLockScreen(request, file, toast, lockScreenClaim);
    if (!installed)
        toast.fail(0);
}

bool WallpaperApplyService::holdsLockScreen(std::optional<quint64> lockScreenClaim)
{
    return lockScreenClaim && VideoConversionService::shared().holdsLockScreen(*lockScreenClaim);
}

QCoro::Task<QUrl> WallpaperApplyService::videoFile(WallpaperApplyRequest request, ApplyToast toast)
{
    const LocalVideoResolver::Source source{.key = request.key, .address = request.videoURL, .isCustom = request.isCustom,
        .statedSize = request.wallpaper ? request.wallpaper->fileSize : std::nullopt};
    // Shown before the file is looked for: an own video that is gone fails there, and its
    // failure needs a toast to end in.
    toast.show(Stage::applying, applyingMessage(), 0, true);
    const LocalVideoResolver::Report report{
        .checking = [toast]() mutable { toast.update(Stage::applying, applyingMessage(), kFoundProgress); },
        .downloading = [toast]() mutable { toast.update(Stage::downloading, downloadingMessage(), 0); },
        .progress = [toast](double fraction) mutable { toast.update(Stage::downloading, downloadingMessage(), fraction * kDownloadShare); },
        .downloaded = [toast]() mutable { toast.update(Stage::downloaded, applyingMessage(), kDownloadedProgress); },
    };
    const QUrl file = co_await LocalVideoResolver::resolve(source, report);
    co_return file;
}

QCoro::Task<std::optional<QString>> WallpaperApplyService::applyToDesktop(WallpaperApplyRequest request, QUrl file, DesktopClaim claim, ApplyToast toast)
{
    const QPointer<WallpaperApplyService> self(this);
    const AsyncFifoLock::Guard turn = co_await desktopTurns_.lock();
    if (!self)
        co_return std::nullopt;
    if (request.cancel.stop_requested())
        throw WallpaperApplyError::cancelled();
    // Only the displays nobody chose for since this request; none left ends it as replaced.
    HomeScreenWallpaperEngine& engine = HomeScreenWallpaperEngine::shared();
    if (engine.land(file, request.key, claim) == 0)
        throw WallpaperApplyError::cancelled();
    MenuBarHook::shared().updateThumbnail();
    recordApply(request);

    // Without a live wallpaper the still picture is all the desktop shows, lock screen or not.
    const bool stillOnly = !engine.drawsLiveWallpaper();
    // The still picture covers every display: a newer choice for one of them keeps its own.
    const bool setsStill = (!lockScreenEnabled() || stillOnly) && engine.holdsAll(claim);
    if (setsStill) {
        std::exception_ptr failure;
        QString reason;
        try {
            co_await StaticWallpaperService::shared().setStaticWallpaper(file);
        } catch (const std::exception& error) {
            failure = std::current_exception();
            reason = describeError(error);
        }
        if (!self)
            co_return std::nullopt;
        if (failure && stillOnly)
            std::rethrow_exception(failure);
        if (failure)
            logLine(QStringLiteral("Failed to set static wallpaper: ") + reason);
        else
            MenuBarHook::shared().updateThumbnail();
    }
    if (stillOnly && setsStill && engine.takeStillPictureNotice()) {
        logLine(QStringLiteral("ℹ️"), kType, stillPictureNotice());
        toast.update(Stage::applied, stillPictureNotice(), 1.0);
        co_return stillPictureNotice();
    }
    if (const std::optional<QString> covered = engine.coveredNotice()) {
        logLine(QStringLiteral("⚠️"), kType, *covered);
        toast.update(Stage::applied, *covered, 1.0);
        co_return covered;
    }
    toast.update(Stage::applied, appliedMessage(), 1.0);
    co_return std::nullopt;
}

QCoro::Task<bool> WallpaperApplyService::installLockScreen(WallpaperApplyRequest request, QUrl file, ApplyToast toast,
    std::optional<quint64> lockScreenClaim)
{
    if (!holdsLockScreen(lockScreenClaim))
        co_return false;
    toast.show(Stage::lockScreen, settingLockScreenMessage(), 0, true);
    const std::optional<QUrl> thumbnail = lockScreenThumbnail(request);
    const VideoConversionService::ProgressHandler report = [toast](double progress) mutable {
        toast.updateProgress(Stage::lockScreen, progress);
    };
    std::optional<QString> failure;
    bool installed = false;
    try {
        installed = co_await VideoConversionService::shared().installLockScreenWallpaper(file, request.key, thumbnail, report, lockScreenClaim);
    } catch (const std::exception& error) {
        failure = describeError(error);
    }
    // A newer choice's install follows: a failure of this one is no failure of what it shows.
    if (!holdsLockScreen(lockScreenClaim))
        co_return false;
    if (failure) {
        toast.update(Stage::lockScreen, lockScreenFailedMessage(*failure), 0);
        toast.hide(kFailureHideSeconds);
        logLine(QStringLiteral("⚠️ Failed to process lock screen wallpaper: ") + *failure);
        co_return true;
    }
    if (!installed)
        co_return false;
    toast.update(Stage::lockScreenSet, lockScreenSavedMessage(), 1.0);
    // A sentence that says where the video went, read as long as a notice.
    toast.hide(kNoticeSeconds);
    co_return true;
}

void WallpaperApplyService::recordApply(const WallpaperApplyRequest& request)
{
    if (!request.isCustom) {
        const qint64 key = request.key;
        launch([key] { return WallpaperCounterService::shared().incrementDownloads(key); }, kType);
    }
    if (const std::optional<WallpaperModel> record = recentsRecord(request))
        Q_EMIT wallpaperApplied(*record);
}

void WallpaperApplyService::withdrawReplacedToast()
{
    ApplyToast::Holder& owner = *toastOwner_;
    if ((!owner.claim && !owner.lockScreenClaim) || !ApplyToast::isReplaced(owner.claim, owner.lockScreenClaim))
        return;
    owner.claim.reset();
    owner.lockScreenClaim.reset();
    notificationManager_.withdraw(owner.toast);
}
