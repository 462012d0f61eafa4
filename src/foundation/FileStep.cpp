/*
 * Keeps one process-wide watcher: done() calls it only while one is installed, and watchForTests()
 * sets or clears it.
 */
#include "foundation/FileStep.h"

namespace {
std::function<void()>& watcher()
{
    static std::function<void()> watching;
    return watching;
}
} // namespace

void FileStep::done()
{
    if (watcher())
        watcher()();
}

void FileStep::watchForTests(std::function<void()> watching) { watcher() = std::move(watching); }
