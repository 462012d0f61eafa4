#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class ListRecords;

// What a careful reader finds in a stored list of records that may be damaged, record by record,
// each record judged by Python's own json module: tests/helpers/list-records.py, run on the
// texts given (python3, as scripts/setup installs it). The reader of the program must find the
// same rows.
namespace CarefulListReader {

struct Row {
    enum class Kind { Record, Value, Lost };
    Kind kind = Kind::Record;
    // The row's text in the list's: [begin, end).
    qsizetype begin = 0;
    qsizetype end = 0;
    // None where the row is keyed by its place ("unread-<row>").
    std::optional<QString> key;
};

struct Reading {
    // False where the text does not start as a JSON array.
    bool list = false;
    // "whole", "damaged" or "cut short".
    QString status;
    QList<Row> rows;
    qsizetype lost = 0;
    qsizetype kept = 0;
};

// One reading for each text, in their order; nothing, with the reason, where the script could
// not be run.
std::optional<QList<Reading>> read(const QList<QByteArray>& texts, const QString& idField, QString* failure);

// How `rows`, as the program read `text`, differ from `reading`; empty where they do not.
QString difference(const ListRecords& rows, const QByteArray& text, const Reading& reading);

} // namespace CarefulListReader
