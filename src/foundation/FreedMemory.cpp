#include "foundation/FreedMemory.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <mutex>

namespace {
constexpr int kLargeBlockBytes = 1 << 20;
} // namespace

void FreedMemory::mapLargeBlocksApart()
{
#ifdef __GLIBC__
    static std::once_flag mapped;
    std::call_once(mapped, [] { mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes); });
#endif
}

void FreedMemory::giveBack()
{
    // Under AddressSanitizer the arenas are not malloc's, and a trim racing the end of the
    // process walks glibc's arenas as they go.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    malloc_trim(0);
#endif
}
