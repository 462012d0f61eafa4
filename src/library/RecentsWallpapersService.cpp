/*
 * Keeps the recently applied wallpapers in a PersonalWallpaperList, which is loaded capped at
 * kMaxRecents when the service is made and then grows through addWallpaper. Each change asks the
 * list's steps whether the order or the records changed, emits only the matching signals, and then
 * has the list save the rows it touched. When the stored value is replaced from outside, both
 * signals are emitted, since either part may have changed.
 */
#include "library/RecentsWallpapersService.h"

#include "engine/WallpaperApplyService.h"
#include "foundation/Log.h"
#include "foundation/Shared.h"
#include "foundation/UserDefaults.h"
#include "library/PersonalWallpaperList.h"

namespace {
const QString kType = QStringLiteral("RecentsWallpapersService");
}

RecentsWallpapersService::RecentsWallpapersService(QObject* parent)
    : RecentsWallpapersService(UserDefaults::standard(), parent)
{
}

RecentsWallpapersService::RecentsWallpapersService(UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , list_(std::make_unique<PersonalWallpaperList>(defaults, kRecentsWallpapersKey,
          StoredList::Lines{kType, QStringLiteral("🕒"), kRecentsWallpapersNoun,
              QStringLiteral("Loaded %1 recent wallpapers from UserDefaults"),
              QStringLiteral("Saved %1 recent wallpapers to UserDefaults")}))
{
    // Loading happens before the apply signal is connected below, so every apply heard afterwards
    // lands on the list as read.
    list_->load(kMaxRecents);
    // A reload may change keys and records alike, so both signals are emitted without checking
    // which one changed.
    list_->reloadWhenReplaced(this, [this] {
        emit recentsOrderChanged();
        emit recentsWallpapersChanged();
    });
    connect(&WallpaperApplyService::shared(), &WallpaperApplyService::wallpaperApplied, this, &RecentsWallpapersService::addWallpaper);
}

RecentsWallpapersService::~RecentsWallpapersService() = default;

const WallpapersByKey& RecentsWallpapersService::recentsWallpapers() const { return list_->records(); }
const QList<qint64>& RecentsWallpapersService::recentsOrder() const { return list_->order(); }
QList<WallpaperModel> RecentsWallpapersService::recentWallpapersInOrder() const { return list_->inOrder(); }

RecentsWallpapersService& RecentsWallpapersService::shared() { return Shared<RecentsWallpapersService>::instance(); }

void RecentsWallpapersService::addWallpaper(const WallpaperModel& wallpaper)
{
    if (!wallpaper.key) {
        log(QStringLiteral("⚠️"), QStringLiteral("Cannot add wallpaper to recents - key is nil"));
        return;
    }
    const qint64 key = *wallpaper.key;
    // Each step reports its own change. For example, adding the wallpaper already in front with an
    // equal record changes neither part, so no signal fires and save finds nothing new to write.
    bool orderChanged = list_->moveToFront(key);
    bool recordsChanged = list_->put(wallpaper);
    // An eleventh distinct key pushes the oldest one out. keepFirst drops its record and cuts the
    // order, so both signals are due.
    if (list_->keepFirst(kMaxRecents))
        orderChanged = recordsChanged = true;
    if (orderChanged)
        emit recentsOrderChanged();
    if (recordsChanged)
        emit recentsWallpapersChanged();
    list_->save();
    log(QStringLiteral("➕"), QStringLiteral("Added wallpaper %1 to recents").arg(key));
}

void RecentsWallpapersService::clearRecents()
{
    // Records and order are cleared and reported separately, so an already empty list emits
    // nothing.
    if (list_->clearRecords())
        emit recentsWallpapersChanged();
    if (list_->clearOrder())
        emit recentsOrderChanged();
    list_->save();
    log(QStringLiteral("🗑️"), QStringLiteral("Cleared all recent wallpapers"));
}

void RecentsWallpapersService::log(const QString& emoji, const QString& message) const
{
    logLine(emoji, kType, message);
}
