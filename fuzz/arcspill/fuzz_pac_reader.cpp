// Input: a whole archive, held in an anonymous memory file. The directory is read and every
// entry with stored bytes decoded; nothing is written.
#include <cstdio>
#include <cstdlib>

#include "fuzz_target.h"
#include "whole_file.h"
#include "pac_reader.h"

namespace {

// Small enough that each entry costs little; the reader's own bounds do the rest.
constexpr uint64_t FUZZ_FULL_LIMIT = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int fd = memory_file_holding(data, size);
    PacDirectory directory;
    std::string message;
    if (!read_pac_directory(fd, size, directory, message)) {
        if (message.empty()) abort();
        return 0;
    }
    if (directory.entries.size() != directory.header.entry_count) abort();
    PacEntryData entry;
    for (const PacEntry& e : directory.entries) {
        if (e.stored_size == 0) continue;
        read_pac_entry(fd, size, directory.header.method, e, entry, FUZZ_FULL_LIMIT);
        if (entry.status == PAC_ENTRY_TOO_LARGE) continue;
        uint64_t length = pac_content_size(entry);
        const PacMethod method = directory.header.method;
        bool zlib =
            method == PAC_METHOD_ZLIB || (method == PAC_METHOD_ZLIB_OR_STORED && e.stored_size != e.unpacked_size);
        if (zlib ? length > e.unpacked_size : length != e.unpacked_size) abort();
        if (entry.produced_size > length) abort();
    }
    return 0;
}
