#pragma once

#include "foundation/RowsInText.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

class QThreadPool;

// A list earlier versions kept as one data value (a JSON array of records) made into rows: each
// record under its member `idField` (text, or a number written out), kRowGap apart in stored
// order. A record that does not read, or whose key an earlier record has, keeps a row of its own
// ("unread-<index>"): nothing is dropped. The keys are read on `pool`, a few hundred records a
// task (PlainRecordKey, or the record parsed whole): an upgrade brings tens of thousands at once.
namespace EarlierListRows {

// Nothing when the value is no JSON array. The rows hold `data` as their text.
std::optional<RowsInText> of(const QByteArray& data, const QString& idField, QThreadPool* pool);

QString keyOf(const QJsonObject& record, const QString& idField);

} // namespace EarlierListRows
