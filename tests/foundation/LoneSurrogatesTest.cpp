#include "foundation/LoneSurrogates.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// What a string's text reads as once its lone halves are mended.
QString mended(const QByteArray& string)
{
    QByteArray text = "{\"s\":\"" + string + "\"}";
    LoneSurrogates::mend(text);
    return QJsonDocument::fromJson(text).object().value(QStringLiteral("s")).toString();
}

// Only an escape naming half a pair without its other half becomes the replacement character:
// a whole pair, an escaped backslash before "u" and every other escape stay as they are.
TEST(LoneSurrogatesTest, OnlyALoneHalfOfAPairIsMended)
{
    const struct {
        const char* name;
        QByteArray string;
        QString reads;
    } cases[] = {
        {"a lone high half", R"(a\ud800b)", QStringLiteral("a\uFFFDb")},
        {"a lone low half", R"(a\udc00b)", QStringLiteral("a\uFFFDb")},
        {"capitals", R"(\uDBFF\uD800)", QStringLiteral("\uFFFD\uFFFD")},
        {"a high half at the end", R"(a\udbff)", QStringLiteral("a\uFFFD")},
        {"a whole pair", R"(\ud83c\udf0a)", QStringLiteral("🌊")},
        {"a pair the wrong way round", R"(\udf0a\ud83c)", QStringLiteral("\uFFFD\uFFFD")},
        {"a high half before a pair", R"(\ud800\ud83c\udf0a)", QStringLiteral("\uFFFD🌊")},
        {"a pair before a low half", R"(\ud83c\udf0a\udc00)", QStringLiteral("🌊\uFFFD")},
        {"an escaped backslash", R"(\\ud800)", QStringLiteral("\\ud800")},
        {"an escaped backslash, then a low half", R"(\\ud800\udc00)", QStringLiteral("\\ud800\uFFFD")},
        {"three backslashes", R"(\\\ud800)", QStringLiteral("\\\uFFFD")},
        {"other escapes", R"(\"\n\u00e9\/)", QStringLiteral("\"\né/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mended(c.string), c.reads);
    }
}

// The escapes are found a part at a time: wherever a part ends (inside a pair, a run of
// backslashes or an escape's digits), all of them are found, each once.
TEST(LoneSurrogatesTest, PartsOfAnySizeFindTheSameEscapes)
{
    const QByteArray text = R"(["\ud800\\ud800\\\udc00","\ud83c\udf0a\udc00\\\\\ud83c\udf0a","x\uDBFF\uDFFF\ud800\uDBFF"])";
    const QList<qsizetype> whole = LoneSurrogates::in(text, text.size());
    ASSERT_EQ(whole.size(), 5);
    for (qsizetype part = 1; part < text.size(); ++part)
        ASSERT_EQ(LoneSurrogates::in(text, part), whole) << "parts of " << part;
}

} // namespace
