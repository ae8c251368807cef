/*
 * Checks the argument count, then hands the index name and style to the walk and returns its
 * result.
 */
#include "key_composer_entry.h"

#include <cstdio>

#include "run_key_composer.h"

int key_composer_main(int argc, char** argv, const KeyComposerStyle& style)
{
    if (argc != 2) {
        fprintf(stderr, "keyweave, v1.0 by quennick\n\n");
        // With argc 0, argv[0] is null, which %s must not receive.
        fprintf(stderr, "usage: %s <visual.dat>\n", argc > 0 && argv[0] != nullptr ? argv[0] : "");
        return -1;
    }
    return run_key_composer(argv[1], style);
}
