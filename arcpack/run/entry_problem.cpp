#include "entry_problem.h"

#include <cstdio>
#include <zlib.h>

std::string entry_problem_of(const PacEntry& e, const PacEntryData& data)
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
    if (data.produced_size < e.unpacked_size) {
        snprintf(line, sizeof line, "decodes to %llu of its %u bytes",
                 static_cast<unsigned long long>(data.produced_size), e.unpacked_size);
        return line;
    }
    return "";
}
