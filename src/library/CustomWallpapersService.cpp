/*
 * Keeps the user's imported videos as a newest-first list of records, held in a
 * PersonalWallpaperList that reads and saves them under one defaults key, and ties that list to
 * the video files in the folder. Each change is made in full, then announced through the two
 * signals, then saved. At launch removeUnfinishedImports drops partial copies and
 * adoptUnlistedVideos lists folder videos that no record names, waiting for the defaults file if
 * it is still being read. Clearing the cache deletes the listed keys' videos before emptying the
 * list.
 */
#include "library/CustomWallpapersService.h"

#include "engine/CacheFolder.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Shared.h"
#include "foundation/UserDefaults.h"
#include "library/OwnVideoFacts.h"
#include "library/PersonalWallpaperList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {
const QString kType = QStringLiteral("CustomWallpapersService");
}

CustomWallpapersService::CustomWallpapersService(QObject* parent)
    : CustomWallpapersService(UserDefaults::standard(), Paths::applicationSupport(), parent)
{
}

CustomWallpapersService::CustomWallpapersService(UserDefaults& defaults, QString applicationSupport, QObject* parent)
    : QObject(parent)
    , defaults_(defaults)
    , applicationSupport_(std::move(applicationSupport))
    , list_(std::make_unique<PersonalWallpaperList>(defaults, kCustomWallpapersKey,
          StoredList::Lines{kType, QStringLiteral("📁"), kCustomWallpapersNoun,
              QStringLiteral("Loaded %1 custom wallpapers from UserDefaults"),
              QStringLiteral("Saved %1 custom wallpapers to UserDefaults")}))
{
    // The list is read before the hook is set; a later replacement by the store announces the
    // order first, then the records.
    list_->load();
    list_->reloadWhenReplaced(this, [this] {
        emit customOrderChanged();
        emit customWallpapersChanged();
    });
}

CustomWallpapersService::~CustomWallpapersService() = default;

const WallpapersByKey& CustomWallpapersService::customWallpapers() const { return list_->records(); }
const QList<qint64>& CustomWallpapersService::customOrder() const { return list_->order(); }
QList<WallpaperModel> CustomWallpapersService::orderedCustomWallpapers() const { return list_->inOrder(); }

CustomWallpapersService& CustomWallpapersService::shared() { return Shared<CustomWallpapersService>::instance(); }

QString CustomWallpapersService::folderPath() const
{
    // With an empty Application Support this would be a path from the root, so every method here
    // that touches files checks knowsFolder first, and deleteVideos does so through its one
    // caller.
    return applicationSupport_ + QStringLiteral("/Quorvelle/custom");
}

void CustomWallpapersService::addCustomWallpaper(const WallpaperModel& wallpaper)
{
    if (!wallpaper.key) {
        log(QStringLiteral("⚠️"), QStringLiteral("Cannot add wallpaper - key is nil"));
        return;
    }
    const qint64 key = *wallpaper.key;
    // Three assignments: the key leaves its place, comes in at the front, its record is stored.
    const bool wasListed = list_->removeFromOrder(key);
    list_->insertAtFront(key);
    list_->put(wallpaper);
    if (wasListed)
        emit customOrderChanged();
    emit customOrderChanged();
    emit customWallpapersChanged();
    list_->save();
    log(QStringLiteral("📁"), QStringLiteral("Added custom wallpaper %1 (%2)").arg(key).arg(wallpaper.title));
}

void CustomWallpapersService::clearAllCustomWallpapers()
{
    list_->clearRecords();
    list_->clearOrder();
    emit customWallpapersChanged();
    emit customOrderChanged();
    list_->save();
    log(QStringLiteral("🗑️"), QStringLiteral("Cleared all custom wallpapers"));
}

bool CustomWallpapersService::clearCustomWallpapersCache()
{
    // The keys are taken before anything is cleared, since clearAllCustomWallpapers empties the
    // records that name the files.
    const QList<qint64> keys = list_->records().keys();
    if (!knowsFolder()) {
        log(QStringLiteral("❌"), QStringLiteral("Could not access Application Support directory"));
        return false;
    }
    // Only files named after a listed key are deleted, and before the list is cleared; the list is
    // cleared even when some deletions fail, and the count covers only files that existed and were
    // removed.
    const int deleted = deleteVideos(keys);
    clearAllCustomWallpapers();
    log(QStringLiteral("🗑️"), QStringLiteral("Cleared custom wallpapers cache: deleted %1 file(s)").arg(deleted));
    return true;
}

void CustomWallpapersService::removeUnfinishedImports() const
{
    if (!knowsFolder())
        return;
    // Matches "77.mp4.part" and "77.mp4.previous.part" but never a finished "77.mp4", so a
    // completed video is never removed here.
    static const QRegularExpression importName(QStringLiteral("^[0-9]+\\.mp4(\\.previous)?\\.part$"));
    for (const QFileInfo& entry : CacheFolder::entries(folderPath())) {
        // The entry is removed only once its name matches, since the checks run left to right; a
        // removal that fails is skipped without a line.
        if (!entry.isFile() || !importName.match(entry.fileName()).hasMatch() || !CacheFolder::removeEntry(entry))
            continue;
        log(QStringLiteral("🗑️"), QStringLiteral("Removed an unfinished import: ") + entry.fileName());
    }
}

void CustomWallpapersService::adoptUnlistedVideos()
{
    if (!knowsFolder())
        return;
    // The list shown meanwhile lacks the stored records: what they name is known once they open.
    if (defaults_.awaitsFile()) {
        // Runs once more when the file has been read; that run checks again and may wait again.
        connect(&defaults_, &UserDefaults::fileRead, this, &CustomWallpapersService::adoptUnlistedVideos, Qt::SingleShotConnection);
        return;
    }
    static const QRegularExpression finalName(QStringLiteral("^([0-9]+)\\.mp4$"));
    const QDir folder(folderPath());
    // A record names its key's file, and the files its addresses point at.
    QSet<QString> named;
    // Absolute paths, so a record's file URL and the folder entry compare equal however each was
    // spelled.
    const auto name = [&named](const QString& path) { named.insert(QFileInfo(path).absoluteFilePath()); };
    for (const WallpaperModel& wallpaper : list_->records()) {
        name(folder.filePath(QString::number(*wallpaper.key) + QStringLiteral(".mp4")));
        for (const std::optional<WebAddress>* address : {&wallpaper.masterUrl, &wallpaper.videoUrl,
                 &wallpaper.previewhdUrl, &wallpaper.imageUrl, &wallpaper.posterUrl}) {
            if (*address && (*address)->isLocalFile())
                name((*address)->toLocalFile());
        }
    }
    // A stored row that could not be read is still its video's record: it is never replaced.
    QSet<QString> storedKeys;
    for (const StoredRow& row : defaults_.rows(kCustomWallpapersKey))
        storedKeys.insert(row.key);
    for (const QFileInfo& entry : CacheFolder::entries(folder.path())) {
        const QRegularExpressionMatch match = finalName.match(entry.fileName());
        bool number = false;
        // A name too long for a 64-bit number, such as twenty nines followed by ".mp4", leaves
        // number false and the file is skipped.
        const qint64 key = match.captured(1).toLongLong(&number);
        // Only the name the program gives a key's video ("77.mp4", never "0077.mp4"): the list
        // and its clearing find the video by that name.
        if (!entry.isFile() || !match.hasMatch() || !number || match.captured(1) != QString::number(key)
            || named.contains(entry.absoluteFilePath())
            || list_->records().contains(key))
            continue;
        if (storedKeys.contains(QString::number(key))) {
            log(QStringLiteral("⚠️"), QStringLiteral("Kept a video whose stored record cannot be read, and its record: ") + entry.fileName());
            continue;
        }
        OwnVideoFacts facts;
        facts.bytes = entry.size();
        // Each adopted video goes through addCustomWallpaper, so it lands at the front with its
        // own signals and save; its title is made from the file name.
        addCustomWallpaper(facts.record(QUrl::fromLocalFile(entry.absoluteFilePath()), key,
            OwnVideoFacts::wallpaperTitle(entry.fileName()), QStringLiteral("Custom")));
        log(QStringLiteral("📁"), QStringLiteral("Listed again a video no wallpaper named: ") + entry.fileName());
    }
}

int CustomWallpapersService::deleteVideos(const QList<qint64>& keys)
{
    const QDir folder(folderPath());
    // Made as the import makes it, the user's alone; a failure only means there is nothing to
    // delete.
    QString reason;
    if (!Paths::makePrivateFolder(folder.path(), &reason))
        log(QStringLiteral("⚠️"), QStringLiteral("Could not create the custom wallpapers folder: ") + reason);
    int deleted = 0;
    for (const qint64 key : keys) {
        const QString name = QString::number(key) + QStringLiteral(".mp4");
        QFile file(folder.filePath(name));
        // A key whose video is already gone is skipped without counting or logging.
        if (!file.exists())
            continue;
        if (file.remove()) {
            ++deleted;
            log(QStringLiteral("🗑️"), QStringLiteral("Deleted file: ") + name);
        } else {
            // A failed removal is logged with its reason and not counted; the loop goes on with
            // the remaining keys.
            log(QStringLiteral("⚠️"), QStringLiteral("Failed to delete file %1: %2").arg(name, file.errorString()));
        }
    }
    return deleted;
}

void CustomWallpapersService::log(const QString& emoji, const QString& message) const
{
    logLine(emoji, kType, message);
}
