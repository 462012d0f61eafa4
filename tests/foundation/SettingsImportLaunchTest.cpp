#include "foundation/LegacyFileRead.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/SettingsChange.h"
#include "foundation/SettingsOpener.h"
#include "foundation/UserDefaults.h"

#include "support/Eventually.h"
#include "support/FileBytes.h"
#include "support/RawDatabase.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QSemaphore>
#include <QTest>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

namespace {

class SettingsImportLaunchTest : public ::testing::Test {
protected:
    QString folder() const { return Paths::configuration() + QStringLiteral("/Quorvelle"); }
    // Puts an earlier version's files, as the test data holds them, where the launch looks.
    void placeFixture(const QString& name, bool fresh = true) const
    {
        if (fresh)
            QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        const QDir fixture(TestPaths::dataFile(QStringLiteral("legacy-settings/") + name));
        for (const QString& file : fixture.entryList(QDir::Files))
            if (file.startsWith(QStringLiteral("standard.json")))
                QFile::copy(fixture.filePath(file), folder() + u'/' + file);
    }
    QStringList files() const { return QDir(folder()).entryList(QDir::Files); }
    // An earlier version's file that holds nothing but the liked list, its value `list`.
    void placeEarlierLiked(const QByteArray& list) const
    {
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        QFile file(folder() + QStringLiteral("/standard.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"liked":{"type":"data","value":")" + list.toBase64() + R"("}})");
        file.close();
        UserDefaults::setEarlierLists({{kList, {QStringLiteral("key"), QStringLiteral("liked wallpapers")}}});
    }
    // An earlier version's file of a setting and a list of three records, the list taken straight
    // into rows and the import committed on a worker, held there until `release` counts down.
    void placeUpgrade()
    {
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        const auto list = [](const QList<int>& keys) {
            QJsonArray records;
            for (const int key : keys)
                records.append(QJsonObject{{QStringLiteral("key"), key}});
            return QJsonObject{{QStringLiteral("type"), QStringLiteral("data")},
                {QStringLiteral("value"), QString::fromLatin1(QJsonDocument(records).toJson(QJsonDocument::Compact).toBase64())}};
        };
        QFile file(folder() + QStringLiteral("/standard.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{
                                     {kList, list({7, 8, 9})},
                                     {kOther, list({4, 5})},
                                     {QStringLiteral("appearance"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}, {QStringLiteral("value"), QStringLiteral("dusk")}}},
                                 })
                       .toJson());
        UserDefaults::setEarlierLists({{kList, {QStringLiteral("key"), QStringLiteral("liked wallpapers")}},
            {kOther, {QStringLiteral("key"), QStringLiteral("recent wallpapers")}}});
        UserDefaults::setImportInBackground(true);
        UserDefaults::setImportHold([this] { release_.acquire(); });
    }
    void TearDown() override
    {
        release_.release(100);
        UserDefaults::setImportHold({});
        UserDefaults::setImportInBackground(false);
        UserDefaults::setEarlierLists({});
    }
    QStringList storedKeys(const QString& path, const QString& list)
    {
        RawDatabase raw(path, SQLITE_OPEN_READONLY);
        QStringList keys;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(raw.handle(), "SELECT key FROM rows WHERE list = ? ORDER BY position", -1, &statement, nullptr);
        const QByteArray name = list.toUtf8();
        sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW)
            keys.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
        sqlite3_finalize(statement);
        return keys;
    }

    static inline const QString kList = QStringLiteral("liked");
    static inline const QString kOther = QStringLiteral("recent");
    QSemaphore release_;

    TempFolder temp_;
};

// The first launch takes the earlier settings in, journal and all where it belongs to its file,
// keeps the old files renamed beside the database, and says nothing unless something could not
// be imported; a later launch never imports again.
TEST_F(SettingsImportLaunchTest, TheFirstLaunchImportsTheEarlierSettingsOnce)
{
    struct Case {
        const char* fixture;
        bool hasExpected;
        bool tellsTrouble;
        QStringList kept;
    };
    const Case cases[] = {
        {"before-journal", true, false, {QStringLiteral("standard.json.imported")}},
        {"no-journal", false, false, {QStringLiteral("standard.json.imported")}},
        {"journal", true, false, {QStringLiteral("standard.json.imported"), QStringLiteral("standard.json.journal.imported")}},
        {"restored-older-file", false, true, {QStringLiteral("standard.json.imported"), QStringLiteral("standard.json.journal.imported")}},
        {"journal-without-file", false, true, {QStringLiteral("standard.json.journal.imported")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        placeFixture(QString::fromLatin1(c.fixture));
        LogCapture log;
        {
            UserDefaults defaults;
            EXPECT_FALSE(defaults.readTrouble());
            EXPECT_FALSE(defaults.awaitsFile());
            EXPECT_EQ(log.contains(QStringLiteral("Opening the settings: ")), c.tellsTrouble);
            // The user reads what was left out in Settings, naming the file, until they dismiss it.
            EXPECT_EQ(defaults.notice().contains(QStringLiteral("standard.json.journal")), c.tellsTrouble) << defaults.notice().toStdString();
            EXPECT_EQ(defaults.canDismissNotice(), c.tellsTrouble);
            for (const QString& kept : c.kept)
                EXPECT_TRUE(files().contains(kept)) << kept.toStdString();
            EXPECT_FALSE(files().contains(QStringLiteral("standard.json")));
            if (c.hasExpected) {
                const QJsonObject expected = QJsonDocument::fromJson(
                    readFile(TestPaths::dataFile(QStringLiteral("legacy-settings/%1/expected.json").arg(QString::fromLatin1(c.fixture)))))
                                                 .object();
                ASSERT_FALSE(expected.isEmpty());
                RawDatabase raw(defaults.filePath(), SQLITE_OPEN_READONLY);
                for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
                    if (it.key() == QStringLiteral("Quorvelle.journalSequence"))
                        continue; // the old journal's own bookkeeping
                    const QByteArray stored = raw.text(QStringLiteral("SELECT entry FROM entries WHERE key = '%1'").arg(QString(it.key()).replace(u'\'', QStringLiteral("''")))).toUtf8();
                    EXPECT_EQ(QJsonDocument::fromJson(stored).object(), it.value().toObject()) << it.key().toStdString();
                }
            }
            defaults.setString(QStringLiteral("afterwards"), QStringLiteral("kept"));
        }
        // An earlier file put back (a backup, say) is not taken in over what came since.
        placeFixture(QString::fromLatin1(c.fixture), false);
        UserDefaults next;
        EXPECT_EQ(next.string(QStringLiteral("afterwards")), QStringLiteral("kept"));
        EXPECT_EQ(next.notice().isEmpty(), !c.tellsTrouble) << "told until dismissed";
        next.dismissNotice();
        EXPECT_TRUE(next.notice().isEmpty());
    }
}

// A launch that ended once its import was committed, before the earlier file was renamed: the next
// launch renames it and imports nothing again. A file put back after that is left as it is.
TEST_F(SettingsImportLaunchTest, AnImportCommittedBeforeItsFileWasRenamedIsFinishedAtTheNextLaunch)
{
    placeFixture(QStringLiteral("no-journal"));
    const QString legacy = UserDefaults::legacyPathOf(QStringLiteral("standard"));
    {
        SettingsOpener::Opened opened = SettingsOpener::prepare(UserDefaults::databasePathOf(QStringLiteral("standard")), legacy, {});
        ASSERT_TRUE(opened.database && opened.import);
        ASSERT_EQ(SettingsOpener::commitImport(*opened.database, *opened.import), QString());
    }
    ASSERT_TRUE(files().contains(QStringLiteral("standard.json")));
    {
        const UserDefaults next;
        EXPECT_EQ(files().filter(QStringLiteral("standard.json")), QStringList{QStringLiteral("standard.json.imported")});
        EXPECT_TRUE(next.notice().isEmpty()) << next.notice().toStdString();
        EXPECT_TRUE(next.contains(SettingsOpener::kImportedKey));
    }
    placeFixture(QStringLiteral("no-journal"), false);
    QFile putBack(legacy);
    ASSERT_TRUE(putBack.open(QIODevice::ReadWrite));
    ASSERT_TRUE(putBack.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileModificationTime));
    putBack.close();
    const UserDefaults third;
    EXPECT_TRUE(files().contains(QStringLiteral("standard.json"))) << "a file put back is no import cut short";
    EXPECT_EQ(files().filter(QStringLiteral(".imported")), QStringList{QStringLiteral("standard.json.imported")});
}

// An earlier settings file that cannot be read yet (no free descriptor, something in its place) is
// never taken for none: nothing starts empty over it, the session's changes wait in the recovery
// database, and it is imported once it reads.
TEST_F(SettingsImportLaunchTest, AnEarlierFileThatCannotBeReadYetIsNotTakenForNone)
{
    placeFixture(QStringLiteral("journal"));
    const QString legacy = folder() + QStringLiteral("/standard.json");
    QFile::rename(legacy, legacy + QStringLiteral(".away"));
    QDir().mkdir(legacy);
    {
        UserDefaults defaults;
        EXPECT_TRUE(defaults.awaitsFile());
        defaults.setString(QStringLiteral("meanwhile"), QStringLiteral("kept"));
    }
    QDir().rmdir(legacy);
    QFile::rename(legacy + QStringLiteral(".away"), legacy);
    UserDefaults next;
    EXPECT_FALSE(next.awaitsFile());
    EXPECT_EQ(next.string(QStringLiteral("appearance")), QStringLiteral("dusk"));
    EXPECT_EQ(next.string(QStringLiteral("meanwhile")), QStringLiteral("kept"));
}

// An import committed on a worker is read at once: the earlier values, and the keys of the list it
// brings; the list's records are read once it is in. What the session changes meanwhile goes in
// after it and wins, whether the import ends while the session runs or the quit waits for it.
TEST_F(SettingsImportLaunchTest, AnImportOnAWorkerIsReadAtOnceAndWhatChangesMeanwhileGoesInAfterIt)
{
    for (const bool atTheQuit : {false, true}) {
        SCOPED_TRACE(atTheQuit ? "ended at the quit" : "ended while running");
        placeUpgrade();
        LogCapture log;
        auto defaults = std::make_unique<UserDefaults>();
        const QString path = defaults->filePath();
        ASSERT_TRUE(defaults->importsEarlierSettings());
        EXPECT_EQ(defaults->string(QStringLiteral("appearance")), QStringLiteral("dusk"));
        EXPECT_FALSE(defaults->contains(kList));
        QStringList listKeys = defaults->storedKeysReader(kList)().all();
        listKeys.sort();
        EXPECT_EQ(listKeys, (QStringList{QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")}));
        EXPECT_TRUE(defaults->storedKeysReader(QStringLiteral("other"))().isEmpty());
        QFuture<QStringList> records = QtConcurrent::run([read = defaults->storedArrayReader(kList)] {
            QStringList keys;
            read(1 << 20, [&keys](UserDefaults::StoredArray&& slice) {
                keys += slice.keys;
                return QByteArray();
            });
            return keys;
        });
        defaults->setString(QStringLiteral("appearance"), QStringLiteral("noon"));
        EXPECT_FALSE(defaults->changeRows(kOther, {{{QStringLiteral("3"), -kRowGap, QByteArray(R"({"key":3})")}}, {QStringLiteral("5")}}));
        EXPECT_EQ(defaults->string(QStringLiteral("appearance")), QStringLiteral("noon"));
        // A list changed meanwhile has its keys read with its change at once.
        listKeys = defaults->storedKeysReader(kOther)().all();
        listKeys.sort();
        EXPECT_EQ(listKeys, (QStringList{QStringLiteral("3"), QStringLiteral("4")}));
        EXPECT_TRUE(files().contains(QStringLiteral("standard.json"))) << "renamed only once imported";

        release_.release();
        if (atTheQuit)
            defaults.reset();
        else
            ASSERT_EVENTUALLY(!defaults->importsEarlierSettings(), kHungMs);
        EXPECT_EQ(records.result(), (QStringList{QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")}));
        EXPECT_TRUE(log.contains(QStringLiteral("Saved the changes made while the earlier settings were imported")));
        EXPECT_TRUE(files().contains(QStringLiteral("standard.json.imported")));
        EXPECT_EQ(storedKeys(path, kList), (QStringList{QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")}));
        EXPECT_EQ(storedKeys(path, kOther), (QStringList{QStringLiteral("3"), QStringLiteral("4")}));
        defaults.reset();
        EXPECT_EQ(UserDefaults().string(QStringLiteral("appearance")), QStringLiteral("noon"));
    }
}

// An import its worker could not commit costs nothing: the session goes on with what the
// recovery database keeps, as when the database does not open, and the import is made again
// when it is tried next, with the session's changes over it.
TEST_F(SettingsImportLaunchTest, AnImportItsWorkerCouldNotCommitIsMadeAgainWithTheSessionsChanges)
{
    placeUpgrade();
    std::unique_ptr<RawDatabase> writer;
    UserDefaults::setImportHold([this, &writer] {
        // Another writer holds the database past the import's wait for it.
        writer = std::make_unique<RawDatabase>(UserDefaults::databasePathOf(UserDefaults::kStandardDomain));
        writer->execute(QStringLiteral("BEGIN IMMEDIATE"));
        release_.release();
    });
    UserDefaults defaults;
    defaults.setString(QStringLiteral("meanwhile"), QStringLiteral("kept"));
    QStringList changed;
    QObject::connect(&defaults, &UserDefaults::valueChanged, [&changed](const QString& key) { changed.append(key); });
    ASSERT_EVENTUALLY(!defaults.importsEarlierSettings(), kHungMs);
    EXPECT_TRUE(defaults.awaitsFile());
    EXPECT_TRUE(changed.contains(QStringLiteral("appearance")) && changed.contains(kList)) << changed.join(u',').toStdString();
    EXPECT_EQ(defaults.string(QStringLiteral("meanwhile")), QStringLiteral("kept"));
    EXPECT_TRUE(files().contains(QStringLiteral("standard.json")));

    release_.acquire();
    writer.reset();
    ASSERT_EVENTUALLY(!defaults.awaitsFile(), kHungMs);
    EXPECT_EQ(defaults.string(QStringLiteral("appearance")), QStringLiteral("dusk"));
    EXPECT_EQ(defaults.string(QStringLiteral("meanwhile")), QStringLiteral("kept"));
    EXPECT_EQ(defaults.rows(kList).size(), 3);
    EXPECT_TRUE(files().contains(QStringLiteral("standard.json.imported")));
}

// An earlier settings file that is not the user's to read (a link, another user's file) is told
// of and left as it is, where it is, unmarked: once mended it is imported at a later launch, under
// what the user changed in between. One of root's is the user's: in the user's private folder
// only root or the user could have put it. Run by root, which alone can give a file away, as a
// user of its own.
TEST_F(SettingsImportLaunchTest, ARefusedEarlierFileStaysWhereItIsUntilItIsMended)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to root or to another user needs the superuser";
    constexpr uid_t kUser = 4242;
    constexpr uid_t kOtherUser = 65534;
    LegacyFileRead::setUser(kUser);
    const std::shared_ptr<void> asRoot(nullptr, [](void*) { LegacyFileRead::setUser(std::nullopt); });
    const auto owner = [](uid_t user) {
        return [user](const QString& path) { return ::chown(QFile::encodeName(path).constData(), user, user) == 0; };
    };
    const auto link = [this](const QString& path) {
        const QString target = folder() + QStringLiteral("/elsewhere.json");
        return QFile::rename(path, target) && QFile::link(target, path);
    };
    const auto unlink = [this](const QString& path) {
        return QFile::remove(path) && QFile::rename(folder() + QStringLiteral("/elsewhere.json"), path);
    };
    const struct {
        const char* name;
        std::function<bool(const QString&)> refuse;
        const char* why;
        std::function<bool(const QString&)> mend;
    } cases[] = {
        {"another user's file", owner(kOtherUser), "belongs to another user", owner(kUser)},
        {"a symbolic link", link, "is a symbolic link", unlink},
        {"root's file", owner(0), nullptr, {}},
    };
    const QByteArray earlier = R"({"appearance":{"type":"string","value":"dusk"},"volume":{"type":"double","value":0.25}})";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        const QString json = folder() + QStringLiteral("/standard.json");
        ASSERT_TRUE(writeBytes(json, earlier));
        ASSERT_TRUE(c.refuse(json));
        if (c.why) {
            const QString trouble = QStringLiteral("standard.json %1, so it was not imported").arg(QString::fromLatin1(c.why));
            for (const char* launch : {"first launch", "next launch, still refused"}) {
                SCOPED_TRACE(launch);
                UserDefaults defaults;
                EXPECT_FALSE(defaults.contains(QStringLiteral("appearance")));
                EXPECT_FALSE(defaults.contains(SettingsOpener::kImportedKey));
                EXPECT_EQ(defaults.notice().count(trouble), 1) << "told once: " << defaults.notice().toStdString();
                defaults.setDouble(QStringLiteral("volume"), 0.75);
            }
            EXPECT_EQ(files().filter(QStringLiteral("standard.json")), (QStringList{QStringLiteral("standard.json")}));
            EXPECT_EQ(readFile(json), earlier) << "neither moved nor written";
            ASSERT_TRUE(c.mend(json));
        }
        UserDefaults mended;
        EXPECT_EQ(mended.string(QStringLiteral("appearance")), QStringLiteral("dusk"));
        EXPECT_EQ(mended.doubleValue(QStringLiteral("volume")), c.why ? 0.75 : 0.25) << "what the user set since stays";
        EXPECT_TRUE(mended.contains(SettingsOpener::kImportedKey));
        EXPECT_EQ(files().filter(QStringLiteral("standard.json")), (QStringList{QStringLiteral("standard.json.imported")}));
    }
}

// An earlier liked list keeps every record it holds: a title or key holding a lone surrogate
// escape reads as the replacement character, and a list cut short in a record (a crash while
// it was written) keeps every whole record before the cut, the cut one as a row of its own; a
// record cut in half mid-list costs only itself, a stray quote before a record's brace none. The
// user reads, in their words, how many could not be read.
TEST_F(SettingsImportLaunchTest, AnEarlierListKeepsEveryRecordItHolds)
{
    constexpr int kLiked = 3000;
    constexpr int kOdd = 1234;
    const struct {
        const char* name;
        QByteArray oddTitle;
        QString titleRead;
        // Where the list's text is cut: in record kOdd's title, and there to the list's end or
        // the record's.
        bool cut = false;
        bool half = false;
        QString told;
        // What stands between the comma and record kOdd's brace.
        QByteArray before = {};
    } cases[] = {
        {"a lone high half", R"(a\ud800b)", QStringLiteral("a\uFFFDb"), false, false, {}},
        {"a lone low half", R"(a\udc00b)", QStringLiteral("a\uFFFDb"), false, false, {}},
        {"a whole pair", R"(a\ud83c\udf0ab)", QStringLiteral("a🌊b"), false, false, {}},
        {"cut in a record", "a title the crash cut", {}, true, false,
            QStringLiteral("Your liked wallpapers in the settings file standard.json break off before their end, so any after the "
                           "break are missing: 1 of them could not be read; the other 1234 were kept.")},
        {"a record cut in half", "a title half lost", {}, false, true,
            QStringLiteral("Your liked wallpapers in the settings file standard.json are damaged in places: 1 of them could not be "
                           "read; the other 2999 were kept.")},
        {"a stray quote before a record", "a title after a stray quote", QStringLiteral("a title after a stray quote"), false, false, {},
            "\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray list = "[";
        for (int key = 0; key < kLiked; ++key) {
            const QByteArray title = key == kOdd ? c.oddTitle : "Liked " + QByteArray::number(key);
            list += (key > 0 ? "," : "") + (key == kOdd ? c.before : QByteArray()) + ("{\"key\":" + QByteArray::number(key) + ",\"title\":\"" + title + "\"}");
        }
        list += "]";
        const qsizetype oddAt = list.indexOf(c.oddTitle);
        if (c.cut)
            list.truncate(oddAt + 7);
        if (c.half)
            list.remove(oddAt + 7, c.oddTitle.size() - 7 + 2);
        ASSERT_NO_FATAL_FAILURE(placeEarlierLiked(list));
        LogCapture log;
        UserDefaults defaults;
        const QStringList keys = storedKeys(defaults.filePath(), kList);
        ASSERT_EQ(keys.size(), c.cut ? kOdd + 1 : kLiked);
        for (int key = 0; key < keys.size(); ++key)
            ASSERT_EQ(keys.at(key), c.told.isEmpty() || key != kOdd ? QString::number(key) : QStringLiteral("unread-%1").arg(kOdd));
        RawDatabase raw(defaults.filePath(), SQLITE_OPEN_READONLY);
        const QString odd = raw.text(QStringLiteral("SELECT record FROM rows WHERE list = '%1' AND position = %2").arg(kList).arg(kOdd * kRowGap));
        if (!c.told.isEmpty()) {
            const qsizetype begin = oddAt - QByteArray("{\"key\":1234,\"title\":\"").size();
            EXPECT_EQ(odd.toUtf8(), list.mid(begin, oddAt + 7 - begin));
            EXPECT_TRUE(log.contains(QStringLiteral("Opening the settings: ")));
            EXPECT_TRUE(defaults.notice().contains(c.told)) << defaults.notice().toStdString();
            continue;
        }
        EXPECT_EQ(QJsonDocument::fromJson(odd.toUtf8()).object().value(QStringLiteral("title")).toString(), c.titleRead);
        EXPECT_FALSE(log.contains(QStringLiteral("Opening the settings: ")));
        EXPECT_TRUE(defaults.notice().isEmpty()) << defaults.notice().toStdString();
    }
}

// An earlier liked list is found past a byte order mark or a stray byte before it, and read from
// its first record where a stray byte stands in place of its bracket, every record kept; where no
// list of records reads from the value at all, the user is told so in the words of a damaged
// list, and the value stays as it was, the file kept.
TEST_F(SettingsImportLaunchTest, AnEarlierListIsFoundPastWhatStandsBeforeItAndOneThatCannotBeReadIsTold)
{
    const QByteArray list = R"([{"key":7},{"key":8},{"key":9}])";
    const struct {
        const char* name;
        QByteArray value;
        QStringList keys;
        QString told;
    } cases[] = {
        {"a byte order mark", "\xEF\xBB\xBF" + list, {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")}, {}},
        {"a stray byte", "\x01" + list, {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")}, {}},
        {"a stray byte in place of the bracket", "x" + list.mid(1), {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")}, {}},
        {"no list", "7, 8, 9", {},
            QStringLiteral("Your liked wallpapers in the settings file standard.json are damaged: none of them could be read. The file was "
                           "kept as %1/standard.json.imported.")
                .arg(folder())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(placeEarlierLiked(c.value));
        UserDefaults defaults;
        EXPECT_EQ(storedKeys(defaults.filePath(), kList), c.keys);
        EXPECT_EQ(files().filter(QStringLiteral("standard.json")), (QStringList{QStringLiteral("standard.json.imported")}));
        if (c.told.isEmpty()) {
            EXPECT_TRUE(defaults.notice().isEmpty()) << defaults.notice().toStdString();
            continue;
        }
        EXPECT_TRUE(defaults.notice().contains(c.told)) << defaults.notice().toStdString();
        EXPECT_EQ(defaults.data(kList), c.value);
    }
}

} // namespace
