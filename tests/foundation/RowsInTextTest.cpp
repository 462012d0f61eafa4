#include "foundation/RowsInText.h"

#include <gtest/gtest.h>

namespace {

// Rows whose keys and records lie packed side by side read back each as it went in: keys of
// every width of UTF-8 (none, one byte, two, three, four), records anywhere in the text, and a
// copy that grows leaves the rows it was copied from as they were.
TEST(RowsInTextTest, EachRowReadsBackAsItWentIn)
{
    const QByteArray text = R"([{"key":1},{"key":"é"},{},{"key":"雪"},{"key":"🌊 wave"},{"key":"a long key of many words"}])";
    const struct {
        QString key;
        QByteArray record;
    } rows[] = {
        {QStringLiteral("1"), R"({"key":1})"},
        {QStringLiteral("é"), R"({"key":"é"})"},
        {QString(), "{}"},
        {QStringLiteral("雪"), R"({"key":"雪"})"},
        {QStringLiteral("🌊 wave"), R"({"key":"🌊 wave"})"},
        {QStringLiteral("a long key of many words"), R"({"key":"a long key of many words"})"},
    };
    RowsInText made(text);
    made.reserve(std::size(rows));
    for (const auto& row : rows)
        made.append(row.key.toUtf8(), text.indexOf(row.record), row.record.size());
    const RowsInText before = made;
    made.append("later", 0, 1);

    ASSERT_EQ(before.size(), qsizetype(std::size(rows)));
    ASSERT_EQ(made.size(), before.size() + 1);
    for (qsizetype i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(rows[i].key.toStdString());
        EXPECT_EQ(before.key(i), rows[i].key);
        EXPECT_EQ(before.keys().utf8At(i), rows[i].key.toUtf8());
        EXPECT_EQ(before.record(i), rows[i].record);
        EXPECT_EQ(before.recordEnd(i) - before.recordBegin(i), rows[i].record.size());
        EXPECT_EQ(before.at(i), (StoredRow{rows[i].key, i * kRowGap, rows[i].record}));
        EXPECT_EQ(made.key(i), rows[i].key);
    }
    EXPECT_EQ(made.key(before.size()), QStringLiteral("later"));
    QStringList keys;
    for (const auto& row : rows)
        keys.append(row.key);
    EXPECT_EQ(before.keys().all(), keys);
}

} // namespace
