#pragma once

#include <QString>

#include <atomic>
#include <optional>

// Whether a cache may write now. A cache is worth nothing beside the user's settings: where it
// shares their disk it stores only while that disk keeps the room their store needs
// (kMarginBytes); a cache on another disk is never held back. One per cache, used from any
// thread: a refusal is logged once when it begins and once when it ends, never per file.
class SettingsRoom {
public:
    // The settings database (SettingsDatabase) keeps 64 KiB taken for a full disk and takes it
    // back only while four times that (256 KiB) is free; its log takes up to a third of the room.
    // Four times the 256 KiB keeps the reserve through 700 KiB of the store's growth: some 1,300
    // likes (a 3 MiB home kept 2,173 likes from 1,636 KiB free) before the disk is full.
    static constexpr qint64 kMarginBytes = qint64(1) << 20;
    // A cache once refused goes on only where this much is free after its write, so that it
    // does not go on and stop file by file (a small one fitting, a large one not) at the edge.
    static constexpr qint64 kResumeBytes = 2 * kMarginBytes;

    struct Disk {
        quint64 device = 0;
        qint64 freeBytes = 0;
    };

    // The disk of `path`, or of its nearest folder that exists; nothing when it cannot be told.
    static std::optional<Disk> diskOf(const QString& path);
    // The rule: writing `bytes` on `cache` leaves the settings' disk `margin` free, or the two
    // are not one disk. A disk that cannot be told holds nothing back.
    static bool allows(const std::optional<Disk>& settings, const std::optional<Disk>& cache, qint64 bytes,
        qint64 margin = kMarginBytes);

    // `cache`: the name its log lines go under.
    explicit SettingsRoom(QString cache);

    // True when `bytes` may be written into `folder` now (both disks read afresh).
    bool mayWrite(const QString& folder, qint64 bytes);

private:
    const QString cache_;
    std::atomic<bool> refused_{false};
};
