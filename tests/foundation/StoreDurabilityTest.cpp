// The stored library survives the ends a process meets: a stream of likes in a helper process
// (helpers/LikeStream.cpp), ended by kill -9 after a chosen number of likes were logged saved, or
// by a power cut (support/PowerCutVfs) right after a chosen write, also of a stream of likes,
// playlist edits and displays' choices long enough for its log to be copied into the file on a
// worker. The next launch finds every change the log called saved, and opens the database whole,
// without a damaged copy.
#include "foundation/JsonWriter.h"
#include "library/LikedWallpapersService.h"
#include "support/PowerCutVfs.h"
#include "support/SampleLikedWallpaper.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <random>

#include <csignal>

namespace {

// Generous: the helper runs under the sanitizers beside other builds; no case waits this long.
constexpr int kWaitMs = 120'000;
constexpr int kLikes = 40;
// Steps of a mixed stream (a like, a playlist edit and a display's choice each): enough for its
// log to pass the length at which it is copied into the file on a worker.
constexpr int kMixedSteps = 150;
constexpr qint64 kLogBound = 4 << 20;
// Cut points over a mixed stream: spread over all its writes, and over the writes into the file
// alone (its log's copies), taken over several streams.
constexpr int kMixedCuts = 170;
constexpr int kDatabaseCuts = 50;
constexpr int kMixedStreams = 4;
// Steps of a stream whose log starts over several times, and one write in this many of each kind
// is an end.
constexpr int kRestartingSteps = 500;
constexpr int kEndEvery = 150;

// What the launch after the end found.
struct Found {
    QStringList troubles;
    // What the user is told, and the files kept aside or left by a salvage.
    QStringList notices;
    QStringList left;
    QSet<QString> liked;
    QSet<QString> playlist;
    QHash<QString, qint64> displays;
    qsizetype likedCount = -1;
    QString quickCheck;
};

// What a mixed stream logged saved.
struct MixedSaved {
    QSet<QString> likes;
    QSet<QString> playlist;
    // The last key each display's choice was saved with.
    QHash<QString, qint64> displays;
    qsizetype count() const { return likes.size() + playlist.size() + displays.size(); }
};

// A snapshot a stream took: what it had logged saved by then, on which thread and after which
// kind of write.
struct Snapshot {
    MixedSaved saved;
    QString thread;
    QString kind;
};

// What a stream said: its snapshots in the order taken.
struct StreamSaid {
    QStringList taken;
    QHash<QString, Snapshot> snapshots;
    // The lines that did not belong to a snapshot or a saved change.
    QStringList other;
};

class StoreDurabilityTest : public ::testing::Test {
protected:
    enum class Input { Closed, Open };

    // The helper with the settings in this test's folder, started and seen running. It stays
    // after its stream until its input is closed.
    std::unique_ptr<QProcess> start(const QStringList& arguments, Input input = Input::Closed, const QString& slot = {}) const
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            environment.insert(QString::fromLatin1(variable), temp_.file(slot + QString::fromLatin1(variable).toLower()));
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/like-stream"), arguments);
        EXPECT_TRUE(process->waitForStarted(kWaitMs)) << qPrintable(process->errorString());
        if (input == Input::Closed)
            process->closeWriteChannel();
        return process;
    }

    // The helper's next line; empty once it has ended and said everything.
    static QString nextLine(QProcess& process)
    {
        while (!process.canReadLine()) {
            if (process.state() == QProcess::NotRunning || !process.waitForReadyRead(kWaitMs)) {
                // The last bytes may come with the end.
                return process.canReadLine() ? QString::fromUtf8(process.readLine()).trimmed()
                                             : QString::fromUtf8(process.readAll()).trimmed();
            }
        }
        return QString::fromUtf8(process.readLine()).trimmed();
    }

    // The keys the helper printed saved until it ended, or until `stopAfter` of them.
    static QStringList savedUntil(QProcess& process, qsizetype stopAfter = -1)
    {
        QStringList saved;
        for (QString line = nextLine(process); !line.isEmpty(); line = nextLine(process)) {
            if (line.startsWith(QLatin1String("saved ")))
                saved.append(line.mid(6));
            if (saved.size() == stopAfter)
                break;
        }
        return saved;
    }

    static void waitForEnd(QProcess& process)
    {
        process.closeReadChannel(QProcess::StandardOutput);
        ASSERT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(kWaitMs));
    }

    // A launch after the end.
    Found relaunch(const QString& slot = {}) const
    {
        const std::unique_ptr<QProcess> check = start({QStringLiteral("check")}, Input::Closed, slot);
        return foundBy(*check);
    }

    // What a launch after the end found, read until it ended.
    static Found foundBy(QProcess& check)
    {
        Found found;
        for (QString line = nextLine(check); !line.isEmpty(); line = nextLine(check))
            takeIn(found, line);
        check.waitForFinished(kWaitMs);
        return found;
    }

    // One line of what a launch after the end found.
    static void takeIn(Found& found, const QString& line)
    {
        if (line.startsWith(QLatin1String("trouble ")))
            found.troubles.append(line);
        else if (line.startsWith(QLatin1String("notice ")))
            found.notices.append(line);
        else if (line.startsWith(QLatin1String("left ")))
            found.left.append(line.mid(5));
        else if (line.startsWith(QLatin1String("stream_liked ")))
            found.liked.insert(line.mid(13));
        else if (line.startsWith(QLatin1String("stream_playlist ")))
            found.playlist.insert(line.mid(16));
        else if (line.startsWith(QLatin1String("stream_display ")))
            found.displays.insert(line.section(u' ', 1, 1), line.section(u' ', 2, 2).toLongLong());
        else if (line.startsWith(QLatin1String("quick_check ")))
            found.quickCheck = line.mid(12);
        else if (line.startsWith(QLatin1String("liked_count ")))
            found.likedCount = line.mid(12).toLongLong();
    }

    // Takes a line of a stream that says a change was saved into `saved`; false for another line.
    static bool takeSaved(MixedSaved& saved, const QString& line)
    {
        if (line.startsWith(QLatin1String("saved like ")))
            saved.likes.insert(line.mid(11));
        else if (line.startsWith(QLatin1String("saved playlist ")))
            saved.playlist.insert(line.mid(15));
        else if (line.startsWith(QLatin1String("saved display ")))
            saved.displays.insert(line.section(u' ', 2, 2), line.section(u' ', 3, 3).toLongLong());
        else
            return false;
        return true;
    }

    // What a stream that takes snapshots said until it ended, the changes it saved adding to
    // `running`.
    static StreamSaid snapshotsOf(QProcess& stream, MixedSaved running = {})
    {
        StreamSaid said;
        for (QString line = nextLine(stream); !line.isEmpty(); line = nextLine(stream)) {
            if (takeSaved(running, line))
                continue;
            if (line.startsWith(QLatin1String("snapshot "))) {
                const QString label = line.section(u' ', 1, 1);
                said.snapshots.insert(label, {running, line.section(u' ', 2, 2), line.section(u' ', 3, 3)});
                said.taken.append(label);
            } else {
                said.other.append(line);
            }
        }
        return said;
    }

    // What the launches on snapshots found, by snapshot, read until the checker ended.
    static QHash<QString, Found> checksOf(QProcess& check)
    {
        QHash<QString, Found> found;
        QString current;
        for (QString line = nextLine(check); !line.isEmpty(); line = nextLine(check)) {
            if (line.startsWith(QLatin1String("checking "))) {
                current = line.mid(9);
                found.insert(current, {});
            } else if (!current.isEmpty()) {
                takeIn(found[current], line);
            }
        }
        return found;
    }

    // Every saved like found, in a database that opened whole, with nothing set aside.
    void expectKept(const QStringList& saved) const
    {
        const Found found = relaunch();
        EXPECT_EQ(found.troubles, QStringList());
        EXPECT_EQ(found.notices, QStringList());
        EXPECT_EQ(found.quickCheck, QStringLiteral("ok"));
        for (const QString& key : saved)
            EXPECT_TRUE(found.liked.contains(key)) << "saved like " << qPrintable(key) << " is gone";
        const QStringList folder = QDir(temp_.file(QStringLiteral("xdg_config_home/Quorvelle"))).entryList(QDir::Files);
        EXPECT_TRUE(folder.filter(QStringLiteral("damaged")).isEmpty()) << qPrintable(folder.join(u' '));
    }

    // The first of `writes` and the last, and `count` at random between, from `seed`.
    static QList<qint64> cutPoints(qint64 writes, int count, unsigned seed)
    {
        std::mt19937 pick(seed);
        QList<qint64> points = {1, writes};
        for (int run = 0; run < count; ++run)
            points.append(std::uniform_int_distribution<qint64>(1, writes)(pick));
        return points;
    }

    // Each run starts on no settings: its stream's keys are new, and its writes those counted.
    void removeSettings(const QString& slot = {}) const { QDir(temp_.file(slot + QStringLiteral("xdg_config_home"))).removeRecursively(); }

    // The changes of `saved` the launch after the end does not find: a display counts as lost
    // when it shows an older choice than the last saved.
    static int lost(const MixedSaved& saved, const Found& found)
    {
        int lost = 0;
        for (const QString& key : saved.likes)
            lost += found.liked.contains(key) ? 0 : 1;
        for (const QString& key : saved.playlist)
            lost += found.playlist.contains(key) ? 0 : 1;
        for (auto display = saved.displays.cbegin(); display != saved.displays.cend(); ++display)
            lost += found.displays.value(display.key()) >= display.value() ? 0 : 1;
        return lost;
    }

    // `count` points at random in [1, total], one in each of `count` equal stretches.
    static QList<qint64> spread(qint64 total, int count, std::mt19937& pick)
    {
        QList<qint64> points;
        for (int stretch = 0; stretch < count; ++stretch) {
            const qint64 first = 1 + total * stretch / count;
            const qint64 last = std::max(first, total * (stretch + 1) / count);
            points.append(std::uniform_int_distribution<qint64>(first, last)(pick));
        }
        return points;
    }

    // An earlier version's settings file with `count` liked wallpapers, alone in the settings folder;
    // their keys `scattered` as a user's are (an index of them is written all over), or in order.
    void placeEarlierSettings(int count, bool scattered = false) const
    {
        removeSettings();
        QJsonArray records;
        for (int number = 0; number < count; ++number)
            records.append(sampleLikedWallpaper(1'000 + (scattered ? qint64(number) * 7'919 % 1'000'003 : number), number).toJson());
        const QJsonObject entry{{QStringLiteral("type"), QStringLiteral("data")},
            {QStringLiteral("value"), QString::fromLatin1(JsonWriter::toBytes(records).toBase64())}};
        const QString folder = temp_.file(QStringLiteral("xdg_config_home/Quorvelle"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/standard.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write(QJsonDocument(QJsonObject{{LikedWallpapersService::kLikedWallpapersKey, entry}}).toJson()), 0);
    }

    // Random points, reproducible from the seed the failure names.
    std::mt19937 random_{std::random_device{}()};
    TempFolder temp_;
};

TEST_F(StoreDurabilityTest, AStreamOfLikesEndsWithEveryLikeSaved)
{
    const std::unique_ptr<QProcess> stream = start({QStringLiteral("likes"), QString::number(kLikes)});
    const QStringList saved = savedUntil(*stream);
    waitForEnd(*stream);
    EXPECT_EQ(stream->exitCode(), 0);
    EXPECT_EQ(saved.size(), kLikes);
    expectKept(saved);
}

// kill -9 once this many likes were logged saved: at the first, at the last, and at random ones
// (the kill lands wherever the next like stands then).
TEST_F(StoreDurabilityTest, KillNineLosesNoLikeLoggedSaved)
{
    const unsigned seed = random_();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 pick(seed);
    QList<int> killAfter = {1, kLikes - 1};
    for (int run = 0; run < 4; ++run)
        killAfter.append(std::uniform_int_distribution<int>(1, kLikes - 1)(pick));
    for (const int likes : killAfter) {
        SCOPED_TRACE(testing::Message() << "killed after " << likes << " likes saved");
        removeSettings();
        // Still there after its last like, so that the kill always finds it running.
        const std::unique_ptr<QProcess> stream = start({QStringLiteral("likes"), QString::number(kLikes)}, Input::Open);
        QStringList saved = savedUntil(*stream, likes);
        ASSERT_EQ(saved.size(), likes);
        ::kill(pid_t(stream->processId()), SIGKILL);
        // What it logged saved before it died counts too.
        saved.append(savedUntil(*stream));
        waitForEnd(*stream);
        ASSERT_EQ(stream->exitStatus(), QProcess::CrashExit);
        expectKept(saved);
    }
}

// A power cut right after a chosen write of a stream of likes (its open's writes included): the
// first, the last, and random ones between.
TEST_F(StoreDurabilityTest, APowerCutLosesNoSavedLikeAndLeavesTheDatabaseWhole)
{
    qint64 writes = 0;
    {
        const std::unique_ptr<QProcess> counting = start({QStringLiteral("likes"), QString::number(kLikes), QStringLiteral("0")});
        for (QString line = nextLine(*counting); !line.isEmpty(); line = nextLine(*counting))
            if (line.startsWith(QLatin1String("writes ")))
                writes = line.mid(7).toLongLong();
        waitForEnd(*counting);
        ASSERT_GT(writes, kLikes);
    }
    const unsigned seed = random_();
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << writes << " writes in a stream");
    for (const qint64 write : cutPoints(writes, 8, seed)) {
        SCOPED_TRACE(testing::Message() << "cut after write " << write);
        removeSettings();
        const std::unique_ptr<QProcess> stream
            = start({QStringLiteral("likes"), QString::number(kLikes), QString::number(write)});
        const QStringList saved = savedUntil(*stream);
        waitForEnd(*stream);
        ASSERT_EQ(stream->exitCode(), PowerCutVfs::kCutExitCode);
        expectKept(saved);
    }
}

// A power cut right after a chosen write of the first launch after an upgrade (the import's writes
// included, committed on a worker while the liked list is read from it): the next launch finds
// every earlier like, in the database or imported again from the earlier file, which goes only
// once its import is on the disk.
TEST_F(StoreDurabilityTest, APowerCutDuringAnUpgradeLosesNoEarlierLike)
{
    constexpr int kEarlier = 300;
    qint64 writes = 0;
    {
        placeEarlierSettings(kEarlier);
        const std::unique_ptr<QProcess> counting = start({QStringLiteral("upgrade"), QStringLiteral("0")});
        for (QString line = nextLine(*counting); !line.isEmpty(); line = nextLine(*counting)) {
            if (line.startsWith(QLatin1String("liked "))) {
                EXPECT_EQ(line.mid(6).toInt(), kEarlier);
            }
            if (line.startsWith(QLatin1String("writes ")))
                writes = line.mid(7).toLongLong();
        }
        waitForEnd(*counting);
        ASSERT_GT(writes, 1);
    }
    const unsigned seed = random_();
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << writes << " writes in an upgrade");
    for (const qint64 write : cutPoints(writes, 6, seed)) {
        SCOPED_TRACE(testing::Message() << "cut after write " << write);
        placeEarlierSettings(kEarlier);
        const std::unique_ptr<QProcess> upgrade = start({QStringLiteral("upgrade"), QString::number(write)});
        while (!nextLine(*upgrade).isEmpty()) {
        }
        waitForEnd(*upgrade);
        // A run may write less than the one counted (its checkpoint came later): then it ends whole.
        ASSERT_TRUE(upgrade->exitCode() == PowerCutVfs::kCutExitCode || upgrade->exitCode() == 0) << upgrade->exitCode();
        const Found found = relaunch();
        EXPECT_EQ(found.likedCount, kEarlier);
        EXPECT_EQ(found.troubles, QStringList());
        EXPECT_EQ(found.quickCheck, QStringLiteral("ok"));
    }
}

// A first launch after an upgrade large enough for its import to spill pages into the log before
// it commits, ended after its writes: by a kill -9 after the first writes over older ones of the
// log (pages written again in place, checksums rewritten after the commit frame) and after others
// spread over it, and by power cuts. The next launch finds every earlier like,
// imported again or as committed, the earlier file renamed however far the first one came, with
// no word of damage and nothing kept aside.
TEST_F(StoreDurabilityTest, AnEndAtAnyWriteOfASpilledImportLeavesItWholeAndTellsNoDamage)
{
    constexpr int kEarlier = 1'500;
    constexpr int kEvery = 40;
    placeEarlierSettings(kEarlier, true);
    const QString snapshots = temp_.file(QStringLiteral("import-ends"));
    ASSERT_TRUE(QDir().mkpath(snapshots));
    const std::unique_ptr<QProcess> upgrade
        = start({QStringLiteral("upgrade"), QStringLiteral("ends"), snapshots, QString::number(kEvery)});
    const StreamSaid said = snapshotsOf(*upgrade);
    waitForEnd(*upgrade);
    ASSERT_EQ(upgrade->exitCode(), 0);
    ASSERT_TRUE(said.other.contains(QStringLiteral("liked %1").arg(kEarlier))) << qPrintable(said.other.join(u'\n'));
    std::map<QString, int> ofKind;
    for (const QString& label : said.taken)
        ++ofKind[label.left(1) + u' ' + said.snapshots.value(label).kind];
    ASSERT_GT(ofKind[QStringLiteral("k frame-header-at-end")], 10) << "the import wrote few frames";
    const std::unique_ptr<QProcess> check = start(QStringList{QStringLiteral("check-snapshots"), snapshots} + said.taken);
    const QHash<QString, Found> found = checksOf(*check);
    waitForEnd(*check);
    ASSERT_EQ(check->exitCode(), 0);
    for (const QString& label : said.taken) {
        SCOPED_TRACE(testing::Message() << "end " << qPrintable(label) << " at " << qPrintable(said.snapshots.value(label).kind));
        ASSERT_TRUE(found.contains(label));
        const Found& after = found.value(label);
        EXPECT_EQ(after.troubles, QStringList());
        EXPECT_EQ(after.notices, QStringList());
        EXPECT_EQ(after.left, QStringList());
        EXPECT_EQ(after.likedCount, kEarlier);
        EXPECT_EQ(after.quickCheck, QStringLiteral("ok"));
    }
    std::cout << "ends over an import of " << kEarlier << " liked:";
    for (const auto& [kind, count] : ofKind)
        std::cout << " " << count << " " << kind.toStdString() << ";";
    std::cout << "\n";
}

// A power cut right after a chosen write of a stream of likes, playlist edits and displays'
// choices whose log passes its bound, so that it is copied into the file on a worker while the
// stream goes on: at points spread over all its writes, and over the writes of the copies. Each
// point's files are taken as the cut would leave them while the stream goes on, and opened as a
// launch does after it. Every change the log called saved by then is found, in a database that
// opens whole.
TEST_F(StoreDurabilityTest, APowerCutAtAnyWriteOfAMixedStreamLosesNothingSaved)
{
    qint64 writes = 0;
    qint64 databaseWrites = 0;
    qint64 workerWrites = 0;
    qint64 logPeak = 0;
    {
        const std::unique_ptr<QProcess> counting = start({QStringLiteral("mixed"), QString::number(kMixedSteps), QStringLiteral("0")});
        for (QString line = nextLine(*counting); !line.isEmpty(); line = nextLine(*counting)) {
            const qint64 value = line.section(u' ', 1, 1).toLongLong();
            if (line.startsWith(QLatin1String("writes ")))
                writes = value;
            else if (line.startsWith(QLatin1String("database_writes ")))
                databaseWrites = value;
            else if (line.startsWith(QLatin1String("worker_writes ")))
                workerWrites = value;
            else if (line.startsWith(QLatin1String("log_peak ")))
                logPeak = value;
        }
        waitForEnd(*counting);
        // Read after each step: a log that passed the bound and started over within the step reads
        // as the bound itself, the length SQLite cuts it back to.
        ASSERT_GE(logPeak, kLogBound) << "the stream never grows its log past the bound";
        ASSERT_GT(workerWrites, 0) << "no copy of the log ran on a worker";
        ASSERT_GT(databaseWrites, 0);
    }
    const unsigned seed = random_();
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << writes << " writes in a stream, " << databaseWrites
                                    << " into the file, " << workerWrites << " on a worker");
    std::mt19937 pick(seed);
    // Another run of the stream writes a little more or less, and copies its log at other moments:
    // the last points stay short of the counted end.
    QStringList points;
    for (const qint64 write : spread(writes * 95 / 100, kMixedCuts, pick))
        points.append(QString::number(write));
    for (const qint64 write : spread(databaseWrites * 80 / 100, kDatabaseCuts, pick))
        points.append(QStringLiteral("d%1").arg(write));
    points.removeDuplicates();
    // How many points of each kind were taken, and how many saved changes each kind lost.
    std::map<std::string, std::pair<int, int>> tally;
    qsizetype checked = 0;
    qsizetype savedInAll = 0;
    for (int run = 0; run < kMixedStreams; ++run) {
        QStringList share;
        for (qsizetype at = run; at < points.size(); at += kMixedStreams)
            share.append(points[at]);
        const QString snapshots = temp_.file(QStringLiteral("snapshots"));
        QDir(snapshots).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(snapshots));
        removeSettings();
        const std::unique_ptr<QProcess> stream
            = start(QStringList{QStringLiteral("mixed"), QString::number(kMixedSteps), QStringLiteral("snapshots"), snapshots} + share);
        const StreamSaid said = snapshotsOf(*stream);
        waitForEnd(*stream);
        ASSERT_EQ(stream->exitCode(), 0);
        const std::unique_ptr<QProcess> check = start(QStringList{QStringLiteral("check-snapshots"), snapshots} + said.taken);
        const QHash<QString, Found> found = checksOf(*check);
        waitForEnd(*check);
        ASSERT_EQ(check->exitCode(), 0);
        for (const QString& point : said.taken) {
            SCOPED_TRACE(testing::Message() << "cut after write " << qPrintable(point));
            ASSERT_TRUE(found.contains(point));
            const MixedSaved& saved = said.snapshots.value(point).saved;
            const QString& thread = said.snapshots.value(point).thread;
            const Found& after = found.value(point);
            EXPECT_EQ(after.troubles, QStringList());
            EXPECT_EQ(after.notices, QStringList());
            EXPECT_EQ(after.left, QStringList());
            EXPECT_EQ(after.quickCheck, QStringLiteral("ok"));
            const int gone = lost(saved, after);
            EXPECT_EQ(gone, 0) << "of " << saved.count() << " saved";
            const std::string where = (point.startsWith(u'd') ? "a write into the file (a copy of the log)" : "any write")
                + std::string(" on the ") + thread.toStdString() + " thread";
            auto& [runs, lostThere] = tally[where];
            ++runs;
            lostThere += gone;
            savedInAll += saved.count();
            ++checked;
        }
    }
    EXPECT_GE(checked, 200) << "cut points taken";
    std::cout << "power cuts over a mixed stream of " << kMixedSteps << " steps (" << writes << " writes, " << databaseWrites
              << " into the file, " << workerWrites << " on a worker, log up to " << logPeak << " bytes): " << checked
              << " cuts, " << savedInAll << " saved changes to find\n";
    for (const auto& [where, counts] : tally)
        std::cout << "  after " << where << ": " << counts.first << " cuts, " << counts.second << " saved changes lost\n";
}

// Ends at each kind of write of a stream whose log starts over several times (a new header each
// time, then frames written over the older log's): a kill -9 right after the write (every write
// up to it kept, none after: a killed process's writes are in the page cache), a kill halfway
// through a page, a power cut and a kill inside the copy of the log into the file that catches up
// on the main thread after a worker's copy, a power cut after which the disk kept only some of
// the writes since the last sync, and after some of the kills a second end, a power cut or a kill
// after each write of the next launch while its check of the file runs. Each launch after an end
// finds every change the log called saved; after any end but on a disk that kept writes out of
// order, with no word of damage, nothing kept aside and nothing a salvage left.
TEST_F(StoreDurabilityTest, AnEndAtAnyKindOfWriteLosesNothingSavedAndIsNotToldAsDamage)
{
    const QString snapshots = temp_.file(QStringLiteral("ends"));
    ASSERT_TRUE(QDir().mkpath(snapshots));
    removeSettings();
    const std::unique_ptr<QProcess> stream = start({QStringLiteral("mixed"), QString::number(kRestartingSteps), QStringLiteral("ends"),
        snapshots, QString::number(kEndEvery)});
    const StreamSaid said = snapshotsOf(*stream);
    waitForEnd(*stream);
    ASSERT_EQ(stream->exitCode(), 0);
    std::map<QString, int> ofKind;
    for (const QString& label : said.taken)
        ++ofKind[label.left(1) + u' ' + said.snapshots.value(label).kind];
    ASSERT_GE(ofKind[QStringLiteral("k log-header")], 4) << "the log starts over three times at least";
    for (const char* taken : {"k frame-header-over-older", "k page-over-older", "h page-over-older", "k frame-header-at-end",
             "h page-at-end", "k database", "c database", "m database", "s page-over-older"})
        ASSERT_GT(ofKind[QString::fromLatin1(taken)], 0) << taken;
    // The next launch is ended too after a kill at a frame's header over an older frame, halfway
    // through a page over an older one, and in the catch-up copy.
    QStringList relaunched;
    for (const char* kind : {"k frame-header-over-older", "h page-over-older", "m database"}) {
        const auto first = std::find_if(said.taken.cbegin(), said.taken.cend(), [&](const QString& label) {
            return label.left(1) + u' ' + said.snapshots.value(label).kind == QLatin1String(kind);
        });
        relaunched.append(*first);
    }
    QStringList checked = said.taken;
    checked.removeIf([&relaunched](const QString& label) { return relaunched.contains(label); });
    const std::unique_ptr<QProcess> check = start(QStringList{QStringLiteral("check-snapshots"), snapshots} + checked);
    QHash<QString, Found> found = checksOf(*check);
    waitForEnd(*check);
    ASSERT_EQ(check->exitCode(), 0);
    // What each end of a next launch had saved: the stream's changes up to the first end, and the
    // next launch's own once it logged it saved.
    QHash<QString, MixedSaved> saved;
    for (const QString& label : said.taken)
        saved.insert(label, said.snapshots.value(label).saved);
    const std::unique_ptr<QProcess> again = start(QStringList{QStringLiteral("relaunch-cut"), snapshots} + relaunched);
    QString current;
    MixedSaved running;
    for (QString line = nextLine(*again); !line.isEmpty(); line = nextLine(*again)) {
        if (line.startsWith(QLatin1String("checking "))) {
            current = line.mid(9);
            found.insert(current, {});
            if (relaunched.contains(current))
                running = saved.value(current);
        } else if (line.startsWith(QLatin1String("snapshot "))) {
            saved.insert(line.section(u' ', 1, 1), running);
        } else if (!takeSaved(running, line)) {
            takeIn(found[current], line);
        }
    }
    waitForEnd(*again);
    ASSERT_EQ(again->exitCode(), 0);
    // Ends, saved changes to find, saved changes lost and words of damage, by kind of end.
    struct Tally {
        int ends = 0;
        qsizetype saved = 0;
        int lost = 0;
        int damageWords = 0;
    };
    std::map<std::string, Tally> tally;
    for (auto end = saved.cbegin(); end != saved.cend(); ++end) {
        const QString& label = end.key();
        SCOPED_TRACE(testing::Message() << "end " << qPrintable(label));
        ASSERT_TRUE(found.contains(label));
        const Found& after = found.value(label);
        const bool second = label.contains(u'-');
        const QString how = second ? label.section(u'-', 1).left(1) : label.left(1);
        const bool keptOutOfOrder = how == QLatin1String("s");
        if (!keptOutOfOrder) {
            EXPECT_EQ(after.troubles, QStringList());
            EXPECT_EQ(after.notices, QStringList());
            EXPECT_EQ(after.left, QStringList());
        }
        EXPECT_EQ(after.quickCheck, QStringLiteral("ok"));
        const int gone = lost(end.value(), after);
        EXPECT_EQ(gone, 0) << "of " << end.value().count() << " saved";
        const std::map<QString, std::string> ends = {{QStringLiteral("k"), "kill -9"}, {QStringLiteral("h"), "kill halfway through"},
            {QStringLiteral("c"), "power cut in the catch-up copy at"}, {QStringLiteral("m"), "kill -9 in the catch-up copy at"},
            {QStringLiteral("s"), "power cut, disk kept some unsynced writes, at"}};
        const std::string where = second ? (how == QLatin1String("c") ? "power cut during the next launch's check"
                                                                      : "kill -9 during the next launch's check")
                                         : ends.at(how) + std::string(" ") + said.snapshots.value(label).kind.toStdString();
        Tally& counts = tally[where];
        ++counts.ends;
        counts.saved += end.value().count();
        counts.lost += gone;
        counts.damageWords += int(after.troubles.size() + after.notices.size());
    }
    std::cout << "ends over a stream of " << kRestartingSteps << " steps (" << ofKind[QStringLiteral("k log-header")]
              << " log headers written):\n";
    for (const auto& [where, counts] : tally)
        std::cout << "  " << where << ": " << counts.ends << " ends, " << counts.saved << " saved changes checked, " << counts.lost
                  << " lost, " << counts.damageWords << " words of damage\n";
}

// A stream that commits during every copy of its log on a worker, as long again as the log's
// bound after passing it: the log starts over once a copy ends, rather than growing for as long as
// the stream lasts with one copy after another a commit behind it.
TEST_F(StoreDurabilityTest, ALogCopiedWhileAStreamGoesOnStaysNearItsBound)
{
    const std::unique_ptr<QProcess> stream
        = start({QStringLiteral("mixed"), QString::number(3 * kMixedSteps), QStringLiteral("held-copies")});
    qint64 logPeak = 0;
    for (QString line = nextLine(*stream); !line.isEmpty(); line = nextLine(*stream)) {
        if (line.startsWith(QLatin1String("log_peak ")))
            logPeak = line.section(u' ', 1, 1).toLongLong();
    }
    waitForEnd(*stream);
    EXPECT_GE(logPeak, kLogBound) << "the stream never grows its log past the bound";
    EXPECT_LT(logPeak, kLogBound * 3 / 2);
}

} // namespace
