// Input: a whole archive, held in an anonymous memory file. Every entry with stored bytes is
// decoded twice, whole (full_limit 0) and streamed in chunks whose sizes come from the input's
// size: the content, the produced size and the status must agree. Contents are compared as
// bytes and fills, never spelt out, so an entry claiming 4 GiB costs nothing.
#include <cstdio>
#include <cstdlib>

#include "fuzz_target.h"
#include "whole_file.h"
#include "pac_reader.h"
#include "pac_stream.h"

namespace {

// A content of some bytes followed by a fill of one repeated byte.
struct Content {
    const std::vector<uint8_t>& bytes;
    uint64_t fill_size;
    uint8_t fill_byte;
    uint8_t at(uint64_t i) const { return i < bytes.size() ? bytes[static_cast<size_t>(i)] : fill_byte; }
    uint64_t size() const { return bytes.size() + fill_size; }
};

bool same_content(const Content& a, const Content& b)
{
    if (a.size() != b.size()) return false;
    const uint64_t spelt = std::max(a.bytes.size(), b.bytes.size());
    for (uint64_t i = 0; i < spelt && i < a.size(); ++i)
        if (a.at(i) != b.at(i)) return false;
    // Beyond both byte parts both are fills.
    return a.size() <= spelt || a.fill_byte == b.fill_byte;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int fd = memory_file_holding(data, size);
    PacDirectory directory;
    std::string message;
    if (!read_pac_directory(fd, size, directory, message)) return 0;
    const PacStreamLimits limits{1 + size % 61, 1 + size % 37};
    PacEntryData whole;
    std::vector<uint8_t> sunk;
    for (const PacEntry& e : directory.entries) {
        if (e.stored_size == 0) continue;
        read_pac_entry(fd, size, directory.header.method, e, whole, 0);
        sunk.clear();
        PacStreamResult r = stream_pac_entry(
            fd, size, directory.header.method, e,
            [&](const uint8_t* chunk, size_t n) {
                sunk.insert(sunk.end(), chunk, chunk + n);
                return true;
            },
            limits);
        if (r.stopped || r.sunk_size != sunk.size()) abort();
        if (r.status != whole.status || r.zlib_status != whole.zlib_status) abort();
        if (r.produced_size != whole.produced_size) abort();
        if (!same_content({whole.bytes, whole.fill_size, whole.fill_byte}, {sunk, r.fill_size, r.fill_byte})) abort();
    }
    return 0;
}
