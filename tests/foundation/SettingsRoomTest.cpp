#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/SettingsRoom.h"

#include "support/FullFileSystem.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

constexpr qint64 kKiB = 1 << 10;
constexpr qint64 kMargin = SettingsRoom::kMarginBytes;

// The rule alone: only a cache on the settings' own disk is held back, and only where its write
// would leave less than the margin.
TEST(SettingsRoomTest, OnlyACacheOnTheSettingsDiskIsHeldBackAndOnlyPastTheMargin)
{
    using Disk = SettingsRoom::Disk;
    const struct {
        const char* name;
        std::optional<Disk> settings;
        std::optional<Disk> cache;
        qint64 bytes;
        bool allowed;
    } cases[] = {
        {"one disk, little room", Disk{7, 512 * kKiB}, Disk{7, 512 * kKiB}, 4 * kKiB, false},
        {"one disk, room to spare", Disk{7, 8 * kMargin}, Disk{7, 8 * kMargin}, 300 * kKiB, true},
        {"one disk, the write itself crosses the margin", Disk{7, kMargin + 100 * kKiB}, Disk{7, kMargin + 100 * kKiB}, 300 * kKiB, false},
        {"one disk, the write leaves the margin exactly", Disk{7, kMargin + 300 * kKiB}, Disk{7, kMargin + 300 * kKiB}, 300 * kKiB, true},
        {"one disk, full", Disk{7, 0}, Disk{7, 0}, 0, false},
        {"another disk, the settings' full", Disk{7, 0}, Disk{9, 64 * kMargin}, 300 * kKiB, true},
        {"another disk, both nearly full", Disk{7, kKiB}, Disk{9, kKiB}, 300 * kKiB, true},
        {"the settings' disk cannot be told", std::nullopt, Disk{7, 0}, 300 * kKiB, true},
        {"the cache's disk cannot be told", Disk{7, 0}, std::nullopt, 300 * kKiB, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SettingsRoom::allows(c.settings, c.cache, c.bytes), c.allowed);
    }
}

// On real disks: a cache folder on the settings' small disk is refused once the disk is down to
// the margin, and the refusal is logged once however many files it refuses; a cache on a disk of
// its own goes on, full or not; room made takes the refusal back once twice the margin is free, and says so once.
TEST(SettingsRoomTest, ACacheOnTheSettingsSmallDiskStopsAtTheMarginAndSaysSoOnce)
{
    FullFileSystem settingsDisk(4);
    FullFileSystem otherDisk(4);
    if (!settingsDisk.isTmpfs() || !otherDisk.isTmpfs())
        GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
    const Paths::Override paths(settingsDisk.path());
    // Not made yet: the disk is that of the nearest folder that is.
    const QString sameDisk = Paths::appCaches() + QStringLiteral("/images/posters");
    const QString ownDisk = otherDisk.path() + QStringLiteral("/images");
    ASSERT_TRUE(SettingsRoom::diskOf(sameDisk));
    EXPECT_EQ(SettingsRoom::diskOf(sameDisk)->device, SettingsRoom::diskOf(Paths::appConfiguration())->device);
    EXPECT_NE(SettingsRoom::diskOf(ownDisk)->device, SettingsRoom::diskOf(Paths::appConfiguration())->device);

    const LogCapture log;
    SettingsRoom room(QStringLiteral("Cache"));
    EXPECT_TRUE(room.mayWrite(sameDisk, 300 * kKiB)) << "4 MiB free";
    settingsDisk.fill(kMargin + 200 * kKiB);
    EXPECT_FALSE(room.mayWrite(sameDisk, 300 * kKiB)) << "it would leave less than the margin";
    for (int file = 0; file < 20; ++file)
        EXPECT_FALSE(room.mayWrite(sameDisk, 4 * kKiB)) << "refused until there is room again";
    SettingsRoom elsewhere(QStringLiteral("Elsewhere"));
    EXPECT_TRUE(elsewhere.mayWrite(ownDisk, 300 * kKiB));
    otherDisk.fill(0);
    EXPECT_TRUE(elsewhere.mayWrite(ownDisk, 300 * kKiB)) << "its own disk's room is not the settings'";
    EXPECT_EQ(log.lines().filter(QStringLiteral("Not caching")).size(), 1) << log.lines().join(u'\n').toStdString();

    settingsDisk.free();
    EXPECT_TRUE(room.mayWrite(sameDisk, 300 * kKiB));
    EXPECT_TRUE(room.mayWrite(sameDisk, 300 * kKiB));
    EXPECT_EQ(log.lines().filter(QStringLiteral("room again")).size(), 1) << log.lines().join(u'\n').toStdString();
}

} // namespace
