#include "support/ForkAlone.h"

#include "support/Eventually.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>
#include <QThreadPool>

#include <unistd.h>

namespace {
// The names of this process's threads, the forking one among them.
QStringList threadNames()
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        names.append(comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : task);
    }
    return names;
}
} // namespace

pid_t forkAlone(QString* why)
{
    QThreadPool::globalInstance()->waitForDone();
    // A worker the pool let go still runs its thread's end (its allocator cache given back, its
    // stack freed) until the process no longer lists it.
    if (!QTest::qWaitFor([] { return threadNames().size() == 1; }, kHungMs)) {
        *why = QStringLiteral("other threads run: ") + threadNames().join(QStringLiteral(", "));
        return -1;
    }
    return ::fork();
}
