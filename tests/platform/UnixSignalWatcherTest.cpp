#include "platform/UnixSignalWatcher.h"
#include "support/ForkAlone.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <csignal>
#include <ctime>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kAnsweredExit = 7;

// Runs `child` in a forked process (a signal ends the whole process) and returns its wait status;
// -1 where no child could be made alone.
template <typename Fn>
int runForked(Fn child)
{
    QString why;
    const pid_t pid = forkAlone(&why);
    if (pid < 0) {
        ADD_FAILURE() << why.toStdString();
        return -1;
    }
    if (pid == 0) {
        child();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// A thread stuck (not serving events) sleeps the whole time at once, as one blocked on a dead
// network folder: waking every moment, it would wait for a core at each wake on a loaded machine.
// One in a question serves events in the question's own loop, as a dialog's exec() does.
void spinFor(int ms, bool serveEvents, bool inAQuestion = false)
{
    if (inAQuestion) {
        QEventLoop question;
        QTimer::singleShot(ms, &question, &QEventLoop::quit);
        question.exec();
        return;
    }
    if (!serveEvents) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Keeps the GUI thread's core busy: `count` processes on the one core the calling process is
// pinned to from now on, each as hungry as it, so that it runs about one moment in count + 1, as
// on a machine loaded far past its cores. They end with the process.
void shareTheCoreWith(int count)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(std::max(::sched_getcpu(), 0), &one);
    ::sched_setaffinity(0, sizeof one, &one);
    const pid_t parent = ::getpid();
    for (int i = 0; i < count; ++i) {
        if (::fork() == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(0);
            for (std::atomic<unsigned> spin{0};;)
                spin.fetch_add(1, std::memory_order_relaxed);
        }
    }
}

// Works for `ms` of the calling thread's own processor time, whatever the wall clock says.
void workFor(int ms)
{
    const auto used = [] {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    };
    const qint64 start = used();
    while (used() - start < ms) {
    }
}

// How long the program takes, after SIGTERM, before it reads the signal and after it has.
struct ExitCase {
    const char* name = "";
    int stallBeforeReadingMs = 0; // a load that never returns to the event loop
    int stallAfterReadingMs = 0;  // the exit's own steps, e.g. a worker stuck on a dead network folder
    bool endsBySignal = false;
    // The steps after reading, each that long, each ended by extendDeadline(); or with the event
    // loop turning throughout when `turning`.
    int stepMs = 0;
    bool turning = false;
    // The steps run on a worker that the GUI thread waits for.
    bool onWorker = false;
    // The saves are done before the stall after reading: only the libraries' ends are left.
    bool savesDone = false;
    // Seconds without progress before the exit is ended. An exit that moves is given two: on a
    // machine loaded at four times its cores a thread can wait most of a second for a core, and
    // its steps still outlast two graces, so an extension that is lost ends it all the same.
    unsigned graceSeconds = 1;
    // A machine loaded far past its cores: this many others take turns with the GUI thread's core,
    // while it works `workBeforeReadingMs` of its own time before it reads the signal and then
    // `workAfterReadingMs` of quit steps that tell no progress.
    int rivals = 0;
    int workBeforeReadingMs = 0;
    int workAfterReadingMs = 0;
    // After reading, the events turn in a nested loop, as under a question nobody answers.
    bool inAQuestion = false;
    // The end comes within this many ms of the signal, when not 0.
    int endsWithinMs = 0;
};

class UnixSignalWatcherExitTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(UnixSignalWatcherExitTest, TheDeadlineCoversTheWholeExit)
{
    const ExitCase& exit = GetParam();
    QElapsedTimer sinceTheSignal;
    sinceTheSignal.start();
    const int status = runForked([&exit] {
        UnixSignalWatcher watcher({SIGTERM}, nullptr, exit.graceSeconds);
        bool received = false;
        QObject::connect(&watcher, &UnixSignalWatcher::received, [&](int number) { received = number == SIGTERM; });
        if (exit.rivals > 0)
            shareTheCoreWith(exit.rivals);
        ::raise(SIGTERM);
        workFor(exit.workBeforeReadingMs);
        spinFor(exit.stallBeforeReadingMs, false);
        QElapsedTimer clock;
        clock.start();
        while (!received && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        workFor(exit.workAfterReadingMs);
        if (exit.savesDone)
            UnixSignalWatcher::allowTheRestOfTheExit();
        if (exit.stepMs == 0)
            spinFor(exit.stallAfterReadingMs, exit.turning, exit.inAQuestion);
        const auto steps = [&exit] {
            for (int done = 0; exit.stepMs > 0 && done < exit.stallAfterReadingMs; done += exit.stepMs) {
                spinFor(exit.stepMs, exit.turning);
                UnixSignalWatcher::extendDeadline();
            }
        };
        if (exit.onWorker)
            std::thread(steps).join(); // the GUI thread waits, as for a write behind
        else
            steps();
        ::_exit(received ? kAnsweredExit : 1);
    });
    if (exit.endsWithinMs > 0) {
        EXPECT_LT(sinceTheSignal.elapsed(), exit.endsWithinMs);
    }
    if (exit.endsBySignal) {
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
    } else {
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), kAnsweredExit);
    }
}

INSTANTIATE_TEST_SUITE_P(Exits, UnixSignalWatcherExitTest,
    ::testing::Values(ExitCase{"StalledBeforeReading", 15'000, 0, true},
        ExitCase{"StuckAfterReading", 0, 15'000, true},
        ExitCase{"QuickAfterReading", 0, 200, false},
        // Saves on a loaded machine: five seconds in all, but never a grace without progress.
        ExitCase{"SlowStepsAfterReading", 0, 5'000, false, 200, false, false, false, 2},
        ExitCase{"SlowStepsOnAWorker", 0, 5'000, false, 200, false, true, false, 2},
        ExitCase{"EventLoopTurningAfterReading", 0, 5'000, false, 0, true, false, false, 2},
        // Progress does not last for ever: twelve graces after the reading, the exit ends (later
        // on a loaded machine, whose waits for a core do not count).
        ExitCase{"TurningForEver", 0, 120'000, true, 0, true},
        // A machine so loaded that the GUI thread gets a core a quarter of the time: its 0.6 s of
        // work before it reads the signal, then 0.6 s of quit steps, take seconds each, which are
        // not its own; the quit's steps run.
        ExitCase{"BusyMachineBeforeReading", 0, 0, false, 0, false, false, false, 1, 3, 600},
        ExitCase{"BusyMachineAfterReading", 0, 0, false, 0, false, false, false, 1, 3, 0, 600},
        // A teardown slowed down by a busy machine after the saves is not cut, one stuck is.
        ExitCase{"SlowTeardownAfterTheSaves", 0, 4'000, false, 0, false, false, true},
        ExitCase{"StuckTeardownAfterTheSaves", 0, 15'000, true, 0, false, false, true},
        // A question left open turns its own loop: the exit is not going on, and ends within
        // about a grace, long before the longest exit.
        ExitCase{.name = "QuestionOpenAfterReading", .stallAfterReadingMs = 60'000, .endsBySignal = true,
            .turning = true, .inAQuestion = true, .endsWithinMs = 8'000}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
