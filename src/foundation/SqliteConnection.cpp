/*
 * Opens SQLite connections, keeps each connection's prepared statements, and turns SQLite's result
 * codes into SqliteFailure values with words a user reads. open builds a file: URI from the path
 * (with immutable=1 for FileAlone) and sets the connection up; statement prepares SQL once and
 * hands out the cached statement after that, and single and transaction build on it and on
 * execute. Failures come from lastFailure for the connection's last call, or from failureOf for
 * one statement's last step, and failedCallErrno finds the errno of the file system call that
 * failed.
 */
#include "foundation/SqliteConnection.h"

#include <QCoreApplication>
#include <QUrl>

#include <sqlite3.h>

#include <cerrno>
#include <optional>

namespace {
// Null means sqlite3_open_v2 uses the default file system; setVfsForTests changes it for every
// later open.
const char* vfsForTests = nullptr;
}

bool SqliteFailure::isDamage() const
{
    // Extended result codes (turned on in open) keep the primary code in the low byte:
    // SQLITE_IOERR_WRITE, 778, gives 778 & 0xff = 10, SQLITE_IOERR.
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool SqliteFailure::isFull() const
{
    const int primary = code & 0xff;
    if (primary == SQLITE_FULL)
        return true;
    // An I/O error counts as full only for these errnos; any other I/O error stays passing but not
    // full.
    return primary == SQLITE_IOERR && (systemErrno == ENOSPC || systemErrno == EDQUOT || systemErrno == EFBIG || systemErrno == EROFS);
}

QString SqliteFailure::words() const
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("SqliteFailure", text); };
    const int primary = code & 0xff;
    // What the file system said, where it refused a file's write or its making.
    if (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_FULL || primary == SQLITE_READONLY) {
        // The errno is checked before the code, so a used-up quota or a read-only mount gets its
        // own words, whichever of these four codes carried it.
        switch (systemErrno) {
        case EDQUOT:
            return tr("your disk quota is used up");
        case EROFS:
            return tr("the disk that holds your settings can only be read now");
        case EFBIG:
            return tr("your settings file has grown too large for the disk to take more");
        case ENOSPC:
            return tr("the disk that holds your settings is full");
        default:
            break;
        }
    }
    // The store's own message wins over the stock words below, but SQLite's own message never
    // reaches the user.
    if (!sqlitesMessage && !message.isEmpty())
        return message;
    switch (primary) {
    case SQLITE_FULL:
        return tr("the disk that holds your settings is full");
    case SQLITE_READONLY:
        return tr("your settings file can only be read now");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return tr("Quorvelle is not allowed to write your settings file");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return tr("your settings file is in use by another program");
    case SQLITE_NOMEM:
        return tr("there is not enough memory");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return tr("your settings file is damaged");
    case SQLITE_CANTOPEN:
        return tr("your settings file could not be opened");
    case SQLITE_IOERR:
        return tr("the disk that holds your settings could not read or write them");
    default:
        return tr("your settings file could not be written");
    }
}

void SqliteConnection::setVfsForTests(const char* name) { vfsForTests = name; }

std::unique_ptr<SqliteConnection> SqliteConnection::open(const QString& path, Mode mode, SqliteFailure* failure)
{
    // NOFOLLOW refuses a symbolic link, NOMUTEX drops SQLite's locking since a connection is used
    // on one thread at a time, and URI lets the immutable query through.
    int flags = SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    // ReadOnly and FileAlone both open read-only; only ReadWrite creates a missing file.
    flags |= mode == Mode::ReadWrite ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    QUrl uri = QUrl::fromLocalFile(path);
    uri.setScheme(QStringLiteral("file"));
    if (mode == Mode::FileAlone)
        uri.setQuery(QStringLiteral("immutable=1"));
    sqlite3* db = nullptr;
    // Fully encoded, so a '?' or '#' in the path stays part of the path instead of starting a
    // query or fragment.
    const int code = sqlite3_open_v2(uri.toString(QUrl::FullyEncoded).toUtf8().constData(), &db, flags, vfsForTests);
    if (code != SQLITE_OK) {
        if (failure)
            *failure = {code, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code)), db ? sqlite3_system_errno(db) : 0, true};
        // A handle given on failure must still be closed; closing a null one does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    // Another connection (a reader on a worker) may hold the file a moment; a lock held longer is
    // a passing failure of its own, not a reason to freeze.
    sqlite3_busy_timeout(db, 1000);
    return std::unique_ptr<SqliteConnection>(new SqliteConnection(db));
}

SqliteConnection::~SqliteConnection()
{
    // The cached statements are finalized first: sqlite3_close refuses a connection that still has
    // unfinalized statements and leaves it open.
    statements_.clear();
    sqlite3_close(db_);
}

bool SqliteConnection::execute(const char* sql, SqliteFailure* failure)
{
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    if (failure)
        *failure = lastFailure();
    return false;
}

SqliteStatement* SqliteConnection::statement(const char* sql, SqliteFailure* failure)
{
    // The cache is keyed by the SQL's pointer, not its text: the same literal finds its statement,
    // while equal text at another address is prepared again.
    if (const auto found = statements_.constFind(sql); found != statements_.cend())
        return found.value().get();
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr) != SQLITE_OK) {
        if (failure)
            *failure = lastFailure();
        sqlite3_finalize(prepared);
        return nullptr;
    }
    // The hash owns the statement; the raw pointer stays valid while the connection lives.
    return statements_.insert(sql, std::make_shared<SqliteStatement>(db_, prepared)).value().get();
}

std::optional<QString> SqliteConnection::single(const char* sql, SqliteFailure* failure)
{
    SqliteStatement* query = statement(sql, failure);
    if (!query)
        return std::nullopt;
    if (!query->next()) {
        if (failure)
            *failure = failureOf(*query);
        // No row with SQLITE_DONE is an empty result, not a failure: an empty string comes back,
        // and failureOf gives a failure with code 0.
        return query->code() == SQLITE_DONE ? std::optional(QString()) : std::nullopt;
    }
    const QString value = query->text(0);
    // Reset after the one row read, so the statement holds no snapshot of the database.
    query->reset();
    return value;
}

SqliteFailure SqliteConnection::lastFailure() const
{
    const int code = sqlite3_extended_errcode(db_);
    return {code, QString::fromUtf8(sqlite3_errmsg(db_)), failedCallErrno(code), true};
}

SqliteFailure SqliteConnection::failureOf(const SqliteStatement& statement) const
{
    // A finished or still running step is no failure.
    if (statement.code() == SQLITE_DONE || statement.code() == SQLITE_ROW)
        return {};
    return {statement.code(), QString::fromUtf8(sqlite3_errstr(statement.code())), failedCallErrno(statement.code()), true};
}

// Autocommit is off only while a transaction is open.
bool SqliteConnection::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

int SqliteConnection::failedCallErrno(int code) const
{
    // sqlite3_system_errno() reads the process's errno when SQLite hands the failure up, after
    // the calls that followed the failed one; each file of the default file system keeps the
    // errno of its own last failed call. A commit writes the log, a checkpoint the file: the
    // log's is asked first. Only an I/O error is a file's; its errno would be an earlier one's.
    if ((code & 0xff) != SQLITE_IOERR)
        return sqlite3_system_errno(db_);
    sqlite3_file* log = nullptr;
    int logErrno = 0;
    // The log's last errno comes first; if any step of the chain fails or the log has none, the
    // main file is asked next.
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log && log->pMethods
        && log->pMethods->xFileControl && log->pMethods->xFileControl(log, SQLITE_FCNTL_LAST_ERRNO, &logErrno) == SQLITE_OK
        && logErrno != 0)
        return logErrno;
    int fileErrno = 0;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_LAST_ERRNO, &fileErrno) == SQLITE_OK && fileErrno != 0)
        return fileErrno;
    // Neither file kept one: the process's errno as SQLite saw it.
    return sqlite3_system_errno(db_);
}
