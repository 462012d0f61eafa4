#include "foundation/TakenRoom.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether `info` is a file the room may be: a plain file of the user's under this one name. A
// file with another name too (a hard link to something of the user's) is theirs: writing into it
// changes it, and removing the name frees nothing.
bool ownRoom(const struct stat& info) { return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1; }

// A FIFO is opened without waiting for its other end, and a link is not followed: only a file
// that may be the room is kept open.
int openPlain(const QByteArray& name, int flags)
{
    const int fd = ::open(name.constData(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !ownRoom(info)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The bytes `fd` holds, where the file is at most the room's `bytes` long.
bool readRoom(int fd, qint64 bytes, QByteArray* content)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size > bytes)
        return false;
    // One byte more than the file: a file that grew since is not the one looked at.
    content->resize(info.st_size + 1);
    const ssize_t read = ::pread(fd, content->data(), content->size(), 0);
    if (read != info.st_size)
        return false;
    content->truncate(read);
    return true;
}

bool syncFolder(const QString& path)
{
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = folder >= 0 && ::fsync(folder) == 0;
    if (folder >= 0)
        ::close(folder);
    return synced;
}

// Whether the file `info` tells of has blocks of its own for all of a room `bytes` long. Its
// length alone says nothing: a room made on a full disk (makeTaken()), or cut by hand, is a hole
// of the room's length, and the disk it was to keep room on takes nothing written into it.
bool holdsBlocks(const struct stat& info, qint64 bytes) { return qint64(info.st_blocks) * 512 >= bytes; }

// Gives the room open as `fd` blocks of its own for its first `bytes`: allocated where the file
// system can (keeping its length, with `keepSize`), otherwise written, as a file system that cannot
// preallocate (ext3, among others) gives a block only to what is written into it. Only a block that
// reads as zeros is written, with zeros, so what the room holds reads the same at every instant,
// whatever end cuts the writing short; a room shorter than `bytes` is made `bytes` long. Synced
// either way. True once the room holds its blocks, as its blocks after the writing tell it.
bool allocate(int fd, qint64 bytes, bool keepSize)
{
    if (::fallocate(fd, keepSize ? FALLOC_FL_KEEP_SIZE : 0, 0, bytes) != 0) {
        if (errno != EOPNOTSUPP)
            return false;
        struct stat info {};
        if (::fstat(fd, &info) != 0)
            return false;
        const qint64 block = std::max<qint64>(info.st_blksize, 512);
        QByteArray held(block, '\0');
        const QByteArray zeros(block, '\0');
        for (qint64 at = 0; at < bytes; at += block) {
            const qint64 size = std::min(block, bytes - at);
            const ssize_t read = ::pread(fd, held.data(), size_t(size), at);
            if (read < 0)
                return false;
            if (QByteArrayView(held.constData(), read) != QByteArrayView(zeros.constData(), read))
                continue; // a block that holds something has its block
            if (::pwrite(fd, zeros.constData(), size_t(size), at) != size)
                return false;
        }
    }
    struct stat info {};
    return ::fsync(fd) == 0 && ::fstat(fd, &info) == 0 && holdsBlocks(info, bytes);
}

// The room at `name` given the blocks it lacks, in place: its bytes stay as they are (only its
// holes, and what lies past its end up to the room's length, get blocks), so a note in it reads
// the same. A disk without the room leaves it as short as it was, for a later take().
void fillBlocks(const QByteArray& name, qint64 bytes)
{
    const int fd = openPlain(name, O_RDWR);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size <= bytes)
        allocate(fd, bytes, true);
    ::close(fd);
}

// What an end left under a making name goes: a plain file of the user's under that one name,
// no larger than the room it was to become (a second name is a swap's, which finishSwap()
// completes; a larger file is none the store made, and stays).
void dropLeftover(const QByteArray& making, qint64 bytes)
{
    struct stat info {};
    if (::lstat(making.constData(), &info) == 0 && ownRoom(info) && info.st_size <= bytes)
        ::unlink(making.constData());
}

// `from` given the name `to`, where nothing stood under it a moment ago: never over what came
// there since, where the file system can refuse that.
bool renameToNew(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    return errno == EINVAL && ::rename(from.constData(), to.constData()) == 0;
}

} // namespace

QString TakenRoom::makingPath(const QString& path) { return path + QStringLiteral("-new"); }

void TakenRoom::take(const QString& path, qint64 bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const QByteArray making = QFile::encodeName(makingPath(path));
    // The room taken before (or whatever stands under its name) is left as it is, and opened
    // only where its blocks fall short: this runs at every copy of the log.
    struct stat info {};
    if (::lstat(name.constData(), &info) == 0) {
        if (ownRoom(info) && info.st_size <= bytes && !holdsBlocks(info, bytes))
            fillBlocks(name, bytes);
        dropLeftover(making, bytes);
        return;
    }
    // Made under its making name, so that its own name never leads to a room short of its blocks:
    // a kill or a power cut before the allocation reaches the disk leaves at most a file there,
    // which this reuses (its blocks may be taken already).
    const int fd = openPlain(making, O_RDWR | O_CREAT);
    if (fd < 0)
        return;
    struct stat made {};
    if (::fstat(fd, &made) != 0 || made.st_size > bytes) {
        // Larger than any room the store makes: not its own, so left as found.
        ::close(fd);
        return;
    }
    // Blocks of its own, not a hole: the room is taken now, and what gives it back frees it. One
    // whose blocks fall short after all is made again the next time.
    const bool taken = allocate(fd, bytes, false);
    const bool closed = ::close(fd) == 0;
    if (!taken || !closed || !renameToNew(making, name)) {
        ::unlink(making.constData());
        return;
    }
    syncFolder(path);
}

bool TakenRoom::swap(const QString& spare, const QString& path, qint64 bytes)
{
    const QByteArray from = QFile::encodeName(spare);
    const QByteArray to = QFile::encodeName(path);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
        return syncFolder(path);
    if (errno != EINVAL)
        return false;
    // The file system cannot swap two names (NFS, among others). Renaming the spare over `path`
    // would free the old file's blocks with its last name, and a full disk would give none back
    // for a spare; renaming the old file aside first would leave `path` without a file for a
    // moment. So the old file is held under a second name (the spare's making name) first, the
    // spare then renamed over `path` in one step, and the old file given the spare's name: at
    // every instant `path` leads to one whole file, the old or the new, and the old file's blocks
    // stay held. An end between the steps is completed by finishSwap().
    const QByteArray held = QFile::encodeName(makingPath(spare));
    dropLeftover(held, bytes);
    if (::link(to.constData(), held.constData()) != 0) {
        // No second name to be had (a file system without hard links): the spare takes the old
        // file's place, and a room is taken again under its name where the disk has one.
        if (::rename(from.constData(), to.constData()) != 0)
            return false;
        take(spare, bytes);
        return syncFolder(path);
    }
    if (::rename(from.constData(), to.constData()) != 0) {
        ::unlink(held.constData());
        return false;
    }
    ::rename(held.constData(), from.constData());
    return syncFolder(path);
}

void TakenRoom::finishSwap(const QString& spare, const QString& path, qint64 bytes)
{
    const QByteArray held = QFile::encodeName(makingPath(spare));
    struct stat info {};
    if (::lstat(held.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return;
    if (info.st_nlink == 2) {
        // Cut before the spare took `path`'s name: the old file is still there, and its second
        // name goes.
        struct stat named {};
        if (::lstat(QFile::encodeName(path).constData(), &named) == 0 && named.st_dev == info.st_dev && named.st_ino == info.st_ino)
            ::unlink(held.constData());
        return;
    }
    // Cut after it: the old file, whose blocks are held, takes the spare's name (or, where a
    // spare stands there already, was a room whose taking an end cut short, and goes).
    take(spare, bytes);
}

bool TakenRoom::giveBack(const QString& path, qint64 bytes, const Content& content)
{
    const int fd = openTaken(path, O_RDONLY, bytes, content);
    if (fd < 0)
        return false;
    // The name still leads to the room just checked, and only to it (no link made meanwhile).
    const QByteArray name = QFile::encodeName(path);
    struct stat opened {};
    struct stat named {};
    const bool same = ::fstat(fd, &opened) == 0 && ::lstat(name.constData(), &named) == 0 && ownRoom(named)
        && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
    const bool removed = same && ::unlink(name.constData()) == 0;
    ::close(fd);
    if (removed)
        dropLeftover(QFile::encodeName(makingPath(path)), bytes);
    return removed;
}

int TakenRoom::openTaken(const QString& path, int flags, qint64 bytes, const Content& content)
{
    const int fd = openPlain(QFile::encodeName(path), flags);
    if (fd < 0)
        return -1;
    QByteArray held;
    const bool taken = readRoom(fd, bytes, &held) && (content ? content(held) : held.size() == bytes && held.count('\0') == bytes);
    if (!taken) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int TakenRoom::makeTaken(const QString& path, qint64 bytes)
{
    const int fd = openPlain(QFile::encodeName(path), O_RDWR | O_CREAT | O_EXCL);
    if (fd < 0)
        return -1;
    // Its length now, its blocks as they are written: a full disk may have none to give.
    if (::ftruncate(fd, bytes) != 0) {
        ::close(fd);
        ::unlink(QFile::encodeName(path).constData());
        return -1;
    }
    return fd;
}
