// The visual index ("visual.dat"): a 32-bit count n, a table of n 32-bit values that nothing
// reads, then records back to back until the end of the file:
//
//   head (head_length bytes, 28 or 32, never interpreted)
//   base name, NUL | overlay name, NUL | x (int32) | y (int32)
//
// The file does not say its head length; each driver passes its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VisualRecord {
    std::string base_name;
    std::string overlay_name;  // never empty in a yielded record
    int32_t x = 0;
    int32_t y = 0;
};

struct VisualIndex {
    std::string name;            // the index file's name, for messages
    std::vector<uint8_t> bytes;  // the whole file
    uint64_t size = 0;           // bytes held
    uint32_t head_length = 0;
    uint64_t cursor = 0;         // offset of the next record; only grows
    bool truncated = false;      // the walk stopped at a record that runs past the end
};

// Reads the whole index; a file that cannot be opened ends the program through open_or_exit.
VisualIndex read_visual_index(const std::string& name, uint32_t head_length);

// Where the table of n values begins, after the count.
constexpr uint64_t VISUAL_TABLE_OFFSET = 4;

// Fills record with the next record whose overlay name is not empty and returns true, or
// returns false when the walk is over. A record that starts inside the file but does not lie
// wholly within it ends the walk: one line "%s: visual index is truncated at offset %llu\n"
// on standard error with the record's offset, and truncated is set so that the driver can end
// with -1. So does a file too short to hold the count (offset 0) and a count whose table runs
// past the end of the file (offset 4, where the table begins). Nothing is ever read past the
// buffer.
bool next_visual_record(VisualIndex& index, VisualRecord& record);

// Frees the buffer.
void release_visual_index(VisualIndex& index);
