#include "foundation/EarlierListRows.h"

#include "foundation/JsonElementRanges.h"
#include "foundation/PlainRecordKey.h"

#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace {
// Enough records per task that handing them out costs little beside parsing them.
constexpr qsizetype kRecordsPerTask = 500;
} // namespace

QString EarlierListRows::keyOf(const QJsonObject& record, const QString& idField)
{
    const QJsonValue id = record.value(idField);
    return id.isString() ? id.toString() : QString::number(id.toInteger());
}

std::optional<RowsInText> EarlierListRows::of(const QByteArray& data, const QString& idField, QThreadPool* pool)
{
    const std::optional<QList<std::pair<qsizetype, qsizetype>>> elements = JsonElementRanges::of(data, JsonElementRanges::kPartBytes, pool);
    if (!elements)
        return std::nullopt;
    const auto view = [&data, &elements](qsizetype i) {
        return QByteArray::fromRawData(data.constData() + elements->at(i).first, elements->at(i).second);
    };
    QList<std::pair<qsizetype, qsizetype>> tasks;
    for (qsizetype begin = 0; begin < elements->size(); begin += kRecordsPerTask)
        tasks.append({begin, std::min(elements->size(), begin + kRecordsPerTask)});
    // Each record's key as UTF-8, where it has one: the keys are compared and kept as such.
    struct Keys {
        RowKeys keys;
        QList<bool> found;
    };
    const QByteArray field = idField.toUtf8();
    const auto readKeys = [&view, &idField, &field](const std::pair<qsizetype, qsizetype>& task) {
        Keys keys;
        keys.keys.reserve(task.second - task.first);
        keys.found.reserve(task.second - task.first);
        const auto add = [&keys](const std::optional<QString>& key) {
            keys.keys.append(key ? QByteArrayView(key->toUtf8()) : QByteArrayView());
            keys.found.append(key.has_value());
        };
        for (qsizetype i = task.first; i < task.second; ++i) {
            // Most records are plain JSON, keyed where they lie; the rest are parsed whole.
            const QByteArray record = view(i);
            PlainRecordKey::Read read = PlainRecordKey::of(record, field);
            switch (read.outcome) {
            case PlainRecordKey::Read::Key:
                add(read.key);
                break;
            case PlainRecordKey::Read::NoKey:
                add(std::nullopt);
                break;
            case PlainRecordKey::Read::Unsure: {
                const QJsonDocument document = QJsonDocument::fromJson(record);
                add(document.isObject() && document.object().contains(idField) ? std::optional(keyOf(document.object(), idField))
                                                                                : std::nullopt);
                break;
            }
            }
        }
        return keys;
    };
    const QList<Keys> keyParts = QtConcurrent::blockingMapped<QList<Keys>>(pool, tasks, readKeys);
    RowsInText rows(data);
    rows.reserve(elements->size());
    // The keys taken so far, seen where they lie in their parts (or in `unread`). The standard
    // set takes tens of thousands of short keys in a fraction of the time a QSet does, and this
    // runs before the window shows.
    std::unordered_set<std::string_view> taken;
    taken.reserve(size_t(elements->size()));
    const auto take = [&taken](QByteArrayView key) { return taken.insert(std::string_view(key.data(), size_t(key.size()))).second; };
    // The keys given to rows without one of their own; a QByteArray's bytes stay where they are
    // as the list grows.
    QList<QByteArray> unread;
    qsizetype i = 0;
    for (const Keys& part : keyParts) {
        for (qsizetype j = 0; j < part.found.size(); ++j, ++i) {
            QByteArrayView key = part.keys.utf8At(j);
            if (!part.found.at(j) || !take(key)) {
                unread.append("unread-" + QByteArray::number(i));
                key = unread.constLast();
                take(key);
            }
            rows.append(key, elements->at(i).first, elements->at(i).second);
        }
    }
    return rows;
}
