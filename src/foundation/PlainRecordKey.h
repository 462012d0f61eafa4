#pragma once

#include <QByteArrayView>
#include <QString>

// The key of one record of an earlier list (its member `idField`, as EarlierListRows::keyOf gives
// it) read from the record's text without building the record: the first start after an
// upgrade keys tens of thousands of records before its window shows. Only a record of plain
// JSON is read here: ASCII, no "\u" escape, a key that is text without escapes or a whole number
// that fits 64 bits, nothing nested deeper than a record holds. Any other record, and any that
// is not JSON this reader is sure of, is Unsure: it is then parsed whole, so a key read here is
// always the one the whole parse gives.
namespace PlainRecordKey {

struct Read {
    enum Outcome { Key, NoKey, Unsure };
    Outcome outcome = Unsure;
    // The key, with Key.
    QString key;
};

Read of(QByteArrayView record, QByteArrayView idField);

} // namespace PlainRecordKey
