// A harness for the replay driver's own test (replay_probe.cmake): it aborts on an input that
// starts with "abort" and touches every byte of every other input, so that the driver is seen
// to pass each file's bytes, to skip what it should skip, and to fail when a harness fails.
#include <cstdlib>
#include <cstring>

#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (data == nullptr) abort();
    if (size >= 5 && memcmp(data, "abort", 5) == 0) abort();
    static volatile uint8_t sink;
    for (size_t i = 0; i < size; ++i) sink = static_cast<uint8_t>(sink + data[i]);
    return 0;
}
