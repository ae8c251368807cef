// Whole-file reads and writes for harnesses and seed writers, on the primitive file layer:
// they report failure and leave the decision to their caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Creates or truncates path and writes size bytes into it; false (errno set) when the file
// cannot be created, written or closed.
bool write_whole_file(const std::string& path, const uint8_t* data, size_t size);
bool write_whole_file(const std::string& path, const std::vector<uint8_t>& data);

// The file's bytes; empty when it cannot be read.
std::vector<uint8_t> read_whole_file(const std::string& path);

// One anonymous memory file per process (Linux memfd), truncated and filled with the input's
// size bytes: a harness that reads an archive through a descriptor gets it there. Aborts when
// the file cannot be made or written, which no input can cause.
int memory_file_holding(const uint8_t* data, size_t size);
