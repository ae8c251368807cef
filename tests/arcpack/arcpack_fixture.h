// Helpers for the arcpack end-to-end tests: loose files to pack, the directory listing of a
// temporary folder, and arcpack's own usage text.
#pragma once

#include <string>
#include <vector>

#include "pac_writer.h"
#include "test_support.h"

struct LooseFile {
    std::string name;
    Bytes data;
    bool operator==(const LooseFile&) const = default;
};

// Writes every file into dir (creating the folders their names hold).
void write_loose_files(const TempDir& dir, const std::vector<LooseFile>& files);

// The names of everything in dir, recursively, relative to it, sorted (folders included).
std::vector<std::string> listing(const std::string& dir);

// The usage text for argv[0] "arcpack".
std::string arcpack_usage();

// Seeded sets of files: size classes from empty to 64 KiB, noise, text, runs.
std::vector<LooseFile> seeded_files(uint32_t seed, size_t count);

// The list output expected for files packed back to back from first_offset; stored sizes are
// not known to the test, so lines are compared field by field by check_list.
void check_list(const std::string& out, const std::string& placement, const std::string& method,
                const std::vector<LooseFile>& files, const std::string& first_word = "0x00000000");

// Finishes an archive built from pac_head and the entries' stored bytes: the directory of
// entries goes into the head's room (plain) or after the stored bytes (packed), as options say.
void place_directory(Bytes& archive, const PacWriteOptions& options, const std::vector<PacEntry>& entries);
