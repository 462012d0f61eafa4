#include "foundation/LegacySettingsFile.h"
#include "foundation/StoredEntry.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <optional>

namespace {

QByteArray longList(char fill) { return QByteArray(200'000, fill); }

// A file's one long data value (an earlier liked list) becomes its entry in the file's own bytes
// when no one else holds them; any other file reads the same, copied, and bytes another holds
// are left as they were.
TEST(LegacySettingsFileTest, ALongDataValueStaysWhereTheFileHeldIt)
{
    const QByteArray list = longList('\x7b').toBase64();
    const QByteArray second = longList('\x5d').toBase64();
    const QByteArray setting = R"("appearance": {"type": "string", "value": "dark"})";
    const struct {
        const char* name;
        QByteArray file;
        bool shared;
        bool inPlace;
    } cases[] = {
        {"one long value", "{" + setting + R"(, "liked": {"type": "data", "value": ")" + list + R"("}})", false, true},
        {"the value before its type", "{" + setting + R"(, "liked": {"value": ")" + list + R"(", "type": "data"}})", false, true},
        {"two long values", "{" + setting + R"(, "liked": {"type": "data", "value": ")" + list + R"("}, "other": {"type": "data", "value": ")"
                                + second + R"("}})",
            false, false},
        {"bytes another holds", "{" + setting + R"(, "liked": {"type": "data", "value": ")" + list + R"("}})", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes(c.file.constData(), c.file.size()); // this case's alone
        const QByteArray held = c.shared ? bytes : QByteArray();
        const char* start = bytes.constData();
        const LegacySettingsFile file = LegacySettingsFile::parse(std::move(bytes));
        EXPECT_FALSE(file.damage);
        EXPECT_EQ(file.entries.value(QStringLiteral("appearance")), QByteArray(R"({"type":"string","value":"dark"})"));
        const QByteArray liked = file.entries.value(QStringLiteral("liked"));
        EXPECT_EQ(liked, StoredEntry::encode(longList('\x7b')));
        EXPECT_EQ(liked.constData() >= start && liked.constData() < start + c.file.size(), c.inPlace);
        if (file.entries.contains(QStringLiteral("other"))) {
            EXPECT_EQ(file.entries.value(QStringLiteral("other")), StoredEntry::encode(longList('\x5d')));
        }
        if (c.shared) {
            EXPECT_EQ(held, c.file);
        }
    }
}

// A file that does not read as a whole keeps every entry that does, before the damage and after
// it, and names what it lost: each damaged entry by its name where that still reads, and whether
// the text breaks off (or gets out of step) before the object's end.
TEST(LegacySettingsFileTest, ADamagedFileKeepsWhatReadsAndNamesWhatDoesNot)
{
    const QByteArray a = R"("a": {"value": "x", "type": "string"})";
    const QByteArray last = R"("c":{"type":"bool","value":true})";
    const QByteArray sequence = R"("Quorvelle.journalSequence":{"type":"integer","value":3})";
    const struct {
        const char* name;
        QByteArray file;
        QStringList entries;
        QStringList lostKeys;
        qsizetype lostUnnamed;
        bool endsEarly;
        std::optional<qint64> journalSequence;
    } cases[] = {
        {"whole", "{" + a + "," + last + "," + sequence + "}", {"a", "c"}, {}, 0, false, 3},
        {"a garbled value", "{" + a + R"(,"b":{"type":"double","value":0.2#5},)" + last + "," + sequence + "}", {"a", "c"}, {"b"}, 0, false, 3},
        {"a garbled name", "{" + a + R"(,"b\q":{"type":"double","value":1},)" + last + "}", {"a", "c"}, {}, 1, false, std::nullopt},
        {"brackets out of step", "{" + a + R"(,"b":{"type":"array","value":[1,2}},)" + last + "}", {"a", "c"}, {"b"}, 0, false, std::nullopt},
        {"cut short", "{" + a + R"(,"b":{"type":"str)", {"a"}, {"b"}, 0, true, std::nullopt},
        {"cut short in a name", "{" + a + R"(,"b)", {"a"}, {}, 1, true, std::nullopt},
        {"the sequence damaged", "{" + a + R"(,"Quorvelle.journalSequence":{"type":"integer","value":3x})", {"a"},
            {"Quorvelle.journalSequence"}, 0, true, std::nullopt},
        {"something after the object", "{" + a + "} {", {"a"}, {}, 0, true, std::nullopt},
        {"nested too deep to end", "{" + a + R"(,"b":)" + QByteArray(200'000, '['), {"a"}, {"b"}, 0, true, std::nullopt},
        {"no object", R"(["a"])", {}, {}, 0, false, std::nullopt},
        {"empty", "", {}, {}, 0, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LegacySettingsFile file = LegacySettingsFile::parse(c.file);
        EXPECT_EQ(file.entries.keys(), c.entries);
        if (file.entries.contains(QStringLiteral("a"))) {
            EXPECT_EQ(file.entries.value(QStringLiteral("a")), QByteArray(R"({"type":"string","value":"x"})"));
        }
        EXPECT_EQ(file.journalSequence, c.journalSequence);
        ASSERT_EQ(file.damage.has_value(), QByteArrayView(c.name) != "whole");
        if (file.damage) {
            EXPECT_FALSE(file.damage->fault.isEmpty());
            EXPECT_EQ(file.damage->lostKeys, c.lostKeys);
            EXPECT_EQ(file.damage->lostUnnamed, c.lostUnnamed);
            EXPECT_EQ(file.damage->endsEarly, c.endsEarly);
        }
    }
}

} // namespace
