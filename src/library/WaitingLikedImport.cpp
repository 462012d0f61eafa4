/*
 * Builds the sentence telling the user how many liked wallpapers from an earlier version still
 * wait to be imported and how much disk room they need, read from the defaults' waiting import; it
 * gives nothing when no liked rows wait.
 */
#include "library/WaitingLikedImport.h"

#include "foundation/UserDefaults.h"
#include "library/LikedWallpapersService.h"

#include <QCoreApplication>

std::optional<QString> WaitingLikedImport::line(const UserDefaults& defaults)
{
    const std::optional<UserDefaults::WaitingImport>& waiting = defaults.waitingImport();
    // A missing waiting import or a missing liked key both count as zero.
    const qsizetype count = waiting ? waiting->rows.value(LikedWallpapersService::kLikedWallpapersKey) : 0;
    if (count == 0)
        return std::nullopt;
    constexpr qint64 kMegabyte = 1 << 20;
    // Rounds the bytes up to whole megabytes: 1,500,000 bytes gives (1,500,000 + 1,048,575) /
    // 1,048,576 = 2.
    const qint64 megabytes = (waiting->roomNeeded + kMegabyte - 1) / kMegabyte;
    const QString liked = count == 1 ? QCoreApplication::translate("WaitingLikedImport", "1 liked wallpaper")
                                     : QCoreApplication::translate("WaitingLikedImport", "%L1 liked wallpapers").arg(count);
    return QCoreApplication::translate("WaitingLikedImport",
        "%1 from the earlier version of Quorvelle wait to be brought in: they need about %L2 MB free on the disk that "
        "holds your settings (%3).")
        .arg(liked)
        .arg(megabytes)
        .arg(waiting->reason);
}
