#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

// An SQLite file system for tests that fails as a power cut does. It hands every call to the
// default one ("unix") and keeps, for each file, the bytes each write or truncation since the
// file's last sync replaced. Once the chosen write is done, it waits for the writes and syncs
// other threads have under way, puts every file back as it was at its last sync (what a disk that
// lost its cache holds; the shared-memory index, never synced, is left as garbage) and ends the
// process at once, with no destructor, flush or handler run. Files removed are taken as removed. Any thread.
class PowerCutVfs {
public:
    static constexpr const char* kName = "power-cut";
    // The status of a process the cut ended.
    static constexpr int kCutExitCode = 86;

    // Registers the file system under kName (once), not as the default.
    static void install();
    // The cut comes right after the `write`-th write through it, counted from the process's
    // start (0: never).
    static void cutAfterWrite(std::int64_t write);
    // Instead of ending the process, takes what a power cut right after each of these writes
    // (counted as above) would leave, and goes on: the files of each database's folder are
    // copied into `folderFor(label)`, with what was not synced undone in the copies, and
    // "snapshot <label> <main|worker>" is said on standard output. Labels are the write's number, or "d" and
    // the number of a write into a database file.
    static void snapshotAfterWrites(std::set<std::int64_t> writes, std::set<std::int64_t> databaseWrites,
        std::function<std::string(const std::string& label)> folderFor);
    // From now on a sync into a database file on a thread other than the one that installed it (a
    // copy of the log into the file) waits until that thread wrote again, or two seconds at most.
    static void holdCopies();
    // The writes made through it since the process started: all of them, those into database
    // files, and those made on a thread other than the one that installed it.
    static std::int64_t writes();
    static std::int64_t databaseWrites();
    static std::int64_t otherThreadWrites();
};
