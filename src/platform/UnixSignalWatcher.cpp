#include "platform/UnixSignalWatcher.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/socket.h>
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
static_assert(std::atomic<qint64>::is_always_lock_free, "the handlers read these");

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

// Whole seconds, at least one, to the end of `ns`.
unsigned alarmSeconds(qint64 ns)
{
    return unsigned(std::max<qint64>((ns + kNanosecondsPerSecond - 1) / kNanosecondsPerSecond, 1));
}

qint64 longestExitNs() { return qint64(graceSeconds) * UnixSignalWatcher::kLongestExitGraces * kNanosecondsPerSecond; }

// Only async-signal-safe calls in both handlers.
void handleSignal(int number)
{
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
    if (pendingSignal == 0) {
        pendingSignal = number;
        lastProgress = ownNanoseconds();
        ::alarm(graceSeconds);
    }
}

// The GUI thread did not take the signal in time, or the exit stopped moving, on its own clock:
// end the way the sender asked for. Time the machine kept it waiting for a core is given again.
void handleDeadline(int)
{
    const qint64 now = ownNanoseconds();
    const qint64 stalled = now - lastProgress;
    const qint64 read = readAt;
    const qint64 grace = qint64(graceSeconds) * kNanosecondsPerSecond;
    const qint64 exitLeft = longestExitNs() - (now - read);
    const qint64 left = read == 0 ? grace - stalled : stepsDone ? exitLeft : std::min(grace - stalled, exitLeft);
    if (left > 0) {
        ::alarm(alarmSeconds(left));
        return;
    }
    const int number = pendingSignal != 0 ? int(pendingSignal) : SIGTERM;
    ::signal(number, SIG_DFL);
    ::raise(number);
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
    ::alarm(graceSeconds);
}

void UnixSignalWatcher::allowTheRestOfTheExit()
{
    const qint64 read = readAt;
    if (pendingSignal == 0 || read == 0)
        return;
    stepsDone = true;
    ::alarm(alarmSeconds(longestExitNs() - (ownNanoseconds() - read)));
}

UnixSignalWatcher::UnixSignalWatcher(std::initializer_list<int> signalNumbers, QObject* parent, unsigned grace)
    : QObject(parent), heartbeat_(new QTimer(this))
{
    graceSeconds = grace;
    heartbeat_->setInterval(std::chrono::milliseconds(grace * 1000 / 4));
    connect(heartbeat_, &QTimer::timeout, this, &UnixSignalWatcher::extendDeadline);
    ::signal(SIGALRM, handleDeadline);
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
    // folder), and the sender asked for the process to end; while the event loop turns, the exit
    // is going on.
    if (readAt == 0)
        readAt = ownNanoseconds();
    extendDeadline();
    heartbeat_->start();
    Q_EMIT received(static_cast<unsigned char>(byte));
}
