#include "foundation/EarlierListRows.h"
#include "foundation/PlainRecordKey.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Read = PlainRecordKey::Read;

// The key the whole parse gives a record, as the rows were keyed before: nothing when the record
// does not read as an object holding the member.
std::optional<QString> parsedKey(const QByteArray& record, const QString& idField)
{
    const QJsonDocument document = QJsonDocument::fromJson(record);
    if (!document.isObject() || !document.object().contains(idField))
        return std::nullopt;
    return EarlierListRows::keyOf(document.object(), idField);
}

// A key read without the parse is the one the parse gives.
void expectSameAsParsed(const QByteArray& record, const Read& read)
{
    if (read.outcome == Read::Unsure)
        return;
    const std::optional<QString> parsed = parsedKey(record, QStringLiteral("key"));
    ASSERT_EQ(read.outcome == Read::Key, parsed.has_value()) << record.toStdString();
    if (parsed) {
        EXPECT_EQ(read.key, *parsed) << record.toStdString();
    }
}

TEST(PlainRecordKeyTest, ReadsThePlainRecordsKeyAndLeavesTheRestToTheParse)
{
    struct Case {
        QByteArray record;
        Read::Outcome outcome;
        QString key;
    };
    const Case cases[] = {
        {R"({"id":"abc","key":17,"title":"One"})", Read::Key, QStringLiteral("17")},
        {R"( { "key" : "17" } )", Read::Key, QStringLiteral("17")},
        {R"({"key":-5})", Read::Key, QStringLiteral("-5")},
        {R"({"key":0})", Read::Key, QStringLiteral("0")},
        {R"({"key":9007199254740993})", Read::Key, QStringLiteral("9007199254740993")},
        {R"({"key":9223372036854775807})", Read::Key, QStringLiteral("9223372036854775807")},
        {R"({"title":"a\/b\n\"c\"","key":5,"urls":[{"key":6},[],{}],"4k":true,"n":null,"f":false,"x":-1.5e+3})", Read::Key,
            QStringLiteral("5")},
        // No key at the top: one inside a member does not count.
        {R"({"title":"x","inner":{"key":5},"list":[{"key":6}]})", Read::NoKey, {}},
        {"{}", Read::NoKey, {}},
        // Left to the parse: what the key stands for is not read here.
        {R"({"key":1.5})", Read::Unsure, {}},
        {R"({"key":1e3})", Read::Unsure, {}},
        {R"({"key":9223372036854775808})", Read::Unsure, {}},
        {R"({"key":true})", Read::Unsure, {}},
        {R"({"key":null})", Read::Unsure, {}},
        {R"({"key":"a\"b"})", Read::Unsure, {}},
        {R"({"ke\u0079":5})", Read::Unsure, {}},
        {R"({"k\ey":5})", Read::Unsure, {}},
        {R"({"key":5,"key":6})", Read::Unsure, {}},
        {"{\"title\":\"caf\xc3\xa9\",\"key\":5}", Read::Unsure, {}},
        {R"({"title":"caf\u00e9","key":5})", Read::Unsure, {}},
        {"{\"title\":\"a\tb\",\"key\":5}", Read::Unsure, {}},
        // Not JSON, or not an object: the parse says what it is.
        {R"({"key":012})", Read::Unsure, {}},
        {R"({"key":5,})", Read::Unsure, {}},
        {R"({"key":5 "x":1})", Read::Unsure, {}},
        {R"({"key":5}})", Read::Unsure, {}},
        {R"({"key":5,"t":tru})", Read::Unsure, {}},
        {R"({"key":5,"x":-})", Read::Unsure, {}},
        {R"({"key":5,"x":1.})", Read::Unsure, {}},
        {R"({"key":5,"x":"open)", Read::Unsure, {}},
        {"[1,2]", Read::Unsure, {}},
        {"7", Read::Unsure, {}},
        {"", Read::Unsure, {}},
        {QByteArray(40, '[') + QByteArray(40, ']'), Read::Unsure, {}},
        {"{\"key\":5,\"deep\":" + QByteArray(40, '[') + QByteArray(40, ']') + "}", Read::Unsure, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.toStdString());
        const Read read = PlainRecordKey::of(c.record, "key");
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.key, c.key);
        expectSameAsParsed(c.record, read);
    }
}

// Whatever a damaged record turns into, a key read without the parse is never another than the
// parse's: each byte of a record replaced by each character that matters to JSON, or dropped.
TEST(PlainRecordKeyTest, AnyDamageGivesTheParsesKeyOrIsLeftToIt)
{
    const QByteArray sample =
        R"({"id":"7f3c","key":1718000000174,"title":"A \"quoted\" one\/two","tags":["x",{"k":-0.5e-2}],"n":null,"ok":true})";
    const QByteArray replacements = QByteArrayLiteral("\"\\{}[],: 0129-.eEtfnux\x01\x7f\x80");
    qsizetype answered = 0;
    for (qsizetype at = 0; at < sample.size(); ++at) {
        QByteArray dropped = sample;
        dropped.remove(at, 1);
        expectSameAsParsed(dropped, PlainRecordKey::of(dropped, "key"));
        for (const char c : replacements) {
            QByteArray changed = sample;
            changed[at] = c;
            const Read read = PlainRecordKey::of(changed, "key");
            answered += read.outcome != Read::Unsure;
            expectSameAsParsed(changed, read);
        }
    }
    // Most changes leave a record that still reads: the reader answers them itself.
    EXPECT_GT(answered, sample.size() * replacements.size() / 4);
}

} // namespace
