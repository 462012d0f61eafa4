// A like into the settings while they last in memory alone (a disk too full to open the database
// or make its recovery file, its loss note's rooms taken before), and into the database open when
// the disk fills (each like refused and waiting with the others, noted lost should the session
// end), against the same likes into the database on disk, in the same run: 100, 1,000 and 10,000
// likes in a row, each one's CPU time measured on its own. The figures are the mean CPU of the
// first hundred likes and of the last hundred, and their ratio: a like that notes only what
// changed costs the same at any count.
// Run: memory-likes-bench --benchmark_out=/dev/stderr > /dev/null (the store logs on standard
// output).
#include "foundation/LossNote.h"
#include "foundation/Paths.h"
#include "foundation/SettingsChange.h"
#include "foundation/UserDefaults.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <csignal>
#include <ctime>
#include <optional>
#include <vector>

#include <sys/resource.h>

namespace {

const QString kLiked = QStringLiteral("likedWallpapersModels");

// A liked wallpaper's record, about as long as the liked list stores one.
QByteArray recordOf(int number)
{
    const QByteArray key = QByteArray::number(1'718'000'000'000 + qint64(number) * 37);
    return R"({"id":"6f1c2a40-8d1e-4c3b-9a57-)" + QByteArray::number(100'000'000'000 + number) + R"(","key":)" + key
        + R"(,"title":"Liked wallpaper number )" + QByteArray::number(number) + R"(","category":"Nature","imageUrl":"https://assets.example.net/wallpaper/)"
        + key + R"(/thumbnail.webp","videoUrl":"https://assets.example.net/wallpaper/)" + key
        + R"(/preview.mp4","likes":3,"downloads":1000,"createdAt":"2025-06-08T03:11:17Z","resolution":"3840×2160"})";
}

double threadCpuMicroseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

double meanOf(const std::vector<double>& times, size_t from, size_t count)
{
    double sum = 0;
    for (size_t index = from; index < from + count; ++index)
        sum += times[index];
    return sum / double(count);
}

// Keeps every file the process writes from growing past `bytes` while it lives, as a full disk
// would (its signal ignored, the write failing): the settings' files made before cannot be opened
// for writing, a new one cannot be made, and the loss note's rooms taken before take their note.
class NoRoom {
public:
    explicit NoRoom(rlim_t bytes)
    {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &before_);
        const rlimit limit{bytes, before_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~NoRoom() { ::setrlimit(RLIMIT_FSIZE, &before_); }
    NoRoom(const NoRoom&) = delete;
    NoRoom& operator=(const NoRoom&) = delete;

private:
    rlimit before_{};
};

// Where the likes go: the settings held in memory alone (the disk full before they open), the
// settings open as the disk fills, or the settings on a disk with room.
enum class Into { Memory, FullDisk, Disk };

// Likes `state.range(0)` wallpapers one after another into a store made on a fresh folder and
// opened again, the disk refusing to grow any file before it opens (`Into::Memory`) or once it is
// open (`Into::FullDisk`).
void likes(benchmark::State& state, Into into)
{
    const bool inMemory = into == Into::Memory;
    const auto count = size_t(state.range(0));
    std::vector<double> times(count);
    // The benchmark's own time includes the store's opening and closing; the figures are each
    // like's own CPU.
    for (auto _ : state) {
        QTemporaryDir folder;
        const Paths::Override paths(folder.path());
        {
            UserDefaults made;
            made.setBool(QStringLiteral("hasLaunchedBefore"), true);
        }
        std::optional<NoRoom> full;
        if (inMemory)
            full.emplace(LossNote::kBytes);
        {
            UserDefaults defaults;
            defaults.nameList(kLiked, QStringLiteral("liked wallpapers"));
            if (defaults.keepsOnDisk() == inMemory)
                state.SkipWithError("the store did not open as asked");
            if (into == Into::FullDisk)
                full.emplace(LossNote::kBytes);
            for (size_t index = 0; index < count; ++index) {
                const int number = int(index);
                const StoredRow row{QString::number(number), -qint64(number) * kRowGap, recordOf(number)};
                const double before = threadCpuMicroseconds();
                defaults.changeRows(kLiked, {{row}, {}});
                times[index] = threadCpuMicroseconds() - before;
            }
            if (into != Into::Disk && defaults.unsavedCount() != qsizetype(count))
                state.SkipWithError(QStringLiteral("%1 likes counted unsaved").arg(defaults.unsavedCount()).toStdString().c_str());
        }
    }
    const size_t hundred = std::min<size_t>(100, count);
    const double first = meanOf(times, 0, hundred);
    const double last = meanOf(times, count - hundred, hundred);
    state.counters["first100_us"] = first;
    state.counters["last100_us"] = last;
    state.counters["last_over_first"] = last / first;
    double longest = 0;
    for (const double time : times)
        longest = std::max(longest, time);
    state.counters["longest_us"] = longest;
}

void InMemory(benchmark::State& state) { likes(state, Into::Memory); }
void RefusedWhileOpen(benchmark::State& state) { likes(state, Into::FullDisk); }
void OnDisk(benchmark::State& state) { likes(state, Into::Disk); }

BENCHMARK(InMemory)->Arg(100)->Arg(1'000)->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RefusedWhileOpen)->Arg(100)->Arg(1'000)->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OnDisk)->Arg(100)->Arg(1'000)->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
