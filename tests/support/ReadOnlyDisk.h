#pragma once

#include <QString>
#include <QTemporaryDir>

// A folder on a small ext4 file system of its own, loop-mounted in the test process's own mount
// namespace (FullFileSystem::keepMountsPrivate), that the test can have turn read-only while
// files on it are open for writing, as the kernel turns a file system read-only when it finds an
// error on it ("errors=remount-ro"). Needs the superuser, a loop device and mkfs.ext4: where
// these are missing, nothing is mounted and the test skips.
class ReadOnlyDisk {
public:
    ReadOnlyDisk();
    ~ReadOnlyDisk();
    ReadOnlyDisk(const ReadOnlyDisk&) = delete;
    ReadOnlyDisk& operator=(const ReadOnlyDisk&) = delete;

    // Empty when it is mounted; otherwise why not.
    const QString& unavailable() const { return unavailable_; }
    // The mounted folder.
    QString path() const;

    // From now on every write to the file system fails with EROFS; true once it does.
    bool turnReadOnly();

private:
    QTemporaryDir dir_;
    QString unavailable_;
    QString device_;
};
