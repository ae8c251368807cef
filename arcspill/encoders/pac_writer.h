// Writes ".pac" archives (layout in pac_format.h) with a plain or a packed directory and any
// entry method.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pac_format.h"

struct PacInputFile {
    std::string name;           // stored as given (at most 63 bytes)
    std::vector<uint8_t> data;  // the entry's content
};

struct PacWriteOptions {
    PacMethod method = PAC_METHOD_STORED;
    bool packed_directory = false;
    uint32_t first_word = 0;
};

// The whole archive in memory.
std::vector<uint8_t> build_pac(const std::vector<PacInputFile>& files, const PacWriteOptions& options);
