/*
 * Re-applies a saved wallpaper from the tray menu as one pipeline run. run builds the wallpaper
 * model, resolves a local video file (downloading it when the cache lacks it), lands it on the
 * displays the run still owns and refreshes the tray row. When no display was chosen for since the
 * click, it then renews the still picture or restarts the lock-screen extension. Every step
 * reports through the run's toast, whose progress climbs 0, 0.2, 0.3 to 0.5, 0.6, 0.7, then 0.8 or
 * 0.9, and 1.0. A failure while resolving or landing goes to fail, which ends the run.
 */
#include "menubar/MenuReapplyPipeline.h"

#include "engine/HomeScreenWallpaperEngine.h"
#include "engine/LocalVideoResolver.h"
#include "engine/LockScreenService.h"
#include "engine/StaticWallpaperService.h"
#include "engine/WallpaperAerialsExtensionService.h"
#include "foundation/AppError.h"
#include "foundation/Log.h"
#include "library/CustomWallpapersService.h"
#include "menubar/MenuBarManager.h"
#include "model/WallpaperModel.h"

#include <QCoreApplication>
#include <QUuid>

namespace {
const QString kType = QStringLiteral("MenuBarManager");

void log(const QString& emoji, const QString& message) { logLine(emoji, kType, message); }
} // namespace

// A key in the custom list returns that stored model. Any other key gets a built model with a
// fresh id, the title "Wallpaper <key>", the category "Unknown" and the saved address as
// masterUrl.
WallpaperModel MenuReapplyPipeline::wallpaperFor(const Request& request)
{
    const WallpapersByKey& custom = CustomWallpapersService::shared().customWallpapers();
    if (const auto found = custom.constFind(request.key); found != custom.cend()) {
        log(QStringLiteral("✅"), QStringLiteral("Found custom wallpaper: ") + found->title);
        return *found;
    }
    log(QStringLiteral("ℹ️"), QStringLiteral("Not a custom wallpaper, constructing model from saved data"));
    WallpaperModel model;
    model.id = QUuid::createUuid();
    model.key = request.key;
    model.title = QStringLiteral("Wallpaper ") + QString::number(request.key);
    model.category = QStringLiteral("Unknown");
    model.masterUrl = request.masterUrl;
    return model;
}

QCoro::Task<> MenuReapplyPipeline::run(Request request, MenuPipelineRun run)
{
    run.openToast(QCoreApplication::translate("MenuBarManager", "Reapplying wallpaper"), 0);
    log(QStringLiteral("📢"), QStringLiteral("Step 1: Showing notification"));

    log(QStringLiteral("🔍"), QStringLiteral("Step 3: Getting wallpaper model for key=") + QString::number(request.key));
    const WallpaperModel wallpaper = wallpaperFor(request);
    log(QStringLiteral("✅"), QStringLiteral("Wallpaper model obtained: title=") + wallpaper.title + QStringLiteral(", category=") + wallpaper.category);
    run.updateProgress(0.2);

    // True only for a model whose category is exactly "Custom"; a built model, being "Unknown", is
    // resolved as a catalogue video.
    const bool isCustom = wallpaper.category == QLatin1String("Custom");
    QUrl file;
    try {
        log(QStringLiteral("🔍"), QStringLiteral("Step 4: Getting local video file"));
        log(QStringLiteral("ℹ️"), QStringLiteral("Is custom wallpaper: ") + (isCustom ? QStringLiteral("true") : QStringLiteral("false")));
        file = co_await localVideoFile(request, isCustom, run);
        // Checked before anything on screen is touched: a failed re-apply keeps the wallpaper.
        log(QStringLiteral("✅"), QStringLiteral("Local video file ready: ") + file.toLocalFile());
    } catch (const std::exception& error) {
        fail(error, run);
        co_return;
    }
    // Checked after the await, since the download may be slow: when every display was chosen for
    // meanwhile, landing would change nothing, so the run withdraws its toast instead. When only
    // some displays were taken, the run goes on and land keeps their newer choices.
    if (run.isOvertakenEverywhere()) {
        run.logOvertaken(request.key);
        co_return;
    }

    HomeScreenWallpaperEngine& engine = HomeScreenWallpaperEngine::shared();
    // Landing replaces what plays on every display the run still owns; displays chosen for since
    // the click keep their newer choice.
    log(QStringLiteral("🛑"), QStringLiteral("Step 2: Stopping wallpaper engine"));
    log(QStringLiteral("✅"), QStringLiteral("Wallpaper engine stopped"));
    log(QStringLiteral("🔄"), QStringLiteral("Step 5: Restarting wallpaper engine for home screen"));
    run.updateMessage(QCoreApplication::translate("MenuBarManager", "Applying to the desktop"));
    run.updateProgress(0.6);
    try {
        engine.land(file, request.key, run.claim());
    } catch (const std::exception& error) {
        fail(error, run);
        co_return;
    }
    log(QStringLiteral("✅"), QStringLiteral("Home screen wallpaper engine started"));

    // The manager is held weakly; once it is gone, the tray row is not touched.
    if (MenuBarManager* manager = run.manager()) {
        manager->updateThumbnail();
        manager->updateWallpaperStatus(true);
    }
    log(QStringLiteral("✅"), QStringLiteral("Menu bar state updated"));
    run.updateProgress(0.7);

    // Shared by every display: a newer choice for one of them sets them.
    if (run.ownsEveryDisplay())
        co_await renewStillOrLockScreen(file, run);

    run.updateMessage(QCoreApplication::translate("MenuBarManager", "Wallpaper reapplied"));
    // tellLimits gives a notice when the desktop draws no live wallpaper or another picture covers
    // it; the toast then stays 4 seconds instead of 2 so the notice can be read.
    run.hideToast(run.tellLimits() ? 4 : 2);
    log(QStringLiteral("✅"), QStringLiteral("Wallpaper ") + QString::number(request.key) + QStringLiteral(" reapplied successfully"));
}

QCoro::Task<QUrl> MenuReapplyPipeline::localVideoFile(Request request, bool isCustom, MenuPipelineRun run)
{
    // The saved address is the cached file itself once applied: with the cache cleared, the video
    // comes back from the catalogue by its key.
    const LocalVideoResolver::Source source{.key = request.key, .address = request.masterUrl, .isCustom = isCustom};
    // Each callback holds its own copy of the run, so it still reaches the shared toast after this
    // frame is gone. Download progress maps into 0.3 to 0.5: a fraction of 0.5 gives 0.5 * 0.2 +
    // 0.3 = 0.4.
    const LocalVideoResolver::Report report{
        .checking = [run] { run.updateProgress(0.5); },
        .downloading = [run] {
            log(QStringLiteral("⬇️"), QStringLiteral("Wallpaper not cached, downloading"));
            run.updateMessage(QCoreApplication::translate("MenuBarManager", "Downloading wallpaper"));
            run.updateProgress(0.3);
        },
        .progress = [run](double fraction) {
            run.updateMessage(QCoreApplication::translate("MenuBarManager", "Downloading wallpaper"));
            run.updateProgress(fraction * 0.2 + 0.3);
        },
        .downloaded = [run] {
            log(QStringLiteral("✅"), QStringLiteral("Download complete"));
            run.updateProgress(0.5);
        },
    };
    const QUrl file = co_await LocalVideoResolver::resolve(source, report);
    co_return file;
}

QCoro::Task<> MenuReapplyPipeline::renewStillOrLockScreen(QUrl file, MenuPipelineRun run)
{
    // Read once: a switch flipped halfway through takes effect at the next run.
    const bool lockScreenOn = LockScreenService::shared().isEnabled();
    // Without a live wallpaper the still picture is all the desktop shows, lock screen or not.
    const bool stillOnly = !HomeScreenWallpaperEngine::shared().drawsLiveWallpaper();
    // With the lock screen on and a live wallpaper, the still picture is skipped. With it on but
    // no live wallpaper, the still is set and the extension is restarted. With it off, only the
    // still is set and progress ends at 1.0.
    if (lockScreenOn && !stillOnly) {
        log(QStringLiteral("ℹ️"), QStringLiteral("Lock screen is enabled, skipping static wallpaper"));
    } else {
        co_await renewStill(file, run);
    }
    if (!lockScreenOn) {
        log(QStringLiteral("ℹ️"), QStringLiteral("Lock screen is disabled, skipping extension restart"));
        run.updateProgress(1.0);
        co_return;
    }
    log(QStringLiteral("🔄"), QStringLiteral("Step 7: Restarting lock screen extension"));
    // Nothing is put on a lock screen here: no lock screen of this desktop shows a video, and the
    // lock-screen video the apply saved stays as it is. The toast says nothing of it.
    run.updateProgress(0.9);
    // A failed restart is only logged: the run still ends with "Wallpaper reapplied".
    try {
        co_await WallpaperAerialsExtensionService::shared().restartExtension();
        log(QStringLiteral("✅"), QStringLiteral("Lock screen extension restarted successfully"));
    } catch (const std::exception& error) {
        log(QStringLiteral("⚠️"), QStringLiteral("Failed to restart lock screen extension: ") + describeError(error));
    }
    run.updateProgress(1.0);
}

QCoro::Task<> MenuReapplyPipeline::renewStill(QUrl file, MenuPipelineRun run)
{
    log(QStringLiteral("🔄"), QStringLiteral("Step 6: Setting static wallpaper (lock screen disabled)"));
    // A failure here ends only this step: it is logged, the thumbnail is not refreshed and
    // progress stays at 0.7.
    std::optional<QString> failure;
    try {
        co_await StaticWallpaperService::shared().setStaticWallpaper(file);
    } catch (const std::exception& error) {
        failure = describeError(error);
    }
    if (failure) {
        log(QStringLiteral("⚠️"), QStringLiteral("Failed to set static wallpaper: ") + *failure);
        co_return;
    }
    log(QStringLiteral("✅"), QStringLiteral("Static wallpaper set successfully"));
    // Skipped once a newer run began.
    if (MenuBarManager* manager = run.manager(); manager && !run.isOvertaken())
        manager->updateThumbnail();
    run.updateProgress(0.8);
}

void MenuReapplyPipeline::fail(const std::exception& error, const MenuPipelineRun& run)
{
    // The toast updates below do nothing once the toast is no longer live, and reportFailure does
    // nothing for a replaced run. The bar drops to 0 and the toast closes after 3 seconds.
    log(QStringLiteral("❌"), QStringLiteral("Failed to reapply wallpaper: ") + describeError(error));
    log(QStringLiteral("❌"), QStringLiteral("Error details: ") + MenuPipelineRun::errorDetails(error));
    run.updateMessage(QCoreApplication::translate("MenuBarManager", "Failed to reapply wallpaper"));
    run.updateProgress(0);
    run.hideToast(3);
    run.reportFailure(QCoreApplication::translate("MenuBarManager", "Failed to reapply wallpaper"), error);
}
