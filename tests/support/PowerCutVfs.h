#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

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
    // "snapshot <label> <main|worker> <kind>" is said on standard output. Labels are the write's number, or "d" and
    // the number of a write into a database file.
    static void snapshotAfterWrites(std::set<std::int64_t> writes, std::set<std::int64_t> databaseWrites,
        std::function<std::string(const std::string& label)> folderFor);

    // What a snapshot keeps of the writes made since each file's last sync.
    enum class Kept {
        // A power cut: none of them.
        Synced,
        // A kill -9: all of them, as a killed process's writes are in the page cache.
        Everything,
        // A kill during the write: all before it, and the first half of its bytes.
        HalfOfLast,
        // A power cut on a disk that wrote some of them out of order: each kept or not at random,
        // from a seed taken from the write's number.
        Some,
    };
    // What a write was, for choosing where snapshots are taken.
    enum class Kind { LogHeader, FrameHeaderOverOlder, FrameHeaderAtEnd, PageOverOlder, PageAtEnd, Database, Other };
    static const char* nameOf(Kind kind);
    struct Write {
        std::int64_t number = 0;
        Kind kind = Kind::Other;
        // Its number among the writes of its kind, from 1.
        std::int64_t numberOfKind = 0;
        // Its number among the writes into database files, from 1; 0 for a write into another.
        std::int64_t databaseNumber = 0;
        bool mainThread = true;
    };
    // A snapshot to take: its label and what it keeps.
    struct Taken {
        std::string label;
        Kept kept = Kept::Synced;
    };
    using Chooser = std::function<std::vector<Taken>(const Write& write)>;
    // Takes, after each write, the snapshots `choose` asks for, as above (none: the chooser is
    // removed). Any thread.
    static void snapshotChosen(Chooser choose, std::function<std::string(const std::string& label)> folderFor);
    // From now on a sync into a database file on a thread other than the one that installed it (a
    // copy of the log into the file) waits until that thread wrote again, or two seconds at most.
    static void holdCopies();
    // The writes made through it since the process started: all of them, those into database
    // files, and those made on a thread other than the one that installed it.
    static std::int64_t writes();
    static std::int64_t databaseWrites();
    static std::int64_t otherThreadWrites();
};
