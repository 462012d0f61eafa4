/*
 * Tests JsonReader and JsonWriter together. It covers exact 64-bit integers, strict types for
 * booleans, strings, UUIDs, URLs, dates and Base64 data, error messages that name the key path or
 * byte offset, and arrays of records where a bad element is reported and skipped. Failures come
 * out as a thrown JsonError, whose localizedDescription the tests compare word for word through
 * errorOf. Item shows how a record type plugs in: a static fromJson reads through JsonReader and
 * toJson writes through JsonWriter, and records<Item>() and as<QList<Item>>() use them.
 */
#include "foundation/JsonReader.h"
#include "foundation/JsonWriter.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// A small record shaped like the application's, to drive the record helpers.
struct Item {
    // key and title are required, flag falls back to false, and link may be absent.
    qint64 key = 0;
    QString title;
    bool flag = false;
    std::optional<QUrl> link;

    // Throws JsonError at the first required key that is missing or of the wrong type;
    // records<Item>() turns that into one error for the element.
    static Item fromJson(const JsonReader& reader)
    {
        return Item{reader.requiredInt64("key"), reader.requiredString("title"), reader.boolOr("flag", false),
                    reader.optionalUrl("link")};
    }
    QJsonObject toJson() const
    {
        QJsonObject object{{QStringLiteral("key"), JsonWriter::encode(key)},
                           {QStringLiteral("title"), JsonWriter::encode(title)},
                           {QStringLiteral("flag"), JsonWriter::encode(flag)}};
        // Writes link only when it is set, so a round trip leaves no "link": null in the text.
        JsonWriter::insertIfPresent(object, QStringLiteral("link"), link);
        return object;
    }
};

// Throws JsonError on invalid text, so tests wrap it in errorOf when failure is expected.
JsonReader parse(const char* json) { return JsonReader::parse(QByteArray(json)); }

// The description of the JsonError that `read` throws, or "no error" (as std::string, which
// GoogleTest prints readably).
template <typename Fn>
std::string errorOf(Fn&& read)
{
    // Only JsonError is caught; any other exception escapes and fails the test.
    try {
        read();
    } catch (const JsonError& error) {
        return error.localizedDescription().toStdString();
    }
    return "no error";
}

// 2^53 + 1 is the first integer a double cannot hold, so any pass through double would read back
// 2^53; min and max are the ends of the range.
TEST(JsonReaderTest, IntegersAtTheEdgesOfSixtyFourBitsRoundTripExactly)
{
    for (const qint64 value : {(qint64(1) << 53) + 1, std::numeric_limits<qint64>::min(),
                               std::numeric_limits<qint64>::max(), qint64(0), qint64(-1)}) {
        const QByteArray text = JsonWriter::toBytes(QJsonObject{{QStringLiteral("v"), JsonWriter::encode(value)}});
        // Compact output with no spaces, and the digits exactly as QByteArray::number writes them.
        EXPECT_EQ(text, "{\"v\":" + QByteArray::number(value) + "}");
        EXPECT_EQ(JsonReader::parse(text).requiredInt64("v"), value);
    }
}

// An integral number is accepted whatever its notation; a fraction or a value outside qint64 is an
// error, never rounded or clamped.
TEST(JsonReaderTest, IntegersAreNeverRoundedOrConverted)
{
    struct Case {
        const char* json;
        const char* expected;
    };
    // 9223372036854775808 is 2^63, one past the maximum, and the message shows it in double form
    // as 9223372036854776000.
    const Case cases[] = {
        {R"({"v": 1.0})", "no error"},
        {R"({"v": 1e3})", "no error"},
        {R"({"v": 1.5})", "v: expected an integer, found 1.5"},
        {R"({"v": 9223372036854775808})", "v: the number 9223372036854776000 cannot be read exactly as a 64-bit integer"},
        {R"({"v": -1e19})", "v: the number -1e+19 cannot be read exactly as a 64-bit integer"},
        {R"({"v": "5"})", "v: expected an integer, found a string"},
        {R"({"v": true})", "v: expected an integer, found a boolean"},
        {R"({"v": null})", "v: expected an integer, found null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { parse(c.json).requiredInt64("v"); }), c.expected) << c.json;
    // 1e3 reads as exactly 1000.
    EXPECT_EQ(parse(R"({"v": 1e3})").requiredInt64("v"), 1000);
}

// A default in boolOr does not excuse a wrong type: a string "true" still throws.
TEST(JsonReaderTest, BooleansMustBeJsonBooleans)
{
    const JsonReader reader = parse(R"({"yes": true, "one": 1, "text": "true", "nothing": null})");
    EXPECT_TRUE(reader.requiredBool("yes"));
    EXPECT_EQ(errorOf([&] { reader.requiredBool("one"); }), "one: expected a boolean, found a number");
    EXPECT_EQ(errorOf([&] { reader.boolOr("text", false); }), "text: expected a boolean, found a string");
    // A missing key gives the default, here true.
    EXPECT_TRUE(reader.boolOr("missing", true));
    EXPECT_FALSE(reader.boolOr("nothing", false));
}

// field("data") carries its path, so errors below it read "data.<key>".
TEST(JsonReaderTest, NullAndMissingAreTellApartForRequiredAndOptionalKeys)
{
    const JsonReader data = parse(R"({"data": {"resolution": null, "count": 3}})").field("data");
    // Missing and null differ for required reads: "required key is missing" against "found null".
    EXPECT_EQ(errorOf([&] { data.requiredString("title"); }), "data.title: required key is missing");
    EXPECT_EQ(errorOf([&] { data.requiredString("resolution"); }), "data.resolution: expected a string, found null");
    EXPECT_EQ(errorOf([&] { data.field("resolution"); }), "data.resolution: expected a value, found null");
    // Optional reads give nullopt for both null and missing, but a wrong type still throws.
    EXPECT_EQ(data.optionalString("resolution"), std::nullopt);
    EXPECT_EQ(data.optionalString("title"), std::nullopt);
    EXPECT_EQ(errorOf([&] { data.optionalString("count"); }), "data.count: expected a string, found a number");
    // A key with a null value still counts as present.
    EXPECT_TRUE(data.has("resolution"));
    EXPECT_FALSE(data.has("title"));
    // Keys come back in order, count before resolution.
    EXPECT_EQ(data.keys(), (QStringList{QStringLiteral("count"), QStringLiteral("resolution")}));
    // Reading a key from a number fails where the object is expected, naming the number's path.
    EXPECT_EQ(errorOf([&] { data.field("count").has("x"); }), "data.count: expected an object, found a number");
}

// Messages carry the byte offset of the parse error; text of only whitespace is reported as empty,
// with no offset.
TEST(JsonReaderTest, InvalidTextIsReportedWithItsOffset)
{
    EXPECT_EQ(errorOf([] { parse(R"({"a": 1, "b" 2})"); }), "invalid JSON at offset 14: missing name separator");
    EXPECT_EQ(errorOf([] { parse("[1] x"); }), "invalid JSON at offset 4: garbage at the end of the document");
    EXPECT_EQ(errorOf([] { parse(" \n"); }), "invalid JSON: the text is empty");
    EXPECT_EQ(errorOf([] { parse("tru"); }), "invalid JSON at offset 1: illegal value");
    // A lone UTF-8 lead byte before the closing quote is invalid UTF-8.
    EXPECT_EQ(errorOf([] { parse("[\"caf\xc3\"]"); }), "invalid JSON at offset 5: invalid UTF8 string");
}

// A scalar at the top is a whole document, and 9007199254740993 (2^53 + 1) is read exactly.
TEST(JsonReaderTest, BareValuesAtTheTopAreDocuments)
{
    EXPECT_EQ(parse(R"( "ocean" )").string(), "ocean");
    EXPECT_EQ(parse("9007199254740993").int64(), (qint64(1) << 53) + 1);
    EXPECT_TRUE(parse("null").isNull());
    EXPECT_EQ(JsonWriter::toBytes(QJsonValue(QStringLiteral("ocean"))), "\"ocean\"");
}

// Only the hyphenated 36-character form is accepted, in either case; braces or a partial value are
// rejected, and writing gives upper case.
TEST(JsonReaderTest, UuidsReadInEitherCaseAndAreWrittenUpperCase)
{
    const QUuid expected = QUuid::fromString(QStringLiteral("427FE53B-6C61-4659-984C-95DD578BA516"));
    const JsonReader reader = parse(R"({"upper": "427FE53B-6C61-4659-984C-95DD578BA516",
        "lower": "427fe53b-6c61-4659-984c-95dd578ba516", "braced": "{427FE53B-6C61-4659-984C-95DD578BA516}",
        "short": "427FE53B", "number": 4})");
    EXPECT_EQ(reader.requiredUuid("upper"), expected);
    EXPECT_EQ(reader.requiredUuid("lower"), expected);
    EXPECT_EQ(errorOf([&] { reader.requiredUuid("braced"); }),
              "braced: \"{427FE53B-6C61-4659-984C-95DD578BA516}\" is not a valid UUID");
    EXPECT_EQ(errorOf([&] { reader.requiredUuid("short"); }), "short: \"427FE53B\" is not a valid UUID");
    EXPECT_EQ(errorOf([&] { reader.requiredUuid("number"); }), "number: expected a UUID string, found a number");
    EXPECT_EQ(JsonWriter::encode(expected).toString(), "427FE53B-6C61-4659-984C-95DD578BA516");
    // The all-zero UUID reads as a null QUuid, not as an error.
    EXPECT_TRUE(parse(R"({"nil": "00000000-0000-0000-0000-000000000000"})").requiredUuid("nil").isNull());
}

TEST(JsonReaderTest, UrlsAreParsedStrictly)
{
    const JsonReader reader = parse(R"({"ok": "https://cdn.example/wallpaper/7/poster.webp",
        "empty": "", "spaced": "https://exa mple.com/", "encoded": "https://h/caf%C3%A9"})");
    EXPECT_EQ(reader.requiredUrl("ok"), QUrl(QStringLiteral("https://cdn.example/wallpaper/7/poster.webp")));
    // An empty string is rejected even by optionalUrl, unlike a missing key.
    EXPECT_EQ(errorOf([&] { reader.optionalUrl("empty"); }), "empty: an empty string is not a valid URL");
    EXPECT_EQ(errorOf([&] { reader.requiredUrl("spaced"); }), "spaced: \"https://exa mple.com/\" is not a valid URL");
    // Percent escapes are kept as written through a read and a write.
    EXPECT_EQ(JsonWriter::encode(reader.requiredUrl("encoded")).toString(), "https://h/caf%C3%A9");
}

// Whether a text is a URL is told as Qt's strict parse tells it, in UTF-8 or UTF-16, whether the
// text is in the plain form checked without a parse or not: at each edge of that form (scheme,
// host labels, ACE names, IP addresses, ports, percent escapes, a query or fragment's marks, long
// paths checked sixteen bytes at a time, a host like the one before it) and on random texts.
TEST(JsonReaderTest, AUrlIsValidExactlyWhereQtsStrictParseSaysSo)
{
    // Each text is checked three ways: Qt's strict parse, isUrlText on the UTF-8 bytes and on the
    // UTF-16 text; all three must agree.
    const auto agrees = [](const std::string& text) {
        // The empty text counts as not a URL whatever QUrl makes of it.
        const bool qt = !text.empty() && QUrl(QString::fromStdString(text), QUrl::StrictMode).isValid();
        const bool utf8 = JsonReader::isUrlText(QUtf8StringView(text.data(), qsizetype(text.size())));
        const bool utf16 = JsonReader::isUrlText(QString::fromStdString(text));
        EXPECT_TRUE(utf8 == qt && utf16 == qt) << text << ": Qt " << qt << ", UTF-8 " << utf8 << ", UTF-16 " << utf16;
    };
    // A path well over sixteen bytes, so checks that run sixteen bytes at a time meet full runs
    // and a tail.
    const std::string longPath = "/wallpaper/1718000000000/" + std::string(40, 'a') + "_preview-hd.mp4";
    const std::vector<std::string> texts{"https://cdn.example.com/a/b.mp4", "http://localhost:8080/x?y=1#z", "HTTPS://cdn.example.com/",
        "https://cdn.example.com", "https://cdn.example.com.evil/", "https://cdn.example.comx/", "https://a..b/", "https://.a/",
        "https://a./", "https://-a.com/", "https://a-.com/", "https://xn--bcher-kva.example/", "https://xn--zz.example/",
        "https://1.2.3.4/", "https://999.1.1.1/", "https://a.9a/", "https://ex_ample.com/", "https://EXAMPLE.com/",
        "https://example.com:65535/", "https://example.com:65536/", "https://example.com:/", "https://example.com:080/",
        "https://a.b/%41%zz", "https://a.b/%4", "https://a.b/%e2%82%ac", "https://example.com/a b", "https://example.com/a|b",
        "https://example.com/[x]", "https://example.com/#a#b", "https://example.com/?a?b#c?d", "https://e.com/'()*+,;=:@!$&~",
        "https://e.com/caf\xc3\xa9", "https://cdn.example.com" + longPath, "https://cdn.example.com" + longPath + " ",
        "https://cdn.example.com" + longPath + "?w=1", "ftp://cdn.example.com/", "https:/cdn.example.com/", ""};
    for (const std::string& text : texts)
        agrees(text);
    // Random texts after a scheme, a plain host or the host of the text before, of characters at
    // every edge, mostly those of a path: from one seed, the same every run.
    std::mt19937 random(135);
    // Characters at the edges of what a URL allows: marks, brackets, space, quote and backslash.
    const std::string edges = "abcxyz019-.:/?#%AF@!$&'()*+,;=~_[] |^`\"<>{}\\";
    const std::string common = "abcdefxyz0123456789-./_";
    const char* const starts[] = {"https://", "http://", "https://a.example.net/", "https://a.example.net", "http://b-c.d:8080/"};
    // Even n draw mostly from common, one time in eight from edges; odd n draw only from edges.
    for (int n = 0; n < 20000; ++n) {
        std::string text = starts[random() % 5];
        const size_t length = random() % 70;
        for (size_t i = 0; i < length; ++i)
            text += n % 2 == 0 && random() % 8 != 0 ? common[random() % common.size()] : edges[random() % edges.size()];
        agrees(text);
        // Stops at the first disagreement, so one fault is not reported twenty thousand times.
        if (HasFailure())
            break;
    }
}

TEST(JsonReaderTest, DatesAreSecondsSinceTwoThousandOne)
{
    // Seconds may be fractional or negative; a value beyond what QDateTime holds is an error.
    const JsonReader reader = parse(R"({"start": 0, "later": 1.5, "before": -86400, "text": "2001-01-01", "far": 1e300})");
    // The reference is 2001-01-01 00:00 UTC, and read dates carry UTC.
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(reader.requiredDate("start"), reference);
    EXPECT_EQ(reader.requiredDate("start").timeSpec(), Qt::UTC);
    EXPECT_EQ(reader.requiredDate("later"), reference.addMSecs(1500));
    EXPECT_EQ(reader.requiredDate("before"), reference.addDays(-1));
    EXPECT_EQ(errorOf([&] { reader.requiredDate("text"); }), "text: expected a date (a number of seconds), found a string");
    EXPECT_EQ(errorOf([&] { reader.requiredDate("far"); }), "far: the date 1e+300 is out of range");

    // 1,700,000,000.123 s since 1970 less the 978,307,200 s up to 2001 gives 721,692,800.123.
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    const QJsonValue written = JsonWriter::encode(moment);
    EXPECT_DOUBLE_EQ(written.toDouble(), 721'692'800.123);
    EXPECT_EQ(JsonReader(written).date(), moment);
}

TEST(JsonReaderTest, DataIsStrictBase64)
{
    // Nine bytes, including a NUL and 0xff, so the length is given and not taken from a
    // terminator.
    const QByteArray bytes("\x00\xff binary", 9);
    EXPECT_EQ(JsonReader(JsonWriter::encode(bytes)).data(), bytes);
    // Each text is rejected with the same message; the key path comes from the constructor's
    // "blob".
    for (const char* bad : {"aGVs bG8=", "aGVsbG8", "a", "!!!!", "caf\xc3\xa9"}) {
        const JsonReader reader(QJsonValue(QString::fromUtf8(bad)), QStringLiteral("blob"));
        EXPECT_EQ(errorOf([&] { reader.data(); }), "blob: the text is not valid Base64 data") << bad;
    }
}

TEST(JsonReaderTest, ListsKeepOrderAndNameTheBadElement)
{
    // Order and repeats are kept, and 2^53 + 1 is read exactly inside a list.
    const JsonReader reader = parse(R"({"keys": [3, 1, 3, 9007199254740993], "bad": [1, 2, "3"]})");
    EXPECT_EQ(reader.required<QList<qint64>>("keys"), (QList<qint64>{3, 1, 3, (qint64(1) << 53) + 1}));
    // The path names the failing element by index.
    EXPECT_EQ(errorOf([&] { reader.required<QList<qint64>>("bad"); }), "bad[2]: expected an integer, found a string");
    // Index 4 is one past the last of 4 elements.
    EXPECT_EQ(errorOf([&] { reader.field("keys").at(4); }), "keys[4]: index is out of range (the array has 4 elements)");
    EXPECT_EQ(reader.field("keys").size(), 4);
}

TEST(JsonReaderTest, RecordsDecodeOneByOneAndABadOneCostsNoOther)
{
    const JsonReader items = parse(R"({"items": [
        {"key": 1, "title": "Ocean", "link": "https://h/1"},
        {"key": "2", "title": "Forest"},
        {"title": "Desert"},
        {"key": 4, "title": "City", "flag": true, "extra": [1, 2]}]})").field("items");
    // Each element is decoded on its own: good ones go to values in order, and each bad one gives
    // an error with its index.
    const JsonRecords<Item> decoded = items.records<Item>();
    ASSERT_EQ(decoded.values.size(), 2);
    EXPECT_EQ(decoded.values[0].title, "Ocean");
    EXPECT_EQ(decoded.values[0].link, QUrl(QStringLiteral("https://h/1")));
    // Unknown keys such as "extra" are ignored.
    EXPECT_EQ(decoded.values[1].key, 4);
    EXPECT_TRUE(decoded.values[1].flag);
    ASSERT_EQ(decoded.errors.size(), 2);
    EXPECT_EQ(decoded.errors[0].localizedDescription(), "items[1].key: expected an integer, found a string");
    EXPECT_EQ(decoded.errors[1].localizedDescription(), "items[2].key: required key is missing");

    // With a reader that asks only for the title, all four elements decode.
    const auto titles = items.records([](const JsonReader& item) { return item.requiredString("title"); });
    EXPECT_EQ(titles.values.size(), 4);
}

TEST(JsonReaderTest, RecordsRoundTripThroughTheWriter)
{
    // qint64 max and a non-ASCII title must come back unchanged; the first item has no link.
    const QList<Item> items{{1, QStringLiteral("Ocean"), false, std::nullopt},
                            {std::numeric_limits<qint64>::max(), QStringLiteral("Ünïcode ✨"), true,
                             QUrl(QStringLiteral("https://h/x"))}};
    const QByteArray text = JsonWriter::toBytes(JsonWriter::encode(items), false);
    EXPECT_FALSE(text.contains("\"link\": null"));
    // Reads the whole list back through Item::fromJson; any bad element would throw here.
    const QList<Item> back = JsonReader::parse(text).as<QList<Item>>();
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[1].key, items[1].key);
    EXPECT_EQ(back[1].title, items[1].title);
    EXPECT_EQ(back[1].link, items[1].link);
    EXPECT_EQ(back[0].link, std::nullopt);
}

} // namespace
