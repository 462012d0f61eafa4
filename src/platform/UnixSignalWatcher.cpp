#include "platform/UnixSignalWatcher.h"

#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <semaphore.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};
unsigned graceSeconds = 0;
volatile sig_atomic_t pendingSignal = 0;
// On the process's own clock (ownNanoseconds()): the last progress, and the reading of the first
// signal (0: not read yet).
std::atomic<qint64> lastProgress{0};
std::atomic<qint64> readAt{0};
// The exit's steps are done: only the longest exit bounds what is left.
std::atomic<bool> stepsDone{false};
static_assert(std::atomic<qint64>::is_always_lock_free, "the handler writes these");
// Posted by the handler (sem_post is async-signal-safe): the deadline's thread starts counting.
sem_t signalCame;
std::once_flag deadlineStarted;

constexpr qint64 kNanosecondsPerSecond = 1'000'000'000;

// How long the GUI thread (the process's first) waited for a core, in ns since it started; 0 where
// the kernel keeps no such count. The second field of its schedstat. Only async-signal-safe calls.
qint64 waitedForACore()
{
    const int file = ::open("/proc/self/schedstat", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return 0;
    char text[96];
    const ssize_t length = ::read(file, text, sizeof text - 1);
    ::close(file);
    qint64 waited = 0;
    ssize_t at = 0;
    while (at < length && text[at] != ' ')
        ++at;
    for (++at; at < length && text[at] >= '0' && text[at] <= '9'; ++at)
        waited = waited * 10 + (text[at] - '0');
    return waited;
}

// Time as the GUI thread lives it: the monotonic clock less what it spent waiting for a core. A
// loaded machine slows the exit down without its taking any longer on this clock; a thread
// stuck on a lock, a sleep or a dead network folder waits for no core, and its time runs on.
qint64 ownNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec - waitedForACore();
}

qint64 longestExitNs() { return qint64(graceSeconds) * UnixSignalWatcher::kLongestExitGraces * kNanosecondsPerSecond; }

// Only async-signal-safe calls.
void handleSignal(int number)
{
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
    if (pendingSignal == 0) {
        pendingSignal = number;
        lastProgress = ownNanoseconds();
        ::sem_post(&signalCame);
    }
}

// How long the exit may still take, on the GUI thread's own clock; none left at 0 or below.
qint64 timeLeft()
{
    const qint64 now = ownNanoseconds();
    const qint64 stalled = now - lastProgress;
    const qint64 read = readAt;
    const qint64 grace = qint64(graceSeconds) * kNanosecondsPerSecond;
    const qint64 exitLeft = longestExitNs() - (now - read);
    return read == 0 ? grace - stalled : stepsDone ? exitLeft : std::min(grace - stalled, exitLeft);
}

// The deadline's own thread: it needs nothing of the GUI thread, whose event loop may be stuck
// in a call to the display server or turning under a question nobody answers. Once a signal
// came it sleeps until the deadline, looks again (progress moves the deadline on, and the
// machine's waits for a core are given again), and ends the process the way the sender asked
// for when the exit stopped moving.
void watchTheDeadline()
{
    sigset_t all;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
    while (::sem_wait(&signalCame) != 0 && errno == EINTR) {
    }
    for (qint64 left = timeLeft(); left > 0; left = timeLeft()) {
        const timespec sleep{time_t(left / kNanosecondsPerSecond), long(left % kNanosecondsPerSecond)};
        ::clock_nanosleep(CLOCK_MONOTONIC, 0, &sleep, nullptr);
    }
    // The signal is raised on this thread, where nothing blocks it: one raised on a thread
    // that blocks it would wait there for ever.
    const int number = pendingSignal != 0 ? int(pendingSignal) : SIGTERM;
    ::signal(number, SIG_DFL);
    sigset_t ending;
    ::sigemptyset(&ending);
    ::sigaddset(&ending, number);
    ::pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
    ::raise(number);
    ::_exit(128 + number);
}
} // namespace

void UnixSignalWatcher::extendDeadline()
{
    if (pendingSignal == 0)
        return;
    const qint64 now = ownNanoseconds();
    const qint64 read = readAt;
    if (read != 0 && now - read >= longestExitNs())
        return;
    lastProgress = now;
}

void UnixSignalWatcher::allowTheRestOfTheExit()
{
    const qint64 read = readAt;
    if (pendingSignal == 0 || read == 0)
        return;
    stepsDone = true;
}

UnixSignalWatcher::UnixSignalWatcher(std::initializer_list<int> signalNumbers, QObject* parent, unsigned grace)
    : QObject(parent), heartbeat_(new QTimer(this))
{
    graceSeconds = grace;
    heartbeat_->setInterval(std::chrono::milliseconds(grace * 1000 / 4));
    connect(heartbeat_, &QTimer::timeout, this, &UnixSignalWatcher::beat);
    std::call_once(deadlineStarted, [] {
        ::sem_init(&signalCame, 0, 0);
        // For the whole process, past this watcher: the libraries' own ends are bounded too.
        std::thread(watchTheDeadline).detach();
    });
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    notifier_ = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &UnixSignalWatcher::readSignal);

    struct sigaction action = {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : signalNumbers)
        ::sigaction(number, &action, nullptr);
}

UnixSignalWatcher::~UnixSignalWatcher() = default;

void UnixSignalWatcher::readSignal()
{
    char byte = 0;
    if (::read(signalPipe[1], &byte, 1) != 1)
        return;
    // The GUI thread is answering: the ordinary way out runs the termination steps. The deadline
    // stays armed, since a step of that way out can hang too (a worker stuck on a dead network
    // folder), and the sender asked for the process to end.
    if (readAt == 0)
        readAt = ownNanoseconds();
    extendDeadline();
    heartbeat_->start();
    Q_EMIT received(static_cast<unsigned char>(byte));
}

void UnixSignalWatcher::beat()
{
    // The event loop turning counts as the exit going on only once the loops the user's windows
    // run in have returned, as in the quit's steps after the main loop. A main loop that goes
    // on, or a question's loop waiting for an answer nobody gives, is not the exit moving.
    if (thread()->loopLevel() == 0)
        extendDeadline();
}
