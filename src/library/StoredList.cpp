/*
 * Reads a list's rows from the defaults store, moves a value that earlier versions stored as one
 * entry into rows, and writes changes as a row plan. The plan is computed against the keys,
 * positions and encoded records that were read or saved last. stored, storedReader and
 * storedKeysReader all call moveEarlierIntoRows first, so what they read is rows only. writing_ is
 * raised around each write this list makes, so the watcher does not treat that write's own change
 * signal as a replacement. leaveOut is the one place that marks the load incomplete.
 */
#include "library/StoredList.h"

#include "foundation/JsonArrayElements.h"
#include "foundation/ListRecords.h"
#include "foundation/Log.h"
#include "foundation/RowPlan.h"
#include "foundation/UserDefaults.h"
#include "library/EarlierLists.h"

#include <QThread>

#include <algorithm>

StoredList::StoredList(UserDefaults& defaults, QString key, QString idField, Lines lines)
    : defaults_(defaults), key_(std::move(key)), idField_(std::move(idField)), lines_(std::move(lines))
{
    defaults_.nameList(key_, lines_.noun);
}

void StoredList::watchReplacement(QObject* context, std::function<void()> replaced)
{
    // Runs the callback only for a change to this list's key that arrives while the list is not
    // writing.
    QObject::connect(&defaults_, &UserDefaults::valueChanged, context, [this, replaced = std::move(replaced)](const QString& key) {
        if (key == key_ && !writing_)
            replaced();
    });
}

QThreadPool& StoredList::decodingPool()
{
    // Kept for the life of the process, like the global pool.
    static QThreadPool* const pool = [] {
        auto* threads = new QThreadPool;
        threads->setObjectName(QStringLiteral("Stored list decoding"));
        // The pool gets half the ideal thread count, but never fewer than two threads: 8 cores
        // give 4, and 2 cores give 2.
        threads->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
        return threads;
    }();
    return *pool;
}

QList<std::pair<qsizetype, qsizetype>> StoredList::chunks(qsizetype count)
{
    // Enough records per task that handing them out costs little beside decoding them, and few
    // enough that a short slice (an import's, read behind its commit) keeps every thread busy.
    constexpr qsizetype kMostRecordsPerTask = 500;
    constexpr qsizetype kLeastRecordsPerTask = 64;
    const qsizetype threads = decodingPool().maxThreadCount();
    // Ceiling of count over threads, clamped to [64, 500]. With 4 threads, 1000 records give 250
    // per task, 100 give 64, and 10000 give 500.
    const qsizetype perTask = std::clamp((count + threads - 1) / threads, kLeastRecordsPerTask, kMostRecordsPerTask);
    QList<std::pair<qsizetype, qsizetype>> ranges;
    // The loop runs at least once, so zero records still yield one empty range {0, 0}. The last
    // range is cut at count: 130 records at 64 per task give {0,64}, {64,128}, {128,130}.
    for (qsizetype begin = 0; begin < count || ranges.isEmpty(); begin += perTask)
        ranges.append({begin, std::min(count, begin + perTask)});
    return ranges;
}

std::optional<QList<std::pair<qsizetype, qsizetype>>> StoredList::objectRanges(const QByteArray& text)
{
    QList<std::pair<qsizetype, qsizetype>> elements;
    bool objects = true;
    // Called once per array element, in order. An element counts as an object when its first byte
    // is '{', and a single non-object makes the whole result none.
    const auto element = [&](qsizetype begin, qsizetype size, std::optional<QByteArrayView>) {
        objects = objects && text.at(begin) == '{';
        elements.append({begin, size});
    };
    if (!JsonArrayElements::read(text, {}, element) || !objects)
        return std::nullopt;
    return elements;
}

QString StoredList::keyOf(const QJsonObject& record) const { return ListRecords::keyOf(record, idField_); }

std::optional<QList<StoredRow>> StoredList::earlierRows()
{
    // An unreadable entry is kept untouched, the load is marked incomplete, and nothing is moved.
    if (defaults_.isUnreadable(key_)) {
        leaveOut(QStringLiteral("Failed to load the earlier stored %1: the stored entry cannot be read; it is kept as it is").arg(lines_.noun));
        return std::nullopt;
    }
    // With no entry under the key there is nothing to move, and nothing is logged.
    if (!defaults_.contains(key_))
        return std::nullopt;
    // Read as the import reads it: a record without what every record of the list has is one
    // that could not be read.
    const std::optional<ListRecords> earlier = ListRecords::of(defaults_.data(key_), idField_, EarlierLists::all().value(key_).required);
    // Where not one record of a damaged list reads whole there is nothing to move: the value stays
    // as it is, even where what it holds leaves no row (a list cut in its first record's name).
    if (!earlier || (!earlier->isWhole() && earlier->kept() == 0)) {
        // Reached when the value reads as no list of records at all, or as a damaged list in which
        // not one record is kept.
        leaveOut(QStringLiteral("Failed to load the earlier stored %1: it is no list of records; it is kept as it is").arg(lines_.noun));
        return std::nullopt;
    }
    // A damaged list with some whole records is still moved. Only the warning marks the load
    // incomplete.
    if (!earlier->isWhole())
        leaveOut(QStringLiteral("The earlier stored %1 is cut short or damaged: %2 records read, and %3 that could not be read are "
                                "kept as they were")
                     .arg(lines_.noun)
                     .arg(earlier->kept())
                     .arg(earlier->unread()));
    QList<StoredRow> rows;
    rows.reserve(earlier->size());
    for (qsizetype row = 0; row < earlier->size(); ++row)
        rows.append(earlier->at(row));
    return rows;
}

void StoredList::moveEarlierIntoRows()
{
    // Skips the whole move when nothing is stored. An unreadable entry still goes on to
    // earlierRows so that its warning is logged.
    if (!defaults_.contains(key_) && !defaults_.isUnreadable(key_))
        return;
    std::optional<QList<StoredRow>> rows = earlierRows();
    if (!rows)
        return;
    // Rows there already were made while the value could not be read (the database opened
    // late): they stay in front, and win over the earlier records of their keys.
    const QList<StoredRow> present = defaults_.rows(key_);
    QSet<QString> presentKeys;
    for (const StoredRow& row : present)
        presentKeys.insert(row.key);
    // The earlier rows are offset to sit behind the last present row: if the last present row is
    // at position P, an earlier row at 0 moves to P + kRowGap. With no rows present, the offset is
    // 0 and positions stay as they were.
    const qint64 after = present.isEmpty() ? 0 : present.constLast().position + kRowGap;
    rows->removeIf([&presentKeys](const StoredRow& row) { return presentKeys.contains(row.key); });
    for (StoredRow& row : *rows)
        row.position += after;
    // Raised so that the change signal this replacement causes is not taken as an outside
    // replacement.
    writing_ = true;
    const bool moved = defaults_.replaceEntryWithRows(key_, key_, *rows);
    writing_ = false;
    log(QStringLiteral("💾"), QStringLiteral("Moved %1 stored %2 into rows%3")
                                 .arg(rows->size())
                                 .arg(lines_.noun, moved ? QString() : QStringLiteral(" (kept until it can be saved)")));
}

std::optional<UserDefaults::StoredArray> StoredList::stored()
{
    moveEarlierIntoRows();
    UserDefaults::StoredArray array = defaults_.storedArray(key_);
    // An array with no keys counts as no list.
    if (!array.keys.isEmpty())
        return array;
    // When a warning was already logged (for example, an unreadable entry), the "starting fresh"
    // line is left out.
    if (!isIncomplete_)
        log(lines_.emoji, QStringLiteral("No %1 found, starting fresh").arg(lines_.noun));
    return std::nullopt;
}

std::function<bool(qsizetype, const UserDefaults::Slices&)> StoredList::storedReader()
{
    moveEarlierIntoRows();
    // The move into rows happens here on the calling thread; only the returned reader is meant to
    // run on a worker.
    return defaults_.storedArrayReader(key_);
}

std::function<RowKeys()> StoredList::storedKeysReader()
{
    moveEarlierIntoRows();
    return defaults_.storedKeysReader(key_);
}

void StoredList::skip(const QString& reason)
{
    leaveOut(QStringLiteral("Skipped a stored record of the %1: %2").arg(lines_.noun, reason));
}

void StoredList::leaveOut(const QString& message)
{
    isIncomplete_ = true;
    log(QStringLiteral("⚠️"), message);
}

void StoredList::logLoaded(qsizetype count) const { log(lines_.emoji, lines_.loaded.arg(count)); }

void StoredList::saveKeyed(const QStringList& keys, QHash<QString, QByteArray> records)
{
    QSet<QString> changed;
    // A key counts as changed when its encoding differs from the one saved last. A key that was
    // not saved before reads as an empty array, which never equals an encoded object.
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        if (savedRecords_.value(it.key()) != it.value())
            changed.insert(it.key());
    const RowPlan<QString> plan = RowPlan<QString>::between(savedKeys_, savedPositions_, keys, changed);
    SettingsChange::ListChange change;
    change.removed = plan.removed;
    for (const qsizetype index : plan.put)
        change.put.append({keys.at(index), plan.positions.at(index), records.value(keys.at(index))});
    // The saved state advances before the commit and whatever it returns, so the next save
    // compares with this list.
    savedKeys_ = keys;
    savedPositions_ = plan.positions;
    savedRecords_ = std::move(records);
    commit(change, keys.size());
}

bool StoredList::commit(const SettingsChange::ListChange& change, qsizetype count)
{
    // An empty change writes nothing, logs nothing and counts as committed.
    if (change.put.isEmpty() && change.removed.isEmpty())
        return true;
    writing_ = true;
    const bool committed = defaults_.changeRows(key_, change);
    writing_ = false;
    // The log line depends on how far the change got. Committed with the settings file ready logs
    // as saved. Committed but waiting for the file logs as held in memory or in the recovery
    // database. Refused logs as held in memory until the earlier settings are imported or the disk
    // takes it.
    if (committed && !defaults_.awaitsFile())
        log(QStringLiteral("💾"), lines_.saved.arg(count));
    else if (committed && !defaults_.keepsOnDisk())
        log(QStringLiteral("⏳"), QStringLiteral("Kept %1 %2 in memory only: neither the settings nor a recovery copy beside them "
                                              "can be written, and the change is lost if Quorvelle quits before they can")
                                    .arg(count)
                                    .arg(lines_.noun));
    else if (committed)
        log(QStringLiteral("⏳"), QStringLiteral("Kept %1 %2 in the recovery database: the settings cannot be opened yet, and the "
                                              "change is saved into them once they can")
                                    .arg(count)
                                    .arg(lines_.noun));
    else if (defaults_.importsEarlierSettings())
        log(QStringLiteral("⏳"), QStringLiteral("Kept %1 %2 in memory: the change is saved right after the earlier settings are imported")
                                    .arg(count)
                                    .arg(lines_.noun));
    else
        log(QStringLiteral("⏳"), QStringLiteral("Kept %1 %2 in memory: the change is saved as soon as the disk takes it").arg(count).arg(lines_.noun));
    // The caller learns only whether the store took the change, not where it is kept.
    return committed;
}

void StoredList::log(const QString& emoji, const QString& message) const { logLine(emoji, lines_.type, message); }
