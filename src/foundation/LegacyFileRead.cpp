#include "foundation/LegacyFileRead.h"

#include "foundation/Parts.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
LegacyFileRead::Result failed(const QString& reason)
{
    return {LegacyFileRead::Result::Outcome::Failed, {}, reason};
}

QString systemReason(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

std::atomic<std::optional<uid_t>>& standInUser()
{
    static std::atomic<std::optional<uid_t>> user;
    return user;
}

bool isUsers(uid_t owner)
{
    constexpr uid_t kRoot = 0;
    return owner == kRoot || owner == standInUser().load().value_or(::geteuid());
}

// Reads a long file's first bytes.size() bytes in parts at once (taking in fresh memory for tens
// of megabytes, an earlier liked list, cost several times the copy itself on one core), and
// leaves its offset there;
// how many were read: 0 for a short file, or when a part found the file shorter or did not read
// (then the caller reads it from the start, and finds why).
qsizetype readInParts(int fd, QByteArray& bytes)
{
    if (bytes.size() < 2 * Parts::kBytes)
        return 0;
    char* data = bytes.data();
    std::atomic<bool> whole = true;
    QtConcurrent::blockingMap(Parts::startsIn(0, bytes.size()), [&](qsizetype from) {
        const qsizetype end = std::min(from + Parts::kBytes, bytes.size());
        for (qsizetype at = from; at < end && whole;) {
            const ssize_t got = ::pread(fd, data + at, size_t(end - at), off_t(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                whole = false;
            at += std::max<ssize_t>(got, 0);
        }
    });
    if (!whole)
        return 0;
    return ::lseek(fd, off_t(bytes.size()), SEEK_SET) == off_t(bytes.size()) ? bytes.size() : 0;
}
} // namespace

void LegacyFileRead::setUser(std::optional<uid_t> user) { standInUser() = user; }

LegacyFileRead::Result LegacyFileRead::read(const QString& path, Links links)
{
    using Outcome = Result::Outcome;
    // Non-blocking, so that a pipe in the file's place is found by its type instead of waited on.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (links == Links::Refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR)
            return {};
        if (code == ELOOP && links == Links::Refuse)
            return {Outcome::Link, {}, {}};
        return failed(systemReason(code));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        return failed(systemReason(code));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return failed(QStringLiteral("it is not a file"));
    }
    // Planted in a folder others could write to: not the user's settings.
    if (!isUsers(info.st_uid)) {
        ::close(fd);
        return {Outcome::Foreign, {}, {}};
    }
    // The size said when opened; a file that grows meanwhile is read to its end all the same.
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype at = readInParts(fd, bytes);
    for (;;) {
        // Past the size said, the end is looked for in a small buffer: the whole file is moved
        // to a larger place only when it did grow.
        char more[64 << 10];
        const bool full = at == bytes.size();
        const ssize_t got = full ? ::read(fd, more, sizeof more) : ::read(fd, bytes.data() + at, size_t(bytes.size() - at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int code = errno;
            ::close(fd);
            return failed(systemReason(code));
        }
        if (got == 0)
            break;
        if (full)
            bytes.append(more, got);
        at += got;
    }
    ::close(fd);
    bytes.truncate(at);
    return {Outcome::Read, std::move(bytes), {}};
}
