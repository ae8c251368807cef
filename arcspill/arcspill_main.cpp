// arcspill <input.pac>: unpacks every entry of the archive into the current directory.
#include <cstdio>

#include "extract_archive.h"
#include "heap_tuning.h"
#include "pac_messages.h"

int main(int argc, char** argv)
{
    // Each entry's buffers (its stored bytes, its content) are taken and given back in turn.
    tune_heap(HEAP_REUSE_BUFFERS);
    if (argc != 2) {
        fputs(ARCSPILL_BANNER, stderr);
        fprintf(stderr, ARCSPILL_USAGE, argc > 0 ? argv[0] : "arcspill");
        return -1;
    }
    return extract_archive(argv[1]);
}
