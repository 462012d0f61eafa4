/*
 * Hands out a signed upload URL and its wallpaper key. The current pair is reused while it has
 * more than kReuseMarginSeconds left; otherwise a new one is fetched from the API service. The
 * pair and its expiry live in members and in three defaults entries. The constructor reads the
 * entries back unless they have expired, and each successful fetch writes them again. setValues is
 * the only place the members change, and it signals only the URL or key that differs. forceRefresh
 * empties members and entries before fetching, so the fetch never reuses the old pair.
 */
#include "library/SignedUploadURLService.h"

#include "backend/APIError.h"
#include "backend/APIService.h"
#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/Shared.h"
#include "foundation/UserDefaults.h"
#include "library/UploadDeviceIdentifier.h"

#include <QPointer>

#include <typeinfo>

namespace {
const QString kType = QStringLiteral("SignedUploadURLService");

void log(const QString& emoji, const QString& message) { logLine(emoji, kType, message); }

// "2026-12-07 15:04:05 +0000", as the system describes a date.
QString describeDate(const QDateTime& date)
{
    // Converting to UTC first makes the appended " +0000" correct whatever the time zone of the
    // given date.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

// Names the error's kind. An HTTP error also carries its status code, so a 403 gives
// "httpError(statusCode: 403)".
QString caseName(const APIError& error)
{
    switch (error.kind()) {
    case APIError::Kind::HttpError: return QStringLiteral("httpError(statusCode: %1)").arg(error.statusCode());
    case APIError::Kind::NetworkError: return QStringLiteral("networkError");
    case APIError::Kind::DecodingError: return QStringLiteral("decodingError");
    case APIError::Kind::InvalidURL: return QStringLiteral("invalidURL");
    case APIError::Kind::InvalidResponse: return QStringLiteral("invalidResponse");
    case APIError::Kind::InvalidResponseFormat: return QStringLiteral("invalidResponseFormat");
    }
    // Reached only for a kind value outside the listed cases, which gives an empty name.
    return {};
}

// Rethrows the stored exception so its std::exception description can be read. With no underlying
// exception the result is an empty string.
QString underlyingDescription(const APIError& error)
{
    try {
        if (error.underlying())
            std::rethrow_exception(error.underlying());
    } catch (const std::exception& inner) {
        return describeError(inner);
    }
    return {};
}
} // namespace

// Wires the shared store, the shared API service and the system clock. The device identifier is
// read through a function, so it is asked for again on each fetch.
SignedUploadURLService::SignedUploadURLService(QObject* parent)
    : SignedUploadURLService(UserDefaults::standard(), APIService::shared(), Clock::system(),
          [] { return UploadDeviceIdentifier::value(); }, parent)
{
}

SignedUploadURLService::SignedUploadURLService(UserDefaults& defaults, APIService& api, const Clock& clock,
    std::function<QString()> deviceUUID, QObject* parent)
    : QObject(parent), defaults_(defaults), api_(api), clock_(clock), deviceUUID_(std::move(deviceUUID))
{
    // A cache of what the backend handed out, fetched again when missing: never a change of the
    // user's that a full disk could lose.
    for (const QString& key : {kUploadURLKey, kWallpaperKeyKey, kExpirationDateKey})
        defaults_.keepForItself(key);
    log(QStringLiteral("🔐"), QStringLiteral("Initialized"));
    // Runs last, after every dependency is set, because it reads the clock and may emit signals.
    loadFromCache();
}

SignedUploadURLService& SignedUploadURLService::shared() { return Shared<SignedUploadURLService>::instance(); }

qint64 SignedUploadURLService::secondsUntil(const QDateTime& date) const
{
    // Integer division truncates toward zero: 1999 ms left gives 1 s, and a date already past
    // gives a negative count.
    return clock_.now().msecsTo(date) / 1000;
}

void SignedUploadURLService::setValues(std::optional<QString> url, std::optional<QString> key, std::optional<QDateTime> expiry)
{
    // Both comparisons are made before assigning. The expiry has no signal of its own, so changing
    // only the expiry emits nothing.
    const bool urlChanged = url != uploadURL_;
    const bool keyChanged = key != wallpaperKey_;
    uploadURL_ = std::move(url);
    wallpaperKey_ = std::move(key);
    expirationDate_ = std::move(expiry);
    if (urlChanged)
        Q_EMIT uploadURLChanged();
    if (keyChanged)
        Q_EMIT wallpaperKeyChanged();
}

void SignedUploadURLService::loadFromCache()
{
    const std::optional<QDateTime> expiry = defaults_.date(kExpirationDateKey);
    // All three entries are needed. If any one is missing, the cache is ignored, though the
    // entries that are present stay in the store.
    if (!defaults_.contains(kUploadURLKey) || !defaults_.contains(kWallpaperKeyKey) || !expiry) {
        log(QStringLiteral("📁"), QStringLiteral("No cached upload URL found"));
        return;
    }
    // An expiry exactly equal to now counts as expired. No reuse margin applies here, so a pair
    // loaded with little time left is still refetched on the first request.
    if (*expiry <= clock_.now()) {
        log(QStringLiteral("⏰"), QStringLiteral("Cached upload URL has expired, will refetch on next request"));
        clearCache();
        return;
    }
    setValues(defaults_.string(kUploadURLKey), defaults_.string(kWallpaperKeyKey), expiry);
    log(QStringLiteral("✅"), QStringLiteral("Loaded cached upload URL - wallpaper_key: %1, expires in %2s")
                                 .arg(*wallpaperKey_).arg(secondsUntil(*expiry)));
}

void SignedUploadURLService::saveToCache(const QString& uploadURL, const QString& wallpaperKey, const QDateTime& expirationDate)
{
    defaults_.setString(kUploadURLKey, uploadURL);
    defaults_.setString(kWallpaperKeyKey, wallpaperKey);
    defaults_.setDate(kExpirationDateKey, expirationDate);
    log(QStringLiteral("💾"), QStringLiteral("Saved upload URL to cache - wallpaper_key: %1, expires at: %2")
                                 .arg(wallpaperKey, describeDate(expirationDate)));
}

void SignedUploadURLService::clearCache()
{
    defaults_.remove(kUploadURLKey);
    defaults_.remove(kWallpaperKeyKey);
    defaults_.remove(kExpirationDateKey);
    setValues(std::nullopt, std::nullopt, std::nullopt);
    log(QStringLiteral("🗑️"), QStringLiteral("Cleared cached upload URL"));
}

QCoro::Task<SignedUploadURLService::SignedUpload> SignedUploadURLService::getSignedUploadURL()
{
    // Milliseconds until expiry, or 0 without an expiry date, so a missing date always counts as
    // due.
    const auto msLeft = [this] { return expirationDate_ ? clock_.now().msecsTo(*expirationDate_) : 0; };
    // Reuse needs all three values and strictly more than the margin left. A pair with exactly
    // kReuseMarginSeconds left is fetched again.
    if (uploadURL_ && wallpaperKey_ && expirationDate_ && msLeft() > kReuseMarginSeconds * 1000) {
        log(QStringLiteral("✅"), QStringLiteral("Using cached upload URL - wallpaper_key: %1, expires in %2s")
                                     .arg(*wallpaperKey_).arg(secondsUntil(*expirationDate_)));
        co_return SignedUpload{*uploadURL_, *wallpaperKey_};
    }
    const QString fetching = QStringLiteral("🔄");
    log(fetching, QStringLiteral("===== Fetching new signed upload URL ====="));
    log(fetching, QStringLiteral("Current cached URL exists: ") + QLatin1String(uploadURL_ ? "true" : "false"));
    log(fetching, QStringLiteral("Current cached wallpaper key: ") + wallpaperKey_.value_or(QStringLiteral("none")));
    log(fetching, QStringLiteral("Expiration date: ")
            + (expirationDate_ ? describeDate(*expirationDate_) : QStringLiteral("none")));
    log(fetching, QStringLiteral("Is expired or expiring soon: ")
            + QLatin1String(!expirationDate_ || msLeft() <= kReuseMarginSeconds * 1000 ? "true" : "false"));
    const QString device = deviceUUID_();
    log(fetching, QStringLiteral("Device UUID: ") + device);
    log(fetching, QStringLiteral("Calling apiService.requestUploadURL(deviceUUID:)..."));
    // The coroutine may resume after the service is destroyed. The guard is checked after the
    // await, before any member is touched.
    QPointer<SignedUploadURLService> self(this);
    UploadURLResponse response;
    try {
        // A failure is logged in detail and rethrown unchanged. The members and the cache are left
        // as they were before the request.
        response = co_await api_.requestUploadURL(device);
    } catch (const std::exception& error) {
        logFailure(error);
        throw;
    }
    // If the service is gone, the fetched pair is still returned to the caller, but it is neither
    // kept nor cached.
    if (!self)
        co_return SignedUpload{response.uploadUrl, response.wallpaperKey};
    log(fetching, QStringLiteral("API call completed successfully"));
    // The expiry is counted from this clock's time at arrival: expiresIn of 3600 gives a time one
    // hour after the response came in.
    const QDateTime expiry = clock_.now().addSecs(response.expiresIn);
    // Members and signals are updated first, then the same values are written to the store.
    setValues(response.uploadUrl, response.wallpaperKey, expiry);
    log(QStringLiteral("✅"), QStringLiteral("Updated stored values on main thread"));
    saveToCache(response.uploadUrl, response.wallpaperKey, expiry);
    log(QStringLiteral("✅"), QStringLiteral("Successfully fetched new upload URL - wallpaper_key: %1, expires in %2s")
                                 .arg(response.wallpaperKey).arg(response.expiresIn));
    co_return SignedUpload{response.uploadUrl, response.wallpaperKey};
}

QCoro::Task<SignedUploadURLService::SignedUpload> SignedUploadURLService::forceRefresh()
{
    log(QStringLiteral("🔄"), QStringLiteral("Force refreshing signed upload URL..."));
    // Clearing signals the URL and key that were set and empties the members, so the reuse test in
    // getSignedUploadURL fails and a fetch follows.
    clearCache();
    co_return co_await getSignedUploadURL();
}

void SignedUploadURLService::logFailure(const std::exception& error) const
{
    const QString failed = QStringLiteral("❌");
    log(failed, QStringLiteral("===== Failed to fetch signed upload URL ====="));
    // Only API errors have a kind to report. Any other exception is logged with its typeid name,
    // whose form depends on the compiler's runtime.
    const auto* api = dynamic_cast<const APIError*>(&error);
    if (!api) {
        log(failed, QStringLiteral("Unexpected error type: ") + QString::fromLatin1(typeid(error).name()));
        log(failed, QStringLiteral("Error description: ") + describeError(error));
        return;
    }
    log(failed, QStringLiteral("API Error type: ") + caseName(*api));
    log(failed, QStringLiteral("Error description: ") + api->localizedDescription());
    // Adds the detail each kind carries: the status code for an HTTP error, and the wrapped
    // exception's description for a decoding or network error.
    switch (api->kind()) {
    case APIError::Kind::HttpError: log(failed, QStringLiteral("HTTP status code: %1").arg(api->statusCode())); break;
    case APIError::Kind::DecodingError: log(failed, QStringLiteral("Decoding error details: ") + underlyingDescription(*api)); break;
    case APIError::Kind::NetworkError: log(failed, QStringLiteral("Network error details: ") + underlyingDescription(*api)); break;
    default: log(failed, QStringLiteral("Other API error")); break;
    }
}
