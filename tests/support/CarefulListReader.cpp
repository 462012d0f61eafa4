/*
 * Checks the program's reading of stored record lists against a separate Python reader. The
 * constructor writes each text to a temporary folder as list-<index>.json and starts python3 on
 * tests/helpers/list-records.py without waiting. readings() then blocks until the script ends and
 * turns each output line into a Reading, one per text. difference() compares one Reading with the
 * program's ListRecords for the same text. The process and the folder are members, so the object
 * must live until readings() returns.
 */
#include "support/CarefulListReader.h"

#include "support/Eventually.h"
#include "support/FileBytes.h"
#include "support/TestPaths.h"

#include "foundation/ListRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {
// A member as the script's --required (or --optional) names it: "name:form".
QString optionOf(const RecordMember& member)
{
    // Gives the script's word for the form. An enum value outside the switch yields an empty form,
    // so such a member named "id" becomes "id:".
    const auto form = [&member] {
        switch (member.form) {
        case RecordMember::Form::Text: return QStringLiteral("text");
        case RecordMember::Form::Uuid: return QStringLiteral("uuid");
        case RecordMember::Form::Integer: return QStringLiteral("integer");
        case RecordMember::Form::Seconds: return QStringLiteral("seconds");
        case RecordMember::Form::List: return QStringLiteral("list");
        case RecordMember::Form::Bool: return QStringLiteral("bool");
        case RecordMember::Form::Url: return QStringLiteral("url");
        }
        return QString();
    };
    return member.name + QLatin1Char(':') + form();
}

CarefulListReader::Reading readingOf(const QJsonObject& line)
{
    CarefulListReader::Reading reading;
    reading.list = line.value(QStringLiteral("list")).toBool();
    reading.status = line.value(QStringLiteral("status")).toString();
    // Absent members read as 0, and an absent status as an empty string, so a line without them
    // still becomes a Reading.
    reading.lost = line.value(QStringLiteral("lost")).toInteger();
    reading.kept = line.value(QStringLiteral("kept")).toInteger();
    const QJsonArray rows = line.value(QStringLiteral("rows")).toArray();
    for (const QJsonValue& value : rows) {
        // [kind, begin, end, key]: the kind shows in the counts.
        const QJsonArray row = value.toArray();
        // Elements 1 and 2 are the row's byte offsets in the text. A key that is not a string,
        // such as JSON null or a missing element, leaves the row keyed by its place.
        reading.rows.append({row.at(1).toInteger(), row.at(2).toInteger(),
            row.at(3).isString() ? std::optional<QString>(row.at(3).toString()) : std::nullopt});
    }
    return reading;
}
} // namespace

CarefulListReader::CarefulListReader(const QList<QByteArray>& texts, const QString& idField, const QList<RecordMember>& required)
    : count_(texts.size())
{
    QStringList members;
    QStringList optional;
    for (const RecordMember& member : required)
        (member.optional ? optional : members).append(optionOf(member));
    QStringList arguments{TestPaths::sourceFile(QStringLiteral("tests/helpers/list-records.py")), QStringLiteral("--id-field"), idField,
        QStringLiteral("--required"), members.join(QLatin1Char(',')), QStringLiteral("--optional"), optional.join(QLatin1Char(','))};
    for (qsizetype index = 0; index < texts.size(); ++index) {
        const QString path = folder_.filePath(QStringLiteral("list-%1.json").arg(index));
        // A text that cannot be written stops the setup before the script starts. readings() then
        // reports failure_ without waiting.
        if (!writeBytes(path, texts.at(index))) {
            failure_ = QStringLiteral("%1 could not be written").arg(path);
            return;
        }
        arguments.append(path);
    }
    script_.start(QStringLiteral("python3"), arguments);
}

std::optional<QList<CarefulListReader::Reading>> CarefulListReader::readings(QString* failure)
{
    if (!failure_.isEmpty()) {
        *failure = failure_;
        return std::nullopt;
    }
    // Waits at most kHungMs. A timeout, a crash or a nonzero exit all fail, with Qt's error text
    // and the script's standard error.
    if (!script_.waitForFinished(kHungMs) || script_.exitStatus() != QProcess::NormalExit || script_.exitCode() != 0) {
        *failure = QStringLiteral("python3 list-records.py failed (%1): %2").arg(script_.errorString(), QString::fromUtf8(script_.readAllStandardError()));
        return std::nullopt;
    }
    QList<Reading> readings;
    // A trailing newline leaves an empty last piece, which is skipped like any blank line.
    for (const QByteArray& line : script_.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            readings.append(readingOf(QJsonDocument::fromJson(line).object()));
    }
    // Each text must give exactly one reading, so a script that stops early or prints extra lines
    // fails here.
    if (readings.size() != count_) {
        *failure = QStringLiteral("the script read %1 lists of %2").arg(readings.size()).arg(count_);
        return std::nullopt;
    }
    return readings;
}

QString CarefulListReader::difference(const ListRecords& rows, const QByteArray& text, const Reading& reading)
{
    QStringList differences;
    if (rows.size() != reading.rows.size())
        differences.append(QStringLiteral("%1 rows where the careful reader finds %2").arg(rows.size()).arg(reading.rows.size()));
    // Stops comparing rows once five differences are listed, the row-count one included. The
    // status and count checks below may still add two more.
    for (qsizetype row = 0; row < std::min(rows.size(), reading.rows.size()) && differences.size() < 5; ++row) {
        const CarefulListReader::Row& expected = reading.rows.at(row);
        const QString key = expected.key.value_or(QStringLiteral("unread-%1").arg(row));
        // The row's bytes in the text: begin 4 and end 19 give the 15 bytes starting at offset 4.
        const QByteArray record = text.mid(expected.begin, expected.end - expected.begin);
        if (rows.key(row) != key || rows.record(row) != record) {
            differences.append(QStringLiteral("row %1 is %2 %3 where the careful reader finds %4 %5")
                                   .arg(row)
                                   .arg(rows.key(row), QString::fromUtf8(rows.record(row).toByteArray().left(60)), key, QString::fromUtf8(record.left(60))));
        }
    }
    // The program's state in the script's words. isWhole() is tested first, and anything neither
    // whole nor cut short counts as damaged.
    const QString status = rows.isWhole() ? QStringLiteral("whole") : rows.isCutShort() ? QStringLiteral("cut short") : QStringLiteral("damaged");
    if (status != reading.status)
        differences.append(QStringLiteral("read as %1 where the careful reader finds it %2").arg(status, reading.status));
    if (rows.unread() != reading.lost || rows.kept() != reading.kept) {
        differences.append(QStringLiteral("%1 lost and %2 kept where the careful reader finds %3 and %4")
                               .arg(rows.unread())
                               .arg(rows.kept())
                               .arg(reading.lost)
                               .arg(reading.kept));
    }
    return differences.join(QStringLiteral("; "));
}
