/*
 * Walks the index one record at a time, so each record is composed before the next is fetched.
 */
#include "run_key_composer.h"

#include "compose_key_record.h"
#include "visual_index.h"

int run_key_composer(const std::string& index_name, const KeyComposerStyle& style)
{
    VisualIndex index = read_visual_index(index_name, style.head_length);
    VisualRecord record;
    while (next_visual_record(index, record)) compose_key_record(record, style);
    // Taken before the index is released, since the return value depends on it.
    bool truncated = index.truncated;
    release_visual_index(index);
    return truncated ? -1 : 0;
}
