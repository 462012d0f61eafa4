#include "foundation/SettingsChange.h"

#include <gtest/gtest.h>

namespace {

StoredRow row(const char* key, qint64 position, const char* record = "r")
{
    return StoredRow{QString::fromLatin1(key), position, QByteArray(record)};
}

SettingsChange::ListChange list(QList<StoredRow> put, QStringList removed = {})
{
    return SettingsChange::ListChange{std::move(put), std::move(removed)};
}

// What two changes made one after the other come to, as the store commits them together: the
// later one's wins wherever both touch a row, and no row is put or removed twice.
TEST(SettingsChangeTest, ALaterChangeWinsWhereBothTouchARow)
{
    const struct {
        const char* name;
        SettingsChange::ListChange earlier;
        SettingsChange::ListChange later;
        SettingsChange::ListChange expected;
    } cases[] = {
        {"rows of their own", list({row("a", 1)}), list({row("b", 2)}), list({row("a", 1), row("b", 2)})},
        {"a row put again", list({row("a", 1, "old"), row("b", 2)}), list({row("a", 3, "new")}),
            list({row("b", 2), row("a", 3, "new")})},
        {"a put row removed", list({row("a", 1), row("b", 2)}), list({}, {"a"}), list({row("b", 2)}, {"a"})},
        {"a removed row put back", list({}, {"a", "b"}), list({row("a", 5)}), list({row("a", 5)}, {"b"})},
        {"a removal said twice", list({}, {"a"}), list({}, {"a", "c"}), list({}, {"a", "c"})},
        {"a row put twice in one change keeps its last", list({row("z", 9)}), list({row("a", 1, "first"), row("b", 2), row("a", 3, "last")}),
            list({row("z", 9), row("b", 2), row("a", 3, "last")})},
        {"removed and put in one change", list({row("a", 1)}), list({row("a", 4)}, {"a"}), list({row("a", 4)})},
        {"into nothing", list({}), list({row("a", 1), row("b", 2)}, {"c"}), list({row("a", 1), row("b", 2)}, {"c"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsChange change;
        change.lists.insert(QStringLiteral("liked"), c.earlier);
        change.entries.insert(QStringLiteral("theme"), QByteArray("\"dark\""));
        SettingsChange later;
        later.lists.insert(QStringLiteral("liked"), c.later);
        later.entries.insert(QStringLiteral("theme"), std::nullopt);
        change.append(later);
        EXPECT_EQ(change.lists.value(QStringLiteral("liked")).put, c.expected.put);
        EXPECT_EQ(change.lists.value(QStringLiteral("liked")).removed, c.expected.removed);
        EXPECT_EQ(change.entries.value(QStringLiteral("theme")), std::nullopt) << "the later removal of an entry wins";
    }
}

// Whose a key is once two changes are made into one: the store's own only while every change
// that touched it was; a change of the user's, before or after one of the store's, keeps it the
// user's, so that the user's part still counts it.
TEST(SettingsChangeTest, AKeyTheUserChangedStaysTheirs)
{
    enum class By { Nobody, Store, User };
    const struct {
        const char* name;
        By earlier;
        By later;
        bool own;
    } cases[] = {
        {"the store's alone", By::Nobody, By::Store, true},
        {"the store's twice", By::Store, By::Store, true},
        {"the user's, then the store's", By::User, By::Store, false},
        {"the store's, then the user's", By::Store, By::User, false},
        {"the user's alone", By::Nobody, By::User, false},
    };
    const QString display = QStringLiteral("Display B");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool removed : {false, true}) {
            SCOPED_TRACE(removed ? "its row removed" : "its row put");
            const auto change = [&](By by) {
                SettingsChange made;
                if (by == By::Nobody)
                    return made;
                SettingsChange::ListChange rows;
                if (removed)
                    rows.removed = {display};
                else
                    rows.put = {row("Display B", 1)};
                made.lists.insert(QStringLiteral("displays"), rows);
                made.entries.insert(QStringLiteral("savedWallpaperKey"), QByteArray("7"));
                // A row and a value of the user's beside it stay theirs whoever wrote the other.
                SettingsChange users;
                users.lists.insert(QStringLiteral("liked"), list({row("Dune", 1)}));
                users.entries.insert(QStringLiteral("theme"), QByteArray("\"dark\""));
                if (by == By::Store)
                    made.markOwn();
                made.append(users);
                return made;
            };
            SettingsChange all = change(c.earlier);
            all.append(change(c.later));
            const SettingsChange users = all.usersPart();
            EXPECT_EQ(users.lists.contains(QStringLiteral("displays")), !c.own);
            EXPECT_EQ(users.entries.contains(QStringLiteral("savedWallpaperKey")), !c.own);
            EXPECT_EQ(users.lists.value(QStringLiteral("liked")).put, QList<StoredRow>{row("Dune", 1)});
            EXPECT_TRUE(users.entries.contains(QStringLiteral("theme")));
            EXPECT_EQ(all.lists.value(QStringLiteral("displays")).removed.isEmpty(), !removed) << "the change itself is whole";
        }
    }
}

} // namespace
