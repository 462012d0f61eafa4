/*
 * Tests live photo resources: how a file type and extension are chosen from a URL or from leading
 * bytes, and how the manager retrieves a photo's files, stores them on disk and finds them again.
 * The retrieval tests use the fixture's server, with HEIC and MOV routes added, and count server
 * hits to tell fetches from cache hits. They also cover partial loss of cached files, forced
 * refresh, provider-backed resources and a failing fetch.
 */
#include "ManagerFixture.h"
#include "support/TaskWait.h"

#include "pictor/processing/BlackWhiteProcessor.h"
#include "pictor/processing/LivePhotoImageProcessor.h"
#include "pictor/retrieval/RawImageDataProvider.h"
#include "support/Eventually.h"
#include "support/FileBytes.h"

#include <httplib.h>

using namespace pictor;
using FileType = LivePhotoResource::FileType;

// The URL's extension decides the type case-insensitively; other types keep it lowercased, and a
// URL without one gives other with an empty string.
TEST(LivePhotoResourceTest, FileTypeComesFromTheUrlOrTheBytes)
{
    EXPECT_EQ(FileType::of(QUrl(QStringLiteral("https://h/IMG.MOV"))), FileType::mov());
    EXPECT_EQ(FileType::of(QUrl(QStringLiteral("https://h/photo.HEIC"))), FileType::heic());
    EXPECT_EQ(FileType::of(QUrl(QStringLiteral("https://h/a.JPG"))), FileType::other(QStringLiteral("jpg")));
    EXPECT_EQ(FileType::of(QUrl(QStringLiteral("https://h/a"))), FileType::other(QString()));

    struct Case {
        FileType type;
        QByteArray bytes;
        std::optional<QString> extension;
    };
    // Sixteen bytes each: a four-byte size, "ftyp", a four-letter brand, then padding.
    const QByteArray heic("\0\0\0\x18" "ftypheic....", 16), movie("\0\0\0\x14" "ftypqt  ....", 16);
    // heic and mov types give their own extension whatever the bytes; an other type with an
    // extension keeps it; an empty other reads the brand, so mp42, a cut at 11 bytes that loses
    // the brand's last letter, or no ftyp at all give nullopt.
    for (const Case& c : {Case{FileType::heic(), {}, QStringLiteral("heic")}, Case{FileType::mov(), {}, QStringLiteral("mov")},
                          Case{FileType::other(QStringLiteral("jpg")), heic, QStringLiteral("jpg")},
                          Case{FileType::other({}), heic, QStringLiteral("heic")}, Case{FileType::other({}), movie, QStringLiteral("mov")},
                          Case{FileType::other({}), QByteArray("\0\0\0\x18" "ftypmp42", 12), std::nullopt},
                          Case{FileType::other({}), heic.left(11), std::nullopt}, Case{FileType::other({}), QByteArray(16, 'x'), std::nullopt}})
        EXPECT_EQ(c.type.determinedFileExtension(c.bytes), c.extension) << c.bytes.toHex().toStdString();
}

class LivePhotoRetrievalTest : public ManagerFixture {
protected:
    void SetUp() override
    {
        ManagerFixture::SetUp();
        // Fixed bodies let the tests compare file contents and count hits per route.
        server.routes().Get("/IMG.HEIC", [](const httplib::Request&, httplib::Response& response) { response.set_content("heic bytes", "image/heic"); });
        server.routes().Get("/IMG.MOV", [](const httplib::Request&, httplib::Response& response) { response.set_content("movie bytes", "video/quicktime"); });
    }
    // The still image comes first and the movie second, matching the order of fileURLs.
    LivePhotoSource photo() const { return LivePhotoSource::fromURLs({server.url(QStringLiteral("/IMG.HEIC")), server.url(QStringLiteral("/IMG.MOV"))}); }
    LivePhotoLoadingInfoResult retrieve(const LivePhotoSource& source, const PictorManager::OptionList& options = std::nullopt)
    {
        // waitForTask returns the result, or throws the task's PictorError.
        return waitForTask(manager->retrieveLivePhoto(source, options));
    }
    static QByteArray read(const QUrl& file) { return readFile(file.toLocalFile()); }
};

TEST_F(LivePhotoRetrievalTest, FetchesWhatIsMissingAndFindsItAgain)
{
    // A source with no resources has nothing to fetch and reports disk.
    EXPECT_EQ(retrieve(LivePhotoSource()).cacheType, CacheType::disk);

    const LivePhotoLoadingInfoResult first = retrieve(photo());
    EXPECT_EQ(first.cacheType, CacheType::none);
    ASSERT_EQ(first.fileURLs.size(), 2);
    EXPECT_EQ(read(first.fileURLs[0]), "heic bytes");
    EXPECT_EQ(read(first.fileURLs[1]), "movie bytes");
    EXPECT_TRUE(first.fileURLs[0].path().endsWith(QStringLiteral(".heic")));
    EXPECT_EQ(first.data(), (QList<QByteArray>{"heic bytes", "movie bytes"}));
    EXPECT_EQ(first.fetchedFileURLs, first.fileURLs);

    const LivePhotoLoadingInfoResult second = retrieve(photo(), QList<PictorOptionsInfoItem>{PictorOptionsInfoItem::processor(
                                                                    std::make_shared<const BlackWhiteProcessor>())});
    EXPECT_EQ(second.cacheType, CacheType::disk);
    EXPECT_TRUE(second.data().isEmpty());
    EXPECT_EQ(second.fileURLs, first.fileURLs);
    EXPECT_EQ(server.hits("/IMG.HEIC"), 1);

    // One file gone: only it is fetched.
    cache->removeImage(photo().resources[1].dataSource().cacheKey(), LivePhotoImageProcessor().identifier(), QStringLiteral("mov"));
    // Waits until the file is really gone before retrieving again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(first.fileURLs[1].toLocalFile()); }, kHungMs));
    const LivePhotoLoadingInfoResult third = retrieve(photo());
    EXPECT_EQ(third.cacheType, CacheType::none);
    EXPECT_EQ(third.data(), QList<QByteArray>{"movie bytes"});
    EXPECT_EQ(third.fetchedFileURLs, QList<QUrl>{first.fileURLs[1]});
    EXPECT_EQ(server.hits("/IMG.HEIC"), 1);

    // forceRefresh fetches both again: HEIC's second hit and MOV's third, after the first and
    // partial fetches.
    retrieve(photo(), QList<PictorOptionsInfoItem>{PictorOptionsInfoItem::forceRefresh()});
    EXPECT_EQ(server.hits("/IMG.HEIC"), 2);
    EXPECT_EQ(server.hits("/IMG.MOV"), 3);
}

TEST_F(LivePhotoRetrievalTest, BytesOfUnknownTypeAreStoredWhereTheyAreFoundAgain)
{
    const QByteArray heic("\0\0\0\x18" "ftypheic....", 16);
    // Provider resources: one with HEIC signature bytes, one whose bytes match no signature.
    const LivePhotoSource source(QList<LivePhotoResource>{
        LivePhotoResource(Source::provider(std::make_shared<RawImageDataProvider>(heic, QStringLiteral("still")))),
        LivePhotoResource(Source::provider(std::make_shared<RawImageDataProvider>("no signature", QStringLiteral("unknown"))))});
    const LivePhotoLoadingInfoResult first = retrieve(source);
    EXPECT_TRUE(first.fileURLs[0].path().endsWith(QStringLiteral(".heic")));
    EXPECT_EQ(read(first.fileURLs[1]), "no signature");
    // The second retrieval finds both files at the same paths, including the one with no known
    // extension.
    const LivePhotoLoadingInfoResult second = retrieve(source);
    EXPECT_EQ(second.cacheType, CacheType::disk);
    EXPECT_EQ(second.fileURLs, first.fileURLs);
}

TEST_F(LivePhotoRetrievalTest, AFailedFetchFailsTheRetrieval)
{
    // Both resources are fetched; the 404 must make the whole retrieval throw.
    const LivePhotoSource source = LivePhotoSource::fromURLs({server.url(QStringLiteral("/slow.png")), server.url(QStringLiteral("/status/404"))});
    try {
        retrieve(source);
        // Reached only if retrieve did not throw.
        FAIL() << "no error";
    } catch (const PictorError& error) {
        EXPECT_EQ(error.reason(), PictorError::Reason::invalidHTTPStatusCode);
    }
}
