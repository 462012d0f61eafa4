/*
 * Tests that SignedUploadURLService adopts or drops a persisted upload URL, wallpaper key and
 * expiration date depending on the time left, and that a get reuses the pair or asks the backend.
 * They also check that a forced refresh always asks, that a failed refresh leaves nothing cached,
 * and that a pair on a refusing disk stays unsaved without being counted as the user's change. The
 * fixture counts "request-upload-url" requests to tell reuse from a fetch.
 */
#include "library/OwnFixture.h"

#include "backend/APIError.h"
#include "foundation/UserDefaults.h"
#include "library/SignedUploadURLService.h"
#include "support/RefusingVfs.h"

#include <cerrno>

namespace {

class SignedUploadURLServiceTest : public OwnFixture {
protected:
    std::unique_ptr<SignedUploadURLService> service()
    {
        // Each call builds a new service, which reads whatever persist() last wrote; the lambda
        // yields device_ when it is called.
        return std::make_unique<SignedUploadURLService>(defaults_, *api_, clock_, [this] { return device_; });
    }
    void persist(const QString& url, const QString& key, qint64 secondsLeft)
    {
        defaults_.setString(SignedUploadURLService::kUploadURLKey, url);
        defaults_.setString(SignedUploadURLService::kWallpaperKeyKey, key);
        // The expiry is relative to the fixture clock, so a secondsLeft of 0 stores exactly now.
        defaults_.setDate(SignedUploadURLService::kExpirationDateKey, clock_.now().addSecs(secondsLeft));
    }
    int addressRequests() { return requests(QStringLiteral("request-upload-url")); }
};

TEST_F(SignedUploadURLServiceTest, ReusesAPairOnlyWhileMoreThanHalfAMinuteRemains)
{
    // Seconds left at creation, whether the persisted pair is adopted, whether a get reuses it.
    const std::tuple<qint64, bool, bool> cases[] = {{31, true, true}, {30, true, false}, {1, true, false}, {0, false, false}};
    // Traced: at 31 s the pair is adopted and reused; at 30 s and 1 s it is adopted but fetched
    // again, so reuse needs strictly more than 30 s; at 0 s it is not adopted. Each pass persists
    // over the previous pass's result.
    for (const auto& [secondsLeft, adopted, reused] : cases) {
        persist(QStringLiteral("https://store.example/u/"), QStringLiteral("42"), secondsLeft);
        const auto signedURLs = service();
        EXPECT_EQ(signedURLs->wallpaperKey().has_value(), adopted) << secondsLeft;
        const int before = addressRequests();
        const auto pair = waitForTask(signedURLs->getSignedUploadURL());
        EXPECT_EQ(addressRequests() - before, reused ? 0 : 1) << secondsLeft;
        EXPECT_EQ(pair.wallpaperKey == QStringLiteral("42"), reused);
        // Whichever pair the get returned is the one the defaults now hold.
        EXPECT_EQ(defaults_.string(SignedUploadURLService::kWallpaperKeyKey), pair.wallpaperKey);
    }
}

TEST_F(SignedUploadURLServiceTest, ForceRefreshAsksAgainAndAFailureKeepsTheEmptyCache)
{
    persist(QStringLiteral("https://store.example/u/"), QStringLiteral("42"), 3600);
    const auto signedURLs = service();
    const auto fresh = waitForTask(signedURLs->forceRefresh());
    EXPECT_NE(fresh.wallpaperKey, QStringLiteral("42"));
    EXPECT_EQ(signedURLs->uploadURL(), fresh.uploadUrl);
    // The fresh pair's expiry lands 3600 s after the unchanged clock's now.
    EXPECT_EQ(defaults_.date(SignedUploadURLService::kExpirationDateKey), clock_.now().addSecs(3600));

    setFault(QStringLiteral("request-upload-url"), samplecatalogue::Fault{.status = 503});
    const auto error = failureOf<APIError>(signedURLs->forceRefresh());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode(), 503);
    // The 503 also clears the earlier fresh pair, in memory and in all three keys.
    EXPECT_FALSE(signedURLs->uploadURL());
    for (const QString& key : {SignedUploadURLService::kUploadURLKey, SignedUploadURLService::kWallpaperKeyKey,
             SignedUploadURLService::kExpirationDateKey})
        EXPECT_FALSE(defaults_.contains(key)) << key.toStdString();
    EXPECT_TRUE(log_.contains(QStringLiteral("❌ [SignedUploadURLService] HTTP status code: 503")));
}

// The pair the backend handed out is a cache of the program's: on a disk that refuses it, it waits
// and is tried again, but is never counted or told as a change of the user's.
TEST_F(SignedUploadURLServiceTest, AFetchedPairIsNeverAChangeOfTheUsers)
{
    const RefusingVfs::InUse refusing;
    UserDefaults onDisk(QStringLiteral("upload-tests"));
    SignedUploadURLService signedURLs(onDisk, *api_, clock_, [this] { return device_; });
    // Writes fail with ENOSPC from here, so the fetched pair stays pending.
    RefusingVfs::refuse(ENOSPC);
    waitForTask(signedURLs.getSignedUploadURL());
    EXPECT_TRUE(onDisk.hasUnsavedChanges()) << "the disk took the pair";
    // Pending, yet counted as zero changes and given no reason, so it is never reported as the
    // user's.
    EXPECT_EQ(onDisk.unsavedCount(), 0);
    EXPECT_TRUE(onDisk.unsavedReason().isEmpty()) << onDisk.unsavedReason().toStdString();
}

} // namespace
