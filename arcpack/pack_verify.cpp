#include "pack_verify.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <zlib.h>

#include "archive_input.h"
#include "printable_name.h"
#include "standard_output.h"
#include "file_io.h"
#include "stream_checks.h"

namespace {

// Reads an LZSS or Huffman-tree entry's stored bytes and counts what its stream produces, up
// to unpacked_size; the extractor would fill the rest with zeros. One read and one decoding.
PacEntryStatus read_stream_entry(const ArchiveInput& input, PacMethod method, const PacEntry& e, uint64_t& produced)
{
    if (e.stored_size > input.size) return PAC_ENTRY_TOO_LARGE;
    std::vector<uint8_t> stored(e.stored_size);
    if (e.offset >= input.size || lseek(input.fd.get(), e.offset, SEEK_SET) < 0 ||
        read_full(input.fd.get(), stored.data(), stored.size()) != stored.size())
        return PAC_ENTRY_TRUNCATED;
    produced = stream_output_size(method, stored, e.unpacked_size);
    return PAC_ENTRY_OK;
}

// Why an entry does not give back unpacked_size bytes as the extractor writes them; "" when
// it does. An entry of stored_size 0 is skipped by the extractor and has nothing to check.
std::string entry_problem(const ArchiveInput& input, const PacEntry& e)
{
    if (e.stored_size == 0) return "";
    const PacMethod method = input.directory.header.method;
    PacEntryStatus status = PAC_ENTRY_OK;
    int zlib_status = 0;
    uint64_t produced = 0;
    if (method == PAC_METHOD_LZSS || method == PAC_METHOD_HUFFMAN) {
        status = read_stream_entry(input, method, e, produced);
    } else {
        PacEntryData data;
        read_pac_entry(input.fd.get(), input.size, method, e, data);
        status = data.status;
        zlib_status = data.zlib_status;
        bool zlib = method == PAC_METHOD_ZLIB || (method == PAC_METHOD_ZLIB_OR_STORED && e.stored_size != e.unpacked_size);
        // A stored entry is filled with zeros past its stored bytes.
        produced = zlib ? pac_content_size(data) : std::min(e.stored_size, e.unpacked_size);
    }
    char line[160];
    switch (status) {
    case PAC_ENTRY_TOO_LARGE:
        snprintf(line, sizeof line, "stored size %u is larger than the archive", e.stored_size);
        return line;
    case PAC_ENTRY_TRUNCATED:
        return "truncated: its stored bytes run past the end of the archive";
    case PAC_ENTRY_ZLIB_ERROR:
        snprintf(line, sizeof line, "zlib error %d (%s)", zlib_status, zError(zlib_status));
        return line;
    case PAC_ENTRY_OK:
        break;
    }
    if (produced < e.unpacked_size) {
        snprintf(line, sizeof line, "decodes to %llu of its %u bytes", static_cast<unsigned long long>(produced),
                 e.unpacked_size);
        return line;
    }
    return "";
}

}  // namespace

int pack_verify(const std::string& archive)
{
    ArchiveInput input;
    if (!open_archive_input(archive, input)) return 1;
    uint32_t unsound = 0;
    for (const PacEntry& e : input.directory.entries) {
        std::string problem = entry_problem(input, e);
        if (problem.empty()) continue;
        ++unsound;
        std::string name = printable_name(pac_entry_name(e));
        fwrite(name.data(), 1, name.size(), stdout);
        printf(": %s\n", problem.c_str());
    }
    uint32_t count = input.directory.header.entry_count;
    if (unsound == 0)
        printf("%s: %u entries, all sound\n", archive.c_str(), count);
    else
        printf("%s: %u of %u entries unsound\n", archive.c_str(), unsound, count);
    return finish_standard_output(unsound == 0 ? 0 : 1);
}
