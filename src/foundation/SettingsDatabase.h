#pragma once

#include "foundation/ListRecords.h"
#include "foundation/SettingsChange.h"
#include "foundation/SqliteConnection.h"

#include <QByteArrayView>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The database that holds the application's stored state: entries (a value's stored JSON under
// its key) and lists of rows (a record under its key, at a position). Write-ahead logging with
// a sync at every commit (synchronous=FULL), so a change is on disk once its commit returns, also
// across a power cut, and SQLite's own recovery replays the log at the next open. The main file is
// checked whole every time it opens. A database that is not
// the main one (recovery, memory) also keeps what the session removed, so that merging it into
// the main one later removes it there too. One thread at a time.
class SettingsDatabase {
public:
    struct Opening {
        std::unique_ptr<SettingsDatabase> database;
        // Why it did not open; isDamage() when the file is damaged (it is left as it is).
        SqliteFailure failure;
        // A write-ahead log found beside an empty file (which SQLite would remove) was set aside here.
        QString logSetAside;
        // The log as an earlier session found it, which the log no longer holds whole, was kept
        // here.
        QString foundLogKept;
        // The file, its log or their index is a link, no regular file or another user's: never
        // opened (failure says which and why).
        bool refused = false;
    };
    enum class Role { Main, Recovery };
    // When the file is checked whole: as it opens, or later by checkFile() on a worker (it is
    // then left as found, never checkpointed, until markChecked(); its log takes the session's
    // changes meanwhile, so the log as found is kept beside it under kFoundLogSuffix until then,
    // or the file is checked as it opens where that copy cannot be made).
    enum class Check { AtOpen, Later };

    // Opens the file at `path`, created (0600) when missing, never through a symbolic link, and
    // only when it, its log and their index are the user's own regular files.
    static Opening open(const QString& path, Role role, Check check = Check::AtOpen);
    // Checks the file whole on a connection of its own, read only (any thread): no failure
    // (code 0) when it is sound, one that isDamage() when it is not.
    static SqliteFailure checkFile(const QString& path);
    // The file was found sound since it opened: checkpoints may change it from now on.
    void markChecked();
    // Checks the file whole on this connection, unless it was; true once it is found sound.
    bool checkNow(SqliteFailure* failure);
    bool isChecked() const { return checked_; }
    // Closes the connection without copying the log into the file: both stay as they are.
    void abandon();
    // The file at `path` read as it stands, never written: with its log where that reads without a
    // write (a disk too full to take the log's index), or the file alone. Only a regular file of
    // the user's, never through a link; nothing (and why) otherwise.
    static std::unique_ptr<SettingsDatabase> asItStands(const QString& path, SqliteFailure* failure);
    // A database in memory only (a store for tests, or the session's changes while no file opens).
    static std::unique_ptr<SettingsDatabase> inMemory(Role role);
    ~SettingsDatabase();

    const QString& path() const { return path_; }
    Role role() const { return role_; }

    // Every entry, key and stored JSON.
    std::optional<QList<std::pair<QString, QByteArray>>> entries(SqliteFailure* failure);
    // The entry under `key`; nothing when there is none or on failure (then `failure` is set).
    std::optional<QByteArray> entry(const QString& key, SqliteFailure* failure);
    // The row of `list` under `key`; nothing when there is none or on failure (then `failure` is
    // set).
    std::optional<StoredRow> row(const QString& list, const QString& key, SqliteFailure* failure);
    // The rows of a list in order.
    std::optional<QList<StoredRow>> rows(const QString& list, SqliteFailure* failure);
    // The position of the first row of a list, read through the index of its rows alone, however
    // long the list; nothing when it has none, or on failure (then `failure` is set).
    std::optional<qint64> frontPosition(const QString& list, SqliteFailure* failure);
    QStringList lists();
    // One transaction. A log grown past its bound is copied into the file after it on a worker
    // (commits never wait for that copy), unless the caller copies it itself (`checkpointAfter`),
    // after what must not wait for it.
    enum class Checkpoint { Now, ByCaller };
    // When a committed transaction reaches the disk: as it commits, or later, by syncLog() or
    // the next checkpoint (an import: its readers need not wait for tens of megabytes to reach
    // the disk, while nothing that stands on it is done before syncLog()).
    enum class Sync { AtCommit, Later };
    // Hears that the first `count` rows put whole in `list` are written (not committed yet). A
    // change that is heard of is never written twice: a full disk fails it at once, where
    // otherwise it is tried again after a checkpoint, since what was heard of may be gone.
    using RowsWritten = std::function<void(const QString& list, qsizetype count)>;
    // `change`, and the rows of `wholeLists` (an import's lists) after its own.
    bool apply(const SettingsChange& change, SqliteFailure* failure, Checkpoint checkpointAfter = Checkpoint::Now,
        Sync sync = Sync::AtCommit, const QHash<QString, ListRecords>& wholeLists = {}, const RowsWritten& written = {});
    // Puts everything committed on the disk (the log); why not, or nothing.
    QString syncLog();
    // Gives back to the system the memory the connection's page cache and the process's heaps
    // hold free (after an import, which passed tens of megabytes through them).
    void releaseMemory();
    // Everything this database holds and removed, as one change to make on another: its rows
    // go before the other's, in their order.
    std::optional<SettingsChange> asChange(SettingsDatabase& target, SqliteFailure* failure);
    // Copies the log into the file and starts a new log (at open and quit, when the log grows,
    // and when the disk is full); nothing when no change came since the last one. Writes nothing
    // before the copy, so it needs no free room to start. True once the file holds everything.
    bool checkpoint();
    // Gives back the room the main file keeps taken for a full disk (kept again once there is
    // room); true when there was some to give.
    bool giveBackReserve();
    // Removes the room kept beside the database at `databasePath`, where it is the store's own.
    static bool removeReserve(const QString& databasePath);
    // The room free on the disk that holds the file at `path`; nothing when it cannot be told.
    static std::optional<qint64> roomBeside(const QString& path);
    // Whether the disk takes the log growing now: one page written where the log ends, into a
    // file of the store's own beside it (kProbeSuffix), removed at once. A full disk, a quota, a
    // file-size limit or a read-only disk refuses it as it refuses the log; true where it cannot
    // be told.
    bool takesLogGrowth() const;

    // Each row of a list in order, as it is read; the record's bytes last only for the call, so
    // a long list is copied once, into whatever `visit` makes of it.
    using RowVisitor = std::function<void(const QString& key, qint64 position, QByteArrayView record)>;
    // Reads a file's rows on a thread of its own: a connection of its own, read only.
    static bool readRows(const QString& path, const QString& list, const RowVisitor& visit, SqliteFailure* failure);
    // The keys of a list's rows, in no order, read the same way.
    static std::optional<RowKeys> readKeys(const QString& path, const QString& list, SqliteFailure* failure);

    static constexpr const char* kLogSuffix = "-wal";
    static constexpr const char* kFoundLogSuffix = "-wal.found";
    // Beside the main file: room kept taken for a full disk.
    static constexpr const char* kReserveSuffix = "-reserve";
    // Beside the main file for a moment: the page that tells whether the disk takes more.
    static constexpr const char* kProbeSuffix = "-probe";

private:
    SettingsDatabase(std::unique_ptr<SqliteConnection> connection, QString path, Role role);
    bool prepare(SqliteFailure* failure);
    // Checks the file whole (SQLite's integrity check); a failure that isDamage() when it is not
    // sound.
    static bool checkWith(SqliteConnection& connection, SqliteFailure* failure);
    // Copies the whole log into the file and empties it; true when all of it went.
    bool copyLog(SqliteFailure* failure = nullptr);
    // The same, with the reserve given back where the disk has no room for the copy.
    bool copyLogMakingRoom();
    // Bounds the log by the room the disk has, once the log was copied, and keeps the reserve.
    void fitLogToRoom();
    // The room free beside the file, counting the log's as free; nothing when it cannot be told.
    std::optional<qint64> roomWithLogEmpty() const;
    QString reservePath() const;
    // Takes the room of the reserve and of the loss note, where it is not taken yet and the disk
    // has room to spare.
    void keepReserve();
    // Copies the log into the file on a worker, on a connection of its own, without waiting for
    // commits or making them wait (SQLite's passive mode); once all of it went, the next commit
    // starts the log over from its beginning (its room is used again). One copy at a time.
    void copyLogOnWorker();
    static bool copyLogApart(const QString& path);
    // Copies into the file what the log holds past what was copied, without waiting for others;
    // true when all of it went.
    static bool copyPassively(SqliteConnection& connection);
    // Takes in the end of the worker's copy, waiting for it when `wait`.
    void settleWorkerCopy(bool wait);
    // Lets go of the log an earlier session kept as found and ended with before its check, where
    // the log still holds every byte of it; otherwise keeps it aside. Where it was kept, if so.
    static QString settleEarlierFoundLog(const QString& path);
    // Copies a log left by a session that did not end cleanly to kFoundLogSuffix, before anything
    // is written into it; false when it cannot be.
    static bool keepLogAsFound(const QString& path);
    static bool visitRows(SqliteConnection& connection, const QString& list, const RowVisitor& visit, SqliteFailure* failure);
    // A log with frames beside a file of no pages: opening a connection there would remove it.
    static bool logBesideEmptyFile(const QString& path);
    // The log moved aside, with its index; the new name, or nothing.
    static std::optional<QString> setLogAside(const QString& path);

    std::unique_ptr<SqliteConnection> connection_;
    QString path_;
    Role role_;
    // A change was committed since the last checkpoint.
    bool changed_ = true;
    std::optional<QFuture<bool>> workerCopy_;
    bool checked_ = true;
    // The log is copied into the file once it is longer than this.
    qint64 logBound_ = 0;
};
