#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <variant>

// A user-defaults value and its stored form, the entry {"type": "<tag>", "value": ...} as compact
// JSON: data as Base64, a date as milliseconds since the reference date, a double that JSON has no
// number for ("nan", "inf", "-inf") as text, so that each comes back as it went in.
namespace StoredEntry {

// The alternatives' order is the order of the type tags.
using Value = std::variant<QByteArray, QString, qint64, double, bool, QDateTime, QJsonArray, QJsonObject>;

// The stored form of a data value: the head, its Base64, the tail.
inline constexpr QByteArrayView kDataHead = R"({"type":"data","value":")";
inline constexpr QByteArrayView kDataTail = R"("})";

QByteArray encode(const Value& value);
// The data entry of the Base64 text at [begin, begin + size) of `text`, made in text's own bytes
// around it when they are this call's alone (an earlier settings file's liked list, tens of
// megabytes, is not copied). The text around it is overwritten.
QByteArray encodeAround(QByteArray text, qsizetype begin, qsizetype size);
// Nothing, and why, for an entry this version cannot read (an unknown type, a bad value).
std::optional<Value> decode(const QByteArray& entry, const QString& key, QString* error);
// The data of an entry in exactly the form encode() writes, decoded in the entry's own bytes,
// which then hold it from their front; nothing, the entry as it was, for an entry in any other
// form.
std::optional<QByteArray> takeData(QByteArray& entry);

} // namespace StoredEntry
