/*
 * Builds, merges and stores LossRecord values. of() counts a SettingsChange into kinds, and add,
 * merge and join fold records together. toJson and fromJson carry a record to and from one JSON
 * object. Building, merging, joining and reading all end in bound(), so every such record keeps
 * the same limits on names, reasons and runs. Counts are summed through counted(), which caps each
 * count at kMostCounted.
 */
#include "foundation/LossRecord.h"

#include "foundation/JsonReader.h"
#include "foundation/JsonWriter.h"
#include "foundation/Text.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

// Marks where shortened() cut a name or reason.
const QString kEllipsis = QStringLiteral("…");

// kindFromJson compares against these same words, so what toJson writes as "of" is always read
// back as the same kind.
QString ofName(LossRecord::Of of)
{
    switch (of) {
    case LossRecord::Of::List: return QStringLiteral("list");
    case LossRecord::Of::Settings: return QStringLiteral("settings");
    case LossRecord::Of::Unknown: return QStringLiteral("unknown");
    case LossRecord::Of::Unread: return QStringLiteral("unread");
    }
    return {};
}

// An unknown "of" or a negative count fails the read. A count that is too large is capped instead,
// so a "put" of 5'000'000'000 reads as 1'000'000'000. Names are not trimmed here; fromJson's
// bound() trims them.
LossRecord::Kind kindFromJson(const JsonReader& reader)
{
    LossRecord::Kind kind;
    const QString of = reader.requiredString("of");
    if (of == ofName(LossRecord::Of::List))
        kind.of = LossRecord::Of::List;
    else if (of == ofName(LossRecord::Of::Settings))
        kind.of = LossRecord::Of::Settings;
    else if (of == ofName(LossRecord::Of::Unknown))
        kind.of = LossRecord::Of::Unknown;
    else if (of == ofName(LossRecord::Of::Unread))
        kind.of = LossRecord::Of::Unread;
    else
        reader.fail(QStringLiteral("no kind of change: ") + of);
    kind.noun = reader.optionalString("noun").value_or(QString());
    kind.put = reader.optionalInt64("put").value_or(0);
    kind.removed = reader.optionalInt64("removed").value_or(0);
    if (kind.put < 0 || kind.removed < 0)
        reader.fail(QStringLiteral("a count below zero"));
    kind.put = std::min(kind.put, LossRecord::kMostCounted);
    kind.removed = std::min(kind.removed, LossRecord::kMostCounted);
    kind.names = reader.optional<QStringList>("names").value_or(QStringList());
    return kind;
}

} // namespace

qsizetype LossRecord::count() const
{
    qsizetype all = 0;
    for (const Kind& kind : kinds)
        all = counted(all, kind.count());
    return all;
}

// A negative count adds as zero. For example, counted(900'000'000, 300'000'000) gives
// 1'000'000'000, not 1'200'000'000.
qsizetype LossRecord::counted(qsizetype a, qsizetype b)
{
    // Each is at most kMostCounted: their sum cannot overflow.
    return std::min(std::clamp<qsizetype>(a, 0, kMostCounted) + std::clamp<qsizetype>(b, 0, kMostCounted), kMostCounted);
}

QString LossRecord::shortened(const QString& text, qsizetype graphemes, qsizetype bytes)
{
    // A long text is cut before it is read as one line: what is kept is short whatever came in.
    QString line = Text::oneLine(text.left(4 * bytes));
    // First limits the line to `graphemes` characters. The loop below then limits its bytes.
    line = Text::truncated(line, graphemes, kEllipsis);
    // Each pass keeps three quarters of the graphemes and marks the cut again, for example 32,
    // then 24, then 18, until the UTF-8 fits. If a cut leaves nothing, the line is empty and the
    // loop ends.
    while (line.toUtf8().size() > bytes) {
        QString shorter = Text::truncated(line, std::max<qsizetype>(Text::graphemeCount(line) * 3 / 4, 0));
        line = shorter.isEmpty() ? QString() : shorter + kEllipsis;
        if (line.isEmpty())
            break;
    }
    return line;
}

QString LossRecord::calledOf(const QByteArray& record)
{
    // A record that is not a JSON object gives an empty object, so its name is empty.
    const QJsonObject object = QJsonDocument::fromJson(record).object();
    QString called = object.value(QStringLiteral("title")).toString();
    if (called.isEmpty())
        called = object.value(QStringLiteral("name")).toString();
    return Text::showsNothing(called) ? QString() : shortened(called, kNameGraphemes, kNameBytes);
}

// Every list's counts are kept. Only lists with a noun collect names: up to kNamesKept, taken from
// the first put rows, skipping rows that show no name. The other overload decides where each list
// is counted.
LossRecord LossRecord::of(const SettingsChange& change, const QHash<QString, QString>& listNouns, const QString& reason,
    const QDateTime& at)
{
    QHash<QString, ListCount> lists;
    for (auto it = change.lists.cbegin(); it != change.lists.cend(); ++it) {
        ListCount& count = lists[it.key()];
        count.put = it->put.size();
        count.removed = it->removed.size();
        // Only a list the user knows by its noun shows names.
        if (!listNouns.contains(it.key()))
            continue;
        for (qsizetype row = 0; row < it->put.size() && count.names.size() < kNamesKept; ++row)
            if (const QString name = calledOf(it->put[row].record); !name.isEmpty())
                count.names.append(name);
    }
    return of(change.entries.size(), lists, listNouns, reason, at);
}

LossRecord LossRecord::of(qsizetype entries, const QHash<QString, ListCount>& lists, const QHash<QString, QString>& listNouns,
    const QString& reason, const QDateTime& at)
{
    LossRecord record;
    record.at = at;
    record.reasons = {reason};
    QStringList names = lists.keys();
    // Sorting the list keys keeps the order of the kinds the same from run to run, whatever the
    // hash order.
    std::sort(names.begin(), names.end());
    Kind settings{Of::Settings, {}, entries, 0, {}};
    for (const QString& list : names) {
        const ListCount& rows = lists[list];
        const auto noun = listNouns.constFind(list);
        if (noun == listNouns.cend()) {
            // A list without a noun counts as settings, removals included. For example, 2 entries
            // plus a list with 3 put and 1 removed gives settings a put of 6.
            settings.put += rows.put + rows.removed;
            continue;
        }
        record.add(Kind{Of::List, *noun, rows.put, rows.removed, rows.names});
    }
    // Settings come after every list, and only when something was counted.
    if (settings.count() > 0)
        record.add(settings);
    record.bound();
    return record;
}

void LossRecord::add(const Kind& kind)
{
    // Kinds match on both of and noun. Matched names are just appended; bound() trims them later.
    const auto same = std::find_if(kinds.begin(), kinds.end(), [&kind](const Kind& known) { return known.sameKindAs(kind); });
    if (same == kinds.end()) {
        kinds.append(kind);
        return;
    }
    same->put = counted(same->put, kind.put);
    same->removed = counted(same->removed, kind.removed);
    same->names += kind.names;
}

void LossRecord::merge(const LossRecord& other)
{
    // Two records of one run (a store that noted it twice) count its end once.
    qsizetype shared = 0;
    for (const QString& run : other.runs)
        shared += runs.contains(run) ? 1 : 0;
    // Example: a record with times 2 and runs {a, b} merges one with times 1 and run {b}. shared
    // is 1, so all is 2. After join, bound() also gives at least 2, so run b is counted only once.
    const qsizetype all = counted(times, other.times) - shared;
    join(other);
    times = std::max(times, all);
}

void LossRecord::join(const LossRecord& sameEnd)
{
    // The larger count is taken, not the sum, because both records count the same ends.
    times = std::max(times, sameEnd.times);
    at = std::max(at, sameEnd.at);
    for (const Kind& kind : sameEnd.kinds)
        add(kind);
    for (const QString& reason : sameEnd.reasons)
        if (!reasons.contains(reason))
            reasons.append(reason);
    runs += sameEnd.runs;
    bound();
}

void LossRecord::bound()
{
    for (Kind& kind : kinds) {
        kind.names = kind.names.mid(0, kNamesKept);
        for (QString& name : kind.names)
            name = shortened(name, kNameGraphemes, kNameBytes);
        // A noun is limited like a reason, to kReasonBytes in both characters and bytes.
        kind.noun = shortened(kind.noun, kReasonBytes, kReasonBytes);
    }
    reasons = reasons.mid(0, kReasonsKept);
    for (QString& reason : reasons)
        reason = shortened(reason, kReasonBytes, kReasonBytes);
    // Runs without a name are dropped and repeats are removed before times is raised to the number
    // of runs. The result is kept between 1 and kMostCounted.
    runs.removeAll(QString());
    runs.removeDuplicates();
    times = std::clamp<qsizetype>(std::max(times, runs.size()), 1, kMostCounted);
}

QJsonObject LossRecord::toJson() const
{
    QJsonArray kindsJson;
    for (const Kind& kind : kinds) {
        QJsonObject object{{QStringLiteral("of"), ofName(kind.of)}, {QStringLiteral("put"), JsonWriter::encode(kind.put)},
            {QStringLiteral("removed"), JsonWriter::encode(kind.removed)}};
        // Only a list kind writes a noun; names and session are written only when present.
        if (kind.of == Of::List)
            object.insert(QStringLiteral("noun"), kind.noun);
        if (!kind.names.isEmpty())
            object.insert(QStringLiteral("names"), QJsonArray::fromStringList(kind.names));
        kindsJson.append(object);
    }
    QJsonObject object{{QStringLiteral("at"), JsonWriter::encode(at)}, {QStringLiteral("times"), JsonWriter::encode(times)},
        {QStringLiteral("reasons"), QJsonArray::fromStringList(reasons)}, {QStringLiteral("kinds"), kindsJson}};
    if (!session.isEmpty())
        object.insert(QStringLiteral("session"), session);
    // One run as every version writes it, which earlier ones join by; several as only a merge holds them.
    if (runs.size() == 1)
        object.insert(QStringLiteral("run"), runs.first());
    if (runs.size() > 1)
        object.insert(QStringLiteral("runs"), QJsonArray::fromStringList(runs));
    return object;
}

LossRecord LossRecord::fromJson(const JsonReader& reader)
{
    LossRecord record;
    record.at = reader.requiredDate("at");
    record.times = reader.requiredInt64("times");
    // A record that counts no loss is refused rather than raised to 1.
    if (record.times < 1)
        reader.fail(QStringLiteral("counts no loss"));
    record.times = std::min(record.times, kMostCounted);
    record.reasons = reader.required<QStringList>("reasons");
    record.session = reader.optionalString("session").value_or(QString());
    // Both "runs" and "run" are read. bound() removes a run that appears in both.
    record.runs = reader.optional<QStringList>("runs").value_or(QStringList());
    if (const std::optional<QString> run = reader.optionalString("run"))
        record.runs.append(*run);
    // Kinds go through add(), so kinds repeated in the JSON combine into one.
    reader.field("kinds").forEach([&record](const JsonReader& kind) { record.add(kindFromJson(kind)); });
    record.bound();
    return record;
}
