/*
 * Tests VideoPlayer, which loads a clip URL and emits ready once its first frame is drawn at the
 * size given by setTargetSize(), then frameReady as further frames arrive. The cases read results
 * through currentFrame(), frameCount() and currentBuffer(). Nearly every step waits on a
 * QSignalSpy or QTest::qWaitFor bounded by kWaitMs, so a hung player fails the case instead of
 * blocking it. Remote cases serve the clip from a TestHttpsServer and set the extra certificate
 * authority through Shared<Config>::Override. Lifetime cases destroy players at odd moments and
 * check that threads and teardowns end.
 */
#include "platform/VideoPlayer.h"

#include "foundation/Config.h"
#include "foundation/Paths.h"
#include "foundation/Shared.h"
#include "platform/MpvLibrary.h"
#include "support/TestHttpsServer.h"

#include "VideoTestClips.h"
#include "platform/VideoFrameBuffer.h"
#include "support/Eventually.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace {

using namespace VideoTestClips;

// The bound for every wait on the player; a wait that passes it fails the case.
constexpr int kWaitMs = 15'000;

class VideoPlayerTest : public ::testing::Test {
protected:
    // Each fixture case starts at a 160x90 target at scale 1. That is half, in each direction, of
    // the 320x180 the hand-over cases call the clip's own size.
    VideoPlayerTest() { player.setTargetSize(QSize(160, 90), 1.0); }

    // Lets frames already on their way arrive, so a count read after it is settled.
    static void settle() { QTest::qWait(400); }

    // Fails the case unless exactly one ready arrives within kWaitMs. The spy exists before
    // load(), so an early ready is still counted.
    void playUntilReady(const QUrl& url)
    {
        QSignalSpy ready(&player, &VideoPlayer::ready);
        player.load(url);
        ASSERT_TRUE(ready.wait(kWaitMs));
        ASSERT_EQ(ready.size(), 1);
    }

    VideoPlayer player;
};

TEST_F(VideoPlayerTest, ReportsReadyWithTheClipsFirstFrame)
{
    QSignalSpy errors(&player, &VideoPlayer::error);
    // Before any load the player holds no frame at all.
    EXPECT_TRUE(player.currentFrame().isNull());
    playUntilReady(loop());

    EXPECT_TRUE(player.isReady());
    const QImage frame = player.currentFrame();
    // The frame takes the target size, not the clip's, in RGB32.
    ASSERT_EQ(frame.size(), QSize(160, 90));
    EXPECT_EQ(frame.format(), QImage::Format_RGB32);
    // The centre pixel is compared with the clip's colour within a tolerance, since decoding and
    // scaling shift colours slightly.
    EXPECT_TRUE(isNear(frame.pixelColor(80, 45), loopColour())) << frame.pixelColor(80, 45).name().toStdString();
    EXPECT_EQ(errors.size(), 0);
}

TEST_F(VideoPlayerTest, FramesAreOpaqueAtAnySize)
{
    // Scaled frames and frames at the video's own size take different conversions.
    playUntilReady(loop());
    // Two sizes differ from the clip's 320x180, and the last returns to the fixture's own 160x90.
    for (const QSize size : {QSize(320, 180), QSize(100, 100), QSize(160, 90)}) {
        QSignalSpy frames(&player, &VideoPlayer::frameReady);
        player.setTargetSize(size, 1.0);
        // First the frame must take the new size.
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.currentFrame().size() == size; }, kWaitMs));
        // Wait for a frame decoded after the switch, not a redraw of the old one.
        const quint64 decoded = player.frameCount();
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.frameCount() > decoded; }, kWaitMs));
        const QImage frame = player.currentFrame();
        // The first pixel, the centre and the last pixel of the last line cover both ends of every
        // line the conversion wrote.
        for (const QPoint at : {QPoint(0, 0), QPoint(size.width() / 2, size.height() / 2),
                                QPoint(size.width() - 1, size.height() - 1)}) {
            // Straight from the words, as Qt's blending reads them: the padding byte must be 0xff.
            const QRgb word = reinterpret_cast<const QRgb*>(frame.constScanLine(at.y()))[at.x()];
            // RGB32 words read 0xffRRGGBB, so the alpha seen here is the padding byte.
            EXPECT_EQ(qAlpha(word), 255) << size.width() << "x" << size.height();
            EXPECT_TRUE(isNear(QColor::fromRgb(word), loopColour())) << QColor::fromRgb(word).name().toStdString();
        }
    }
}

TEST_F(VideoPlayerTest, PausingStopsFramesAndResumingRestartsThem)
{
    playUntilReady(loop());
    QSignalSpy paused(&player, &VideoPlayer::pausedChanged);
    player.setPaused(true);
    // A second pause to the same state emits nothing; only the first changes it.
    player.setPaused(true);
    EXPECT_EQ(paused.size(), 1);
    // The first settle lets frames already decoded arrive. Only the count taken after it must then
    // hold through the second settle.
    settle();
    const quint64 pausedAt = player.frameCount();
    settle();
    EXPECT_EQ(player.frameCount(), pausedAt);

    QSignalSpy frames(&player, &VideoPlayer::frameReady);
    player.setPaused(false);
    // Resuming must bring at least one new frame.
    ASSERT_TRUE(frames.wait(kWaitMs));
    EXPECT_GT(player.frameCount(), pausedAt);
}

TEST_F(VideoPlayerTest, APausedFrameIsRedrawnAtANewSize)
{
    playUntilReady(loop());
    player.setPaused(true);
    settle();

    QSignalSpy frames(&player, &VideoPlayer::frameReady);
    // At scale 2.0 the image is 200x100 device pixels with a device pixel ratio of 2, so its
    // centre is at (100, 50).
    player.setTargetSize(QSize(100, 50), 2.0);
    ASSERT_TRUE(frames.wait(kWaitMs));
    const QImage frame = player.currentFrame();
    EXPECT_EQ(frame.size(), QSize(200, 100));
    EXPECT_EQ(frame.devicePixelRatio(), 2.0);
    EXPECT_TRUE(isNear(frame.pixelColor(100, 50), loopColour()));

    // Redrawn, not resumed.
    settle();
    const quint64 shown = player.frameCount();
    settle();
    EXPECT_EQ(player.frameCount(), shown);
}

TEST(VideoPlayerSizeTest, APausedPlayerSizedLateIsStillReady)
{
    // A hidden surface learns its size only when shown; its paused player decoded the first
    // frame before that and will not decode another.
    VideoPlayer player;
    // This player is made here, not by the fixture, so it has no target size when it loads,
    // paused.
    player.setPaused(true);
    QSignalSpy ready(&player, &VideoPlayer::ready);
    player.load(loop());
    QTest::qWait(400);
    // Without a size no ready comes, even after 400 ms.
    EXPECT_EQ(ready.size(), 0);
    player.setTargetSize(QSize(64, 36), 1.0);
    // Setting the size draws the kept first frame at 64x36, and only then is ready emitted.
    ASSERT_TRUE(ready.wait(kWaitMs));
    EXPECT_EQ(player.currentFrame().size(), QSize(64, 36));
}

TEST_F(VideoPlayerTest, ANewLoadWaitsForItsOwnFirstFrame)
{
    playUntilReady(loop());
    QSignalSpy errors(&player, &VideoPlayer::error);
    // The first of these fails, but it was replaced before it could: only the second counts.
    player.load(missing());
    // A new load clears readiness at once, before its own first frame.
    EXPECT_FALSE(player.isReady());
    playUntilReady(loop());
    settle();
    // Even after settling, the replaced load's error is never emitted.
    EXPECT_EQ(errors.size(), 0);
}

TEST(VideoPlayerFrameTest, AKeptFrameOutlivesThePlayer)
{
    auto other = std::make_unique<VideoPlayer>();
    other->setTargetSize(QSize(64, 36), 1.0);
    QSignalSpy ready(other.get(), &VideoPlayer::ready);
    other->load(loop());
    ASSERT_TRUE(ready.wait(kWaitMs));
    // The image shares the player's pixels, as the next line's check relies on.
    const QImage kept = other->currentFrame();
    other.reset();
    // The pixels stay alive as long as an image refers to them.
    EXPECT_TRUE(isNear(kept.pixelColor(32, 18), loopColour()));
}

// What handing frames to the window system whole relies on, at the clip's own size (no scaling)
// and scaled both ways: each frame is drawn straight into one of exactly two buffers, which take
// turns and are never replaced while the size holds, and the pixels drawn are those the buffer's
// memory file holds, which the X server reads.
struct HandOverSize {
    const char* name;
    QSize size;
};

class VideoPlayerHandOverTest : public ::testing::TestWithParam<HandOverSize> {};

TEST_P(VideoPlayerHandOverTest, FramesAlternateBetweenTwoBuffersSharedThroughTheirFile)
{
    const QSize size = GetParam().size;
    VideoPlayer player;
    player.setTargetSize(size, 1.0);
    QSignalSpy ready(&player, &VideoPlayer::ready);
    player.load(loop());
    ASSERT_TRUE(ready.wait(kWaitMs));

    // Raw addresses, compared only for identity, to count which buffers take turns.
    std::vector<const VideoFrameBuffer*> buffers;
    // Runs for each frameReady on the player's thread. With the player as context, the connection
    // ends with the player.
    QObject::connect(&player, &VideoPlayer::frameReady, &player, [&] {
        const std::shared_ptr<const VideoFrameBuffer> buffer = player.currentBuffer();
        const QImage frame = player.currentFrame();
        ASSERT_EQ(buffer->size(), size);
        // The frame's bits are the buffer's own memory, not a copy.
        EXPECT_EQ(frame.constBits(), buffer->pixels()) << "a copy of the drawn pixels";
        EXPECT_EQ(frame.bytesPerLine(), buffer->stride());
        QByteArray file(buffer->byteCount(), '\0');
        // Reads byteCount bytes from offset 0 of the buffer's file; a short read fails the case.
        ASSERT_EQ(pread(buffer->fileDescriptor(), file.data(), size_t(file.size()), 0), file.size());
        // The file holds byte for byte what the frame shows.
        EXPECT_EQ(std::memcmp(file.constData(), buffer->pixels(), size_t(file.size())), 0);
        buffers.push_back(buffer.get());
    });
    constexpr size_t kFrames = 8;
    // Eight frames give seven consecutive pairs to compare.
    ASSERT_TRUE(QTest::qWaitFor([&] { return buffers.size() >= kFrames; }, kWaitMs));

    for (size_t i = 1; i < buffers.size(); ++i)
        EXPECT_NE(buffers[i], buffers[i - 1]) << "frame " << i << " drawn over the one shown";
    // Exactly two distinct buffers across all eight frames, so none was replaced while the size
    // held.
    EXPECT_EQ(std::set<const VideoFrameBuffer*>(buffers.begin(), buffers.end()).size(), 2U);
}

INSTANTIATE_TEST_SUITE_P(Sizes, VideoPlayerHandOverTest,
                         ::testing::Values(HandOverSize{"OwnSize", QSize(320, 180)}, HandOverSize{"ScaledUp", QSize(640, 360)},
                                           HandOverSize{"ScaledDownOdd", QSize(101, 57)}),
                         [](const auto& test) { return std::string(test.param.name); });

struct BadVideo {
    const char* name;
    QUrl url;
};

class VideoPlayerFailureTest : public ::testing::TestWithParam<BadVideo> {};

TEST_P(VideoPlayerFailureTest, ReportsAnErrorAndNeverReady)
{
    VideoPlayer player;
    player.setTargetSize(QSize(64, 36), 1.0);
    QSignalSpy errors(&player, &VideoPlayer::error);
    QSignalSpy ready(&player, &VideoPlayer::ready);
    player.load(GetParam().url);
    ASSERT_TRUE(errors.wait(kWaitMs));
    // The first argument of the first error signal is the message.
    EXPECT_TRUE(errors.first().first().toString().startsWith(QStringLiteral("Could not play ")));
    EXPECT_EQ(ready.size(), 0);
    EXPECT_FALSE(player.isReady());
}

INSTANTIATE_TEST_SUITE_P(Videos, VideoPlayerFailureTest,
                         ::testing::Values(BadVideo{"MissingFile", missing()}, BadVideo{"NotAVideo", notAVideo()},
                                           BadVideo{"UnsupportedScheme", QUrl(QStringLiteral("ftp://example.com/a.mp4"))}),
                         [](const auto& test) { return std::string(test.param.name); });

// A preview read straight from the asset host, whose certificate the program may not trust.
struct RemoteVideo {
    const char* name;
    bool trustTheHostsAuthority; // the configured extra authority signed the host's certificate
    bool plays;
};

class VideoPlayerTrustTest : public ::testing::TestWithParam<RemoteVideo> {};

TEST_P(VideoPlayerTrustTest, PlaysOnlyFromAHostTheProgramTrusts)
{
    QTemporaryDir folder;
    // Paths point into a temporary folder for the life of the case.
    Paths::Override paths(folder.path());
    Config config;
    if (GetParam().trustTheHostsAuthority)
        config.caCertificateFile = TestHttpsServer::certificateFile();
    Shared<Config>::Override configGuard(config);
    QFile clip(loop().toLocalFile());
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    // The whole clip is held in memory and served as the response body.
    const std::string bytes = clip.readAll().toStdString();
    TestHttpsServer server;
    server.routes().Get("/previewhd.mp4", [&bytes](const httplib::Request&, httplib::Response& response) {
        response.set_content(bytes, "video/mp4");
    });
    server.start();

    VideoPlayer player;
    player.setTargetSize(QSize(64, 36), 1.0);
    QSignalSpy errors(&player, &VideoPlayer::error);
    QSignalSpy ready(&player, &VideoPlayer::ready);
    player.load(server.url(QStringLiteral("/previewhd.mp4")));
    // Waits for either outcome. The counts below then require exactly one of the two, never both.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty() || !ready.isEmpty(); }, kWaitMs));
    EXPECT_EQ(ready.size(), GetParam().plays ? 1 : 0);
    EXPECT_EQ(errors.size(), GetParam().plays ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Hosts, VideoPlayerTrustTest,
                         ::testing::Values(RemoteVideo{"ForeignCertificateIsRefused", false, false},
                                           RemoteVideo{"ConfiguredAuthorityIsTrusted", true, true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(VideoPlayerLibraryTest, OpensTheFirstNameThatLoadsAndNamesEachMissingOne)
{
    const QStringList names = MpvLibrary::libraryNames();
    ASSERT_FALSE(names.isEmpty());
    QString missing;
    // An absent name is put first, so openFirst must pass over it to a real one. If no name opens,
    // `missing` lists the names that failed.
    EXPECT_NE(MpvLibrary::openFirst(QStringList{QStringLiteral("libquorvelle-absent.so.9")} + names, &missing), nullptr)
        << "the version this build was made against: " << missing.toStdString();

    // With only absent names the result is null, and both names are reported.
    EXPECT_EQ(MpvLibrary::openFirst({QStringLiteral("libquorvelle-absent.so.9"), QStringLiteral("libquorvelle-gone.so.3")}, &missing), nullptr);
    EXPECT_TRUE(missing.contains(QStringLiteral("libquorvelle-absent.so.9")) && missing.contains(QStringLiteral("libquorvelle-gone.so.3")))
        << missing.toStdString();
}

TEST(VideoPlayerLifetimeTest, DestroyingAtAnyMomentIsClean)
{
    // Gone before mpv saw the command, after its first events, and while frames flow.
    for (int turns : {0, 1, 5, 50}) {
        auto player = std::make_unique<VideoPlayer>();
        player->setTargetSize(QSize(320, 180), 1.0);
        player->load(loop());
        // Each 2 ms wait lets queued events reach the player; with 0 turns it is destroyed
        // straight after load().
        for (int i = 0; i < turns; ++i)
            QTest::qWait(2);
        player.reset();
    }
    // A last wait delivers any event still queued for a destroyed player.
    QTest::qWait(50);
}

// Threads of the whole process.
int processThreads()
{
    // Linux lists one entry per thread under /proc/self/task.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

TEST(VideoPlayerLifetimeTest, PlayersLetGoTogetherLeaveNoThreadsBehind)
{
    const int before = processThreads();
    std::vector<std::unique_ptr<VideoPlayer>> players;
    for (int i = 0; i < 6; ++i) {
        players.push_back(std::make_unique<VideoPlayer>());
        players.back()->setTargetSize(QSize(64, 36), 1.0);
        players.back()->load(loop());
    }
    for (const auto& player : players)
        ASSERT_EVENTUALLY(player->isReady(), kWaitMs);
    // Six loading players must have started threads of their own.
    EXPECT_GT(processThreads(), before);
    // A page closing lets its players go at once; their teardowns leave no idle threads waiting.
    players.clear();
    // All six are destroyed together; the count must fall back to where it began.
    ASSERT_EVENTUALLY(processThreads() <= before, kHungMs) << processThreads() << " threads, " << before << " before";
}

TEST(VideoPlayerLifetimeTest, TheEndLearnsOfATeardownStillProbingAnEndlessStream)
{
    // A preview whose body never ends: libmpv probes what comes, and its end waits for the probe.
    QTemporaryDir folder;
    Paths::Override paths(folder.path());
    Config config;
    config.caCertificateFile = TestHttpsServer::certificateFile();
    Shared<Config>::Override configGuard(config);
    // Bytes written so far, read on the test thread while the server thread adds to them.
    std::atomic<qint64> sent = 0;
    std::atomic<bool> ending = false;
    TestHttpsServer server;
    server.routes().Get("/endless.mp4", [&](const httplib::Request&, httplib::Response& response) {
        // Each call writes 64 KiB. Returning false ends the body, either once `ending` is set or
        // when the write fails.
        response.set_chunked_content_provider("video/mp4", [&](size_t, httplib::DataSink& sink) {
            const std::string block(64 * 1024, ' ');
            if (ending || !sink.write(block.data(), block.size()))
                return false;
            sent += qint64(block.size());
            return true;
        });
    });
    server.start();

    auto player = std::make_unique<VideoPlayer>();
    player->setTargetSize(QSize(64, 36), 1.0);
    player->load(server.url(QStringLiteral("/endless.mp4")));
    // 2 << 20 is 2,097,152 bytes, that is 32 blocks, so libmpv is surely busy probing.
    ASSERT_EVENTUALLY(sent > (qint64(2) << 20), kWaitMs);
    // Destroyed while the stream still flows, so its teardown waits on the probe.
    player.reset();
    // With a zero wait, waitForTeardowns must report that a teardown is still running.
    EXPECT_FALSE(VideoPlayer::waitForTeardowns(0)) << "the end would take the teardown for done";
    ending = true;
    // Once the body ends, the probe returns and the teardown finishes.
    ASSERT_EVENTUALLY(VideoPlayer::waitForTeardowns(0), 60'000);
}

TEST(VideoPlayerLifetimeTest, DestroyingFromItsOwnErrorIsClean)
{
    // Made with new because it deletes itself; the QPointer turns null once it is gone.
    auto* player = new VideoPlayer;
    QPointer<VideoPlayer> watch(player);
    // Runs on the player's own thread, so the delete happens inside the error emission.
    QObject::connect(player, &VideoPlayer::error, player, [player] { delete player; });
    player->load(missing());
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, kWaitMs));
}

TEST(VideoPlayerLifetimeTest, APlayerWithoutAnEngineReportsErrors)
{
    // libmpv refuses to start under any numeric locale but "C" (or "C.UTF-8" by that name).
    if (!std::setlocale(LC_NUMERIC, "C.utf8"))
        GTEST_SKIP() << "no C.utf8 locale";
    VideoPlayer player;
    std::setlocale(LC_NUMERIC, "C");

    QSignalSpy errors(&player, &VideoPlayer::error);
    player.setTargetSize(QSize(64, 36), 1.0);
    player.setPaused(true);
    player.load(loop());
    ASSERT_TRUE(errors.wait(kWaitMs));
    // Loading without an engine reports an error instead of a frame.
    EXPECT_TRUE(errors.first().first().toString().contains(QStringLiteral("not available")));
    EXPECT_TRUE(player.currentFrame().isNull());
}

} // namespace
