#include "foundation/SettingsOpener.h"

#include "foundation/DamagedFile.h"
#include "foundation/FileStep.h"
#include "foundation/FreedMemory.h"
#include "foundation/LegacySettingsImport.h"
#include "foundation/ListRecords.h"
#include "foundation/Log.h"
#include "foundation/LossNote.h"
#include "foundation/SettingsSalvage.h"
#include "foundation/StoredEntry.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSet>

#include <cstdio>
#include <utility>

namespace {
void warn(const QString& message) { logLine(QStringLiteral("⚠️"), QStringLiteral("UserDefaults"), message); }

void removeCompanions(const QString& path)
{
    QFile::remove(path + QLatin1String(SettingsDatabase::kLogSuffix));
    QFile::remove(path + QStringLiteral("-shm"));
}

// Removes what a salvage into `fresh` made beside it (its room for a full disk and its loss note,
// which the database that takes its place keeps under its own name), and the salvage itself
// unless it took its place.
void removeSalvage(const QString& fresh)
{
    QFile::remove(fresh);
    removeCompanions(fresh);
    SettingsDatabase::removeReserve(fresh);
    LossNote::removeEmpty(fresh);
}

// Where the damaged database's log waits while the salvage takes the file's place: SQLite would
// replay a log beside a file on any file, so the log leaves before the salvage comes in.
QString replacedLog(const QString& path) { return path + QStringLiteral(".salvaging-replaced-wal"); }

// The companions a damaged database's copy is kept with: its log, as the launch found it where
// the session has written into it since.
QList<DamagedFile::Companion> damagedCompanions(const QString& path)
{
    const QString log = path + QLatin1String(SettingsDatabase::kLogSuffix);
    const QString foundLog = path + QLatin1String(SettingsDatabase::kFoundLogSuffix);
    return {{QLatin1String(SettingsDatabase::kLogSuffix), QFileInfo::exists(foundLog) ? foundLog : log}};
}

// Renames `from` to `to`, a step a test may end the process after; true once renamed.
bool renameStep(const QString& from, const QString& to)
{
    const bool renamed = std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    FileStep::done();
    return renamed;
}

// Finishes a salvage that an end cut short, or removes what it made: the replaced log is moved
// aside only once the salvage is whole, and removed last, so while it is there the salvage still
// waiting goes in and the log goes; without it, a salvage that had not come in yet is made again
// where the damage is found again.
void finishReplacement(const QString& path)
{
    const QString oldLog = replacedLog(path);
    const QString fresh = path + QStringLiteral(".salvaging");
    DamagedFile::removePartialCopies(path, damagedCompanions(path));
    if (!QFileInfo::exists(oldLog)) {
        removeSalvage(fresh);
        return;
    }
    if (QFileInfo::exists(fresh)) {
        if (!renameStep(fresh, path)) {
            warn(QStringLiteral("The salvaged database %1 could not take its place").arg(fresh));
            return;
        }
        // What lay beside the damaged file (its log went aside first) is not the salvage's. Once
        // the salvage had come in, a log beside it is its own, with what was saved since.
        removeCompanions(path);
    }
    removeSalvage(fresh);
    QFile::remove(path + QLatin1String(SettingsDatabase::kFoundLogSuffix));
    QFile::remove(oldLog);
}

// Copies the damaged database aside and puts what still reads of it in its place; the copy's
// name, or nothing (and why) when the file has to stay as it is.
std::optional<QString> replaceDamaged(const QString& path, const QString& damage, QString* failure)
{
    const QString log = path + QLatin1String(SettingsDatabase::kLogSuffix);
    const QString foundLog = path + QLatin1String(SettingsDatabase::kFoundLogSuffix);
    const std::optional<QString> copy = DamagedFile::copyAside(path, damagedCompanions(path), failure);
    if (!copy)
        return std::nullopt;
    // What reads is taken from the files as they stand, with what the session saved since.
    std::optional<SettingsSalvage::Salvaged> salvaged = SettingsSalvage::read(path);
    SettingsChange change = salvaged ? salvaged->change : SettingsChange();
    change.entries.insert(SettingsOpener::kDamagedCopyKey, StoredEntry::encode(*copy));
    const QString fresh = path + QStringLiteral(".salvaging");
    removeSalvage(fresh); // a salvage of ours cut short
    auto salvageGone = qScopeGuard([&fresh] { removeSalvage(fresh); });
    {
        SettingsDatabase::Opening opening = SettingsDatabase::open(fresh, SettingsDatabase::Role::Main);
        SqliteFailure commit;
        if (!opening.database || !opening.database->apply(change, &commit)) {
            *failure = opening.database ? commit.message : opening.failure.message;
            return std::nullopt;
        }
        // The new file takes the damaged one's place only once it holds everything itself.
        if (!opening.database->checkpoint()) {
            *failure = QStringLiteral("the salvaged database could not be written whole");
            return std::nullopt;
        }
    }
    FileStep::done();
    const QString oldLog = replacedLog(path);
    if (QFileInfo::exists(log) && !renameStep(log, oldLog)) {
        *failure = QStringLiteral("the damaged database's log could not be moved");
        return std::nullopt;
    }
    if (!renameStep(fresh, path)) {
        // With the log not back in place, the whole salvage stays for the next launch to finish.
        if (QFileInfo::exists(oldLog) && !renameStep(oldLog, log))
            salvageGone.dismiss();
        *failure = QStringLiteral("the salvaged database could not take its place");
        return std::nullopt;
    }
    removeCompanions(path); // copied aside with the file
    QFile::remove(foundLog);
    FileStep::done();
    // What the salvage made beside itself goes before the replaced log, which marks a salvage
    // still to finish: an end between them leaves nothing the next launch does not remove.
    salvageGone.dismiss();
    removeSalvage(fresh);
    FileStep::done();
    QFile::remove(oldLog);
    FileStep::done();
    warn(QStringLiteral("Damaged database %1 (%2) copied to %3; %4 entries and %5 rows still read and were kept")
             .arg(path, damage, *copy)
             .arg(salvaged ? salvaged->entries : 0)
             .arg(salvaged ? salvaged->rows : 0));
    return copy;
}

// Takes the lists earlier versions kept as one data value (`lists`, by their keys) out of the
// imported entries and into rows, as the list itself would move them at its first read: a long
// list is not written whole only to be taken apart at once. A list the database has rows of already (`present`), or whose value is no list of
// records, stays an entry for the list to deal with. A list cut short or damaged is moved with
// what it still holds, and `troubles` says what of it did not read, or that none of it did.
QHash<QString, ListRecords> moveListsIntoRows(SettingsChange& change, const QStringList& present, const QHash<QString, EarlierList>& lists,
    const QString& legacyPath, QStringList& troubles)
{
    QHash<QString, ListRecords> moved;
    for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
        const auto found = change.entries.find(it.key());
        if (found == change.entries.end() || !*found || present.contains(it.key()))
            continue;
        // Decoded in the entry's own bytes: the data takes their place. No entry is left under
        // the key, as after the list's own move.
        QByteArray entry = *std::exchange(*found, std::nullopt);
        std::optional<QByteArray> taken = StoredEntry::takeData(entry);
        if (!taken) {
            QString error;
            const std::optional<StoredEntry::Value> value = StoredEntry::decode(entry, it.key(), &error);
            if (value && std::holds_alternative<QByteArray>(*value))
                taken = std::get<QByteArray>(*value);
        }
        std::optional<ListRecords> rows = taken ? ListRecords::take(*taken, it.value().idField, it.value().required) : std::nullopt;
        if (!rows) {
            // Stays an entry, as it was, and the file is kept as ever.
            *found = taken && entry.isNull() ? StoredEntry::encode(*taken) : entry;
            troubles.append(it.value().unreadableTold(legacyPath));
            continue;
        }
        logLine(QStringLiteral("💾"), QStringLiteral("UserDefaults"),
            QStringLiteral("Moved %1 records of the earlier %2 into rows").arg(rows->size()).arg(it.key()));
        if (const std::optional<QString> damage = it.value().damageTold(legacyPath, *rows))
            troubles.append(*damage);
        moved.insert(it.key(), *std::move(rows));
    }
    // What taking a long list apart held for a while lies freed on the workers' heaps: handed
    // back, it no longer counts as the program's while the list is read.
    if (!moved.isEmpty())
        FreedMemory::giveBack();
    return moved;
}

// The record of an import of the earlier settings file at `path`: its name, and its size and
// time of change as imported, which tell it from a file put back there later.
QJsonObject importRecord(const QString& path)
{
    const QFileInfo file(path);
    return {{QStringLiteral("path"), path}, {QStringLiteral("size"), file.exists() ? file.size() : -1},
        {QStringLiteral("modified"), file.exists() ? file.lastModified().toMSecsSinceEpoch() : -1}};
}

// True where `record` (an import's) is of the file at `path` as it stands: an import committed
// whose file was not renamed yet. A record of an earlier version's (the name alone) tells nothing.
bool importedAsItStands(const QByteArray& record, const QString& path)
{
    QString error;
    const std::optional<StoredEntry::Value> value = StoredEntry::decode(record, SettingsOpener::kImportedKey, &error);
    return value && std::holds_alternative<QJsonObject>(*value) && std::get<QJsonObject>(*value) == importRecord(path);
}
} // namespace

SettingsOpener::Opened SettingsOpener::replace(const QString& path, const QString& damage)
{
    Opened opened;
    QString failure;
    const std::optional<QString> copy = replaceDamaged(path, damage, &failure);
    if (!copy) {
        opened.failure = QStringLiteral("it is damaged (%1) and could not be copied aside: %2").arg(damage, failure);
        return opened;
    }
    opened.damagedCopy = *copy;
    opened.damage = damage;
    // What the salvage wrote was read from rows that read: sound as it opens.
    SettingsDatabase::Opening opening = SettingsDatabase::open(path, SettingsDatabase::Role::Main);
    opened.database = std::move(opening.database);
    opened.failure = opening.failure.message;
    return opened;
}

SettingsOpener::Opened SettingsOpener::prepare(const QString& path, const QString& legacyPath, const QHash<QString, EarlierList>& lists)
{
    Opened opened;
    finishReplacement(path);
    // The whole file is checked on a worker once it is open (UserDefaults): a launch does not wait.
    SettingsDatabase::Opening opening = SettingsDatabase::open(path, SettingsDatabase::Role::Main, SettingsDatabase::Check::Later);
    if (opening.failure.isDamage()) {
        Opened replaced = replace(path, opening.failure.message);
        if (!replaced.database)
            return replaced;
        opened.damagedCopy = replaced.damagedCopy;
        opened.damage = replaced.damage;
        opening.database = std::move(replaced.database);
        opening.failure = {};
    }
    if (!opening.logSetAside.isEmpty())
        opened.troubles.append(QStringLiteral("The changes in a write-ahead log found beside an empty settings file were left "
                                              "out; the log is kept at %1.")
                                   .arg(opening.logSetAside));
    if (!opening.foundLogKept.isEmpty())
        opened.troubles.append(QStringLiteral("The write-ahead log of your settings no longer holds everything it held when an "
                                              "earlier session found it; that log is kept at %1.")
                                   .arg(opening.foundLogKept));
    if (!opening.database) {
        opened.failure = opening.failure.message;
        return opened;
    }
    const bool legacyThere = QFileInfo::exists(legacyPath) || QFileInfo::exists(legacyPath + QStringLiteral(".journal"));
    SqliteFailure failure;
    const std::optional<QByteArray> imported = legacyThere ? opening.database->entry(kImportedKey, &failure) : std::nullopt;
    if (imported && importedAsItStands(*imported, legacyPath)) {
        // An import committed by a launch that ended before the file was renamed: renamed now,
        // once the import is on the disk.
        settleImport(*opening.database, legacyPath);
    } else if (legacyThere && !imported) {
        if (failure.code != 0) {
            opened.failure = failure.message;
            return opened;
        }
        std::optional<LegacySettings> legacy = LegacySettingsImport::read(legacyPath);
        if (legacy && legacy->passingFailure) {
            opened.failure = QStringLiteral("the earlier settings file %1 cannot be read yet: %2").arg(legacyPath, *legacy->passingFailure);
            return opened;
        }
        if (legacy && legacy->refused) {
            // Neither imported nor marked: the next launch reads the file again, mended or not.
            opened.troubles.append(legacy->troubles);
            opened.database = std::move(opening.database);
            return opened;
        }
        // A file imported late (mended after launches that refused it) never sets back what the
        // user changed since: the database's own entries are newer.
        const std::optional<QList<std::pair<QString, QByteArray>>> present = legacy ? opening.database->entries(&failure) : std::nullopt;
        if (legacy && !present) {
            opened.failure = failure.message;
            return opened;
        }
        auto import = std::make_shared<Import>();
        import->legacyPath = legacyPath;
        if (legacy) {
            QSet<QString> presentKeys;
            for (const auto& entry : *present)
                presentKeys.insert(entry.first);
            for (auto& [key, entry] : legacy->entries)
                if (!presentKeys.contains(key))
                    import->change.entries.insert(key, std::move(entry));
            import->troubles = legacy->troubles;
        }
        import->presentLists = opening.database->lists();
        import->lists = moveListsIntoRows(import->change, import->presentLists, lists, legacyPath, import->troubles);
        import->change.entries.insert(kImportedKey, StoredEntry::encode(importRecord(legacyPath)));
        opened.import = std::move(import);
    }
    opened.database = std::move(opening.database);
    return opened;
}

QString SettingsOpener::commitImport(SettingsDatabase& database, const Import& import, const SettingsDatabase::RowsWritten& written)
{
    SqliteFailure failure;
    if (!database.apply(import.change, &failure, SettingsDatabase::Checkpoint::ByCaller, SettingsDatabase::Sync::Later, import.lists, written))
        return failure.words();
    return {};
}

void SettingsOpener::settleImport(SettingsDatabase& database, const QString& legacyPath)
{
    QString failure = database.syncLog();
    if (failure.isEmpty() && LegacySettingsImport::keepImported(legacyPath, &failure))
        return;
    warn(QStringLiteral("Imported %1, which could not be renamed: %2").arg(legacyPath, failure));
}

SettingsOpener::Opened SettingsOpener::open(const QString& path, const QString& legacyPath, const QHash<QString, EarlierList>& lists)
{
    Opened opened = prepare(path, legacyPath, lists);
    if (!opened.import)
        return opened;
    const std::shared_ptr<const Import> import = std::exchange(opened.import, nullptr);
    if (const QString failure = commitImport(*opened.database, *import); !failure.isEmpty()) {
        opened.database.reset();
        opened.failure = QStringLiteral("the earlier settings could not be imported: ") + failure;
        return opened;
    }
    settleImport(*opened.database, import->legacyPath);
    opened.database->checkpoint();
    opened.troubles.append(import->troubles);
    return opened;
}
