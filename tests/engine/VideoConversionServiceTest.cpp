/*
 * Runs VideoConversionService on top of LockScreenFixture, which supplies folders_, catalogue_,
 * temp_, extension_ and manifestPath. A clip set made once per suite with ffmpeg provides
 * master.mp4, an H.264 picture with AAC sound joined by stream copy, and sound.m4a, which has no
 * picture. The tests cover converting a master into a per-key .mov, installing WebP thumbnails as
 * PNG, the error messages, the whole install with its progress steps and extension restart, and
 * consistency when a step hook throws after any file step. They also cover sweeping unfinished
 * files, running installs one after another, and dropping installs whose claimLockScreen token a
 * newer claim replaced.
 */
#include "EngineTestClips.h"
#include "LockScreenFixture.h"
#include "engine/ConversionError.h"
#include "engine/VideoConversionService.h"
#include "support/FileBytes.h"
#include "support/TaskWait.h"
#include "foundation/Log.h"
#include "platform/Http.h"
#include "platform/HttpError.h"
#include "platform/MediaTools.h"

#include <QImage>
#include <QImageReader>

namespace {

using samplecatalogue::Fault;

constexpr qint64 kKey = 1718000000285;
constexpr qint64 kOtherKey = 1718000000211;

class VideoConversionServiceTest : public LockScreenFixture {
protected:
    // master.mp4: H.264 with AAC sound, as the catalogue's masters are. sound.m4a: no picture.
    static void SetUpTestSuite()
    {
        // Unlike a lazy clip helper, all three clips are made up front when the suite starts.
        clips_ = new QTemporaryDir;
        EngineTestClips::makeClip(clip(u"picture.mp4"), QStringLiteral("320x180"), 2);
        EngineTestClips::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=duration=2"), QStringLiteral("-c:a"), QStringLiteral("aac"), clip(u"sound.m4a")});
        // -c copy joins the picture and sound streams into one file without re-encoding either.
        EngineTestClips::ffmpeg({QStringLiteral("-i"), clip(u"picture.mp4"), QStringLiteral("-i"), clip(u"sound.m4a"),
            QStringLiteral("-c"), QStringLiteral("copy"), clip(u"master.mp4")});
    }
    // std::exchange sets the pointer to null and hands the old folder to delete in one step.
    static void TearDownTestSuite() { delete std::exchange(clips_, nullptr); }
    static QString clip(QStringView name) { return clips_->filePath(name.toString()); }
    static QUrl clipUrl(QStringView name) { return QUrl::fromLocalFile(clip(name)); }

    QUrl thumbnailUrl(qint64 key)
    {
        return QUrl(catalogue_.server().baseUrl() + QStringLiteral("/wallpaper/%1/thumbnail.webp").arg(key));
    }
    QByteArray installedMovie() const { return readFile(folders_.installedMoviePath()); }
    QByteArray installedThumbnail() const { return readFile(folders_.installedThumbnailPath()); }
    // An earlier wallpaper, installed by hand.
    void installEarlierWallpaper() const
    {
        QDir().mkpath(folders_.videosFolder());
        QDir().mkpath(folders_.thumbnailsFolder());
        ASSERT_TRUE(writeBytes(folders_.installedMoviePath(), kEarlierMovie));
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(folders_.installedThumbnailPath(), "png"));
    }

    static inline const QByteArray kEarlierMovie = "the earlier movie";
    static inline QTemporaryDir* clips_ = nullptr;
    // Built from the fixture's folders_, which exist before this member.
    VideoConversionService service_{folders_};
};

TEST_F(VideoConversionServiceTest, ConvertsByCopyingTheStreamsAndReplacesAnEarlierMovie)
{
    LogCapture log;
    const QUrl movie = waitForTask(service_.convertToMOV(clipUrl(u"master.mp4"), kKey));
    // The converted movie's path is determined by the key alone.
    EXPECT_EQ(movie, QUrl::fromLocalFile(VideoConversionService::convertedMoviePath(kKey)));
    EXPECT_TRUE(service_.hasConvertedVideo(kKey));
    const MediaInfo info = MediaTools::shared().probe(movie.toLocalFile());
    // The H.264 codec name shows the stream was copied and not re-encoded.
    EXPECT_EQ(info.codecName, QStringLiteral("h264")) << "copied, not re-encoded";
    EXPECT_EQ(info.naturalSize, QSize(320, 180));
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 [VideoConversionService] Starting conversion: master.mp4 -> %1.mov").arg(kKey)));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ [VideoConversionService] Conversion complete: ") + movie.toLocalFile()));

    // A second conversion replaces it; a failed one keeps it.
    waitForTask(service_.convertToMOV(clipUrl(u"master.mp4"), kKey));
    const QByteArray converted = readFile(movie.toLocalFile());
    // A sound-only file fails, yet the .mov from the second conversion stays byte for byte, and
    // the conversions folder holds only that file.
    const auto failure = failureOf<ConversionError>(service_.convertToMOV(clipUrl(u"sound.m4a"), kKey));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->localizedDescription(), QStringLiteral("Video file has no video tracks"));
    EXPECT_EQ(readFile(movie.toLocalFile()), converted);
    EXPECT_EQ(QDir(VideoConversionService::conversionsFolder()).entryList(QDir::Files), QStringList{QStringLiteral("%1.mov").arg(kKey)});
    EXPECT_TRUE(log.contains(QStringLiteral("❌ [VideoConversionService] Conversion of %1 failed: Video file has no video tracks").arg(kKey)));
}

TEST_F(VideoConversionServiceTest, InstallsThePictureAsPngAndKeepsTheOldOneWhenTheReplyIsNoPicture)
{
    LogCapture log;
    waitForTask(service_.copyThumbnailToAerials(thumbnailUrl(kKey)));
    QImageReader reader(folders_.installedThumbnailPath());
    EXPECT_EQ(reader.format(), QByteArray("png"));
    EXPECT_FALSE(reader.read().isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("✅ [VideoConversionService] Downloaded, converted, and copied thumbnail (WebP→PNG) to "
                                            "Apple wallpaper thumbnails directory: ")
        + folders_.installedThumbnailPath()));

    const QByteArray installed = installedThumbnail();
    // A fault on the other key's thumbnail. Together with key 999, it gives two replies that must
    // fail to load as WebP.
    catalogue_.server().setFault(QStringLiteral("/wallpaper/%1/thumbnail.webp").arg(kOtherKey), Fault{0, 0, false, true, -1});
    for (const QUrl& url : {thumbnailUrl(999), thumbnailUrl(kOtherKey)}) {
        SCOPED_TRACE(url.toString().toStdString());
        const auto failure = failureOf<ConversionError>(service_.copyThumbnailToAerials(url));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->localizedDescription(), QStringLiteral("Video conversion failed: Failed to load WebP image"));
        // A failed thumbnail install leaves the installed PNG unchanged.
        EXPECT_EQ(installedThumbnail(), installed);
    }
}

TEST_F(VideoConversionServiceTest, AThumbnailWithoutEndFailsClearlyAndKeepsTheInstalledOne)
{
    waitForTask(service_.copyThumbnailToAerials(thumbnailUrl(kKey)));
    const QByteArray installed = installedThumbnail();
    // An endless reply never ends by itself. The service must stop at its size limit, and the
    // fixture confirms the reply was cut off.
    catalogue_.server().setFault(QStringLiteral("/wallpaper/%1/thumbnail.webp").arg(kOtherKey), Fault{.endless = true});
    const auto failure = failureOf<HttpError>(service_.copyThumbnailToAerials(thumbnailUrl(kOtherKey)));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->localizedDescription(), QStringLiteral("The reply is longer than the 32 MiB allowed."));
    EXPECT_EQ(installedThumbnail(), installed);
    EXPECT_TRUE(catalogue_.endlessRepliesCutOff());
}

TEST_F(VideoConversionServiceTest, InstallingAMovieThatWasNeverConvertedFails)
{
    LogCapture log;
    // kKey was never converted in this test, so no .mov exists for it.
    const auto failure = failureOf<ConversionError>(service_.copyMOVToAerials(kKey));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->localizedDescription(), QStringLiteral("Video conversion failed: MOV file not found for key: %1").arg(kKey));
    // Removing a conversion that does not exist logs nothing about a removal.
    service_.removeConvertedVideo(kKey);
    EXPECT_FALSE(log.contains(QStringLiteral("Removed")));
}

TEST_F(VideoConversionServiceTest, InstallsTheCataloguesWallpaperAndRestartsTheExtension)
{
    const QString master = temp_.file(QStringLiteral("master.mp4"));
    const QUrl masterUrl(catalogue_.server().baseUrl() + QStringLiteral("/wallpaper/%1/master.mp4").arg(kKey));
    // The master is downloaded to a local file first, because the install takes a local file URL.
    ASSERT_TRUE(waitForTask(Http::shared().download(QNetworkRequest(masterUrl), master, DownloadDurability::Cache)).isSuccess());
    // The extension process is started so the install can be seen to end it.
    QProcess& running = extension_.start();
    QList<double> progress;
    LogCapture log;
    waitForTask(service_.installLockScreenWallpaper(QUrl::fromLocalFile(master), kKey, thumbnailUrl(kKey),
        [&progress](double fraction) { progress.append(fraction); }));
    // Ten progress steps, in this order, ending at 1.0.
    EXPECT_EQ(progress, (QList<double>{0.1, 0.25, 0.35, 0.5, 0.6, 0.75, 0.85, 0.9, 0.95, 1.0}));
    EXPECT_TRUE(MediaTools::shared().probe(folders_.installedMoviePath()).hasVideoTrack);
    EXPECT_FALSE(QImage(folders_.installedThumbnailPath()).isNull());
    EXPECT_TRUE(DummyExtension::ended(running));
    // The intermediate .mov is removed once installed.
    EXPECT_FALSE(service_.hasConvertedVideo(kKey));
    EXPECT_TRUE(log.contains(QStringLiteral("🗑️ [VideoConversionService] Removed %1.mov").arg(kKey)));
    EXPECT_TRUE(QFile::exists(manifestPath())) << "the stand-in is seeded on first use";
}

// A crash between any two file steps leaves the earlier wallpaper or the new one, each whole.
TEST_F(VideoConversionServiceTest, StoppingAfterAnyFileStepLeavesAWholeWallpaper)
{
    int steps = 0;
    // A counting hook first measures how many file steps a full install takes.
    service_.setStepHook([&steps](const QString&) { ++steps; });
    waitForTask(service_.installLockScreenWallpaper(clipUrl(u"master.mp4"), kKey, thumbnailUrl(kKey)));
    const QByteArray newMovie = installedMovie();
    const QByteArray newThumbnail = installedThumbnail();
    ASSERT_EQ(steps, 7);

    // For each step from 1 to 7, a fresh install is stopped at that step by the hook throwing.
    for (int stop = 1; stop <= steps; ++stop) {
        SCOPED_TRACE(stop);
        // Each round starts from the earlier pair with no converted movie.
        service_.removeConvertedVideo(kKey);
        installEarlierWallpaper();
        const QByteArray earlierThumbnail = installedThumbnail();
        // The lambda is not mutable, so the counter lives behind a shared_ptr that the lambda can
        // increment. It starts from zero for each round.
        service_.setStepHook([step = std::make_shared<int>(0), stop](const QString& name) {
            if (++*step == stop)
                throw std::runtime_error(name.toStdString());
        });
        EXPECT_THROW(waitForTask(service_.installLockScreenWallpaper(clipUrl(u"master.mp4"), kKey, thumbnailUrl(kKey))),
            std::runtime_error);
        // The movie and the thumbnail always belong together.
        const bool earlierPair = installedMovie() == kEarlierMovie && installedThumbnail() == earlierThumbnail;
        const bool newPair = installedMovie() == newMovie && installedThumbnail() == newThumbnail;
        EXPECT_TRUE(earlierPair || newPair);
        for (const QString& folder : {folders_.videosFolder(), folders_.thumbnailsFolder()})
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1) << "only the installed file stays";
        // Any converted movie left behind holds the same bytes as the movie the full install put
        // in place.
        EXPECT_TRUE(!service_.hasConvertedVideo(kKey) || readFile(VideoConversionService::convertedMoviePath(kKey)) == newMovie);
    }
}

// What a crash mid-install leaves beside the installed files goes at the next launch.
TEST_F(VideoConversionServiceTest, UnfinishedFilesAreSweptAndInstalledOnesKept)
{
    installEarlierWallpaper();
    const QString manifestFolder = QFileInfo(manifestPath()).path();
    QDir().mkpath(manifestFolder);
    // One leftover beside the movie, one beside the thumbnail, and one beside the manifest.
    const QStringList unfinished{folders_.installedMoviePath() + QStringLiteral(".part"),
        folders_.installedThumbnailPath() + QStringLiteral(".previous.part"), manifestFolder + QStringLiteral("/entries.json.part")};
    for (const QString& path : unfinished)
        ASSERT_TRUE(writeBytes(path, {}));
    LogCapture log;
    folders_.removeUnfinishedFiles();
    for (const QString& path : unfinished)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    EXPECT_EQ(installedMovie(), kEarlierMovie);
    EXPECT_FALSE(QImage(folders_.installedThumbnailPath()).isNull());
    // One log line per removed leftover.
    EXPECT_EQ(log.lines().filter(QStringLiteral("🗑️ [AerialsFolders] Removed an unfinished file: ")).size(), 3);
}

TEST_F(VideoConversionServiceTest, InstallsTakeTurnsInTheOrderTheyCame)
{
    QStringList order;
    // Both installs are begun before either is waited on.
    auto first = service_.installLockScreenWallpaper(clipUrl(u"master.mp4"), kKey, thumbnailUrl(kKey),
        [&order](double fraction) { order.append(QStringLiteral("first %1").arg(fraction)); });
    auto second = service_.installLockScreenWallpaper(clipUrl(u"master.mp4"), kOtherKey, thumbnailUrl(kOtherKey),
        [&order](double fraction) { order.append(QStringLiteral("second %1").arg(fraction)); });
    waitForTask(std::move(first));
    waitForTask(std::move(second));
    // Ten progress steps each.
    ASSERT_EQ(order.size(), 20);
    // The first install's last step comes at index 9 and the second's first step at index 10, so
    // the second began only after the first finished.
    EXPECT_EQ(order.at(9), QStringLiteral("first 1"));
    EXPECT_EQ(order.at(10), QStringLiteral("second 0.1"));
    EXPECT_TRUE(QImageReader(folders_.installedThumbnailPath()).canRead());
}

// An install for a choice that a newer one replaced, before its turn or while its files were
// made, puts nothing in place: the earlier pair stays for the newer install to replace, and the
// converted movie stays for a later apply of the key. Both ways of installing hold to it.
TEST_F(VideoConversionServiceTest, AnInstallOfAReplacedChoicePutsNothingInPlace)
{
    struct Case {
        const char* name;
        bool whole; // installLockScreenWallpaper, else copyToAerials of a converted movie
        const char* claimedAt; // the step at which a newer choice claims the lock screen; "" before the install
    };
    // Whole installs are replaced before their turn, after conversion, or while staging. Copies of
    // an already converted movie are replaced before their turn or while staging.
    for (const Case& c : {Case{"whole, replaced before its turn", true, ""}, Case{"whole, replaced while converting", true, "movie converted"},
             Case{"whole, replaced while staging", true, "movie install staged"}, Case{"copy, replaced before its turn", false, ""},
             Case{"copy, replaced while staging", false, "thumbnail staged"}}) {
        SCOPED_TRACE(c.name);
        installEarlierWallpaper();
        const QByteArray earlierThumbnail = installedThumbnail();
        service_.removeConvertedVideo(kKey);
        if (!c.whole)
            waitForTask(service_.convertToMOV(clipUrl(u"master.mp4"), kKey));
        // The install gets this token. Any later claimLockScreen call makes it out of date.
        const quint64 claim = service_.claimLockScreen();
        // At the named step, the hook makes a newer claim mid-install.
        service_.setStepHook([this, &c](const QString& step) {
            if (step == QLatin1String(c.claimedAt))
                service_.claimLockScreen();
        });
        // An empty step name means the newer claim comes before the install starts.
        if (!c.claimedAt[0])
            service_.claimLockScreen();
        LogCapture log;
        const bool installed = c.whole
            ? waitForTask(service_.installLockScreenWallpaper(clipUrl(u"master.mp4"), kKey, thumbnailUrl(kKey), {}, claim))
            : waitForTask(service_.copyToAerials(kKey, thumbnailUrl(kKey), {}, claim));
        // The hook is cleared so later claims in this loop come only from the test itself.
        service_.setStepHook({});
        EXPECT_FALSE(installed);
        EXPECT_EQ(installedMovie(), kEarlierMovie);
        EXPECT_EQ(installedThumbnail(), earlierThumbnail);
        for (const QString& folder : {folders_.videosFolder(), folders_.thumbnailsFolder()})
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no staged file stays";
        // A whole install replaced before its turn never converted, so no .mov exists. One
        // replaced at or after conversion keeps its .mov. A copy keeps the .mov made above.
        EXPECT_EQ(service_.hasConvertedVideo(kKey), c.whole ? c.claimedAt[0] != 0 : true);
        EXPECT_TRUE(log.contains(QStringLiteral("ℹ️ [VideoConversionService] Lock-screen install of %1 dropped - a newer choice replaced it").arg(kKey)));
    }
    // The newest claim installs.
    const quint64 newest = service_.claimLockScreen();
    EXPECT_TRUE(waitForTask(service_.installLockScreenWallpaper(clipUrl(u"master.mp4"), kKey, thumbnailUrl(kKey), {}, newest)));
    EXPECT_NE(installedMovie(), kEarlierMovie);
}

} // namespace
