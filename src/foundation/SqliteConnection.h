#pragma once

#include "foundation/SqliteStatement.h"

#include <QHash>
#include <QString>

#include <memory>

struct sqlite3;

// Why SQLite refused: its result code and its words.
struct SqliteFailure {
    int code = 0;
    QString message;
    // The errno of the file system call that failed, where one did.
    int systemErrno = 0;
    // The message is SQLite's, not the store's own words (a link where the file goes).
    bool sqlitesMessage = false;

    // The file is not a sound database (damaged, or no database at all).
    bool isDamage() const;
    // Anything else that refuses now may work later: no free descriptor, an I/O error, a lock
    // held, a full disk, rights.
    bool isPassing() const { return code != 0 && !isDamage(); }
    // No room for the write: a full disk, and what SQLite reports as an I/O error where the file
    // system refused the write for the same want of room (a quota used up, a file at the largest
    // size allowed) or took its writes away (remounted read-only). A checkpoint or room made by
    // the user lets it through later.
    bool isFull() const;
    // Why, in words a user reads: what keeps the disk from taking the write, the store's own
    // words, or what else went wrong in plain words, never SQLite's own message.
    QString words() const;
};

// One connection to an SQLite database file, opened without following a symbolic link. Its
// statements are prepared once and kept. Used on one thread at a time.
class SqliteConnection {
public:
    enum class Mode { ReadWrite, ReadOnly, FileAlone };

    // Nothing, and why, when the file cannot be opened. FileAlone reads the main file as it stands,
    // without its write-ahead log.
    static std::unique_ptr<SqliteConnection> open(const QString& path, Mode mode, SqliteFailure* failure);
    // Tests: every later open goes through the SQLite file system registered under `name`
    // (nothing: the default one).
    static void setVfsForTests(const char* name);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Runs statements that return nothing to read.
    bool execute(const char* sql, SqliteFailure* failure = nullptr);
    // The statement for `sql`, prepared at its first use; nothing when it does not prepare.
    SqliteStatement* statement(const char* sql, SqliteFailure* failure = nullptr);
    // The first column of the first row, as text; nothing on failure.
    std::optional<QString> single(const char* sql, SqliteFailure* failure = nullptr);
    // Why the last call failed.
    SqliteFailure lastFailure() const;
    SqliteFailure failureOf(const SqliteStatement& statement) const;

    // Runs `work` in one immediate transaction, committed when it returns true.
    template <typename Work>
    bool transaction(SqliteFailure* failure, Work work)
    {
        if (!execute("BEGIN IMMEDIATE", failure))
            return false;
        if (work() && execute("COMMIT", failure))
            return true;
        if (failure && failure->code == 0)
            *failure = lastFailure();
        // A COMMIT that failed for want of room or a file system's refusal has already been
        // rolled back by SQLite; one left open (a lock held) is rolled back here.
        if (inTransaction())
            execute("ROLLBACK");
        return false;
    }

    sqlite3* handle() const { return db_; }

private:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}

    bool inTransaction() const;
    // The errno of the file system call that failed: the one the file it failed on kept (the
    // write-ahead log, or the file itself at a checkpoint), as the process's errno is changed by
    // every later call. `code`: SQLite's for the failure.
    int failedCallErrno(int code) const;

    sqlite3* db_;
    QHash<const char*, std::shared_ptr<SqliteStatement>> statements_;
};
