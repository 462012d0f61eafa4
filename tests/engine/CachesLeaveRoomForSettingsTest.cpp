#include "engine/WallpaperImageCache.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/SettingsRoom.h"
#include "foundation/UserDefaults.h"

#include "support/FullFileSystem.h"

#include <QDir>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <iostream>

namespace {

const QString kLiked = QStringLiteral("likedWallpapersModels");

// About the record of a liked wallpaper as the liked list stores it.
QByteArray likeRecord(int number)
{
    QByteArray record = "{\"key\":" + QByteArray::number(number) + ",\"title\":\"Liked wallpaper\",\"urls\":\"";
    record += QByteArray(560, 'u') + "\"}";
    return record;
}

// A poster as the catalogue sends it, 960 x 540, with grain enough that its PNG is a few
// hundred KB, as a photograph's is.
QImage poster(int number)
{
    QImage image(960, 540, QImage::Format_RGB32);
    QRandomGenerator grain(quint32(number) + 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(grain.bounded(24));
            line[x] = qRgb((x / 4 + noise + number * 40) % 256, (y / 3 + noise) % 256, (x + y) / 8 % 256);
        }
    }
    return image;
}

qint64 freeBytes(const QString& path) { return SettingsRoom::diskOf(path).value_or(SettingsRoom::Disk{}).freeBytes; }

// A first launch on a 3 MiB home: the screens' posters would fill it within seconds. The image
// cache stops while the disk keeps the settings' margin, saying so once, and every like made
// after the posters is committed as it is made and read back by the next launch.
TEST(CachesLeaveRoomForSettingsTest, EveryLikeMadeAfterTheFirstLaunchsPostersIsSaved)
{
    constexpr int kPosters = 40;
    constexpr int kLikes = 600;
    FullFileSystem home(3);
    if (!home.isTmpfs())
        GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
    const Paths::Override paths(home.path());
    qsizetype postersKept = 0;
    {
        // The launch opens the store before any screen shows a picture.
        UserDefaults defaults;
        {
            const LogCapture log;
            WallpaperImageCache cache;
            for (int number = 0; number < kPosters; ++number)
                cache.store(poster(number), QUrl(QStringLiteral("https://assets.example/wallpaper/%1/poster.webp").arg(number)));
            cache.waitForDiskWrites();
            postersKept = QDir(cache.baseDirectory() + QStringLiteral("/posters")).entryList(QDir::Files).size();
            EXPECT_GT(postersKept, 0) << "the cache still uses the room there is";
            EXPECT_LT(postersKept, kPosters) << "the posters did not fill the disk";
            EXPECT_GE(freeBytes(Paths::appConfiguration()), SettingsRoom::kMarginBytes);
            EXPECT_EQ(log.lines().filter(QStringLiteral("Not caching")).size(), 1) << log.lines().join(u'\n').toStdString();
            const QUrl last(QStringLiteral("https://assets.example/wallpaper/%1/poster.webp").arg(kPosters - 1));
            EXPECT_FALSE(cache.image(last).isNull()) << "a poster not kept on disk still shows from memory";
        }
        const qint64 freeAfterPosters = freeBytes(Paths::appConfiguration());
        for (int number = 0; number < kLikes; ++number) {
            const StoredRow row{QString::number(number), -qint64(number) * kRowGap, likeRecord(number)};
            ASSERT_TRUE(defaults.changeRows(kLiked, {{row}, {}})) << "like " << number + 1 << " was not committed when made";
            ASSERT_FALSE(defaults.hasUnsavedChanges()) << "like " << number + 1 << ": " << defaults.unsavedReason().toStdString();
        }
        std::cout << "[ figures  ] " << postersKept << " of " << kPosters << " posters on disk, "
                  << (freeAfterPosters >> 10) << " KiB free after them, " << kLikes << " likes committed, "
                  << (freeBytes(Paths::appConfiguration()) >> 10) << " KiB free after them\n";
    }
    UserDefaults relaunched;
    EXPECT_EQ(relaunched.rows(kLiked).size(), kLikes);
}

} // namespace
