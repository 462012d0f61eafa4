#include "foundation/JsonElementRanges.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Ranges = std::optional<QList<std::pair<qsizetype, qsizetype>>>;

// Read whole, on one core.
Ranges whole(const QByteArray& text) { return JsonElementRanges::of(text, text.size() + 1); }

// Parts of every small size, so that a part begins at every byte: inside strings, right after a
// backslash, in runs of backslashes, between brackets.
const qsizetype kPartSizes[] = {1, 2, 3, 4, 5, 7, 11, 16, 64};

TEST(JsonElementRangesTest, FindsOnlyTheArraysTopLevelElements)
{
    struct Case {
        QByteArray text;
        std::optional<qsizetype> size;
    };
    const Case cases[] = {
        {"[]", 0},
        {" [ ] ", 0},
        {R"([{"a":"x,]}\"y"},[1,[2,3]],"s,t",4])", 4},
        {"[ 1 , 2 ]", 2},
        {"{}", std::nullopt},
        {"[1,2", std::nullopt},
        {"[1,,2]", std::nullopt},
        {"[1,2] x", std::nullopt},
        {"[1}", std::nullopt},
        {"[1,]", std::nullopt},
        {"[1] ]", std::nullopt},
        {R"([1] "x)", std::nullopt},
        // Strings are passed over whole: what they hold, escapes included, never ends an element.
        {R"(["a\\",1])", 2},
        {R"(["\"],[\"",2])", 2},
        {R"(["a\"b\\\"c{"])", 1},
        {R"(["\\\\\"]\\",[{}]])", 2},
        {R"(["abc])", std::nullopt},
        {R"(["abc\)", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const Ranges ranges = whole(c.text);
        ASSERT_EQ(ranges.has_value(), c.size.has_value());
        if (ranges) {
            EXPECT_EQ(ranges->size(), *c.size);
        }
        for (const qsizetype partBytes : kPartSizes)
            EXPECT_EQ(JsonElementRanges::of(c.text, partBytes), ranges) << "in parts of " << partBytes;
    }
}

// A text read in parts on several cores gives what it gives read whole, for texts made of the
// bytes that matter (brackets, commas, quotes, backslashes, space) in every order, and for lists
// of records whose strings hold them.
TEST(JsonElementRangesTest, ReadInPartsItReadsAsWhole)
{
    std::mt19937 random(7);
    const QByteArray alphabet = R"([]{},"\ a)";
    const auto pick = [&random](qsizetype count) { return std::uniform_int_distribution<qsizetype>(0, count - 1)(random); };
    QList<QByteArray> texts;
    for (int i = 0; i < 3000; ++i) {
        QByteArray text = "[";
        for (qsizetype n = pick(24); n > 0; --n)
            text += alphabet.at(pick(alphabet.size()));
        texts.append(text);
    }
    for (int i = 0; i < 300; ++i) {
        QByteArray text = "[";
        for (qsizetype record = pick(6); record >= 0; --record) {
            QByteArray title;
            for (qsizetype n = pick(10); n > 0; --n)
                title += alphabet.at(pick(alphabet.size()));
            title.replace("\\", "\\\\").replace("\"", "\\\"");
            text += R"({"key":)" + QByteArray::number(record) + R"(,"title":")" + title + R"(","tags":[1,{"a":[]}]},)";
        }
        text.chop(1);
        text += pick(2) ? "]" : " ] ";
        texts.append(text);
    }
    qsizetype arrays = 0;
    for (const QByteArray& text : std::as_const(texts)) {
        SCOPED_TRACE(text.toStdString());
        const Ranges read = whole(text);
        arrays += read.has_value();
        for (const qsizetype partBytes : kPartSizes)
            ASSERT_EQ(JsonElementRanges::of(text, partBytes), read) << "in parts of " << partBytes;
    }
    // Both kinds of text came up.
    EXPECT_GT(arrays, 300);
    EXPECT_LT(arrays, qsizetype(texts.size()));
}

} // namespace
