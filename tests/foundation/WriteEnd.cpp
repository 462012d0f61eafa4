#include "WriteEnd.h"

#include "support/SyncedFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::recursive_mutex mutex;
// A file's bytes, and the stretches of them that have blocks of their own: a write into a hole
// that was not synced leaves a hole after a power cut, however it reads.
struct Held {
    QByteArray bytes;
    std::vector<std::pair<qint64, qint64>> blocks;
};
// The one WriteEnd alive, as its steps go.
struct Watched {
    // The prefix as given and as the kernel names its files (no link in the folder's path).
    QByteArray prefix;
    QByteArray canonicalPrefix;
    QByteArray folder;
    qint64 chosen = 0;
    WriteEnd::Kind kind = WriteEnd::Kind::Kill;
    qint64 steps = 0;
    bool ended = false;
    // What a power cut keeps: each file's bytes and blocks at its last sync (by inode), and the
    // folder's names at its last sync.
    std::map<ino_t, Held> syncedBytes;
    std::map<QByteArray, ino_t> syncedNames;
    // Each file either holds kept open, so that no file made later takes its inode's number
    // while the number stands for what it held.
    std::map<ino_t, int> held;
};
std::optional<Watched> watched;
bool swapsRefused = false;
bool linksRefused = false;
bool allocationsRefused = false;

QByteArray pathOf(int fd)
{
    char path[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t size = ::readlink(link.constData(), path, sizeof path);
    return size > 0 ? QByteArray(path, size) : QByteArray();
}

Held bytesAt(const QByteArray& path)
{
    Held held;
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        return held;
    held.bytes = file.readAll();
    const int fd = file.handle();
    for (off_t data = ::lseek(fd, 0, SEEK_DATA); data >= 0; data = ::lseek(fd, data, SEEK_DATA)) {
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole <= data)
            break;
        held.blocks.emplace_back(data, std::min<qint64>(hole, held.bytes.size()) - data);
        data = hole;
    }
    return held;
}

// The files under the prefix now, by name.
std::map<QByteArray, ino_t> namesNow()
{
    std::map<QByteArray, ino_t> names;
    const QDir folder(QFile::decodeName(watched->folder));
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        struct stat info {};
        if (path.startsWith(watched->canonicalPrefix) && ::lstat(path.constData(), &info) == 0)
            names[path] = info.st_ino;
    }
    return names;
}

// The file open as `fd` held open while this watches.
void hold(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) == 0 && watched->held.count(info.st_ino) == 0)
        watched->held[info.st_ino] = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

// The folder's names as they are now, their files held.
std::map<QByteArray, ino_t> namesHeld()
{
    const std::map<QByteArray, ino_t> names = namesNow();
    for (const auto& [path, inode] : names) {
        const int fd = int(::syscall(SYS_openat, AT_FDCWD, path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (fd >= 0) {
            hold(fd);
            ::close(fd);
        }
    }
    return names;
}

// `path` made to hold what `held` tells, whatever it held, by calls no step counts: its bytes, and
// blocks only where it had them.
void putBytes(const QByteArray& path, const Held& held)
{
    const int fd = int(::syscall(SYS_openat, AT_FDCWD, path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ::syscall(SYS_ftruncate, fd, 0);
    ::syscall(SYS_ftruncate, fd, held.bytes.size());
    for (const auto& [at, size] : held.blocks)
        ::syscall(SYS_pwrite64, fd, held.bytes.constData() + at, size, at);
    ::close(fd);
}

// The folder as the disk holds it after a power cut now: its names as at its last sync (or as
// they are, where a journal took them), each file's bytes as at its last sync.
void cutPower()
{
    if (watched->kind == WriteEnd::Kind::PowerCutKeepingNames) {
        for (const auto& [path, inode] : namesNow())
            putBytes(path, watched->syncedBytes[inode]);
        return;
    }
    // Each name parked under one of its own: a file of two names is parked twice.
    std::multimap<ino_t, QByteArray> parked;
    for (const auto& [path, inode] : namesNow()) {
        const QByteArray aside = watched->folder + "/.write-end-" + QByteArray::number(qulonglong(parked.size()));
        ::syscall(SYS_renameat2, AT_FDCWD, path.constData(), AT_FDCWD, aside.constData(), 0);
        parked.emplace(inode, aside);
    }
    std::map<ino_t, QByteArray> restored;
    for (const auto& [path, inode] : watched->syncedNames) {
        const auto named = restored.find(inode);
        if (named != restored.end()) {
            ::syscall(SYS_linkat, AT_FDCWD, named->second.constData(), AT_FDCWD, path.constData(), 0);
            continue;
        }
        const auto aside = parked.find(inode);
        if (aside != parked.end()) {
            ::syscall(SYS_renameat2, AT_FDCWD, aside->second.constData(), AT_FDCWD, path.constData(), 0);
            parked.erase(aside);
        }
        putBytes(path, watched->syncedBytes[inode]);
        restored[inode] = path;
    }
    // Names made since the folder's last sync are not on the disk.
    for (const auto& [inode, aside] : parked)
        ::syscall(SYS_unlinkat, AT_FDCWD, aside.constData(), 0);
}

bool isWatched(const QByteArray& path)
{
    return watched && !path.isEmpty() && (path.startsWith(watched->prefix) || path.startsWith(watched->canonicalPrefix));
}

// One step into the watched files: made while the end has not come, the chosen one as the end
// says; none after it.
template <typename Call>
long step(Call&& call, bool halfway = false)
{
    if (watched->ended) {
        errno = EIO;
        return -1;
    }
    ++watched->steps;
    const bool last = watched->steps == watched->chosen;
    const long result = call(last && halfway && watched->kind == WriteEnd::Kind::KillHalfway);
    if (last) {
        watched->ended = true;
        if (watched->kind == WriteEnd::Kind::PowerCut || watched->kind == WriteEnd::Kind::PowerCutKeepingNames)
            cutPower();
    }
    return result;
}

std::optional<int> watchSync(int fd)
{
    const std::lock_guard lock(mutex);
    if (!watched)
        return std::nullopt;
    const QByteArray path = pathOf(fd);
    const bool folder = path == watched->folder;
    if (!folder && !isWatched(path))
        return std::nullopt;
    return int(step([fd, folder, &path](bool) {
        const long result = ::syscall(SYS_fsync, fd);
        struct stat info {};
        if (folder)
            watched->syncedNames = namesHeld();
        else if (::fstat(fd, &info) == 0) {
            watched->syncedBytes[info.st_ino] = bytesAt(path);
            hold(fd);
        }
        return result;
    }));
}

} // namespace

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset)
{
    const std::lock_guard lock(mutex);
    if (!watched || !isWatched(pathOf(fd)))
        return ::syscall(SYS_pwrite64, fd, bytes, size, offset);
    return step([=](bool half) { return ::syscall(SYS_pwrite64, fd, bytes, half ? size / 2 : size, offset); }, true);
}

extern "C" int ftruncate(int fd, off_t size) noexcept
{
    const std::lock_guard lock(mutex);
    if (!watched || !isWatched(pathOf(fd)))
        return int(::syscall(SYS_ftruncate, fd, size));
    return int(step([=](bool) { return ::syscall(SYS_ftruncate, fd, size); }));
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) noexcept
{
    const std::lock_guard lock(mutex);
    if (swapsRefused && (flags & RENAME_EXCHANGE) != 0) {
        errno = EINVAL;
        return -1;
    }
    if (!watched || !(isWatched(from) || isWatched(to)))
        return int(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
    return int(step([=](bool) { return ::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags); }));
}

extern "C" int rename(const char* from, const char* to) noexcept { return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0); }

extern "C" int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (__OPEN_NEEDS_MODE(flags)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    // Only an open that may make a file is a step: the others pass without the lock.
    if ((flags & O_CREAT) == 0)
        return int(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
    const std::lock_guard lock(mutex);
    if (!watched || !isWatched(path))
        return int(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
    return int(step([=](bool) { return ::syscall(SYS_openat, AT_FDCWD, path, flags, mode); }));
}

extern "C" int fallocate(int fd, int mode, off_t offset, off_t length)
{
    const std::lock_guard lock(mutex);
    if (allocationsRefused) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if (!watched || !isWatched(pathOf(fd)))
        return int(::syscall(SYS_fallocate, fd, mode, offset, length));
    return int(step([=](bool) { return ::syscall(SYS_fallocate, fd, mode, offset, length); }));
}

extern "C" int link(const char* from, const char* to) noexcept
{
    const std::lock_guard lock(mutex);
    if (linksRefused) {
        errno = EPERM;
        return -1;
    }
    if (!watched || !(isWatched(from) || isWatched(to)))
        return int(::syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
    return int(step([=](bool) { return ::syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0); }));
}

extern "C" int unlink(const char* path) noexcept
{
    const std::lock_guard lock(mutex);
    if (!watched || !isWatched(path))
        return int(::syscall(SYS_unlinkat, AT_FDCWD, path, 0));
    return int(step([=](bool) { return ::syscall(SYS_unlinkat, AT_FDCWD, path, 0); }));
}

WriteEnd::WriteEnd(const QString& prefix, qint64 step, Kind kind)
{
    const std::lock_guard lock(mutex);
    watched.emplace();
    const QFileInfo given(prefix);
    watched->prefix = QFile::encodeName(prefix);
    watched->folder = QFile::encodeName(QFileInfo(given.absolutePath()).canonicalFilePath());
    watched->canonicalPrefix = watched->folder + '/' + QFile::encodeName(given.fileName());
    watched->chosen = step;
    watched->kind = kind;
    watched->ended = step == 0;
    watched->syncedNames = namesHeld();
    for (const auto& [path, inode] : watched->syncedNames)
        watched->syncedBytes[inode] = bytesAt(path);
    SyncedFiles::watch(watchSync);
}

WriteEnd::~WriteEnd()
{
    const std::lock_guard lock(mutex);
    SyncedFiles::watch(nullptr);
    for (const auto& [inode, fd] : watched->held)
        ::close(fd);
    watched.reset();
}

bool WriteEnd::ended() const
{
    const std::lock_guard lock(mutex);
    return watched->ended;
}

void WriteEnd::setSwapsRefused(bool refused)
{
    const std::lock_guard lock(mutex);
    swapsRefused = refused;
}

void WriteEnd::setLinksRefused(bool refused)
{
    const std::lock_guard lock(mutex);
    linksRefused = refused;
}

void WriteEnd::setAllocationsRefused(bool refused)
{
    const std::lock_guard lock(mutex);
    allocationsRefused = refused;
}
