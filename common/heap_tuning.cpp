/*
 * Sets glibc malloc's mmap and trim thresholds by use, capping the arenas only for HEAP_GIVE_BACK.
 */
#include "heap_tuning.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

void tune_heap(HeapUse use)
{
#ifdef __GLIBC__
    const bool reuse = use == HEAP_REUSE_BUFFERS;
    mallopt(M_MMAP_THRESHOLD, reuse ? 32 << 20 : 4 << 20);
    mallopt(M_TRIM_THRESHOLD, reuse ? 64 << 20 : 8 << 20);
    if (!reuse) mallopt(M_ARENA_MAX, 4);
#else
    (void)use;
#endif
}
