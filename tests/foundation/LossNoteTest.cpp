#include "foundation/LossNote.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QDateTime kAt = QDateTime(QDate(2026, 12, 13), QTime(9, 40, 1, 250), Qt::UTC);

LossNote::Loss loss(const QString& what, qsizetype count = 2) { return {kAt, count, QStringLiteral("the disk is full"), what}; }

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The note keeps each quit's loss whole for the next launch: a later quit of the same session
// replaces its own line and no other, a line too long for the room left is cut, never split, and
// what is not the store's own file is neither read nor written.
TEST(LossNoteTest, EachLossIsReadBackAsNoted)
{
    enum class Start { Prepared, Missing, Link, Earlier, UsersText, UsersBinary };
    const struct {
        const char* name;
        Start start;
        // The session's quits, in order: each replaces its earlier line.
        QStringList quits;
        QList<LossNote::Loss> read;
    } cases[] = {
        {"one quit into the room taken beforehand", Start::Prepared, {QStringLiteral("liked wallpapers: 2 added")},
            {loss(QStringLiteral("liked wallpapers: 2 added"))}},
        {"no room taken: the file is made", Start::Missing, {QStringLiteral("3 other settings")},
            {loss(QStringLiteral("3 other settings"))}},
        {"a second quit replaces the longer line of the first", Start::Prepared,
            {QStringLiteral("playlists: 1 added (“Evening light”)"), QStringLiteral("1 other setting")},
            {loss(QStringLiteral("1 other setting"))}},
        {"an earlier session's loss stays before this one's", Start::Earlier, {QStringLiteral("b")},
            {loss(QStringLiteral("a")), loss(QStringLiteral("b"))}},
        {"tabs and line ends are spaces", Start::Prepared, {QStringLiteral("a\tb\nc")}, {loss(QStringLiteral("a b c"))}},
        {"a link is not written through", Start::Link, {QStringLiteral("x")}, {}},
        {"a text of the user's is neither read nor written", Start::UsersText, {QStringLiteral("x")}, {}},
        {"a file of the user's of the note's size is neither read nor written", Start::UsersBinary, {QStringLiteral("x")}, {}},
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
            qint64 earlier = -1;
            ASSERT_TRUE(LossNote::write(database, loss(QStringLiteral("a")), &earlier));
        }
        if (c.start == Start::Link) {
            QFile target(elsewhere);
            ASSERT_TRUE(target.open(QIODevice::WriteOnly));
            target.close();
            ASSERT_TRUE(QFile::link(elsewhere, note));
        }
        const bool users = c.start == Start::UsersText || c.start == Start::UsersBinary;
        QByteArray usersBytes = c.start == Start::UsersText ? QByteArray("2026-12-13T09:40:01Z is when I wrote this\n")
                                                            : QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(LossNote::kBytes - 8, '\0');
        if (users) {
            QFile file(note);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(usersBytes);
        }
        qint64 offset = -1;
        for (const QString& what : c.quits)
            EXPECT_EQ(LossNote::write(database, loss(what), &offset), c.start != Start::Link && !users);
        EXPECT_EQ(LossNote::read(database), c.read);
        LossNote::clear(database);
        if (users) {
            EXPECT_EQ(bytesOf(note), usersBytes) << "left as it was";
        } else if (c.start == Start::Link) {
            EXPECT_TRUE(bytesOf(elsewhere).isEmpty());
        } else if (c.start != Start::Missing) {
            EXPECT_EQ(QFileInfo(note).size(), LossNote::kBytes) << "the note keeps its room";
        }
    }
}

// The note never grows past its room: a loss too long for what is left is cut between two
// characters and marked; one with no room left at all is refused, and what was noted stays.
TEST(LossNoteTest, ALongLossIsCutToTheRoomLeft)
{
    const QTemporaryDir folder;
    const QString database = folder.filePath(QStringLiteral("standard.sqlite3"));
    LossNote::prepare(database);
    qint64 first = -1;
    ASSERT_TRUE(LossNote::write(database, loss(QString(LossNote::kBytes, u'é')), &first));
    const QList<LossNote::Loss> read = LossNote::read(database);
    ASSERT_EQ(read.size(), 1);
    EXPECT_TRUE(read.first().what.endsWith(QStringLiteral("é…")));
    EXPECT_LE(read.first().what.toUtf8().size(), LossNote::kBytes);
    qint64 second = -1;
    EXPECT_FALSE(LossNote::write(database, loss(QStringLiteral("more")), &second));
    EXPECT_EQ(LossNote::read(database), read);
    EXPECT_EQ(QFileInfo(database + QLatin1String(LossNote::kSuffix)).size(), LossNote::kBytes);

    // Taken back from this session's line on, then emptied: the room stays for a later loss.
    LossNote::clear(database, first);
    EXPECT_TRUE(LossNote::read(database).isEmpty());
    EXPECT_EQ(bytesOf(database + QLatin1String(LossNote::kSuffix)).count('\0'), LossNote::kBytes);
}

// What a loss names: each list the user knows by its noun, with what its records are called (one
// line each, isolated as every name in a sentence), and the rest as settings.
TEST(LossNoteTest, ALossIsDescribedInTheUsersWords)
{
    const QHash<QString, QString> nouns{{QStringLiteral("liked"), QStringLiteral("liked wallpapers")},
        {QStringLiteral("playlists"), QStringLiteral("playlists")}, {QStringLiteral("perDisplay"), QStringLiteral("displays' wallpapers")}};
    const auto row = [](const char* record) { return StoredRow{QStringLiteral("k"), 0, QByteArray(record)}; };
    const struct {
        const char* name;
        SettingsChange change;
        const char* words;
    } cases[] = {
        {"likes by title, unlikes counted",
            {{}, {{QStringLiteral("liked"), {{row(R"({"title":"Dunes"})"), row(R"({"title":"Rain"})")}, {QStringLiteral("x")}}}}},
            "liked wallpapers: 2 added or changed (“\u2068Dunes\u2069”, “\u2068Rain\u2069”), 1 removed"},
        {"the first five named, the rest counted",
            {{}, {{QStringLiteral("liked"), {{row(R"({"title":"1"})"), row("{}"), row(R"({"title":"2"})"), row(R"({"title":"3"})"),
                                                 row(R"({"title":"4"})"), row(R"({"title":"5"})"), row(R"({"title":"6"})")},
                                                {}}}}},
            "liked wallpapers: 7 added or changed (“\u20681\u2069”, “\u20682\u2069”, “\u20683\u2069”, “\u20684\u2069”, "
            "“\u20685\u2069”, 2 more)"},
        {"a playlist by name", {{}, {{QStringLiteral("playlists"), {{row(R"({"name":"Evening"})")}, {}}}}},
            "playlists: 1 added or changed (“\u2068Evening\u2069”)"},
        {"a record that does not read is counted", {{}, {{QStringLiteral("liked"), {{row("{cut")}, {}}}}},
            "liked wallpapers: 1 added or changed"},
        {"settings and an unnamed list", {{{QStringLiteral("a"), QByteArray("1")}, {QStringLiteral("b"), std::nullopt}},
                                             {{QStringLiteral("other"), {{row("{}")}, {}}}}},
            "3 settings"},
        {"one setting", {{{QStringLiteral("a"), QByteArray("1")}}, {}}, "1 setting"},
        {"a setting beside likes", {{{QStringLiteral("a"), QByteArray("1")}}, {{QStringLiteral("liked"), {{}, {QStringLiteral("x")}}}}},
            "liked wallpapers: 1 removed; 1 other setting"},
        {"10 likes are 10 likes", {{}, {{QStringLiteral("liked"), {QList<StoredRow>(10, row("{}")), {}}}}},
            "liked wallpapers: 10 added or changed"},
        {"50 displays' choices", {{}, {{QStringLiteral("perDisplay"), {QList<StoredRow>(50, row(R"({"key":1})")), {}}}}},
            "displays' wallpapers: 50 added or changed"},
        {"a title's controls and direction marks are left out, the title isolated",
            {{}, {{QStringLiteral("liked"), {{row("{\"title\":\"\u202eDunes\\u001b[31m at dusk\\u0007\"}")}, {}}}}},
            "liked wallpapers: 1 added or changed (“\u2068Dunes at dusk\u2069”)"},
        {"a title that shows nothing is not named", {{}, {{QStringLiteral("liked"), {{row("{\"title\":\"\\u001b\\u0007\"}")}, {}}}}},
            "liked wallpapers: 1 added or changed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LossNote::describe(c.change, nouns), QString::fromUtf8(c.words));
    }
}

} // namespace
