// The entry point every harness defines. libFuzzer calls it with each input it makes; the
// replay driver (replay_main.cpp) calls it with the bytes of each file it is given. data
// points to size bytes of their own allocation, never null, not to be changed.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
