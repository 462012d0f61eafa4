#include "foundation/LegacySettingsFile.h"
#include "foundation/StoredEntry.h"

#include <QByteArray>

#include <gtest/gtest.h>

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
        EXPECT_EQ(liked.constData() > start && liked.constData() < start + c.file.size(), c.inPlace);
        if (file.entries.contains(QStringLiteral("other"))) {
            EXPECT_EQ(file.entries.value(QStringLiteral("other")), StoredEntry::encode(longList('\x5d')));
        }
        if (c.shared) {
            EXPECT_EQ(held, c.file);
        }
    }
}

} // namespace
