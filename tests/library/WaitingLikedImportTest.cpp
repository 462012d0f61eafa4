#include "library/WaitingLikedImport.h"

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/UserDefaults.h"
#include "library/LikedWallpapersService.h"

#include "support/Eventually.h"
#include "support/FullFileSystem.h"
#include "support/HeldEarlierImport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

const QString kLiked = LikedWallpapersService::kLikedWallpapersKey;

// An earlier version's liked list of `count` records, each about as long as the catalogue's.
QJsonObject earlierLiked(int count)
{
    QByteArray list = "[";
    for (int key = 1; key <= count; ++key) {
        if (key > 1)
            list += ',';
        list += "{\"key\":" + QByteArray::number(key) + ",\"title\":\"Liked wallpaper\",\"urls\":\"" + QByteArray(500, 'u') + "\"}";
    }
    return QJsonObject{{kLiked, earlierDataEntry(list + ']')}};
}

StoredRow likeRow(int key) { return {QString::number(key), -qint64(key) * kRowGap, "{\"key\":" + QByteArray::number(key) + '}'}; }

} // namespace

// A returning user's liked list that the settings disk has no room to take in: the session says
// how many liked wallpapers wait and about the room they need, no like made meanwhile is logged
// as kept where only memory holds it, and once room is made the list comes in with that like,
// also after a relaunch.
TEST(WaitingLikedImportTest, LikedWallpapersWaitingForRoomAreToldAndBroughtInOnceThereIsRoom)
{
    FullFileSystem disk(8);
    if (!disk.isTmpfs())
        GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
    const Paths::Override paths(disk.path());
    ASSERT_TRUE(placeEarlierSettings(earlierLiked(3000)));
    const qint64 earlierBytes = QFileInfo(UserDefaults::legacyPathOf(UserDefaults::kStandardDomain)).size();
    {
        HeldEarlierImport import({{kLiked, {QStringLiteral("key"), QStringLiteral("liked wallpapers")}}});
        UserDefaults defaults;
        ASSERT_TRUE(defaults.importsEarlierSettings());
        disk.fill(64 * 1024);
        import.release();
        ASSERT_EVENTUALLY(!defaults.importsEarlierSettings(), kHungMs);

        ASSERT_TRUE(defaults.waitingImport().has_value()) << "the import found room on a full disk";
        EXPECT_EQ(defaults.waitingImport()->rows.value(kLiked), 3000);
        const std::optional<QString> line = WaitingLikedImport::line(defaults);
        ASSERT_TRUE(line.has_value());
        const qint64 megabytes = (defaults.waitingImport()->roomNeeded + (1 << 20) - 1) >> 20;
        EXPECT_GE(defaults.waitingImport()->roomNeeded, earlierBytes) << "less room than the list takes";
        EXPECT_TRUE(line->startsWith(QStringLiteral("3,000 liked wallpapers"))) << line->toStdString();
        EXPECT_TRUE(line->contains(QStringLiteral("about %1 MB free").arg(megabytes))) << line->toStdString();

        // A like meanwhile: what the log and the notice say of it is what holds it.
        LogCapture log;
        defaults.changeRows(kLiked, {{likeRow(5000)}, {}});
        const bool onDisk = defaults.keepsOnDisk();
        EXPECT_FALSE(log.contains(QStringLiteral("Saved"))) << log.lines().join(u'\n').toStdString();
        EXPECT_EQ(defaults.notice().contains(QStringLiteral("lasts only until Quorvelle quits")), !onDisk)
            << defaults.notice().toStdString();

        disk.free();
        ASSERT_EVENTUALLY(!defaults.waitingImport().has_value(), 20 * UserDefaults::kFirstRetryMs);
        EXPECT_FALSE(WaitingLikedImport::line(defaults).has_value());
        EXPECT_EQ(defaults.rows(kLiked).size(), 3001);
    }
    UserDefaults relaunched;
    EXPECT_EQ(relaunched.rows(kLiked).size(), 3001);
    EXPECT_FALSE(relaunched.waitingImport().has_value());
}
