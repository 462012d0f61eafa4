/*
 * Checks the media the sample catalogue serves and draws: WebP posters, streamable MP4 masters
 * served whole or in byte ranges, and 404s for unknown assets without any drawing. It also checks
 * that concurrent first requests share one generation and that a key's thumbnail comes out
 * byte-identical each time it is drawn. Helpers build asset paths, list an MP4's top-level boxes,
 * ask ffprobe about a file and measure how sharp a picture's edges are. The last two cases build
 * their own fixture or MediaStore on a fresh temporary folder, so nothing is drawn before the test
 * looks.
 */
#include "RunningCatalogueTest.h"
#include "support/FileBytes.h"

#include <sample-catalogue/MediaStore.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace samplecatalogue;

namespace {
// A 1920×1080 wallpaper of the seed: the quickest master to draw.
constexpr qint64 kKey = 1718000000137;

// E.g. key 1718000000137 and "poster.webp" give /wallpaper/1718000000137/poster.webp.
std::string assetPath(qint64 key, const char* file)
{
    return "/wallpaper/" + std::to_string(key) + "/" + file;
}

// The order of the top-level boxes of an MP4 file; a streamable file has "moov" before "mdat".
QStringList topLevelBoxes(const std::string& bytes)
{
    QStringList boxes;
    size_t offset = 0;
    // Each box opens with a 4-byte big-endian size covering the whole box and a 4-character type;
    // e.g. 00 00 00 20 then ftyp give size 32 and name ftyp, and the next box starts 32 bytes
    // further on.
    while (offset + 8 <= bytes.size()) {
        const auto byte = [&](size_t i) { return quint64(quint8(bytes[offset + i])); };
        const quint64 size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        boxes << QString::fromLatin1(bytes.substr(offset + 4, 4).c_str());
        // A size below 8 cannot cover its own header, and 0 would never advance the offset, so the
        // walk stops after naming that box.
        if (size < 8)
            break;
        offset += size;
    }
    return boxes;
}

QString probe(const QString& file)
{
    QProcess ffprobe;
    // Asks for the first video stream's codec, size and pixel format, plus a frame count that
    // -count_frames gets by decoding every frame; default=nw=1 prints one key=value per line.
    ffprobe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                              QStringLiteral("v:0"), QStringLiteral("-count_frames"), QStringLiteral("-show_entries"),
                                              QStringLiteral("stream=codec_name,width,height,pix_fmt,nb_read_frames"),
                                              QStringLiteral("-of"), QStringLiteral("default=nw=1"), file});
    ffprobe.waitForFinished(60'000);
    // stderr is appended so ffprobe's own errors appear in a failing expectation's message.
    return QString::fromUtf8(ffprobe.readAllStandardOutput() + ffprobe.readAllStandardError());
}

class SampleCatalogueMediaTest : public RunningCatalogueTest {};
} // namespace

TEST_F(SampleCatalogueMediaTest, PosterIsWebp)
{
    const auto reply = client_.get(assetPath(kKey, "poster.webp"));
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200) << reply->body;
    EXPECT_EQ(reply->get_header_value("Content-Type"), "image/webp");
    // WebP is a RIFF container: bytes 0–3 read RIFF, 4–7 hold a size and 8–11 read WEBP; the size
    // check keeps both substr calls inside the body.
    ASSERT_GE(reply->body.size(), 12u);
    EXPECT_EQ(reply->body.substr(0, 4), "RIFF");
    EXPECT_EQ(reply->body.substr(8, 4), "WEBP");
}

TEST_F(SampleCatalogueMediaTest, MasterIsStreamableMp4ServedInRanges)
{
    const auto whole = client_.get(assetPath(kKey, "master.mp4"));
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->status, 200) << whole->body;
    EXPECT_EQ(whole->get_header_value("Content-Type"), "video/mp4");
    EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
    // Content-Length must match what arrived, so the whole file came in one reply.
    EXPECT_EQ(std::stoul(whole->get_header_value("Content-Length")), whole->body.size());
    const QStringList boxes = topLevelBoxes(whole->body);
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.first(), QStringLiteral("ftyp"));
    EXPECT_LT(boxes.indexOf(QStringLiteral("moov")), boxes.indexOf(QStringLiteral("mdat")));

    const std::string size = std::to_string(whole->body.size());
    // bytes=0-99 is inclusive, 100 bytes, answered 206 with a Content-Range naming the full size.
    const auto head = client_.get(assetPath(kKey, "master.mp4"), {{"Range", "bytes=0-99"}});
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 206);
    EXPECT_EQ(head->get_header_value("Content-Range"), "bytes 0-99/" + size);
    EXPECT_EQ(head->body, whole->body.substr(0, 100));

    // An end past the file is cut to the last byte, so the body is everything from offset 100 on.
    const auto tail = client_.get(assetPath(kKey, "master.mp4"), {{"Range", "bytes=100-99999999999"}});
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->status, 206);
    EXPECT_EQ(tail->body, whole->body.substr(100));

    const auto beyond = client_.get(assetPath(kKey, "master.mp4"), {{"Range", "bytes=" + size + "-"}});
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->status, 416);
    EXPECT_EQ(beyond->get_header_value("Content-Range"), "bytes */" + size);
}

TEST_F(SampleCatalogueMediaTest, UnknownAssetsAreNotFoundAndDrawNothing)
{
    // Key 42 is not in the seed and .mkv is no asset name; neither may start a drawing, so
    // generatedCount stays the same.
    const int before = server().media().generatedCount();
    EXPECT_EQ(client_.get(assetPath(42, "master.mp4"))->status, 404);
    EXPECT_EQ(client_.get(assetPath(kKey, "master.mkv"))->status, 404);
    EXPECT_EQ(server().media().generatedCount(), before);
}

// Concurrent first requests for one missing file share a single ffmpeg run.
TEST(SampleCatalogueLazyMediaTest, FirstRequestsDrawOnePlayableFileOnce)
{
    QTemporaryDir media;
    SampleCatalogue::Options options = SampleCatalogueFixture::testOptions();
    // A fresh temporary folder means preview.mp4 does not exist yet, so the first requests must
    // draw it.
    options.mediaFolder = media.path();
    SampleCatalogueFixture fixture(options);
    ASSERT_TRUE(fixture.isRunning());

    std::vector<std::string> bodies(4);
    std::vector<std::thread> clients;
    for (std::string& body : bodies) {
        // Each thread uses its own client; the 120 s read timeout leaves room for ffmpeg. A failed
        // reply leaves its body empty, which the checks below catch.
        clients.emplace_back([&fixture, &body] {
            CatalogueClient client(fixture.server());
            client.raw().set_read_timeout(120);
            if (const auto reply = client.get(assetPath(kKey, "preview.mp4")); reply && reply->status == 200)
                body = reply->body;
        });
    }
    for (std::thread& client : clients)
        client.join();
    // One generation for four requests, and all four bodies must be the one file it drew.
    EXPECT_EQ(fixture.server().media().generatedCount(), 1);
    ASSERT_FALSE(bodies.front().empty());
    for (const std::string& body : bodies)
        EXPECT_EQ(body, bodies.front());

    const QString file = media.filePath(QStringLiteral("served.mp4"));
    // The body is written out for ffprobe: it must be H.264, 360 high, yuv420p, with a decoded
    // frame count whose first digit is 1–9, i.e. not zero.
    ASSERT_TRUE(writeBytes(file, QByteArray::fromStdString(bodies.front())));
    const QString probed = probe(file);
    EXPECT_TRUE(probed.contains(QLatin1String("codec_name=h264"))) << probed.toStdString();
    EXPECT_TRUE(probed.contains(QLatin1String("height=360"))) << probed.toStdString();
    EXPECT_TRUE(probed.contains(QLatin1String("pix_fmt=yuv420p"))) << probed.toStdString();
    EXPECT_TRUE(probed.contains(QRegularExpression(QStringLiteral("nb_read_frames=[1-9]")))) << probed.toStdString();
}

// The largest step in lightness between two neighbouring pixels of a row: a caption's letters or
// a test pattern's bars have sharp edges, colour fields have none.
int sharpestEdge(const QImage& picture)
{
    int sharpest = 0;
    // qGray gives 0–255, so the result lies in 0–255; only horizontal neighbours are compared.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 1; x < picture.width(); ++x)
            sharpest = std::max(sharpest, std::abs(qGray(picture.pixel(x, y)) - qGray(picture.pixel(x - 1, y))));
    return sharpest;
}

// A key looks the same however often its media is drawn, so that a picture a test judges does not
// change when the media folder is made anew. One key for each of the four patterns, in each look;
// the look for people has neither caption nor test pattern.
TEST(SampleCatalogueRecipeTest, EveryPatternDrawsTheSameFileEachTime)
{
    // Two looks times four keys; keys ending in 136 to 139 give key % 4 of 0, 1, 2 and 3, the
    // number the failure message reports.
    for (const MediaRecipe::Look look : {MediaRecipe::Look::TestPattern, MediaRecipe::Look::Scenery}) {
        for (const qint64 key : {qint64(1718000000136), qint64(1718000000137), qint64(1718000000138), qint64(1718000000139)}) {
            SCOPED_TRACE(look == MediaRecipe::Look::Scenery ? "scenery" : "test pattern");
            const MediaRecipe::Source source{.key = key, .title = QStringLiteral("Same Each Time")};
            QByteArray drawn[2];
            // Each draw gets its own temporary folder and MediaStore, so the second cannot reuse
            // the first one's file and must draw again.
            for (QByteArray& bytes : drawn) {
                QTemporaryDir folder;
                MediaStore store(folder.path(), QStringLiteral("ffmpeg"), look);
                QString error;
                // store.file returns the drawn file's path and fills error on failure, which is
                // printed if the open fails.
                QFile file(store.file(source, MediaRecipe::Asset::Thumbnail, &error));
                ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << key << ": " << error.toStdString();
                bytes = file.readAll();
            }
            EXPECT_FALSE(drawn[0].isEmpty()) << key;
            EXPECT_EQ(drawn[0], drawn[1]) << "pattern " << key % 4 << " drew two different pictures";
            // Scenery must stay smooth, under 24 grey levels between neighbours, while the test
            // pattern's caption must make a step above 64.
            const int edge = sharpestEdge(QImage::fromData(drawn[0], "WEBP"));
            if (look == MediaRecipe::Look::Scenery)
                EXPECT_LT(edge, 24) << key;
            else
                EXPECT_GT(edge, 64) << key << ": the caption";
        }
    }
}
