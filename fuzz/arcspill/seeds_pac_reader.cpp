// seeds_pac_reader DIR: archives of the sample contents in every method, both placements, and
// zlib archives of streams of many blocks (flushed per line, fixed codes flushed every 100
// bytes, memLevel 1), whole and with the unpacked size short.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <zlib.h>

#include "pac_format.h"
#include "pac_writer.h"
#include "seed_files.h"
#include "zlib_fixtures.h"

namespace {

// Gets its archives in two ways: build_pac writes the samples under each method and directory
// placement, then the last loop lays out archives by hand around streams that were compressed with
// chosen flushes and memory level.
std::vector<std::vector<uint8_t>> archive_seeds()
{
    std::vector<PacInputFile> files;
    int i = 0;
    for (const auto& sample : seed_samples()) {
        char name[32];
        snprintf(name, sizeof name, "f%d.bin", i++);
        files.push_back({name, sample});
    }
    std::vector<std::vector<uint8_t>> seeds;
    for (PacMethod method :
         {PAC_METHOD_STORED, PAC_METHOD_LZSS, PAC_METHOD_HUFFMAN, PAC_METHOD_ZLIB, PAC_METHOD_ZLIB_OR_STORED}) {
        for (bool packed : {false, true}) {
            PacWriteOptions options;
            options.method = method;
            options.packed_directory = packed;
            seeds.push_back(build_pac(files, options));
            // The fourth sample alone, so seed_samples() has to return at least four; with fewer
            // the range would run past the end of files.
            std::vector<PacInputFile> one(files.begin() + 3, files.begin() + 4);
            seeds.push_back(build_pac(one, options));
        }
    }
    // The same contents as zlib streams of many blocks, in archives of method 3 made here.
    for (int kind = 0; kind < 3; ++kind) {
        std::vector<std::vector<uint8_t>> streams;
        std::vector<uint32_t> sizes;
        for (const auto& sample : seed_samples()) {
            streams.push_back(kind == 0   ? zlib_compress_flushed(sample, 6, Z_DEFAULT_STRATEGY, 0)
                              : kind == 1 ? zlib_compress_flushed(sample, 6, Z_FIXED, 100)
                                          : zlib_compress_flushed(sample, 6, Z_DEFAULT_STRATEGY, SIZE_MAX, 1));
            // Kind 2 enters up to 7 bytes less than the stream unpacks to, so a sample of 100
            // bytes is listed as 93. The min stops a shorter sample from wrapping below zero and
            // lists it as 0.
            sizes.push_back(
                static_cast<uint32_t>(sample.size() - (kind == 2 ? std::min<size_t>(7, sample.size()) : 0)));
        }
        const uint32_t count = static_cast<uint32_t>(streams.size());
        std::vector<uint8_t> archive(PAC_HEADER_SIZE + size_t{PAC_ENTRY_SIZE} * count);
        // Stores the low byte first. It goes by index and not by pointer, so it still works after
        // the insert below has moved the archive's storage.
        const auto put32 = [&](size_t at, uint32_t v) {
            for (int b = 0; b < 4; ++b) archive[at + b] = static_cast<uint8_t>(v >> (8 * b));
        };
        put32(4, count);
        put32(8, PAC_METHOD_ZLIB);
        for (uint32_t e = 0; e < count; ++e) {
            const size_t at = PAC_HEADER_SIZE + size_t{PAC_ENTRY_SIZE} * e;
            snprintf(reinterpret_cast<char*>(archive.data() + at), 64, "z%u.bin", e);
            // The offset is the archive's size before the stream is appended, so this must run
            // before the insert. The first stream starts right after the entry table.
            put32(at + 64, static_cast<uint32_t>(archive.size()));
            put32(at + 68, sizes[e]);
            put32(at + 72, static_cast<uint32_t>(streams[e].size()));
            archive.insert(archive.end(), streams[e].begin(), streams[e].end());
        }
        seeds.push_back(archive);
    }
    return seeds;
}

}  // namespace

int main(int argc, char** argv) { return run_seed_writer(argc, argv, archive_seeds); }
