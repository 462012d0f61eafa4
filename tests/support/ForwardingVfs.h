#pragma once

#include <sqlite3.h>

// The parts of a test's SQLite file system that only hand each call to the default one ("unix"):
// registered under `name` (not as the default) with its own open and remove, its files
// `ownBytes` larger than the default's. Returns the file system, registered once by its address.
sqlite3_vfs* registerForwardingVfs(const char* name, int ownBytes, decltype(sqlite3_vfs::xOpen) open,
    decltype(sqlite3_vfs::xDelete) remove);

// The default file system, whose calls a test's file system hands on.
inline sqlite3_vfs* defaultVfs() { return sqlite3_vfs_find("unix"); }
