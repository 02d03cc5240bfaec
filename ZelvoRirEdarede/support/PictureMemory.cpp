#include "support/PictureMemory.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace zelvo::app {

void keepPictureMemory()
{
#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD)
    // Blocks below 32 MiB (a card's picture is one or two) come from the heap and are reused
    // once freed, instead of being mapped and unmapped one by one; up to 64 MiB freed at the
    // heap's end stays for the next pictures rather than going back at once.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

} // namespace zelvo::app
