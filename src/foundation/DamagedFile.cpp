#include "foundation/DamagedFile.h"

#include "foundation/Clock.h"
#include "foundation/FileStep.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kMarker = QStringLiteral(".damaged-");

QStringList copiesOf(const QString& path)
{
    const QFileInfo file(path);
    // "<file>.damaged-<stamp>" and "<stamp>-<n>"; a companion ("<stamp>-wal") is no copy of its own.
    static const QRegularExpression copy(QStringLiteral("^\\d{8}-\\d{6}(-\\d+)?$"));
    const qsizetype stampAt = file.fileName().size() + kMarker.size();
    QStringList copies;
    for (const QString& name : file.dir().entryList({file.fileName() + kMarker + u'*'}, QDir::Files))
        if (copy.match(name.mid(stampAt)).hasMatch())
            copies.append(file.dir().filePath(name));
    return copies;
}

bool sameBytes(const QString& a, const QString& b) { return QFileInfo(a).size() == QFileInfo(b).size() && DamagedFile::beginsWith(a, b); }

// A kept copy with the same bytes as the file, and the companions that copy is still to get: a
// copy made whole before its companions, which an end kept from following it.
struct Identical {
    QString copy;
    QList<DamagedFile::Companion> missing;
};

// A kept copy with the same bytes as the file (and the same companions, or some not kept yet), if
// any.
std::optional<Identical> identicalCopy(const QString& path, const QList<DamagedFile::Companion>& companions)
{
    for (const QString& copy : copiesOf(path)) {
        Identical identical{copy, {}};
        bool same = sameBytes(path, copy);
        for (const DamagedFile::Companion& companion : companions) {
            const QString kept = copy + companion.suffix;
            const bool source = QFileInfo::exists(companion.from);
            if (source && !QFileInfo::exists(kept))
                identical.missing.append(companion);
            else
                same = same && source == QFileInfo::exists(kept) && (!source || sameBytes(companion.from, kept));
        }
        if (same)
            return identical;
    }
    return std::nullopt;
}

// Where a copy is written until it is whole: one name for every copy of the file, so that a copy
// an end cut short is found and removed by the next.
QString partialName(const QString& path) { return path + QStringLiteral(".damaged-partial"); }

// Removes what stands at `path` where it is a file of the user's own, as copyNew() made it.
void removeOwn(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
        ::unlink(QFile::encodeName(path).constData());
}

// Renames `from` to `to` where nothing stands at `to`.
bool renameNew(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without it: a second name, then the first one goes.
    return ::link(source.constData(), target.constData()) == 0 && ::unlink(source.constData()) == 0;
}

QString freeName(const QString& path)
{
    const QString stem = path + kMarker + Clock::system().now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = stem;
    for (int attempt = 2; QFileInfo::exists(target); ++attempt)
        target = stem + QLatin1Char('-') + QString::number(attempt);
    return target;
}

} // namespace

std::optional<QString> DamagedFile::moveAside(const QString& path)
{
    if (const std::optional<Identical> same = identicalCopy(path, {})) {
        if (!QFile::remove(path))
            return std::nullopt;
        return same->copy;
    }
    const QString target = freeName(path);
    if (!QFile::rename(path, target))
        return std::nullopt;
    return target;
}

std::optional<QString> DamagedFile::copyAside(const QString& path, const QList<Companion>& companions, QString* failure)
{
    // A copy an end cut short is no copy: it goes before one is made again.
    removePartialCopies(path, companions);
    QString target;
    QList<Companion> toCopy = companions;
    if (std::optional<Identical> same = identicalCopy(path, companions)) {
        target = same->copy;
        toCopy = same->missing;
    } else {
        target = freeName(path);
        if (!copyNew(path, target, failure, partialName(path)))
            return std::nullopt;
    }
    // The file first, then each companion: a copy an end keeps from its companions gets them at
    // the next copy of the same file, rather than a second copy made beside it.
    for (const Companion& companion : toCopy)
        if (QFileInfo::exists(companion.from) && !copyNew(companion.from, target + companion.suffix, failure, partialName(path) + companion.suffix))
            return std::nullopt;
    return target;
}

void DamagedFile::removePartialCopies(const QString& path, const QList<Companion>& companions)
{
    removeOwn(partialName(path));
    for (const Companion& companion : companions)
        removeOwn(partialName(path) + companion.suffix);
}

bool DamagedFile::copyNew(const QString& from, const QString& to, QString* failure, const QString& partial)
{
    // Written under another name until whole and synced, then given its own in one step: an end
    // during the copy leaves no part of it under `to`.
    const QString writing = partial.isEmpty() ? to + QStringLiteral(".partial") : partial;
    if (QFileInfo::exists(to)) {
        *failure = QString::fromLocal8Bit(std::strerror(EEXIST));
        return false;
    }
    removeOwn(writing);
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        *failure = source.errorString();
        return false;
    }
    const int fd = ::open(QFile::encodeName(writing).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *failure = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    bool written = true;
    while (written && !source.atEnd()) {
        const QByteArray piece = source.read(1 << 20);
        written = !piece.isEmpty() && ::write(fd, piece.constData(), size_t(piece.size())) == piece.size();
        FileStep::done();
    }
    written = written && ::fsync(fd) == 0;
    if (!written)
        *failure = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    if (written && !renameNew(writing, to)) {
        *failure = QString::fromLocal8Bit(std::strerror(errno));
        written = false;
    }
    if (!written) {
        QFile::remove(writing); // a partial copy of ours: made here
        return false;
    }
    FileStep::done();
    // The new name reaches the disk with the folder.
    const int folder = ::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool DamagedFile::beginsWith(const QString& path, const QString& start, qint64 bytes)
{
    QFile file(path);
    QFile beginning(start);
    if (bytes < 0)
        bytes = beginning.size();
    if (file.size() < bytes || beginning.size() < bytes || !file.open(QIODevice::ReadOnly) || !beginning.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kPiece = 1 << 20;
    for (qint64 left = bytes; left > 0;) {
        const QByteArray piece = beginning.read(std::min(kPiece, left));
        if (piece.isEmpty() || piece != file.read(piece.size()))
            return false;
        left -= piece.size();
    }
    return true;
}

bool DamagedFile::hasCopies(const QString& path) { return !copiesOf(path).isEmpty(); }
