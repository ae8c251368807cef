// The input of fuzz_key_composer is the two-image driver input (driver_input.h) with one flag:
// bit 0 selects keystitch's 32-byte record heads in place of keyweave's 28.
#pragma once

#include <cstdint>

constexpr uint8_t KEY_FUZZ_KEYSTITCH = 1;
