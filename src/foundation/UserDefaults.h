#pragma once

#include "foundation/HeldChanges.h"
#include "foundation/LossRecord.h"
#include "foundation/RowKeys.h"
#include "foundation/SettingsChange.h"
#include "foundation/StoredEntry.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QFuture>
#include <QFutureWatcherBase>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

struct EarlierList;
class ImportedList;
class SettingsDatabase;
struct SqliteFailure;
namespace SettingsOpener {
struct Opened;
} // namespace SettingsOpener

// The application's user-defaults store: typed values under text keys, and lists of records kept
// as rows, in one SQLite database per domain, "<domain>.sqlite3" in the configuration folder's
// "Quorvelle/" (the folder 0700, the file 0600, never opened through a symbolic link). Each change
// is one transaction, committed and synced before the setter returns: what is logged as saved is
// on disk. A list's change touches only the rows it changes, each by its key.
//
// The first launch of this store imports the settings file earlier versions wrote
// ("<domain>.json" and its journal) in one transaction, the lists in it straight into rows, and
// keeps that file, renamed, beside the database; where set so, that transaction is committed on
// a worker while the session already reads what it brings (setImportInBackground()). A database found damaged (by SQLite, or by its check at open) is copied aside whole
// ("<file>.damaged-<time>", never removed, never kept twice), whatever still reads is taken into
// a new one, and the user is told, by readTrouble() and by notice() until they dismiss it.
// A database that cannot be opened for a passing reason (no free descriptor, an I/O error, a
// folder or a link in its place) is tried again now and then; meanwhile the session's changes go
// into a recovery database beside it ("<domain>.recovery.sqlite3", or memory when even that does
// not open), and once the main one opens they are merged into it by key: the session's values and
// rows win, what the session removed goes, everything else stays. A recovery database an earlier
// session left that the main one has no room to take yet is shown laid over it meanwhile, and
// notice() says so: what the session changes builds on it. A change that cannot be
// committed (a full disk) is kept and tried again until it lands, and the user is told at once;
// what it is is noted at once as lost (LossNote), the note taken back once it is saved, so that
// however the session ends first (a kill, a crash, a power cut) the next launch tells the loss,
// and every later one until the user dismisses it; a quit keeps it in the recovery database, or
// says that it could not and notes it the same way.
// A store in memory (tests) never touches a file. Lives on the GUI thread.
class UserDefaults : public QObject {
    Q_OBJECT

public:
    enum class Storage { OnDisk, InMemory };
    using Value = StoredEntry::Value;

    // What a launch could not read: kept where it is now (a damaged file's copy), or the file
    // left in place for a passing failure.
    struct ReadTrouble {
        QString keptAt;
        QString reason;
        bool movedAside = false;
    };

    // A list's records as stored: the JSON array of them in order (or a text they lie in, read
    // where an import holds them), and each one's key and position.
    struct StoredArray {
        QByteArray text = "[]";
        QStringList keys;
        QList<qint64> positions;
        // Where each row's record lies in the text ([begin, size)): one that does not read costs
        // only itself.
        QList<std::pair<qsizetype, qsizetype>> ranges;
    };

    // An earlier settings file whose import could not be committed: how many rows of each list
    // wait in it, the room its commit needs on the disk (the file goes into the log, then the
    // log into the database), and why it could not be.
    struct WaitingImport {
        QHash<QString, qsizetype> rows;
        qint64 roomNeeded = 0;
        QString reason;
    };

    static inline const QString kStandardDomain = QStringLiteral("standard");
    // How soon an unopened database is tried again, at first and at most.
    static constexpr int kFirstRetryMs = 1000;
    static constexpr int kLastRetryMs = 60 * 1000;

    // The standard domain, on disk.
    explicit UserDefaults(QObject* parent = nullptr);
    explicit UserDefaults(const QString& domain, Storage storage = Storage::OnDisk, QObject* parent = nullptr);
    // Commits what is still to be committed.
    ~UserDefaults() override;

    static UserDefaults& standard();
    // Every store open in the process, in the order they opened: a quit that could lose what one
    // holds asks about them all.
    static const QList<UserDefaults*>& all();

    const QString& domain() const { return domain_; }
    // The domain's database, also in memory (where it is never touched).
    const QString& filePath() const { return filePath_; }
    QString recoveryPath() const;
    // The file earlier versions kept the domain in.
    QString legacyPath() const { return legacyPathOf(domain_); }
    // The same for any domain, on disk.
    static QString databasePathOf(const QString& domain);
    static QString legacyPathOf(const QString& domain);
    // Set when this launch could not read the database; the user is told.
    const std::optional<ReadTrouble>& readTrouble() const { return readTrouble_; }
    // The main database is not open yet: changes go to the recovery database until it is.
    bool awaitsFile() const { return awaitsFile_; }
    // The open database was checked whole and found sound (its check runs on a worker after the
    // launch, or at the latest at the quit).
    bool isCheckedWhole() const;
    // Tests: an errno that opening the database at `path` fails with, or 0 to open it.
    using OpenFault = std::function<int(const QString& path)>;
    static void setOpenFault(OpenFault fault);
    // The lists that earlier versions kept as one data value under their key, each with the
    // member that keys its records and what the user calls it: the import of their settings file
    // takes them straight into rows. Set before a store opens.
    static void setEarlierLists(QHash<QString, EarlierList> lists);
    // The import of an earlier settings file is committed on a worker while the launch goes on:
    // its values read at once, the keys of its lists too, and a list's records as it is
    // committed; changes made meanwhile wait for it and are committed right after it. Set
    // before a store opens; otherwise a store opens with its import committed.
    static void setImportInBackground(bool inBackground);
    // Tests: runs on the import's worker before it commits.
    static void setImportHold(std::function<void()> hold);
    // Hears, on the import's worker, that the import moved on (a row written, a step ended): a
    // quit that waits for the import is then not taken for stuck while it does.
    static void setImportProgress(std::function<void()> moved);
    // The earlier settings file is being imported on a worker (setImportInBackground()).
    bool importsEarlierSettings() const { return importing_.has_value(); }
    // The import of the earlier settings file could not be committed, and is tried again with
    // the database; noticeChanged() tells when this changes.
    const std::optional<WaitingImport>& waitingImport() const { return waitingImport_; }

    // Readable entries only: an unreadable one reads as absent through every getter.
    bool contains(const QString& key) const { return values_.contains(key); }
    QStringList keys() const { return values_.keys(); }
    // The database holds an entry under the key that this version cannot read. It stays until
    // the key is set or removed.
    bool isUnreadable(const QString& key) const { return unreadable_.contains(key); }
    // A damaged copy of this domain was kept, now or by an earlier launch: what was stored before
    // may be missing, so nothing here proves a first launch.
    bool hasDamagedCopies() const;

    // Each getter gives the fallback when the key is absent or holds a value of another type.
    QString string(const QString& key, const QString& fallback = {}) const;
    qint64 integer(const QString& key, qint64 fallback = 0) const;
    double doubleValue(const QString& key, double fallback = 0) const;
    bool boolean(const QString& key, bool fallback = false) const;
    QByteArray data(const QString& key) const;
    std::optional<QDateTime> date(const QString& key) const;
    QJsonArray array(const QString& key) const;
    QJsonObject dictionary(const QString& key) const;
    // The value under `key` whatever its type; nothing when absent.
    std::optional<Value> value(const QString& key) const;

    void setString(const QString& key, const QString& value);
    void setInteger(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setBool(const QString& key, bool value);
    void setData(const QString& key, const QByteArray& value);
    // Kept in UTC, to the millisecond.
    void setDate(const QString& key, const QDateTime& value);
    void setArray(const QString& key, const QJsonArray& value);
    void setDictionary(const QString& key, const QJsonObject& value);
    void setValue(const QString& key, Value value) { store(key, std::move(value)); }
    void remove(const QString& key);

    // The rows of `list` in order, with those waiting for their commit.
    QList<StoredRow> rows(const QString& list);
    // The same as one JSON array.
    StoredArray storedArray(const QString& list);
    // The same, for a worker: reads on a connection of its own and hands the rows over in order,
    // as arrays of about `sliceBytes` of records each, so that a long list is never held whole as
    // text beside what is made of it. `slices` gives back the text of a slice it is done with (or
    // none), which a later slice is written over: writing a long list into fresh memory would
    // cost a page fault every few records. `slices` is done with a slice by the time it returns
    // for the next one (a list an import brings is read from the import, each slice holding the
    // block of records it lies in). False when the rows cannot be read.
    using Slices = std::function<QByteArray(StoredArray&& slice)>;
    std::function<bool(qsizetype sliceBytes, const Slices& slices)> storedArrayReader(const QString& list);
    // The keys of the same rows, in no order, for a worker the same way; none when they cannot be
    // read (the rows' reader tells why).
    std::function<RowKeys()> storedKeysReader(const QString& list);
    // Removes and puts rows of `list` in one transaction; true once committed. Otherwise the change
    // is kept, tried again and saveFailed() told.
    bool changeRows(const QString& list, const SettingsChange::ListChange& change);
    // The position of the first committed row of `list`, read at once through the index; nothing
    // when it has none, or when the database cannot tell what the session shows (it is being
    // imported into or not open, or changes of the list wait uncommitted).
    std::optional<qint64> frontPosition(const QString& list);
    // The rows of `list` made from a value earlier versions stored under `key` (which goes), in
    // one transaction; true once committed.
    bool replaceEntryWithRows(const QString& key, const QString& list, const QList<StoredRow>& rows);

    // Changes in no file yet: not committed (tried again), or committed to memory alone while
    // neither the database nor the recovery one opens, which the quit would lose as well.
    bool hasUnsavedChanges() const;
    // How many of the user's values and rows are in no file yet (not the program's own,
    // keepForItself() and OwnChanges): what a quit now would lose of theirs.
    qsizetype unsavedCount() const;
    // Why the user's changes are in no file yet, in words a user reads; empty while every change
    // of theirs is in one.
    QString unsavedReason() const;
    // What is committed goes into a file (the main database or the recovery one), not memory
    // alone.
    bool keepsOnDisk() const;
    // Tries what is not committed once more, into the recovery database if the main one refuses.
    void flush();
    // The quit's last step, once nothing else of the program writes: each store does flush() and
    // closes its file where it holds everything, so that SQLite removes the log and its index. A
    // change made after it lasts only until the process ends.
    static void closeAll();
    // Tries what is not committed once more, with the room kept for a full disk given to it, and
    // a session held in memory alone in the database, or in the recovery one where only that
    // opens; true once nothing is in no file. Keeps nothing of an open database's aside and
    // announces no loss (a quit the user asked for asks them first).
    bool saveNow();

    // While one lives, what is changed through the store is the store's own (a display the
    // program met, a record it put back as it was), not a choice of the user's: it is saved as any
    // other, tried again quietly while the disk refuses it, and never counted or told as the
    // user's change when it could not be. A change of the user's to the same value or row, made
    // before or after it and not saved yet, stays the user's. GUI thread, not across a suspension.
    class OwnChanges {
    public:
        explicit OwnChanges(UserDefaults& defaults) : defaults_(defaults) { ++defaults_.ownChanges_; }
        ~OwnChanges() { --defaults_.ownChanges_; }
        OwnChanges(const OwnChanges&) = delete;
        OwnChanges& operator=(const OwnChanges&) = delete;

    private:
        UserDefaults& defaults_;
    };

    // What the rows of `list` are to the user ("liked wallpapers"): a quit that loses changes to
    // them notes what they were in these words.
    void nameList(const QString& list, const QString& noun) { listNouns_.insert(list, noun); }
    // A value the program keeps for itself (that a window was shown, that it ran before), not one
    // the user chose: it is saved as any other, but never counted or told as the user's change
    // when it could not be. The store's own records (its notices) are so already.
    void keepForItself(const QString& key) { ownKeys_.insert(key); }
    // What earlier sessions could keep nowhere, as this launch found it noted and until the user
    // dismisses it (here or with dismissNotice()): each record as a sentence, as the log tells it.
    QStringList earlierLosses() const;
    // The same losses as noted, for telling them together with the other stores' (the window's
    // banner and Settings tell them so: a quit that several stores noted is one end).
    const QList<LossRecord>& earlierLossNotes() const { return earlierLossNotes_; }
    // The user read them: they are not told again, at this launch or a later one.
    void dismissEarlierLosses();

    // What Settings tells of the stored state while it matters: a damaged copy kept (until
    // dismissed), or the database not opened (while that lasts). Empty when all is well. The
    // earlier losses are not in it: Settings tells them with the other stores'. Its dismissal
    // dismisses them too.
    QString notice() const;
    bool canDismissNotice() const;
    void dismissNotice();

signals:
    // A key's value or type changed, or the key was removed, or a list's rows changed other than
    // through changeRows() (a merge); storing an equal value is no change.
    void valueChanged(const QString& key);
    // A change could not be committed, for a reason not announced since the last commit.
    void saveFailed(const QString& filePath, const QString& reason);
    // At the quit, changes that could not be committed could not be kept for the next launch
    // either: they are lost.
    void unsavedLost(const QString& reason, qsizetype count);
    // The database that could not be opened at launch opened at last: its values are in (with
    // this session's changes merged), and valueChanged told each key and list that changed.
    void fileRead();
    void noticeChanged();
    // The check of the whole file, after the launch, found it damaged: it was copied aside and
    // replaced by what still reads (readTrouble() says where), and valueChanged told what changed.
    void damageFound();

private:
    template <typename T>
    T get(const QString& key, T fallback) const;
    void store(const QString& key, Value value);
    // Commits `change`, after whatever waits; false when it waits too.
    bool commit(SettingsChange change);
    // The disk refused what waits for want of room and has no more room now than then: a try
    // would write all that waits only to fail the same way.
    bool stillFull() const;
    // What waits is committed or kept elsewhere: nothing waits any more.
    void clearPending();
    // Changes are committed to the main database, open (what waits counts against it).
    bool mainOpen() const;
    // A row as the open main database holds it, for HeldChanges.
    HeldChanges::SavedRow savedInMain() const;
    // Counts what waits row by row against the main database, once, where it is open; whether
    // waiting_ counts it.
    bool tallyWaiting() const;
    // What waits is no longer counted (it went, or what it was counted against changed).
    void untallyWaiting() const;
    // Commits what waits; false (the failure noted) when it still waits.
    bool tryPending();
    // Keeps what could not be committed trying, and tells a reason not told since the last commit.
    void noteCommitFailure(const SqliteFailure& failure);
    // The settings folder, made when missing, is the user's own and private, and no link; why
    // not otherwise.
    bool ownFolder(QString* reason) const;
    void openMain();
    // Takes the values of a ready import in and commits it on a worker.
    void startImport(SettingsOpener::Opened& opened);
    // Waits for the import on its worker to end; what it could not import is then kept, and the
    // changes made meanwhile are committed.
    void awaitImport();
    void endImport();
    // The keys of the rows of `list` while an import runs, for it brings them all (none where it
    // brings none); nothing when the database has to be read.
    std::optional<RowKeys> importedKeys(const QString& list) const;
    void openWorking(const QString& reason);
    // Logs what the opening left out or set aside, and keeps it for the notice.
    void keepTroubles(const QStringList& troubles);
    // Reads what earlier sessions noted they lost; the note keeps it until the user dismisses it.
    void tellEarlierLosses();
    // Notes for the next launch that the user's part of `all` could be kept nowhere, logs it and
    // announces it (unsavedLost); the program's own values alone are only logged.
    void noteLoss(const SettingsChange& all, const QString& reason, bool folderOwned);
    // What of `change` the user made: without the values the program keeps for itself, nor what
    // the store wrote for itself (OwnChanges).
    SettingsChange usersPart(const SettingsChange& change) const;
    // `change` without what leaves the saved state as it stands: a value set to the one saved, a
    // row put as it is saved, one removed where none is. Only where the main database is open.
    SettingsChange apartFromSaved(SettingsChange change) const;
    // The session goes on in memory alone: what it commits is in no file.
    bool onlyInMemory() const;
    // Everything in no file yet, with its records and which of it is the store's own: what is
    // held in memory alone, then what waits for its commit.
    SettingsChange unsavedChanges() const;
    // The store wrote `key` for itself and that is in no file yet: a change of the user's to the
    // same value is still theirs to save.
    bool heldAsOwn(const QString& key) const;
    // Keeps what is in no file yet in the recovery database, where the folder is the user's own
    // and the database opens and takes it: a session that held everything in memory goes on in
    // that file. False, with why (`reason`) and whether the folder is the user's, otherwise.
    bool keepInRecovery(QString* reason, bool* folderOwned);
    // Notes the user's part of what is in no file yet (refused for `reason`, or held in memory)
    // as lost should the session end before it is saved.
    void noteRefused(const QString& reason);
    // The user's part of a change this session could not save, counted as its own record.
    LossRecord ownLoss(const SettingsChange& lost, const QString& reason) const;
    // The user's part of what is in no file yet, counted as this session's record.
    LossRecord usersLoss(const QString& reason) const;
    // `loss` marked as this session's, of this run.
    LossRecord stamped(LossRecord loss) const;
    // The row of `list` under `key` as the settings stand on the disk while the session is held
    // in memory alone, the recovery database an earlier session left over them, read once for
    // each key; nothing where none is, and `failure` set where it could not be read.
    std::optional<StoredRow> standingRow(const QString& list, const QString& key, SqliteFailure* failure) const;
    // The same for the entry under `key`.
    std::optional<QByteArray> standingEntry(const QString& key, SqliteFailure* failure) const;
    // Held in memory alone, what is saved can be told: the settings read as they stand, or none
    // on the disk at all.
    bool tellsStanding() const { return asItStands_ || nothingStands_; }
    // Reads, held in memory alone, the recovery database an earlier session left, as it stands:
    // shown over the settings (unmerged_), and saved as they are.
    void readRecoveryAsItStands();
    // Takes back this session's note of a loss: what it named was kept after all (or set back
    // as saved, `why` says).
    void withdrawLoss(const QString& why = QStringLiteral("The changes noted unsaved were kept after all"));
    // The session's loss is noted: the commit that lands what it names marks it kept.
    void tieTakeBack();
    // Checks the main database whole on a worker; the launch goes on meanwhile.
    void checkWhole();
    void checked(const SqliteFailure& failure);
    // Copies the damaged main database aside and goes on with what still reads of it.
    void replaceDamaged(const QString& damage);
    // Merges what an earlier session kept in the recovery database into `main`; false (and why)
    // while it cannot be. `merged` gets the keys and lists it brought.
    bool mergeLeftRecovery(SettingsDatabase& main, SqliteFailure* failure, QSet<QString>* merged = nullptr);
    static void removeRecoveryFiles(const QString& path);
    void close();
    void scheduleRetry();
    void retryMain();
    // Takes the database's entries in as the values; the keys that changed.
    QSet<QString> takeEntries(SettingsDatabase& database);
    // Takes the entries `change` sets or removes in over the values.
    void takeEntriesOf(const SettingsChange& change);
    // Shows what a merge after the launch brought (`merged`: its keys and lists), or what waits
    // to be merged, and tells it.
    void showMerged(const QSet<QString>& merged);
    // Lays what waits over the values just read from the database: an earlier session's changes
    // still to be merged, then this session's still to be committed.
    void layWaitingOver();
    // The keys and lists a change touches.
    static QSet<QString> shownKeys(const SettingsChange& change);
    // Rows of `list` wait to be merged or committed: only this connection shows them.
    bool waitsOver(const QString& list) const;
    // Reads one stored entry into `values` or, when this version cannot read it, `unreadable`.
    void takeEntry(const QString& key, const QByteArray& entry, QHash<QString, Value>& values, QHash<QString, QByteArray>& unreadable) const;
    void log(const QString& emoji, const QString& message) const;

    QString domain_;
    QString filePath_;
    const Storage storage_;
    // Where changes go: the main database, or the recovery one while the main does not open.
    std::unique_ptr<SettingsDatabase> database_;
    bool awaitsFile_ = false;
    QHash<QString, Value> values_;
    // Entries this version cannot read, as stored.
    QHash<QString, QByteArray> unreadable_;
    std::optional<ReadTrouble> readTrouble_;
    // Changes made and not yet committed, in order.
    SettingsChange pending_;
    // The same, tallied row by row against the open main database once a refusal is noted, and
    // as they come in from then on (valid while `waitingTallied_`): a refused change is noted
    // counting what it touches, not all that waits.
    mutable HeldChanges waiting_;
    mutable bool waitingTallied_ = false;
    // Why the disk last refused what waits for want of room, and the room it had after: while it
    // has no more, a change waits without a try (stillFull()).
    struct Refusal;
    std::unique_ptr<Refusal> refusal_;
    // While the session goes on in memory alone, what it committed there and which of it the
    // store wrote for itself: a quit that can keep them nowhere counts only the user's.
    HeldChanges inMemory_;
    // Why the session goes on in memory alone (the recovery database did not open either).
    QString inMemoryReason_;
    // Meanwhile, the main database read as it stands (SettingsDatabase::asItStands()): what the
    // session shows under its changes, and what they are counted against.
    std::unique_ptr<SettingsDatabase> asItStands_;
    // Meanwhile, no settings stand on the disk at all, of this version or an earlier one (a first
    // launch on a full disk): nothing is saved, and what the session sets back to nothing is no
    // change.
    bool nothingStands_ = false;
    // Meanwhile, the recovery database an earlier session left, read as it stands: what it holds
    // is saved (the next launch merges it), shown and counted against as the settings are.
    std::unique_ptr<SettingsDatabase> recoveryAsItStands_;
    // Its entries and rows as read for the keys the session changed (nothing where it has none).
    mutable QHash<QString, std::optional<QByteArray>> standingEntries_;
    mutable QHash<QString, QHash<QString, std::optional<StoredRow>>> standingRows_;
    // The recovery database an earlier session left waits to be merged: nothing is committed
    // to the main one before it, or an older change would land over a newer one.
    bool unmergedRecovery_ = false;
    // What that database holds, as read at the last try to merge it, and why it could not be:
    // shown laid over the main database until it is merged, so that a change builds on it (a
    // playlist, one row, edited again keeps the earlier edit). Unset while it could not be read.
    struct Unmerged {
        SettingsChange change;
        QString reason;
    };
    std::optional<Unmerged> unmerged_;
    // Counts the checks started: a check's answer counts only while no other database came since.
    int checkRun_ = 0;
    QPointer<QFutureWatcherBase> checking_;
    QString commitFailure_;
    // Why the store's own records alone could not be committed, as last logged.
    QString ownRecordsRefused_;
    QTimer* pendingRetry_ = nullptr;
    QTimer* mainRetry_ = nullptr;
    int retryMs_ = kFirstRetryMs;
    QString unopenedReason_;
    QHash<QString, QString> listNouns_;
    QSet<QString> ownKeys_;
    // How many OwnChanges live: the changes made meanwhile are the store's own.
    int ownChanges_ = 0;
    QList<LossRecord> earlierLossNotes_;
    // What this session's record in the loss note is marked with: a later refusal or the quit
    // replaces it, a save takes it back (and a new mark is taken), and a dismissal of the earlier
    // ones leaves it.
    QString lossSession_;
    bool lossNoted_ = false;
    // An import committed on a worker, which uses the database meanwhile: the keys of the rows it
    // brings to each list, the lists the database held rows of before it, its lists as they are
    // written, and what it could not import with the opening's own troubles, kept once it is
    // committed. Its one result comes once it is committed (why not, or nothing), before it is
    // on the disk; it is done once the log is in the file.
    struct Importing {
        QHash<QString, RowKeys> keys;
        QStringList presentLists;
        // Each list the import brings, read from it while it is committed, by the first reader.
        QHash<QString, std::weak_ptr<ImportedList>> lists;
        QFuture<QString> done;
        QStringList troubles;
        qint64 roomNeeded = 0;
    };
    std::optional<Importing> importing_;
    std::optional<WaitingImport> waitingImport_;
};
