/*
 * Builds an SQLite file system whose open and delete come from the caller, while every other call
 * goes to the default "unix" one, looked up afresh on each call. Files get room for the caller's
 * own bytes plus the default's file.
 */
#include "support/ForwardingVfs.h"

namespace {

sqlite3_vfs* real() { return defaultVfs(); }

// Each forwarder drops the vfs it was called with and passes the default instead, so the default's
// code sees its own vfs.
int accessFile(sqlite3_vfs*, const char* name, int flags, int* out) { return real()->xAccess(real(), name, flags, out); }
int fullPathname(sqlite3_vfs*, const char* name, int size, char* out) { return real()->xFullPathname(real(), name, size, out); }
void* dlOpen(sqlite3_vfs*, const char* name) { return real()->xDlOpen(real(), name); }
void dlError(sqlite3_vfs*, int size, char* out) { real()->xDlError(real(), size, out); }
void (*dlSym(sqlite3_vfs*, void* library, const char* symbol))(void) { return real()->xDlSym(real(), library, symbol); }
void dlClose(sqlite3_vfs*, void* library) { real()->xDlClose(real(), library); }
int randomness(sqlite3_vfs*, int size, char* out) { return real()->xRandomness(real(), size, out); }
int sleepFor(sqlite3_vfs*, int microseconds) { return real()->xSleep(real(), microseconds); }
int currentTime(sqlite3_vfs*, double* out) { return real()->xCurrentTime(real(), out); }
int lastError(sqlite3_vfs*, int size, char* out) { return real()->xGetLastError(real(), size, out); }
int currentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return real()->xCurrentTimeInt64(real(), out); }

} // namespace

sqlite3_vfs* registerForwardingVfs(const char* name, int ownBytes, decltype(sqlite3_vfs::xOpen) open,
    decltype(sqlite3_vfs::xDelete) remove)
{
    // A name already registered returns that file system unchanged, so a later call's ownBytes,
    // open and remove are ignored.
    if (sqlite3_vfs* registered = sqlite3_vfs_find(name))
        return registered;
    auto* made = new sqlite3_vfs{}; // SQLite keeps its address as long as the process runs
    // Version 2 makes SQLite use xCurrentTimeInt64 while leaving the version 3 system-call hooks
    // unread.
    made->iVersion = 2;
    made->szOsFile = ownBytes + real()->szOsFile;
    made->mxPathname = real()->mxPathname;
    // SQLite keeps this pointer, not a copy, so `name` must stay valid for the life of the
    // process.
    made->zName = name;
    made->xOpen = open;
    made->xDelete = remove;
    made->xAccess = accessFile;
    made->xFullPathname = fullPathname;
    made->xDlOpen = dlOpen;
    made->xDlError = dlError;
    made->xDlSym = dlSym;
    made->xDlClose = dlClose;
    made->xRandomness = randomness;
    made->xSleep = sleepFor;
    made->xCurrentTime = currentTime;
    made->xGetLastError = lastError;
    made->xCurrentTimeInt64 = currentTimeInt64;
    // Passing 0 registers it without making it the default file system.
    sqlite3_vfs_register(made, 0);
    return made;
}
