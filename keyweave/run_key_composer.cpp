#include "run_key_composer.h"

#include <cstdio>

#include "compose_key_record.h"
#include "visual_index.h"

int run_key_composer(const std::string& index_name, const KeyComposerStyle& style)
{
    VisualIndex index = read_visual_index(index_name, style.head_length);
    VisualRecord record;
    while (next_visual_record(index, record)) compose_key_record(record, style);
    bool truncated = index.truncated;
    release_visual_index(index);
    return truncated ? -1 : 0;
}

int key_composer_main(int argc, char** argv, const KeyComposerStyle& style)
{
    if (argc != 2) {
        fprintf(stderr, "keyweave, v1.0 by quennick\n\n");
        fprintf(stderr, "usage: %s <visual.dat>\n", argc > 0 && argv[0] != nullptr ? argv[0] : "");
        return -1;
    }
    return run_key_composer(argv[1], style);
}
