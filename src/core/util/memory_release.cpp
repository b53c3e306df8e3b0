#include "core/util/memory_release.h"

#include <cstdlib> // defines __GLIBC__ where glibc is the C library

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TIDEWICK_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TIDEWICK_OWN_ALLOCATOR 1
#endif

#if defined(__GLIBC__) && !defined(TIDEWICK_OWN_ALLOCATOR)
#include <malloc.h>
#endif

namespace tidewick {

void releaseFreedMemory() {
#if defined(__GLIBC__) && !defined(TIDEWICK_OWN_ALLOCATOR)
    malloc_trim(0);
#endif
    // Under AddressSanitizer the heap is the sanitizer's own: glibc's arenas hold nothing to give
    // back, and trimming them from a pool thread corrupts the arena bookkeeping glibc does when
    // that thread ends.
}

} // namespace tidewick
