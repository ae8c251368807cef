// Shared pieces of the alphaweave fuzz harnesses: diverting fatal exits into an exception that
// the harness catches, a scratch directory, and the layout of a driver input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Thrown by the fatal-exit hook in place of exit(-1).
struct FuzzFatalExit {};

// Installs the throwing hook (once).
void divert_fatal_exits();

// A directory of this process's own under the temporary directory, made on first use.
const std::string& scratch_dir();

void write_whole_file(const std::string& path, const uint8_t* data, size_t size);
std::vector<uint8_t> read_whole_file(const std::string& path);

// A driver input: flags (bit 0: the base is a BMP file, bit 1: the difference image is one),
// x and y as signed 16-bit little-endian values, the base file's length (32-bit little-endian),
// the base file's bytes, and the difference image's bytes to the end.
constexpr size_t DRIVER_INPUT_HEAD = 9;
std::vector<uint8_t> driver_input(uint8_t flags, int16_t x, int16_t y, const std::vector<uint8_t>& base,
                                  const std::vector<uint8_t>& overlay);

// The seed writers' command line: seeds_NAME DIR. Makes DIR and returns it, or prints the usage
// line and returns an empty string.
std::string seed_dir_from_args(int argc, char** argv);

// A small BMP file written by the kit's own writer: width x height pixels of depth bytes.
std::vector<uint8_t> generated_bmp(uint32_t width, uint32_t height, uint32_t depth, uint32_t seed);
