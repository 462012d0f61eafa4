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
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// What one write or truncation replaced: the bytes at `offset` and the file's size before it.
struct Undo {
    sqlite3_int64 offset = 0;
    std::string bytes;
    sqlite3_int64 sizeBefore = 0;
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
    std::set<std::int64_t> writes;
    std::set<std::int64_t> databaseWrites;
    std::function<std::string(const std::string&)> folderFor;
};

Snapshots& snapshots()
{
    static auto* made = new Snapshots;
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

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// What a cut now would leave of each database's folder, copied into the label's folder.
void snapshot(const std::string& label)
{
    const std::unique_lock cutting(gate());
    Unsynced& state = unsynced();
    const std::lock_guard lock(state.mutex);
    const std::string target = snapshots().folderFor(label);
    std::filesystem::create_directories(target);
    for (const std::string& database : state.databases) {
        for (const auto& entry : std::filesystem::directory_iterator(folderOf(database))) {
            if (!entry.is_regular_file())
                continue;
            const std::string copy = target + "/" + entry.path().filename().string();
            std::filesystem::copy_file(entry.path(), copy, std::filesystem::copy_options::overwrite_existing);
            if (const auto found = state.files.find(entry.path().string()); found != state.files.end())
                putBack(copy, found->second);
        }
        garbleIndex(target + "/" + database.substr(database.rfind('/') + 1));
    }
    const std::string said
        = "snapshot " + label + (std::this_thread::get_id() == installer ? " main" : " worker") + "\n";
    if (::write(STDOUT_FILENO, said.data(), said.size()) < 0)
        std::abort();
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

// Keeps what [offset, offset + amount) of the file holds before it is written or cut off.
void remember(sqlite3_file* file, sqlite3_int64 offset, sqlite3_int64 amount)
{
    CutFile* self = cutFile(file);
    if (!self->path)
        return;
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
    Unsynced& state = unsynced();
    const std::lock_guard lock(state.mutex);
    state.files[*self->path].push_back(std::move(undo));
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
    {
        const std::shared_lock writing(gate());
        remember(file, offset, amount);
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
    if (path && snapshots().folderFor) {
        if (snapshots().writes.count(written))
            snapshot(std::to_string(written));
        if (databaseWritten != 0 && snapshots().databaseWrites.count(databaseWritten))
            snapshot("d" + std::to_string(databaseWritten));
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
    snapshots() = {std::move(writes), std::move(databaseWrites), std::move(folderFor)};
}

void PowerCutVfs::holdCopies() { heldCopies().on = true; }

std::int64_t PowerCutVfs::writes() { return writeCount.load(); }

std::int64_t PowerCutVfs::databaseWrites() { return databaseWriteCount.load(); }

std::int64_t PowerCutVfs::otherThreadWrites() { return otherThreadWriteCount.load(); }
