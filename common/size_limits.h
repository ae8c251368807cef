// How much memory a file may make us allocate. A file shorter than its headers say is
// completed with zero bytes, but a header may not claim a block far beyond what the file can
// back: at most twice the file's size (and never more than 32 bits can count).
#pragma once

#include <cstdint>

inline bool block_backed_by_file(uint64_t claimed_bytes, uint64_t file_bytes)
{
    return claimed_bytes <= UINT32_MAX && claimed_bytes <= 2 * file_bytes;
}
