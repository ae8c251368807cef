// Generated benchmark inputs: text-like (a script of short lines), image-like (24-bit rows of
// gradients, flat areas and a little noise) and incompressible bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum BenchKind { BENCH_TEXT, BENCH_IMAGE, BENCH_NOISE };

std::vector<uint8_t> bench_data(BenchKind kind, size_t size, uint32_t seed);
const char* bench_kind_name(BenchKind kind);
