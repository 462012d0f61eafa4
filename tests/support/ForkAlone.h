#pragma once

#include <QString>

#include <sys/types.h>

// fork() for a test whose child goes on with the allocator, SQLite or the store. A child holds
// only the thread that forked, and a lock another thread held at that moment (the sanitizer's
// allocator's, taken by a worker that was ending) stays held in the child for ever: the child
// hangs at its first allocation. So the global pool's workers are ended first, and the fork
// waits until they are gone from the process. Where another thread stays, no child is made:
// -1, with the threads named in `why`.
pid_t forkAlone(QString* why);
