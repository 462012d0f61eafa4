#include "support/ReadOnlyDisk.h"

#include "support/FullFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Runs `program` with `arguments`; its error output, or nothing once it succeeded.
QString run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAllStandardError()).trimmed()
            + process.errorString();
    if (output)
        *output = process.readAllStandardOutput().trimmed();
    return {};
}

} // namespace

ReadOnlyDisk::ReadOnlyDisk()
{
    if (!FullFileSystem::mountsArePrivate()) {
        unavailable_ = QStringLiteral("the test process cannot mount a file system of its own (no superuser)");
        return;
    }
    const QString image = dir_.filePath(QStringLiteral("disk.img"));
    const QString folder = path();
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(16 << 20) || !QDir().mkpath(folder)) {
        unavailable_ = QStringLiteral("could not make the disk image");
        return;
    }
    file.close();
    unavailable_ = run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), image});
    if (unavailable_.isEmpty())
        unavailable_ = run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop,errors=remount-ro"), image, folder});
    QByteArray source;
    if (unavailable_.isEmpty())
        unavailable_ = run(QStringLiteral("findmnt"), {QStringLiteral("-no"), QStringLiteral("SOURCE"), folder}, &source);
    device_ = QFileInfo(QString::fromLocal8Bit(source)).fileName();
}

ReadOnlyDisk::~ReadOnlyDisk()
{
    // The loop device is let go with the last mount of it.
    if (!device_.isEmpty())
        ::umount2(QFile::encodeName(path()).constData(), MNT_DETACH);
}

QString ReadOnlyDisk::path() const { return dir_.filePath(QStringLiteral("mounted")); }

bool ReadOnlyDisk::turnReadOnly()
{
    // An error the file system is told of, as one it found itself.
    QFile trigger(QStringLiteral("/sys/fs/ext4/%1/trigger_fs_error").arg(device_));
    if (device_.isEmpty() || !trigger.open(QIODevice::WriteOnly) || trigger.write("test\n") < 0)
        return false;
    trigger.close();
    // The mount's own flags still say it is writable: a file that cannot be made says it is not.
    const QByteArray probe = QFile::encodeName(path() + QStringLiteral("/probe"));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const bool refused = fd < 0 && errno == EROFS;
    if (fd >= 0)
        ::close(fd);
    return refused;
}
