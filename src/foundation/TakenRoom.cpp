#include "foundation/TakenRoom.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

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

// The room's `bytes` bytes as `fd` holds them, where the file is exactly that long.
bool readRoom(int fd, qint64 bytes, QByteArray* content)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size != bytes)
        return false;
    // One byte more than the room: a file that grew since is not the room.
    content->resize(bytes + 1);
    const ssize_t read = ::pread(fd, content->data(), content->size(), 0);
    if (read != bytes)
        return false;
    content->truncate(bytes);
    return true;
}

} // namespace

void TakenRoom::take(const QString& path, qint64 bytes)
{
    const QByteArray name = QFile::encodeName(path);
    // The room taken before (or whatever stands under its name) is left as it is, not even
    // opened: this runs at every copy of the log.
    struct stat info {};
    if (::lstat(name.constData(), &info) == 0)
        return;
    // Made here or not at all: what came under that name since is left as it is.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // Blocks of its own, not a hole: the room is taken now, and what gives it back frees it.
    const bool taken = ::posix_fallocate(fd, 0, bytes) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!taken)
        ::unlink(name.constData());
}

bool TakenRoom::swap(const QString& spare, const QString& path, qint64 bytes)
{
    const QByteArray from = QFile::encodeName(spare);
    const QByteArray to = QFile::encodeName(path);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL || ::rename(from.constData(), to.constData()) != 0)
            return false;
        take(spare, bytes);
    }
    // The names reach the disk with their folder.
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = folder >= 0 && ::fsync(folder) == 0;
    if (folder >= 0)
        ::close(folder);
    return synced;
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
    return removed;
}

int TakenRoom::openTaken(const QString& path, int flags, qint64 bytes, const Content& content)
{
    const int fd = openPlain(QFile::encodeName(path), flags);
    if (fd < 0)
        return -1;
    QByteArray held;
    const bool taken = readRoom(fd, bytes, &held) && (content ? content(held) : held.count('\0') == bytes);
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
