/*
 * Tests HeldChanges, which takes in SettingsChange values one after another and checks each put or
 * removed row against a lookup of what is saved. The first test checks that what it holds, through
 * change() and list(), equals the same changes merged by SettingsChange::append, and that clear()
 * empties it. The second checks the per-list tally from usersLists() and usersRowCount(). That
 * tally counts only the user's rows that differ from what the lookup reports. Each case appends
 * its changes in order to a fresh HeldChanges, so results depend on that order.
 */
#include "foundation/HeldChanges.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// List names, used as keys of SettingsChange::lists; the entry key "shown" in the entry case is a
// separate name.
const QString kLiked = QStringLiteral("liked");
const QString kShown = QStringLiteral("shown");

StoredRow row(const char* key, qint64 position, const char* title = "")
{
    // The record is the text {"title":"…"}, so row("a", 1, "A") holds {"title":"A"} and the
    // default gives an empty title. The title goes in unescaped, so callers pass only plain
    // titles.
    return StoredRow{QString::fromLatin1(key), position, QByteArray(R"({"title":")") + title + "\"}"};
}

// A change by the user or, `own`, by the store for itself, of one list.
SettingsChange changeOf(const QString& list, QList<StoredRow> put, QStringList removed = {}, bool own = false)
{
    SettingsChange change;
    // One list's put rows and removed keys; a change made here touches no entries and no other
    // list.
    change.lists.insert(list, {std::move(put), std::move(removed)});
    if (own)
        change.markOwn();
    return change;
}

// One entry, set to a value or given std::nullopt, as the last case of the first test does.
SettingsChange entryChange(const char* key, std::optional<QByteArray> value, bool own = false)
{
    SettingsChange change;
    change.entries.insert(QString::fromLatin1(key), std::move(value));
    if (own)
        change.markOwn();
    return change;
}

// Nothing saved: every row held is other than saved.
std::optional<std::optional<StoredRow>> noneSaved(const QString&, const QString&) { return std::optional<StoredRow>(); }

// Held key by key, the changes come to what they come to merged one after another: the same
// rows, in the same order, the same removals, and the same keys the store's own.
TEST(HeldChangesTest, HoldsWhatTheChangesComeToMergedInTurn)
{
    // Each case is a sequence of changes that is appended to both the held changes and the plain
    // merge, then compared.
    const struct {
        const char* name;
        std::vector<SettingsChange> changes;
    } cases[] = {
        {"rows of their own", {changeOf(kLiked, {row("a", 1)}), changeOf(kLiked, {row("b", 2)})}},
        {"a row put again goes last", {changeOf(kLiked, {row("a", 1), row("b", 2)}), changeOf(kLiked, {row("a", 3, "new")})}},
        {"a put row removed", {changeOf(kLiked, {row("a", 1), row("b", 2)}), changeOf(kLiked, {}, {"a"})}},
        {"a removed row put back", {changeOf(kLiked, {}, {"a", "b"}), changeOf(kLiked, {row("a", 5)})}},
        {"a removal said again keeps its place", {changeOf(kLiked, {}, {"a", "b"}), changeOf(kLiked, {}, {"c", "a"})}},
        {"removed and put in one change", {changeOf(kLiked, {row("a", 1)}), changeOf(kLiked, {row("a", 4)}, {"a"})}},
        {"a row put twice in one change", {changeOf(kLiked, {row("a", 1), row("b", 2), row("a", 3)})}},
        {"two lists", {changeOf(kLiked, {row("a", 1)}), changeOf(kShown, {row("a", 2)}, {"z"})}},
        {"the store's row, then the user's", {changeOf(kLiked, {row("a", 1)}, {}, true), changeOf(kLiked, {row("a", 2)})}},
        {"the user's row, then the store's", {changeOf(kLiked, {row("a", 1)}), changeOf(kLiked, {row("a", 2)}, {}, true)}},
        {"the store's alone, twice", {changeOf(kLiked, {row("a", 1)}, {}, true), changeOf(kLiked, {}, {"a"}, true)}},
        {"entries, the store's and the user's",
            {entryChange("theme", QByteArray("1")), entryChange("shown", QByteArray("2"), true), entryChange("theme", std::nullopt, true)}},
    };
    // Each case starts from empty HeldChanges and SettingsChange values, so no case sees another's
    // rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldChanges held;
        SettingsChange merged;
        for (const SettingsChange& change : c.changes) {
            // With noneSaved no row matches a saved one; the merge alone is the reference for what
            // is held.
            held.append(change, noneSaved);
            merged.append(change);
        }
        const SettingsChange all = held.change();
        EXPECT_EQ(all.entries, merged.entries);
        EXPECT_EQ(all.ownEntries, merged.ownEntries);
        EXPECT_EQ(all.ownRows, merged.ownRows);
        // Same number of lists, then each merged list's put rows and removals compared in order.
        EXPECT_EQ(all.lists.keys().size(), merged.lists.keys().size());
        for (auto it = merged.lists.cbegin(); it != merged.lists.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            EXPECT_EQ(all.lists.value(it.key()).put, it->put);
            EXPECT_EQ(all.lists.value(it.key()).removed, it->removed);
            // list() must agree with the put rows of change() for the same list.
            EXPECT_EQ(held.list(it.key()).put, it->put);
        }
        EXPECT_FALSE(held.isEmpty());
        held.clear();
        EXPECT_TRUE(held.isEmpty());
        // clear() also drops the tally, not only the rows.
        EXPECT_EQ(held.usersRowCount(), 0);
    }
}

// The tally counts what the user changed from what is saved, kept as each change comes in: a
// row set back as saved, or removed where none is, counts nothing; the store's own counts
// nothing; a row that cannot be compared counts.
TEST(HeldChangesTest, CountsTheUsersRowsOtherThanSaved)
{
    // Saved: "s" as row("s", 1, "Saved"); "x" cannot be read; nothing else.
    const HeldChanges::SavedRow saved = [](const QString& list, const QString& key) -> std::optional<std::optional<StoredRow>> {
        // The three answers of the lookup: no value means the row cannot be read (key "x", in any
        // list); a row means it is saved; an empty inner value means nothing is saved.
        if (key == QLatin1String("x"))
            return std::nullopt;
        if (list == kLiked && key == QLatin1String("s"))
            return std::optional(row("s", 1, "Saved"));
        return std::optional<StoredRow>();
    };
    // Expected tally for kLiked. In "the first names" case the last puts run b, c, d, e, a; c's
    // empty title gives no name, and the names stop at B, D, E. In "the user's row, then the
    // store's", the store's later put of "s" still counts as one put, named "Other", not as the
    // user's removal.
    const struct {
        const char* name;
        std::vector<SettingsChange> changes;
        qsizetype put;
        qsizetype removed;
        QStringList names;
    } cases[] = {
        {"likes", {changeOf(kLiked, {row("a", 1, "A")}), changeOf(kLiked, {row("b", 2, "B")})}, 2, 0, {"A", "B"}},
        {"a like taken back", {changeOf(kLiked, {row("a", 1, "A")}), changeOf(kLiked, {}, {"a"})}, 0, 0, {}},
        {"a saved row removed", {changeOf(kLiked, {}, {"s"})}, 0, 1, {}},
        {"a saved row removed and put back as saved", {changeOf(kLiked, {}, {"s"}), changeOf(kLiked, {row("s", 1, "Saved")})}, 0, 0, {}},
        {"a saved row changed", {changeOf(kLiked, {row("s", 2, "Saved")})}, 1, 0, {"Saved"}},
        {"the first names, in the order the rows were last put",
            {changeOf(kLiked, {row("a", 1, "A"), row("b", 2, "B"), row("c", 3, ""), row("d", 4, "D"), row("e", 5, "E")}),
                changeOf(kLiked, {row("a", 6, "A again")})},
            5, 0, {"B", "D", "E"}},
        {"the store's own rows", {changeOf(kLiked, {row("a", 1, "A")}, {}, true), changeOf(kLiked, {}, {"s"}, true)}, 0, 0, {}},
        {"the store's row, then the user's", {changeOf(kLiked, {row("a", 1, "A")}, {}, true), changeOf(kLiked, {row("a", 2, "A")})}, 1, 0, {"A"}},
        {"the user's row, then the store's", {changeOf(kLiked, {}, {"s"}), changeOf(kLiked, {row("s", 3, "Other")}, {}, true)}, 1, 0, {"Other"}},
        {"a row that cannot be compared", {changeOf(kLiked, {}, {"x"})}, 0, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldChanges held;
        for (const SettingsChange& change : c.changes)
            held.append(change, saved);
        // Lists keyed by name; value() below yields a zero count with no names when kLiked is
        // absent.
        const QHash<QString, LossRecord::ListCount> counts = held.usersLists();
        const LossRecord::ListCount count = counts.value(kLiked);
        EXPECT_EQ(count.put, c.put);
        EXPECT_EQ(count.removed, c.removed);
        EXPECT_EQ(count.names, c.names);
        // A list is present exactly when it has something of the user's to count.
        EXPECT_EQ(counts.contains(kLiked), c.put + c.removed > 0) << "a list with nothing of the user's is left out";
        // The total is the sum of puts and removals over the lists, here only kLiked.
        EXPECT_EQ(held.usersRowCount(), c.put + c.removed);
    }
}

} // namespace
