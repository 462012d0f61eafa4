/*
 * Tests the import of an old settings file and the journal of changes beside it. Each case runs in
 * a fresh temporary folder, either copied from a checked-in case or written by the test. The
 * journal is built by `framed` from bare records. `readUnchanged` reads through
 * `LegacySettingsImport::read` and checks that reading altered neither file. Expected entries come
 * either from a settings document read whole (`entriesOf`) or from importing the "journal" case
 * with only its first records (`withFirstRecords`). Separate tests cover trouble messages, passing
 * failures, refused links and other users' files, and renaming imported files with `keepImported`.
 */
#include "foundation/JsonWriter.h"
#include "foundation/LegacyJournal.h"
#include "foundation/LegacyJournalReplay.h"
#include "foundation/LegacySettingsImport.h"
#include "foundation/StoredEntry.h"

#include "support/FileBytes.h"
#include "support/NoFreeDescriptors.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Entries = QList<std::pair<QString, QByteArray>>;

// Key of the liked list, the one entry that journal splices edit in these tests.
const QString kLiked = QStringLiteral("likedWallpapersModels");

QString fixture(const QString& name, const QString& file)
{
    return TestPaths::dataFile(QStringLiteral("legacy-settings/") + name + QLatin1Char('/') + file);
}

// The entries of a settings file written whole by the old store, as the import gives them.
Entries entriesOf(const QByteArray& json)
{
    Entries entries;
    // A document that does not parse gives an empty object here, so such input yields no entries
    // rather than failing.
    const QJsonObject members = QJsonDocument::fromJson(json).object();
    // QJsonObject iterates its keys in sorted order, so the expected entries come out sorted by
    // name.
    for (auto it = members.constBegin(); it != members.constEnd(); ++it)
        if (it.key() != QStringLiteral("Quorvelle.journalSequence"))
            entries.append({it.key(), JsonWriter::toBytes(it.value(), true)});
    return entries;
}

// Only the bare records are kept, without their framing, so a test can edit them and frame them
// again with `framed`.
QList<QByteArray> recordsOf(const QByteArray& journal) { return LegacyJournal::parse(journal).records; }

// Journal bytes for a list of records: each record is preceded by an 8-byte header.
QByteArray framed(const QList<QByteArray>& records)
{
    QByteArray bytes;
    for (const QByteArray& record : records) {
        // The header holds two words, the record's length and then its CRC-32, each written lowest
        // byte first. A 5-byte record therefore starts with 05 00 00 00 before its four CRC bytes.
        for (const quint32 word : {quint32(record.size()), LegacyJournal::crc32(record)})
            for (int shift = 0; shift < 32; shift += 8)
                bytes += char((word >> shift) & 0xff);
        bytes += record;
    }
    return bytes;
}

// All troubles on one line each, so a substring check can look across them and a failure prints
// them all.
QString joinedTroubles(const LegacySettings& settings) { return settings.troubles.join(u'\n'); }

// Every case in a test calls `fresh` first, so files left by one case are never seen by the next.
class LegacySettingsImportTest : public ::testing::Test {
protected:
    // Starting with a folder lets a test without cases use `file` at once.
    LegacySettingsImportTest() { fresh(); }

    // A new empty folder for the next case.
    void fresh()
    {
        // The old folder is released before a new one is made, so the next case never sees the
        // last case's files.
        temp_.reset();
        temp_.emplace();
    }
    QString file(const QString& name) const { return temp_->file(name); }
    QString json() const { return file(QStringLiteral("standard.json")); }
    // The journal's path is always the settings file's path with ".journal" appended; the import
    // is expected to find it there.
    QString journal() const { return json() + QStringLiteral(".journal"); }

    // The files of a checked-in case, copied into the test's folder.
    void copyCase(const QString& name)
    {
        // Only files the case holds are copied; "journal-without-file", for one, has no
        // standard.json.
        for (const QString& file : {QStringLiteral("standard.json"), QStringLiteral("standard.json.journal")})
            if (QFile::exists(fixture(name, file))) {
                // A failed ASSERT here returns from this helper only, not from the test that
                // called it.
                ASSERT_TRUE(QFile::copy(fixture(name, file), this->file(file)));
            }
    }

    // Reads and checks that reading wrote nothing.
    LegacySettings readUnchanged()
    {
        // Both files are captured before the read, so the comparisons after it show the read wrote
        // and created nothing.
        const QByteArray jsonBefore = readFile(json());
        const QByteArray journalBefore = readFile(journal());
        const std::optional<LegacySettings> settings = LegacySettingsImport::read(json());
        EXPECT_EQ(readFile(json()), jsonBefore);
        EXPECT_EQ(readFile(journal()), journalBefore);
        EXPECT_TRUE(settings.has_value());
        // The streamed message is evaluated only when the expectation fails, which is exactly when
        // `passingFailure` is set, so the dereference is reached only then.
        EXPECT_FALSE(settings && settings->passingFailure) << qPrintable(*settings->passingFailure);
        // An empty result stands in for a failed read, so the caller's own comparisons still run
        // and report.
        return settings.value_or(LegacySettings{});
    }

    // What the "journal" case imports with only its first `count` records.
    Entries withFirstRecords(qsizetype count)
    {
        // A separate folder, so the reference import never disturbs the files of the case being
        // checked.
        TempFolder other;
        const QString otherJson = other.file(QStringLiteral("standard.json"));
        EXPECT_TRUE(QFile::copy(fixture(QStringLiteral("journal"), QStringLiteral("standard.json")), otherJson));
        const QList<QByteArray> records = recordsOf(readFile(fixture(QStringLiteral("journal"), QStringLiteral("standard.json.journal"))));
        // Takes records 0 to count-1. A count of 0 gives an empty journal, and a count past the
        // end keeps every record.
        EXPECT_TRUE(writeBytes(otherJson + QStringLiteral(".journal"), framed(records.mid(0, count))));
        const std::optional<LegacySettings> settings = LegacySettingsImport::read(otherJson);
        // The reference must import cleanly, or it would not show what applying exactly `count`
        // records gives.
        EXPECT_TRUE(settings && settings->troubles.isEmpty());
        return settings ? settings->entries : Entries();
    }

    // Optional so that `fresh` can destroy one folder and make the next.
    std::optional<TempFolder> temp_;
};

// Files as the last two versions of the store left them, each read as that store read them,
// except where a journal does not belong to its file.
TEST_F(LegacySettingsImportTest, ImportsFilesWrittenByEarlierVersions)
{
    struct Case {
        const char* name;
        // The file whose entries are imported: the store's own reading of the case, or the file alone.
        const char* expected;
        // Substrings that must all appear in the single trouble; an empty list means no trouble at
        // all.
        QStringList troubleParts;
    };
    const Case cases[] = {
        {"before-journal", "expected.json", {}},
        {"no-journal", "expected.json", {}},
        {"journal", "expected.json", {}},
        {"restored-older-file", "expected.json",
            {QStringLiteral("6 changes in standard.json.journal could not be applied"), QStringLiteral("restored from an older copy"),
                QStringLiteral("standard.json.journal.imported")}},
        {"journal-without-file", nullptr,
            {QStringLiteral("standard.json.journal was found without its settings file"),
                QStringLiteral("standard.json.journal.imported")}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fresh();
        copyCase(QString::fromLatin1(test.name));
        const LegacySettings settings = readUnchanged();
        // With no settings file there is nothing to import: the journal alone gives no entries.
        EXPECT_EQ(settings.entries, test.expected ? entriesOf(readFile(fixture(QString::fromLatin1(test.name), QString::fromLatin1(test.expected)))) : Entries());
        // However many parts are expected, they belong to one trouble message.
        EXPECT_EQ(settings.troubles.size(), test.troubleParts.isEmpty() ? 0 : 1) << qPrintable(joinedTroubles(settings));
        for (const QString& part : test.troubleParts)
            EXPECT_TRUE(joinedTroubles(settings).contains(part)) << qPrintable(joinedTroubles(settings));
    }
}

TEST_F(LegacySettingsImportTest, ADamagedMiddleRecordStopsTheReplayThere)
{
    // The checked-in journal has 6 records. Its second is damaged, so only the first applies and
    // the other 5 are reported.
    copyCase(QStringLiteral("damaged-middle-record"));
    const LegacySettings settings = readUnchanged();
    EXPECT_EQ(settings.entries, withFirstRecords(1));
    ASSERT_EQ(settings.troubles.size(), 1);
    EXPECT_TRUE(settings.troubles.first().startsWith(QStringLiteral("5 changes in standard.json.journal could not be applied "
                                                                    "(change 2 of the journal is damaged)")))
        << qPrintable(settings.troubles.first());
}

// The journal's records changed as a disk, a backup or a crash changes them: each record that
// does not provably follow the file, and every one after it, is left out and told.
TEST_F(LegacySettingsImportTest, AppliesOnlyTheRecordsThatFollowTheFile)
{
    const QList<QByteArray> original = recordsOf(readFile(fixture(QStringLiteral("journal"), QStringLiteral("standard.json.journal"))));
    // The cases below index these 6 records; their sequence numbers are 3 to 8.
    ASSERT_EQ(original.size(), 6);
    // The file holds records up to 2; these are 3 to 8.
    const QByteArray heldByFile = "{\"seq\":2,\"key\":\"appearance\",\"entry\":{\"type\":\"string\",\"value\":\"stale\"}}";
    struct Case {
        const char* name;
        std::function<QByteArray()> journal;
        qsizetype applied;
        QString trouble;
    };
    // Returns a journal maker: it edits a fresh copy of the 6 records and frames them, so each
    // case starts from the unedited list.
    const auto records = [&original](std::function<void(QList<QByteArray>&)> change) {
        return [&original, change] {
            QList<QByteArray> changed = original;
            change(changed);
            return framed(changed);
        };
    };
    // Traces: removing index 2 (seq 5) leaves 3,4,6,7,8, so 2 apply and 3 are reported.
    // Duplicating index 1 gives 3,4,4,5,…, so 2 apply and 5 are reported. Swapping gives 3,5,…, so
    // 1 applies. Dropping the first leaves 4 first, which does not follow the file's 2, so none
    // apply. A prepended seq-2 record is already held by the file and is skipped without any
    // trouble.
    const Case cases[] = {
        {"whole", records([](QList<QByteArray>&) {}), 6, {}},
        {"records the file holds are skipped", records([&](QList<QByteArray>& list) { list.prepend(heldByFile); }), 6, {}},
        {"a record dropped", records([](QList<QByteArray>& list) { list.removeAt(2); }), 2,
            QStringLiteral("3 changes in standard.json.journal could not be applied (change number 6 does not follow number 4)")},
        {"a record twice", records([](QList<QByteArray>& list) { list.insert(1, list.at(1)); }), 2,
            QStringLiteral("5 changes in standard.json.journal could not be applied (change number 4 does not follow number 4)")},
        {"two records swapped", records([](QList<QByteArray>& list) { list.swapItemsAt(1, 2); }), 1,
            QStringLiteral("(change number 5 does not follow number 3)")},
        {"the first record past the file's next", records([](QList<QByteArray>& list) { list.removeFirst(); }), 0,
            QStringLiteral("5 changes in standard.json.journal could not be applied (they do not follow on from the settings file")},
        {"bad content framed as a whole record", records([](QList<QByteArray>& list) { list[3] = "{\"seq\":6,\"key\":"; }), 3,
            QStringLiteral("3 changes in standard.json.journal could not be applied (change 4 of the journal cannot be read)")},
        {"an inserted element that is no JSON",
            records([](QList<QByteArray>& list) { list[0] = "{\"seq\":3,\"key\":\"likedWallpapersModels\",\"splices\":[[0,0,[\"{\"]]]}"; }),
            0, QStringLiteral("(change 1 of the journal cannot be read)")},
        {"a splice past the list's end",
            records([](QList<QByteArray>& list) { list[2] = "{\"seq\":5,\"key\":\"likedWallpapersModels\",\"splices\":[[99,1,[]]]}"; }),
            2, QStringLiteral("4 changes in standard.json.journal could not be applied (change number 5 does not fit the list "
                              "\"likedWallpapersModels\")")},
        {"a splice on a value that is no list",
            records([](QList<QByteArray>& list) { list[2] = "{\"seq\":5,\"key\":\"appearance\",\"splices\":[[0,0,[]]]}"; }), 2,
            QStringLiteral("(change number 5 does not fit the list \"appearance\")")},
        {"the last record cut short", [&original] { return framed(original).chopped(5); }, 5,
            QStringLiteral("The changes in standard.json.journal from its change 6 on could not be applied (the journal breaks off "
                           "there)")},
        {"a bit flipped in a length", [&original] {
             // Corrupts a length word in the header, so framing and reading break off there.
             QByteArray bytes = framed(original);
             // The offset skips two headers and two records, then 1 more byte. That reaches the
             // second byte of the third record's length word, and XOR 0x10 there moves the length
             // by 4096. The journal then breaks off from change 3.
             bytes[8 + original.at(0).size() + 8 + original.at(1).size() + 1] ^= 0x10;
             return bytes;
         },
            2, QStringLiteral("from its change 3 on could not be applied (the journal breaks off there)")},
        {"a bit flipped in a record", [&original] {
             QByteArray bytes = framed(original);
             // The offset lands 20 bytes into the third record's content. The length stays intact,
             // but the CRC no longer matches, so change 3 is reported as damaged rather than as a
             // break.
             bytes[8 + original.at(0).size() + 8 + original.at(1).size() + 8 + 20] ^= 0x01;
             return bytes;
         },
            2, QStringLiteral("4 changes in standard.json.journal could not be applied (change 3 of the journal is damaged)")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fresh();
        copyCase(QStringLiteral("journal"));
        // Replaces the copied journal with this case's version; the settings file stays as checked
        // in.
        ASSERT_TRUE(writeBytes(journal(), test.journal()));
        const LegacySettings settings = readUnchanged();
        // The reference is the unedited journal cut to the number of records expected to apply.
        EXPECT_EQ(settings.entries, withFirstRecords(test.applied));
        if (test.trouble.isEmpty()) {
            EXPECT_TRUE(settings.troubles.isEmpty()) << qPrintable(joinedTroubles(settings));
        } else {
            // Every failure in these cases is expected to be told as exactly one trouble.
            EXPECT_TRUE(settings.troubles.size() == 1 && settings.troubles.first().contains(test.trouble))
                << qPrintable(joinedTroubles(settings));
        }
    }
}

// A lone surrogate escape ("\ud800"), valid JSON though a reader may refuse it, costs nothing: a
// setting holding one reads, and so does a list, with the journal's changes to it applied. A
// lone high half, which the reader refuses, reads as the replacement character; a lone low one
// stays as it was, as the last release read it (the list's move into rows mends it).
TEST_F(LegacySettingsImportTest, ALoneSurrogateEscapeCostsNothing)
{
    const struct {
        const char* name;
        QByteArray title;
        QString reads;
    } cases[] = {
        {"a lone high half", R"(a\ud800)", QStringLiteral("a\uFFFD")},
        {"a lone low half", R"(a\udc00)", QStringLiteral("a") + QChar(0xDC00)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        // Two list elements; the second element's title carries the lone surrogate escape.
        const QByteArray list = R"([{"key":1,"title":"one"},{"key":2,"title":")" + c.title + R"("}])";
        // The same escape appears both in a plain string setting and inside the base64 data of the
        // liked list.
        ASSERT_TRUE(writeBytes(json(), R"({"appearance":{"type":"string","value":")" + c.title + R"("},"likedWallpapersModels":)"
                                           R"({"type":"data","value":")" + list.toBase64() + R"("}})"));
        // One record that inserts {"key":3} at index 0 of the liked list, so the replay has to
        // parse the list holding the escape.
        ASSERT_TRUE(writeBytes(journal(), framed({R"({"seq":1,"key":"likedWallpapersModels","splices":[[0,0,["{\"key\":3}"]]]})"})));
        const LegacySettings settings = readUnchanged();
        EXPECT_TRUE(settings.troubles.isEmpty()) << qPrintable(joinedTroubles(settings));
        ASSERT_EQ(settings.entries.size(), 2);
        // Entries come in key order, so "appearance" is first and the liked list second.
        EXPECT_EQ(QJsonDocument::fromJson(settings.entries.at(0).second).object().value(QStringLiteral("value")).toString(), c.reads);
        QByteArray liked = settings.entries.at(1).second;
        // `takeData` takes a non-const array, so it works on a copy of the entry.
        const std::optional<QByteArray> data = StoredEntry::takeData(liked);
        ASSERT_TRUE(data);
        const QJsonArray records = QJsonDocument::fromJson(*data).array();
        // Three elements: the inserted one, followed by the file's two.
        ASSERT_EQ(records.size(), 3);
        EXPECT_EQ(records.at(0).toObject().value(QStringLiteral("key")).toInt(), 3);
        // The element with the escape moved from index 1 to index 2 because of the insert.
        EXPECT_EQ(records.at(2).toObject().value(QStringLiteral("title")).toString(), c.reads);
    }
}

// Numbers at the end of the range a file or a journal may carry are compared, never overflowed:
// nothing can follow the largest number.
TEST(LegacyJournalReplayTest, NumbersAtTheEndOfTheRangeStopTheReplay)
{
    // The largest qint64; checks here must compare against it, since adding one to it overflows.
    constexpr qint64 kLast = std::numeric_limits<qint64>::max();
    const auto record = [](qint64 sequence) -> QByteArray {
        return "{\"seq\":" + QByteArray::number(sequence) + R"(,"key":"appearance","entry":{"type":"string","value":"x"}})";
    };
    struct Case {
        const char* name;
        qint64 fileSequence;
        QList<QByteArray> records;
        qsizetype applied;
        const char* stoppedBecause;
    };
    const Case cases[] = {
        {"the file at the largest number", kLast, {record(kLast)}, 0, ""},
        {"a journal up to the largest number, then one more", kLast - 1, {record(kLast), record(kLast)}, 1,
            "change number 9223372036854775807 does not follow number 9223372036854775807"},
        {"the smallest number after the file's", 0, {record(std::numeric_limits<qint64>::min())}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMap<QString, QByteArray> entries;
        // The replay runs on an empty entry map; only the applied count and the stop reason are
        // checked.
        const LegacyJournalReplay replay = LegacyJournalReplay::run(entries, c.fileSequence, c.records);
        EXPECT_EQ(replay.applied, c.applied);
        EXPECT_EQ(replay.stoppedBecause, QString::fromLatin1(c.stoppedBecause));
    }
}

// A link in a file's place, or another user's file (planted in a folder others could write to),
// is neither followed, read nor written: nothing of it is imported, and the trouble names it.
TEST_F(LegacySettingsImportTest, LinksAndOtherUsersFilesAreNeitherReadNorWritten)
{
    struct Case {
        const char* name;
        bool journalOnly;
        bool link;
        const char* trouble;
    };
    const Case cases[] = {
        {"the journal a link", true, true, "standard.json.journal is a symbolic link, so its changes were not applied"},
        {"the settings file a link", false, true, "standard.json is a symbolic link, so it was not imported"},
        {"the journal another user's", true, false, "standard.json.journal belongs to another user, so its changes were not applied"},
        {"the settings file another user's", false, false, "standard.json belongs to another user, so it was not imported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Giving a file to another owner needs root, so those two cases are skipped for other
        // users.
        if (!c.link && ::geteuid() != 0)
            continue; // only root can give a file to another user
        fresh();
        copyCase(QStringLiteral("journal"));
        const QString refused = c.journalOnly ? journal() : json();
        const QString target = file(QStringLiteral("elsewhere"));
        if (c.link) {
            // The real file moves to "elsewhere" and a symbolic link to it takes its place.
            ASSERT_TRUE(QFile::rename(refused, target));
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(refused).constData()), 0);
        } else {
            // The other user's case keeps a copy at the target, so the last check compares against
            // unchanged bytes.
            ASSERT_TRUE(QFile::copy(refused, target));
            // `chown` changes the owner away from the user running the test.
            ASSERT_EQ(::chown(QFile::encodeName(refused).constData(), 65534, 65534), 0);
        }
        const QByteArray targetBytes = readFile(target);

        const LegacySettings settings = readUnchanged();
        // A refused journal leaves the settings file to import alone; a refused settings file
        // gives nothing.
        EXPECT_EQ(settings.entries, c.journalOnly ? entriesOf(readFile(json())) : Entries());
        ASSERT_FALSE(settings.troubles.isEmpty());
        EXPECT_TRUE(settings.troubles.first().startsWith(QString::fromLatin1(c.trouble))) << qPrintable(settings.troubles.first());

        QString failure;
        // Even refused files are set aside. In the link case the link itself is renamed rather
        // than followed, which the two checks after this confirm.
        ASSERT_TRUE(LegacySettingsImport::keepImported(json(), &failure)) << qPrintable(failure);
        EXPECT_EQ(QFileInfo(refused + QStringLiteral(".imported")).isSymLink(), c.link);
        EXPECT_EQ(readFile(target), targetBytes);
    }
}

// A file that no longer parses as a whole gives every entry that still reads; entries this
// version cannot read are kept as they stand.
TEST_F(LegacySettingsImportTest, KeepsWhatADamagedFileStillHolds)
{
    const QByteArray whole = readFile(fixture(QStringLiteral("journal"), QStringLiteral("standard.json")));
    const QByteArray volume = "\"volume\":{\"type\":\"double\",\"value\":0.25}";
    // Guards the `replace` below: if this text were absent, the "garbled" file would be the whole
    // file.
    ASSERT_TRUE(whole.contains(volume));
    // Removes the named keys from a list of entries; used for keys the damaged file could not
    // give.
    const auto without = [](Entries entries, const QStringList& keys) {
        entries.removeIf([&keys](const auto& entry) { return keys.contains(entry.first); });
        return entries;
    };
    struct Case {
        const char* name;
        QByteArray file;
        bool withJournal;
        std::function<Entries()> expected;
        QStringList troubleParts;
    };
    const Case cases[] = {
        {"a garbled entry", QByteArray(whole).replace(volume, "\"volume\":{\"type\":\"double\",\"value\":0.2#5}"), true,
            [&] { return without(withFirstRecords(6), {QStringLiteral("volume")}); },
            {QStringLiteral("Your settings file standard.json is damaged"), QStringLiteral("the settings \"volume\" could not be read."),
                QStringLiteral("standard.json.imported")}},
        {"cut short: the journal's place in it is lost", whole.left(whole.indexOf("\"ownVideos\"") + 30), true,
            [&] { return without(entriesOf(whole), {QStringLiteral("ownVideos"), QStringLiteral("playlistInterval"),
                QStringLiteral("recentSearches"), QStringLiteral("volume")}); },
            {QStringLiteral("the settings \"ownVideos\" could not be read, and the settings after them are missing"),
                QStringLiteral("6 changes in standard.json.journal could not be applied (the damaged settings file no longer says "
                               "which of them it holds)")}},
        {"empty", QByteArray(), false, [] { return Entries(); }, {QStringLiteral("nothing in it could be read")}},
        {"entries of unknown types and bad values",
            "{\"a\":{\"type\":\"colour\",\"value\":\"red\"},\"b\":{\"type\":\"integer\",\"value\":\"x\"},\"c\":7}", false,
            [] {
                return Entries{{QStringLiteral("a"), "{\"type\":\"colour\",\"value\":\"red\"}"},
                    {QStringLiteral("b"), "{\"type\":\"integer\",\"value\":\"x\"}"}, {QStringLiteral("c"), "7"}};
            },
            {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fresh();
        // Each case writes its own file bytes; the journal is added only where the case asks for
        // it.
        ASSERT_TRUE(writeBytes(json(), test.file));
        if (test.withJournal) {
            ASSERT_TRUE(QFile::copy(fixture(QStringLiteral("journal"), QStringLiteral("standard.json.journal")), journal()));
        }
        const LegacySettings settings = readUnchanged();
        EXPECT_EQ(settings.entries, test.expected());
        for (const QString& part : test.troubleParts)
            EXPECT_TRUE(joinedTroubles(settings).contains(part)) << qPrintable(joinedTroubles(settings));
        // Without expected parts, the read must report no trouble at all.
        if (test.troubleParts.isEmpty()) {
            EXPECT_TRUE(settings.troubles.isEmpty()) << qPrintable(joinedTroubles(settings));
        }
    }
}

// A file that cannot be read now is not taken for no file: the caller is told to try again.
TEST_F(LegacySettingsImportTest, TellsAPassingFailureApartFromNothingThere)
{
    // Held across `arrange` and `undo` so the descriptors stay taken until undo resets it.
    std::optional<NoFreeDescriptors> noneFree;
    struct Case {
        const char* name;
        std::function<bool()> arrange;
        std::function<void()> undo;
        const char* reason;
    };
    // `arrange` returns false when the situation cannot be made, as for root, whom permissions do
    // not stop.
    const Case cases[] = {
        {"no free file descriptor", [&] { return noneFree.emplace().holds(); }, [&] { noneFree.reset(); },
            "standard.json cannot be read: "},
        {"no right to read it", [&] { return QFile::setPermissions(json(), {}) && ::geteuid() != 0; },
            [&] { QFile::setPermissions(json(), QFile::ReadOwner | QFile::WriteOwner); }, "standard.json cannot be read: "},
        {"a folder in the file's place", [&] { return QFile::remove(json()) && QDir().mkdir(json()); }, [] {}, "it is not a file"},
        {"a pipe in the journal's place", [&] { return ::mkfifo(QFile::encodeName(journal()).constData(), 0600) == 0; }, [] {},
            "standard.json.journal cannot be read: it is not a file"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fresh();
        copyCase(QStringLiteral("no-journal"));
        if (!test.arrange()) {
            // Undo runs even when arranging failed partway, so a half-made state does not reach
            // the next case.
            test.undo();
            continue; // root reads whatever the mode says
        }
        const std::optional<LegacySettings> settings = LegacySettingsImport::read(json());
        // Undone before the assertions, because an ASSERT returning early would otherwise leave
        // descriptors taken or the file unreadable.
        test.undo();
        ASSERT_TRUE(settings.has_value());
        ASSERT_TRUE(settings->passingFailure.has_value());
        EXPECT_TRUE(settings->passingFailure->contains(QString::fromLatin1(test.reason))) << qPrintable(*settings->passingFailure);
        EXPECT_TRUE(settings->entries.isEmpty());
    }
    fresh();
    // An empty folder is "nothing there": no value at all, unlike a passing failure.
    EXPECT_FALSE(LegacySettingsImport::read(json()).has_value());
    // An empty journal alone holds nothing to tell.
    ASSERT_TRUE(writeBytes(journal(), {}));
    // An empty journal alone gives an empty result, not nothing, and no trouble.
    const std::optional<LegacySettings> emptyJournal = LegacySettingsImport::read(json());
    ASSERT_TRUE(emptyJournal.has_value());
    EXPECT_TRUE(emptyJournal->entries.isEmpty() && emptyJournal->troubles.isEmpty() && !emptyJournal->passingFailure);
}

TEST_F(LegacySettingsImportTest, KeepsTheImportedFilesUnderNamesNotTaken)
{
    struct Case {
        const char* name;
        QStringList present;
        QStringList takenNames;
        QStringList keptAs;
    };
    const Case cases[] = {
        {"file and journal", {QStringLiteral("standard.json"), QStringLiteral("standard.json.journal")}, {},
            {QStringLiteral("standard.json.imported"), QStringLiteral("standard.json.journal.imported")}},
        {"a name already taken", {QStringLiteral("standard.json")},
            {QStringLiteral("standard.json.imported"), QStringLiteral("standard.json.imported-2")}, {QStringLiteral("standard.json.imported-3")}},
        {"a journal alone", {QStringLiteral("standard.json.journal")}, {}, {QStringLiteral("standard.json.journal.imported")}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fresh();
        // Each file holds its own name, so the checks can tell which file ended up under which
        // name.
        for (const QString& name : test.present + test.takenNames)
            ASSERT_TRUE(writeBytes(file(name), name.toUtf8()));
        QString failure;
        ASSERT_TRUE(LegacySettingsImport::keepImported(json(), &failure)) << qPrintable(failure);
        // `present` and `keptAs` pair up by index: the file at index i should now be under
        // keptAs[i].
        for (qsizetype index = 0; index < test.present.size(); ++index) {
            EXPECT_FALSE(QFile::exists(file(test.present.at(index))));
            EXPECT_EQ(readFile(file(test.keptAs.at(index))), test.present.at(index).toUtf8());
        }
        // Names already taken keep their own contents; the import goes to the next free suffix,
        // here "-3".
        for (const QString& name : test.takenNames)
            EXPECT_EQ(readFile(file(name)), name.toUtf8());
    }
}

// A long library in the same format: its list is copied straight into its entry and the
// journal's splices are made on its elements.
TEST_F(LegacySettingsImportTest, ImportsALongLibraryWithItsJournal)
{
    // Each element is about 698 bytes (660 title characters plus its fields), so the list is about
    // 54 MB of JSON.
    constexpr int kLikedCount = 78'036;
    const auto element = [](int number) -> QByteArray {
        return "{\"id\":" + QByteArray::number(number) + ",\"key\":\"w" + QByteArray::number(number) + "\",\"title\":\""
            + QByteArray(660, 'w') + "\"}";
    };
    QList<QByteArray> list;
    list.reserve(kLikedCount + 100);
    // Numbers go down, so a newly liked element is prepended, as the journal's splices at index 0
    // do.
    for (int number = kLikedCount; number >= 1; --number)
        list.append(element(number));
    const QByteArray listJson = '[' + list.join(',') + ']';
    // The file's sequence is 40, so the journal records run from 41.
    ASSERT_TRUE(writeBytes(json(),
        "{\"appearance\":{\"type\":\"string\",\"value\":\"dark\"},\"" + kLiked.toUtf8() + "\":{\"type\":\"data\",\"value\":\""
            + listJson.toBase64() + "\"},\"Quorvelle.journalSequence\":{\"type\":\"integer\",\"value\":40}}"));
    // Likes and unlikes as the store journaled them, and a setting.
    QList<QByteArray> records;
    // Of the 150 changes, every third (change % 3 == 2) removes an element and the other 100
    // prepend one. `list` is edited alongside, so it ends as the expected result.
    for (int change = 0; change < 150; ++change) {
        const qint64 sequence = 41 + change;
        const QByteArray head = "{\"seq\":" + QByteArray::number(sequence) + ",\"key\":\"" + kLiked.toUtf8() + "\",\"splices\":";
        if (change % 3 == 2) {
            // A spread of removal positions. For change 2 the list holds 78,038 elements, so the
            // element at 1954 goes.
            const qsizetype at = (change * 977) % list.size();
            list.removeAt(at);
            records.append(head + "[[" + QByteArray::number(at) + ",1,[]]]}");
        } else {
            list.prepend(element(kLikedCount + change + 1));
            // The inserted element is written as a JSON string inside the splice's array of new
            // elements.
            records.append(head + "[[0,0," + JsonWriter::toBytes(QJsonArray{QString::fromUtf8(list.first())}) + "]]}");
        }
    }
    // A plain setting change last (seq 191), so the replay must also reach past all the splices.
    records.append("{\"seq\":191,\"key\":\"appearance\",\"entry\":{\"type\":\"string\",\"value\":\"light\"}}");
    ASSERT_TRUE(writeBytes(journal(), framed(records)));

    const LegacySettings settings = readUnchanged();
    EXPECT_TRUE(settings.troubles.isEmpty()) << qPrintable(joinedTroubles(settings));
    ASSERT_EQ(settings.entries.size(), 2);
    EXPECT_EQ(settings.entries.at(0), std::pair(QStringLiteral("appearance"), QByteArray("{\"type\":\"string\",\"value\":\"light\"}")));
    EXPECT_EQ(settings.entries.at(1).first, kLiked);
    const QByteArray joined = '[' + list.join(',') + ']';
    // EXPECT_TRUE rather than EXPECT_EQ, so a failure does not print two entries of tens of
    // megabytes.
    EXPECT_TRUE(settings.entries.at(1).second == "{\"type\":\"data\",\"value\":\"" + joined.toBase64() + "\"}");
}

} // namespace
