#include "foundation/UserDefaults.h"

#include "foundation/DamagedFile.h"
#include "foundation/EarlierList.h"
#include "foundation/ImportedList.h"
#include "foundation/Log.h"
#include "foundation/LossNote.h"
#include "foundation/LossSummary.h"
#include "foundation/Paths.h"
#include "foundation/SettingsDatabase.h"
#include "foundation/SettingsOpener.h"
#include "foundation/Shared.h"
#include "foundation/SqliteConnection.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent>
#include <QSignalBlocker>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
UserDefaults::OpenFault& openFault()
{
    static UserDefaults::OpenFault fault;
    return fault;
}

QHash<QString, EarlierList>& earlierLists()
{
    static QHash<QString, EarlierList> lists;
    return lists;
}

bool& importInBackground()
{
    static bool inBackground = false;
    return inBackground;
}

std::function<void()>& importHold()
{
    static std::function<void()> hold;
    return hold;
}

std::function<void()>& importProgress()
{
    static std::function<void()> moved;
    return moved;
}

// Waits, on a worker, for an import that was running (`import`) to be committed: its rows are in
// the database from then on.
void awaitCommitted(const std::optional<QFuture<QString>>& import)
{
    if (import)
        import->resultAt(0);
}

// Every store of the process, for the quit's close.
QList<UserDefaults*>& openStores()
{
    static QList<UserDefaults*> stores;
    return stores;
}

// The imports' own thread: readers that wait for an import on the global pool never keep it from
// running.
QThreadPool& importPool()
{
    // Kept for the life of the process, like the global pool.
    static QThreadPool* const pool = [] {
        auto* threads = new QThreadPool;
        threads->setObjectName(QStringLiteral("Settings import"));
        threads->setMaxThreadCount(1);
        return threads;
    }();
    return *pool;
}

const QString kType = QStringLiteral("UserDefaults");

// The store's own record of the last loss note whose changes were committed after all: it goes
// into the very transaction that commits them, so that a session ended before it could take its
// note back is not told lost by the next launch.
const QString kKeptLossKey = QStringLiteral("Quorvelle.keptLossNote");

// This run of the program: the stores it opens note its end alike, so that it is told once.
const QString& thisRun()
{
    static const QString run = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return run;
}

// Lays rows one by one into one JSON array as they are read, each record copied once, so that
// a long list is never held twice whole (its rows and the array).
class ArrayOfRows {
public:
    ArrayOfRows() { array_.text = "["; }

    qsizetype bytes() const { return array_.text.size(); }
    bool isEmpty() const { return array_.keys.isEmpty(); }

    void add(const QString& key, qint64 position, QByteArrayView record)
    {
        if (array_.text.size() > 1)
            array_.text += ',';
        array_.ranges.append({array_.text.size(), record.size()});
        array_.text += record;
        array_.keys.append(key);
        array_.positions.append(position);
    }

    // The array so far; the next row starts another.
    UserDefaults::StoredArray take()
    {
        array_.text += ']';
        UserDefaults::StoredArray array = std::exchange(array_, {});
        array_.text = "[";
        return array;
    }

    // The next array is written over a spent one's text, where it has room.
    void writeOver(QByteArray spent)
    {
        Q_ASSERT(isEmpty());
        if (spent.isDetached() && spent.capacity() > array_.text.capacity()) {
            spent.resize(0);
            array_.text = std::move(spent);
            array_.text += '[';
        }
    }

private:
    UserDefaults::StoredArray array_;
};

// Gives up a recovery database that is not the user's or no longer reads: nothing of it can be
// merged, now or later. One of the user's is kept as it was found. The notice that says so.
QString leaveOutRecovery(const QString& path, const SettingsDatabase::Opening& recovery)
{
    const std::optional<QString> kept = recovery.refused ? std::nullopt : DamagedFile::moveAside(path);
    return QStringLiteral("The changes an earlier session kept in %1 were left out: %2%3.")
        .arg(path, recovery.failure.message, kept ? QStringLiteral("; the file is kept at ") + *kept : QString());
}

void removeDatabaseFiles(const QString& path)
{
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
}

// Opens the recovery database at `path`. One that no longer reads would keep nothing of this
// session either: a new one takes its place, and `leftOut` tells of the old one. A file this
// opening made and could not make a database of (a full disk) goes again: an empty recovery
// file would read as changes kept.
SettingsDatabase::Opening openRecovery(const QString& path, QString* leftOut)
{
    const bool existed = QFileInfo::exists(path);
    SettingsDatabase::Opening recovery = SettingsDatabase::open(path, SettingsDatabase::Role::Recovery);
    if (!recovery.database && recovery.failure.isDamage() && !recovery.refused) {
        *leftOut = leaveOutRecovery(path, recovery);
        recovery = SettingsDatabase::open(path, SettingsDatabase::Role::Recovery);
    }
    if (!recovery.database && !recovery.refused && !existed)
        removeDatabaseFiles(path);
    return recovery;
}

// Whether the recovery database at `path` holds anything to merge. One an earlier session made
// and wrote nothing into (its disk was full) holds nothing, and goes.
bool holdsChanges(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return false;
    const QFileInfo log(path + QStringLiteral("-wal"));
    if (file.size() > 0 || (log.exists() && log.size() > 0) || !file.isFile() || file.isSymLink())
        return true;
    removeDatabaseFiles(path);
    logLine(QStringLiteral("🧹"), kType, QStringLiteral("Removed %1, which an earlier session made and could write nothing into").arg(path));
    return false;
}

// Whether nothing is stored at `path`: no file, or an empty one of the user's.
bool holdsNothing(const QString& path)
{
    const QFileInfo file(path);
    return !file.exists() || (file.isFile() && !file.isSymLink() && file.size() == 0);
}

// The values and rows `change` sets or removes.
qsizetype changeCount(const SettingsChange& change)
{
    qsizetype count = change.entries.size();
    for (const SettingsChange::ListChange& list : change.lists)
        count += list.put.size() + list.removed.size();
    return count;
}

// The notices a stored entry of them holds; none where there is none or it cannot be read.
QJsonArray troublesIn(const std::optional<QByteArray>& stored)
{
    QString error;
    const std::optional<UserDefaults::Value> value = stored ? StoredEntry::decode(*stored, SettingsOpener::kTroublesKey, &error) : std::nullopt;
    return value && std::holds_alternative<QJsonArray>(*value) ? std::get<QJsonArray>(*value) : QJsonArray();
}

// Takes the notices another database kept out of `change`: they join what the main database
// tells, rather than replacing it.
QStringList takeTroubles(SettingsChange& change)
{
    QStringList troubles;
    for (const QJsonValue& trouble : troublesIn(change.entries.take(SettingsOpener::kTroublesKey)))
        troubles.append(trouble.toString());
    return troubles;
}

// Lays what `change` does to `list` over its rows as read: rows removed or put again go, the rows
// put join in the order of positions.
void layOver(QList<StoredRow>& rows, const SettingsChange::ListChange& change)
{
    if (change.put.isEmpty() && change.removed.isEmpty())
        return;
    QSet<QString> replaced(change.removed.cbegin(), change.removed.cend());
    for (const StoredRow& put : change.put)
        replaced.insert(put.key);
    rows.removeIf([&replaced](const StoredRow& row) { return replaced.contains(row.key); });
    rows.append(change.put);
    std::stable_sort(rows.begin(), rows.end(), [](const StoredRow& a, const StoredRow& b) { return a.position < b.position; });
}

void layOver(QList<StoredRow>& rows, const SettingsChange& change, const QString& list)
{
    if (const auto found = change.lists.constFind(list); found != change.lists.cend())
        layOver(rows, *found);
}

} // namespace

struct UserDefaults::Refusal {
    SqliteFailure failure;
    qint64 room = 0;
};

UserDefaults::UserDefaults(QObject* parent) : UserDefaults(kStandardDomain, Storage::OnDisk, parent) {}

UserDefaults::UserDefaults(const QString& domain, Storage storage, QObject* parent)
    : QObject(parent)
    , domain_(domain)
    , filePath_(databasePathOf(domain))
    , storage_(storage)
    , lossSession_(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // The store's own records: what it tells of opening the file, and where it kept copies.
    for (const QString& key : {SettingsOpener::kImportedKey, SettingsOpener::kDamagedCopyKey, SettingsOpener::kTroublesKey, kKeptLossKey})
        ownKeys_.insert(key);
    openStores().append(this);
    if (storage_ == Storage::InMemory) {
        database_ = SettingsDatabase::inMemory(SettingsDatabase::Role::Main);
        return;
    }
    openMain();
    tellEarlierLosses();
}

UserDefaults::~UserDefaults()
{
    openStores().removeOne(this);
    // Nobody is left to hear of a late open.
    const QSignalBlocker quiet(this);
    flush();
}

void UserDefaults::closeAll()
{
    for (UserDefaults* store : std::as_const(openStores()))
        store->close();
}

void UserDefaults::close()
{
    flush();
    // Only the main file, holding everything and found sound, closes: a recovery database, or a
    // file that keeps changes it could not take, stays open with its log as it is.
    if (awaitsFile_ || database_->path().isEmpty() || !pending_.isEmpty() || !database_->isChecked())
        return;
    const QString path = database_->path();
    // Its close copies the log into the file and SQLite removes the log and its index.
    database_ = SettingsDatabase::inMemory(SettingsDatabase::Role::Main);
    log(QStringLiteral("💾"), QStringLiteral("Closed %1").arg(path));
}

UserDefaults& UserDefaults::standard() { return Shared<UserDefaults>::instance(); }

const QList<UserDefaults*>& UserDefaults::all() { return openStores(); }

void UserDefaults::setOpenFault(OpenFault fault) { openFault() = std::move(fault); }

void UserDefaults::setEarlierLists(QHash<QString, EarlierList> lists) { earlierLists() = std::move(lists); }

void UserDefaults::setImportInBackground(bool inBackground) { importInBackground() = inBackground; }

void UserDefaults::setImportHold(std::function<void()> hold) { importHold() = std::move(hold); }

void UserDefaults::setImportProgress(std::function<void()> moved) { importProgress() = std::move(moved); }

QString UserDefaults::recoveryPath() const
{
    return Paths::appConfiguration() + u'/' + domain_ + QStringLiteral(".recovery.sqlite3");
}

QString UserDefaults::databasePathOf(const QString& domain)
{
    return Paths::appConfiguration() + u'/' + domain + QStringLiteral(".sqlite3");
}

QString UserDefaults::legacyPathOf(const QString& domain) { return Paths::appConfiguration() + u'/' + domain + QStringLiteral(".json"); }

void UserDefaults::log(const QString& emoji, const QString& message) const { logLine(emoji, kType, message); }

bool UserDefaults::ownFolder(QString* reason) const { return Paths::makePrivateFolder(QFileInfo(filePath_).absolutePath(), reason); }

void UserDefaults::openMain()
{
    QString reason;
    if (!ownFolder(&reason)) {
        openWorking(reason);
        return;
    }
    if (openFault()) {
        if (const int code = openFault()(filePath_); code != 0) {
            openWorking(QString::fromLocal8Bit(std::strerror(code)));
            return;
        }
    }
    unmergedRecovery_ = holdsChanges(recoveryPath());
    // What an earlier session kept in the recovery database goes in after the import, at once.
    SettingsOpener::Opened opened = importInBackground() && !unmergedRecovery_
        ? SettingsOpener::prepare(filePath_, legacyPath(), earlierLists())
        : SettingsOpener::open(filePath_, legacyPath(), earlierLists());
    if (!opened.database) {
        openWorking(opened.failure);
        return;
    }
    if (!opened.damagedCopy.isEmpty())
        readTrouble_ = ReadTrouble{opened.damagedCopy, opened.damage, true};
    database_ = std::move(opened.database);
    if (opened.import) {
        startImport(opened);
        return;
    }
    SqliteFailure failure;
    if (!mergeLeftRecovery(*database_, &failure))
        noteCommitFailure(failure);
    keepTroubles(opened.troubles);
    takeEntries(*database_);
    layWaitingOver();
    checkWhole();
}

void UserDefaults::startImport(SettingsOpener::Opened& opened)
{
    // The session reads the import's values at once: the file's over what the database holds.
    takeEntries(*database_);
    const SettingsOpener::Import& import = *opened.import;
    takeEntriesOf(import.change);
    // Its text goes into the log whole before the log goes into the file.
    importing_ = Importing{{}, import.presentLists, {}, {}, opened.troubles + import.troubles, 2 * QFileInfo(import.legacyPath).size()};
    // The worker holds each list's reading until the commit ended; a reader that comes later
    // reads the database.
    QHash<QString, std::shared_ptr<ImportedList>> lists;
    for (auto it = import.lists.cbegin(); it != import.lists.cend(); ++it) {
        importing_->keys.insert(it.key(), it->keys());
        const auto reading = std::make_shared<ImportedList>(opened.import, *it);
        lists.insert(it.key(), reading);
        importing_->lists.insert(it.key(), reading);
    }
    auto* watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        endImport();
    });
    // The worker alone holds the import: its values are let go as soon as it is committed, before
    // it goes on the disk and the log is copied into the file, while the lists are read.
    auto work = [database = database_.get(), import = std::exchange(opened.import, nullptr), lists = std::move(lists),
                    hold = importHold(), progress = importProgress()](QPromise<QString>& promise) mutable {
        if (hold)
            hold();
        const auto moved = [&progress] {
            if (progress)
                progress();
        };
        const auto written = [&lists, &moved](const QString& list, qsizetype count) {
            moved();
            if (const auto reading = lists.constFind(list); reading != lists.cend())
                (*reading)->written(count);
        };
        const QString failure = SettingsOpener::commitImport(*database, *import, lists.isEmpty() ? SettingsDatabase::RowsWritten() : written);
        for (const std::shared_ptr<ImportedList>& reading : std::as_const(lists))
            reading->ended();
        lists.clear();
        const QString legacyPath = import->legacyPath;
        import.reset();
        // Readable now: the lists are read while it goes on the disk.
        promise.addResult(failure);
        if (!failure.isEmpty())
            return;
        moved();
        SettingsOpener::settleImport(*database, legacyPath);
        moved();
        database->checkpoint();
        moved();
        database->releaseMemory();
    };
    importing_->done = QtConcurrent::run(&importPool(), std::move(work));
    watcher->setFuture(importing_->done);
}

void UserDefaults::awaitImport()
{
    if (!importing_)
        return;
    importing_->done.waitForFinished();
    endImport();
}

void UserDefaults::endImport()
{
    if (!importing_)
        return;
    Importing ended = *std::move(importing_);
    importing_.reset();
    const QString failure = ended.done.result();
    if (!failure.isEmpty()) {
        // Nothing of it was committed: the session goes on as when the database does not open,
        // and the import is tried again with it.
        QStringList shown = keys() + ended.keys.keys();
        waitingImport_ = WaitingImport{{}, ended.roomNeeded, failure};
        for (auto it = ended.keys.cbegin(); it != ended.keys.cend(); ++it)
            waitingImport_->rows.insert(it.key(), it->size());
        openWorking(QStringLiteral("the earlier settings could not be imported: ") + failure);
        // The session's own changes still read as it made them, and go into the recovery database.
        takeEntriesOf(pending_);
        shown += keys();
        tryPending();
        for (const QString& key : QSet<QString>(shown.cbegin(), shown.cend()))
            emit valueChanged(key);
        emit noticeChanged();
        return;
    }
    const bool waited = !pending_.isEmpty();
    keepTroubles(ended.troubles);
    // Changes made while it ran are newer: they go in after it.
    if (waited && tryPending())
        log(QStringLiteral("💾"), QStringLiteral("Saved the changes made while the earlier settings were imported"));
    emit noticeChanged();
    checkWhole();
}

bool UserDefaults::isCheckedWhole() const { return database_ && database_->isChecked(); }

void UserDefaults::checkWhole()
{
    if (!database_ || database_->path().isEmpty() || database_->isChecked())
        return;
    auto* watcher = new QFutureWatcher<SqliteFailure>(this);
    checking_ = watcher;
    const int run = ++checkRun_;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, run] {
        watcher->deleteLater();
        // Another database took this one's place meanwhile, or the quit checked it already.
        if (run != checkRun_ || awaitsFile_ || database_->isChecked())
            return;
        checked(watcher->result());
    });
    auto work = [path = database_->path()] { return SettingsDatabase::checkFile(path); };
    QFuture<SqliteFailure> check = QtConcurrent::run(work);
    watcher->setFuture(check);
}

void UserDefaults::checked(const SqliteFailure& failure)
{
    if (failure.code == 0) {
        database_->markChecked();
        return;
    }
    if (!failure.isDamage()) {
        // The check could not run now (no free descriptor, say): it runs again in a while.
        log(QStringLiteral("⚠️"), QStringLiteral("Could not check %1 yet: %2").arg(filePath_, failure.message));
        QTimer::singleShot(kLastRetryMs, this, &UserDefaults::checkWhole);
        return;
    }
    replaceDamaged(failure.message);
}

void UserDefaults::replaceDamaged(const QString& damage)
{
    ++checkRun_;
    const QStringList lists = database_->lists();
    database_->abandon();
    SettingsOpener::Opened opened = SettingsOpener::replace(filePath_, damage);
    if (!opened.database) {
        // Left as it is: this session's changes are kept in the recovery database meanwhile.
        database_.reset();
        openWorking(opened.failure);
        emit noticeChanged();
        return;
    }
    database_ = std::move(opened.database);
    readTrouble_ = ReadTrouble{opened.damagedCopy, opened.damage, true};
    // What waits was counted, and refused, by the database it replaces.
    untallyWaiting();
    refusal_.reset();
    tryPending();
    const QSet<QString> changed = takeEntries(*database_);
    layWaitingOver();
    const QStringList now = database_->lists();
    QSet<QString> touched(lists.cbegin(), lists.cend());
    touched.unite(QSet<QString>(now.cbegin(), now.cend())).unite(changed);
    for (const QString& key : std::as_const(touched))
        emit valueChanged(key);
    emit noticeChanged();
    emit damageFound();
}

void UserDefaults::keepTroubles(const QStringList& troubles)
{
    if (troubles.isEmpty())
        return;
    for (const QString& trouble : troubles)
        log(QStringLiteral("⚠️"), QStringLiteral("Opening the settings: ") + trouble);
    // Kept with the settings, so the user reads them in Settings until they dismiss them. One
    // found again (an earlier settings file still refused) is told once.
    SqliteFailure failure;
    QJsonArray all = troublesIn(database_->entry(SettingsOpener::kTroublesKey, &failure));
    const qsizetype told = all.size();
    for (const QString& trouble : troubles)
        if (!all.contains(trouble))
            all.append(trouble);
    if (all.size() > told)
        store(SettingsOpener::kTroublesKey, all);
}

bool UserDefaults::mergeLeftRecovery(SettingsDatabase& main, SqliteFailure* failure, QSet<QString>* merged)
{
    if (!unmergedRecovery_)
        return true;
    SettingsDatabase::Opening recovery = SettingsDatabase::open(recoveryPath(), SettingsDatabase::Role::Recovery);
    if (!recovery.database && (recovery.refused || recovery.failure.isDamage())) {
        unmergedRecovery_ = false;
        // What was shown of it goes from the session's view too.
        if (unmerged_ && merged)
            merged->unite(shownKeys(unmerged_->change));
        unmerged_.reset();
        keepTroubles({leaveOutRecovery(recoveryPath(), recovery)});
        return true;
    }
    std::optional<SettingsChange> change = recovery.database ? recovery.database->asChange(main, failure) : std::nullopt;
    if (!recovery.database)
        *failure = recovery.failure;
    const QStringList troubles = change ? takeTroubles(*change) : QStringList();
    if (!change || !main.apply(*change, failure)) {
        // Until it is merged nothing else is committed here: what this session changes is newer
        // and goes in after it, never under it.
        log(QStringLiteral("⚠️"), QStringLiteral("Could not merge the changes kept in %1 yet: %2").arg(recoveryPath(), failure->message));
        // Read against the database the session shows: laid over it meanwhile.
        if (change && &main == database_.get())
            unmerged_ = Unmerged{*std::move(change), failure->words()};
        return false;
    }
    recovery.database.reset();
    // Merged: what was read of it as it stands goes before its files do.
    recoveryAsItStands_.reset();
    removeRecoveryFiles(recoveryPath());
    unmergedRecovery_ = false;
    if (std::exchange(unmerged_, std::nullopt))
        emit noticeChanged();
    if (merged) {
        merged->unite(QSet<QString>(change->entries.keyBegin(), change->entries.keyEnd()));
        merged->unite(QSet<QString>(change->lists.keyBegin(), change->lists.keyEnd()));
    }
    log(QStringLiteral("✅"), QStringLiteral("Merged the changes an earlier session kept in %1").arg(recoveryPath()));
    keepTroubles(troubles);
    return true;
}

void UserDefaults::removeRecoveryFiles(const QString& path) { removeDatabaseFiles(path); }

void UserDefaults::openWorking(const QString& reason)
{
    awaitsFile_ = true;
    // The session goes on in the recovery database itself, or in memory: nothing is laid over.
    unmerged_.reset();
    inMemory_ = {};
    unopenedReason_ = reason;
    readTrouble_ = ReadTrouble{filePath_, reason, false};
    // The changes of earlier sessions that waited for the main database are shown meanwhile. A
    // folder that is not the user's own gets no recovery database either: the session's changes
    // stay in memory.
    SettingsDatabase::Opening recovery;
    QString leftOut;
    QString folderRefused;
    if (ownFolder(&folderRefused))
        recovery = openRecovery(recoveryPath(), &leftOut);
    else
        recovery.failure = {SQLITE_CANTOPEN, folderRefused};
    inMemoryReason_ = recovery.database ? QString() : recovery.failure.words();
    database_ = recovery.database ? std::move(recovery.database) : SettingsDatabase::inMemory(SettingsDatabase::Role::Recovery);
    // What an earlier session kept there is this session's own now, merged with it once the main
    // database opens: never into itself, which would remove the file under the session.
    if (!database_->path().isEmpty())
        unmergedRecovery_ = false;
    log(QStringLiteral("⚠️"), QStringLiteral("Could not open %1 (%2); this session's changes are kept in %3 and merged into it once it "
                                           "opens")
                                 .arg(filePath_, reason, database_->path().isEmpty() ? QStringLiteral("memory") : database_->path()));
    // Held in memory alone, the session shows the settings as they stand on the disk (a disk too
    // full to open them for writing still reads them), its changes over them.
    asItStands_.reset();
    recoveryAsItStands_.reset();
    nothingStands_ = false;
    standingEntries_.clear();
    standingRows_.clear();
    // What waits was tallied against a database the session no longer has.
    untallyWaiting();
    if (database_->path().isEmpty() && folderRefused.isEmpty()) {
        const int fault = openFault() ? openFault()(filePath_) : 0;
        // No settings of this version or an earlier one at all (or only the empty file a first
        // opening on a full disk left): nothing is saved yet.
        nothingStands_ = fault == 0 && holdsNothing(filePath_) && holdsNothing(filePath_ + QLatin1String(SettingsDatabase::kLogSuffix))
            && !QFileInfo::exists(legacyPath());
        SqliteFailure failure;
        if (fault == 0 && !nothingStands_)
            asItStands_ = SettingsDatabase::asItStands(filePath_, &failure);
        if (asItStands_)
            log(QStringLiteral("📖"), QStringLiteral("Read %1 as it stands, to show under this session's changes").arg(filePath_));
        // What an earlier session kept in the recovery file waits to be merged first, whichever
        // way this session came to be held in memory.
        unmergedRecovery_ = unmergedRecovery_ || holdsChanges(recoveryPath());
        if (nothingStands_ && unmergedRecovery_)
            log(QStringLiteral("📖"), QStringLiteral("No settings stand at %1 yet").arg(filePath_));
    }
    takeEntries(asItStands_ ? *asItStands_ : *database_);
    readRecoveryAsItStands();
    if (!leftOut.isEmpty())
        keepTroubles({leftOut});
    scheduleRetry();
}

void UserDefaults::readRecoveryAsItStands()
{
    if (!onlyInMemory() || !unmergedRecovery_ || !tellsStanding())
        return;
    SqliteFailure failure;
    recoveryAsItStands_ = SettingsDatabase::asItStands(recoveryPath(), &failure);
    // Its rows go before the settings' own, as the merge puts them.
    std::optional<SettingsChange> change = recoveryAsItStands_ ? recoveryAsItStands_->asChange(asItStands_ ? *asItStands_ : *database_, &failure)
                                                               : std::nullopt;
    if (!change) {
        // What it holds cannot be told saved: the session's changes are counted without it.
        recoveryAsItStands_.reset();
        nothingStands_ = false;
        log(QStringLiteral("⚠️"), QStringLiteral("Could not read the changes kept in %1 as they stand: %2").arg(recoveryPath(), failure.message));
        return;
    }
    // Its notices join the settings' once it is merged.
    takeTroubles(*change);
    unmerged_ = Unmerged{*std::move(change), unopenedReason_};
    takeEntriesOf(unmerged_->change);
    log(QStringLiteral("📖"), QStringLiteral("Read the changes kept in %1 as they stand, to show over the settings").arg(recoveryPath()));
}

void UserDefaults::scheduleRetry()
{
    if (!mainRetry_) {
        mainRetry_ = new QTimer(this);
        mainRetry_->setSingleShot(true);
        connect(mainRetry_, &QTimer::timeout, this, &UserDefaults::retryMain);
    }
    mainRetry_->start(retryMs_);
    retryMs_ = std::min(retryMs_ * 2, kLastRetryMs);
}

void UserDefaults::retryMain()
{
    if (!awaitsFile_)
        return;
    QString reason;
    const int fault = openFault() ? openFault()(filePath_) : 0;
    SettingsOpener::Opened opened;
    if (fault != 0)
        opened.failure = QString::fromLocal8Bit(std::strerror(fault));
    else if (!ownFolder(&reason))
        opened.failure = reason;
    else
        opened = SettingsOpener::open(filePath_, legacyPath(), earlierLists());
    SqliteFailure failure;
    std::optional<SettingsChange> merged;
    // What an earlier session kept and this one could not open goes in first: it is older.
    QStringList troubles;
    if (opened.database && mergeLeftRecovery(*opened.database, &failure)) {
        merged = database_->asChange(*opened.database, &failure);
        if (merged)
            troubles = takeTroubles(*merged);
        if (merged && !pending_.isEmpty())
            merged->append(pending_);
        if (merged && !opened.database->apply(*merged, &failure))
            merged.reset();
    }
    if (!merged) {
        // What this opening found and set aside is not found again by the next one.
        keepTroubles(opened.troubles);
        const QString why = opened.database ? failure.words() : opened.failure;
        if (why != unopenedReason_)
            log(QStringLiteral("⚠️"), QStringLiteral("Still cannot open %1: %2").arg(filePath_, why));
        unopenedReason_ = why;
        scheduleRetry();
        return;
    }
    const QString recovery = database_->path();
    const QStringList lists = database_->lists() + opened.database->lists();
    database_ = std::move(opened.database);
    asItStands_.reset();
    recoveryAsItStands_.reset();
    nothingStands_ = false;
    clearPending();
    inMemory_ = {};
    withdrawLoss();
    commitFailure_.clear();
    // Merged: the recovery database has nothing the main one lacks.
    if (!recovery.isEmpty())
        removeRecoveryFiles(recovery);
    awaitsFile_ = false;
    readTrouble_.reset();
    waitingImport_.reset();
    if (!opened.damagedCopy.isEmpty())
        readTrouble_ = ReadTrouble{opened.damagedCopy, opened.damage, true};
    keepTroubles(troubles + opened.troubles);
    log(QStringLiteral("✅"), QStringLiteral("Opened %1; this session's changes are merged into it").arg(filePath_));
    const QSet<QString> changed = takeEntries(*database_);
    for (const QString& key : changed)
        emit valueChanged(key);
    for (const QString& list : QSet<QString>(lists.cbegin(), lists.cend()))
        if (!changed.contains(list))
            emit valueChanged(list);
    emit noticeChanged();
    emit fileRead();
    checkWhole();
}

void UserDefaults::takeEntriesOf(const SettingsChange& change)
{
    for (auto it = change.entries.cbegin(); it != change.entries.cend(); ++it) {
        values_.remove(it.key());
        unreadable_.remove(it.key());
        if (it.value())
            takeEntry(it.key(), *it.value(), values_, unreadable_);
    }
}

void UserDefaults::showMerged(const QSet<QString>& merged)
{
    // Merged after the launch, or found waiting to be: what the session shows was read without
    // it. The changes still waiting are newer and read over it.
    const QSet<QString> changed = takeEntries(*database_) + merged;
    layWaitingOver();
    // Told once the change that brought the merge in has returned, so that a list writing its
    // own rows reads them again too.
    QMetaObject::invokeMethod(
        this,
        [this, changed] {
            for (const QString& key : changed)
                emit valueChanged(key);
        },
        Qt::QueuedConnection);
}

void UserDefaults::layWaitingOver()
{
    if (unmerged_)
        takeEntriesOf(unmerged_->change);
    takeEntriesOf(pending_);
}

QSet<QString> UserDefaults::shownKeys(const SettingsChange& change)
{
    QSet<QString> keys(change.entries.keyBegin(), change.entries.keyEnd());
    return keys.unite(QSet<QString>(change.lists.keyBegin(), change.lists.keyEnd()));
}

bool UserDefaults::waitsOver(const QString& list) const
{
    return pending_.lists.contains(list) || (unmerged_ && unmerged_->change.lists.contains(list));
}

QSet<QString> UserDefaults::takeEntries(SettingsDatabase& database)
{
    SqliteFailure failure;
    const std::optional<QList<std::pair<QString, QByteArray>>> entries = database.entries(&failure);
    if (!entries) {
        log(QStringLiteral("⚠️"), QStringLiteral("Could not read the values of %1: %2").arg(filePath_, failure.message));
        return {};
    }
    QHash<QString, Value> values;
    QHash<QString, QByteArray> unreadable;
    for (const auto& [key, entry] : *entries)
        takeEntry(key, entry, values, unreadable);
    QSet<QString> changed;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (!values_.contains(it.key()) || !(values_.value(it.key()) == it.value()))
            changed.insert(it.key());
    for (auto it = values_.cbegin(); it != values_.cend(); ++it)
        if (!values.contains(it.key()))
            changed.insert(it.key());
    values_ = std::move(values);
    unreadable_ = std::move(unreadable);
    return changed;
}

void UserDefaults::takeEntry(const QString& key, const QByteArray& entry, QHash<QString, Value>& values, QHash<QString, QByteArray>& unreadable) const
{
    QString error;
    if (std::optional<Value> value = StoredEntry::decode(entry, key, &error)) {
        values.insert(key, *std::move(value));
    } else {
        unreadable.insert(key, entry);
        log(QStringLiteral("⚠️"), QStringLiteral("Skipped a value in %1: %2").arg(filePath_, error));
    }
}

template <typename T>
T UserDefaults::get(const QString& key, T fallback) const
{
    const auto found = values_.constFind(key);
    if (found == values_.cend())
        return fallback;
    const T* value = std::get_if<T>(&found.value());
    return value ? *value : fallback;
}

std::optional<UserDefaults::Value> UserDefaults::value(const QString& key) const
{
    const auto found = values_.constFind(key);
    return found == values_.cend() ? std::nullopt : std::optional(found.value());
}

QString UserDefaults::string(const QString& key, const QString& fallback) const { return get(key, fallback); }
qint64 UserDefaults::integer(const QString& key, qint64 fallback) const { return get(key, fallback); }
double UserDefaults::doubleValue(const QString& key, double fallback) const { return get(key, fallback); }
bool UserDefaults::boolean(const QString& key, bool fallback) const { return get(key, fallback); }
QByteArray UserDefaults::data(const QString& key) const { return get(key, QByteArray()); }
QJsonArray UserDefaults::array(const QString& key) const { return get(key, QJsonArray()); }
QJsonObject UserDefaults::dictionary(const QString& key) const { return get(key, QJsonObject()); }

std::optional<QDateTime> UserDefaults::date(const QString& key) const
{
    const QDateTime value = get(key, QDateTime());
    return value.isValid() ? std::optional(value) : std::nullopt;
}

void UserDefaults::setString(const QString& key, const QString& value) { store(key, value); }
void UserDefaults::setInteger(const QString& key, qint64 value) { store(key, value); }
void UserDefaults::setDouble(const QString& key, double value) { store(key, value); }
void UserDefaults::setBool(const QString& key, bool value) { store(key, value); }
void UserDefaults::setData(const QString& key, const QByteArray& value) { store(key, value); }
void UserDefaults::setArray(const QString& key, const QJsonArray& value) { store(key, value); }
void UserDefaults::setDictionary(const QString& key, const QJsonObject& value) { store(key, value); }

void UserDefaults::setDate(const QString& key, const QDateTime& value)
{
    // The stored form holds milliseconds: keeping the same in memory means a value reads the
    // same before and after a restart.
    store(key, QDateTime::fromMSecsSinceEpoch(value.toMSecsSinceEpoch(), Qt::UTC));
}

void UserDefaults::store(const QString& key, Value value)
{
    const auto found = values_.constFind(key);
    const bool same = found != values_.cend() && found.value() == value;
    // The user sets the value the store wrote for itself and has not saved yet: it is theirs to
    // save from now on, counted and told as theirs.
    const bool claimed = same && ownChanges_ == 0 && heldAsOwn(key);
    // While an earlier session's changes wait to be merged and could not be read, what is shown
    // may not be what the merge leaves: the same value is committed again, so that it lands over
    // them.
    if (same && !claimed && !(unmergedRecovery_ && !unmerged_))
        return;
    SettingsChange change;
    change.entries.insert(key, StoredEntry::encode(value));
    values_.insert(key, std::move(value));
    unreadable_.remove(key);
    commit(std::move(change));
    if (!claimed)
        emit valueChanged(key);
}

void UserDefaults::remove(const QString& key)
{
    const bool removed = values_.remove(key);
    // Until the main database opens, or while an earlier session's changes that could not be
    // read wait to be merged, the session does not see all there is: the removal is kept for the
    // merge either way. A removal the store made for itself and has not saved yet becomes the
    // user's when they remove the key too.
    if (!removed && !unreadable_.remove(key) && !awaitsFile_ && !(unmergedRecovery_ && !unmerged_)
        && (ownChanges_ > 0 || !heldAsOwn(key)))
        return;
    SettingsChange change;
    change.entries.insert(key, std::nullopt);
    commit(std::move(change));
    if (removed)
        emit valueChanged(key);
}

bool UserDefaults::hasDamagedCopies() const
{
    return readTrouble_ || contains(SettingsOpener::kDamagedCopyKey)
        || (storage_ == Storage::OnDisk && (DamagedFile::hasCopies(filePath_) || DamagedFile::hasCopies(legacyPath())));
}

std::optional<RowKeys> UserDefaults::importedKeys(const QString& list) const
{
    if (!importing_ || importing_->presentLists.contains(list))
        return std::nullopt;
    return importing_->keys.value(list);
}

QList<StoredRow> UserDefaults::rows(const QString& list)
{
    // A list an import runs without bringing anything to has no rows yet.
    const std::optional<RowKeys> imported = importedKeys(list);
    std::optional<QList<StoredRow>> rows;
    SqliteFailure failure;
    // Laid over the rows already, under what the session committed to memory.
    bool unmergedLaid = false;
    if (imported && imported->isEmpty()) {
        rows.emplace();
    } else if (const bool standing = onlyInMemory() && tellsStanding();
               standing && (rows = asItStands_ ? asItStands_->rows(list, &failure) : std::optional(QList<StoredRow>()))) {
        // The settings as they stand on the disk (none at all, before the first is saved), what
        // an earlier session kept in the recovery file over them, what the session committed to
        // memory over both.
        if (unmerged_)
            layOver(*rows, unmerged_->change, list);
        unmergedLaid = true;
        layOver(*rows, inMemory_.list(list));
    } else {
        if (standing)
            log(QStringLiteral("⚠️"), QStringLiteral("Could not read the list \"%1\" of %2 as it stands: %3").arg(list, filePath_, failure.message));
        awaitImport();
        rows = database_->rows(list, &failure);
    }
    if (!rows) {
        log(QStringLiteral("⚠️"), QStringLiteral("Could not read the list \"%1\" of %2: %3").arg(list, filePath_, failure.message));
        return {};
    }
    // Rows waiting for their merge or commit are part of the list already, the newer over the older.
    if (unmerged_ && !unmergedLaid)
        layOver(*rows, unmerged_->change, list);
    layOver(*rows, pending_, list);
    return *std::move(rows);
}

UserDefaults::StoredArray UserDefaults::storedArray(const QString& list)
{
    ArrayOfRows array;
    for (const StoredRow& row : rows(list))
        array.add(row.key, row.position, row.record);
    return array.take();
}

std::function<bool(qsizetype, const UserDefaults::Slices&)> UserDefaults::storedArrayReader(const QString& list)
{
    if (database_->path().isEmpty() || waitsOver(list)) {
        // Only this connection sees the rows: read now, handed over later.
        return [array = storedArray(list)](qsizetype, const Slices& slices) {
            slices(StoredArray(array)); // nothing is written after it
            return true;
        };
    }
    // While an import runs the database holds none of it yet: a list it brings is read from the
    // import (the first time; later once it is committed), and one it does not bring holds no
    // rows.
    if (const std::optional<RowKeys> imported = importedKeys(list); imported && imported->isEmpty())
        return [](qsizetype, const Slices&) { return true; };
    if (std::shared_ptr<ImportedList> imported = importing_ ? importing_->lists.take(list).lock() : nullptr) {
        return [imported](qsizetype sliceBytes, const Slices& slices) {
            // Each slice holds the block its rows' records lie in, with where they lie.
            const ListRecords& rows = imported->rows();
            imported->read(sliceBytes, [&](qsizetype begin, qsizetype end) {
                StoredArray array{rows.block(rows.blockOf(begin)), {}, {}, {}};
                array.keys.reserve(end - begin);
                array.positions.reserve(end - begin);
                array.ranges.reserve(end - begin);
                for (qsizetype row = begin; row < end; ++row) {
                    array.keys.append(rows.key(row));
                    array.positions.append(ListRecords::position(row));
                    array.ranges.append(rows.place(row));
                }
                slices(std::move(array));
            });
            return true;
        };
    }
    std::optional<QFuture<QString>> import = importing_ ? std::optional(importing_->done) : std::nullopt;
    return [path = database_->path(), list, import](qsizetype sliceBytes, const Slices& slices) {
        awaitCommitted(import);
        SqliteFailure failure;
        ArrayOfRows array;
        const auto add = [&](const QString& key, qint64 position, QByteArrayView record) {
            array.add(key, position, record);
            if (array.bytes() >= sliceBytes)
                array.writeOver(slices(array.take()));
        };
        if (!SettingsDatabase::readRows(path, list, add, &failure)) {
            logLine(QStringLiteral("⚠️"), kType, QStringLiteral("Could not read the list \"%1\" of %2: %3").arg(list, path, failure.message));
            return false;
        }
        if (!array.isEmpty())
            slices(array.take());
        return true;
    };
}

std::function<RowKeys()> UserDefaults::storedKeysReader(const QString& list)
{
    // The keys of a list the import brings are its rows' at once, with what waits for it: a liked
    // wallpaper's heart shows filled while the import is still being committed.
    if (std::optional<RowKeys> imported = importedKeys(list)) {
        if (!pending_.lists.contains(list))
            return [keys = *std::move(imported)] { return keys; };
        const SettingsChange::ListChange waiting = pending_.lists.value(list);
        const QStringList all = imported->all();
        QSet<QString> keys(all.cbegin(), all.cend());
        for (const QString& removed : waiting.removed)
            keys.remove(removed);
        for (const StoredRow& put : waiting.put)
            keys.insert(put.key);
        RowKeys kept;
        for (const QString& key : std::as_const(keys))
            kept.append(key);
        return [kept] { return kept; };
    }
    if (database_->path().isEmpty() || waitsOver(list)) {
        RowKeys keys;
        for (const StoredRow& row : rows(list))
            keys.append(row.key);
        return [keys] { return keys; };
    }
    std::optional<QFuture<QString>> import = importing_ ? std::optional(importing_->done) : std::nullopt;
    return [path = database_->path(), list, import] {
        awaitCommitted(import);
        SqliteFailure failure;
        return SettingsDatabase::readKeys(path, list, &failure).value_or(RowKeys());
    };
}

bool UserDefaults::changeRows(const QString& list, const SettingsChange::ListChange& rows)
{
    SettingsChange change;
    change.lists.insert(list, rows);
    return commit(std::move(change));
}

std::optional<qint64> UserDefaults::frontPosition(const QString& list)
{
    if (importing_ || awaitsFile_ || waitsOver(list))
        return std::nullopt;
    SqliteFailure failure;
    return database_->frontPosition(list, &failure);
}

bool UserDefaults::replaceEntryWithRows(const QString& key, const QString& list, const QList<StoredRow>& rows)
{
    SettingsChange change;
    change.entries.insert(key, std::nullopt);
    change.lists.insert(list, {rows, {}});
    values_.remove(key);
    unreadable_.remove(key);
    // The store's own: until it is saved, the value it replaces stays in the database, and what
    // it held is read from there again.
    const OwnChanges own(*this);
    return commit(std::move(change));
}

bool UserDefaults::commit(SettingsChange change)
{
    if (ownChanges_ > 0)
        change.markOwn();
    // Once something waits and was counted, what comes is counted as it comes in against the main
    // database, which takes nothing meanwhile: a refused change is then noted without going over
    // all that waits.
    if (waitingTallied_ && !mainOpen())
        untallyWaiting();
    if (waitingTallied_)
        waiting_.append(change, savedInMain());
    pending_.append(change);
    if (stillFull()) {
        // The change waits with the others, noted lost should the session end first; the retry,
        // or a change once the disk has room, tries them all.
        const SqliteFailure failure = refusal_->failure;
        noteCommitFailure(failure);
        return false;
    }
    return tryPending();
}

bool UserDefaults::stillFull() const
{
    if (!refusal_ || pending_.isEmpty())
        return false;
    // The disk has no more room than then, and does not take the log growing (a quota, a limit
    // on file sizes or a read-only disk leave its room as it was; a refusal it does not share, as
    // a log's own failure, is tried again at each change as it comes).
    const std::optional<qint64> room = SettingsDatabase::roomBeside(database_->path());
    return room && *room <= refusal_->room && !database_->takesLogGrowth();
}

void UserDefaults::clearPending()
{
    pending_ = {};
    untallyWaiting();
    refusal_.reset();
}

bool UserDefaults::mainOpen() const { return !awaitsFile_ && !importing_ && database_->role() == SettingsDatabase::Role::Main; }

HeldChanges::SavedRow UserDefaults::savedInMain() const
{
    return [this](const QString& list, const QString& key) -> std::optional<std::optional<StoredRow>> {
        SqliteFailure unread;
        std::optional<StoredRow> saved = database_->row(list, key, &unread);
        return unread.code == 0 ? std::optional(std::move(saved)) : std::nullopt;
    };
}

bool UserDefaults::tallyWaiting() const
{
    if (!waitingTallied_ && mainOpen()) {
        waiting_.append(pending_, savedInMain());
        waitingTallied_ = true;
    }
    return waitingTallied_;
}

void UserDefaults::untallyWaiting() const
{
    waiting_.clear();
    waitingTallied_ = false;
}

bool UserDefaults::tryPending()
{
    if (pending_.isEmpty() && !unmergedRecovery_)
        return true;
    // The import's worker has the database: what waits goes in after the import (endImport()).
    if (importing_)
        return false;
    SqliteFailure failure;
    // While the main database does not open, the recovery file an earlier session left waits
    // for it (retryMain()): the session's changes go into the working database.
    if (unmergedRecovery_ && !awaitsFile_) {
        QSet<QString> merged;
        const bool shown = unmerged_.has_value();
        if (!mergeLeftRecovery(*database_, &failure, &merged)) {
            // Read only now (it could not be at the launch): shown from now on.
            if (!shown && unmerged_) {
                showMerged(shownKeys(unmerged_->change));
                emit noticeChanged();
            }
            noteCommitFailure(failure);
            return false;
        }
        // What waits was counted against the database as it was before the merge.
        untallyWaiting();
        showMerged(merged);
    }
    if (!database_->apply(pending_, &failure)) {
        // The room the disk has once it refused, for want of room: no change is tried again
        // before it has more (stillFull()).
        const std::optional<qint64> room = failure.isFull() && !database_->path().isEmpty() ? SettingsDatabase::roomBeside(database_->path()) : std::nullopt;
        refusal_ = room ? std::make_unique<Refusal>(Refusal{failure, *room}) : nullptr;
        noteCommitFailure(failure);
        return false;
    }
    const bool inMemory = onlyInMemory();
    if (inMemory) {
        // Each row is counted against the settings as they stand as it comes in: the loss note
        // then counts what changed, not everything held.
        inMemory_.append(pending_, [this](const QString& list, const QString& key) -> std::optional<std::optional<StoredRow>> {
            if (!tellsStanding())
                return std::nullopt;
            SqliteFailure unread;
            std::optional<StoredRow> standing = standingRow(list, key, &unread);
            return unread.code == 0 ? std::optional(std::move(standing)) : std::nullopt;
        });
    }
    clearPending();
    // Committed to memory alone, the changes are no more saved than before: what of the user's
    // it holds is noted lost should the session end before it is.
    if (inMemory)
        noteRefused(inMemoryReason_);
    else
        withdrawLoss();
    ownRecordsRefused_.clear();
    if (!commitFailure_.isEmpty()) {
        commitFailure_.clear();
        log(QStringLiteral("✅"), QStringLiteral("Saved the changes kept since the last failure to %1").arg(filePath_));
        emit noticeChanged();
    }
    return true;
}

void UserDefaults::noteCommitFailure(const SqliteFailure& failure)
{
    const QString reason = failure.words();
    noteRefused(reason);
    if (!pendingRetry_) {
        pendingRetry_ = new QTimer(this);
        pendingRetry_->setSingleShot(true);
        pendingRetry_->setInterval(kFirstRetryMs * 3);
        connect(pendingRetry_, &QTimer::timeout, this, &UserDefaults::tryPending);
    }
    pendingRetry_->start();
    // Only the store's own records wait (an earlier loss it keeps for Settings, which the loss
    // note tells again until they are saved): tried again quietly, as the user changed nothing.
    if (unsavedCount() == 0) {
        if (std::exchange(ownRecordsRefused_, reason) != reason)
            log(QStringLiteral("⚠️"), QStringLiteral("Could not save the store's own records to %1 yet: %2 (%3); tried again")
                                          .arg(database_->path().isEmpty() ? filePath_ : database_->path(), reason, failure.message));
        return;
    }
    if (reason == commitFailure_)
        return;
    commitFailure_ = reason;
    log(QStringLiteral("❌"), QStringLiteral("Could not save to %1: %2 (%3); the change is kept and saved as soon as it can be")
                                 .arg(database_->path().isEmpty() ? filePath_ : database_->path(), reason, failure.message));
    emit saveFailed(filePath_, reason);
    emit noticeChanged();
}

bool UserDefaults::saveNow()
{
    awaitImport();
    // The user may have made room since: the database may open and take what memory holds.
    if (onlyInMemory())
        retryMain();
    if (!tryPending() && database_->giveBackReserve())
        tryPending();
    if (onlyInMemory()) {
        QString reason;
        bool folderOwned = false;
        keepInRecovery(&reason, &folderOwned);
    }
    return !hasUnsavedChanges();
}

void UserDefaults::flush()
{
    awaitImport();
    if (awaitsFile_)
        retryMain();
    // The file is checked before the log goes into it. A worker's check still reading it ends
    // first: nothing of this store reads its files once it is gone.
    if (checking_)
        checking_->waitForFinished();
    if (!database_->path().isEmpty() && !database_->isChecked()) {
        SqliteFailure failure;
        if (!database_->checkNow(&failure))
            checked(failure);
    }
    // The room kept for a full disk takes what the disk refused: a session ended without the
    // user's say (a logout, a signal) keeps its changes in the settings themselves.
    if (!tryPending() && database_->giveBackReserve())
        tryPending();
    // The quit leaves the log copied into the file: the next launch has nothing to copy.
    database_->checkpoint();
    if (!hasUnsavedChanges())
        return;
    // The main database refuses, or only memory holds the changes: the recovery one keeps them
    // for the next launch, which merges them.
    QString reason;
    bool folderOwned = false;
    if (!keepInRecovery(&reason, &folderOwned))
        noteLoss(unsavedChanges(), reason, folderOwned);
}

bool UserDefaults::keepInRecovery(QString* reason, bool* folderOwned)
{
    // Only in a folder that is the user's own.
    SettingsDatabase::Opening recovery;
    QString folderRefused;
    const bool recoveryExisted = QFileInfo::exists(recoveryPath());
    *folderOwned = ownFolder(&folderRefused);
    if (*folderOwned) {
        QString leftOut;
        recovery = openRecovery(recoveryPath(), &leftOut);
        if (!leftOut.isEmpty()) {
            unmergedRecovery_ = false;
            unmerged_.reset();
            keepTroubles({leftOut});
        }
    } else {
        recovery.failure = {SQLITE_CANTOPEN, folderRefused};
    }
    const bool inMemory = onlyInMemory();
    SqliteFailure failure;
    std::optional<SettingsChange> kept = inMemory && recovery.database ? database_->asChange(*recovery.database, &failure)
                                                                       : std::optional(SettingsChange());
    if (kept)
        kept->append(pending_);
    if (recovery.database && kept && recovery.database->apply(*kept, &failure)) {
        log(QStringLiteral("💾"), QStringLiteral("Kept this session's unsaved changes in %1; the next launch merges them").arg(recoveryPath()));
        clearPending();
        withdrawLoss();
        if (inMemory) {
            // The file holds all the session has: the session goes on in it.
            database_ = std::move(recovery.database);
            asItStands_.reset();
            recoveryAsItStands_.reset();
            nothingStands_ = false;
            unmerged_.reset();
            unmergedRecovery_ = false;
            inMemory_ = {};
            emit noticeChanged();
        } else if (!awaitsFile_) {
            // Older than whatever the session commits from now on, which goes in after it.
            unmergedRecovery_ = true;
        }
        return true;
    }
    // What keeps the disk from taking writes is why, where the recovery database's own failure
    // does not tell it better: its files' errnos go with them (a journal closed on its failure).
    const SqliteFailure& recoveryFailure = recovery.database ? failure : recovery.failure;
    *reason = recoveryFailure.isFull() || commitFailure_.isEmpty() ? recoveryFailure.words() : commitFailure_;
    if (inMemory)
        inMemoryReason_ = *reason;
    recovery.database.reset();
    // A recovery database this made holds nothing: left, it would read as changes kept.
    if (!recoveryExisted && database_->path() != recoveryPath())
        removeRecoveryFiles(recoveryPath());
    return false;
}

SettingsChange UserDefaults::unsavedChanges() const
{
    if (!onlyInMemory())
        return pending_;
    // What the session committed to memory, as it was committed: never read back from the
    // database, whose every row a read would cost at each change.
    SettingsChange held = inMemory_.change();
    held.append(pending_);
    return held;
}

bool UserDefaults::heldAsOwn(const QString& key) const
{
    return pending_.ownEntries.contains(key) || (onlyInMemory() && inMemory_.entries().ownEntries.contains(key));
}

SettingsChange UserDefaults::usersPart(const SettingsChange& change) const
{
    SettingsChange users = change.usersPart();
    for (const QString& key : ownKeys_)
        users.entries.remove(key);
    return apartFromSaved(std::move(users));
}

SettingsChange UserDefaults::apartFromSaved(SettingsChange change) const
{
    // Only the main database tells what is saved, open or read as it stands (with what an
    // earlier session kept in the recovery file over it, or nothing where no settings stand at
    // all): a recovery one or memory holds a session's part alone.
    const bool open = !awaitsFile_ && database_->role() == SettingsDatabase::Role::Main;
    if (!open && !(onlyInMemory() && tellsStanding()))
        return change;
    SqliteFailure failure;
    // What stands is never written meanwhile: each key is read from it once, not at every change
    // the session makes, which names everything it holds in memory.
    const auto savedEntry = [&](const QString& key) { return open ? database_->entry(key, &failure) : standingEntry(key, &failure); };
    const auto savedRow = [&](const QString& list, const QString& key) {
        return open ? database_->row(list, key, &failure) : standingRow(list, key, &failure);
    };
    change.entries.removeIf([&](QHash<QString, std::optional<QByteArray>>::iterator entry) {
        const std::optional<QByteArray> stored = savedEntry(entry.key());
        return failure.code == 0 && stored == entry.value();
    });
    for (auto list = change.lists.begin(); list != change.lists.end();) {
        list->put.removeIf([&](const StoredRow& row) {
            const std::optional<StoredRow> stored = savedRow(list.key(), row.key);
            return failure.code == 0 && stored == row;
        });
        list->removed.removeIf([&](const QString& key) { return !savedRow(list.key(), key) && failure.code == 0; });
        list = list->put.isEmpty() && list->removed.isEmpty() ? change.lists.erase(list) : std::next(list);
    }
    return change;
}

std::optional<QByteArray> UserDefaults::standingEntry(const QString& key, SqliteFailure* failure) const
{
    const auto known = standingEntries_.constFind(key);
    if (known != standingEntries_.cend())
        return *known;
    std::optional<QByteArray> read;
    if (const auto kept = unmerged_ ? unmerged_->change.entries.constFind(key) : QHash<QString, std::optional<QByteArray>>::const_iterator();
        unmerged_ && kept != unmerged_->change.entries.cend())
        read = *kept;
    else if (asItStands_)
        read = asItStands_->entry(key, failure);
    if (failure->code == 0)
        standingEntries_.insert(key, read);
    return read;
}

std::optional<StoredRow> UserDefaults::standingRow(const QString& list, const QString& key, SqliteFailure* failure) const
{
    QHash<QString, std::optional<StoredRow>>& rows = standingRows_[list];
    const auto known = rows.constFind(key);
    if (known != rows.cend())
        return *known;
    // The recovery file's row as it holds it, or its removal, over the settings' row.
    std::optional<StoredRow> read = recoveryAsItStands_ ? recoveryAsItStands_->row(list, key, failure) : std::nullopt;
    const bool removedThere = unmerged_ && unmerged_->change.lists.value(list).removed.contains(key);
    if (!read && failure->code == 0 && !removedThere && asItStands_)
        read = asItStands_->row(list, key, failure);
    if (failure->code == 0)
        rows.insert(key, read);
    return read;
}

void UserDefaults::noteLoss(const SettingsChange& all, const QString& reason, bool folderOwned)
{
    // Only what the user made is told: the program's own values are its business.
    const SettingsChange lost = usersPart(all);
    const qsizetype count = changeCount(lost);
    if (count == 0) {
        // What an earlier quit of this session noted of the user's was kept after all.
        withdrawLoss();
        log(QStringLiteral("⚠️"), QStringLiteral("Could not keep this session's %1 unsaved records of its own anywhere: %2")
                                      .arg(changeCount(all))
                                      .arg(reason));
        return;
    }
    // The note's room was taken beforehand: the disk that refused the changes takes their note.
    // Where it cannot be (something else stands under its name), the loss is told at the quit.
    const LossRecord loss = ownLoss(lost, reason);
    const bool noted = folderOwned && LossNote::write(filePath_, loss);
    if (noted)
        tieTakeBack();
    log(QStringLiteral("❌"), QStringLiteral("Could not keep this session's %1 unsaved changes anywhere: %2; %3")
                                 .arg(count)
                                 .arg(reason, noted ? QStringLiteral("the next launch tells what they were: ") + LossSummary::changes(loss)
                                                    : QStringLiteral("they could not be noted for the next launch either: ") + LossSummary::changes(loss)));
    emit unsavedLost(reason, count);
}

void UserDefaults::noteRefused(const QString& reason)
{
    if (storage_ == Storage::InMemory)
        return;
    const LossRecord refused = usersLoss(reason);
    const qsizetype count = refused.count();
    if (count == 0) {
        // What it noted before was set back as saved (a like taken back): no loss stands.
        withdrawLoss(QStringLiteral("The changes noted unsaved were set back as they are saved"));
        return;
    }
    // Noted now, in the room taken beforehand, and taken back once they are saved: a kill, a
    // crash or a power cut ends the session without its quit, and the next launch still tells
    // what it lost. A later refusal, or the quit, rewrites the same line.
    const bool first = !lossNoted_;
    QString folderRefused;
    if (!ownFolder(&folderRefused) || !LossNote::write(filePath_, refused)) {
        if (first)
            log(QStringLiteral("⚠️"), QStringLiteral("Could not note the %1 unsaved changes for the next launch").arg(count));
        return;
    }
    tieTakeBack();
    if (first)
        log(QStringLiteral("📝"), QStringLiteral("Noted the %1 unsaved changes for the next launch, which tells them lost if this "
                                                "session ends before they are saved")
                                     .arg(count));
}

void UserDefaults::withdrawLoss(const QString& why)
{
    // What this session noted unsaved was saved, or kept for the next launch, after all.
    if (!std::exchange(lossNoted_, false))
        return;
    LossNote::withdraw(filePath_, lossSession_);
    // The database now says this mark was kept: what the session notes from now on needs another.
    lossSession_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    log(QStringLiteral("✅"), why);
}

void UserDefaults::tieTakeBack()
{
    lossNoted_ = true;
    // Whatever commits what waits commits this with it.
    pending_.entries.insert(kKeptLossKey, StoredEntry::encode(Value(lossSession_)));
}

void UserDefaults::tellEarlierLosses()
{
    // The record of a session whose changes were committed after all, ended before it could take
    // it back, tells no loss.
    earlierLossNotes_ = LossNote::settle(filePath_, string(kKeptLossKey));
    for (const QString& sentence : earlierLosses())
        log(QStringLiteral("⚠️"), QStringLiteral("Opening the settings: ") + sentence);
}

QStringList UserDefaults::earlierLosses() const
{
    QStringList sentences;
    for (const LossRecord& loss : earlierLossNotes_)
        sentences.append(LossSummary::sentence(loss));
    return sentences;
}

void UserDefaults::dismissEarlierLosses()
{
    if (earlierLossNotes_.isEmpty())
        return;
    // This session's own record, if it noted one, stays: it tells what this session may lose.
    earlierLossNotes_.clear();
    if (storage_ == Storage::OnDisk)
        LossNote::keepOnly(filePath_, lossNoted_ ? lossSession_ : QString());
    log(QStringLiteral("✅"), QStringLiteral("The earlier losses were read and dismissed"));
    emit noticeChanged();
}

LossRecord UserDefaults::ownLoss(const SettingsChange& lost, const QString& reason) const
{
    return stamped(LossRecord::of(lost, listNouns_, reason, QDateTime::currentDateTimeUtc()));
}

LossRecord UserDefaults::usersLoss(const QString& reason) const
{
    const bool rowsWait = std::any_of(pending_.lists.cbegin(), pending_.lists.cend(),
        [](const SettingsChange::ListChange& list) { return !list.put.isEmpty() || !list.removed.isEmpty(); });
    if (!onlyInMemory() && rowsWait && tallyWaiting()) {
        // What waits for the main database was counted as it came in: only the few values are
        // gone over.
        SettingsChange values;
        values.entries = pending_.entries;
        values.ownEntries = pending_.ownEntries;
        const qsizetype entries = usersPart(values).entries.size();
        return stamped(LossRecord::of(entries, waiting_.usersLists(), listNouns_, reason, QDateTime::currentDateTimeUtc()));
    }
    if (!onlyInMemory() || rowsWait)
        return ownLoss(usersPart(unsavedChanges()), reason);
    // Held in memory, each row was counted as it came in: only the few values are gone over.
    SettingsChange values = inMemory_.entries();
    values.append(pending_);
    const qsizetype entries = usersPart(values).entries.size();
    return stamped(LossRecord::of(entries, inMemory_.usersLists(), listNouns_, reason, QDateTime::currentDateTimeUtc()));
}

LossRecord UserDefaults::stamped(LossRecord loss) const
{
    loss.session = lossSession_;
    loss.runs = {thisRun()};
    return loss;
}

bool UserDefaults::keepsOnDisk() const { return !database_->path().isEmpty(); }

bool UserDefaults::onlyInMemory() const { return awaitsFile_ && database_->path().isEmpty(); }

bool UserDefaults::hasUnsavedChanges() const { return !pending_.isEmpty() || (onlyInMemory() && !inMemory_.isEmpty()); }

qsizetype UserDefaults::unsavedCount() const
{
    // Counted as the loss note counts it: held in memory, without going over every row held.
    return usersLoss(QString()).count();
}

QString UserDefaults::unsavedReason() const
{
    if (!commitFailure_.isEmpty() || !onlyInMemory() || unsavedCount() == 0)
        return commitFailure_;
    return inMemoryReason_;
}

QString UserDefaults::notice() const
{
    QStringList waiting;
    if (unmerged_)
        waiting.append(tr("The changes an earlier session kept in %1 could not be added to your settings and library yet "
                          "(%2). They are shown, and what you change builds on them; they are added as soon as the disk "
                          "can be written again.")
                           .arg(recoveryPath(), unmerged_->reason));
    // While only the earlier session's changes wait, nothing of this session's is unsaved.
    if (!commitFailure_.isEmpty() && (!unmerged_ || !pending_.isEmpty()))
        waiting.append(tr("Your latest changes could not be saved (%1). Quorvelle keeps them and saves them as soon as the disk "
                          "can be written again; until then they are not on disk, and if Quorvelle quits first they are lost.")
                           .arg(commitFailure_));
    if (waitingImport_)
        waiting.append(tr("Your settings and library from the earlier version could not be brought in yet: %1. They are brought in "
                          "as soon as the disk has room for them; until then %2")
                           .arg(waitingImport_->reason,
                               database_->path().isEmpty() ? tr("what you change lasts only until Quorvelle quits.")
                                                           : tr("what you change is kept beside them and added once they are in.")));
    // Shown over settings held in memory alone, an earlier session's changes are told with what
    // the session's own risk.
    if (unmerged_ && onlyInMemory())
        waiting.append(tr("What you change lasts only until Quorvelle quits, unless your settings and library open before (%1).")
                           .arg(unopenedReason_));
    if (!waiting.isEmpty())
        return waiting.join(u'\n');
    if (awaitsFile_ && database_->path().isEmpty())
        return tr("Your settings and library cannot be opened right now (%1), nor can a recovery copy be written beside "
                  "them. What you change lasts only until Quorvelle quits, unless they open before.")
            .arg(unopenedReason_);
    if (awaitsFile_)
        return tr("Your settings and library cannot be opened right now (%1). What you change is kept and added to them as "
                  "soon as they open.")
            .arg(unopenedReason_);
    QStringList lines;
    const QString copy = string(SettingsOpener::kDamagedCopyKey);
    if (!copy.isEmpty())
        lines.append(tr("Your settings and library were found damaged. Everything that could still be read was kept, and the "
                        "damaged file is kept at %1.")
                         .arg(copy));
    for (const QJsonValue& trouble : array(SettingsOpener::kTroublesKey))
        lines.append(trouble.toString());
    return lines.join(u'\n');
}

bool UserDefaults::canDismissNotice() const
{
    return !awaitsFile_ && commitFailure_.isEmpty() && !unmerged_ && (contains(SettingsOpener::kDamagedCopyKey) || contains(SettingsOpener::kTroublesKey) || !earlierLossNotes_.isEmpty());
}

void UserDefaults::dismissNotice()
{
    remove(SettingsOpener::kDamagedCopyKey);
    remove(SettingsOpener::kTroublesKey);
    dismissEarlierLosses();
    emit noticeChanged();
}
