#pragma once

#include <QString>

// Ends the writes into the files whose paths begin with one prefix as a kill or a power cut
// would, right after a chosen one, while the process goes on: the test executable that uses it
// stands in for the C library's open() where it may make a file, pwrite(), ftruncate(),
// fallocate(), rename(), renameat2(), link(), unlink(), fsync() and fdatasync(), and counts
// each call on such a file (or, for a sync, on its folder) as a step.
// Once the chosen step is done, no later step reaches the disk (each fails with EIO), as none
// would after the end; a power cut also puts back what was not synced when it came: each file's
// bytes as at its last sync, and its folder's names as at the folder's last sync. The files under
// the prefix as they are when this begins are taken as on disk. One at a time; the thread that
// makes it only.
class WriteEnd {
public:
    enum class Kind {
        // Every step up to the chosen one kept: a killed process's writes are in the page cache.
        Kill,
        // The same, but the chosen step is a write the kill came in: only its first half kept.
        KillHalfway,
        // Only what was synced by the end kept.
        PowerCut,
        // A power cut after a journal's commit took every name made, changed or removed by the
        // end, but only each file's bytes as at its last sync (an allocation not synced is gone).
        PowerCutKeepingNames,
    };

    // `step`: the last step that reaches the disk, from 1; 0 ends before the first.
    WriteEnd(const QString& prefix, qint64 step, Kind kind);
    ~WriteEnd();
    WriteEnd(const WriteEnd&) = delete;
    WriteEnd& operator=(const WriteEnd&) = delete;

    // The end came (the chosen step was reached); a power cut's undoing is done here, once.
    bool ended() const;

    // While true, the file system cannot exchange two names: renameat2() with RENAME_EXCHANGE
    // fails with EINVAL, as on a file system without it, whether or not an end is watched.
    static void setSwapsRefused(bool refused);
    // While true, the file system cannot give a file a second name either: link() fails with
    // EPERM, as on a file system without hard links.
    static void setLinksRefused(bool refused);
    // While true, the file system cannot preallocate: fallocate() fails with EOPNOTSUPP, as on an
    // ext3-format disk, whether or not an end is watched.
    static void setAllocationsRefused(bool refused);
};
