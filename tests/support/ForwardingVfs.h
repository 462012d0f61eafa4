#pragma once

#include <sqlite3.h>

// The parts of a test's SQLite file system that only hand each call to the default one ("unix"):
// registered under `name` (not as the default) with its own open and remove, its files
// `ownBytes` larger than the default's. Returns the file system, registered once by its address.
sqlite3_vfs* registerForwardingVfs(const char* name, int ownBytes, decltype(sqlite3_vfs::xOpen) open,
    decltype(sqlite3_vfs::xDelete) remove);

// The default file system, whose calls a test's file system hands on.
inline sqlite3_vfs* defaultVfs() { return sqlite3_vfs_find("unix"); }

// The calls of a test's file that only hand on to the default file it wraps, for `File`: a struct
// that starts with its sqlite3_file and gives the wrapped one by inner().
template <typename File>
struct ForwardedCalls {
    static sqlite3_file* inner(sqlite3_file* file) { return reinterpret_cast<File*>(file)->inner(); }
    static const sqlite3_io_methods* methods(sqlite3_file* file) { return inner(file)->pMethods; }

    static int fileSize(sqlite3_file* file, sqlite3_int64* size) { return methods(file)->xFileSize(inner(file), size); }
    static int lock(sqlite3_file* file, int level) { return methods(file)->xLock(inner(file), level); }
    static int unlock(sqlite3_file* file, int level) { return methods(file)->xUnlock(inner(file), level); }
    static int checkReservedLock(sqlite3_file* file, int* out) { return methods(file)->xCheckReservedLock(inner(file), out); }
    static int sectorSize(sqlite3_file* file) { return methods(file)->xSectorSize(inner(file)); }
    static int deviceCharacteristics(sqlite3_file* file) { return methods(file)->xDeviceCharacteristics(inner(file)); }
    static int shmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out)
    {
        return methods(file)->xShmMap(inner(file), region, size, extend, out);
    }
    static int shmLock(sqlite3_file* file, int offset, int n, int flags) { return methods(file)->xShmLock(inner(file), offset, n, flags); }
    static void shmBarrier(sqlite3_file* file) { methods(file)->xShmBarrier(inner(file)); }
    static int shmUnmap(sqlite3_file* file, int deleteFlag) { return methods(file)->xShmUnmap(inner(file), deleteFlag); }
    static int fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out)
    {
        return methods(file)->xFetch(inner(file), offset, amount, out);
    }
    static int unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) { return methods(file)->xUnfetch(inner(file), offset, page); }

    // SQLite's table of a file's calls: these, with the file's own `close` to `fileControl`.
    static constexpr sqlite3_io_methods with(decltype(sqlite3_io_methods::xClose) close, decltype(sqlite3_io_methods::xRead) read,
        decltype(sqlite3_io_methods::xWrite) write, decltype(sqlite3_io_methods::xTruncate) truncate,
        decltype(sqlite3_io_methods::xSync) sync, decltype(sqlite3_io_methods::xFileControl) control)
    {
        return {3, close, read, write, truncate, sync, fileSize, lock, unlock, checkReservedLock, control, sectorSize,
            deviceCharacteristics, shmMap, shmLock, shmBarrier, shmUnmap, fetch, unfetch};
    }
};
