/*
 * Tells whether a cache may write now by reading free space on the disk of a path. diskOf finds a
 * disk's device and free bytes, allows compares the settings' disk with the cache's, and mayWrite
 * joins the two, holding a refused cache to a higher threshold and logging only when the answer
 * changes.
 */
#include "foundation/SettingsRoom.h"

#include "foundation/Log.h"
#include "foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/statvfs.h>

std::optional<SettingsRoom::Disk> SettingsRoom::diskOf(const QString& path)
{
    // A folder not made yet will be made on the disk of the nearest one that is.
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    // Stops at the root, so a path with no existing folder above it is measured at "/".
    while (!QFileInfo(existing).isDir() && existing != QLatin1String("/"))
        existing = QFileInfo(existing).absolutePath();
    const QByteArray encoded = QFile::encodeName(existing);
    struct stat info {};
    struct statvfs room {};
    if (::stat(encoded.constData(), &info) != 0 || ::statvfs(encoded.constData(), &room) != 0)
        return std::nullopt;
    // Free bytes are the blocks open to unprivileged writers times the fragment size.
    return Disk{quint64(info.st_dev), qint64(room.f_bavail) * qint64(room.f_frsize)};
}

bool SettingsRoom::allows(const std::optional<Disk>& settings, const std::optional<Disk>& cache, qint64 bytes, qint64 margin)
{
    if (!settings || !cache || settings->device != cache->device)
        return true;
    // With 3 MiB free, a 1 MiB write and a 1 MiB margin, 2 MiB stays free, so it is allowed.
    return settings->freeBytes - bytes >= margin;
}

SettingsRoom::SettingsRoom(QString cache) : cache_(std::move(cache)) {}

bool SettingsRoom::mayWrite(const QString& folder, qint64 bytes)
{
    const std::optional<Disk> settings = diskOf(Paths::appConfiguration());
    const bool allowed = allows(settings, diskOf(folder), bytes, refused_ ? kResumeBytes : kMarginBytes);
    // exchange returns the old refusal; it equals `allowed` only when the answer flips, so each
    // change is logged once.
    if (refused_.exchange(!allowed) == allowed) {
        logLine(allowed ? QStringLiteral("💾") : QStringLiteral("⚠️"), cache_,
            allowed ? QStringLiteral("The disk of the settings has room again: caching to %1 again").arg(folder)
                    : QStringLiteral("Not caching to %1: the disk of the settings keeps its last %2 KiB for them (%3 KiB free)")
                          .arg(folder).arg(kMarginBytes >> 10).arg(settings ? settings->freeBytes >> 10 : 0));
    }
    return allowed;
}
