#pragma once

#include "foundation/RecordMember.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

class ListRecords;

// What a careful reader finds in stored lists of records that may be damaged, record by record,
// each record judged by Python's own json module: tests/helpers/list-records.py, run on the texts
// given (python3, as scripts/setup installs it) while the test goes on. The reader of the program
// must find the same rows.
class CarefulListReader {
public:
    // A record that reads whole, one that does not, or an element that is no object.
    struct Row {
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
        // The records that could not be read (a row may have held several), and the objects
        // that read whole.
        qsizetype lost = 0;
        qsizetype kept = 0;
    };

    // Starts reading `texts`, each a list whose records are keyed by their member `idField` and
    // all have the members `required` in their forms.
    CarefulListReader(const QList<QByteArray>& texts, const QString& idField, const QList<RecordMember>& required = {});

    // One reading for each text, in their order, once the script is done; nothing, with the
    // reason, where it could not be run.
    std::optional<QList<Reading>> readings(QString* failure);

    // How `rows`, as the program read `text`, differ from `reading`; empty where they do not.
    static QString difference(const ListRecords& rows, const QByteArray& text, const Reading& reading);

private:
    QTemporaryDir folder_;
    QProcess script_;
    qsizetype count_ = 0;
    QString failure_;
};
