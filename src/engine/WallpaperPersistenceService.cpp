/*
 * Persists wallpaper choices in the settings store. The home-screen choice is three plain values:
 * key, screen type and master URL. Each display's choice is its own row under one list key, as
 * JSON keyed by the display's persistence ID. An older layout kept all displays in one JSON
 * document under that same key; every per-monitor read or change first goes through
 * perMonitorRows, which moves that document into rows, so the move always happens before any row
 * is changed. Saves are logged with whether the store took them, and whether it took them into its
 * file, a recovery copy or memory alone.
 */
#include "engine/WallpaperPersistenceService.h"

#include "foundation/AppError.h"
#include "foundation/JsonReader.h"
#include "foundation/JsonWriter.h"
#include "foundation/Log.h"
#include "foundation/Shared.h"
#include "foundation/UserDefaults.h"

#include <QSet>

#include <cmath>
#include <limits>

namespace {
const QString kType = QStringLiteral("WallpaperPersistenceService");

// The store's getters hand back their fallback for a value of another type, so a value that
// ignores two different fallbacks is of the asked type.
std::optional<qint64> storedInteger(const UserDefaults& defaults, const QString& key)
{
    // A stored 0 reads as 0 with both fallbacks, so it passes. A string such as "abc" reads as 0
    // and then as 1, so it is no integer and falls through to nullopt.
    const qint64 value = defaults.integer(key, 0);
    if (value != 0 || defaults.integer(key, 1) == 0)
        return value;
    return std::nullopt;
}

// A key written as any number is read as a whole number, cut toward zero; a value no 64-bit
// integer can hold is no key.
std::optional<qint64> storedKey(const UserDefaults& defaults, const QString& key)
{
    if (const auto integer = storedInteger(defaults, key))
        return integer;
    // The NaN fallback marks "not a number at all", since no stored number compares as NaN here.
    const double number = defaults.doubleValue(key, std::numeric_limits<double>::quiet_NaN());
    // 2^63 itself is out of range, but -2^63 fits qint64, hence >= above and < below. The cast
    // cuts toward zero: 3.9 gives 3 and -3.9 gives -3.
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (std::isnan(number) || number >= kLimit || number < -kLimit)
        return std::nullopt;
    return static_cast<qint64>(number);
}
} // namespace

WallpaperPersistenceService::WallpaperPersistenceService(QObject* parent)
    : WallpaperPersistenceService(UserDefaults::standard(), parent)
{
}

WallpaperPersistenceService::WallpaperPersistenceService(UserDefaults& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults)
{
    // A quit that loses a display's choice tells it as one.
    defaults_.nameList(kPerMonitorKey, tr("displays' wallpapers"));
    connect(&defaults_, &UserDefaults::fileRead, this, &WallpaperPersistenceService::readLate);
}

WallpaperPersistenceService& WallpaperPersistenceService::shared()
{
    return Shared<WallpaperPersistenceService>::instance();
}

std::optional<QUrl> WallpaperPersistenceService::storedUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    // Empty text is checked on its own, so an absent string never becomes a URL.
    if (text.isEmpty() || !url.isValid())
        return std::nullopt;
    return url;
}

void WallpaperPersistenceService::saveWallpaper(qint64 key, const QUrl& masterUrl)
{
    // Each value is committed once set.
    defaults_.setInteger(kWallpaperKeyKey, key);
    // Every save records the home screen as its screen type.
    defaults_.setString(kWallpaperScreenKey, rawValue(WallpaperScreenType::homeScreen));
    defaults_.setString(kWallpaperMasterUrlKey, masterUrl.toString(QUrl::FullyEncoded));
    // A store in memory alone takes every commit; that what it holds is in no file, logSaved tells.
    logSaved(!defaults_.hasUnsavedChanges() || !defaults_.keepsOnDisk(), QStringLiteral("wallpaper"),
        QStringLiteral("key=") + QString::number(key) + QStringLiteral(", screen=") + rawValue(WallpaperScreenType::homeScreen));
}

std::optional<WallpaperPersistenceService::SavedWallpaper> WallpaperPersistenceService::loadSavedWallpaper() const
{
    // Only a missing key is logged. A key, screen or URL that is present but unreadable makes the
    // load return nothing without a word.
    if (!defaults_.contains(kWallpaperKeyKey)) {
        log(QStringLiteral("ℹ️"), QStringLiteral("No saved wallpaper found"));
        return std::nullopt;
    }
    const auto key = storedKey(defaults_, kWallpaperKeyKey);
    if (!key)
        return std::nullopt;
    // A missing screen value counts as the home screen; a value that names no known screen type
    // makes the whole saved wallpaper unreadable.
    const auto screen = wallpaperScreenType(defaults_.string(kWallpaperScreenKey, rawValue(WallpaperScreenType::homeScreen)));
    if (!screen)
        return std::nullopt;
    const auto masterUrl = storedUrl(defaults_.string(kWallpaperMasterUrlKey));
    if (!masterUrl)
        return std::nullopt;
    log(QStringLiteral("📖"), QStringLiteral("Loaded wallpaper: key=") + QString::number(*key) + QStringLiteral(", screen=")
            + rawValue(*screen));
    return SavedWallpaper{*key, *screen, *masterUrl};
}

void WallpaperPersistenceService::clearSavedWallpaper()
{
    defaults_.remove(kWallpaperKeyKey);
    defaults_.remove(kWallpaperScreenKey);
    defaults_.remove(kWallpaperMasterUrlKey);
    log(QStringLiteral("🗑️"), QStringLiteral("Cleared saved wallpaper"));
}

QList<StoredRow> WallpaperPersistenceService::perMonitorRows() const
{
    QList<StoredRow> rows = defaults_.rows(kPerMonitorKey);
    // Without the legacy document, the rows are the whole list.
    if (!defaults_.contains(kPerMonitorKey))
        return rows;
    // Earlier versions kept every display's record in one document: each becomes its row, unless
    // its display has a row already (chosen while the database could not be opened).
    QJsonObject document;
    try {
        const JsonReader stored = JsonReader::parse(defaults_.data(kPerMonitorKey));
        if (!stored.value().isObject())
            stored.fail(QStringLiteral("expected an object"));
        document = stored.value().toObject();
    } catch (const AppError& error) {
        log(QStringLiteral("⚠️"), QStringLiteral("Unreadable earlier per-monitor wallpapers, kept as they are: ") + error.localizedDescription());
        return rows;
    }
    QSet<QString> displays;
    for (const StoredRow& row : std::as_const(rows))
        displays.insert(row.key);
    QList<StoredRow> earlier;
    // A display that already has a row keeps it over the legacy record. With row "A" and a
    // document holding A and B, only B is moved, and the result is A's row plus B.
    for (auto it = document.constBegin(); it != document.constEnd(); ++it)
        if (!displays.contains(it.key()))
            earlier.append({it.key(), 0, JsonWriter::toBytes(it.value())});
    // The moved rows are handed to the store in place of the legacy entry, in one call with the
    // same key for both.
    defaults_.replaceEntryWithRows(kPerMonitorKey, kPerMonitorKey, earlier);
    return rows + earlier;
}

QMap<QString, PerMonitorEntry> WallpaperPersistenceService::loadPerMonitorWallpapers() const
{
    QMap<QString, PerMonitorEntry> entries;
    for (const StoredRow& row : perMonitorRows()) {
        try {
            // A row that does not parse is skipped and logged, and the other displays still load.
            entries.insert(row.key, PerMonitorEntry::fromJson(JsonReader(JsonReader::parse(row.record).value(), row.key)));
        } catch (const AppError& error) {
            log(QStringLiteral("⚠️"), QStringLiteral("Skipped unreadable per-monitor entry: ") + error.localizedDescription());
        }
    }
    return entries;
}

std::optional<WallpaperPersistenceService::SavedDisplayWallpaper>
WallpaperPersistenceService::loadPerMonitorWallpaper(const QString& displayPersistenceID) const
{
    // Looking up one display reads and parses every row, and this may also run the legacy move.
    const auto entries = loadPerMonitorWallpapers();
    const auto found = entries.constFind(displayPersistenceID);
    if (found == entries.cend())
        return std::nullopt;
    // An entry whose stored URL is invalid counts as no saved wallpaper for that display.
    const auto masterUrl = storedUrl(found->masterUrlString);
    if (!masterUrl)
        return std::nullopt;
    return SavedDisplayWallpaper{found->key, *masterUrl};
}

void WallpaperPersistenceService::savePerMonitorWallpaper(const QString& displayPersistenceID, qint64 key, const QUrl& masterUrl)
{
    // One row per display: the others' records, readable or not, stay as they are.
    perMonitorRows();
    const QByteArray record
        = JsonWriter::toBytes(PerMonitorEntry{displayPersistenceID, key, masterUrl.toString(QUrl::FullyEncoded)}.toJson());
    // The change adds or replaces exactly one row and removes none. Its result tells whether the
    // store took it, which logSaved reports.
    const bool committed = defaults_.changeRows(kPerMonitorKey, {{{displayPersistenceID, 0, record}}, {}});
    logSaved(committed, QStringLiteral("per-monitor"),
        QStringLiteral("display=") + displayPersistenceID + QStringLiteral(", key=") + QString::number(key));
}

void WallpaperPersistenceService::removePerMonitorWallpaper(const QString& displayPersistenceID)
{
    perMonitorRows();
    defaults_.changeRows(kPerMonitorKey, {{}, {displayPersistenceID}});
    log(QStringLiteral("🗑️"), QStringLiteral("Cleared per-monitor: display=") + displayPersistenceID);
}

void WallpaperPersistenceService::clearAllPerMonitorWallpapers()
{
    SettingsChange::ListChange change;
    // Every row, moved legacy ones included, is named for removal. The legacy key is then removed
    // as well, in case the move left it.
    for (const StoredRow& row : perMonitorRows())
        change.removed.append(row.key);
    defaults_.changeRows(kPerMonitorKey, change);
    defaults_.remove(kPerMonitorKey);
    log(QStringLiteral("🗑️"), QStringLiteral("Cleared all per-monitor wallpapers"));
}

void WallpaperPersistenceService::log(const QString& emoji, const QString& message) const
{
    logLine(emoji, kType, message);
}

void WallpaperPersistenceService::logSaved(bool committed, const QString& what, const QString& details) const
{
    // There are four outcomes. Committed with no file pending means saved. Committed but kept on
    // no disk means memory only. Committed while the settings file is still awaited means the
    // recovery copy. Not committed means it waits in memory for the disk.
    if (committed && !defaults_.awaitsFile())
        log(QStringLiteral("💾"), QStringLiteral("Saved %1: %2").arg(what, details));
    else if (committed && !defaults_.keepsOnDisk())
        log(QStringLiteral("⏳"), QStringLiteral("Kept %1 in memory only (%2): neither the settings nor a recovery copy beside "
                                              "them can be written, and it is lost if Quorvelle quits before they can")
                                    .arg(what, details));
    else if (committed)
        log(QStringLiteral("⏳"), QStringLiteral("Kept %1 in the recovery database (%2): the settings cannot be opened yet, and the "
                                              "change is saved into them once they can")
                                    .arg(what, details));
    else
        log(QStringLiteral("⏳"), QStringLiteral("Kept %1 in memory (%2): it is saved as soon as the disk takes it").arg(what, details));
}
