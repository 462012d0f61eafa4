#include "foundation/JsonTextStream.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The strings a text holds as a reader hands them over, their value read back from the stream
// where it reads in place; nothing where the text does not read.
struct Strings : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Strings> {
    explicit Strings(const JsonTextStream* from = nullptr) : stream(from) {}
    bool String(const char* string, rapidjson::SizeType length, bool)
    {
        values.append(stream ? stream->value(string, length) : QByteArray(string, qsizetype(length)));
        plain.append(stream && stream->isPlain(string, length));
        return true;
    }
    const JsonTextStream* stream;
    QList<QByteArray> values;
    QList<bool> plain;
};

std::optional<QList<QByteArray>> byOwnStream(const QByteArray& text)
{
    rapidjson::StringStream stream(text.constData());
    Strings strings;
    if (rapidjson::Reader().Parse(stream, strings).IsError())
        return std::nullopt;
    return strings.values;
}

// Every string reads as the reader reads it from a stream of its own, whatever its length and
// wherever an escape, a quote, a control character or a character beyond ASCII stands in it:
// the text read whole, and read as a part between an opening and a closing of the stream's own
// (where a string may end on the part's last character, or run on past it: no character past
// the part is read); a string is plain exactly where it holds no escape.
TEST(JsonTextStreamTest, AStringReadsAsTheReaderReadsItFromItsOwnStream)
{
    const QByteArray odd[] = {"\\n", "\\\"", "\\\\", "\\u00e9", "\\ud83c\\udf0a", "\x01", "\xc3\xa9", "\"", {}};
    enum class Read { Whole, Part, PartCutInItsLastString };
    for (qsizetype length = 0; length <= 40; ++length) {
        for (const QByteArray& one : odd) {
            for (qsizetype at = 0; at <= length; at += one.isEmpty() ? length + 1 : 1) {
                const QByteArray string = QByteArray(length, 'a').insert(at, one);
                const QByteArray elements = "\"" + string + "\",\"" + string + "\"";
                SCOPED_TRACE(elements.toStdString());
                for (const Read read : {Read::Whole, Read::Part, Read::PartCutInItsLastString}) {
                    SCOPED_TRACE(int(read));
                    // Past a part stands what would end its last string and the list.
                    const QByteArray text = read == Read::Whole ? "[" + elements + "]" : "x" + elements + "]";
                    const qsizetype cut = read == Read::PartCutInItsLastString ? 1 : 0;
                    const std::optional<QList<QByteArray>> expected = byOwnStream("[" + elements.chopped(cut) + "]");
                    const bool part = read != Read::Whole;
                    JsonTextStream stream(text, part ? 1 : 0, part ? '[' : '\0', part ? text.size() - 1 - cut : -1, part ? ']' : '\0');
                    Strings strings(&stream);
                    constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseIterativeFlag;
                    const bool whole = !rapidjson::Reader().Parse<kFlags>(stream, strings).IsError();
                    ASSERT_EQ(whole, expected.has_value());
                    if (!whole)
                        continue;
                    EXPECT_EQ(strings.values, *expected);
                    EXPECT_EQ(stream.Tell(), size_t(part ? text.size() - 1 : text.size()));
                    for (const bool plain : strings.plain)
                        EXPECT_EQ(plain, !one.startsWith('\\'));
                }
            }
        }
    }
}

} // namespace
