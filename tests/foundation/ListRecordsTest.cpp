#include "foundation/ListRecords.h"

#include "foundation/JsonArrayElements.h"

#include "support/CarefulListReader.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// The key a record's own parse gives it, or nothing when it has none to give.
std::optional<QString> parsedKey(const QByteArray& record)
{
    const QJsonDocument document = QJsonDocument::fromJson(record);
    if (!document.isObject() || !document.object().contains(QStringLiteral("key")))
        return std::nullopt;
    return ListRecords::keyOf(document.object(), QStringLiteral("key"));
}

// Each text's records keyed by "key", as the reader reads them with `required`, checked against
// what a careful reader finds record by record with Python's json module: the same rows and counts.
std::vector<std::optional<ListRecords>> readAsTheCarefulReaderDoes(const QList<QByteArray>& texts, const QList<RecordMember>& required)
{
    CarefulListReader reader(texts, QStringLiteral("key"), required);
    std::vector<std::optional<ListRecords>> read;
    for (const QByteArray& text : texts)
        read.push_back(ListRecords::of(text, QStringLiteral("key"), required));
    QString failure;
    const std::optional<QList<CarefulListReader::Reading>> readings = reader.readings(&failure);
    EXPECT_TRUE(readings) << failure.toStdString();
    for (qsizetype index = 0; readings && index < texts.size(); ++index) {
        if (const std::optional<ListRecords>& rows = read.at(size_t(index)); rows) {
            EXPECT_EQ(CarefulListReader::difference(*rows, texts.at(index), readings->at(index)), QString()) << texts.at(index).left(60).toStdString();
        }
    }
    return read;
}

// Each record comes under the key its parse gives it, whatever the key's form and wherever the
// member stands; a record without one keeps a row of its own.
TEST(ListRecordsTest, EachRecordComesUnderTheKeyItsParseGives)
{
    const struct {
        QByteArray record;
        QString key;
    } cases[] = {
        {R"({"id":"abc","key":17,"title":"One"})", QStringLiteral("17")},
        {R"({ "key" : "17" })", QStringLiteral("17")},
        {R"({"key":-5})", QStringLiteral("-5")},
        {R"({"key":9223372036854775807})", QStringLiteral("9223372036854775807")},
        {R"({"key":9223372036854775808})", QStringLiteral("0")},
        {R"({"key":1.0})", QStringLiteral("1")},
        {R"({"key":1e3})", QStringLiteral("1000")},
        {R"({"key":1.5})", QStringLiteral("0")},
        {R"({"key":true})", QStringLiteral("0")},
        {R"({"key":null})", QStringLiteral("0")},
        {R"({"key":{"key":4}})", QStringLiteral("0")},
        {R"({"key":[4]})", QStringLiteral("0")},
        {R"({"key":"a\"b\u00e9"})", QStringLiteral("a\"bé")},
        {R"({"ke\u0079":"escaped name"})", QStringLiteral("escaped name")},
        {"{\"key\":\"caf\xc3\xa9 \xf0\x9f\x8c\x8a\"}", QStringLiteral("café 🌊")},
        {R"({"key":5,"key":6})", QStringLiteral("6")},
        {R"({"title":"a,]}\"[{","key":"after brackets in a string"})", QStringLiteral("after brackets in a string")},
        // No key at the top: one inside a member does not count.
        {R"({"title":"x","inner":{"key":5},"list":[{"key":6}]})", QStringLiteral("unread-0")},
        {"{}", QStringLiteral("unread-0")},
        {"7", QStringLiteral("unread-0")},
        {R"("text")", QStringLiteral("unread-0")},
        {"[1,[2]]", QStringLiteral("unread-0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record.toStdString());
        const std::optional<ListRecords> rows = ListRecords::of(QByteArray("[" + c.record + "]"), QStringLiteral("key"));
        ASSERT_TRUE(rows && rows->size() == 1);
        EXPECT_EQ(rows->at(0), (StoredRow{c.key, 0, c.record}));
        if (const std::optional<QString> parsed = parsedKey(c.record); parsed && !c.key.startsWith(QStringLiteral("unread-"))) {
            EXPECT_EQ(rows->key(0), *parsed);
        }
    }
}

// Records come in stored order as their very text, whatever space surrounds them; a key met
// again keeps a row of its own.
TEST(ListRecordsTest, RecordsKeepTheirTextAndOrder)
{
    const QByteArray text = " [ {\"key\":1} ,\n\t[2, 3] , \"s,]\" ,{\"key\":\"1\"},-0.5e1\r\n,{ \"key\" : 2 }] ";
    const std::optional<ListRecords> rows = ListRecords::of(text, QStringLiteral("key"));
    ASSERT_TRUE(rows);
    const QList<StoredRow> expected = {
        {QStringLiteral("1"), 0, R"({"key":1})"},
        {QStringLiteral("unread-1"), kRowGap, "[2, 3]"},
        {QStringLiteral("unread-2"), 2 * kRowGap, R"("s,]")"},
        {QStringLiteral("unread-3"), 3 * kRowGap, R"({"key":"1"})"},
        {QStringLiteral("unread-4"), 4 * kRowGap, "-0.5e1"},
        {QStringLiteral("2"), 5 * kRowGap, R"({ "key" : 2 })"},
    };
    ASSERT_EQ(rows->size(), expected.size());
    for (qsizetype row = 0; row < rows->size(); ++row)
        EXPECT_EQ(rows->at(row), expected.at(row));
}

// Only text in which a JSON array starts is a list: past a byte order mark and space, or past
// stray bytes in a text that reads as no other JSON value. One cut short or damaged keeps every element
// that reads whole, and each record that does not as a row of its own, read again from the next
// record that stands as one, even inside the damaged one's text; what is no record leaves no
// row. The rows are those a careful reader finds record by record with Python's json module.
// Deep nesting is read without the call stack.
TEST(ListRecordsTest, AListCutShortOrDamagedKeepsWhatReads)
{
    const struct {
        QByteArray text;
        // Each row's record, those that did not read marked by a leading '!'; none for no list.
        std::optional<QList<QByteArray>> rows;
        bool whole = false;
        // Python's json module refuses to nest so deep.
        bool tooDeepForPython = false;
    } cases[] = {
        {"[]", QList<QByteArray>{}, true},
        {" [ ] ", QList<QByteArray>{}, true},
        {QByteArray(100'000, '[') + QByteArray(100'000, ']'), QList<QByteArray>{QByteArray(99'999, '[') + QByteArray(99'999, ']')}, true,
            true},
        {"{}", std::nullopt},
        {"7", std::nullopt},
        {"", std::nullopt},
        {R"({"a":[1]})", std::nullopt},
        {R"("[1]")", std::nullopt},
        {"\xEF\xBB\xBF", std::nullopt},
        {"\xEF\xBB\xBF [1]", QList<QByteArray>{"1"}, true},
        {" x[1]", QList<QByteArray>{"1"}},
        {"\x01[{\"key\":1}]", QList<QByteArray>{R"({"key":1})"}},
        {"\xEF\xBB\xBF\xEF\xBB\xBF[1]", QList<QByteArray>{"1"}},
        // A bracket inside a record is never the list's: where the list's own is damaged, it is
        // read from its first record.
        {R"(x"t":[1,2],"u":3},{"key":2}])", QList<QByteArray>{R"({"key":2})"}},
        {R"(x[1,2],"u":3},{"key":2}])", QList<QByteArray>{R"({"key":2})"}},
        {R"(x{"key":1,"t":[1,2]},{"key":2}])", QList<QByteArray>{R"({"key":1,"t":[1,2]})", R"({"key":2})"}},
        // What is no record leaves no row: a bracket, a value that may run on past a cut or into
        // what follows it.
        {QByteArray(100'000, '['), QList<QByteArray>{}},
        {"[1,2", QList<QByteArray>{"1"}},
        {"[1,,2]", QList<QByteArray>{"1", "2"}},
        {"[1,2] x", QList<QByteArray>{"1", "2"}},
        {R"([1,2] {"key":3})", QList<QByteArray>{"1", "2", R"({"key":3})"}},
        {"[1}", QList<QByteArray>{}},
        {"[1,]", QList<QByteArray>{"1"}},
        {"[1] ]", QList<QByteArray>{"1"}},
        {R"([{"key":1,"title":"cut)", QList<QByteArray>{R"(!{"key":1,"title":"cut)"}},
        {R"([{"key":1},{"key":2,"x":tru},{"key":3}])", QList<QByteArray>{R"({"key":1})", R"(!{"key":2,"x":tru})", R"({"key":3})"}},
        {R"([{"key":1}, {"key":2,"t":"a,{b"x}, {"key":3}])", QList<QByteArray>{R"({"key":1})", R"(!{"key":2,"t":"a,{b"x})", R"({"key":3})"}},
        // A record's own list of objects is no place to read again from.
        {R"([{"key":1},{"key":2,"l":[{"a":1},{"b":2}],"x":tru},{"key":3}])",
            QList<QByteArray>{R"({"key":1})", R"(!{"key":2,"l":[{"a":1},{"b":2}],"x":tru})", R"({"key":3})"}},
        {QByteArray("[1,\0 2]", 7), QList<QByteArray>{"1"}},
        // A record cut short runs on into the next one, after a string, a member's name or its colon.
        {R"([{"key":1,"t":"ab{"key":2},{"key":3}])", QList<QByteArray>{R"(!{"key":1,"t":"ab)", R"({"key":2})", R"({"key":3})"}},
        {R"([{"key":1,"t":"ab,{"key":2},{"key":3}])", QList<QByteArray>{R"(!{"key":1,"t":"ab)", R"({"key":2})", R"({"key":3})"}},
        {R"([{"key":1,"t":{"key":2},{"key":3}])", QList<QByteArray>{R"(!{"key":1,"t":)", R"({"key":2})", R"({"key":3})"}},
        {R"([{"key":1,"t"{"key":2}])", QList<QByteArray>{R"(!{"key":1,"t")", R"({"key":2})"}},
        {R"([{"key":1,"m":{"a":1},"t":"ab{"key":2}])", QList<QByteArray>{R"(!{"key":1,"m":{"a":1},"t":"ab)", R"({"key":2})"}},
        // A missing comma or a stray character, quote, string, bracket or brace costs no record.
        {R"([{"key":1}{"key":2} {"key":3}])", QList<QByteArray>{R"({"key":1})", R"({"key":2})", R"({"key":3})"}},
        {R"([{"key":1},"{"key":2},{"key":3}])", QList<QByteArray>{R"({"key":1})", R"({"key":2})", R"({"key":3})"}},
        {R"([{"key":1}"{"key":2},{"key":3}])", QList<QByteArray>{R"({"key":1})", R"({"key":2})", R"({"key":3})"}},
        {R"([{"key":1},"s"{"key":2},{"key":3},"s",{"key":4}])",
            QList<QByteArray>{R"({"key":1})", R"({"key":2})", R"({"key":3})", R"("s")", R"({"key":4})"}},
        {R"([{"key":1},[{"key":2},{"key":3}])", QList<QByteArray>{R"({"key":1})", R"({"key":2})", R"({"key":3})"}},
        {R"([{"key":1},]{"key":2}],{"key":3}])", QList<QByteArray>{R"({"key":1})", R"({"key":2})", R"({"key":3})"}},
        {R"([{"key":1},{,{"key":2}{{"key":3}])", QList<QByteArray>{R"({"key":1})", R"({"key":2})", R"({"key":3})"}},
        {R"([{"key":1},{"key":2,"t":"a{","u":1x},{"key":3}])", QList<QByteArray>{R"({"key":1})", R"(!{"key":2,"t":"a{","u":1x})", R"({"key":3})"}},
        // Each record that does not read costs itself, one after another too.
        {R"([{"key":1,"t":"a,{"key":2,"t":"b,{"key":3}])", QList<QByteArray>{R"(!{"key":1,"t":"a)", R"(!{"key":2,"t":"b)", R"({"key":3})"}},
        {R"([{"key":1,"t":"a{"key":2,"t":1x},{"key":3}])", QList<QByteArray>{R"(!{"key":1,"t":"a)", R"(!{"key":2,"t":1x})", R"({"key":3})"}},
        {R"([{"key":1},{"key":2,"t":"b)", QList<QByteArray>{R"({"key":1})", R"(!{"key":2,"t":"b)"}},
        {R"([{"key":1},x{"key":2}x,{"key":3}])", QList<QByteArray>{R"({"key":1})", R"({"key":2})", R"({"key":3})"}},
        {R"([x{"key":1}] )", QList<QByteArray>{R"({"key":1})"}},
        // Objects inside a damaged record, or inside its strings, are no records of the list.
        {R"([{"key":1,"m":{"key":9},"n":1x},{"key":2}])", QList<QByteArray>{R"(!{"key":1,"m":{"key":9},"n":1x})", R"({"key":2})"}},
        {R"([{"key":1,"m":{"a":1},"n":{"b":2}x},{"key":2}])", QList<QByteArray>{R"(!{"key":1,"m":{"a":1},"n":{"b":2}x})", R"({"key":2})"}},
        {R"([{"key":1,"t":"{}, {}"x},{"key":2}])", QList<QByteArray>{R"(!{"key":1,"t":"{}, {}"x})", R"({"key":2})"}},
    };
    QList<QByteArray> texts;
    for (const auto& c : cases)
        texts.append(c.text);
    CarefulListReader reader(texts, QStringLiteral("key"));
    QString failure;
    const std::optional<QList<CarefulListReader::Reading>> readings = reader.readings(&failure);
    ASSERT_TRUE(readings) << failure.toStdString();
    for (qsizetype index = 0; index < texts.size(); ++index) {
        const auto& c = cases[index];
        SCOPED_TRACE(c.text.left(40).toStdString());
        const std::optional<ListRecords> rows = ListRecords::of(c.text, QStringLiteral("key"));
        ASSERT_EQ(rows.has_value(), c.rows.has_value());
        ASSERT_EQ(readings->at(index).list, c.rows.has_value());
        if (!rows)
            continue;
        if (!c.tooDeepForPython) {
            EXPECT_EQ(CarefulListReader::difference(*rows, c.text, readings->at(index)), QString());
        }
        ASSERT_EQ(rows->size(), c.rows->size());
        qsizetype unread = 0;
        for (qsizetype row = 0; row < rows->size(); ++row) {
            const bool read = !c.rows->at(row).startsWith('!');
            unread += read ? 0 : 1;
            EXPECT_EQ(rows->record(row), read ? c.rows->at(row) : c.rows->at(row).mid(1)) << "row " << row;
            if (!read) {
                EXPECT_EQ(rows->key(row), QStringLiteral("unread-%1").arg(row));
            }
        }
        EXPECT_EQ(rows->unread(), unread);
        EXPECT_EQ(rows->isWhole(), c.whole);
    }
}

// Where every record of a list has some members in their forms, an object without one of them is
// what is left of a record (a stray brace inside it, a member's name damaged), and one where a
// member is null or of another form is a record damaged in that member: a record that could not be
// read, however whole the text reads, kept as a row from its brace to the next record; its pieces
// parted by a stray "},{" are one record, two records that each lack a member are two, and an
// object inside a record is none of the list's. The last value of a member named twice is the one
// that counts, as in a record's parse. The rows and counts are those a careful reader finds with
// Python's json module.
TEST(ListRecordsTest, AnObjectWithoutWhatEveryRecordHasInItsFormIsARecordThatCouldNotBeRead)
{
    const QList<RecordMember> required{{QStringLiteral("key"), RecordMember::Form::Integer}, {QStringLiteral("t"), RecordMember::Form::Text}};
    const QByteArray plain = R"([{"key":1,"t":"abcdefghij"},{"key":2,"t":"abcdefghij"},{"key":3,"t":"abcdefghij"},{"key":4,"t":"abcdefghij"}])";
    const QByteArray zeros(27, '\0');
    // A list whose second record's members are `second`.
    const auto second = [](const QByteArray& members) -> QByteArray { return R"([{"key":1,"t":"1"},{)" + members + R"(},{"key":3,"t":"3"}])"; };
    const struct {
        const char* name;
        QByteArray text;
        // Each row's record, those that did not read marked by a leading '!'; for a list made by
        // second(), none: its rows are its three records, the second marked where `unread`.
        QList<QByteArray> rows;
        qsizetype unread = 0;
    } cases[] = {
        {"whole", plain, {R"({"key":1,"t":"abcdefghij"})", R"({"key":2,"t":"abcdefghij"})", R"({"key":3,"t":"abcdefghij"})", R"({"key":4,"t":"abcdefghij"})"}},
        {"a record without a member", second(R"("key":2)"), {}, 1},
        {"a stray closing brace", R"([{"key":1,"t":"1"},{"key":2},"t":"2"},{"key":3,"t":"3"}])", {R"({"key":1,"t":"1"})", R"(!{"key":2},"t":"2"})", R"({"key":3,"t":"3"})"}, 1},
        {"a stray \"},{\"", R"([{"key":1,"t":"1"},{"key":2},{"t":"2"},{"key":3,"t":"3"}])", {R"({"key":1,"t":"1"})", R"(!{"key":2},{"t":"2"})", R"({"key":3,"t":"3"})"}, 1},
        {"a member's name damaged", second(R"("key":2,"x":"2")"), {}, 1},
        {"two records without a member", R"([{"key":1,"t":"1"},{"key":2},{"key":3},{"key":4,"t":"4"}])", {R"({"key":1,"t":"1"})", R"(!{"key":2})", R"(!{"key":3})", R"({"key":4,"t":"4"})"}, 2},
        {"an object inside a record", R"([{"key":1,"t":"a","o":{"a":1}},{"key":2,"t":"b","l":[{"b":2}]}])", {R"({"key":1,"t":"a","o":{"a":1}})", R"({"key":2,"t":"b","l":[{"b":2}]})"}},
        {"a member null", second(R"("key":2,"t":null)"), {}, 1},
        {"a text member a number", second(R"("key":2,"t":2)"), {}, 1},
        {"a text member true", second(R"("key":2,"t":true)"), {}, 1},
        {"a text member an object", second(R"("key":2,"t":{"t":"2"})"), {}, 1},
        {"a text member a list", second(R"("key":2,"t":["2"])"), {}, 1},
        {"a whole number member a string", second(R"("key":"2","t":"2")"), {}, 1},
        {"a whole number member with a fraction", second(R"("key":2.5,"t":"2")"), {}, 1},
        {"a whole number member beyond 64 bits", second(R"("key":9223372036854775808,"t":"2")"), {}, 1},
        {"a whole number member written with a point", second(R"("key":2.0,"t":"2")"), {}},
        {"a whole number member written with an exponent", second(R"("key":2e0,"t":"2")"), {}},
        {"the last value of a member named twice null", second(R"("key":2,"t":"2","t":null)"), {}, 1},
        {"the first value of a member named twice null", second(R"("key":2,"t":null,"t":"2")"), {}},
        {"two records with a member null", R"([{"key":1,"t":"1"},{"key":2,"t":null},{"key":3,"t":null},{"key":4,"t":"4"}])", {R"({"key":1,"t":"1"})", R"(!{"key":2,"t":null})", R"(!{"key":3,"t":null})", R"({"key":4,"t":"4"})"}, 2},
        {"zeros across two records", QByteArray(plain).replace(41, 27, zeros), {R"({"key":1,"t":"abcdefghij"})", "!" + plain.mid(28, 53).replace(13, 27, zeros), R"({"key":4,"t":"abcdefghij"})"}, 2},
        {"zeros over a record", QByteArray(plain).replace(28, 27, zeros), {R"({"key":1,"t":"abcdefghij"})", "!" + zeros, R"({"key":3,"t":"abcdefghij"})", R"({"key":4,"t":"abcdefghij"})"}, 1},
    };
    QList<QByteArray> texts;
    for (const auto& c : cases)
        texts.append(c.text);
    const std::vector<std::optional<ListRecords>> lists = readAsTheCarefulReaderDoes(texts, required);
    for (qsizetype index = 0; index < texts.size(); ++index) {
        const auto& c = cases[index];
        SCOPED_TRACE(c.name);
        QList<QByteArray> rows = c.rows;
        if (rows.isEmpty()) {
            const QByteArray middle = c.text.mid(19, c.text.size() - 2 * 19);
            rows = {R"({"key":1,"t":"1"})", (c.unread > 0 ? "!" : "") + middle, R"({"key":3,"t":"3"})"};
        }
        const std::optional<ListRecords>& read = lists.at(size_t(index));
        ASSERT_TRUE(read);
        ASSERT_EQ(read->size(), rows.size());
        for (qsizetype row = 0; row < read->size(); ++row) {
            const bool whole = !rows.at(row).startsWith('!');
            EXPECT_EQ(read->record(row), whole ? rows.at(row) : rows.at(row).mid(1)) << "row " << row;
            EXPECT_EQ(read->key(row).startsWith(QStringLiteral("unread-")), !whole) << "row " << row;
        }
        EXPECT_EQ(read->unread(), c.unread);
        EXPECT_EQ(read->isWhole(), c.unread == 0);
    }
}

// A stretch of zeros (blocks lost in place, as a power cut leaves them) counts the records it cut,
// told by what is left around it, in a list of short records with a long one now and then (whose
// mean length is several short ones'): zeros inside one long record cost that one, whichever of
// its members they run into, zeros from one short record into the third cost three, and zeros in
// place of a comma none. The counts are those a careful reader finds with Python's json module.
TEST(ListRecordsTest, AStretchOfZerosCountsTheRecordsItCut)
{
    const QList<RecordMember> required{{QStringLiteral("key"), RecordMember::Form::Integer}, {QStringLiteral("t"), RecordMember::Form::Text}};
    constexpr qsizetype kRecords = 40;
    // Every fifth record, from the first, has a long title.
    QList<QByteArray> records;
    QList<qsizetype> begins;
    QByteArray list = "[";
    for (qsizetype index = 0; index < kRecords; ++index) {
        const QByteArray title = index % 5 == 0 ? QByteArray(2000, 'a' + index % 26) : "Liked " + QByteArray::number(index);
        records.append(R"({"key":)" + QByteArray::number(index) + R"(,"t":")" + title + R"(","c":"Nature"})");
        list += index > 0 ? "," : "";
        begins.append(list.size());
        list += records.constLast();
    }
    list += "]";
    // Where a record's byte stands in the text (from the record's end where negative).
    const auto at = [&](qsizetype record, qsizetype byte) { return begins.at(record) + (byte < 0 ? records.at(record).size() + byte : byte); };
    const struct {
        const char* name;
        // The zeros: [from, to) of the text, to its end where `to` is negative (it breaks off there).
        qsizetype from;
        qsizetype to;
        qsizetype lost;
    } cases[] = {
        {"inside one long record's title", at(10, 300), at(10, 1800), 1},
        {"from one long record's title into its next member", at(10, 1000), at(10, -4), 1},
        {"from one short record into the third", at(1, 8), at(3, 12), 3},
        {"from one short record into the next", at(1, 8), at(2, 12), 2},
        {"over one short record and its comma", at(2, 0), at(3, 0), 1},
        {"over two short records and their commas", at(2, 0), at(4, 0), 2},
        {"in place of a comma", at(3, 0) - 1, at(3, 0), 0},
        {"from a short record to where the text breaks off", at(3, 8), -1, 1},
    };
    QList<QByteArray> texts;
    for (const auto& c : cases) {
        QByteArray text = list;
        const qsizetype to = c.to < 0 ? text.size() : c.to;
        texts.append(text.replace(c.from, to - c.from, QByteArray(to - c.from, '\0')));
    }
    const std::vector<std::optional<ListRecords>> lists = readAsTheCarefulReaderDoes(texts, required);
    for (qsizetype index = 0; index < texts.size(); ++index) {
        const auto& c = cases[index];
        SCOPED_TRACE(c.name);
        const std::optional<ListRecords>& read = lists.at(size_t(index));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->unread(), c.lost);
        EXPECT_FALSE(read->isWhole());
        EXPECT_EQ(read->isCutShort(), c.to < 0);
    }
}

// A lone surrogate escape reads as the replacement character wherever it stands, in the record's
// text too, so that the record and its key read the same everywhere; a whole pair stays as it is.
TEST(ListRecordsTest, ALoneSurrogateReadsAsTheReplacementCharacter)
{
    const struct {
        QByteArray record;
        QString key;
        QByteArray stored;
    } cases[] = {
        {R"({"key":1,"title":"a\ud800"})", QStringLiteral("1"), R"({"key":1,"title":"a\ufffd"})"},
        {R"({"key":1,"title":"\udc00b"})", QStringLiteral("1"), R"({"key":1,"title":"\ufffdb"})"},
        {R"({"key":"k\uDBFF"})", QStringLiteral("k\uFFFD"), R"({"key":"k\ufffd"})"},
        {R"({"key":"\ud83c\udf0a"})", QStringLiteral("🌊"), R"({"key":"\ud83c\udf0a"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record.toStdString());
        for (const bool taken : {false, true}) {
            QByteArray text = "[" + c.record + "]";
            const std::optional<ListRecords> rows = taken ? ListRecords::take(text, QStringLiteral("key")) : ListRecords::of(text, QStringLiteral("key"));
            ASSERT_TRUE(rows && rows->isWhole() && rows->size() == 1);
            EXPECT_EQ(rows->at(0), (StoredRow{c.key, 0, c.stored}));
            EXPECT_EQ(rows->key(0), ListRecords::keyOf(QJsonDocument::fromJson(rows->record(0).toByteArray()).object(), QStringLiteral("key")));
        }
    }
}

// A long list of records, each with its own key ("k<i>" or <i>), `member` and a body of its own.
struct LongList {
    QByteArray text = "[";
    QList<QByteArray> records;
    // Where each record starts in the text.
    QList<qsizetype> begins;

    LongList(qsizetype count, const QByteArray& member, const QByteArray& between)
    {
        for (qsizetype i = 0; i < count; ++i) {
            const QByteArray key = i % 2 ? QByteArray::number(i) : "\"k" + QByteArray::number(i) + "\"";
            records.append("{\"key\":" + key + "," + member + ",\"body\":\"" + QByteArray(150 + i % 200, 'a' + i % 26) + "\"}");
            text += i > 0 ? between : QByteArray();
            begins.append(text.size());
            text += records.last();
        }
        text += "]";
    }
    static QString key(qsizetype row) { return row % 2 ? QString::number(row) : QStringLiteral("k%1").arg(row); }
    // The record that holds the text's byte `at`.
    qsizetype recordAt(qsizetype at) const { return std::upper_bound(begins.cbegin(), begins.cend(), at) - begins.cbegin() - 1; }
};

// A long list is read in parts on several cores: wherever a cut between parts falls (between
// records, in a string or a nested list holding "},{"), the records are those one pass reads;
// a long text damaged in one record loses only that one, whose row keeps its text.
TEST(ListRecordsTest, ALongListReadsAsOnePassWouldWhereverItIsCut)
{
    const struct {
        const char* name;
        QByteArray member;
        QByteArray between;
        // The record damaged (the last one where negative) and its byte damaged.
        std::optional<std::pair<qsizetype, qsizetype>> damagedAt;
    } cases[] = {
        {"plain records", R"("title":"plain")", ",", std::nullopt},
        {"space between records", R"("title":"spaced")", " ,\n", std::nullopt},
        {"a string holding the cut", R"("title":"x},{\"key\":1},{y")", ",", std::nullopt},
        {"a nested list of records", R"("tags":[{"key":1},{"key":2}])", ",", std::nullopt},
        {"damaged near the end", R"("title":"plain")", ",", std::pair(-1, 60)},
        {"damaged at the start", R"("title":"plain")", ",", std::pair(0, 29)},
        // Where the record's own list holds an object after a comma.
        {"damaged in the middle", R"("tags":[{"key":1},{"key":2}])", ",", std::pair(6000, 23)},
    };
    constexpr qsizetype kRecords = 12'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LongList list(kRecords, c.member, c.between);
        ASSERT_GT(list.text.size(), 3 << 20) << "too short to be cut";
        std::optional<qsizetype> damaged;
        if (c.damagedAt) {
            damaged = c.damagedAt->first < 0 ? kRecords - 1 : c.damagedAt->first;
            list.text[list.begins.at(*damaged) + c.damagedAt->second] = '\x01';
            list.records[*damaged][c.damagedAt->second] = '\x01';
        }
        const std::optional<ListRecords> rows = ListRecords::of(list.text, QStringLiteral("key"));
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), kRecords);
        EXPECT_EQ(rows->isWhole(), !damaged);
        EXPECT_EQ(rows->unread(), damaged ? 1 : 0);
        for (qsizetype row = 0; row < kRecords; ++row) {
            ASSERT_EQ(rows->record(row), list.records.at(row)) << "row " << row;
            ASSERT_EQ(rows->key(row), row == damaged ? QStringLiteral("unread-%1").arg(row) : LongList::key(row)) << "row " << row;
        }
    }
}

// A long list cut short (a crash while it was written) where its parts meet, or a byte either
// side, keeps every record before the cut whole, and the one the cut went through as a row of
// its own, unless no more than its brace is left.
TEST(ListRecordsTest, ACutWhereTwoPartsMeetKeepsEveryWholeRecordBeforeIt)
{
    const LongList list(12'000, R"("title":"plain")", ",");
    const QList<qsizetype> cuts = JsonArrayElements::partCuts(list.text);
    ASSERT_GE(cuts.size(), 3);
    for (const qsizetype cut : cuts) {
        for (const qsizetype end : {cut - 1, cut, cut + 1, cut + 2}) {
            SCOPED_TRACE(end - cut);
            const std::optional<ListRecords> rows = ListRecords::of(list.text.left(end), QStringLiteral("key"));
            ASSERT_TRUE(rows);
            EXPECT_FALSE(rows->isWhole());
            // The record the cut went through, if any: what is left of it keeps a row where it
            // names its first member.
            const qsizetype last = list.recordAt(end - 1);
            const bool cutThrough = end < list.begins.at(last) + list.records.at(last).size();
            const qsizetype whole = cutThrough ? last : last + 1;
            const bool kept = cutThrough && end - list.begins.at(last) >= QByteArrayView("{\"key\":").size();
            ASSERT_EQ(rows->size(), whole + (kept ? 1 : 0));
            EXPECT_EQ(rows->unread(), kept ? 1 : 0);
            for (qsizetype row = 0; row < whole; ++row) {
                ASSERT_EQ(rows->record(row), list.records.at(row)) << "row " << row;
                ASSERT_EQ(rows->key(row), LongList::key(row)) << "row " << row;
            }
            if (kept) {
                EXPECT_EQ(rows->record(whole), list.text.mid(list.begins.at(last), end - list.begins.at(last)));
                EXPECT_EQ(rows->key(whole), QStringLiteral("unread-%1").arg(whole));
            }
        }
    }
}

// A long list's records lie in several blocks, each read back whole; letting go of the blocks
// before a row leaves that row and every later one as they were.
TEST(ListRecordsTest, ALongListsBlocksGoFromTheFront)
{
    constexpr qsizetype kRecords = 5000;
    QByteArray text = "[";
    QList<QByteArray> records;
    for (qsizetype i = 0; i < kRecords; ++i) {
        records.append("{\"key\":\"k" + QByteArray::number(i) + "\",\"title\":\"" + QByteArray(300 + i % 400, 'a' + i % 26) + "\"}");
        text += (i > 0 ? "," : "") + records.last();
    }
    text += "]";
    const std::optional<ListRecords> rows = ListRecords::of(text, QStringLiteral("key"));
    ASSERT_TRUE(rows);
    ASSERT_GT(rows->blockCount(), 2);
    const qsizetype from = rows->firstRow(2) + 1;
    rows->letGoBefore(from);
    EXPECT_TRUE(rows->block(0).isNull());
    EXPECT_TRUE(rows->block(1).isNull());
    for (qsizetype row = from; row < kRecords; ++row) {
        ASSERT_EQ(rows->record(row), records.at(row)) << "row " << row;
        ASSERT_EQ(rows->key(row), QStringLiteral("k%1").arg(row));
    }
}

// A list taken from its text reads as one read through a view, over several stretches of blocks;
// a text held alone is given back as it is copied, one held elsewhere too stays whole, and one
// that is no list stays as it was.
TEST(ListRecordsTest, AListTakenFromItsTextReadsAsOneReadThroughAView)
{
    // About 12 MB: more blocks than are filled at a time.
    constexpr qsizetype kRecords = 24'000;
    QByteArray list = "[";
    for (qsizetype i = 0; i < kRecords; ++i)
        list += (i > 0 ? "," : "") + ("{\"key\":" + QByteArray::number(i) + ",\"title\":\"" + QByteArray(480, 'a' + i % 26) + "\"}");
    list += "]";
    const std::optional<ListRecords> viewed = ListRecords::of(list, QStringLiteral("key"));
    ASSERT_TRUE(viewed);
    const struct {
        const char* name;
        bool shared;
        bool isList;
    } cases[] = {{"held alone", false, true}, {"held elsewhere too", true, true}, {"no list", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A text of its own, detached from `list`.
        QByteArray text(c.isList ? list.constData() : "{1,", c.isList ? list.size() : 3);
        const QByteArray other = c.shared ? text : QByteArray();
        const std::optional<ListRecords> taken = ListRecords::take(text, QStringLiteral("key"));
        ASSERT_EQ(taken.has_value(), c.isList);
        if (!taken) {
            EXPECT_EQ(text, QByteArray("{1,"));
            continue;
        }
        EXPECT_TRUE(text.isEmpty());
        if (c.shared) {
            EXPECT_EQ(other, list);
        }
        ASSERT_EQ(taken->size(), kRecords);
        ASSERT_GT(taken->blockCount(), 16);
        for (qsizetype row = 0; row < kRecords; ++row)
            ASSERT_EQ(taken->at(row), viewed->at(row)) << "row " << row;
    }
}

} // namespace
