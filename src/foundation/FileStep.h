#pragma once

#include <functional>

// A step of the store's own file work that leaves something on the disk (a write, a rename, a
// removal), for tests that end the process after each one, as a kill would, and check what the
// next launch makes of it. Nothing watches in the program.
namespace FileStep {

// Tells the watcher, if any, that a step is done.
void done();
// Installs `watcher` (none: removes it). Tests only.
void watchForTests(std::function<void()> watcher);

} // namespace FileStep
