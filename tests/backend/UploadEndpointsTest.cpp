/*
 * Tests the upload path against the sample catalogue server the fixture runs: asking for an upload
 * address, registering the wallpaper's metadata, sending the video file with
 * WallpaperFileUpload::send, and reading statuses back. Each fixture test works under a fresh
 * device id, and registeredUpload performs the first two steps so that a test can start from a key
 * the server already knows. setShape and setFault change the server's replies to reach the
 * decoding and error paths. The address building in fileURL and the UploadError texts are checked
 * without any server.
 */
#include "CatalogueClientTest.h"

#include "backend/APIError.h"
#include "backend/UploadError.h"
#include "backend/WallpaperFileUpload.h"
#include "foundation/JsonReader.h"
#include "platform/FileError.h"
#include "support/FileBytes.h"

#include <QFile>
#include <QUuid>

namespace {

class UploadEndpointsTest : public CatalogueClientTest {
protected:
    // The catalogue outlives the test: a device of its own keeps the uploads apart.
    const QString kDevice = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();

    // A stand-in video of `size` bytes in the temporary folder.
    QString videoFile(qsizetype size)
    {
        // Every call uses the same file name, so the file holds the size asked for by the latest
        // call.
        const QString path = temp_.file(QStringLiteral("upload.mp4"));
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only compile in functions
        // returning void.
        EXPECT_TRUE(writeBytes(path, QByteArray(size, 'v')));
        return path;
    }

    // Requests an address and registers it with the title "My Loop" and category 3, leaving the
    // key on the server as "pending upload" before any file is sent.
    UploadURLResponse registeredUpload()
    {
        const UploadURLResponse address = waitForTask(api_->requestUploadURL(kDevice));
        EXPECT_TRUE(waitForTask(api_->uploadWallpaper(kDevice, QStringLiteral("My Loop"), 3, address.wallpaperKey)));
        return address;
    }
};

// name becomes the test's suffix through the instantiation's name generator.
struct FileAddressCase {
    const char* name;
    const char* uploadUrl;
    const char* expected;
};

class FileAddressTest : public ::testing::TestWithParam<FileAddressCase> {};

TEST_P(FileAddressTest, AddsTheFileNameOnce)
{
    EXPECT_EQ(WallpaperFileUpload::fileURL(QString::fromLatin1(GetParam().uploadUrl), QStringLiteral("1900")),
        QUrl(QString::fromLatin1(GetParam().expected)));
}

// The cases cover a percent-encoded query ("x%2By" must not come back decoded), a folder missing
// its slash, an address that already names the file, and a bare host that gains "/1900.mp4".
INSTANTIATE_TEST_SUITE_P(Addresses, FileAddressTest,
    ::testing::Values(FileAddressCase{"folder", "https://s.example/u/abc/?sig=x%2By", "https://s.example/u/abc/1900.mp4?sig=x%2By"},
        FileAddressCase{"folderWithoutSlash", "https://s.example/u/abc?sig=1", "https://s.example/u/abc/1900.mp4?sig=1"},
        FileAddressCase{"alreadyTheFile", "https://s.example/u/1900.mp4?sig=1", "https://s.example/u/1900.mp4?sig=1"},
        FileAddressCase{"hostOnly", "https://s.example", "https://s.example/1900.mp4"}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace

// An empty string, plain text and a host with a space must each throw UploadError; if fileURL
// returns instead, ADD_FAILURE names the address that got through.
TEST(WallpaperFileUploadTest, RefusesAddressesThatDoNotParse)
{
    for (const QString& address : {QString(), QStringLiteral("not a url"), QStringLiteral("https://exa mple/x")}) {
        try {
            WallpaperFileUpload::fileURL(address, QStringLiteral("1"));
            ADD_FAILURE() << address.toStdString();
        } catch (const UploadError& error) {
            EXPECT_EQ(error.localizedDescription(), QStringLiteral("Invalid upload URL"));
        }
    }
    // The status code is embedded in the text.
    EXPECT_EQ(UploadError::uploadFailed(403).localizedDescription(), QStringLiteral("Upload failed with status code: 403"));
    EXPECT_EQ(UploadError::constructURLFailed().localizedDescription(), QStringLiteral("Failed to construct upload URL"));
    EXPECT_EQ(UploadError::invalidResponse().localizedDescription(), QStringLiteral("Invalid response"));
}

TEST_F(UploadEndpointsTest, AnUploadFromAddressToReview)
{
    const UploadURLResponse address = waitForTask(api_->requestUploadURL(kDevice));
    // The body is compared byte for byte, so key order and spacing in the JSON matter as well.
    EXPECT_EQ(lastRequest(QStringLiteral("request-upload-url")).body, QStringLiteral(R"({"device_uuid":"%1"})").arg(kDevice).toUtf8());
    EXPECT_EQ(address.expiresIn, 3600);

    EXPECT_TRUE(waitForTask(api_->uploadWallpaper(kDevice, QStringLiteral("My Loop"), 3, address.wallpaperKey)));
    const JsonReader metadata = JsonReader::parse(lastRequest(QStringLiteral("upload-wallpaper")).body);
    EXPECT_EQ(metadata.requiredInt64("category"), 3);
    EXPECT_EQ(metadata.requiredString("wallpaper_key"), address.wallpaperKey);
    EXPECT_EQ(metadata.requiredString("title"), QStringLiteral("My Loop"));
    // The status map is keyed by the numeric key, while the address carries the key as text, hence
    // toLongLong.
    EXPECT_EQ(waitForTask(api_->checkUploadStatus(kDevice)),
        (QHash<qint64, QString>{{address.wallpaperKey.toLongLong(), QStringLiteral("pending upload")}}));

    // 3 MiB plus 5 bytes, 3,145,733 in all: the last progress call must report the whole count,
    // the odd tail included.
    constexpr qsizetype kSize = 3 * 1024 * 1024 + 5;
    qint64 lastDone = 0;
    qint64 lastTotal = 0;
    // waitFor blocks until the transfer ends; the callback writes into captured locals, so only
    // the values from the final call remain.
    QCoro::waitFor(WallpaperFileUpload::send(address.uploadUrl, address.wallpaperKey, videoFile(kSize),
        [&](qint64 done, qint64 total) {
            lastDone = done;
            lastTotal = total;
        }));
    EXPECT_EQ(lastDone, kSize);
    EXPECT_EQ(lastTotal, kSize);
    const auto upload = server().uploads().upload(address.wallpaperKey.toLongLong());
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->fileBytes, kSize);

    // The PUT is looked up by the path fileURL builds from the same address and key that send was
    // given.
    const auto put = server().lastRequest(WallpaperFileUpload::fileURL(address.uploadUrl, address.wallpaperKey).path());
    ASSERT_TRUE(put);
    EXPECT_EQ(put->method, "PUT");
    EXPECT_EQ(put->header("content-type"), "video/mp4");
    // The file transfer must carry neither the API's authorization header nor an accept header.
    EXPECT_FALSE(put->headers.contains("authorization"));
    EXPECT_FALSE(put->headers.contains("accept"));

    // The status is changed on the server directly, and the next check must already see
    // "approved".
    server().uploads().setStatus(address.wallpaperKey.toLongLong(), QStringLiteral("approved"));
    EXPECT_EQ(waitForTask(api_->checkUploadStatus(kDevice)).value(address.wallpaperKey.toLongLong()), QStringLiteral("approved"));
}

TEST_F(UploadEndpointsTest, EveryAddressShapeReachesTheSameFile)
{
    // Each shape of address reply must still lead the 1000-byte file to the upload registered
    // under its key.
    for (const QString& shape : {QStringLiteral("folder"), QStringLiteral("folder-no-slash"), QStringLiteral("file")}) {
        setShape(QStringLiteral("request-upload-url"), shape);
        const UploadURLResponse address = registeredUpload();
        QCoro::waitFor(WallpaperFileUpload::send(address.uploadUrl, address.wallpaperKey, videoFile(1000)));
        EXPECT_EQ(server().uploads().upload(address.wallpaperKey.toLongLong())->fileBytes, 1000) << shape.toStdString();
    }
}

TEST_F(UploadEndpointsTest, RefusedTransferReportsTheStatus)
{
    const UploadURLResponse address = registeredUpload();
    // Spoiling the signature makes the server refuse the transfer, which must surface as
    // UploadError with status 403.
    const QString tampered = QString(address.uploadUrl).replace(QStringLiteral("signature="), QStringLiteral("signature=x"));
    const auto error = failureOf<UploadError>(WallpaperFileUpload::send(tampered, address.wallpaperKey, videoFile(10)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode(), 403);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Upload failed with status code: 403"));

    // A local file that cannot be read fails as FileError, not as an upload error.
    EXPECT_TRUE(failureOf<FileError>(WallpaperFileUpload::send(address.uploadUrl, address.wallpaperKey,
        temp_.file(QStringLiteral("missing.mp4")))));
}

TEST_F(UploadEndpointsTest, AddressReplyOfTheWrongShapeIsADecodingError)
{
    // A numeric key or a missing expiry in the reply must both be reported as DecodingError with
    // the decode prefix.
    for (const QString& shape : {QStringLiteral("numeric-key"), QStringLiteral("no-expiry")}) {
        setShape(QStringLiteral("request-upload-url"), shape);
        const auto error = failureOf<APIError>(api_->requestUploadURL(kDevice));
        ASSERT_TRUE(error) << shape.toStdString();
        EXPECT_EQ(error->kind(), APIError::Kind::DecodingError);
        EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Failed to decode response: ")));
    }
    setFault(QStringLiteral("request-upload-url"), samplecatalogue::Fault{500, 0, false, false, 1});
    const auto failed = failureOf<APIError>(api_->requestUploadURL(kDevice));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind(), APIError::Kind::HttpError);
}

TEST_F(UploadEndpointsTest, RegistrationStatuses)
{
    const UploadURLResponse address = registeredUpload();
    // Registering a key that is already registered must fail with 409.
    const auto again = failureOf<APIError>(api_->uploadWallpaper(kDevice, QStringLiteral("Again"), 3, address.wallpaperKey));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->statusCode(), 409);

    // Any 2xx counts, whatever the body says.
    const UploadURLResponse second = waitForTask(api_->requestUploadURL(kDevice));
    setFault(QStringLiteral("upload-wallpaper"), samplecatalogue::Fault{202, 0, false, false, 1});
    EXPECT_TRUE(waitForTask(api_->uploadWallpaper(kDevice, QStringLiteral("Other"), 3, second.wallpaperKey)));
}

// Two identical calls must make two requests, so the status call goes past any response cache; the
// device id with spaces, "&" and "+" must arrive as one unchanged query value, so it has to be
// escaped.
TEST_F(UploadEndpointsTest, StatusCallIsNeverCachedAndEscapesTheDevice)
{
    const QString oddDevice = QStringLiteral("my device & co+1");
    EXPECT_TRUE(waitForTask(api_->checkUploadStatus(oddDevice)).isEmpty());
    EXPECT_TRUE(waitForTask(api_->checkUploadStatus(oddDevice)).isEmpty());
    EXPECT_EQ(requests(QStringLiteral("check-upload-status")), 2);
    EXPECT_EQ(lastRequest(QStringLiteral("check-upload-status")).query,
        (QList<std::pair<QString, QString>>{{QStringLiteral("device_uuid"), oddDevice}}));
}

TEST_F(UploadEndpointsTest, StatusReplies)
{
    const UploadURLResponse first = registeredUpload();
    const UploadURLResponse second = registeredUpload();
    // With keys repeated in the reply, the map still holds each wallpaper once, both "pending
    // upload".
    setShape(QStringLiteral("check-upload-status"), QStringLiteral("repeated-key"));
    const QHash<qint64, QString> statuses = waitForTask(api_->checkUploadStatus(kDevice));
    EXPECT_EQ(statuses, (QHash<qint64, QString>{{first.wallpaperKey.toLongLong(), QStringLiteral("pending upload")},
                            {second.wallpaperKey.toLongLong(), QStringLiteral("pending upload")}}));

    setShape(QStringLiteral("check-upload-status"), QStringLiteral("text-key"));
    // A key given as text makes the whole status call fail with JsonError.
    EXPECT_TRUE(failureOf<JsonError>(api_->checkUploadStatus(kDevice)));
}
