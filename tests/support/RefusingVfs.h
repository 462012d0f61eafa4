#pragma once

// An SQLite file system for tests whose writes the file system refuses as a disk does when a
// quota is used up or it went read-only: it hands every call to the default one ("unix") until
// refuse() is called, and from then on every write and sync fails with SQLITE_IOERR_WRITE (or
// _FSYNC), the file keeping that errno as the default file system's files do, while the
// process's errno is left as later calls leave it. Any thread.
class RefusingVfs {
public:
    static constexpr const char* kName = "refusing";

    // Registers the file system under kName (once), not as the default.
    static void install();
    // From now on writes fail with `error` (0: they go through again).
    static void refuse(int error);

    // While one lives, the connections the settings open go through this file system; once it
    // goes, however the test ends, they open on the default one again and every write goes
    // through.
    class InUse {
    public:
        InUse();
        ~InUse();
        InUse(const InUse&) = delete;
        InUse& operator=(const InUse&) = delete;
    };
};
