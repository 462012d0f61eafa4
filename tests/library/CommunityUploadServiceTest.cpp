/*
 * Tests the community upload path against the fixture's sample catalogue. A pending video is
 * submitted with a title and category, an upload URL is requested, the file is transferred, and
 * the upload is registered, added to the custom store and announced on a toast. The fixture wires
 * one NotificationManager, PendingUploadService and SignedUploadURLService into a
 * CommunityUploadService, and it records every progress value the toast shows. Each test calls
 * submit and then checks the catalogue's registered uploads, the custom store, the pending file,
 * the log and the toast.
 */
#include "library/OwnFixture.h"

#include "library/CommunityUploadService.h"
#include "library/PendingUploadService.h"
#include "library/SignedUploadURLService.h"
#include "state/NotificationManager.h"
#include "support/Eventually.h"
#include "support/ImmediateDelays.h"

#include <QSignalSpy>

namespace {

class CommunityUploadServiceTest : public OwnFixture {
protected:
    CommunityUploadServiceTest()
    {
        // The progress hook is connected before any submit so that the first update is caught.
        // Each test then starts with a copy of a clip as the pending file.
        connect();
        pending_.setPendingFilePath(copyOf(Clip::Uhd, QStringLiteral("night-drive.mp4")));
    }
    void connect()
    {
        // Each progressChanged appends the toast's current value, so progress_ holds the whole
        // sequence the bar showed. The first test requires it to be sorted and to end at 1.0.
        QObject::connect(&toast_, &NotificationManager::progressChanged, [this] { progress_.append(toast_.progress()); });
    }
    // Submits and waits for the outcome.
    bool upload(const QString& title = QStringLiteral("  night drive  "))
    {
        // The spy exists before submit, so a finish emitted during submit is still caught.
        QSignalSpy finished(&uploads_, &CommunityUploadService::submissionFinished);
        // The default title has spaces around it, and the first test expects the catalogue to hold
        // "night drive", so the service trims it.
        EXPECT_TRUE(uploads_.submit(title, kCategory));
        EXPECT_TRUE(finished.wait(30'000));
        // The toast's updates land a turn or two later.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::sendPostedEvents();
        // The second argument of submissionFinished is the outcome. An empty spy, as after a
        // timeout, counts as failure instead of indexing an empty list.
        return !finished.isEmpty() && finished.first().at(1).toBool();
    }
    int puts() const
    {
        int count = 0;
        // Counts registered uploads with fileBytes of zero or more; the fault test reads this as
        // transfers that reached the catalogue.
        for (const auto& upload : catalogue_.server().uploads().registered(device_))
            count += upload.fileBytes >= 0;
        return count;
    }

    // The category's text "City" ends up on the stored wallpaper, and its number 2 is what the
    // catalogue records.
    const CategoryItem kCategory{QStringLiteral("City"), 2, std::nullopt};
    NotificationManager toast_;
    PendingUploadService pending_;
    // Both services call these lambdas to get device_, so they see its value at the time of each
    // call.
    SignedUploadURLService signedURLs_{defaults_, *api_, clock_, [this] { return device_; }};
    CommunityUploadService uploads_{{signedURLs_, pending_, *api_, Http::shared(), toast_, store_, media_, [this] { return device_; }}};
    QList<double> progress_;
};

TEST_F(CommunityUploadServiceTest, VideoReachesTheCatalogueAndStaysAmongOwnWallpapers)
{
    // The path is read before uploading because a successful upload clears the pending file, as
    // the check below confirms.
    const QString file = *pending_.pendingFilePath();
    ASSERT_TRUE(upload());
    const auto uploads = catalogue_.server().uploads().registered(device_);
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads[0].title, QStringLiteral("night drive"));
    EXPECT_EQ(uploads[0].category, 2);
    EXPECT_EQ(uploads[0].fileBytes, QFileInfo(file).size());
    EXPECT_EQ(uploads[0].status, QStringLiteral("in review"));
    EXPECT_EQ(store_.customOrder(), QList<qint64>{uploads[0].key});
    EXPECT_EQ(store_.customWallpapers().value(uploads[0].key).category, QStringLiteral("City"));
    EXPECT_FALSE(pending_.pendingFilePath());
    EXPECT_EQ(toast_.message(), QStringLiteral("Upload successful!"));
    EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end())) << "the bar never moves back";
    EXPECT_EQ(progress_.last(), 1.0);
}

TEST_F(CommunityUploadServiceTest, KeyThatNamesNoFileFailsBeforeAnythingIsSent)
{
    // The URL request is answered with a key the parser rejects. The upload must fail before
    // registering, so the upload-wallpaper count must not grow, and the file stays pending.
    setShape(QStringLiteral("request-upload-url"), QStringLiteral("letters-key"));
    const int registrations = requests(QStringLiteral("upload-wallpaper"));
    EXPECT_FALSE(upload());
    EXPECT_EQ(requests(QStringLiteral("upload-wallpaper")), registrations);
    EXPECT_TRUE(log_.contains(QStringLiteral("❌ [FullScreenView] Failed to submit form: Invalid wallpaper key format")));
    EXPECT_EQ(toast_.message(), QStringLiteral("Upload failed"));
    EXPECT_TRUE(pending_.pendingFilePath()) << "the user may try again";
}

TEST_F(CommunityUploadServiceTest, RefusedOrCutTransfersFailAndKeepNothing)
{
    // Each of the three faults hits the transfer path: a 403, a 500 and a reply cut short. Only
    // the cut reply's bytes are counted by puts, yet that upload still fails, and no record or
    // video is kept locally.
    for (const samplecatalogue::Fault& fault : {samplecatalogue::Fault{.status = 403}, samplecatalogue::Fault{.status = 500},
             samplecatalogue::Fault{.cutShort = true}}) {
        catalogue_.server().setFault(QStringLiteral("/uploads/"), fault);
        EXPECT_FALSE(upload());
        EXPECT_TRUE(log_.contains(QStringLiteral("❌ [FullScreenView] Failed to upload file: ")));
    }
    EXPECT_EQ(puts(), 1) << "only the transfer whose reply was cut reached the catalogue";
    EXPECT_TRUE(store_.orderedCustomWallpapers().isEmpty());
    EXPECT_TRUE(QDir(store_.folderPath()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(pending_.pendingFilePath());
}

// A toast shown while the upload runs (a personal-use import's, with its Stop) is left alone by
// every later step of the upload, its end and its hide included; once that toast hides, the
// upload's comes back and tells its end.
TEST_F(CommunityUploadServiceTest, AToastShownDuringTheUploadTakesItsTurnFirst)
{
    // A separate toast with immediate delays, so its hides and re-shows happen without waiting.
    NotificationManager toast(immediateDelays());
    CommunityUploadService uploads{{signedURLs_, pending_, *api_, Http::shared(), toast, store_, media_, [this] { return device_; }}};
    bool stopped = false;
    QStringList messages;
    // When the service reports the URL request step, another toast is shown with progress 0.25 and
    // its own cancel action. From then on every message change is recorded, and the test expects
    // none, because the upload must leave that toast alone.
    QObject::connect(&uploads, &CommunityUploadService::submissionProgress, &toast, [&](int, const QString& step) {
        if (step != QStringLiteral("Requesting upload URL..."))
            return;
        const NotificationManager::Ticket import = toast.show(QStringLiteral("Adding Video"), QStringLiteral("Copying…"), QImage(), 0.25, true);
        toast.setCancelAction(import, [&stopped] { stopped = true; });
        QObject::connect(&toast, &NotificationManager::messageChanged, &toast, [&] { messages.append(toast.message()); });
    });
    QSignalSpy finished(&uploads, &CommunityUploadService::submissionFinished);
    ASSERT_TRUE(uploads.submit(QStringLiteral("Night Drive"), kCategory));
    ASSERT_TRUE(finished.wait(30'000));
    ASSERT_TRUE(finished.first().at(1).toBool());
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_TRUE(toast.isPresented());
    EXPECT_EQ(toast.message(), QStringLiteral("Copying…"));
    EXPECT_EQ(toast.progress(), 0.25);
    // Cancelling runs the import's action, which shows the upload never replaced it.
    toast.cancel();
    EXPECT_TRUE(stopped) << "the Stop is still the import's";

    QStringList shown;
    QObject::connect(&toast, &NotificationManager::isPresentedChanged, &toast, [&] {
        shown.append(toast.isPresented() ? toast.message() + QStringLiteral(" shown") : QStringLiteral("hidden"));
    });
    // Hiding the import's toast lets the upload's pending success message appear and hide again,
    // giving exactly three transitions.
    toast.hide(0);
    ASSERT_EVENTUALLY(shown.size() == 3, kHungMs) << shown.join(u'|').toStdString();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("hidden"), QStringLiteral("Upload successful! shown"), QStringLiteral("hidden")}));
}

TEST_F(CommunityUploadServiceTest, NothingStartsWithoutAFileOrATitle)
{
    // A title of only whitespace is refused, and so is a missing pending file; neither shows a
    // toast.
    EXPECT_FALSE(uploads_.submit(QStringLiteral(" \n "), kCategory));
    pending_.setPendingFilePath(std::nullopt);
    EXPECT_FALSE(uploads_.submit(QStringLiteral("Night Drive"), kCategory));
    EXPECT_FALSE(toast_.isPresented());
    // Leading zeros and a sign are accepted, so "000123" gives 123 and "+7" gives 7. Trailing
    // letters and empty text give no key, and so do twenty nines, which exceed the largest qint64.
    const std::pair<const char*, std::optional<qint64>> keys[] = {
        {"000123", 123}, {"+7", 7}, {"-4242", -4242}, {"12a", std::nullopt}, {"", std::nullopt}, {"99999999999999999999", std::nullopt}};
    for (const auto& [text, key] : keys)
        EXPECT_EQ(CommunityUploadService::parseWallpaperKey(QString::fromLatin1(text)), key) << text;
}

} // namespace
