#include "visual_index.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "file_io.h"
#include "le_bytes.h"

VisualIndex read_visual_index(const std::string& name, uint32_t head_length)
{
    VisualIndex index;
    index.name = name;
    index.head_length = head_length;
    int fd = open_or_exit(name, OPEN_READ_FLAGS, 0);
    // A directory opens read-only but cannot be read: report it as the open failure it is.
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        fprintf(stderr, "Could not open %s (%s)\n", name.c_str(), strerror(EISDIR));
        fatal_exit();
    }
    uint64_t size = file_size(fd);
    index.bytes.resize(static_cast<size_t>(size));
    // A file that shrinks under us is taken at the length actually read.
    index.size = read_full(fd, index.bytes.data(), index.bytes.size());
    index.bytes.resize(static_cast<size_t>(index.size));
    close(fd);
    if (index.size >= 4) {
        uint64_t n = load_u32le(index.bytes.data());
        index.cursor = 4 + 4 * n;  // 64-bit: no count wraps; a table past the end is damage
    }
    return index;
}

static bool report_truncated(VisualIndex& index, uint64_t offset)
{
    fprintf(stderr, "%s: visual index is truncated at offset %llu\n", index.name.c_str(),
            static_cast<unsigned long long>(offset));
    index.truncated = true;
    index.cursor = index.size;
    return false;
}

// The name that starts at pos, up to its NUL; false when no NUL lies before the end.
static bool take_name(const VisualIndex& index, uint64_t& pos, std::string& out)
{
    if (pos >= index.size) return false;
    const auto* start = index.bytes.data() + pos;
    const void* nul = memchr(start, 0, static_cast<size_t>(index.size - pos));
    if (nul == nullptr) return false;
    size_t length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - start);
    out.assign(reinterpret_cast<const char*>(start), length);
    pos += length + 1;
    return true;
}

bool next_visual_record(VisualIndex& index, VisualRecord& record)
{
    if (index.truncated) return false;
    if (index.size < 4) return report_truncated(index, 0);
    // The table of n values starts at offset 4; a count whose table runs past the end of the
    // file (a picture given where the index belongs, say) is damage like a record cut short.
    if (index.cursor > index.size) return report_truncated(index, VISUAL_TABLE_OFFSET);
    while (index.cursor < index.size) {
        uint64_t start = index.cursor;
        uint64_t pos = start + index.head_length;
        if (!take_name(index, pos, record.base_name) || !take_name(index, pos, record.overlay_name) ||
            index.size - pos < 8)
            return report_truncated(index, start);
        record.x = load_i32le(index.bytes.data() + pos);
        record.y = load_i32le(index.bytes.data() + pos + 4);
        index.cursor = pos + 8;
        if (!record.overlay_name.empty()) return true;
    }
    return false;
}

void release_visual_index(VisualIndex& index)
{
    index.bytes.clear();
    index.bytes.shrink_to_fit();
    index.size = 0;
    index.cursor = 0;
}
