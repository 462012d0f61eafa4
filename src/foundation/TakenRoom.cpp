#include "foundation/TakenRoom.h"

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void TakenRoom::take(const QString& path, qint64 bytes)
{
    const QByteArray name = QFile::encodeName(path);
    // Made here or not at all: whatever stands under that name is left as it is.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // Blocks of its own, not a hole: the room is taken now, and what gives it back frees it.
    const bool taken = ::posix_fallocate(fd, 0, bytes) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!taken)
        ::unlink(name.constData());
}

bool TakenRoom::giveBack(const QString& path, qint64 bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = openOwn(name, O_RDONLY);
    if (fd < 0)
        return false;
    struct stat info {};
    bool untouched = ::fstat(fd, &info) == 0 && info.st_size == bytes;
    if (untouched) {
        QByteArray content(bytes + 1, '\1');
        const ssize_t read = ::pread(fd, content.data(), content.size(), 0);
        untouched = read == bytes && content.left(bytes).count('\0') == bytes;
    }
    ::close(fd);
    return untouched && ::unlink(name.constData()) == 0;
}

int TakenRoom::openOwn(const QByteArray& path, int flags)
{
    const int fd = ::open(path.constData(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}
