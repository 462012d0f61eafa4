#include "foundation/EarlierList.h"

#include "foundation/JsonArrayElements.h"
#include "foundation/ListRecords.h"

#include "support/CarefulListReader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// As many liked wallpapers as a long-standing user has: long enough that the list is read in
// two parts.
constexpr qsizetype kRecords = 3000;

QByteArray recordOf(qsizetype index)
{
    const QByteArray number = QByteArray::number(index);
    // A member's list, with a list inside it, closes before the record does.
    return "{\"key\":" + number + ",\"title\":\"Liked " + number + "\",\"videoUrl\":\"https://assets.example/" + number + "/"
        + QByteArray(300 + index % 100, char('a' + index % 26)) + ".mp4\",\"tags\":[\"liked\",[" + number + "]]}";
}

// What befalls the record, besides junk before or after it.
enum class Damage {
    None,
    MissingComma, // the comma before the record is missing
    HalfRecord, // the record's second half is missing, the next record follows as ever
    HalfRecordNoComma, // as HalfRecord, and the comma after it is missing too
    TwoHalfRecords, // the record and the next one each lose their second half
    HalfThenDamaged, // the record loses its second half, and a byte of the next one is damaged
    DamagedByte, // a byte in the middle of the record is damaged
    CutInRecord, // the text breaks off in the middle of the record
    CutBeforeRecord, // the text breaks off after the comma before the record
    StrayBrace, // a closing brace stands inside the record, before its last member
    StrayBraces, // a closing and an opening brace stand inside the record: "},{" for its comma
    DamagedName, // a byte of the name of a member every record has is damaged
    ZerosAcrossTwo, // zeros from the middle of the record to the middle of the next one
    ByteOrderMark, // a UTF-8 byte order mark before the list
    StrayByteFirst, // a stray byte before the list's bracket
    CutInMemberList, // the text breaks off in the record's member list, after the list inside it
    CutInInnerList, // the text breaks off in the list inside the record's member list
    OptionalMisfit, // a member a record may lack holds a value of another form
    OptionalNull, // a member a record may lack holds null
};

// The members every liked record has, and one it may lack.
const QList<RecordMember> kRequired{{QStringLiteral("key"), RecordMember::Form::Integer}, {QStringLiteral("title"), RecordMember::Form::Text},
    {QStringLiteral("videoUrl"), RecordMember::Form::Text}, {QStringLiteral("imageUrl"), RecordMember::Form::Text, true}};

// An earlier liked list damaged at record `at`, and the records that stay whole in it.
struct DamagedList {
    QByteArray text = "[";
    QList<qsizetype> whole;
};

// `before` stands between the comma and the record's brace, `after` between the record before it
// and the comma.
DamagedList damaged(Damage damage, const QByteArray& before, const QByteArray& after, qsizetype at)
{
    const bool halves = damage == Damage::TwoHalfRecords || damage == Damage::HalfThenDamaged;
    DamagedList list;
    if (damage == Damage::ByteOrderMark)
        list.text.prepend("\xEF\xBB\xBF");
    if (damage == Damage::StrayByteFirst)
        list.text.prepend('\x7f');
    // Where the record and the next one lie, for zeros across both.
    std::pair<qsizetype, qsizetype> zeros;
    for (qsizetype index = 0; index < kRecords; ++index) {
        QByteArray record = recordOf(index);
        const bool here = index == at;
        if (here && damage == Damage::StrayBrace)
            record.replace(",\"videoUrl\"", "},\"videoUrl\"");
        if (here && damage == Damage::StrayBraces)
            record.replace(",\"videoUrl\"", "},{\"videoUrl\"");
        if (here && damage == Damage::DamagedName)
            record.replace("\"title\"", "\"tiXle\"");
        if (here && damage == Damage::OptionalMisfit)
            record.replace(",\"videoUrl\"", ",\"imageUrl\":5,\"videoUrl\"");
        if (here && damage == Damage::OptionalNull)
            record.replace(",\"videoUrl\"", ",\"imageUrl\":null,\"videoUrl\"");
        if (here && damage == Damage::CutInMemberList)
            record.truncate(record.size() - 2);
        if (here && damage == Damage::CutInInnerList)
            record.truncate(record.size() - 3);
        if (here)
            list.text += after;
        const bool noComma = (here && damage == Damage::MissingComma) || (index == at + 1 && damage == Damage::HalfRecordNoComma);
        if (index > 0 && !noComma)
            list.text += ',';
        if (here && damage == Damage::CutBeforeRecord)
            return list;
        if (here)
            list.text += before;
        const bool half = (here && (damage == Damage::HalfRecord || damage == Damage::HalfRecordNoComma || halves))
            || (index == at + 1 && damage == Damage::TwoHalfRecords) || (here && damage == Damage::CutInRecord);
        if (half)
            record.truncate(record.size() / 2);
        if ((here && damage == Damage::DamagedByte) || (index == at + 1 && damage == Damage::HalfThenDamaged))
            record[record.size() / 2] = '\x01';
        if (here)
            zeros.first = list.text.size() + record.size() / 2;
        if (index == at + 1)
            zeros.second = list.text.size() + record.size() / 2;
        list.text += record;
        if (here && (damage == Damage::CutInRecord || damage == Damage::CutInMemberList || damage == Damage::CutInInnerList))
            return list;
        const bool torn = damage == Damage::StrayBrace || damage == Damage::StrayBraces || damage == Damage::DamagedName
            || damage == Damage::OptionalMisfit;
        const bool zeroed = damage == Damage::ZerosAcrossTwo && (here || index == at + 1);
        const bool cutInList = damage == Damage::CutInMemberList || damage == Damage::CutInInnerList;
        const bool lost = half || (here && (damage == Damage::DamagedByte || cutInList || torn)) || zeroed
            || (index == at + 1 && damage == Damage::HalfThenDamaged);
        if (!lost)
            list.whole.append(index);
    }
    list.text += ']';
    if (damage == Damage::ZerosAcrossTwo)
        list.text.replace(zeros.first, zeros.second - zeros.first, QByteArray(zeros.second - zeros.first, '\0'));
    return list;
}

// What the user is told, in their words: how many of their liked wallpapers could not be read
// and how many were kept.
std::optional<QString> toldOf(qsizetype lost, qsizetype kept, bool cut, const QString& imported)
{
    const QString were = kept == 1 ? QStringLiteral("was") : QStringLiteral("were");
    QString what;
    if (lost > 0)
        what = QStringLiteral("%1 of them could not be read; the other %2 %3 kept").arg(lost).arg(kept).arg(were);
    else if (cut)
        what = QStringLiteral("the %1 before the break %2 kept").arg(kept).arg(were);
    else
        return std::nullopt;
    return QStringLiteral("Your liked wallpapers in the settings file standard.json %1: %2. The file was kept as %3.")
        .arg(cut ? QStringLiteral("break off before their end, so any after the break are missing") : QStringLiteral("are damaged in places"),
            what, imported);
}

// An earlier version's liked list keeps every whole record, whatever damages another and
// wherever that stands (in the middle of a part the list is read in, either side of where two
// parts meet, the last record): a record that does not read costs only itself, one after
// another each count, and what is no record (a stray character, quote, string or bracket, a
// missing comma) costs none and leaves no row. A record torn into pieces that read (a stray
// brace inside it, a member's name damaged) lacks what every record has: it is one that could
// not be read, as is one whose member it may lack holds a value of another form (null is none).
// A list that breaks off inside a record's member list, or in a list inside that one, costs that
// record, and is told cut short unless its text ends with a bracket (a member's too). Zeros across two records cost both. A byte order mark or a stray byte before the
// list costs nothing. The rows are those a careful reader finds record by record with Python's
// json module (tests/helpers/list-records.py), and the user is told exactly how many could not
// be read and how many were kept.
TEST(EarlierListTest, EveryWholeRecordSurvivesAndTheCountToldIsExact)
{
    QByteArray undamaged = "[";
    for (qsizetype index = 0; index < kRecords; ++index)
        undamaged += (index > 0 ? "," : "") + recordOf(index);
    undamaged += ']';
    const QList<qsizetype> cuts = JsonArrayElements::partCuts(undamaged);
    ASSERT_EQ(cuts.size(), 1) << "read in other parts";
    struct Position {
        QString name;
        qsizetype at;
    };
    // The record in the middle of the first part, the last one, and where the two parts meet
    // the record that ends there and the one that starts there: junk before the latter stands
    // just past the cut's comma, junk after the former just before it.
    QList<Position> positions{{QStringLiteral("the middle of a part"), std::count(undamaged.cbegin(), undamaged.cbegin() + cuts.first(), '{') / 2}};
    for (const qsizetype cut : cuts) {
        const qsizetype after = std::count(undamaged.cbegin(), undamaged.cbegin() + cut, '{');
        positions.append({QStringLiteral("the record before the cut at %1").arg(cut), after - 1});
        positions.append({QStringLiteral("the record after the cut at %1").arg(cut), after});
    }
    positions.append({QStringLiteral("the last record"), kRecords - 1});
    const struct {
        const char* name;
        Damage damage;
        QByteArray before;
        QByteArray after;
        // Records that could not be read; how many were kept is the rest, or those before a cut.
        qsizetype lost;
    } cases[] = {
        {"a stray quote before the record's brace", Damage::None, "\"", {}, 0},
        {"a stray quote after the record before", Damage::None, {}, "\"", 0},
        {"a stray character before the record", Damage::None, "#", {}, 0},
        {"a string run into the record", Damage::None, "\"liked\"", {}, 0},
        {"a string standing as an element", Damage::None, "\"liked\",", {}, 0},
        {"an opening bracket before the record", Damage::None, "[", {}, 0},
        {"a closing bracket before the record", Damage::None, "]", {}, 0},
        {"a closing bracket after the record before", Damage::None, {}, "]", 0},
        {"a brace before the record", Damage::None, "{", {}, 0},
        {"a brace after the record before", Damage::None, {}, "{", 0},
        {"a missing comma", Damage::MissingComma, {}, {}, 0},
        {"half a record", Damage::HalfRecord, {}, {}, 1},
        {"half a record without its comma", Damage::HalfRecordNoComma, {}, {}, 1},
        {"two half records in a row", Damage::TwoHalfRecords, {}, {}, 2},
        {"half a record and a damaged one after it", Damage::HalfThenDamaged, {}, {}, 2},
        {"half a record after a string standing as an element", Damage::HalfRecord, "\"liked\",", {}, 1},
        {"a damaged byte", Damage::DamagedByte, {}, {}, 1},
        {"a cut in a record", Damage::CutInRecord, {}, {}, 1},
        {"a cut between records", Damage::CutBeforeRecord, {}, {}, 0},
        {"a stray closing brace inside the record", Damage::StrayBrace, {}, {}, 1},
        {"a stray \"},{\" inside the record", Damage::StrayBraces, {}, {}, 1},
        {"a member's name damaged", Damage::DamagedName, {}, {}, 1},
        {"zeros across two records", Damage::ZerosAcrossTwo, {}, {}, 2},
        {"a byte order mark", Damage::ByteOrderMark, {}, {}, 0},
        {"a stray byte before the list", Damage::StrayByteFirst, {}, {}, 0},
        {"a cut in a member's list, after a list inside it closed", Damage::CutInMemberList, {}, {}, 1},
        {"a cut in a list inside a member's list", Damage::CutInInnerList, {}, {}, 1},
        {"a member a record may lack holding a number for a text", Damage::OptionalMisfit, {}, {}, 1},
        {"a member a record may lack holding null", Damage::OptionalNull, {}, {}, 0},
    };
    const QTemporaryDir folder;
    const QString legacyPath = folder.filePath(QStringLiteral("standard.json"));
    const EarlierList liked{QStringLiteral("key"), QStringLiteral("liked wallpapers"), kRequired};
    for (const auto& c : cases) {
        // A text that ends with a bracket, even a member's, is told damaged, not cut short.
        const bool cut = c.damage == Damage::CutInRecord || c.damage == Damage::CutBeforeRecord || c.damage == Damage::CutInInnerList;
        const bool endsInList = cut || c.damage == Damage::CutInMemberList;
        const bool pair = c.damage == Damage::TwoHalfRecords || c.damage == Damage::HalfThenDamaged || c.damage == Damage::ZerosAcrossTwo;
        QList<Position> where;
        for (const Position& position : std::as_const(positions)) {
            if (!(pair && position.at == kRecords - 1))
                where.append(position);
        }
        QList<DamagedList> lists;
        QList<QByteArray> texts;
        for (const Position& position : std::as_const(where)) {
            lists.append(damaged(c.damage, c.before, c.after, position.at));
            texts.append(lists.constLast().text);
        }
        // The careful reader reads while the program does.
        CarefulListReader reader(texts, QStringLiteral("key"), kRequired);
        std::vector<std::optional<ListRecords>> read;
        for (const QByteArray& text : std::as_const(texts))
            read.push_back(ListRecords::of(text, QStringLiteral("key"), kRequired));
        QString failure;
        const std::optional<QList<CarefulListReader::Reading>> readings = reader.readings(&failure);
        ASSERT_TRUE(readings) << failure.toStdString();
        for (qsizetype index = 0; index < where.size(); ++index) {
            const Position& position = where.at(index);
            SCOPED_TRACE(std::string(c.name) + " at " + position.name.toStdString());
            const DamagedList& list = lists.at(index);
            const CarefulListReader::Reading& reading = readings->at(index);
            const qsizetype kept = endsInList ? position.at : kRecords - c.lost;
            ASSERT_TRUE(reading.list);
            EXPECT_EQ(reading.status == QStringLiteral("cut short"), cut) << reading.status.toStdString();
            EXPECT_EQ(reading.lost, c.lost);
            EXPECT_EQ(reading.kept, kept);
            const std::optional<ListRecords>& rows = read.at(size_t(index));
            ASSERT_TRUE(rows);
            EXPECT_EQ(CarefulListReader::difference(*rows, list.text, reading), QString());
            // The records kept are the whole ones, each under its key, in their order.
            QList<qsizetype> keptKeys;
            for (qsizetype row = 0; row < rows->size(); ++row) {
                if (!rows->key(row).startsWith(QStringLiteral("unread-")))
                    keptKeys.append(rows->key(row).toLongLong());
            }
            EXPECT_EQ(keptKeys, list.whole);
            EXPECT_EQ(liked.damageTold(legacyPath, *rows), toldOf(c.lost, kept, cut, legacyPath + QStringLiteral(".imported")));
        }
    }
}

// Where the list's bracket and its first record's brace are lost, a record's member list that
// stands first is never taken for the list's bracket, however it ends: closed and followed by a
// damaged byte, or cut before it closes. The list reads as the careful reader (Python's json
// module) reads it, record by record.
TEST(EarlierListTest, AMembersListIsNeverTakenForTheListsBracket)
{
    const QByteArray rest = R"({"key":1,"title":"B","videoUrl":"u","tags":["x"]},{"key":2,"title":"C","videoUrl":"u"}])";
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"closed, a damaged byte after it", R"("key":0,"title":"A","videoUrl":"u","tags":["x",[0]])" "\x01," + rest},
        {"closed, a stray character after it", R"("key":0,"title":"A","videoUrl":"u","tags":["x",[0]]#,)" + rest},
        {"cut before it closes", R"("key":0,"title":"A","videoUrl":"u","tags":["x",[0])"},
        {"cut in a list inside it", R"("key":0,"title":"A","videoUrl":"u","tags":["x",[0)"},
    };
    QList<QByteArray> texts;
    for (const auto& c : cases)
        texts.append(c.text);
    CarefulListReader reader(texts, QStringLiteral("key"), kRequired);
    QString failure;
    const std::optional<QList<CarefulListReader::Reading>> readings = reader.readings(&failure);
    ASSERT_TRUE(readings) << failure.toStdString();
    for (qsizetype index = 0; index < texts.size(); ++index) {
        SCOPED_TRACE(cases[index].name);
        const CarefulListReader::Reading& reading = readings->at(index);
        const std::optional<ListRecords> rows = ListRecords::of(texts.at(index), QStringLiteral("key"), kRequired);
        ASSERT_EQ(rows.has_value(), reading.list);
        if (!rows)
            continue;
        EXPECT_EQ(rows->kept(), reading.kept);
        EXPECT_EQ(rows->unread(), reading.lost);
        EXPECT_EQ(CarefulListReader::difference(*rows, texts.at(index), reading), QString());
    }
}

} // namespace
