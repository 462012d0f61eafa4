#pragma once

// What the program frees goes back to the system instead of staying with the process. glibc's
// malloc keeps freed memory in its arenas (one per thread that allocates), and once a large
// block was freed it serves blocks up to that size from them too; elsewhere these do nothing.
namespace FreedMemory {
// Every block of 1 MiB or more is mapped on its own, and the system gets it back when it is
// freed, whatever was freed before. Any thread, any number of times.
void mapLargeBlocksApart();
// Hands the free pages of every arena back to the system.
void giveBack();
} // namespace FreedMemory
