#include "foundation/SettingsDatabase.h"

#include "foundation/DamagedFile.h"
#include "foundation/FreedMemory.h"
#include "foundation/Log.h"
#include "foundation/LossNote.h"
#include "foundation/TakenRoom.h"
#include "foundation/WriteAheadLog.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS entries(key TEXT NOT NULL UNIQUE, entry BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS rows(list TEXT NOT NULL, key TEXT NOT NULL, position INTEGER NOT NULL, record BLOB NOT NULL,
  UNIQUE(list, key));
CREATE INDEX IF NOT EXISTS rows_in_order ON rows(list, position);
CREATE TABLE IF NOT EXISTS removed(list TEXT NOT NULL, key TEXT NOT NULL, UNIQUE(list, key));
)sql";

// The list name under which the removal of an entry is kept.
const QString kEntries;

// The log is copied into the file once it is this long, or sooner on a disk with little room
// (roomWithLogEmpty()), and SQLite cuts a log it starts anew back to this length: a log never
// holds much more than this.
constexpr qint64 kCheckpointLogBytes = 4 << 20;
// Copying the log into the file grows the file by as many pages as the log holds new: a log
// longer than half the room it leaves would take the room its own copy needs. A third leaves
// the copy room to spare, as pages of the file fill unevenly.
constexpr qint64 kLogShareOfRoom = 3;
// The room the store keeps taken beside the main file, given back when a write finds the disk
// full so that the copy of the log that frees the log's room, or the quit's last save, can
// finish: some fifteen pages, a few changes and the copy's growth for them.
constexpr qint64 kReserveBytes = 64 << 10;
// The reserve is taken again only where that leaves room for several more of it.
constexpr qint64 kReserveRoomFactor = 4;

// Why the file at `path` is not the user's to open: a link, no regular file, another user's
// (planted in a folder others could write to). Empty when it is, or when there is none.
QString refusal(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("%1 is a symbolic link").arg(path);
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("%1 is no regular file").arg(path);
    if (info.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user").arg(path);
    return {};
}

// Creates the file when missing, its owner's alone, and makes sure what stands at the path is
// a regular file and no link. The reason when not.
QString prepareFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int code = errno;
        if (code == ELOOP)
            return QStringLiteral("a symbolic link stands in its place");
        if (code == EISDIR)
            return QStringLiteral("a folder stands in its place");
        return QString::fromLocal8Bit(std::strerror(code));
    }
    struct stat info {};
    QString reason;
    if (::fstat(fd, &info) != 0)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISREG(info.st_mode))
        reason = QStringLiteral("it is no regular file");
    else if (info.st_uid != ::geteuid())
        reason = QStringLiteral("%1 belongs to another user").arg(path);  // planted since it was looked at
    else if ((info.st_mode & 0777) != 0600)
        ::fchmod(fd, 0600);
    ::close(fd);
    return reason;
}

// The room free for the user in the folder of `path`; nothing when it cannot be told.
std::optional<qint64> freeRoom(const QString& path)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &info) != 0)
        return std::nullopt;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

} // namespace

SettingsDatabase::SettingsDatabase(std::unique_ptr<SqliteConnection> connection, QString path, Role role)
    : connection_(std::move(connection)), path_(std::move(path)), role_(role)
{
}

SettingsDatabase::~SettingsDatabase()
{
    settleWorkerCopy(true);
    if (!checked_)
        abandon();
    else if (connection_ && !path_.isEmpty() && changed_)
        copyLog();
}

SettingsDatabase::Opening SettingsDatabase::open(const QString& path, Role role, Check check)
{
    Opening opening;
    // The log and its index are opened by SQLite itself: they are checked with the file, before.
    for (const char* suffix : {"", kLogSuffix, "-shm"}) {
        if (const QString refused = refusal(path + QLatin1String(suffix)); !refused.isEmpty()) {
            opening.failure = {SQLITE_CANTOPEN, refused};
            opening.refused = true;
            return opening;
        }
    }
    // Before anything can stop the opening: what this opening finds is what a copy must keep.
    if (check == Check::Later)
        opening.foundLogKept = settleEarlierFoundLog(path);
    if (const QString reason = prepareFile(path); !reason.isEmpty()) {
        opening.failure = {SQLITE_CANTOPEN, reason};
        return opening;
    }
    if (logBesideEmptyFile(path)) {
        const std::optional<QString> aside = setLogAside(path);
        if (!aside) {
            opening.failure = {SQLITE_CANTOPEN, QStringLiteral("its write-ahead log stands beside an empty file and cannot be moved aside")};
            return opening;
        }
        opening.logSetAside = *aside;
    }
    if (WriteAheadLog::losesCommits(path + QLatin1String(kLogSuffix))) {
        opening.failure = {SQLITE_CORRUPT, QStringLiteral("its write-ahead log is damaged before changes that were saved")};
        return opening;
    }
    if (check == Check::Later && !keepLogAsFound(path))
        check = Check::AtOpen;
    std::unique_ptr<SqliteConnection> connection = SqliteConnection::open(path, SqliteConnection::Mode::ReadWrite, &opening.failure);
    if (!connection)
        return opening;
    std::unique_ptr<SettingsDatabase> database(new SettingsDatabase(std::move(connection), path, role));
    database->checked_ = check == Check::AtOpen;
    if (database->prepare(&opening.failure))
        opening.database = std::move(database);
    else
        database->abandon(); // nothing is written into a file that did not prepare
    return opening;
}

void SettingsDatabase::abandon()
{
    if (!connection_)
        return;
    settleWorkerCopy(true);
    // The close leaves the log beside the file, so a copy taken next holds both as they are.
    sqlite3_db_config(connection_->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    connection_.reset();
}

SqliteFailure SettingsDatabase::checkFile(const QString& path)
{
    SqliteFailure failure;
    std::unique_ptr<SqliteConnection> reader = SqliteConnection::open(path, SqliteConnection::Mode::ReadOnly, &failure);
    if (reader && checkWith(*reader, &failure))
        return {};
    return failure;
}

void SettingsDatabase::markChecked()
{
    checked_ = true;
    // Found sound: nothing of the log as found is wanted any more.
    if (!path_.isEmpty())
        QFile::remove(path_ + QLatin1String(kFoundLogSuffix));
}

bool SettingsDatabase::checkNow(SqliteFailure* failure)
{
    if (!checked_ && (path_.isEmpty() || checkWith(*connection_, failure)))
        markChecked();
    return checked_;
}

QString SettingsDatabase::settleEarlierFoundLog(const QString& path)
{
    const QString found = path + QLatin1String(kFoundLogSuffix);
    if (!QFileInfo::exists(found))
        return {};
    // Nothing was copied into the file since it was taken, so the log began with what SQLite
    // replayed of it; a log that no longer does (damaged, restored, cut) leaves it the only copy
    // of what it held. Past that, the session that took it wrote its own frames over whatever lay
    // there: a transaction a crash cut short, frames of an older log.
    if (DamagedFile::beginsWith(path + QLatin1String(kLogSuffix), found, WriteAheadLog::replayedBytes(found))) {
        QFile::remove(found);
        return {};
    }
    const QString kept = DamagedFile::moveAside(found).value_or(found);
    logLine(QStringLiteral("⚠️"), QStringLiteral("SettingsDatabase"),
        QStringLiteral("The write-ahead log beside %1 no longer begins with the log an earlier session found; that one is kept at %2")
            .arg(path, kept));
    return kept;
}

bool SettingsDatabase::keepLogAsFound(const QString& path)
{
    const QString log = path + QLatin1String(kLogSuffix);
    if (QFileInfo(log).size() == 0)
        return true;
    QString failure;
    if (DamagedFile::copyNew(log, path + QLatin1String(kFoundLogSuffix), &failure))
        return true;
    logLine(QStringLiteral("⚠️"), QStringLiteral("SettingsDatabase"),
        QStringLiteral("The write-ahead log beside %1 could not be kept as it was found (%2); the file is checked before "
                       "anything is written into it")
            .arg(path, failure));
    return false;
}

std::unique_ptr<SettingsDatabase> SettingsDatabase::asItStands(const QString& path, SqliteFailure* failure)
{
    for (const QString& file : QStringList{path, path + QLatin1String(kLogSuffix), path + QStringLiteral("-shm")}) {
        if (const QString refused = refusal(file); !refused.isEmpty()) {
            *failure = {SQLITE_CANTOPEN, refused};
            return nullptr;
        }
    }
    if (!QFileInfo::exists(path)) {
        *failure = {SQLITE_CANTOPEN, QStringLiteral("%1 does not exist").arg(path)};
        return nullptr;
    }
    // With its log first: a log an earlier session left holds its last changes. Where reading it
    // needs its index made and the disk has no room for that, the file alone, which holds every
    // change of a session that ended by its quit.
    for (const SqliteConnection::Mode mode : {SqliteConnection::Mode::ReadOnly, SqliteConnection::Mode::FileAlone}) {
        std::unique_ptr<SqliteConnection> connection = SqliteConnection::open(path, mode, failure);
        if (!connection || !connection->single("SELECT count(*) FROM rows", failure))
            continue;
        std::unique_ptr<SettingsDatabase> database(new SettingsDatabase(std::move(connection), path, Role::Main));
        // Nothing is ever copied into the file from here.
        database->changed_ = false;
        return database;
    }
    return nullptr;
}

std::unique_ptr<SettingsDatabase> SettingsDatabase::inMemory(Role role)
{
    SqliteFailure failure;
    std::unique_ptr<SqliteConnection> connection = SqliteConnection::open(QStringLiteral(":memory:"), SqliteConnection::Mode::ReadWrite, &failure);
    if (!connection)
        qFatal("SQLite cannot make a database in memory: %s", qPrintable(failure.message));
    std::unique_ptr<SettingsDatabase> database(new SettingsDatabase(std::move(connection), QString(), role));
    if (!database->prepare(&failure))
        qFatal("SQLite cannot make a database in memory: %s", qPrintable(failure.message));
    return database;
}

bool SettingsDatabase::prepare(SqliteFailure* failure)
{
    // No log, or an empty one: the file holds everything, so the log that starts now follows it.
    const bool logEmpty = QFileInfo(path_ + QLatin1String(kLogSuffix)).size() == 0;
    // A new file holds nothing to check: it is made whole at once.
    if (logEmpty && QFileInfo(path_).size() == 0)
        checked_ = true;
    if (!path_.isEmpty()) {
        const std::optional<QString> mode = connection_->single("PRAGMA journal_mode=WAL", failure);
        if (!mode)
            return false;
        if (mode->compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
            *failure = {SQLITE_CANTOPEN, QStringLiteral("it cannot keep a write-ahead log (journal mode %1)").arg(*mode)};
            return false;
        }
        // Checkpoints are the store's own: commits never wait for one (a long log is copied on a
        // worker), and a file not yet found sound is left as found.
        if (!connection_->execute("PRAGMA synchronous=FULL; PRAGMA wal_autocheckpoint=0", failure))
            return false;
        const QByteArray limit = "PRAGMA journal_size_limit=" + QByteArray::number(kCheckpointLogBytes);
        if (!connection_->execute(limit.constData(), failure) || (checked_ && !checkWith(*connection_, failure)))
            return false;
    }
    if (!connection_->execute(kSchema, failure))
        return false;
    if (checked_)
        checkpoint();
    fitLogToRoom();
    return true;
}

bool SettingsDatabase::logBesideEmptyFile(const QString& path)
{
    // SQLite removes the log beside a file of no pages as soon as a connection opens on it, even
    // to read; SQLite itself never leaves one there (the file holds a page once it keeps a log),
    // so such a log was left for a file that was since emptied or removed. Any other log is
    // SQLite's to replay: its frames carry its own checksums and salts, and a power cut during a
    // copy into the file leaves the log that the copy's pages came from.
    const QFileInfo log(path + QLatin1String(kLogSuffix));
    return log.exists() && log.size() > 0 && QFileInfo(path).size() == 0;
}

std::optional<QString> SettingsDatabase::setLogAside(const QString& path)
{
    const QString log = path + QLatin1String(kLogSuffix);
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = log + QStringLiteral(".set-aside-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = log + QStringLiteral(".set-aside-%1-%2").arg(stamp).arg(n);
    if (::rename(QFile::encodeName(log).constData(), QFile::encodeName(target).constData()) != 0)
        return std::nullopt;
    // The shared-memory index describes the log that went: SQLite makes it anew.
    QFile::remove(path + QStringLiteral("-shm"));
    logLine(QStringLiteral("⚠️"), QStringLiteral("SettingsDatabase"),
        QStringLiteral("The write-ahead log beside %1 stands beside an empty file, which SQLite would remove it for; it is "
                       "kept at %2 and the database opens as the file stands")
            .arg(path, target));
    return target;
}

bool SettingsDatabase::checkWith(SqliteConnection& connection, SqliteFailure* failure)
{
    // The full check, not the quick one: it also holds each index against its table, and an
    // index page that lost rows reads as sound to the quick check while a list read through it
    // comes short. It costs little more, on a worker.
    const std::optional<QString> found = connection.single("PRAGMA integrity_check", failure);
    if (!found)
        return false;
    if (*found != QLatin1String("ok")) {
        *failure = {SQLITE_CORRUPT, QStringLiteral("the database check found: ") + *found};
        return false;
    }
    return true;
}

bool SettingsDatabase::checkpoint()
{
    if (path_.isEmpty() || !changed_)
        return true;
    // Until the file is found sound it stays as it was found, its log beside it.
    if (!checked_)
        return false;
    settleWorkerCopy(true);
    if (!copyLogMakingRoom())
        return false;
    fitLogToRoom();
    return true;
}

bool SettingsDatabase::copyLogMakingRoom()
{
    SqliteFailure failure;
    if (copyLog(&failure))
        return true;
    // The copy grows the file by the pages the log holds new: where the disk has no room for
    // that, the reserve is given back to it, and the copy empties the log. A log longer than the
    // reserve could take (the disk was filled by others) keeps it for the quit's last save.
    const qint64 logBytes = QFileInfo(path_ + QLatin1String(kLogSuffix)).size();
    return failure.isFull() && logBytes <= freeRoom(path_).value_or(0) + kReserveBytes && giveBackReserve() && copyLog();
}

void SettingsDatabase::fitLogToRoom()
{
    if (path_.isEmpty())
        return;
    if (role_ == Role::Main)
        keepReserve();
    const std::optional<qint64> room = roomWithLogEmpty();
    logBound_ = room ? std::min(kCheckpointLogBytes, *room / kLogShareOfRoom) : kCheckpointLogBytes;
}

std::optional<qint64> SettingsDatabase::roomWithLogEmpty() const
{
    const std::optional<qint64> free = freeRoom(path_);
    if (!free)
        return std::nullopt;
    // The log's own blocks are the log's room: they come back when it is emptied.
    struct stat logFile {};
    const bool hasLog = ::stat(QFile::encodeName(path_ + QLatin1String(kLogSuffix)).constData(), &logFile) == 0;
    return *free + (hasLog ? qint64(logFile.st_blocks) * 512 : 0);
}

QString SettingsDatabase::reservePath() const { return path_ + QLatin1String(kReserveSuffix); }

void SettingsDatabase::keepReserve()
{
    const std::optional<qint64> free = freeRoom(path_);
    if (!free || *free < kReserveRoomFactor * kReserveBytes)
        return;
    // The note of what a quit on the full disk loses needs its room taken as well.
    LossNote::prepare(path_);
    TakenRoom::take(reservePath(), kReserveBytes);
}

std::optional<qint64> SettingsDatabase::roomBeside(const QString& path) { return freeRoom(path); }

bool SettingsDatabase::takesLogGrowth() const
{
    if (path_.isEmpty())
        return true;
    const QByteArray probe = QFile::encodeName(path_ + QLatin1String(kProbeSuffix));
    struct stat log {};
    const qint64 end = ::stat(QFile::encodeName(path_ + QLatin1String(kLogSuffix)).constData(), &log) == 0 ? qint64(log.st_size) : 0;
    static const QByteArray page(4096, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const bool written = ::pwrite(fd, page.constData(), size_t(page.size()), end) == page.size();
            ::close(fd);
            ::unlink(probe.constData());
            return written;
        }
        if (errno != EEXIST)
            return errno != ENOSPC && errno != EDQUOT && errno != EROFS;
        // What a kill left between the two steps: a plain file of the store's, a page past where
        // a log ended at most. Anything else under the name is left, and the disk taken as
        // taking more.
        struct stat left {};
        if (::lstat(probe.constData(), &left) != 0 || !S_ISREG(left.st_mode) || left.st_uid != ::geteuid() || left.st_nlink != 1
            || left.st_blocks * 512 > page.size() * 2 || ::unlink(probe.constData()) != 0)
            return true;
    }
    return true;
}

bool SettingsDatabase::removeReserve(const QString& databasePath)
{
    return TakenRoom::giveBack(databasePath + QLatin1String(kReserveSuffix), kReserveBytes);
}

bool SettingsDatabase::giveBackReserve()
{
    if (path_.isEmpty() || role_ != Role::Main)
        return false;
    if (!removeReserve(path_))
        return false;
    logLine(QStringLiteral("⚠️"), QStringLiteral("SettingsDatabase"),
        QStringLiteral("The disk holding %1 is full: gave back the %2 KiB kept for this").arg(path_).arg(kReserveBytes >> 10));
    return true;
}

void SettingsDatabase::copyLogOnWorker()
{
    // Until the file is found sound it stays as it was found.
    if (!checked_ || workerCopy_)
        return;
    auto copy = [path = path_] { return copyLogApart(path); };
    workerCopy_ = QtConcurrent::run(copy);
}

bool SettingsDatabase::copyLogApart(const QString& path)
{
    SqliteFailure failure;
    const std::unique_ptr<SqliteConnection> copier = SqliteConnection::open(path, SqliteConnection::Mode::ReadWrite, &failure);
    if (!copier)
        return false;
    // Its close leaves the log to the session's connection.
    sqlite3_db_config(copier->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return copier->execute("PRAGMA synchronous=FULL") && copyPassively(*copier);
}

bool SettingsDatabase::copyPassively(SqliteConnection& connection)
{
    int logFrames = -1;
    int copied = -1;
    return sqlite3_wal_checkpoint_v2(connection.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied) == SQLITE_OK
        && logFrames >= 0 && copied == logFrames;
}

void SettingsDatabase::settleWorkerCopy(bool wait)
{
    if (!workerCopy_ || (!wait && !workerCopy_->isFinished()))
        return;
    const bool whole = workerCopy_->result();
    workerCopy_.reset();
    if (!whole)
        return;
    // The log starts over only once every frame of it is in the file, and commits made while the
    // worker copied stand past what it copied: the few they wrote are copied here, before the
    // next commit, so that a stream of commits does not keep a copy chasing an ever longer log.
    if (!wait)
        copyPassively(*connection_);
    fitLogToRoom();
}

bool SettingsDatabase::copyLog(SqliteFailure* failure)
{
    // The copy writes nothing into the log: a log that filled the disk is emptied by it.
    SqliteStatement* copy = connection_->statement("PRAGMA wal_checkpoint(TRUNCATE)", failure);
    if (!copy)
        return false;
    if (!copy->next()) {
        if (failure)
            *failure = connection_->failureOf(*copy);
        return false;
    }
    const bool whole = copy->number(0) == 0;
    copy->reset();
    changed_ = changed_ && !whole;
    return whole;
}

std::optional<QList<std::pair<QString, QByteArray>>> SettingsDatabase::entries(SqliteFailure* failure)
{
    SqliteStatement* query = connection_->statement("SELECT key, entry FROM entries ORDER BY key", failure);
    if (!query)
        return std::nullopt;
    QList<std::pair<QString, QByteArray>> entries;
    while (query->next())
        entries.append({query->text(0), query->blob(1)});
    if (query->code() != SQLITE_DONE) {
        *failure = connection_->failureOf(*query);
        return std::nullopt;
    }
    return entries;
}

std::optional<QByteArray> SettingsDatabase::entry(const QString& key, SqliteFailure* failure)
{
    SqliteStatement* query = connection_->statement("SELECT entry FROM entries WHERE key = ?", failure);
    if (!query)
        return std::nullopt;
    if (!query->bind(1, key).next()) {
        *failure = connection_->failureOf(*query);
        return std::nullopt;
    }
    QByteArray entry = query->blob(0);
    query->reset();
    return entry;
}

std::optional<StoredRow> SettingsDatabase::row(const QString& list, const QString& key, SqliteFailure* failure)
{
    SqliteStatement* query = connection_->statement("SELECT position, record FROM rows WHERE list = ? AND key = ?", failure);
    if (!query)
        return std::nullopt;
    if (!query->bind(1, list).bind(2, key).next()) {
        *failure = connection_->failureOf(*query);
        return std::nullopt;
    }
    StoredRow row{key, query->number(0), query->blob(1)};
    query->reset();
    return row;
}

std::optional<QList<StoredRow>> SettingsDatabase::rows(const QString& list, SqliteFailure* failure)
{
    QList<StoredRow> rows;
    const auto add = [&rows](const QString& key, qint64 position, QByteArrayView record) {
        rows.append({key, position, record.toByteArray()});
    };
    if (!visitRows(*connection_, list, add, failure))
        return std::nullopt;
    return rows;
}

std::optional<qint64> SettingsDatabase::frontPosition(const QString& list, SqliteFailure* failure)
{
    SqliteStatement* query = connection_->statement("SELECT position FROM rows WHERE list = ? ORDER BY position LIMIT 1", failure);
    if (!query)
        return std::nullopt;
    if (!query->bind(1, list).next()) {
        if (query->code() != SQLITE_DONE)
            *failure = connection_->failureOf(*query);
        return std::nullopt;
    }
    const qint64 position = query->number(0);
    query->reset();
    return position;
}

bool SettingsDatabase::visitRows(SqliteConnection& connection, const QString& list, const RowVisitor& visit, SqliteFailure* failure)
{
    // Rows of one position (none but after damage) in the order they were written: the index on
    // positions holds that order, so no row is sorted apart.
    SqliteStatement* query = connection.statement("SELECT key, position, record FROM rows WHERE list = ? ORDER BY position, rowid", failure);
    if (!query)
        return false;
    query->bind(1, list);
    while (query->next())
        visit(query->text(0), query->number(1), query->blobView(2));
    if (query->code() != SQLITE_DONE) {
        *failure = connection.failureOf(*query);
        return false;
    }
    return true;
}

bool SettingsDatabase::readRows(const QString& path, const QString& list, const RowVisitor& visit, SqliteFailure* failure)
{
    std::unique_ptr<SqliteConnection> reader = SqliteConnection::open(path, SqliteConnection::Mode::ReadOnly, failure);
    return reader && visitRows(*reader, list, visit, failure);
}

std::optional<RowKeys> SettingsDatabase::readKeys(const QString& path, const QString& list, SqliteFailure* failure)
{
    std::unique_ptr<SqliteConnection> reader = SqliteConnection::open(path, SqliteConnection::Mode::ReadOnly, failure);
    SqliteStatement* query = reader ? reader->statement("SELECT key FROM rows WHERE list = ?", failure) : nullptr;
    if (!query)
        return std::nullopt;
    query->bind(1, list);
    RowKeys keys;
    while (query->next())
        keys.append(query->textView(0));
    if (query->code() != SQLITE_DONE) {
        *failure = reader->failureOf(*query);
        return std::nullopt;
    }
    return keys;
}

QStringList SettingsDatabase::lists()
{
    QStringList lists;
    SqliteStatement* query = connection_->statement("SELECT DISTINCT list FROM rows UNION SELECT DISTINCT list FROM removed WHERE list != ''");
    while (query && query->next())
        lists.append(query->text(0));
    return lists;
}

bool SettingsDatabase::apply(const SettingsChange& change, SqliteFailure* failure, Checkpoint checkpointAfter, Sync sync,
    const QHash<QString, ListRecords>& wholeLists, const RowsWritten& written)
{
    // Every other transaction is synced as it commits, whatever becomes of this one.
    const bool later = sync == Sync::Later && !path_.isEmpty() && connection_->execute("PRAGMA synchronous=NORMAL");
    const auto syncAgain = qScopeGuard([this, later] {
        if (later)
            connection_->execute("PRAGMA synchronous=FULL", nullptr);
    });
    // Lists put whole (an import's: tens of megabytes) go through a small page cache. Their pages
    // are written once, in order, so a larger one saves the commit little, while each page it
    // holds adds to the peak of the first launch after an upgrade.
    const std::optional<QString> cacheSize = wholeLists.isEmpty() ? std::nullopt : connection_->single("PRAGMA cache_size");
    if (cacheSize)
        connection_->execute("PRAGMA cache_size=-512");
    const auto cacheAgain = qScopeGuard([this, &cacheSize] {
        if (cacheSize)
            connection_->execute(QByteArray("PRAGMA cache_size=" + cacheSize->toLatin1()).constData());
    });
    const bool keepsRemovals = role_ == Role::Recovery;
    const auto removal = [this, keepsRemovals](const QString& list, const QString& key, bool removed) {
        if (!keepsRemovals)
            return true;
        SqliteStatement* statement = removed
            ? connection_->statement("INSERT OR IGNORE INTO removed(list, key) VALUES(?, ?)")
            : connection_->statement("DELETE FROM removed WHERE list = ? AND key = ?");
        return statement && statement->bind(1, list).bind(2, key).run();
    };
    settleWorkerCopy(false);
    const auto write = [&] {
        for (auto it = change.entries.cbegin(); it != change.entries.cend(); ++it) {
            SqliteStatement* statement = it.value()
                ? connection_->statement("INSERT INTO entries(key, entry) VALUES(?, ?) "
                                         "ON CONFLICT(key) DO UPDATE SET entry = excluded.entry")
                : connection_->statement("DELETE FROM entries WHERE key = ?");
            if (!statement)
                return false;
            statement->bind(1, it.key());
            if (it.value())
                statement->bind(2, *it.value());
            if (!statement->run() || !removal(kEntries, it.key(), !it.value()))
                return false;
        }
        SqliteStatement* remove = connection_->statement("DELETE FROM rows WHERE list = ? AND key = ?");
        SqliteStatement* put = connection_->statement("INSERT INTO rows(list, key, position, record) VALUES(?, ?, ?, ?) "
                                                      "ON CONFLICT(list, key) DO UPDATE SET position = excluded.position, "
                                                      "record = excluded.record");
        if (!remove || !put)
            return false;
        for (auto it = change.lists.cbegin(); it != change.lists.cend(); ++it) {
            for (const QString& key : it->removed)
                if (!remove->bind(1, it.key()).bind(2, key).run() || !removal(it.key(), key, true))
                    return false;
            for (const StoredRow& row : it->put)
                if (!put->bind(1, it.key()).bind(2, row.key).bind(3, row.position).bind(4, row.record).run()
                    || !removal(it.key(), row.key, false))
                    return false;
        }
        for (auto it = wholeLists.cbegin(); it != wholeLists.cend(); ++it) {
            const QByteArray list = it.key().toUtf8();
            for (qsizetype row = 0; row < it->size(); ++row) {
                // Tens of thousands of rows: each is bound where it lies rather than copied.
                put->bindTextView(1, list).bindTextView(2, it->keys().utf8At(row)).bind(3, ListRecords::position(row));
                if (!put->bindBlobView(4, it->record(row)).run() || (keepsRemovals && !removal(it.key(), it->key(row), false)))
                    return false;
                if (written)
                    written(it.key(), row + 1);
            }
        }
        return true;
    };
    bool committed = connection_->transaction(failure, write);
    // A full disk: the log that filled it goes into the file and is emptied, which frees its
    // room, and the change is tried once more.
    if (!committed && !written && failure && failure->isFull() && !path_.isEmpty() && checkpoint()) {
        *failure = {};
        committed = connection_->transaction(failure, write);
    }
    changed_ = changed_ || committed;
    if (committed && checkpointAfter == Checkpoint::Now && !path_.isEmpty()
        && QFileInfo(path_ + QLatin1String(kLogSuffix)).size() > logBound_) {
        // Where the disk's room bounds the log, the commit copies it itself: a copy on a worker
        // lets the next commits grow the log past that room before it ends.
        if (logBound_ < kCheckpointLogBytes)
            checkpoint();
        else
            copyLogOnWorker();
    }
    return committed;
}

QString SettingsDatabase::syncLog()
{
    if (path_.isEmpty())
        return {};
    // Through SQLite's own file of the log, so that its file system syncs it as at a commit (the
    // folder too, the first time).
    sqlite3_file* log = nullptr;
    if (sqlite3_file_control(connection_->handle(), "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log || !log->pMethods)
        return QStringLiteral("the write-ahead log of %1 is not open").arg(path_);
    if (const int code = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL); code != SQLITE_OK)
        return QStringLiteral("the write-ahead log of %1 could not be synced: %2").arg(path_, QString::fromUtf8(sqlite3_errstr(code)));
    return {};
}

void SettingsDatabase::releaseMemory()
{
    sqlite3_db_release_memory(connection_->handle());
    FreedMemory::giveBack();
}

std::optional<SettingsChange> SettingsDatabase::asChange(SettingsDatabase& target, SqliteFailure* failure)
{
    SettingsChange change;
    const std::optional<QList<std::pair<QString, QByteArray>>> entries = this->entries(failure);
    if (!entries)
        return std::nullopt;
    for (const auto& [key, entry] : *entries)
        change.entries.insert(key, entry);
    SqliteStatement* removed = connection_->statement("SELECT list, key FROM removed", failure);
    if (!removed)
        return std::nullopt;
    while (removed->next()) {
        if (removed->text(0).isEmpty())
            change.entries.insert(removed->text(1), std::nullopt);
        else
            change.lists[removed->text(0)].removed.append(removed->text(1));
    }
    for (const QString& list : lists()) {
        const std::optional<QList<StoredRow>> rows = this->rows(list, failure);
        if (!rows)
            return std::nullopt;
        SqliteStatement* first = target.connection_->statement("SELECT min(position) FROM rows WHERE list = ?", failure);
        if (!first)
            return std::nullopt;
        qint64 front = 0;
        if (first->bind(1, list).next())
            front = first->number(0);
        first->reset();
        SettingsChange::ListChange& rowsChange = change.lists[list];
        for (qsizetype i = 0; i < rows->size(); ++i) {
            StoredRow row = rows->at(i);
            row.position = front - (rows->size() - i) * kRowGap;
            rowsChange.put.append(row);
        }
    }
    return change;
}
