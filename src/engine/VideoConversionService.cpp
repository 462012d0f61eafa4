/*
 * Turns a video into a .mov in the caches' conversions folder, then installs it, with an optional
 * PNG thumbnail made from a downloaded image, into the AerialsFolders locations. Every public
 * coroutine first waits on the turns_ FIFO lock, so conversions and installs run one at a time in
 * call order. Files are written under staging paths (StagedFile) and only committed once whole,
 * with movie and thumbnail committed as a pair. Lock-screen claims are numbered; an install
 * carrying an older claim is dropped before it starts and again after staging. An installed step
 * hook sees each named step as it completes.
 */
#include "engine/VideoConversionService.h"

#include "engine/AerialsFolders.h"
#include "engine/ConversionError.h"
#include "engine/StagedFile.h"
#include "engine/WallpaperAerialsExtensionService.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Shared.h"
#include "platform/FileError.h"
#include "platform/Http.h"
#include "platform/MediaError.h"
#include "platform/MediaTools.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace {
using Kind = ConversionError::Kind;

const QString kType = QStringLiteral("VideoConversionService");

// Each public coroutine logs its failure here once and then rethrows it unchanged to the caller.
void logFailure(const QString& what, const std::exception& error)
{
    logLine(QStringLiteral("❌"), kType, what + QStringLiteral(" failed: ") + describeError(error));
}

void makeFolder(const QString& path)
{
    // mkpath also succeeds when the folder already exists; only a folder that cannot be made
    // throws.
    if (!QDir().mkpath(path))
        throw FileError(path, QStringLiteral("cannot be created"));
}

void report(const VideoConversionService::ProgressHandler& progress, double fraction)
{
    // The progress handler is optional; without one, reports are skipped.
    if (progress)
        progress(fraction);
}
} // namespace

VideoConversionService::VideoConversionService(QObject* parent) : VideoConversionService(AerialsFolders::shared(), parent) {}

VideoConversionService::VideoConversionService(AerialsFolders& folders, QObject* parent)
    : QObject(parent), folders_(folders), room_(kType)
{
}

VideoConversionService& VideoConversionService::shared() { return Shared<VideoConversionService>::instance(); }

QString VideoConversionService::conversionsFolder() { return Paths::appCaches() + QStringLiteral("/conversions"); }

QString VideoConversionService::convertedMoviePath(qint64 key)
{
    // For example, key 42 gives "<caches>/conversions/42.mov".
    return conversionsFolder() + u'/' + QString::number(key) + QStringLiteral(".mov");
}

// isFile, so a folder that happens to have that name does not count as a converted video.
bool VideoConversionService::hasConvertedVideo(qint64 key) const { return QFileInfo(convertedMoviePath(key)).isFile(); }

quint64 VideoConversionService::claimLockScreen()
{
    // Pre-increment: the first claim is 1, and each new claim outranks every earlier one.
    const quint64 claim = ++lockScreenClaims_;
    Q_EMIT lockScreenClaimed();
    return claim;
}

bool VideoConversionService::isReplaced(std::optional<quint64> claim, qint64 key) const
{
    // No claim means the install is never dropped; a dropped one is logged here, so callers only
    // return false.
    if (!claim || holdsLockScreen(*claim))
        return false;
    logLine(QStringLiteral("ℹ️"), kType,
        QStringLiteral("Lock-screen install of ") + QString::number(key) + QStringLiteral(" dropped - a newer choice replaced it"));
    return true;
}

void VideoConversionService::step(const QString& name) const
{
    if (stepHook_)
        stepHook_(name);
}

QCoro::Task<QUrl> VideoConversionService::convertToMOV(QUrl videoUrl, qint64 key)
{
    // The guard holds the turn for the whole coroutine, exceptions included, so a later call
    // starts only after this one ends.
    const AsyncFifoLock::Guard turn = co_await turns_.lock();
    try {
        co_await convert(videoUrl, key);
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("Conversion of ") + QString::number(key), error);
        // A bare throw keeps the original exception type for the caller.
        throw;
    }
    co_return QUrl::fromLocalFile(convertedMoviePath(key));
}

QCoro::Task<> VideoConversionService::copyThumbnailToAerials(QUrl thumbnailUrl)
{
    const AsyncFifoLock::Guard turn = co_await turns_.lock();
    try {
        const std::unique_ptr<StagedFile> thumbnail = co_await stageThumbnail(thumbnailUrl);
        // A null movie commits only the thumbnail.
        commit(nullptr, thumbnail.get());
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("Thumbnail install"), error);
        throw;
    }
}

QCoro::Task<> VideoConversionService::copyMOVToAerials(qint64 key)
{
    const AsyncFifoLock::Guard turn = co_await turns_.lock();
    try {
        const std::unique_ptr<StagedFile> movie = co_await stageMovie(key);
        // stageMovie throws when no converted movie exists for the key, so a conversion must come
        // first.
        commit(movie.get(), nullptr);
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("Movie install"), error);
        throw;
    }
}

QCoro::Task<bool> VideoConversionService::copyToAerials(qint64 key, std::optional<QUrl> thumbnailUrl, ProgressHandler progress,
    std::optional<quint64> claim)
{
    const AsyncFifoLock::Guard turn = co_await turns_.lock();
    // Checked before any work; installFiles checks the claim again after staging.
    if (isReplaced(claim, key))
        co_return false;
    bool installed = false;
    try {
        installed = co_await installFiles(key, thumbnailUrl, progress, claim);
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("Lock-screen install of ") + QString::number(key), error);
        throw;
    }
    co_return installed;
}

QCoro::Task<bool> VideoConversionService::installFiles(qint64 key, std::optional<QUrl> thumbnailUrl, ProgressHandler progress,
    std::optional<quint64> claim)
{
    std::unique_ptr<StagedFile> thumbnail;
    if (thumbnailUrl) {
        // 0.35 is reported only when a thumbnail is staged; 0.5 and 0.6 follow either way.
        report(progress, 0.35);
        thumbnail = co_await stageThumbnail(*thumbnailUrl);
    }
    report(progress, 0.5);
    report(progress, 0.6);
    // The thumbnail is staged before the movie, and neither is installed until both are staged.
    const std::unique_ptr<StagedFile> movie = co_await stageMovie(key);
    // Staging took a while: a choice made meanwhile installs its own files after these.
    if (isReplaced(claim, key))
        co_return false;
    // Reached only while the claim is still the newest (or there is none).
    commit(movie.get(), thumbnail.get());
    logLine(QStringLiteral("🔒"), kType, QStringLiteral("Lock-screen video of ") + QString::number(key) + QStringLiteral(" in place"));
    co_return true;
}

void VideoConversionService::removeConvertedVideo(qint64 key)
{
    const QString path = convertedMoviePath(key);
    if (!QFileInfo::exists(path))
        return;
    // The result of the removal is not checked; the step and the log line follow regardless.
    QFile::remove(path);
    step(QStringLiteral("converted movie removed"));
    logLine(QStringLiteral("🗑️"), kType, QStringLiteral("Removed ") + QString::number(key) + QStringLiteral(".mov"));
}

// Converts only when no converted movie for the key exists, then installs, restarts the extension
// and deletes the converted movie. Progress with a thumbnail and no earlier conversion: 0.1, 0.25,
// 0.35, 0.5, 0.6, 0.75, 0.85, 0.9, 0.95, 1.0; with a converted movie already present and no
// thumbnail, it begins at 0.25 and skips 0.35.
QCoro::Task<bool> VideoConversionService::installLockScreenWallpaper(QUrl videoUrl, qint64 key,
    std::optional<QUrl> thumbnailUrl, ProgressHandler progress, std::optional<quint64> claim)
{
    const AsyncFifoLock::Guard turn = co_await turns_.lock();
    if (isReplaced(claim, key))
        co_return false;
    bool installed = false;
    try {
        if (!hasConvertedVideo(key)) {
            report(progress, 0.1);
            co_await convert(videoUrl, key);
        }
        report(progress, 0.25);
        installed = co_await installFiles(key, thumbnailUrl, progress, claim);
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("Lock-screen install of ") + QString::number(key), error);
        throw;
    }
    if (!installed)
        co_return false;
    report(progress, 0.75);
    report(progress, 0.85);
    try {
        co_await WallpaperAerialsExtensionService::shared().restartExtension();
    } catch (const std::exception&) {
        // The files are in place; the extension picks them up when it next starts.
    }
    report(progress, 0.9);
    report(progress, 0.95);
    // Removed only after a successful install, so a later install of the same key converts again.
    removeConvertedVideo(key);
    report(progress, 1.0);
    co_return true;
}

QCoro::Task<> VideoConversionService::convert(QUrl videoUrl, qint64 key)
{
    // A non-local URL is handed to MediaTools as its full string.
    const QString input = videoUrl.isLocalFile() ? videoUrl.toLocalFile() : videoUrl.toString();
    const QString output = convertedMoviePath(key);
    logLine(QStringLiteral("🔄"), kType,
        QStringLiteral("Starting conversion: ") + QFileInfo(input).fileName() + QStringLiteral(" -> ") + QString::number(key)
            + QStringLiteral(".mov"));
    // The movie is about as long as the video it is made from.
    if (!room_.mayWrite(conversionsFolder(), QFileInfo(input).size()))
        throw ConversionError(Kind::exportFailed, QStringLiteral("the disk that holds your settings keeps its last room for them"));
    // A folder that cannot be made shows as the export's write failure.
    QDir().mkpath(conversionsFolder());

    // Written as "<key>.mov.part" and renamed once complete: a half-written movie never counts
    // as converted, and an earlier movie for the key stays until the new one is whole.
    StagedFile movie(output);
    // A noVideoTrack error becomes noVideoTracks; any other MediaError becomes exportFailed
    // carrying its description; other exceptions pass through unchanged.
    std::optional<ConversionError> failure;
    try {
        co_await MediaTools::shared().exportMovieAsync(input, movie.stagingPath());
    } catch (const MediaError& error) {
        if (error.kind() == MediaError::Kind::noVideoTrack)
            failure.emplace(Kind::noVideoTracks);
        else
            failure.emplace(Kind::exportFailed, error.localizedDescription());
    }
    if (failure)
        throw *failure;
    step(QStringLiteral("movie staged"));
    // The staged movie replaces the final path only after the export finished without error.
    movie.commit();
    step(QStringLiteral("movie converted"));
    logLine(QStringLiteral("✅"), kType, QStringLiteral("Conversion complete: ") + output);
}

QCoro::Task<std::unique_ptr<StagedFile>> VideoConversionService::stageThumbnail(QUrl thumbnailUrl)
{
    // The folders are seeded before the thumbnails folder is made and before anything is
    // downloaded.
    folders_.seedIfNew();
    makeFolder(folders_.thumbnailsFolder());
    const HttpResponse response = co_await Http::shared().send(QNetworkRequest(thumbnailUrl));
    // An error page is no picture, whatever its body.
    if (!response.isSuccess())
        throw ConversionError(Kind::exportFailed, QStringLiteral("Failed to load WebP image"));

    auto thumbnail = std::make_unique<StagedFile>(folders_.installedThumbnailPath());
    std::optional<MediaError> failure;
    try {
        co_await MediaTools::shared().convertImageDataToPngAsync(response.body, thumbnail->stagingPath());
    } catch (const MediaError& error) {
        failure = error;
    }
    // A body that is no image gets the same message as a failed download; any other media failure
    // is reported as a file error on the staging path.
    if (failure && failure->kind() == MediaError::Kind::notAnImage)
        throw ConversionError(Kind::exportFailed, QStringLiteral("Failed to load WebP image"));
    if (failure)
        throw FileError(thumbnail->stagingPath(), failure->localizedDescription());
    step(QStringLiteral("thumbnail staged"));
    co_return thumbnail;
}

QCoro::Task<std::unique_ptr<StagedFile>> VideoConversionService::stageMovie(qint64 key)
{
    const QString source = convertedMoviePath(key);
    // Checked before the install folders are touched.
    if (!QFileInfo::exists(source))
        throw ConversionError(Kind::exportFailed, QStringLiteral("MOV file not found for key: ") + QString::number(key));
    folders_.seedIfNew();
    makeFolder(folders_.videosFolder());

    auto movie = std::make_unique<StagedFile>(folders_.installedMoviePath());
    // The copy and sync run on a worker thread; any exception travels back as an exception_ptr and
    // is rethrown on the coroutine's side, and the raw StagedFile pointer stays valid because the
    // coroutine awaits the copy while the unique_ptr still owns it.
    QFuture<std::exception_ptr> copying = QtConcurrent::run([staged = movie.get(), source]() -> std::exception_ptr {
        try {
            staged->copyFrom(source);
            staged->sync();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    });
    if (const std::exception_ptr failure = co_await copying)
        std::rethrow_exception(failure);
    step(QStringLiteral("movie install staged"));
    co_return movie;
}

// The installed thumbnail and movie change together: a failure between the two puts the first
// one back.
void VideoConversionService::commit(StagedFile* movie, StagedFile* thumbnail)
{
    // The thumbnail comes first in the pair; the step callback tells the two files apart by
    // comparing addresses with the movie.
    StagedFile::commitTogether({thumbnail, movie}, [this, movie](const StagedFile& file) {
        step(&file == movie ? QStringLiteral("movie installed") : QStringLiteral("thumbnail installed"));
    });
    // Only the files actually passed in are logged.
    if (thumbnail) {
        logLine(QStringLiteral("✅"), kType,
            QStringLiteral("Downloaded, converted, and copied thumbnail (WebP→PNG) to Apple wallpaper thumbnails directory: ")
                + thumbnail->destination());
    }
    if (movie) {
        logLine(QStringLiteral("✅"), kType,
            QStringLiteral("Copied MOV file to Apple wallpaper videos directory: ") + movie->destination());
    }
}
