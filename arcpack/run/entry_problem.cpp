/*
 * Puts an entry's decoding result into words, once as the reason it failed and once as what its
 * output file holds. Both functions look at the status first and then at whether zlib did the
 * decoding, because zlib output stops short where other methods are filled with zeros.
 */
#include "entry_problem.h"

#include <cstdio>
#include <zlib.h>

#include "pac_methods.h"

bool entry_inflated(PacMethod method, const PacEntry& e)
{
    return pac_method_is_zlib(pac_effective_method(method, e.stored_size, e.unpacked_size));
}

std::string entry_problem_of(const PacEntry& e, const PacEntryData& data, PacMethod method)
{
    char line[160];
    switch (data.status) {
    case PAC_ENTRY_TOO_LARGE:
        snprintf(line, sizeof line, "stored size %u is larger than the archive", e.stored_size);
        return line;
    case PAC_ENTRY_TRUNCATED:
        return "truncated: its stored bytes run past the end of the archive";
    case PAC_ENTRY_ZLIB_ERROR:
        snprintf(line, sizeof line, "zlib error %d (%s)", data.zlib_status, zError(data.zlib_status));
        return line;
    case PAC_ENTRY_OK:
        break;
    }
    // A status of OK does not prove full length: 90 bytes produced of 100 is still reported here.
    if (data.produced_size < e.unpacked_size) {
        snprintf(line, sizeof line,
                 entry_inflated(method, e) ? "zlib stream ends after %llu of its %u bytes"
                                           : "decodes to %llu of its %u bytes",
                 static_cast<unsigned long long>(data.produced_size), e.unpacked_size);
        return line;
    }
    return "";
}

// Expects an entry already known to be damaged; an intact one would also be described as partly
// zeros or merely "written".
std::string damage_outcome(const PacEntry& e, const PacEntryData& data, PacMethod method, uint64_t file_size)
{
    if (data.status == PAC_ENTRY_TOO_LARGE) return "not written";
    const bool truncated = data.status == PAC_ENTRY_TRUNCATED;
    if (entry_inflated(method, e)) {
        const std::string size = std::to_string(file_size) + (file_size == 1 ? " byte" : " bytes");
        if (truncated || data.status == PAC_ENTRY_ZLIB_ERROR) return "written as far as zlib decoded it, " + size;
        return "written, " + size;
    }
    if (!truncated) return "written, the rest as zeros";
    // Compares the effective method, so that an entry of equal sizes under
    // PAC_METHOD_ZLIB_OR_STORED counts as copied, not decoded.
    const bool copied = pac_effective_method(method, e.stored_size, e.unpacked_size) == PAC_METHOD_STORED;
    return copied ? "written, the missing bytes as zeros" : "written, decoded with the missing bytes as zeros";
}
