/*
 * Runs StaticWallpaperService against real clips made with the ffmpeg tool, with fake screens and
 * a fake desktop-picture backend put in place through Shared<>::Override members. The clips are
 * drawn lazily into one temporary folder per test suite. masterVideo copies a clip into the
 * application caches' Wallpapers folder under a chosen file name. Each service coroutine is then
 * run to completion with waitForTask or failureOf. The tests check the still's content, size,
 * orientation and location, how it replaces an existing picture, that planted symbolic links are
 * not followed, the error kind for each unusable file, and how setStaticWallpaper applies the
 * picture to every screen and to the login-window store.
 */
#include "engine/StaticWallpaperError.h"
#include "engine/StaticWallpaperService.h"
#include "EngineTestClips.h"
#include "foundation/Paths.h"
#include "foundation/Shared.h"
#include "foundation/UserDefaults.h"
#include "platform/DesktopPicture.h"
#include "platform/Screens.h"
#include "support/FakeDesktopPicture.h"
#include "support/FakeScreens.h"
#include "support/FileBytes.h"
#include "support/TaskWait.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using Kind = StaticWallpaperError::Kind;

// Mean absolute difference per channel, 0 to 255, of two pictures of one size.
double meanDifference(const QImage& a, const QImage& b)
{
    // Converting both pictures to RGB32 lets every pixel be read as one QRgb word, whatever format
    // each was decoded from (a JPEG still against a PNG reference).
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    // A size mismatch gives the largest possible difference, so any closeness check that follows
    // fails instead of comparing unrelated pixels.
    if (x.size() != y.size())
        return 255;
    // A 64-bit sum is needed for large pictures: 3840x2160 pixels at up to 765 per pixel is about
    // 6.3 billion, past the range of int.
    qint64 total = 0;
    for (int row = 0; row < x.height(); ++row) {
        // Each row is read through its own scan-line pointer, so the loop does not depend on how
        // rows are laid out in memory.
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            total += std::abs(qRed(p[column]) - qRed(q[column])) + std::abs(qGreen(p[column]) - qGreen(q[column]))
                + std::abs(qBlue(p[column]) - qBlue(q[column]));
        }
    }
    // Averages over three channels and every pixel. For example, a 2x1 picture where one pixel
    // differs by 30 in each channel gives 90 / (3 * 2) = 15.
    return double(total) / (3.0 * x.width() * x.height());
}

class StaticWallpaperServiceTest : public ::testing::Test {
protected:
    // One temporary folder lives for the whole suite, so each clip is drawn at most once per
    // process and shared by all tests. Deleting it at teardown removes the clips.
    static void SetUpTestSuite() { clips_ = new QTemporaryDir; }
    static void TearDownTestSuite()
    {
        delete clips_;
        clips_ = nullptr;
    }

    // The clips, drawn on first use (each test process needs only its own): clip.mp4, 640x360,
    // 3 s of a moving pattern, so neighbouring frames differ; short.mp4, 1 s, its top half
    // turning yellow for the last frames; rotated.mp4, clip.mp4 with a quarter turn; huge.mp4,
    // 7680x4320 at 2 fps; audio.m4a, no picture at all; at2.png and at1.9.png, the ffmpeg
    // tool's own exact frames of clip.mp4 at 2 s and 1.9 s.
    static QString clip(QStringView name)
    {
        // An existing file is returned as it stands, so repeated calls, including the nested ones
        // below, never redraw a clip.
        const QString path = clips_->filePath(name.toString());
        if (QFile::exists(path))
            return path;
        using EngineTestClips::ffmpeg;
        using EngineTestClips::makeClip;
        // frameOf calls clip("clip.mp4") itself, so the source clip is drawn first when needed.
        // Putting -ss before -i seeks the input, and exactly one frame is written.
        const auto frameOf = [](const QString& seconds, const QString& output) {
            return ffmpeg({QStringLiteral("-ss"), seconds, QStringLiteral("-i"), clip(u"clip.mp4"), QStringLiteral("-frames:v"),
                QStringLiteral("1"), output});
        };
        // A name not listed falls through and returns its path without creating any file.
        if (name == u"clip.mp4")
            makeClip(path, QStringLiteral("640x360"), 3);
        else if (name == u"short.mp4")
            makeClip(path, QStringLiteral("320x180"), 1,
                {QStringLiteral("-vf"), QStringLiteral("drawbox=x=0:y=0:w=iw:h=ih/2:color=yellow:t=fill:enable='gte(t,0.8)'")});
        else if (name == u"rotated.mp4")
            ffmpeg({QStringLiteral("-i"), clip(u"clip.mp4"), QStringLiteral("-c"), QStringLiteral("copy"),
                QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), path});
        else if (name == u"huge.mp4")
            makeClip(path, QStringLiteral("7680x4320"), 3, {QStringLiteral("-r"), QStringLiteral("2")});
        else if (name == u"audio.m4a")
            ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=3"),
                QStringLiteral("-c:a"), QStringLiteral("aac"), path});
        else if (name == u"at2.png")
            frameOf(QStringLiteral("2"), path);
        else if (name == u"at1.9.png")
            frameOf(QStringLiteral("1.9"), path);
        return path;
    }

    // A copy of a clip where the application keeps master videos, named by a key.
    QUrl masterVideo(QStringView clipName, const QString& fileName)
    {
        // Master videos are kept under the application caches' Wallpapers folder. The service
        // derives the still's name from the file name placed here.
        const QString folder = Paths::appCaches() + QStringLiteral("/Wallpapers");
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + fileName;
        // QFile::copy does not overwrite an existing file. Removing it first lets a test put a
        // different clip under the same name, as ThePictureIsNamedAfterTheVideoAndReplacedWhole
        // does.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(clip(clipName), path));
        return QUrl::fromLocalFile(path);
    }

    // Loads the picture from the local file the extraction task returns.
    QImage extracted(const QUrl& video) { return QImage(waitForTask(service_.extractFrameImage(video)).toLocalFile()); }

    static inline QTemporaryDir* clips_ = nullptr;
    TempFolder temp_;
    // Two displays of different sizes. Their names are checked in this order when the wallpaper is
    // set.
    FakeScreens screens_{{FakeScreens::display(QStringLiteral("Left"), QRect(0, 0, 1920, 1080)),
        FakeScreens::display(QStringLiteral("Right"), QRect(1920, 0, 2560, 1440))}};
    Shared<Screens>::Override screensGuard_{screens_};
    FakeDesktopPicture desktop_;
    Shared<DesktopPicture>::Override desktopGuard_{desktop_};
    // An in-memory store, injected into service_, keeps the login-window writes of these tests off
    // disk.
    UserDefaults loginWindow_{StaticWallpaperService::kLoginWindowDomain, UserDefaults::Storage::InMemory};
    // Members are built in declaration order, so the fakes, their overrides and loginWindow_ all
    // exist before the service that uses them is constructed.
    StaticWallpaperService service_{loginWindow_};
};

TEST_F(StaticWallpaperServiceTest, TheStillIsTheVideosExactFrameAtTwoSeconds)
{
    // The still is compared with ffmpeg's own frame at 2 s.
    const QImage still = extracted(masterVideo(u"clip.mp4", QStringLiteral("1234.mp4")));
    const QImage reference(clip(u"at2.png"));
    ASSERT_EQ(still.size(), QSize(640, 360));
    // JPEG at quality 90 stays close to the frame, and clearly apart from a frame 0.1 s earlier.
    EXPECT_LT(meanDifference(still, reference), 4.0);
    // The factor of two means the still must be far nearer the 2 s frame than the 1.9 s one. A
    // still within 3 of the reference must be more than 6 away from the earlier frame, so a frame
    // picked merely near 2 s fails.
    EXPECT_GT(meanDifference(still, QImage(clip(u"at1.9.png"))), 2 * meanDifference(still, reference));
}

TEST_F(StaticWallpaperServiceTest, ThePictureIsNamedAfterTheVideoAndReplacedWhole)
{
    const QUrl video = masterVideo(u"clip.mp4", QStringLiteral("1234.mp4"));
    const QUrl image = waitForTask(service_.extractFrameImage(video));
    // In the user's own caches, in a folder only they can enter: never a fixed shared one.
    EXPECT_EQ(image.toLocalFile(), Paths::appCaches() + QStringLiteral("/StaticWallpaper/1234_static.jpg"));
    // Masks the group and other read and execute bits. Equality with empty permissions means only
    // the owner can list or enter the folder.
    EXPECT_EQ(QFileInfo(StaticWallpaperService::folderPath()).permissions() & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
        QFile::Permissions());
    // What a reader of the old picture holds: the new picture must take the name, not the bytes.
    const QString held = Paths::temporary() + QStringLiteral("/held.jpg");
    // A hard link keeps the old file's inode alive under a second name. If the service rewrote the
    // picture in place, held would show the new bytes.
    ASSERT_EQ(::link(QFile::encodeName(image.toLocalFile()).constData(), QFile::encodeName(held).constData()), 0);

    // The same key's master is replaced by the 320x180 one-second clip, so extraction must produce
    // the same picture path with new content.
    masterVideo(u"short.mp4", QStringLiteral("1234.mp4"));
    EXPECT_EQ(waitForTask(service_.extractFrameImage(video)), image);
    EXPECT_EQ(QImage(image.toLocalFile()).size(), QSize(320, 180));
    // held still decodes as 640x360, which shows the new picture was moved onto the name rather
    // than written into the old file.
    EXPECT_EQ(QImage(held).size(), QSize(640, 360));
    // Only the picture itself: no temporary file is left beside it.
    EXPECT_EQ(QDir(StaticWallpaperService::folderPath()).entryList(QDir::Files | QDir::Hidden),
        QStringList{QStringLiteral("1234_static.jpg")});
}

// A symbolic link planted at the picture's path or in place of its folder points wherever its
// maker chose: it is replaced, and nothing is written or given other rights through it.
TEST_F(StaticWallpaperServiceTest, APlantedLinkIsReplacedNeverFollowed)
{
    const QUrl video = masterVideo(u"clip.mp4", QStringLiteral("1234.mp4"));
    const QString folder = StaticWallpaperService::folderPath();
    const QString picture = folder + QStringLiteral("/1234_static.jpg");
    const QString victim = Paths::temporary() + QStringLiteral("/victim");
    // Each case sets up the link differently, and both share the same checks below.
    struct Case {
        const char* name;
        // Plants the link; the victim folder holds "file".
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"at the picture", [&] {
             QDir().mkpath(folder);
             ASSERT_EQ(::symlink(QFile::encodeName(victim + QStringLiteral("/file")).constData(), QFile::encodeName(picture).constData()), 0);
         }},
        {"in place of the folder", [&] {
             ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(folder).constData()), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case left: a real folder, and through QFile::remove a link
        // standing in its place.
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        QDir(victim).removeRecursively();
        // The victim folder is made readable by everyone, so a permission change made through the
        // link would show at the last check.
        ASSERT_TRUE(QDir().mkpath(victim));
        ASSERT_TRUE(QFile::setPermissions(victim, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        QFile file(victim + QStringLiteral("/file"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("theirs");
        file.close();
        // The link is planted only after the victim folder and its file exist, so the link has a
        // real target.
        c.plant();

        // Extraction still reports the normal picture path, with both the folder and the picture
        // turned into real entries.
        EXPECT_EQ(waitForTask(service_.extractFrameImage(video)).toLocalFile(), picture);
        EXPECT_FALSE(QFileInfo(folder).isSymLink());
        EXPECT_FALSE(QFileInfo(picture).isSymLink());
        EXPECT_EQ(QImage(picture).size(), QSize(640, 360));
        // The target file's bytes and the victim folder's entries are unchanged: nothing was
        // written or added through the link.
        EXPECT_EQ(readFile(victim + QStringLiteral("/file")), QByteArray("theirs"));
        EXPECT_EQ(QDir(victim).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("file")});
        EXPECT_TRUE(QFileInfo(victim).permissions() & QFile::ReadOther) << "the link's target kept its rights";
    }
}

TEST_F(StaticWallpaperServiceTest, AVideoShorterThanTwoSecondsGivesItsLastFrame)
{
    // short.mp4 lasts 1 s, so a still at 2 s lies beyond its end and the service must fall back to
    // its last frame.
    const QImage still = extracted(masterVideo(u"short.mp4", QStringLiteral("5.mp4")));
    ASSERT_FALSE(still.isNull());
    // Point (160, 20) lies in the top half of the 320x180 clip, which the drawbox fills yellow
    // from 0.8 s on.
    const QColor top = still.pixelColor(160, 20);
    // Yellow has high red and green and little blue. The bounds leave room for JPEG and
    // colour-conversion error.
    EXPECT_GT(top.red(), 200);
    EXPECT_GT(top.green(), 200);
    EXPECT_LT(top.blue(), 60);
}

TEST_F(StaticWallpaperServiceTest, ThePictureIsUprightAndFitsWithin3840By2160)
{
    struct Case {
        QStringView clipName;
        QSize expected;
    };
    // rotated.mp4 carries a 90 degree rotation tag on its 640x360 stream, so the upright still is
    // 360x640. huge.mp4's 7680x4320 halves to exactly 3840x2160, keeping its 16:9 shape.
    for (const Case& c : {Case{u"rotated.mp4", QSize(360, 640)}, Case{u"huge.mp4", QSize(3840, 2160)}}) {
        SCOPED_TRACE(c.clipName.toString().toStdString());
        // The clip's own path is passed, not a copy in the masters folder.
        EXPECT_EQ(extracted(QUrl::fromLocalFile(clip(c.clipName))).size(), c.expected);
    }
}

TEST_F(StaticWallpaperServiceTest, FilesThatGiveNoFrameFailWithTheirOwnError)
{
    const QString missing = temp_.file(QStringLiteral("gone.mp4"));
    // A path inside the temporary folder that was never created gives the not-found kind.
    const auto notFound = failureOf<StaticWallpaperError>(service_.extractFrameImage(QUrl::fromLocalFile(missing)));
    ASSERT_TRUE(notFound);
    EXPECT_EQ(notFound->kind(), Kind::videoFileNotFound);
    // The description ends with the full path that was asked for.
    EXPECT_EQ(notFound->localizedDescription(), QStringLiteral("Video file not found at path: ") + missing);

    // Both files exist but yield no frame: a data file that is not a video, and a sound-only file.
    for (const QString& path : {TestPaths::dataFile(QStringLiteral("not-a-video.mp4")), clip(u"audio.m4a")}) {
        SCOPED_TRACE(qPrintable(path));
        const auto failure = failureOf<StaticWallpaperError>(service_.extractFrameImage(QUrl::fromLocalFile(path)));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), Kind::frameExtractionFailed);
    }
    // Failed extractions leave neither a picture nor a hidden temporary file in the pictures
    // folder.
    EXPECT_TRUE(QDir(StaticWallpaperService::folderPath()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(StaticWallpaperServiceTest, EveryScreenAndTheLoginWindowGetThePicture)
{
    waitForTask(service_.setStaticWallpaper(masterVideo(u"clip.mp4", QStringLiteral("42.mp4"))));
    const QString image = Paths::appCaches() + QStringLiteral("/StaticWallpaper/42_static.jpg");
    // One call per fake screen, in the order the screens were given.
    ASSERT_EQ(desktop_.calls().size(), 2);
    EXPECT_EQ(desktop_.calls()[0].screenName, QStringLiteral("Left"));
    EXPECT_EQ(desktop_.calls()[1].screenName, QStringLiteral("Right"));
    // The same still goes to the second screen and, below, into the login-window store.
    EXPECT_EQ(desktop_.calls()[1].imagePath, image);
    EXPECT_EQ(loginWindow_.string(StaticWallpaperService::kLoginWindowPictureKey), image);
}

// The stand-in's store is named for what it holds here; the picture an earlier version recorded
// under the first platform's domain name is still the login window's.
TEST_F(StaticWallpaperServiceTest, TheLoginWindowPictureOfAnEarlierVersionIsKept)
{
    // This path is only stored and read back as text. No file is opened at it.
    const QString picture = QStringLiteral("/home/user/.cache/Quorvelle/StaticWallpaper/1234_static.jpg");
    // Written through default storage under the former domain's name.
    UserDefaults(StaticWallpaperService::kFormerLoginWindowDomain).setString(StaticWallpaperService::kLoginWindowPictureKey, picture);
    // Constructed without an injected store, so the service opens its own login-window defaults
    // and must carry over the value written above.
    StaticWallpaperService onDisk;
    EXPECT_EQ(onDisk.loginWindowDefaults().string(StaticWallpaperService::kLoginWindowPictureKey), picture);
    EXPECT_EQ(QFileInfo(onDisk.loginWindowDefaults().filePath()).fileName(), QStringLiteral("login-window-picture.sqlite3"));
    // A marker named after the former database, with ".imported" added, is left beside it once its
    // values are taken.
    EXPECT_TRUE(QFile::exists(UserDefaults::databasePathOf(StaticWallpaperService::kFormerLoginWindowDomain) + QStringLiteral(".imported")));
}

TEST_F(StaticWallpaperServiceTest, ADisplaysRefusalIsReportedAndNothingMoreIsSet)
{
    // The first screen in order refuses, so the second is never reached.
    desktop_.refuse(QStringLiteral("Left"));

    const auto failure = failureOf<StaticWallpaperError>(service_.setStaticWallpaper(masterVideo(u"clip.mp4", QStringLiteral("42.mp4"))));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), Kind::wallpaperSettingFailed);
    EXPECT_TRUE(failure->localizedDescription().startsWith(QStringLiteral("Failed to set wallpaper: ")));
    EXPECT_EQ(desktop_.calls().size(), 1); // the first refusal ends the loop
    // The login-window key is written only after every screen accepts the picture.
    EXPECT_FALSE(loginWindow_.contains(StaticWallpaperService::kLoginWindowPictureKey));
}

} // namespace
