// A stream of likes through the program's own store, for the durability tests and bench, with the
// settings in the folders the XDG_* variables name:
//
//   like-stream likes COUNT [CUT]
//       likes COUNT new wallpapers one after another through the liked service, once its list is
//       read, printing "saved <key>" (flushed) for each the log called saved; then "writes <n>",
//       the writes SQLite made, and "done", and ends once its standard input is closed (so that
//       a kill at any moment finds it running). With CUT the database goes through the power-cut
//       file system, which ends the process as a power cut would right after that write (0:
//       never, only counting).
//   like-stream mixed COUNT [CUT]
//       the same with COUNT steps of three changes each: a like, the wallpaper added to the
//       playlist "Stream" (made first) and the wallpaper chosen for one of three displays,
//       printing "saved like <key>", "saved playlist <key>" and "saved display <id> <key>"; at
//       the end also "database_writes <n>", "worker_writes <n>" (made off the main thread: copies
//       of the log on a worker) and "log_peak <bytes>", the longest the log grew.
//   like-stream mixed COUNT held-copies
//       the mixed stream through the power-cut file system, never cut, with every copy of the log
//       into the file on a worker held until the stream commits again (PowerCutVfs::holdCopies).
//   like-stream mixed COUNT snapshots FOLDER POINT...
//       the mixed stream, taking what a power cut right after each POINT (a write's number, or
//       "d" and the number of a write into the database file) would leave into FOLDER/<POINT>
//       instead of ending, saying "snapshot <POINT> <main|worker> <kind of write>" as it does.
//   like-stream mixed COUNT ends FOLDER EVERY
//       the same with snapshots of each kind of write (PowerCutVfs::Kind), one in EVERY of it (of
//       writes into the file one in EVERY/10, and of the main thread's one in 4) and each new log
//       header: what a kill -9 right after it leaves ("k<write>"), a kill halfway
//       through a page ("h<write>"), a power cut after which the disk kept some of the writes
//       since the last sync ("s<write>"), and a power cut during a copy of the log into the file
//       on the main thread, the catch-up after a worker's copy ("c<write>"), and a kill -9 there
//       ("m<write>").
//   like-stream check-snapshots FOLDER POINT...
//       "check" on each FOLDER/<POINT>, in turn, each after a line "checking <POINT>".
//   like-stream relaunch-cut FOLDER POINT...
//       for each FOLDER/<POINT>: a launch on it that chooses a display's wallpaper ("saved display
//       Display-relaunch <key>" once saved) while the check of the file runs, and is itself ended
//       right after each of its writes (snapshots "<POINT>-c<write>", a power cut, and
//       "<POINT>-k<write>", a kill) until that check answered; then "check" of that launch after
//       "checking <POINT>", and "check" of each of its snapshots after "checking <snapshot>".
//   like-stream upgrade CUT-AFTER-WRITE
//       the first launch after an upgrade, as the program makes it: the earlier settings file in
//       the settings folder is imported on a worker while the liked list is read from it; prints
//       "liked <n>" once the list is read, then "writes <n>" and "done" once the import ended,
//       and quits. The power-cut file system as above.
//   like-stream upgrade ends FOLDER EVERY
//       the same launch, never cut, taking what a kill -9 right after its first writes over
//       older ones of the log (a transaction's spilled pages written again, its checksums
//       rewritten after its commit frame) and one in EVERY/4 of them, and after one in EVERY of
//       its writes, leaves
//       ("k<write>"), and a power cut after one in EVERY of them ("c<write>"), into FOLDER as
//       above.
//   like-stream check
//       opens the settings as a launch does, waits for the check of the file, and prints
//       "trouble <reason>" when it could not read them as they were, "notice <words>" for what
//       the user is told, "left <file>" for each file beside the settings that is kept aside or
//       left by a salvage, "liked_count <n>", "stream_liked <key>" for each key of a stream that
//       is stored, "stream_playlist <key>" for each key of the playlist "Stream", "stream_display
//       <id> <key>" for each display's wallpaper, and "quick_check <result>" of the database left.
#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/SqliteConnection.h"
#include "foundation/UserDefaults.h"
#include "library/EarlierLists.h"
#include "engine/WallpaperPersistenceService.h"
#include "library/LikedWallpapersService.h"
#include "library/WallpaperPlaylistService.h"
#include "support/PowerCutVfs.h"
#include "support/SampleLikedWallpaper.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <unistd.h>

namespace {

// The keys a stream likes begin here, past any catalogue's.
constexpr qint64 kFirstStreamKey = 5'000'000'000'000;
// The playlist a mixed stream adds to, and the displays it chooses for, one after another.
const QString kStreamPlaylist = QStringLiteral("Stream");
constexpr int kStreamDisplays = 3;

void print(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Likes `count` wallpapers once the liked list is read, one per turn of the event loop (with a
// playlist edit and a display's choice beside each in a mixed stream), then quits once the
// standard input is closed.
class Stream {
public:
    enum class Kind { Likes, Mixed };

    Stream(int count, Kind kind) : count_(count), kind_(kind)
    {
        LikedWallpapersService& liked = LikedWallpapersService::shared();
        if (!liked.isLoading()) {
            QTimer::singleShot(0, qApp, [this] { start(); });
            return;
        }
        QObject::connect(&liked, &LikedWallpapersService::isLoadingChanged, qApp, [this] { start(); },
            Qt::SingleShotConnection);
    }

private:
    void likeNext()
    {
        if (number_ == count_) {
            print(QStringLiteral("writes %1").arg(PowerCutVfs::writes()));
            if (kind_ == Kind::Mixed) {
                print(QStringLiteral("database_writes %1").arg(PowerCutVfs::databaseWrites()));
                print(QStringLiteral("worker_writes %1").arg(PowerCutVfs::otherThreadWrites()));
                print(QStringLiteral("log_peak %1").arg(logPeak_));
            }
            print(QStringLiteral("done"));
            quitAtEndOfInput();
            return;
        }
        const WallpaperModel wallpaper = sampleLikedWallpaper(kFirstStreamKey + number_, number_);
        const QString key = QString::number(*wallpaper.key);
        ++number_;
        const bool liked = saves(QLatin1String("[LikedWallpapersService] Saved "),
            [&wallpaper] { LikedWallpapersService::shared().addWallpaper(wallpaper, true); });
        if (liked)
            print((kind_ == Kind::Mixed ? QStringLiteral("saved like ") : QStringLiteral("saved ")) + key);
        if (kind_ == Kind::Mixed) {
            WallpaperPlaylistService& playlists = WallpaperPlaylistService::shared();
            if (saves(QLatin1String("[WallpaperPlaylistService] Saved "), [&] { playlists.addWallpapers({*wallpaper.key}, playlist_); }))
                print(QStringLiteral("saved playlist ") + key);
            const QString display = QStringLiteral("Display-%1").arg(number_ % kStreamDisplays);
            if (saves(QLatin1String("[WallpaperPersistenceService] Saved per-monitor"), [&] {
                    WallpaperPersistenceService::shared().savePerMonitorWallpaper(display, *wallpaper.key, *wallpaper.masterUrl);
                }))
                print(QStringLiteral("saved display %1 %2").arg(display, key));
            logPeak_ = std::max(logPeak_, QFileInfo(UserDefaults::standard().filePath() + QStringLiteral("-wal")).size());
        }
        QTimer::singleShot(0, qApp, [this] { likeNext(); });
    }

    // Whether `change` logged a line holding `saved`.
    template <typename Change>
    bool saves(QLatin1String saved, Change change)
    {
        capture_.clear();
        change();
        const QStringList lines = capture_.lines();
        return std::any_of(lines.cbegin(), lines.cend(), [saved](const QString& line) { return line.contains(saved); });
    }

    void start()
    {
        if (kind_ == Kind::Mixed)
            playlist_ = WallpaperPlaylistService::shared().createPlaylist(kStreamPlaylist, 0).id;
        likeNext();
    }

    void quitAtEndOfInput()
    {
        auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
        QObject::connect(input, &QSocketNotifier::activated, qApp, [input] {
            char bytes[256];
            if (::read(STDIN_FILENO, bytes, sizeof bytes) > 0)
                return;
            input->setEnabled(false);
            QCoreApplication::quit();
        });
    }

    const int count_;
    const Kind kind_;
    int number_ = 0;
    QUuid playlist_;
    qint64 logPeak_ = 0;
    LogCapture capture_;
};

// The first launch after an upgrade: the liked list read while the import is committed, then the
// import's end awaited.
class Upgrade {
public:
    Upgrade()
    {
        LikedWallpapersService& liked = LikedWallpapersService::shared();
        if (!liked.isLoading()) {
            QTimer::singleShot(0, qApp, [this] { listRead(); });
            return;
        }
        QObject::connect(&liked, &LikedWallpapersService::isLoadingChanged, qApp, [this] { listRead(); }, Qt::SingleShotConnection);
    }

private:
    void listRead()
    {
        print(QStringLiteral("liked %1").arg(LikedWallpapersService::shared().likedOrder().size()));
        UserDefaults& defaults = UserDefaults::standard();
        if (!defaults.importsEarlierSettings()) {
            importEnded();
            return;
        }
        QObject::connect(&defaults, &UserDefaults::noticeChanged, qApp, [this, &defaults] {
            if (!defaults.importsEarlierSettings() && !ended_)
                importEnded();
        });
    }

    void importEnded()
    {
        ended_ = true;
        print(QStringLiteral("writes %1").arg(PowerCutVfs::writes()));
        print(QStringLiteral("done"));
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

    bool ended_ = false;
};

// Generous: the check runs under the sanitizers beside other builds.
constexpr int kCheckWaitMs = 120'000;

// Waits until the whole file was checked, or damage was found.
void waitForCheck(UserDefaults& defaults)
{
    QDeadlineTimer deadline(kCheckWaitMs);
    while (!defaults.readTrouble() && !defaults.isCheckedWhole() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// Prints the files beside the settings that were kept aside, or that a salvage left.
void printLeft(const QString& folder)
{
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        // An earlier version's settings file still there once the launch imported it.
        const bool earlier = name == QLatin1String("standard.json") || name == QLatin1String("standard.json.journal");
        for (const char* mark : {".damaged-", "set-aside", ".salvaging", "-wal.found"})
            if (earlier || name.contains(QLatin1String(mark))) {
                print(QStringLiteral("left ") + name);
                break;
            }
    }
}

// Opens the settings as a launch does and prints what they hold.
void check(UserDefaults& defaults, WallpaperPlaylistService& playlists, WallpaperPersistenceService& persistence)
{
    waitForCheck(defaults);
    if (const std::optional<UserDefaults::ReadTrouble>& trouble = defaults.readTrouble())
        print(QStringLiteral("trouble %1 (%2)").arg(trouble->reason, trouble->keptAt));
    if (const QString notice = defaults.notice(); !notice.isEmpty())
        print(QStringLiteral("notice ") + QString(notice).replace(u'\n', u' '));
    printLeft(QFileInfo(defaults.filePath()).absolutePath());
    const QList<StoredRow> rows = defaults.rows(LikedWallpapersService::kLikedWallpapersKey);
    print(QStringLiteral("liked_count %1").arg(rows.size()));
    for (const StoredRow& row : rows)
        if (row.key.toLongLong() >= kFirstStreamKey)
            print(QStringLiteral("stream_liked ") + row.key);
    for (const WallpaperPlaylist& playlist : playlists.playlists())
        if (playlist.name == kStreamPlaylist)
            for (const qint64 key : playlist.wallpaperKeys)
                print(QStringLiteral("stream_playlist %1").arg(key));
    const QMap<QString, PerMonitorEntry> displays = persistence.loadPerMonitorWallpapers();
    for (auto display = displays.cbegin(); display != displays.cend(); ++display)
        print(QStringLiteral("stream_display %1 %2").arg(display.key()).arg(display->key));
    SqliteFailure failure;
    const std::unique_ptr<SqliteConnection> file = SqliteConnection::open(defaults.filePath(), SqliteConnection::Mode::ReadOnly, &failure);
    const std::optional<QString> result = file ? file->single("PRAGMA quick_check", &failure) : std::nullopt;
    print(QStringLiteral("quick_check ") + result.value_or(failure.message));
}

int checkStandard()
{
    check(UserDefaults::standard(), WallpaperPlaylistService::shared(), WallpaperPersistenceService::shared());
    return 0;
}

// A snapshot holds the settings folder's files: they are put where the settings are under a
// root, and `launch` runs there. False when they cannot be put there.
bool inSnapshot(const QString& folder, const QString& point, const std::function<void()>& launch)
{
    const QString root = folder + QStringLiteral("/root-") + point;
    const Paths::Override paths(root);
    if (!QDir().mkpath(Paths::configuration()) || !QDir().rename(folder + u'/' + point, Paths::appConfiguration()))
        return false;
    print(QStringLiteral("checking ") + point);
    launch();
    QDir(root).removeRecursively();
    return true;
}

int checkSnapshots(const QString& folder, const QStringList& points)
{
    for (const QString& point : points) {
        const bool checked = inSnapshot(folder, point, [] {
            UserDefaults defaults;
            WallpaperPlaylistService playlists(defaults, Clock::system());
            WallpaperPersistenceService persistence(defaults);
            check(defaults, playlists, persistence);
        });
        if (!checked)
            return 1;
    }
    return 0;
}

// One in this many writes into the file on the main thread is an end.
constexpr std::int64_t kCatchUpStride = 4;

// The snapshots of each kind of write of a stream that `every` asks for (like-stream mixed ... ends).
PowerCutVfs::Chooser endsAtEachKind(std::int64_t every)
{
    using Kind = PowerCutVfs::Kind;
    using Kept = PowerCutVfs::Kept;
    return [every, copiesOnMain = std::int64_t(0)](const PowerCutVfs::Write& write) mutable {
        std::vector<PowerCutVfs::Taken> taken;
        const std::string number = std::to_string(write.number);
        const bool page = write.kind == Kind::PageAtEnd || write.kind == Kind::PageOverOlder;
        // Writes into the file are some ten times fewer than into the log, and the catch-up
        // copies on the main thread fewer still.
        const std::int64_t stride = write.kind == Kind::Database ? std::max<std::int64_t>(2, every / 10) : every;
        if (write.kind == Kind::LogHeader || write.numberOfKind % stride == 0)
            taken.push_back({"k" + number, Kept::Everything});
        if (page && write.numberOfKind % every == every / 2)
            taken.push_back({"h" + number, Kept::HalfOfLast});
        if (page && write.numberOfKind % every == every / 3)
            taken.push_back({"s" + number, Kept::Some});
        if (write.kind == Kind::Database && write.mainThread && ++copiesOnMain % kCatchUpStride == 1) {
            taken.push_back({"c" + number, Kept::Synced});
            taken.push_back({"m" + number, Kept::Everything});
        }
        return taken;
    };
}

// The snapshots of an upgrade's writes that `every` asks for (like-stream upgrade ends).
PowerCutVfs::Chooser importEnds(std::int64_t every)
{
    using Kind = PowerCutVfs::Kind;
    return [every](const PowerCutVfs::Write& write) {
        std::vector<PowerCutVfs::Taken> taken;
        const std::string number = std::to_string(write.number);
        // The first few of each kind over older ones, then one in a quarter of `every`.
        const bool over = (write.kind == Kind::FrameHeaderOverOlder || write.kind == Kind::PageOverOlder)
            && (write.numberOfKind <= 3 || write.numberOfKind % std::max<std::int64_t>(1, every / 4) == 0);
        if (over || write.number % every == 0)
            taken.push_back({"k" + number, PowerCutVfs::Kept::Everything});
        if (write.number % every == every / 2)
            taken.push_back({"c" + number, PowerCutVfs::Kept::Synced});
        return taken;
    };
}

// Each launch on a snapshot is ended after each of its writes while the check of the file runs
// (like-stream relaunch-cut), then checked, and each end of it checked in turn.
int relaunchCut(const QString& folder, const QStringList& points)
{
    PowerCutVfs::install();
    SqliteConnection::setVfsForTests(PowerCutVfs::kName);
    const WallpaperModel wallpaper = sampleLikedWallpaper(kFirstStreamKey - 1, 0);
    for (const QString& point : points) {
        QStringList ends;
        const bool launched = inSnapshot(folder, point, [&] {
            UserDefaults defaults;
            WallpaperPlaylistService playlists(defaults, Clock::system());
            WallpaperPersistenceService persistence(defaults);
            auto each = [prefix = point.toStdString()](const PowerCutVfs::Write& write) {
                const std::string number = std::to_string(write.number);
                return std::vector<PowerCutVfs::Taken>{{prefix + "-c" + number, PowerCutVfs::Kept::Synced},
                    {prefix + "-k" + number, PowerCutVfs::Kept::Everything}};
            };
            auto folderFor = [&folder, &ends](const std::string& label) {
                ends.append(QString::fromStdString(label));
                return QString(folder + u'/').toStdString() + label;
            };
            if (!defaults.isCheckedWhole())
                PowerCutVfs::snapshotChosen(each, folderFor);
            LogCapture capture;
            persistence.savePerMonitorWallpaper(QStringLiteral("Display-relaunch"), *wallpaper.key, *wallpaper.masterUrl);
            if (capture.contains(QStringLiteral("[WallpaperPersistenceService] Saved per-monitor")))
                print(QStringLiteral("saved display Display-relaunch %1").arg(*wallpaper.key));
            waitForCheck(defaults);
            PowerCutVfs::snapshotChosen({}, {});
            check(defaults, playlists, persistence);
        });
        if (!launched || checkSnapshots(folder, ends) != 0)
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString mode = arguments.value(1);
    // An earlier settings file is taken in as the program takes it.
    UserDefaults::setEarlierLists(EarlierLists::all());
    if (mode == QLatin1String("check"))
        return checkStandard();
    if (mode == QLatin1String("check-snapshots") && arguments.size() > 2)
        return checkSnapshots(arguments[2], arguments.mid(3));
    if (mode == QLatin1String("relaunch-cut") && arguments.size() > 2)
        return relaunchCut(arguments[2], arguments.mid(3));
    const bool upgradeEnds = mode == QLatin1String("upgrade") && arguments.value(2) == QLatin1String("ends") && arguments.size() == 5;
    const bool upgrade = mode == QLatin1String("upgrade") && (arguments.size() == 3 || upgradeEnds);
    const bool mixed = mode == QLatin1String("mixed");
    if (!upgrade && ((mode != QLatin1String("likes") && !mixed) || arguments.size() < 3))
        return 64;
    if (mixed && arguments.value(3) == QLatin1String("snapshots") && arguments.size() > 5) {
        std::set<std::int64_t> writes;
        std::set<std::int64_t> databaseWrites;
        for (const QString& point : arguments.mid(5))
            (point.startsWith(u'd') ? databaseWrites : writes).insert(point.mid(point.startsWith(u'd') ? 1 : 0).toLongLong());
        PowerCutVfs::install();
        PowerCutVfs::snapshotAfterWrites(std::move(writes), std::move(databaseWrites),
            [folder = arguments[4].toStdString()](const std::string& label) { return folder + '/' + label; });
        SqliteConnection::setVfsForTests(PowerCutVfs::kName);
    } else if (mixed && arguments.value(3) == QLatin1String("ends") && arguments.size() == 6) {
        PowerCutVfs::install();
        PowerCutVfs::snapshotChosen(endsAtEachKind(std::max(2, arguments[5].toInt())),
            [folder = arguments[4].toStdString()](const std::string& label) { return folder + '/' + label; });
        SqliteConnection::setVfsForTests(PowerCutVfs::kName);
    } else if (mixed && arguments.value(3) == QLatin1String("held-copies")) {
        PowerCutVfs::install();
        PowerCutVfs::holdCopies();
        SqliteConnection::setVfsForTests(PowerCutVfs::kName);
    } else if (upgradeEnds) {
        PowerCutVfs::install();
        PowerCutVfs::snapshotChosen(importEnds(std::max(2, arguments[4].toInt())),
            [folder = arguments[3].toStdString()](const std::string& label) { return folder + '/' + label; });
        SqliteConnection::setVfsForTests(PowerCutVfs::kName);
    } else if (const QString cut = arguments.value(upgrade ? 2 : 3); !cut.isEmpty()) {
        PowerCutVfs::install();
        PowerCutVfs::cutAfterWrite(cut.toLongLong());
        SqliteConnection::setVfsForTests(PowerCutVfs::kName);
    }
    if (upgrade) {
        UserDefaults::setImportInBackground(true);
        const Upgrade running;
        return QCoreApplication::exec();
    }
    Stream stream(arguments[2].toInt(), mixed ? Stream::Kind::Mixed : Stream::Kind::Likes);
    return QCoreApplication::exec();
}
