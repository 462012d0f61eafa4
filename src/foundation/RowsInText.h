#pragma once

#include "foundation/RowKeys.h"
#include "foundation/SettingsChange.h"

#include <QByteArray>
#include <QList>

#include <utility>

// The rows of a list whose records all lie in one text, as an earlier version kept a whole list
// in one value: each row its key and where its record lies, row i at position i * kRowGap. A long
// list (tens of thousands of rows) takes some 30 bytes a row beside its text this way, where a
// StoredRow apiece with its own key would take over a hundred.
class RowsInText {
public:
    explicit RowsInText(QByteArray text = {}) : text_(std::move(text)) {}

    void reserve(qsizetype rows);
    // The next row: the record at [begin, begin + size) of the text, under the key `utf8Key`.
    void append(QByteArrayView utf8Key, qsizetype begin, qsizetype size);

    qsizetype size() const { return records_.size(); }
    const QByteArray& text() const { return text_; }
    const RowKeys& keys() const { return keys_; }
    QString key(qsizetype row) const { return keys_.at(row); }
    static qint64 position(qsizetype row) { return row * kRowGap; }
    // A view into the text: valid while this lives.
    QByteArray record(qsizetype row) const;
    qsizetype recordBegin(qsizetype row) const { return records_.at(row).first; }
    qsizetype recordEnd(qsizetype row) const { return records_.at(row).first + records_.at(row).second; }
    // The row as a StoredRow, its record still a view into the text.
    StoredRow at(qsizetype row) const { return {key(row), position(row), record(row)}; }

private:
    QByteArray text_;
    // Each record's start in the text and its size.
    QList<std::pair<qsizetype, qsizetype>> records_;
    RowKeys keys_;
};
