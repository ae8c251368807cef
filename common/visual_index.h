// The visual index ("visual.dat"): a 32-bit count n, a table of n 32-bit values that nothing
// reads, then records back to back until the end of the file:
//
//   head (head_length bytes, 28 or 32, never interpreted)
//   base name, NUL | overlay name, NUL | x (int32) | y (int32)
//
// The file does not say its head length; each driver passes its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Part of the kit's stable interface: keep its name and its fields' names and meanings (CONTRIBUTING.md).
struct VisualRecord {
    std::string base_name;
    std::string overlay_name;  // never empty in a yielded record
    int32_t x = 0;
    int32_t y = 0;
};

// Part of the kit's stable interface: keep its name and its fields' names and meanings (CONTRIBUTING.md).
struct VisualIndex {
    std::string name;            // the index file's name, for messages
    std::vector<uint8_t> bytes;  // the whole file
    uint64_t size = 0;           // bytes held
    uint32_t head_length = 0;
    uint64_t cursor = 0;        // offset of the next record; only grows
    bool truncated = false;     // the walk stopped at a record that runs past the end
    uint64_t truncated_at = 0;  // offset of that record
};

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// Reads the whole index. A file that cannot be opened ends the program through open_or_exit;
// so does a directory, a pipe or a socket ("Could not open %s (%s)\n" on standard error with
// the system's text for EISDIR or ESPIPE, exit -1): none of them has the size a whole read
// needs.
VisualIndex read_visual_index(const std::string& name, uint32_t head_length);

// Where the table of n values begins, after the count.
constexpr uint64_t VISUAL_TABLE_OFFSET = 4;

// An index already in memory (the bytes are moved in); name is kept for messages.
VisualIndex parse_visual_index(const std::string& name, std::vector<uint8_t> bytes, uint32_t head_length);

enum VisualStep {
    VISUAL_RECORD,     // record holds the next record whose overlay name is not empty
    VISUAL_END,        // the walk is over
    VISUAL_TRUNCATED,  // a record starts inside the data but does not lie wholly within it
};

// One step of the walk, printing nothing. VISUAL_TRUNCATED sets truncated and truncated_at
// (the record's offset) and is returned once; every later step is VISUAL_END. Data too short
// to hold the count is truncated at offset 0, a count whose table runs past the end of the
// data at offset 4, where the table begins. Nothing is ever read past the buffer.
VisualStep step_visual_index(VisualIndex& index, VisualRecord& record);

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// Fills record with the next record whose overlay name is not empty and returns true, or
// returns false when the walk is over. A truncated index ends the walk with one line
// "%s: visual index is truncated at offset %llu\n" on standard error, and truncated is set so
// that the driver can end with -1.
bool next_visual_record(VisualIndex& index, VisualRecord& record);

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// Frees the buffer.
void release_visual_index(VisualIndex& index);

// A file that a record names, as the composers' in-memory forms are given it (from an
// archive's entries, say) instead of opening it.
struct RecordFile {
    bool found = false;
    std::vector<uint8_t> bytes;  // found: the file's whole content
    int error = 0;               // not found: the errno an open of it would fail with
    std::string problem;         // not found, when set: the line to give instead of the open's failure
};

// Fills file for name, a name as the record holds it.
using RecordFileLookup = std::function<void(const std::string& name, RecordFile& file)>;
