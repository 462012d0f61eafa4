/*
 * Tests that turn loss records into the words a user reads: per-kind count lines, name lines,
 * headings, single-loss sentences, a whole message and totals. Each test builds records with the
 * support helpers, then checks the `LossSummary` results against exact or contained text. Titles
 * carrying separators, control characters or great length must not change any count or leak into
 * the text. Counts near `LossRecord::kMostCounted` must be shown grouped by `QLocale()` and must
 * stop at that limit when added.
 */
#include "foundation/LossSummary.h"

#include "support/LossRecords.h"

#include <QLocale>

#include <gtest/gtest.h>


namespace {

using Of = LossRecord::Of;

// The words come from the counts alone: whatever a title holds (quotes, a closing mark and a
// semicolon, a bidi override, an escape sequence, 300 bytes), every kind is counted once over
// every loss and store, each count on its own line before any name, and a name shows one line,
// isolated and shortened.
TEST(LossSummaryTest, NoTitleChangesACount)
{
    // The title holds the same closing quote and "; " the summary uses as separators, so a name
    // line that splits on them would show a false count; the expected line keeps it whole between
    // the two isolate marks.
    const QString closing = QStringLiteral("Dunes”; playlists: 9; “x");
    // The expected name "Evilevol Cove" shows the right-to-left override, the whole escape
    // sequence including its "[31m" and the bell all removed, while the letters around them stay.
    const QString controls = QStringLiteral("Evil\u202Eevol\x1b[31m\x07 Cove");
    // The case's notShown of 40 W's means each shown name is cut below that length, and its
    // expected text ends in an ellipsis before the closing isolate mark.
    const QString long300 = QString(300, u'W');
    const struct {
        const char* name;
        QList<LossRecord> losses;
        QStringList counts;
        QStringList named;
        // Defaults to empty, so most cases omit it; each string listed here must appear neither in
        // the message nor in any single loss's sentence.
        QStringList notShown = {};
    } cases[] = {
        {"one loss", {lossOf({listOf(QStringLiteral("liked wallpapers"), 0, 2)})}, {QStringLiteral("2 changes to liked wallpapers")}, {}},
        {"a closing mark and a semicolon inside a name", {lossOf({listOf(QStringLiteral("liked wallpapers"), 3, 0, {closing, QStringLiteral("Mist")})})},
            {QStringLiteral("3 changes to liked wallpapers")},
            {QStringLiteral("Liked wallpapers: “\u2068%1\u2069”, “\u2068Mist\u2069” and 1 more").arg(closing)}},
        {"controls and direction marks", {lossOf({listOf(QStringLiteral("playlists"), 1, 0, {controls})})}, {QStringLiteral("1 change to playlists")},
            {QStringLiteral("Playlists: “\u2068Evilevol Cove\u2069”")}, {QStringLiteral("\u202E"), QStringLiteral("\x1b"), QStringLiteral("\x07")}},
        {"300 bytes", {lossOf({listOf(QStringLiteral("liked wallpapers"), 9, 0, {long300, long300, long300, long300})})},
            {QStringLiteral("9 changes to liked wallpapers")}, {QStringLiteral("…\u2069” and 6 more")}, {QString(40, u'W')}},
        {"two stores and several losses, each kind counted once",
            {lossOf({listOf(QStringLiteral("liked wallpapers"), 2, 0, {QStringLiteral("Dune")}), {Of::Settings, {}, 1, 0, {}}}),
                lossOf({listOf(QStringLiteral("liked wallpapers"), 0, 1), listOf(QStringLiteral("playlists"), 1, 0, {QStringLiteral("Calm")})}, QStringLiteral("the disk is full"), 3),
                lossOf({{Of::Settings, {}, 2, 0, {}}, {Of::Unknown, {}, 4, 0, {}}})},
            {QStringLiteral("3 changes to liked wallpapers"), QStringLiteral("3 settings"), QStringLiteral("1 change to playlists"),
                QStringLiteral("4 other changes")},
            {QStringLiteral("Liked wallpapers: “\u2068Dune\u2069” and 1 more"), QStringLiteral("Playlists: “\u2068Calm\u2069”")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Kinds appear in the order first met across the losses: the last case expects liked
        // wallpapers, settings, playlists, then Unknown told as "4 other changes", with settings
        // summed as 1 + 2 = 3.
        const QList<LossSummary::Told> kinds = LossSummary::kinds(c.losses);
        QStringList counts;
        QStringList named;
        for (const LossSummary::Told& kind : kinds) {
            counts.append(kind.count);
            // Only kinds carrying names add a line, so `c.named` lists name lines in kind order
            // with the nameless kinds skipped.
            if (!kind.names.isEmpty())
                named.append(kind.names);
        }
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(named.size(), c.named.size());
        // The loop runs to the smaller size so a size mismatch, already reported above, cannot
        // index past either list.
        for (qsizetype at = 0; at < std::min(named.size(), c.named.size()); ++at)
            EXPECT_TRUE(named[at].contains(c.named[at])) << named[at].toStdString() << " holds no " << c.named[at].toStdString();
        const QString message = LossSummary::message(c.losses);
        QStringList bullets;
        for (const QString& count : c.counts)
            bullets.append(QStringLiteral("• ") + count);
        // Joining the bulleted counts with newlines and finding that block whole in the message
        // proves every count line sits together, before any name line.
        EXPECT_TRUE(message.contains(bullets.join(u'\n'))) << "every count before any name: " << message.toStdString();
        for (const QString& notShown : c.notShown)
            EXPECT_FALSE(message.contains(notShown)) << message.toStdString();
        for (const LossRecord& lost : c.losses)
            for (const QString& notShown : c.notShown)
                EXPECT_FALSE(LossSummary::sentence(lost).contains(notShown)) << LossSummary::sentence(lost).toStdString();
    }
}

// The heading says when and why, and how many times when losses were several (a merged record
// counting as the losses it holds); Settings' sentence of one loss is the banner's words for it:
// its heading, its counts, its names.
TEST(LossSummaryTest, TheWordsSayWhenAndWhy)
{
    const QList<LossRecord> one{lossOf({listOf(QStringLiteral("liked wallpapers"), 2, 0, {QStringLiteral("Dunes"), QStringLiteral("Rain")}), {Of::Settings, {}, 1, 0, {}}})};
    EXPECT_TRUE(LossSummary::heading(one).contains(QStringLiteral("before it could save these changes (your disk quota is used up), and they are lost:")))
        << LossSummary::heading(one).toStdString();
    // The sentence is the heading, then the counts joined by "; " and ended with ".", then each
    // kind's name line.
    EXPECT_EQ(LossSummary::sentence(one.first()),
        LossSummary::heading(one)
            + QStringLiteral(" 2 changes to liked wallpapers; 1 setting. Liked wallpapers: “\u2068Dunes\u2069”, “\u2068Rain\u2069”."));
    const QList<LossRecord> several{one.first(), lossOf({listOf(QStringLiteral("playlists"), 0, 1)}, QStringLiteral("the disk is full"), 4)};
    // The count of 5 is the first record's one ending plus the merged record's 4.
    EXPECT_TRUE(LossSummary::heading(several).contains(QStringLiteral("ended 5 times")));
    // Different reasons are joined with "; " inside one pair of parentheses.
    EXPECT_TRUE(LossSummary::heading(several).contains(QStringLiteral("(your disk quota is used up; the disk is full)")));
    // The merged record alone carries no names, so its sentence is its own heading plus the single
    // count.
    EXPECT_EQ(LossSummary::sentence(several.last()), LossSummary::heading({several.last()}) + QStringLiteral(" 1 change to playlists."));
    EXPECT_TRUE(LossSummary::sentence(several.last()).contains(QStringLiteral("ended 4 times")));
    // No losses give no message at all, not an empty heading.
    EXPECT_TRUE(LossSummary::message({}).isEmpty());
}

// A note may count past belief: every count is told as the number it is, grouped as the user's
// locale groups digits, and counts added up stop at the most a record counts instead of wrapping
// round to a negative number.
TEST(LossSummaryTest, CountsPastBeliefAreToldAsTheyAre)
{
    // `all` is the locale-grouped text of the limit, so the expectations hold whatever digit
    // grouping the test machine's locale uses.
    const qsizetype most = LossRecord::kMostCounted;
    const QString all = QLocale().toString(qlonglong(most));
    const struct {
        const char* name;
        QList<LossRecord> losses;
        QStringList counts;
        QString times;
        qsizetype total;
        QString changes;
    } cases[] = {
        {"the largest count", {lossOf({listOf(QStringLiteral("liked wallpapers"), most, 0, {QStringLiteral("Dunes")})}, QStringLiteral("the disk is full"), most)},
            {all + QStringLiteral(" changes to liked wallpapers")}, all, most, all + QStringLiteral(" added or changed")},
        {"times past the largest", {lossOf({listOf(QStringLiteral("playlists"), 0, 2)}, QStringLiteral("the disk is full"), most), lossOf({{Of::Settings, {}, 1, 0, {}}}, QStringLiteral("the disk is full"), 5)},
            {QStringLiteral("2 changes to playlists"), QStringLiteral("1 setting")}, all, 3, QStringLiteral("1 setting")},
        {"two losses' counts past the largest", {lossOf({listOf(QStringLiteral("liked wallpapers"), most, 0)}), lossOf({{Of::Settings, {}, most, 0, {}}})},
            {all + QStringLiteral(" changes to liked wallpapers"), all + QStringLiteral(" settings")}, QStringLiteral("2"), most,
            all + QStringLiteral(" settings")},
        {"more names than fit", {lossOf({listOf(QStringLiteral("liked wallpapers"), 300'000'000, 0, {QStringLiteral("Dunes")})})},
            {QLocale().toString(300'000'000LL) + QStringLiteral(" changes to liked wallpapers")}, QString(), 300'000'000,
            QLocale().toString(300'000'000LL) + QStringLiteral(" added or changed (“\u2068Dunes\u2069”, ") + QLocale().toString(299'999'999LL)
                + QStringLiteral(" more)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList counts;
        for (const LossSummary::Told& kind : LossSummary::kinds(c.losses))
            counts.append(kind.count);
        EXPECT_EQ(counts, c.counts);
        const QString heading = LossSummary::heading(c.losses);
        // An empty `times` marks a case whose heading is not checked for an ending count.
        if (!c.times.isEmpty()) {
            EXPECT_TRUE(heading.contains(QStringLiteral("ended %1 times").arg(c.times))) << heading.toStdString();
        }
        EXPECT_EQ(LossSummary::total(c.losses), c.total);
        const QString changes = LossSummary::changes(c.losses.last());
        EXPECT_TRUE(changes.contains(c.changes)) << changes.toStdString();
        // Leftover "%n", "%1" or "%2" would mean a placeholder went unfilled, and " -" would show
        // a count that wrapped negative.
        for (const QString& told : {heading, changes, LossSummary::message(c.losses), LossSummary::sentence(c.losses.last())})
            for (const char* wrong : {"%n", "%1", "%2", " -"})
                EXPECT_FALSE(told.contains(QLatin1String(wrong))) << told.toStdString();
    }
}

} // namespace
