#include "foundation/LossNote.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/SettingsDatabase.h"
#include "foundation/TakenRoom.h"
#include "foundation/UserDefaults.h"

#include "support/FileBytes.h"
#include "support/ForkAlone.h"
#include "support/FullFileSystem.h"

#include "WriteEnd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kLiked = QStringLiteral("likedWallpapersModels");
constexpr qint64 kReserveBytes = 64 << 10;

enum class Planted { Fifo, Folder, Link, HardLink, Text, Binary };
enum class Name { Reserve, Note, Spare };

QString nameOf(const QString& database, Name name)
{
    switch (name) {
    case Name::Reserve: return database + QLatin1String(SettingsDatabase::kReserveSuffix);
    case Name::Note: return database + QLatin1String(LossNote::kSuffix);
    case Name::Spare: return database + QLatin1String(LossNote::kSpareSuffix);
    }
    return {};
}

// A file of the user's of the room's own size, zeros in it as a picture has them.
QByteArray binaryOfSize(qint64 bytes)
{
    QByteArray binary("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    while (binary.size() < bytes)
        binary.append(char(1 + binary.size() % 251));
    return binary;
}

// What stands at `path`, as lstat and the bytes of what it holds or leads to tell it.
QString standing(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("nothing");
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("fifo");
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("link to ") + QFile::symLinkTarget(path) + u' ' + QString::fromLatin1(readFile(path).toHex());
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("folder ") + QDir(path).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(u',')
            + u' ' + QString::fromLatin1(readFile(path + QStringLiteral("/inside")).toHex());
    return QStringLiteral("file of %1 names ").arg(info.st_nlink) + QString::fromLatin1(readFile(path).toHex());
}

void plant(Planted planted, const QString& path, qint64 roomBytes)
{
    QFile::remove(path);
    switch (planted) {
    case Planted::Fifo:
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return;
    case Planted::Folder: {
        ASSERT_TRUE(QDir().mkdir(path));
        QFile inside(path + QStringLiteral("/inside"));
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
        inside.write("the user's");
        return;
    }
    case Planted::Link:
    case Planted::HardLink: {
        // Zeros of the room's size: only its other name tells it from the room.
        const QString target = QFileInfo(path).absolutePath() + QStringLiteral("/../the-users-file");
        ASSERT_TRUE(writeBytes(target, QByteArray(roomBytes, '\0')));
        if (planted == Planted::Link) {
            ASSERT_TRUE(QFile::link(target, path));
        } else {
            ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
        }
        return;
    }
    case Planted::Text:
    case Planted::Binary:
        ASSERT_TRUE(writeBytes(path, planted == Planted::Text ? QByteArray("Notes for tomorrow\n") : binaryOfSize(roomBytes)));
        return;
    }
}

// Ends a wait on the FIFO at `path` once a step has taken longer than any step takes, by opening
// its other end, so that the test fails rather than hangs.
class FifoWatch {
public:
    explicit FifoWatch(const QString& path)
        : thread_([this, name = QFile::encodeName(path)] {
              std::unique_lock lock(mutex_);
              if (ended_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; }))
                  return;
              released_ = true;
              freed_ = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
          })
    {
    }
    ~FifoWatch()
    {
        stop();
        if (freed_ >= 0)
            ::close(freed_);
    }
    // The step ended; true when it ended only because the FIFO was opened.
    bool stop()
    {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        if (thread_.joinable())
            thread_.join();
        return released_;
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    bool released_ = false;
    int freed_ = -1;
    std::thread thread_;
};

void like(UserDefaults& defaults, int first, int count)
{
    for (int number = first; number < first + count; ++number) {
        // Large enough that 50 of them do not fit in the room the store keeps for a full disk.
        const QByteArray record = "{\"key\":" + QByteArray::number(number) + ",\"title\":\"Liked\",\"urls\":\"" + QByteArray(3000, 'u') + "\"}";
        defaults.changeRows(kLiked, {{{QString::number(number), -qint64(number) * kRowGap, record}}, {}});
    }
}

// The 512-byte blocks the file at `path` holds.
qint64 blocksOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_blocks) : -1;
}

// A file of `bytes` at `path` that holds no block: a hole of the room's length.
void makeHole(const QString& path, qint64 bytes)
{
    QFile::remove(path);
    QFile hole(path);
    ASSERT_TRUE(hole.open(QIODevice::WriteOnly) && hole.resize(bytes));
}

// Where the file system cannot preallocate (as on an ext3-format disk), while this lives.
class PreallocationRefused {
public:
    explicit PreallocationRefused(bool refused) : refused_(refused) { WriteEnd::setAllocationsRefused(refused_); }
    ~PreallocationRefused() { WriteEnd::setAllocationsRefused(false); }
    PreallocationRefused(const PreallocationRefused&) = delete;
    PreallocationRefused& operator=(const PreallocationRefused&) = delete;

private:
    bool refused_;
};

// A session, in a child, that fills the disk and likes `count` wallpapers, every one refused and
// held, then ends as a kill would: no quit, no destructor, nothing flushed.
void likeUntilKilledOnAFullDisk(FullFileSystem& disk, int count)
{
    QString why;
    const pid_t child = forkAlone(&why);
    ASSERT_GE(child, 0) << why.toStdString();
    if (child == 0) {
        UserDefaults defaults;
        defaults.nameList(kLiked, QStringLiteral("liked wallpapers"));
        disk.fill();
        like(defaults, 10, count);
        ::_exit(defaults.unsavedCount() == count ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Whatever stands under the reserve's, the loss note's or its spare's name and is not the room the
// store took (a FIFO, a folder, a symbolic or hard link, a text or a picture of the user's under
// the reserve's name, a file past the note's bound) is left byte for byte and name for name as
// found:
// a launch reads nothing from it and empties nothing, a session on a disk that fills neither
// waits on it nor writes into it nor removes it, and the loss that could not be noted in it is
// still told at the quit.
TEST(TakenRoomTest, WhatStandsUnderTheRoomsNameIsLeftAsFound)
{
    const struct {
        const char* name;
        Planted planted;
    } kinds[] = {
        {"a FIFO", Planted::Fifo},
        {"a folder", Planted::Folder},
        {"a symbolic link", Planted::Link},
        {"a hard link to a file of the user's", Planted::HardLink},
        {"a text of the user's", Planted::Text},
        {"a binary file of the user's of the room's size (past it, under the note's names)", Planted::Binary},
    };
    for (const Name name : {Name::Reserve, Name::Note, Name::Spare}) {
        for (const bool session : {false, true}) {
            for (const auto& kind : kinds) {
                // A file of the user's within the note's bound is the store's (LossNoteTest).
                if (kind.planted == Planted::Text && name != Name::Reserve)
                    continue;
                SCOPED_TRACE(std::string(kind.name) + (name == Name::Reserve ? " as the reserve" : name == Name::Note ? " as the loss note" : " as the note's spare")
                    + (session ? ", in a session that fills the disk" : ", at a launch"));
                FullFileSystem disk(8);
                if (!disk.isTmpfs())
                    GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
                const Paths::Override paths(disk.path());
                {
                    UserDefaults made;
                    like(made, 0, 10);
                }
                const QString path = nameOf(UserDefaults::databasePathOf(QStringLiteral("standard")), name);
                const qint64 roomBytes = name == Name::Reserve ? kReserveBytes : LossNote::kBytes;
                plant(kind.planted, path, kind.planted == Planted::Binary && name != Name::Reserve ? roomBytes + 1 : roomBytes);
                const QString found = standing(path);
                // Only a FIFO can be waited on; the bound is far past any step's time, under load too.
                std::optional<FifoWatch> watch;
                if (kind.planted == Planted::Fifo)
                    watch.emplace(path);
                if (!session) {
                    UserDefaults launched;
                    EXPECT_EQ(launched.rows(kLiked).size(), 10);
                    EXPECT_TRUE(launched.earlierLosses().isEmpty());
                } else {
                    const LogCapture log;
                    UserDefaults defaults;
                    defaults.nameList(kLiked, QStringLiteral("liked wallpapers"));
                    like(defaults, 10, 5);
                    disk.fill();
                    like(defaults, 15, 50);
                    QSignalSpy lost(&defaults, &UserDefaults::unsavedLost);
                    defaults.flush();
                    ASSERT_EQ(lost.size(), 1) << "the loss is told at the quit";
                    EXPECT_EQ(lost.first().at(1).value<qsizetype>(), 50);
                    // Where the note is not the store's, the quit's own line says what was lost.
                    EXPECT_TRUE(log.contains(name == Name::Note ? QStringLiteral("could not be noted for the next launch either: liked wallpapers: 50 ")
                                                                : QStringLiteral("the next launch tells what they were: liked wallpapers: 50 ")))
                        << log.lines().join(u'\n').toStdString();
                }
                if (watch) {
                    EXPECT_FALSE(watch->stop()) << "waited on the FIFO";
                }
                EXPECT_EQ(standing(path), found) << "left as found";
                disk.free();
            }
        }
    }
}

// Under a room's making name, what an end of the store can leave (a file no larger than the room)
// is taken up or goes; a larger file is none the store made, and is left as found, whether the
// room is taken or already stands.
TEST(TakenRoomTest, AFileLargerThanTheRoomUnderItsMakingNameIsLeftAsFound)
{
    constexpr qint64 kBytes = 4096;
    for (const bool roomStands : {false, true}) {
        SCOPED_TRACE(roomStands ? "the room already stands" : "the room is taken");
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("room"));
        const QByteArray theirs(kBytes + 1, 'u');
        ASSERT_TRUE(writeBytes(TakenRoom::makingPath(path), theirs));
        if (roomStands) {
            ASSERT_TRUE(writeBytes(path, QByteArray(kBytes, '\0')));
        }
        TakenRoom::take(path, kBytes);
        EXPECT_EQ(readFile(TakenRoom::makingPath(path)), theirs);
    }
}

// However an end (a kill, a power cut, one after a journal took the names) cuts the taking of the
// loss note's and its spare's rooms, each is left whole or not there, and no loss goes untold:
// the next session's launch takes the rooms again, whatever the end left under their making
// names, and the likes its full disk refuses, that session ended by a kill, are told at the
// launch after it.
TEST(TakenRoomTest, NoEndWhileTheNotesRoomsAreTakenSilencesALaterLoss)
{
    for (const bool holes : {false, true}) {
        // Rooms standing as holes on a file system that cannot preallocate are given their blocks
        // by writing zeros into them: a power cut takes back what was not synced.
        const PreallocationRefused refused(holes);
        for (const WriteEnd::Kind end : {WriteEnd::Kind::Kill, WriteEnd::Kind::PowerCut, WriteEnd::Kind::PowerCutKeepingNames}) {
            bool ended = true;
            for (qint64 step = 0; ended; ++step) {
                SCOPED_TRACE(testing::Message() << "ended at step " << step << " by " << int(end) << (holes ? ", the rooms holes" : ""));
                FullFileSystem disk(8);
                if (!disk.isTmpfs())
                    GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
                const Paths::Override paths(disk.path());
                const QString database = UserDefaults::databasePathOf(QStringLiteral("standard"));
                {
                    UserDefaults made;
                    like(made, 0, 10);
                }
                // As at the first launch of a version that notes losses (no room taken for the note
                // yet), or with rooms that stand as holes.
                const QStringList rooms{nameOf(database, Name::Note), nameOf(database, Name::Spare)};
                for (const QString& room : rooms) {
                    ASSERT_TRUE(QFile::remove(room));
                    if (holes) {
                        ASSERT_NO_FATAL_FAILURE(makeHole(room, LossNote::kBytes));
                    }
                }
                {
                    const WriteEnd ending(nameOf(database, Name::Note), step, end);
                    LossNote::prepare(database);
                    ended = ending.ended();
                }
                for (const QString& room : rooms) {
                    const qint64 size = QFileInfo::exists(room) ? QFileInfo(room).size() : -1;
                    EXPECT_TRUE(size == -1 || size == LossNote::kBytes) << room.toStdString() << " whole or not there: " << size;
                }

                ASSERT_NO_FATAL_FAILURE(likeUntilKilledOnAFullDisk(disk, 50));
                disk.free();
                for (const QString& room : rooms)
                    EXPECT_FALSE(QFileInfo::exists(TakenRoom::makingPath(room))) << "left under the making name of " << room.toStdString();

                const UserDefaults next;
                const QList<LossRecord> told = next.earlierLossNotes();
                EXPECT_EQ(told.size(), 1) << next.earlierLosses().join(u'\n').toStdString();
                EXPECT_EQ(told.value(0).count(), 50);
            }
        }
    }
}

// However the loss note, its spare and the reserve came to stand short of their blocks (made on a
// full disk that had none to give, cut to holes by hand, a spare alone made as a hole), the next
// launch with room gives them their blocks, on a file system that can preallocate or not: a later
// session that fills the disk notes every like it refuses, and the launch after its kill tells
// them all.
void takeShortRoomsAgain(FullFileSystem::Kind kind, bool preallocationRefused)
{
    enum class Short { MadeOnAFullDisk, CutByHand, SpareMadeAsAHole };
    const struct {
        const char* name;
        Short how;
    } cases[] = {
        {"made at a first launch on a full disk", Short::MadeOnAFullDisk},
        {"all cut to holes by hand", Short::CutByHand},
        {"the spare alone made as a hole", Short::SpareMadeAsAHole},
    };
    const PreallocationRefused refused(preallocationRefused);
    for (const auto& made : cases) {
        SCOPED_TRACE(made.name);
        FullFileSystem disk(8, kind);
        if (!disk.isMounted())
            GTEST_SKIP() << "needs a file system of its own: " << disk.whyNotMounted().toStdString();
        const Paths::Override paths(disk.path());
        const QString database = UserDefaults::databasePathOf(QStringLiteral("standard"));
        const QString note = nameOf(database, Name::Note);
        const QString spare = nameOf(database, Name::Spare);
        const QString reserve = nameOf(database, Name::Reserve);
        switch (made.how) {
        case Short::MadeOnAFullDisk: {
            QString why;
            ASSERT_TRUE(Paths::makePrivateFolder(QFileInfo(database).absolutePath(), &why)) << why.toStdString();
            disk.fill();
            {
                UserDefaults first;
                first.nameList(kLiked, QStringLiteral("liked wallpapers"));
                like(first, 0, 3);
                first.flush();
            }
            disk.free();
            break;
        }
        case Short::CutByHand:
        case Short::SpareMadeAsAHole: {
            {
                UserDefaults first;
                like(first, 0, 3);
            }
            if (made.how == Short::CutByHand) {
                makeHole(note, LossNote::kBytes);
                makeHole(reserve, kReserveBytes);
            }
            makeHole(spare, LossNote::kBytes);
            break;
        }
        }
        ASSERT_EQ(QFileInfo(spare).size(), LossNote::kBytes);
        ASSERT_EQ(blocksOf(spare), 0) << "the spare stands as a hole";
        {
            // The launch with room.
            UserDefaults launched;
            like(launched, 3, 1);
            launched.dismissEarlierLosses();
        }
        for (const auto& [room, bytes] : {std::pair(note, LossNote::kBytes), std::pair(spare, LossNote::kBytes), std::pair(reserve, kReserveBytes)}) {
            EXPECT_GE(blocksOf(room) * 512, bytes) << room.toStdString() << " holds its blocks";
        }

        ASSERT_NO_FATAL_FAILURE(likeUntilKilledOnAFullDisk(disk, 48));
        disk.free();

        const UserDefaults next;
        const QList<LossRecord> told = next.earlierLossNotes();
        ASSERT_EQ(told.size(), 1) << next.earlierLosses().join(u'\n').toStdString();
        EXPECT_EQ(told.value(0).count(), 48);
    }
}

TEST(TakenRoomTest, ARoomShortOfItsBlocksIsTakenAgainAtTheNextLaunchWithRoom)
{
    takeShortRoomsAgain(FullFileSystem::Kind::Tmpfs, false);
}

TEST(TakenRoomTest, ARoomShortOfItsBlocksIsWrittenWhereTheFileSystemCannotPreallocate)
{
    takeShortRoomsAgain(FullFileSystem::Kind::Tmpfs, true);
}

// An ext3-format disk mounted through a loop device: its files cannot be preallocated, as the
// kernel itself answers.
TEST(TakenRoomTest, ARoomShortOfItsBlocksIsTakenAgainOnAnExt3Disk)
{
    takeShortRoomsAgain(FullFileSystem::Kind::Ext3Image, false);
}

} // namespace
