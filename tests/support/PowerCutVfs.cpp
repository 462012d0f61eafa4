#include "support/PowerCutVfs.h"

#include "support/ForwardingVfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// What one write or truncation replaced: the bytes at `offset` and the file's size before it;
// with snapshots chosen, also what a write put there.
struct Undo {
    sqlite3_int64 offset = 0;
    std::string bytes;
    sqlite3_int64 sizeBefore = 0;
    std::string written;
};

// Each file's undo log since its last sync, by path (several handles may share a file).
struct Unsynced {
    std::mutex mutex;
    std::map<std::string, std::vector<Undo>> files;
    // Every main database opened, whose shared-memory index the cut leaves as garbage.
    std::set<std::string> databases;
};

Unsynced& unsynced()
{
    static Unsynced* state = new Unsynced; // never destroyed: the cut may come during the exit
    return *state;
}

std::atomic<std::int64_t> writeCount{0};
std::atomic<std::int64_t> databaseWriteCount{0};
std::atomic<std::int64_t> otherThreadWriteCount{0};
std::atomic<std::int64_t> cutAt{0};
std::thread::id installer;
// Snapshots are chosen after each write (PowerCutVfs::snapshotChosen).
std::atomic<bool> choosingSnapshots{false};
bool choosing() { return choosingSnapshots.load(); }

// With copies held: a sync into a database file on another thread (a copy of the log into it)
// waits for the installing thread's next write, so that a commit lands while every copy is under way.
struct HeldCopies {
    std::atomic<bool> on{false};
    std::mutex mutex;
    std::condition_variable wrote;
    std::int64_t installerWrites = 0;
};

HeldCopies& heldCopies()
{
    static auto* made = new HeldCopies; // never destroyed: a worker may wait during the exit
    return *made;
}

// Bounds a held copy's wait where the installing thread writes no more (the stream ended).
constexpr auto kLongestHold = std::chrono::seconds(2);

struct Snapshots {
    std::mutex mutex;
    PowerCutVfs::Chooser choose;
    std::function<std::string(const std::string&)> folderFor;
    // Writes counted by kind, for the chooser.
    std::map<PowerCutVfs::Kind, std::int64_t> counted;
};

Snapshots& snapshots()
{
    static auto* made = new Snapshots; // never destroyed: a worker may write during the exit
    return *made;
}

// Writes, truncations and syncs hold it shared from their first step to their last; the cut holds
// it alone. So no write of another thread lands after the files were put back, and a sync is
// never half taken (done on the disk, its undo log still kept).
std::shared_mutex& gate()
{
    static auto* made = new std::shared_mutex; // never destroyed: the cut may come during the exit
    return *made;
}

bool endsWith(const std::string& text, const char* end)
{
    const std::string tail(end);
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

sqlite3_vfs* real() { return defaultVfs(); }

// A file of ours; the default file system's own follows it in the same allocation.
struct CutFile {
    sqlite3_file base;
    std::string* path; // none for a nameless temporary file
    sqlite3_file* inner() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

CutFile* cutFile(sqlite3_file* file) { return reinterpret_cast<CutFile*>(file); }
sqlite3_file* inner(sqlite3_file* file) { return cutFile(file)->inner(); }
const sqlite3_io_methods* methods(sqlite3_file* file) { return inner(file)->pMethods; }

// Fills the shared-memory index beside the database at `path` with garbage: it is never synced, so
// after a power cut it holds whatever the disk kept of it.
void garbleIndex(const std::string& path)
{
    const int fd = ::open((path + "-shm").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const std::string garbage(4096, char(0xa5));
    for (off_t at = 0; at < size; at += off_t(garbage.size()))
        if (::pwrite(fd, garbage.data(), std::min<off_t>(off_t(garbage.size()), size - at), at) < 0)
            std::abort();
    ::close(fd);
}

// Puts the file at `path` back as its last sync left it, newest change undone first.
void putBack(const std::string& path, const std::vector<Undo>& undos)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    for (auto change = undos.rbegin(); change != undos.rend(); ++change) {
        if (!change->bytes.empty() && ::pwrite(fd, change->bytes.data(), change->bytes.size(), change->offset) < 0)
            std::abort();
        if (::ftruncate(fd, change->sizeBefore) != 0)
            std::abort();
    }
    ::close(fd);
}

// Writes again into the file at `path`, put back as its last sync left it, each of the writes
// since that `pick` keeps, in their order: what a disk that wrote them in another order holds.
void keepSome(const std::string& path, const std::vector<Undo>& undos, std::mt19937& pick)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    for (const Undo& change : undos)
        if (!change.written.empty() && std::bernoulli_distribution(0.5)(pick)
            && ::pwrite(fd, change.written.data(), change.written.size(), change.offset) < 0)
            std::abort();
    ::close(fd);
}

// Undoes the second half of the write `last` into the file at `path`: a write cut off halfway.
void undoSecondHalf(const std::string& path, const Undo& last)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const sqlite3_int64 half = last.offset + sqlite3_int64(last.written.size()) / 2;
    const sqlite3_int64 end = last.offset + sqlite3_int64(last.bytes.size());
    if (half < end && ::pwrite(fd, last.bytes.data() + (half - last.offset), size_t(end - half), half) < 0)
        std::abort();
    // The bytes it wrote past the file's end: only their first half was written.
    if (last.offset + sqlite3_int64(last.written.size()) > last.sizeBefore && ::ftruncate(fd, std::max(half, last.sizeBefore)) != 0)
        std::abort();
    ::close(fd);
}

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// What an end right after the write `last` into the file at `lastPath` would leave of each
// database's folder, keeping `taken.kept`, copied into `target`.
void snapshot(const PowerCutVfs::Taken& taken, const std::string& target, const PowerCutVfs::Write& write,
    const std::string& lastPath, const Undo& last)
{
    using Kept = PowerCutVfs::Kept;
    const std::unique_lock cutting(gate());
    Unsynced& state = unsynced();
    const std::lock_guard lock(state.mutex);
    std::filesystem::create_directories(target);
    std::mt19937 pick(std::uint32_t(write.number));
    for (const std::string& database : state.databases) {
        if (!std::filesystem::exists(folderOf(database)))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(folderOf(database))) {
            if (!entry.is_regular_file())
                continue;
            const std::string copy = target + "/" + entry.path().filename().string();
            std::filesystem::copy_file(entry.path(), copy, std::filesystem::copy_options::overwrite_existing);
            const auto found = state.files.find(entry.path().string());
            if (found != state.files.end() && (taken.kept == Kept::Synced || taken.kept == Kept::Some))
                putBack(copy, found->second);
            if (found != state.files.end() && taken.kept == Kept::Some)
                keepSome(copy, found->second, pick);
            if (taken.kept == Kept::HalfOfLast && entry.path().string() == lastPath)
                undoSecondHalf(copy, last);
        }
        // A killed process leaves the index as it was; a power cut leaves whatever the disk held.
        if (taken.kept == Kept::Synced || taken.kept == Kept::Some)
            garbleIndex(target + "/" + database.substr(database.rfind('/') + 1));
    }
    const std::string said = "snapshot " + taken.label + (write.mainThread ? " main " : " worker ")
        + PowerCutVfs::nameOf(write.kind) + "\n";
    if (::write(STDOUT_FILENO, said.data(), said.size()) < 0)
        std::abort();
}

PowerCutVfs::Kind kindOf(const std::string& path, sqlite3_int64 offset, int amount, sqlite3_int64 sizeBefore)
{
    using Kind = PowerCutVfs::Kind;
    if (!endsWith(path, "-wal"))
        return endsWith(path, "-journal") ? Kind::Other : Kind::Database;
    if (offset == 0 && amount == 32)
        return Kind::LogHeader;
    const bool over = offset < sizeBefore;
    if (amount == 24)
        return over ? Kind::FrameHeaderOverOlder : Kind::FrameHeaderAtEnd;
    return over ? Kind::PageOverOlder : Kind::PageAtEnd;
}

// Puts every file back as its last sync left it, newest change undone first, and ends the process.
[[noreturn]] void cut()
{
    gate().lock(); // held until the end: nothing writes after the cut
    Unsynced& state = unsynced();
    state.mutex.lock(); // held until the end: nothing writes after the cut
    for (const auto& [path, undos] : state.files)
        putBack(path, undos);
    for (const std::string& database : state.databases)
        garbleIndex(database);
    ::_exit(PowerCutVfs::kCutExitCode);
}

// Keeps what [offset, offset + amount) of the file holds before it is written (`data`, kept
// while snapshots are chosen) or cut off; what it kept.
Undo remember(sqlite3_file* file, sqlite3_int64 offset, sqlite3_int64 amount, const void* data = nullptr)
{
    CutFile* self = cutFile(file);
    if (!self->path)
        return {};
    Undo undo;
    undo.offset = offset;
    if (methods(file)->xFileSize(inner(file), &undo.sizeBefore) != SQLITE_OK)
        std::abort(); // an undo log with a hole would restore a state that never was
    const sqlite3_int64 end = std::min(offset + amount, undo.sizeBefore);
    if (end > offset) {
        undo.bytes.resize(end - offset);
        if (methods(file)->xRead(inner(file), undo.bytes.data(), int(end - offset), offset) != SQLITE_OK)
            std::abort();
    }
    if (data && choosing())
        undo.written.assign(static_cast<const char*>(data), size_t(amount));
    Unsynced& state = unsynced();
    const std::lock_guard lock(state.mutex);
    state.files[*self->path].push_back(undo);
    return undo;
}

int closeFile(sqlite3_file* file)
{
    const int code = methods(file)->xClose(inner(file));
    delete std::exchange(cutFile(file)->path, nullptr);
    return code;
}

int readFile(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset)
{
    return methods(file)->xRead(inner(file), data, amount, offset);
}

int writeFile(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    const std::string* path = cutFile(file)->path;
    const bool database = path && !endsWith(*path, "-wal") && !endsWith(*path, "-journal");
    std::int64_t written = 0;
    std::int64_t databaseWritten = 0;
    int code = SQLITE_OK;
    Undo undo;
    {
        const std::shared_lock writing(gate());
        undo = remember(file, offset, amount, data);
        code = methods(file)->xWrite(inner(file), data, amount, offset);
        written = ++writeCount;
        databaseWritten = database ? ++databaseWriteCount : 0;
        if (std::this_thread::get_id() != installer)
            ++otherThreadWriteCount;
    }
    if (HeldCopies& held = heldCopies(); held.on && std::this_thread::get_id() == installer) {
        {
            const std::lock_guard lock(held.mutex);
            ++held.installerWrites;
        }
        held.wrote.notify_all();
    }
    if (path && written == cutAt.load())
        cut();
    if (path && choosing()) {
        PowerCutVfs::Write write{written, kindOf(*path, offset, amount, undo.sizeBefore), 0, databaseWritten,
            std::this_thread::get_id() == installer};
        std::vector<std::pair<PowerCutVfs::Taken, std::string>> chosen;
        {
            Snapshots& wanted = snapshots();
            const std::lock_guard lock(wanted.mutex);
            write.numberOfKind = ++wanted.counted[write.kind];
            if (wanted.choose)
                for (PowerCutVfs::Taken& taken : wanted.choose(write))
                    chosen.emplace_back(taken, wanted.folderFor(taken.label));
        }
        for (const auto& [taken, target] : chosen)
            snapshot(taken, target, write, *path, undo);
    }
    return code;
}

int truncateFile(sqlite3_file* file, sqlite3_int64 size)
{
    const std::shared_lock writing(gate());
    sqlite3_int64 now = 0;
    if (methods(file)->xFileSize(inner(file), &now) == SQLITE_OK && now > size)
        remember(file, size, now - size);
    return methods(file)->xTruncate(inner(file), size);
}

int syncFile(sqlite3_file* file, int flags)
{
    const std::string* path = cutFile(file)->path;
    if (HeldCopies& held = heldCopies(); held.on && path && !endsWith(*path, "-wal") && std::this_thread::get_id() != installer) {
        std::unique_lock lock(held.mutex);
        const std::int64_t seen = held.installerWrites;
        held.wrote.wait_for(lock, kLongestHold, [&held, seen] { return held.installerWrites > seen; });
    }
    const std::shared_lock syncing(gate());
    const int code = methods(file)->xSync(inner(file), flags);
    if (code == SQLITE_OK && cutFile(file)->path) {
        Unsynced& state = unsynced();
        const std::lock_guard lock(state.mutex);
        state.files.erase(*cutFile(file)->path);
    }
    return code;
}


int fileControl(sqlite3_file* file, int op, void* argument)
{
    // A size hint may grow the file without a write: its end is remembered like one.
    if (op == SQLITE_FCNTL_SIZE_HINT) {
        const std::shared_lock writing(gate());
        remember(file, *static_cast<sqlite3_int64*>(argument), 0);
        return methods(file)->xFileControl(inner(file), op, argument);
    }
    return methods(file)->xFileControl(inner(file), op, argument);
}


constexpr sqlite3_io_methods kMethods = ForwardedCalls<CutFile>::with(closeFile, readFile, writeFile, truncateFile, syncFile, fileControl);

int openFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    CutFile* self = cutFile(file);
    self->base.pMethods = nullptr;
    self->path = nullptr;
    const int code = real()->xOpen(real(), name, self->inner(), flags, outFlags);
    if (self->inner()->pMethods) {
        // Files the default file system opens with fewer methods (no shared memory) are not ours to have.
        if (self->inner()->pMethods->iVersion < kMethods.iVersion)
            std::abort();
        self->base.pMethods = &kMethods;
        if (name)
            self->path = new std::string(name);
        if (name && (flags & SQLITE_OPEN_MAIN_DB)) {
            Unsynced& state = unsynced();
            const std::lock_guard lock(state.mutex);
            state.databases.insert(name);
        }
    }
    return code;
}

int removeFile(sqlite3_vfs*, const char* name, int syncFolder)
{
    const std::shared_lock removing(gate());
    {
        Unsynced& state = unsynced();
        const std::lock_guard lock(state.mutex);
        state.files.erase(name);
    }
    return real()->xDelete(real(), name, syncFolder);
}


} // namespace

void PowerCutVfs::install()
{
    if (sqlite3_vfs_find(kName))
        return;
    installer = std::this_thread::get_id();
    registerForwardingVfs(kName, int(sizeof(CutFile)), openFile, removeFile);
}

void PowerCutVfs::cutAfterWrite(std::int64_t write) { cutAt = write; }

void PowerCutVfs::snapshotAfterWrites(std::set<std::int64_t> writes, std::set<std::int64_t> databaseWrites,
    std::function<std::string(const std::string& label)> folderFor)
{
    auto choose = [writes = std::move(writes), databaseWrites = std::move(databaseWrites)](const Write& write) {
        std::vector<Taken> taken;
        if (writes.count(write.number))
            taken.push_back({std::to_string(write.number), Kept::Synced});
        if (write.databaseNumber != 0 && databaseWrites.count(write.databaseNumber))
            taken.push_back({"d" + std::to_string(write.databaseNumber), Kept::Synced});
        return taken;
    };
    snapshotChosen(choose, std::move(folderFor));
}

void PowerCutVfs::snapshotChosen(Chooser choose, std::function<std::string(const std::string& label)> folderFor)
{
    Snapshots& wanted = snapshots();
    const std::lock_guard lock(wanted.mutex);
    choosingSnapshots = bool(choose);
    wanted.choose = std::move(choose);
    wanted.folderFor = std::move(folderFor);
}

const char* PowerCutVfs::nameOf(Kind kind)
{
    switch (kind) {
    case Kind::LogHeader:
        return "log-header";
    case Kind::FrameHeaderOverOlder:
        return "frame-header-over-older";
    case Kind::FrameHeaderAtEnd:
        return "frame-header-at-end";
    case Kind::PageOverOlder:
        return "page-over-older";
    case Kind::PageAtEnd:
        return "page-at-end";
    case Kind::Database:
        return "database";
    case Kind::Other:
        break;
    }
    return "other";
}

void PowerCutVfs::holdCopies() { heldCopies().on = true; }

std::int64_t PowerCutVfs::writes() { return writeCount.load(); }

std::int64_t PowerCutVfs::databaseWrites() { return databaseWriteCount.load(); }

std::int64_t PowerCutVfs::otherThreadWrites() { return otherThreadWriteCount.load(); }
