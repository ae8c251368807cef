// How the kit's programs tune the C library's allocator: the figures and their reasons, in
// one place. Each program family chooses its use once, in its entry point (arcspill's main;
// arcpack's main, by the command). Outside glibc the allocator is left as it is.
#pragma once

enum HeapUse {
    // Buffers of a few MiB taken and given back in turn (arcspill's entries, arcpack's jobs:
    // the pieces, the match finder's tables, the streams made): kept in the heap for the next
    // one rather than mapped and unmapped each time, they cost no page faults. A stored archive
    // of 200 MB unpacks in two thirds of the time, and create -m lzss spends a quarter of the
    // system time it did. What is kept is bounded by what the run holds at once.
    HEAP_REUSE_BUFFERS,
    // Large buffers that come and go in a long-lived process (arcpack mount's decoded entries):
    // each one mapped on its own and given back when it is freed. glibc would otherwise raise
    // its threshold past them and keep their memory in the arena of every thread that made one.
    // The threads share four arenas: one per thread kept 13 arenas of 5 to 7.5 MB under 12
    // readers (the cache and 85 to 96 MiB at --cache 16; the cache and 12 to 35 MiB with four).
    // A threshold of 1 MiB held 15 MiB less but made a walk of a mount 1.4 times slower (each
    // entry's pages faulted in and unmapped again).
    HEAP_GIVE_BACK,
};

void tune_heap(HeapUse use);
