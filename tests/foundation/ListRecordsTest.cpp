#include "foundation/ListRecords.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The key a record's own parse gives it, or nothing when it has none to give.
std::optional<QString> parsedKey(const QByteArray& record)
{
    const QJsonDocument document = QJsonDocument::fromJson(record);
    if (!document.isObject() || !document.object().contains(QStringLiteral("key")))
        return std::nullopt;
    return ListRecords::keyOf(document.object(), QStringLiteral("key"));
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

// Only one whole JSON array is a list: anything else, damaged or cut, gives nothing (and the
// value stays as it is). Deep nesting is read without the call stack.
TEST(ListRecordsTest, OnlyAWholeArrayIsAList)
{
    const struct {
        QByteArray text;
        std::optional<qsizetype> size;
    } cases[] = {
        {"[]", 0},
        {" [ ] ", 0},
        {QByteArray(100'000, '[') + QByteArray(100'000, ']'), 1},
        {QByteArray(100'000, '['), std::nullopt},
        {"{}", std::nullopt},
        {"7", std::nullopt},
        {"[1,2", std::nullopt},
        {"[1,,2]", std::nullopt},
        {"[1,2] x", std::nullopt},
        {"[1}", std::nullopt},
        {"[1,]", std::nullopt},
        {"[1] ]", std::nullopt},
        {R"([{"key":1,"title":"cut)", std::nullopt},
        {R"([{"key":1,"x":tru}])", std::nullopt},
        {QByteArray("[1,\0 2]", 7), std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        const std::optional<ListRecords> rows = ListRecords::of(c.text, QStringLiteral("key"));
        ASSERT_EQ(rows.has_value(), c.size.has_value());
        if (rows) {
            EXPECT_EQ(rows->size(), *c.size);
        }
    }
}

// A long list is read in parts on several cores: wherever a cut between parts falls (between
// records, in a string or a nested list holding "},{"), the records are those one pass reads, and
// a long text damaged anywhere is no list.
TEST(ListRecordsTest, ALongListReadsAsOnePassWouldWhereverItIsCut)
{
    const struct {
        const char* name;
        QByteArray member;
        QByteArray between;
        std::optional<qsizetype> damagedAt;
    } cases[] = {
        {"plain records", R"("title":"plain")", ",", std::nullopt},
        {"space between records", R"("title":"spaced")", " ,\n", std::nullopt},
        {"a string holding the cut", R"("title":"x},{\"key\":1},{y")", ",", std::nullopt},
        {"a nested list of records", R"("tags":[{"key":1},{"key":2}])", ",", std::nullopt},
        {"damaged near the end", R"("title":"plain")", ",", -40},
        {"damaged at the start", R"("title":"plain")", ",", 30},
    };
    constexpr qsizetype kRecords = 12'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QByteArray> records;
        QByteArray text = "[";
        for (qsizetype i = 0; i < kRecords; ++i) {
            const QByteArray key = i % 2 ? QByteArray::number(i) : "\"k" + QByteArray::number(i) + "\"";
            records.append("{\"key\":" + key + "," + c.member + ",\"body\":\"" + QByteArray(150 + i % 200, 'a' + i % 26) + "\"}");
            text += (i > 0 ? c.between : QByteArray()) + records.last();
        }
        text += "]";
        ASSERT_GT(text.size(), 3 << 20) << "too short to be cut";
        if (c.damagedAt) {
            text[*c.damagedAt < 0 ? text.size() + *c.damagedAt : *c.damagedAt] = '\x01';
            EXPECT_FALSE(ListRecords::of(text, QStringLiteral("key")));
            continue;
        }
        const std::optional<ListRecords> rows = ListRecords::of(text, QStringLiteral("key"));
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), kRecords);
        for (qsizetype row = 0; row < kRecords; ++row) {
            ASSERT_EQ(rows->record(row), records.at(row)) << "row " << row;
            ASSERT_EQ(rows->key(row), row % 2 ? QString::number(row) : QStringLiteral("k%1").arg(row));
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
        QByteArray text(c.isList ? list.constData() : "[1,", c.isList ? list.size() : 3);
        const QByteArray other = c.shared ? text : QByteArray();
        const std::optional<ListRecords> taken = ListRecords::take(text, QStringLiteral("key"));
        ASSERT_EQ(taken.has_value(), c.isList);
        if (!taken) {
            EXPECT_EQ(text, QByteArray("[1,"));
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
