#include "foundation/JsonReader.h"
#include "foundation/JsonWriter.h"
#include "foundation/LossNote.h"
#include "foundation/LossSummary.h"
#include "foundation/TakenRoom.h"
#include "support/FileBytes.h"
#include "support/FullFileSystem.h"

#include "WriteEnd.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QDateTime kAt = QDateTime(QDate(2026, 12, 13), QTime(9, 40, 1, 250), Qt::UTC);
using Of = LossRecord::Of;

LossRecord loss(const QString& session, QList<LossRecord::Kind> kinds, const QString& reason = QStringLiteral("the disk is full"))
{
    LossRecord record;
    record.at = kAt;
    record.reasons = {reason};
    record.kinds = std::move(kinds);
    record.session = session;
    return record;
}

LossRecord::Kind liked(qsizetype put, qsizetype removed = 0, QStringList names = {})
{
    return {Of::List, QStringLiteral("liked wallpapers"), put, removed, std::move(names)};
}

LossRecord::Kind settings(qsizetype count) { return {Of::Settings, {}, count, 0, {}}; }

// Each of a kind's counts over `records`.
std::pair<qsizetype, qsizetype> counted(const QList<LossRecord>& records, Of of, const QString& noun = {})
{
    std::pair<qsizetype, qsizetype> sum;
    for (const LossRecord& record : records)
        for (const LossRecord::Kind& kind : record.kinds)
            if (kind.of == of && kind.noun == noun) {
                sum.first += kind.put;
                sum.second += kind.removed;
            }
    return sum;
}

// The note keeps each session's loss as a record for later launches: a later note of the same
// session replaces its own record and no other, and what is not the store's own file is neither
// read nor written.
TEST(LossNoteTest, EachLossIsReadBackAsNoted)
{
    enum class Start { Prepared, Missing, Link, Earlier };
    const LossRecord a = loss(QStringLiteral("A"), {liked(2, 1, {QStringLiteral("Dunes"), QStringLiteral("Rain")})});
    const LossRecord b = loss(QStringLiteral("B"), {settings(3)});
    const LossRecord b2 = loss(QStringLiteral("B"), {liked(1), settings(4)}, QStringLiteral("your disk quota is used up"));
    const struct {
        const char* name;
        Start start;
        // The session's notes, in order: each replaces its earlier record.
        QList<LossRecord> notes;
        QList<LossRecord> read;
    } cases[] = {
        {"one note into the room taken beforehand", Start::Prepared, {b}, {b}},
        {"no room taken: the file is made", Start::Missing, {b}, {b}},
        {"a second note replaces the session's first", Start::Prepared, {b, b2}, {b2}},
        {"an earlier session's loss stays before this one's", Start::Earlier, {b, b2}, {a, b2}},
        {"a link is not written through", Start::Link, {b}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QTemporaryDir folder;
        const QString database = folder.filePath(QStringLiteral("standard.sqlite3"));
        const QString note = database + QLatin1String(LossNote::kSuffix);
        const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
        if (c.start == Start::Prepared || c.start == Start::Earlier)
            LossNote::prepare(database);
        if (c.start == Start::Earlier) {
            ASSERT_TRUE(LossNote::write(database, a));
        }
        if (c.start == Start::Link) {
            ASSERT_TRUE(writeBytes(elsewhere, {}));
            ASSERT_TRUE(QFile::link(elsewhere, note));
        }
        for (const LossRecord& noted : c.notes)
            EXPECT_EQ(LossNote::write(database, noted), c.start != Start::Link);
        EXPECT_EQ(LossNote::read(database), c.read);
        if (c.start == Start::Link) {
            EXPECT_TRUE(readFile(elsewhere).isEmpty());
        } else {
            EXPECT_EQ(QFileInfo(note).size(), LossNote::kBytes) << "the note keeps its room";
            EXPECT_TRUE(readFile(note).startsWith("{")) << "a record, not words";
        }
    }
}

// Ten sessions in a row each lose many changes with long names into one note: none is refused,
// every change of every kind stays counted, the names going first and then the earlier
// sessions' records merging into one, and the note never grows past its room. The last
// session's own record stays apart: its save takes back only it, and a dismissal of the
// earlier ones leaves only it.
TEST(LossNoteTest, NoLossIsRefusedForWantOfRoom)
{
    const QTemporaryDir folder;
    const QString database = folder.filePath(QStringLiteral("standard.sqlite3"));
    LossNote::prepare(database);
    const QString longTitle = QString(300, u'é');
    qsizetype likes = 0;
    qsizetype unlikes = 0;
    qsizetype values = 0;
    for (int session = 0; session < 10; ++session) {
        SCOPED_TRACE(session);
        QList<LossRecord::Kind> kinds{liked(40 + session, session, {longTitle, longTitle, longTitle})};
        for (int list = 0; list < 6; ++list)
            kinds.append({Of::List, QStringLiteral("list number %1 with a long noun of its own").arg(list), 1, 1,
                {longTitle + QString::number(session)}});
        kinds.append(settings(session + 1));
        LossRecord lost = loss(QStringLiteral("session %1").arg(session), kinds, QStringLiteral("reason %1 ").arg(session) + longTitle);
        lost.bound();
        ASSERT_TRUE(LossNote::write(database, lost)) << "refused";
        likes += 40 + session;
        unlikes += session;
        values += session + 1;
        const QList<LossRecord> read = LossNote::read(database);
        qsizetype times = 0;
        for (const LossRecord& record : read)
            times += record.times;
        EXPECT_EQ(times, session + 1);
        EXPECT_EQ(counted(read, Of::List, QStringLiteral("liked wallpapers")), std::make_pair(likes, unlikes));
        EXPECT_EQ(counted(read, Of::Settings), std::make_pair(values, qsizetype(0)));
        for (int list = 0; list < 6; ++list)
            EXPECT_EQ(counted(read, Of::List, QStringLiteral("list number %1 with a long noun of its own").arg(list)),
                std::make_pair(qsizetype(session + 1), qsizetype(session + 1)));
        ASSERT_FALSE(read.isEmpty());
        EXPECT_EQ(read.last().session, lost.session) << "the session's own record stays apart";
        EXPECT_EQ(QFileInfo(database + QLatin1String(LossNote::kSuffix)).size(), LossNote::kBytes);
    }
    EXPECT_GT(LossNote::read(database).first().times, 1) << "merged";

    LossNote::keepOnly(database, QStringLiteral("session 9"));
    ASSERT_EQ(LossNote::read(database).size(), 1);
    EXPECT_EQ(LossNote::read(database).first().session, QStringLiteral("session 9"));
    LossNote::withdraw(database, QStringLiteral("session 9"));
    EXPECT_TRUE(LossNote::read(database).isEmpty());
    EXPECT_EQ(readFile(database + QLatin1String(LossNote::kSuffix)).count('\0'), LossNote::kBytes) << "its room kept, zeros";
}

// A note an earlier version wrote, one sentence a loss, is read as records: its counts by kind,
// its names without their controls, a line it cut for room counted whole by the line's count,
// words of no known shape as that many other changes. The next loss writes it again as records,
// counting the same.
TEST(LossNoteTest, AnEarlierVersionsNoteIsStillRead)
{
    const struct {
        const char* name;
        QByteArray line;
        QList<LossRecord::Kind> kinds;
    } cases[] = {
        {"a list and other settings", "2026-12-13T09:40:01.250Z\t4\tthe disk is full\tliked wallpapers: 2 added or changed (“Dunes”, “Rain”), 1 removed; 1 other setting",
            {liked(2, 1, {QStringLiteral("Dunes"), QStringLiteral("Rain")}), settings(1)}},
        {"raw names, their controls left out", "2026-12-13T09:40:01.250Z\t1\tthe disk is full\tplaylists: 1 added or changed (“Evil\u202Eevol\x1b[31m\x07”)",
            {{Of::List, QStringLiteral("playlists"), 1, 0, {QStringLiteral("Evilevol")}}}},
        {"a sentence cut for room: the rest counted", "2026-12-13T09:40:01.250Z\t9\tthe disk is full\trecent wallpapers: 3 added or changed (“A”, “B”, “C…",
            {{Of::List, QStringLiteral("recent wallpapers"), 3, 0, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C…")}},
                {Of::Unknown, {}, 6, 0, {}}}},
        {"words of no known shape", "2026-12-13T09:40:01.250Z\t2\tthe disk is full\tsomething else", {{Of::Unknown, {}, 2, 0, {}}}},
        {"a title that reads as a kind of its own counts nothing past the line's count",
            "2026-12-13T09:40:01.250Z\t1\tthe disk is full\tplaylists: 1 added or changed (“”; playlists: 9 added or changed”)",
            {{Of::List, QStringLiteral("playlists"), 1, 0, {}}}},
        {"a name holding the words' separators is one name",
            "2026-12-13T09:40:01.250Z\t3\tthe disk is full\tliked wallpapers: 2 added or changed (“A; 1 other setting”, “B”); 1 other setting",
            {liked(2, 0, {QStringLiteral("A; 1 other setting"), QStringLiteral("B")}), settings(1)}},
        {"counts past belief are read as the most a count holds",
            "2026-12-13T09:40:01.250Z\t9223372036854775807\tthe disk is full\tliked wallpapers: 99999999999999999999 added or changed",
            {liked(LossRecord::kMostCounted)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QTemporaryDir folder;
        const QString database = folder.filePath(QStringLiteral("standard.sqlite3"));
        QByteArray bytes = c.line + '\n';
        ASSERT_TRUE(writeBytes(database + QLatin1String(LossNote::kSuffix), bytes + QByteArray(LossNote::kBytes - bytes.size(), '\0')));
        const QList<LossRecord> read = LossNote::read(database);
        ASSERT_EQ(read.size(), 1);
        EXPECT_EQ(read.first().at, kAt);
        EXPECT_EQ(read.first().reasons, QStringList{QStringLiteral("the disk is full")});
        EXPECT_EQ(read.first().kinds, c.kinds);
        EXPECT_LE(read.first().count(), LossRecord::kMostCounted);

        ASSERT_TRUE(LossNote::write(database, loss(QStringLiteral("now"), {settings(1)})));
        const QList<LossRecord> again = LossNote::read(database);
        ASSERT_EQ(again.size(), 2);
        EXPECT_EQ(again.first().kinds, c.kinds) << "written again as a record";
        EXPECT_TRUE(readFile(database + QLatin1String(LossNote::kSuffix)).startsWith("{"));
    }
}

// What a loss counts: each list the user knows by its noun, with what its first records are
// called (one line, shortened), and the rest as settings. A title counts as one name whatever it
// holds.
TEST(LossNoteTest, ALossIsCountedAsTheUserMadeIt)
{
    const QHash<QString, QString> nouns{{QStringLiteral("liked"), QStringLiteral("liked wallpapers")},
        {QStringLiteral("playlists"), QStringLiteral("playlists")}};
    const auto row = [](const QByteArray& record) { return StoredRow{QStringLiteral("k"), 0, record}; };
    // What a change sets and removes, as the table writes it.
    struct Made {
        QHash<QString, std::optional<QByteArray>> entries;
        QHash<QString, SettingsChange::ListChange> lists;
    };
    const struct {
        const char* name;
        Made made;
        QList<LossRecord::Kind> kinds;
    } cases[] = {
        {"likes by title, unlikes counted",
            {{}, {{QStringLiteral("liked"), {{row(R"({"title":"Dunes"})"), row(R"({"title":"Rain"})")}, {QStringLiteral("x")}}}}},
            {liked(2, 1, {QStringLiteral("Dunes"), QStringLiteral("Rain")})}},
        {"the first three named, the rest counted",
            {{}, {{QStringLiteral("liked"), {{row(R"({"title":"1"})"), row("{}"), row(R"({"title":"2"})"), row(R"({"title":"3"})"),
                                                 row(R"({"title":"4"})")},
                                                {}}}}},
            {liked(5, 0, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")})}},
        {"a playlist by name, settings and an unnamed list",
            {{{QStringLiteral("a"), QByteArray("1")}, {QStringLiteral("b"), std::nullopt}},
                {{QStringLiteral("playlists"), {{row(R"({"name":"Evening"})")}, {}}}, {QStringLiteral("other"), {{row("{}")}, {}}}}},
            {{Of::List, QStringLiteral("playlists"), 1, 0, {QStringLiteral("Evening")}}, settings(3)}},
        {"a title of quotes, semicolons and a closing mark is one name",
            {{}, {{QStringLiteral("liked"), {{row(R"({"title":"A”; 5 settings; “B"})"), row(R"({"title":"x"})")}, {}}}}},
            {liked(2, 0, {QStringLiteral("A”; 5 settings; “B"), QStringLiteral("x")})}},
        {"a title's controls and direction marks are left out, a long one shortened",
            {{}, {{QStringLiteral("liked"), {{row("{\"title\":\"\u202eDunes\\u001b[31m at dusk\\u0007\"}"),
                                                  row("{\"title\":\"" + QByteArray(300, 'W') + "\"}")},
                                                 {}}}}},
            {liked(2, 0, {QStringLiteral("Dunes at dusk"), QString(LossRecord::kNameGraphemes, u'W') + QStringLiteral("…")})}},
        {"a title that shows nothing is not named", {{}, {{QStringLiteral("liked"), {{row("{\"title\":\"\\u001b\\u0007\"}")}, {}}}}},
            {liked(1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsChange change;
        change.entries = c.made.entries;
        change.lists = c.made.lists;
        const LossRecord record = LossRecord::of(change, nouns, QStringLiteral("the disk is full"), kAt);
        EXPECT_EQ(record.kinds, c.kinds);
        // And read back as it was written.
        const QTemporaryDir folder;
        const QString database = folder.filePath(QStringLiteral("standard.sqlite3"));
        ASSERT_TRUE(LossNote::write(database, record));
        EXPECT_EQ(LossNote::read(database), QList<LossRecord>{record});
    }
}

// Each kind's count over `records`, and the lines counted unread.
qsizetype unreadIn(const QList<LossRecord>& records) { return counted(records, Of::Unread).first; }

// Every name a record keeps is within its byte bound, however long it came.
void expectNamesBound(const QList<LossRecord>& records)
{
    for (const LossRecord& record : records)
        for (const LossRecord::Kind& kind : record.kinds)
            for (const QString& name : kind.names)
                EXPECT_LE(name.toUtf8().size(), LossRecord::kNameBytes) << name.toStdString();
}

// `records` without the time of the damage they count, which is the note's own.
QList<LossRecord> timeless(QList<LossRecord> records)
{
    for (LossRecord& record : records)
        if (record.kinds.size() == 1 && record.kinds.first().of == Of::Unread)
            record.at = {};
    return records;
}

QByteArray lineOf(const LossRecord& record) { return JsonWriter::toBytes(record.toJson()) + '\n'; }

// A name of many characters, each of many bytes: a family of four.
QString longName(int characters)
{
    QString name;
    for (int at = 0; at < characters; ++at)
        name += QStringLiteral("👩‍👩‍👧‍👦");
    return name;
}

// A note damaged by hand, by an earlier version's write in place cut short, or by an end while an
// earlier version took its room (emptied, cut short), is still the store's whatever its bytes,
// its first byte too: what reads is told, each line that does not is counted as a loss that
// could not be read, a later loss is noted in it, and it is written anew, damage told as a record.
// Counts past belief are read as the most a count holds and add up no further; a name past its
// bound is kept shortened. What is past the note's bound (a line of a megabyte) is no note: left
// as found.
TEST(LossNoteTest, ADamagedNoteIsToldAndWrittenAnew)
{
    const QByteArray a = lineOf(loss(QStringLiteral("A"), {liked(2)}));
    const QByteArray b = lineOf(loss(QStringLiteral("B"), {liked(3)}));
    QByteArray zeroed = a;
    zeroed.replace(10, 30, QByteArray(30, '\0'));
    QByteArray huge = lineOf(loss(QStringLiteral("H"), {liked(1)}));
    huge.replace("\"put\":1", "\"put\":9223372036854775807");
    huge.replace("\"times\":1", "\"times\":9223372036854775807");
    QByteArray negative = a;
    negative.replace("\"put\":2", "\"put\":-3");
    const QByteArray named = lineOf(loss(QStringLiteral("N"), {liked(1, 0, {longName(40), QString(600, u'é')})}));
    QByteArray firstByte = a;
    firstByte[0] = 'X';
    ASSERT_LT(a.size(), 191) << "a note cut short at 191 bytes holds one whole record";
    const struct {
        const char* name;
        QByteArray bytes;
        // Read as the store's own note, and what it tells: likes and lines unread.
        bool note;
        qsizetype likes;
        qsizetype unread;
        // Zeros after it to the note's size, as every version wrote it.
        bool padded = true;
    } cases[] = {
        {"half a record, the note's only line", a.left(a.size() / 2), true, 0, 1},
        {"half a record before a whole one", a.left(a.size() / 2) + '\n' + b, true, 3, 1},
        {"a whole record, then half of one", a + b.left(b.size() / 2), true, 2, 1},
        {"bad JSON first", "{\"at\": oops}\n" + b, true, 3, 1},
        {"zeros over a record", zeroed + b, true, 3, 1},
        {"zeros over a line's end, then a whole record", QByteArray(40, '\0') + b, true, 3, 1},
        {"a count past belief", huge, true, LossRecord::kMostCounted, 0},
        {"a count below zero", negative + b, true, 3, 1},
        {"names past their bound", named, true, 1, 0},
        {"a line of a megabyte", "{\"at\":\"" + QByteArray(1 << 20, 'x') + "\"}\n", false, 0, 0},
        {"its first byte damaged", firstByte + b, true, 3, 1},
        {"cut short at 191 bytes", QByteArray(a + b).left(191), true, 2, 1, false},
        {"emptied", {}, true, 0, 0, false},
        {"a text of the user's under its name", "Notes for tomorrow\n", true, 0, 1, false},
        {"a picture of the note's size", QByteArray("\x89PNG\r\n\x1a\n", 8), true, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QTemporaryDir folder;
        const QString database = folder.filePath(QStringLiteral("standard.sqlite3"));
        const QString note = database + QLatin1String(LossNote::kSuffix);
        LossNote::prepare(database);
        ASSERT_TRUE(writeBytes(note, c.bytes + QByteArray(c.padded ? std::max<qsizetype>(LossNote::kBytes - c.bytes.size(), 0) : 0, '\0')));
        const QByteArray found = readFile(note);
        const QList<LossRecord> read = LossNote::read(database);
        EXPECT_EQ(counted(read, Of::List, QStringLiteral("liked wallpapers")).first, c.likes);
        EXPECT_EQ(unreadIn(read), c.unread);
        expectNamesBound(read);
        const QString told = LossSummary::message(read);
        EXPECT_FALSE(told.contains(QStringLiteral("%n")) || told.contains(u'-')) << told.toStdString();
        if (c.unread > 0) {
            EXPECT_TRUE(told.contains(QStringLiteral("could not be read"))) << told.toStdString();
        }

        const LossRecord later = loss(QStringLiteral("later"), {settings(1)});
        const bool noted = LossNote::write(database, later);
        EXPECT_EQ(noted, c.note) << "a later loss is noted";
        if (!c.note) {
            EXPECT_EQ(readFile(note), found) << "left as found";
            EXPECT_TRUE(read.isEmpty());
            continue;
        }
        if (!noted)
            continue;
        const QList<LossRecord> again = LossNote::read(database);
        ASSERT_FALSE(again.isEmpty());
        EXPECT_EQ(again.last(), later);
        EXPECT_EQ(counted(again, Of::List, QStringLiteral("liked wallpapers")).first, c.likes) << "still told";
        EXPECT_EQ(unreadIn(again), c.unread) << "the damage still told, once";
        for (const QByteArray& line : readFile(note).split('\n'))
            EXPECT_TRUE(line.count('\0') == line.size() || line.startsWith("{\"at\"")) << "written anew: " << line.toStdString();
        EXPECT_EQ(QFileInfo(note).size(), LossNote::kBytes) << "written anew whole";
    }
}

// What a line of the note tells a version before runs were merged: the members it reads, of the
// types it reads them as. It passes over members it does not know.
void expectReadAsEarlierVersionsRead(const QByteArray& line)
{
    const JsonReader reader = JsonReader::parse(line);
    EXPECT_NO_THROW({
        reader.requiredDate("at");
        reader.requiredInt64("times");
        reader.required<QStringList>("reasons");
        reader.optionalString("session");
        reader.optionalString("run");
        reader.field("kinds").forEach([](const JsonReader& kind) { kind.requiredString("of"); });
    }) << line.toStdString();
}

// A note whose earlier records fill it merges them into one to take a new loss: every change and
// every end stays counted, the new loss stays apart, and the merged record names the runs it holds,
// the latest ones where the note has no room for all of them, and reads as earlier versions read
// a record.
TEST(LossNoteTest, EarlierRecordsMergeToMakeRoom)
{
    // Three such records do not fit in the note; two do.
    const auto noun = [](int list) { return QStringLiteral("list number %1 with a long noun of its own, longer still").arg(list); };
    QList<LossRecord::Kind> kinds;
    for (int list = 0; list < 11; ++list)
        kinds.append({Of::List, noun(list), 1, 1, {}});
    for (const int earlier : {5, 60}) {
        SCOPED_TRACE(earlier);
        const QTemporaryDir folder;
        const QString database = folder.filePath(QStringLiteral("standard.sqlite3"));
        LossNote::prepare(database);
        QStringList runs;
        for (int session = 0; session < earlier; ++session) {
            LossRecord lost = loss(QStringLiteral("session %1").arg(session), kinds, QStringLiteral("reason %1 ").arg(session) + QString(150, u'r'));
            lost.runs = {QUuid::createUuid().toString(QUuid::WithoutBraces)};
            runs += lost.runs;
            ASSERT_TRUE(LossNote::write(database, lost));
        }
        const LossRecord now = loss(QStringLiteral("now"), kinds, QString(190, u'n'));
        ASSERT_TRUE(LossNote::write(database, now));
        const QList<LossRecord> read = LossNote::read(database);
        ASSERT_EQ(read.size(), 2) << "the earlier records merged into one";
        const LossRecord& merged = read.first();
        EXPECT_EQ(merged.times, earlier);
        EXPECT_TRUE(merged.session.isEmpty()) << "of no one session";
        ASSERT_FALSE(merged.runs.isEmpty());
        EXPECT_EQ(merged.runs, runs.mid(runs.size() - merged.runs.size())) << "the latest runs";
        EXPECT_EQ(merged.runs.size() == earlier, earlier == 5) << "the runs that fit";
        EXPECT_EQ(read.last(), now);
        for (int list = 0; list < 11; ++list)
            EXPECT_EQ(counted(read, Of::List, noun(list)), std::make_pair(qsizetype(earlier + 1), qsizetype(earlier + 1)));
        for (const QByteArray& line : readFile(database + QLatin1String(LossNote::kSuffix)).split('\n'))
            if (line.startsWith('{'))
                expectReadAsEarlierVersionsRead(line);
    }
}

// Counts past belief add up to the most a count holds, never past it: merged, joined, or told
// together.
TEST(LossNoteTest, CountsAddUpNoFurtherThanTheMost)
{
    LossRecord most = loss(QStringLiteral("A"), {liked(LossRecord::kMostCounted, LossRecord::kMostCounted), settings(LossRecord::kMostCounted)});
    most.times = LossRecord::kMostCounted;
    LossRecord merged = most;
    merged.merge(most);
    LossRecord joined = most;
    joined.join(most);
    for (const LossRecord& record : {merged, joined}) {
        EXPECT_EQ(record.times, LossRecord::kMostCounted);
        EXPECT_EQ(record.count(), LossRecord::kMostCounted);
        for (const LossRecord::Kind& kind : record.kinds)
            EXPECT_LE(kind.count(), LossRecord::kMostCounted);
    }
    const QString told = LossSummary::message({most, merged, joined}) + LossSummary::changes(merged);
    EXPECT_FALSE(told.contains(QStringLiteral("%n")) || told.contains(u'-')) << told.toStdString();
    EXPECT_TRUE(told.contains(QLocale().toString(qlonglong(LossRecord::kMostCounted)))) << told.toStdString();
}

// A loss long enough that two of them fill more than half the note's room, so that a write cut
// halfway through it ends inside one of them.
LossRecord longLoss(const QString& session, char16_t letter)
{
    const QStringList names{QString(60, u'a'), QString(60, u'b'), QString(60, u'c')};
    QList<LossRecord::Kind> kinds;
    for (int list = 0; list < 8; ++list)
        kinds.append({Of::List, QStringLiteral("list %1").arg(list), 3, 1, names});
    LossRecord record = loss(session, kinds, QString(150, letter));
    record.bound();
    return record;
}

const QList<WriteEnd::Kind> kEnds{WriteEnd::Kind::Kill, WriteEnd::Kind::KillHalfway, WriteEnd::Kind::PowerCut, WriteEnd::Kind::PowerCutKeepingNames};

QString spareOf(const QString& database) { return database + QLatin1String(LossNote::kSpareSuffix); }

// Whatever an end left under the rooms' making names is gone once the note was written again.
void expectNoLeftovers(const QString& database)
{
    for (const QString& room : {QString(database + QLatin1String(LossNote::kSuffix)), spareOf(database)})
        EXPECT_FALSE(QFileInfo::exists(TakenRoom::makingPath(room))) << "left under the making name of " << room.toStdString();
}

// A kill, a kill in the middle of a write, or a power cut at any step of a change of the note
// (noting a loss, taking one back, dismissing the earlier ones, writing a damaged note anew,
// noting with no spare room, beside a spare an end emptied, cut short or damaged, noting on a
// file system that cannot swap two names, or give a file a second name either) leaves it as it
// was or as it was to be, never torn: read whole, nothing told that was not noted. The next loss
// is noted, through a spare that has its room again, and nothing is left under a making name.
TEST(LossNoteTest, NoEndLeavesTheNoteTorn)
{
    const LossRecord a = longLoss(QStringLiteral("A"), u'x');
    const LossRecord b = longLoss(QStringLiteral("B"), u'y');
    ASSERT_GT(lineOf(a).size() + lineOf(b).size(), LossNote::kBytes / 2) << "a write cut halfway ends inside a record";
    enum class Start { Earlier, Both, NoSpare, Damaged, SpareEmptied, SpareCutShort, SpareDamaged };
    const auto noteB = [&b](const QString& db) { LossNote::write(db, b); };
    const struct {
        const char* name;
        Start start;
        std::function<void(const QString&)> change;
    } cases[] = {
        {"a loss noted beside an earlier one", Start::Earlier, noteB},
        {"a loss taken back", Start::Both, [](const QString& db) { LossNote::withdraw(db, QStringLiteral("B")); }},
        {"the earlier losses dismissed", Start::Both, [](const QString& db) { LossNote::keepOnly(db, QStringLiteral("B")); }},
        {"a damaged note written anew", Start::Damaged, [](const QString& db) { LossNote::settle(db, {}); }},
        {"a note with no spare room", Start::NoSpare, noteB},
        {"a spare an end emptied", Start::SpareEmptied, noteB},
        {"a spare cut short", Start::SpareCutShort, noteB},
        {"a spare damaged in its first byte", Start::SpareDamaged, noteB},
        {"a loss noted where names cannot be swapped", Start::Earlier, [&b](const QString& db) {
             WriteEnd::setSwapsRefused(true);
             LossNote::write(db, b);
             WriteEnd::setSwapsRefused(false);
         }},
        {"the earlier losses dismissed where names can neither be swapped nor linked", Start::Both, [](const QString& db) {
             WriteEnd::setSwapsRefused(true);
             WriteEnd::setLinksRefused(true);
             LossNote::keepOnly(db, QStringLiteral("B"));
             WriteEnd::setSwapsRefused(false);
             WriteEnd::setLinksRefused(false);
         }},
    };
    const auto startIn = [&](const QString& database, Start start) {
        LossNote::prepare(database);
        ASSERT_TRUE(LossNote::write(database, a));
        if (start == Start::Both) {
            ASSERT_TRUE(LossNote::write(database, b));
        }
        if (start == Start::NoSpare) {
            ASSERT_TRUE(QFile::remove(spareOf(database)));
        }
        if (start == Start::SpareEmptied || start == Start::SpareCutShort || start == Start::SpareDamaged) {
            const QByteArray spare = readFile(spareOf(database));
            ASSERT_TRUE(writeBytes(spareOf(database),
                start == Start::SpareEmptied ? QByteArray() : start == Start::SpareCutShort ? lineOf(a).left(191) : 'X' + spare.mid(1)));
        }
        if (start == Start::Damaged) {
            QFile note(database + QLatin1String(LossNote::kSuffix));
            ASSERT_TRUE(note.open(QIODevice::ReadWrite));
            ASSERT_TRUE(note.seek(lineOf(a).size()));
            note.write(lineOf(b).left(700));
        }
    };
    for (const auto& c : cases) {
        // What the change leaves when nothing ends it.
        const QTemporaryDir control;
        const QString controlDatabase = control.filePath(QStringLiteral("standard.sqlite3"));
        startIn(controlDatabase, c.start);
        const QList<LossRecord> before = timeless(LossNote::read(controlDatabase));
        c.change(controlDatabase);
        const QList<LossRecord> after = timeless(LossNote::read(controlDatabase));
        // A damaged note reads the same written anew.
        ASSERT_TRUE(c.start == Start::Damaged || before != after) << c.name;
        for (const WriteEnd::Kind end : kEnds) {
            bool ended = true;
            for (qint64 step = 1; ended; ++step) {
                SCOPED_TRACE(testing::Message() << c.name << ", ended at step " << step << " by " << int(end));
                const QTemporaryDir folder;
                const QString database = folder.filePath(QStringLiteral("standard.sqlite3"));
                startIn(database, c.start);
                {
                    WriteEnd ending(database + QLatin1String(LossNote::kSuffix), step, end);
                    c.change(database);
                    ended = ending.ended();
                }
                const QList<LossRecord> found = timeless(LossNote::read(database));
                EXPECT_TRUE(found == before || found == after) << "torn: " << LossSummary::message(found).toStdString();
                const LossRecord next = loss(QStringLiteral("next"), {settings(1)});
                ASSERT_TRUE(LossNote::write(database, next)) << "the next loss is noted";
                EXPECT_EQ(LossNote::read(database).last(), next);
                EXPECT_EQ(QFileInfo(spareOf(database)).size(), LossNote::kBytes) << "the spare has its room";
                expectNoLeftovers(database);
            }
        }
    }
}

// On a file system that cannot swap two names, with the disk full, the spare keeps its room
// through every rewrite of a row of them, so that none is written in place: an end (a kill, one
// halfway through a write, a power cut) at any step of any of them leaves the note as it was or
// as it was to be (a loss once dismissed is never told again), and the changes after one that
// was made end as they would have.
TEST(LossNoteTest, ARefusedSwapOnAFullDiskKeepsTheSpare)
{
    const LossRecord a = longLoss(QStringLiteral("A"), u'x');
    const LossRecord b = longLoss(QStringLiteral("B"), u'y');
    const LossRecord c = longLoss(QStringLiteral("C"), u'z');
    const std::function<void(const QString&)> changes[] = {
        [&b](const QString& db) { LossNote::write(db, b); },
        [](const QString& db) { LossNote::keepOnly(db, QStringLiteral("B")); },
        [&c](const QString& db) { LossNote::write(db, c); },
        [](const QString& db) { LossNote::keepOnly(db, {}); },
        [&a](const QString& db) { LossNote::write(db, a); },
    };
    const qsizetype count = std::size(changes);
    // The note with a's loss in its room, taken while there was room, on a disk now full where
    // names cannot be swapped; the changes before `first` made.
    const auto startOn = [&](FullFileSystem& disk, qsizetype first) {
        const QString database = disk.path() + QStringLiteral("/standard.sqlite3");
        LossNote::prepare(database);
        EXPECT_TRUE(LossNote::write(database, a));
        disk.fill();
        for (qsizetype change = 0; change < first; ++change)
            changes[change](database);
        return database;
    };
    for (qsizetype cut = 0; cut < count; ++cut) {
        WriteEnd::setSwapsRefused(true);
        const auto allowing = qScopeGuard([] { WriteEnd::setSwapsRefused(false); });
        QList<LossRecord> before;
        QList<LossRecord> after;
        QList<LossRecord> last;
        {
            FullFileSystem disk;
            if (!disk.isTmpfs())
                GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
            const QString database = startOn(disk, cut);
            before = LossNote::read(database);
            changes[cut](database);
            after = LossNote::read(database);
            for (qsizetype change = cut + 1; change < count; ++change)
                changes[change](database);
            last = LossNote::read(database);
        }
        ASSERT_NE(before, after) << "change " << cut;
        for (const WriteEnd::Kind end : kEnds) {
            bool ended = true;
            for (qint64 step = 1; ended; ++step) {
                SCOPED_TRACE(testing::Message() << "change " << cut << " ended at step " << step << " by " << int(end));
                FullFileSystem disk;
                const QString database = startOn(disk, cut);
                {
                    WriteEnd ending(database + QLatin1String(LossNote::kSuffix), step, end);
                    changes[cut](database);
                    ended = ending.ended();
                }
                const QList<LossRecord> found = LossNote::read(database);
                EXPECT_TRUE(found == before || found == after) << "torn: " << LossSummary::message(found).toStdString();
                for (qsizetype change = cut + 1; change < count; ++change)
                    changes[change](database);
                if (found == after) {
                    EXPECT_EQ(LossNote::read(database), last) << LossSummary::message(LossNote::read(database)).toStdString();
                }
                EXPECT_EQ(QFileInfo(spareOf(database)).size(), LossNote::kBytes) << "the spare kept its room";
                expectNoLeftovers(database);
            }
        }
    }
}

} // namespace
