#include "library/LikedWallpapersService.h"

#include "backend/WallpaperCounterService.h"
#include "foundation/Async.h"
#include "foundation/Log.h"
#include "foundation/Shared.h"
#include "foundation/UserDefaults.h"
#include "library/WallpaperPlaylistService.h"

#include <algorithm>
#include <utility>

namespace {
const QString kType = QStringLiteral("LikedWallpapersService");
}

LikedWallpapersService::LikedWallpapersService(QObject* parent)
    : LikedWallpapersService(UserDefaults::standard(), WallpaperPlaylistService::shared(),
          WallpaperCounterService::shared(), parent)
{
}

LikedWallpapersService::LikedWallpapersService(UserDefaults& defaults, WallpaperPlaylistService& playlists,
    WallpaperCounterService& counter, QObject* parent)
    : QObject(parent)
    , defaults_(defaults)
    , playlists_(playlists)
    , counter_(counter)
    , list_(std::make_unique<PersonalWallpaperList>(defaults, kLikedWallpapersKey,
          StoredList::Lines{kType, QStringLiteral("❤️"), kLikedWallpapersNoun,
              QStringLiteral("Loaded  %1 liked wallpapers from UserDefaults"),
              QStringLiteral("Saved %1 liked wallpapers to UserDefaults")}))
{
    // A store replaces the list later when it could not read its file at launch, or merges what
    // an earlier session kept into it: the list is read again, the read still under way on the
    // worker (older) left to drop its records when it ends, and the likes tapped meanwhile are
    // made over it.
    list_->reloadWhenReplaced(
        this,
        [this] {
            makeWaitingChanges(false);
            emit likedOrderChanged();
            emit likedWallpapersChanged();
        },
        [this] { loadOutdated_ = !std::exchange(loaded_, true); });
    connect(&keysLoading_, &QFutureWatcherBase::finished, this, [this] {
        if (loaded_)
            return;
        storedKeys_ = keysLoading_.future().result();
        keysArrived_ = true;
        commitAhead();
        emit waitingChangesChanged();
    });
    connect(&loading_, &QFutureWatcherBase::finished, this, [this] {
        if (std::exchange(loadOutdated_, false))
            loading_.future().takeResult();
        finishLoading();
        storedKeys_ = {};
        emit isLoadingChanged(false);
        if (!list_->order().isEmpty()) {
            emit likedOrderChanged();
            emit likedWallpapersChanged();
        }
        makeWaitingChanges(true);
    });
    // The keys come first, so that the hearts show them from Home's first paint on.
    const QFuture<QSet<qint64>> keys = list_->storedKeysOnWorker();
    keysLoading_.setFuture(keys);
    loading_.setFuture(list_->decodeOnWorker(PersonalWallpaperList::kSliceBytes, keys));
}

LikedWallpapersService::~LikedWallpapersService() { flush(); }

const WallpapersByKey& LikedWallpapersService::likedWallpapers() const
{
    finishLoading();
    return list_->records();
}

const QList<qint64>& LikedWallpapersService::likedOrder() const
{
    finishLoading();
    return list_->order();
}

QList<WallpaperModel> LikedWallpapersService::likedWallpapersInOrder() const
{
    finishLoading();
    return list_->inOrder();
}

void LikedWallpapersService::finishLoading() const
{
    if (std::exchange(loaded_, true))
        return;
    // Waits for the worker, or decodes here when no worker took the task up yet; the records
    // are moved out, never copied.
    list_->takeIn(loading_.future().takeResult());
}

bool LikedWallpapersService::waitForList(WaitingChange change)
{
    // Once one change waits, the later ones wait behind it, so they are made in the user's order.
    if (loaded_ && waiting_.isEmpty())
        return false;
    waitingLiked_.insert(change.key, change.record.has_value());
    waiting_.append(std::move(change));
    commitAhead();
    emit waitingChangesChanged();
    return true;
}

void LikedWallpapersService::commitAhead()
{
    if (loaded_ || !keysArrived_ || aheadStopped_)
        return;
    for (WaitingChange& change : waiting_) {
        if (change.storedBefore)
            continue;
        const bool stored = storedKeys_.contains(change.key);
        // An empty heart's like leaves a stored key where it is, and an unlike of a key not stored
        // has no row to remove.
        if (change.record ? change.unlessLiked && stored : !stored) {
            change.storedBefore = stored;
            continue;
        }
        // A like of a key not stored adds a row, an unlike takes one.
        const qsizetype count = storedKeys_.size() + (!change.record ? -1 : stored ? 0 : 1);
        if (!list_->commitAhead(change.key, change.record, count)) {
            aheadStopped_ = true;
            return;
        }
        change.committed = true;
        change.storedBefore = stored;
        if (change.record)
            storedKeys_.insert(change.key);
        else
            storedKeys_.remove(change.key);
    }
}

void LikedWallpapersService::makeWaitingChanges(bool listHoldsCommitted)
{
    finishLoading();
    // Hearts keep showing what the waiting changes will leave until all of them are made.
    for (const WaitingChange& change : std::exchange(waiting_, {})) {
        if (!listHoldsCommitted || !change.storedBefore)
            makeWaiting(change);
        else if (!change.record)
            unlikeMade(change.key);
        else if (change.committed)
            likeMade(*change.record, change.skipCounter);
    }
    if (!std::exchange(waitingLiked_, {}).isEmpty())
        emit waitingChangesChanged();
}

void LikedWallpapersService::makeWaiting(const WaitingChange& change)
{
    if (!change.record)
        removeWallpaper(change.key);
    else if (change.unlessLiked)
        likeUnlessLiked(*change.record);
    else
        addWallpaper(*change.record, change.skipCounter);
}

bool LikedWallpapersService::showsLiked(qint64 key) const
{
    if (const auto waiting = waitingLiked_.constFind(key); waiting != waitingLiked_.cend())
        return *waiting;
    return loaded_ ? list_->records().contains(key) : storedKeys_.contains(key);
}

bool LikedWallpapersService::likedBeforeWaitingChanges(qint64 key) const
{
    // The key's changes were weighed in order from its first on, or none of them was.
    const auto first = std::find_if(waiting_.cbegin(), waiting_.cend(),
        [key](const WaitingChange& change) { return change.key == key; });
    if (first != waiting_.cend() && first->storedBefore)
        return *first->storedBefore;
    return likedWallpapers().contains(key);
}

void LikedWallpapersService::flush()
{
    if (!waiting_.isEmpty())
        makeWaitingChanges(true);
    defaults_.flush();
}

LikedWallpapersService& LikedWallpapersService::shared() { return Shared<LikedWallpapersService>::instance(); }

void LikedWallpapersService::addWallpaper(const WallpaperModel& wallpaper, bool skipCounter)
{
    if (!wallpaper.key) {
        log(QStringLiteral("⚠️"), QStringLiteral("Cannot add wallpaper - key is nil"));
        return;
    }
    if (waitForList({.key = *wallpaper.key, .record = wallpaper, .skipCounter = skipCounter}))
        return;
    const qint64 key = *wallpaper.key;
    // Both changes are made before either is announced, so observers never see a key without
    // its record.
    const bool orderChanged = list_->moveToFront(key);
    const bool recordsChanged = list_->put(wallpaper);
    if (orderChanged)
        emit likedOrderChanged();
    if (recordsChanged)
        emit likedWallpapersChanged();
    list_->save();
    likeMade(wallpaper, skipCounter);
}

void LikedWallpapersService::likeMade(const WallpaperModel& wallpaper, bool skipCounter)
{
    const qint64 key = *wallpaper.key;
    log(QStringLiteral("❤️"), QStringLiteral("Added wallpaper %1 (%2) to liked list").arg(key).arg(wallpaper.title));
    if (!skipCounter) {
        // Reported later, on its own: the like stands whatever the backend answers.
        launch([&counter = counter_, key] { return counter.incrementLikes(key); }, kType);
    }
}

void LikedWallpapersService::likeUnlessLiked(const WallpaperModel& wallpaper)
{
    if (wallpaper.key && waitForList({.key = *wallpaper.key, .record = wallpaper, .unlessLiked = true}))
        return;
    // A record without a key is refused there, with its line.
    if (!wallpaper.key || !list_->records().contains(*wallpaper.key))
        addWallpaper(wallpaper, false);
}

void LikedWallpapersService::removeWallpaper(std::optional<qint64> key)
{
    if (!key) {
        log(QStringLiteral("⚠️"), QStringLiteral("Cannot remove wallpaper - key is nil"));
        return;
    }
    if (waitForList({.key = *key}))
        return;
    const bool orderChanged = list_->removeFromOrder(*key);
    const bool recordsChanged = list_->removeRecord(*key);
    if (orderChanged)
        emit likedOrderChanged();
    if (recordsChanged)
        emit likedWallpapersChanged();
    list_->save();
    unlikeMade(*key);
}

void LikedWallpapersService::unlikeMade(qint64 key)
{
    playlists_.removeWallpaperFromAllPlaylists(key);
    log(QStringLiteral("💔"), QStringLiteral("Removed wallpaper %1 from liked list").arg(key));
}

void LikedWallpapersService::removeWallpaper(const WallpaperModel& wallpaper) { removeWallpaper(wallpaper.key); }

void LikedWallpapersService::log(const QString& emoji, const QString& message) const
{
    logLine(emoji, kType, message);
}
