#include "WriteEnd.h"

#include "support/SyncedFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <mutex>
#include <optional>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::recursive_mutex mutex;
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
    // What a power cut keeps: each file's bytes at its last sync (by inode), and the folder's
    // names at its last sync.
    std::map<ino_t, QByteArray> syncedBytes;
    std::map<QByteArray, ino_t> syncedNames;
};
std::optional<Watched> watched;
bool swapsRefused = false;

QByteArray pathOf(int fd)
{
    char path[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t size = ::readlink(link.constData(), path, sizeof path);
    return size > 0 ? QByteArray(path, size) : QByteArray();
}

QByteArray bytesAt(const QByteArray& path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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

// The folder as the disk holds it after a power cut now: its names as at its last sync, each
// file's bytes as at its last sync.
void cutPower()
{
    std::map<QByteArray, QByteArray> aside;
    for (const auto& [path, inode] : namesNow()) {
        const QByteArray parked = watched->folder + "/.write-end-" + QByteArray::number(qulonglong(inode));
        ::syscall(SYS_renameat2, AT_FDCWD, path.constData(), AT_FDCWD, parked.constData(), 0);
        aside[QByteArray::number(qulonglong(inode))] = parked;
    }
    for (const auto& [path, inode] : watched->syncedNames) {
        const auto parked = aside.find(QByteArray::number(qulonglong(inode)));
        if (parked != aside.end()) {
            ::syscall(SYS_renameat2, AT_FDCWD, parked->second.constData(), AT_FDCWD, path.constData(), 0);
            aside.erase(parked);
        }
        const QByteArray& bytes = watched->syncedBytes[inode];
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ::syscall(SYS_pwrite64, fd, bytes.constData(), bytes.size(), 0);
        ::syscall(SYS_ftruncate, fd, bytes.size());
        ::close(fd);
    }
    // Names made since the folder's last sync are not on the disk.
    for (const auto& [inode, parked] : aside)
        ::unlink(parked.constData());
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
        if (watched->kind == WriteEnd::Kind::PowerCut)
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
            watched->syncedNames = namesNow();
        else if (::fstat(fd, &info) == 0)
            watched->syncedBytes[info.st_ino] = bytesAt(path);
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
    watched->syncedNames = namesNow();
    for (const auto& [path, inode] : watched->syncedNames)
        watched->syncedBytes[inode] = bytesAt(path);
    SyncedFiles::watch(watchSync);
}

WriteEnd::~WriteEnd()
{
    const std::lock_guard lock(mutex);
    SyncedFiles::watch(nullptr);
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
