#include "support/RefusingVfs.h"

#include "support/ForwardingVfs.h"

#include "foundation/SqliteConnection.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<int> refused{0};

sqlite3_vfs* real() { return defaultVfs(); }

// A file of ours; the default file system's own follows it in the same allocation.
struct RefusingFile {
    sqlite3_file base;
    int lastErrno;
    sqlite3_file* inner() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

RefusingFile* self(sqlite3_file* file) { return reinterpret_cast<RefusingFile*>(file); }
sqlite3_file* inner(sqlite3_file* file) { return self(file)->inner(); }
const sqlite3_io_methods* methods(sqlite3_file* file) { return inner(file)->pMethods; }

// The refusal, kept by the file; the process's errno is what a later call would leave.
int refuse(sqlite3_file* file, int code)
{
    self(file)->lastErrno = refused.load();
    errno = ENOENT;
    return code;
}

int closeFile(sqlite3_file* file) { return methods(file)->xClose(inner(file)); }
int readFile(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset)
{
    return methods(file)->xRead(inner(file), data, amount, offset);
}
int writeFile(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    if (refused.load() != 0)
        return refuse(file, SQLITE_IOERR_WRITE);
    return methods(file)->xWrite(inner(file), data, amount, offset);
}
int truncateFile(sqlite3_file* file, sqlite3_int64 size)
{
    if (refused.load() != 0)
        return refuse(file, SQLITE_IOERR_TRUNCATE);
    return methods(file)->xTruncate(inner(file), size);
}
int syncFile(sqlite3_file* file, int flags)
{
    if (refused.load() != 0)
        return refuse(file, SQLITE_IOERR_FSYNC);
    return methods(file)->xSync(inner(file), flags);
}
int fileControl(sqlite3_file* file, int op, void* argument)
{
    if (op == SQLITE_FCNTL_LAST_ERRNO && self(file)->lastErrno != 0) {
        *static_cast<int*>(argument) = self(file)->lastErrno;
        return SQLITE_OK;
    }
    return methods(file)->xFileControl(inner(file), op, argument);
}

constexpr sqlite3_io_methods kMethods = ForwardedCalls<RefusingFile>::with(closeFile, readFile, writeFile, truncateFile, syncFile, fileControl);

int openFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    RefusingFile* opened = self(file);
    opened->base.pMethods = nullptr;
    opened->lastErrno = 0;
    const int code = real()->xOpen(real(), name, opened->inner(), flags, outFlags);
    // The default file system's files have every method of the third version.
    if (opened->inner()->pMethods)
        opened->base.pMethods = &kMethods;
    return code;
}

int removeFile(sqlite3_vfs*, const char* name, int syncFolder) { return real()->xDelete(real(), name, syncFolder); }

} // namespace

void RefusingVfs::install() { registerForwardingVfs(kName, int(sizeof(RefusingFile)), openFile, removeFile); }

void RefusingVfs::refuse(int error) { refused = error; }

RefusingVfs::InUse::InUse()
{
    install();
    SqliteConnection::setVfsForTests(kName);
}

RefusingVfs::InUse::~InUse()
{
    refuse(0);
    SqliteConnection::setVfsForTests(nullptr);
}
