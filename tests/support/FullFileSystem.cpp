/*
 * Gives a test a temporary folder whose file system can be filled: a tmpfs mounted on it, an ext3
 * image mounted through a loop device, or, where nothing is mounted, a file-size resource limit.
 * keepMountsPrivate must run first, since the constructor mounts only when the static flag it sets
 * is true. fill either writes a filler file until writes fail and then trims it to leave
 * `leftBytes`, or saves the limit and drops it to zero. free undoes whichever of these was done,
 * and the destructor calls free before detaching the mount.
 */
#include "support/FullFileSystem.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// For example, 2 gives "size=2m,mode=0700"; grow remounts with the same options, so the folder
// stays 0700.
QByteArray tmpfsOptions(int megabytes) { return "size=" + QByteArray::number(megabytes) + "m,mode=0700"; }

QString fillerPath(const QString& folder) { return folder + QStringLiteral("/filler"); }
} // namespace

void FullFileSystem::keepMountsPrivate()
{
    // Without private propagation a mount would reach the namespace this one came from: none is
    // made then.
    privateMounts_ = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

FullFileSystem::FullFileSystem(int megabytes, Kind kind) : kind_(kind)
{
    // Nothing is mounted and mounted_ stays false, so fill falls back to the file-size limit.
    if (!privateMounts_) {
        whyNotMounted_ = QStringLiteral("the test process has no mount namespace of its own (not the superuser)");
        return;
    }
    if (kind_ == Kind::Ext3Image) {
        mounted_ = mountImage(megabytes);
        return;
    }
    mounted_ = ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                   tmpfsOptions(megabytes).constData())
        == 0;
    if (!mounted_)
        whyNotMounted_ = QStringLiteral("no tmpfs could be mounted");
}

bool FullFileSystem::mountImage(int megabytes)
{
    const QString image = imageDir_.filePath(QStringLiteral("ext3.img"));
    QFile file(image);
    // The qint64 cast keeps the shift from overflowing int: 2 megabytes gives 2097152 bytes for
    // mkfs to format.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(megabytes) << 20)) {
        whyNotMounted_ = QStringLiteral("no image file: ") + file.errorString();
        return false;
    }
    file.close();
    // Each step's own program, run to its end: the mount is made in the test's own namespace,
    // which the programs it starts share.
    const auto run = [this](const QString& program, const QStringList& arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        // The wait has no time limit; a crash or a nonzero exit counts as failure, with the merged
        // output kept as the reason.
        if (process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return true;
        whyNotMounted_ = program + QStringLiteral(" failed: ") + process.errorString() + u' ' + QString::fromLocal8Bit(process.readAll()).trimmed();
        return false;
    };
    // The steps stop at the first failure; chmod gives the new file system's root the same 0700
    // mode as the tmpfs.
    return run(QStringLiteral("mkfs.ext3"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-b"), QStringLiteral("4096"), image})
        && run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("ext3"), QStringLiteral("-o"), QStringLiteral("loop,nosuid,nodev"), image, dir_.path()})
        && ::chmod(QFile::encodeName(dir_.path()).constData(), 0700) == 0;
}

bool FullFileSystem::grow(int megabytes)
{
    // Only a mounted tmpfs is remounted; an image or the limit answers false without trying.
    return isTmpfs()
        && ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV,
               tmpfsOptions(megabytes).constData())
        == 0;
}

FullFileSystem::~FullFileSystem()
{
    // The filler goes, or the limit returns, before MNT_DETACH unmounts lazily, even while files
    // are still open.
    free();
    if (mounted_)
        ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
}

void FullFileSystem::fill(qint64 leftBytes)
{
    if (mounted_) {
        QFile filler(fillerPath(path()));
        ASSERT_TRUE(filler.open(QIODevice::Append | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        // Unbuffered appends write each 4096-byte block through; the loop ends at the first short
        // or failed write, when the file system is full.
        while (filler.write(block) == block.size()) {
        }
        // For example, leftBytes 8192 leaves the filler 8192 bytes shorter than the most that
        // fitted, never below zero.
        ASSERT_TRUE(filler.resize(std::max<qint64>(0, filler.size() - leftBytes)));
        return;
    }
    // A second fill does nothing, so limit_ keeps the limit from before the first.
    if (limited_)
        return;
    // A write past the limit fails with EFBIG and, unless ignored, ends the process.
    std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit_), 0);
    rlimit none = limit_;
    // Only the soft limit drops; the hard limit stays, so free may raise it back without
    // privilege.
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    limited_ = true;
}

void FullFileSystem::free()
{
    if (mounted_) {
        QFile::remove(fillerPath(path()));
        // A journal gives the filler's blocks back once its transaction is committed.
        if (kind_ == Kind::Ext3Image) {
            const int folder = ::open(QFile::encodeName(path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::syncfs(folder);
            ::close(folder);
        }
    } else if (limited_) {
        ::setrlimit(RLIMIT_FSIZE, &limit_);
        limited_ = false;
    }
}
