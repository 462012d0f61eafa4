#pragma once

#include "foundation/RecordMember.h"
#include "foundation/RowKeys.h"
#include "foundation/SettingsChange.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// The records of a list earlier versions kept as one data value (a JSON array of records) made
// into rows, as one pass of RapidJSON's SAX reader yields them: each record's key (its member
// `idField`: text, or a number written out) and its text, row i at position i * kRowGap in
// stored order. A record that is no object, has no key or one an earlier record has keeps a row
// of its own ("unread-<index>"): nothing is dropped. A list cut short (a crash while it was
// written) or damaged in places keeps every record that reads whole, and each record that does
// not as a row of its own too, from its brace to where the next record starts; a stray
// character, string or bracket between two records is no record, and an object without a member
// every record of the list has in its form is a record that does not read
// (JsonArrayElements::salvage). A byte order mark before the list is skipped; stray bytes before
// it make it damaged, and where they stand in place of its bracket it is read from its first
// record.
// A lone surrogate escape ("\ud800") is read as the replacement character, "\ufffd" in the
// record's text (LoneSurrogates), so that the record and its key read the same everywhere. The
// records' texts are copied into blocks of about half a megabyte, so that the list's text goes
// once read, and a reader and a commit that go through the rows in order can let go of each
// block behind them (letGoBefore()).
class ListRecords {
public:
    // Nothing when no JSON array starts in `text` (JsonArrayElements::arrayStart). `required`
    // names the members every record of the list has, and their forms.
    static std::optional<ListRecords> of(QByteArrayView text, const QString& idField, const QList<RecordMember>& required = {});
    // As of(), and where `text` holds its bytes alone, it gives their memory back from its end as
    // the records are copied, so that a long list is never held twice; it is empty once the
    // records are read, and as it was when they are not.
    static std::optional<ListRecords> take(QByteArray& text, const QString& idField, const QList<RecordMember>& required = {});
    // The key a parsed record has under `idField`, as of() reads it.
    static QString keyOf(const QJsonObject& record, const QString& idField);

    qsizetype size() const { return places_.size(); }
    // Whether the text was one whole JSON array; the records that did not read, when it was not
    // (a record a cut went through, a damaged one, those a stretch of zeros took: a row may hold
    // several); the rows of objects that read whole (an element that is no object is neither);
    // whether it breaks off before the array's end, losing what came after.
    bool isWhole() const { return whole_; }
    qsizetype unread() const { return unread_; }
    qsizetype kept() const { return kept_; }
    bool isCutShort() const { return cutShort_; }
    const RowKeys& keys() const { return keys_; }
    QString key(qsizetype row) const { return keys_.at(row); }
    static qint64 position(qsizetype row) { return row * kRowGap; }
    // A view into its block: valid while the block is held.
    QByteArrayView record(qsizetype row) const;
    StoredRow at(qsizetype row) const { return {key(row), position(row), record(row).toByteArray()}; }

    // The block that holds a row, the first row of a block, and a block's text (shared, not copied).
    qsizetype blockOf(qsizetype row) const;
    qsizetype firstRow(qsizetype block) const { return block < firstRows_.size() ? firstRows_.at(block) : size(); }
    qsizetype blockCount() const { return firstRows_.size(); }
    QByteArray block(qsizetype block) const { return blocks_.at(size_t(block)); }
    // Where a row's record lies in its block: [begin, begin + size).
    std::pair<qsizetype, qsizetype> place(qsizetype row) const { return places_.at(row); }

    // Lets go of the blocks wholly before `row`: whoever holds this may do so once every reader
    // of those rows is done with them (a reader holding a block's text keeps it). Any thread,
    // while others read rows from `row` on; one caller at a time.
    void letGoBefore(qsizetype row) const;

private:
    ListRecords() = default;
    // `owner`, when given, holds `text` and is cut behind each stretch of blocks filled.
    static std::optional<ListRecords> read(QByteArrayView text, const QString& idField, const QList<RecordMember>& required, QByteArray* owner);

    RowKeys keys_;
    bool whole_ = true;
    bool cutShort_ = false;
    qsizetype unread_ = 0;
    qsizetype kept_ = 0;
    QList<std::pair<qsizetype, qsizetype>> places_;
    QList<qsizetype> firstRows_;
    // Each block's place never moves once read, so that one can be let go while others are read.
    mutable std::vector<QByteArray> blocks_;
};
