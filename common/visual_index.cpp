#include "visual_index.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <utility>
#include <new>

#include "file_io.h"
#include "io_primitives.h"
#include "le_bytes.h"
#include "printable_name.h"

VisualIndex parse_visual_index(const std::string& name, std::vector<uint8_t> bytes, uint32_t head_length)
{
    VisualIndex index;
    index.name = name;
    index.head_length = head_length;
    index.bytes = std::move(bytes);
    index.size = index.bytes.size();
    if (index.size >= 4) {
        uint64_t n = load_u32le(index.bytes.data());
        index.cursor = 4 + 4 * n;  // 64-bit: no count wraps; a table past the end is damage
    }
    return index;
}

VisualIndex read_visual_index(const std::string& name, uint32_t head_length)
{
    UniqueFd fd(open_or_exit(name, OPEN_READ_FLAGS, 0));
    // A directory opens read-only but cannot be read, and a pipe or socket has no size to read
    // whole: each is reported as the open failure it is.
    struct stat st {};
    if (fstat(fd.get(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
        fprintf(stderr, "Could not open %s (%s)\n", printable_name(name).c_str(),
                strerror(S_ISDIR(st.st_mode) ? EISDIR : ESPIPE));
        fatal_exit();
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(file_size(fd.get())));
    } catch (const std::bad_alloc&) {
        exit_out_of_memory(name, std::to_string(file_size(fd.get())) + " bytes of index");
    }
    // A file that shrinks under us is taken at the length actually read.
    bytes.resize(read_full(fd.get(), bytes.data(), bytes.size()));
    fd.reset();
    return parse_visual_index(name, std::move(bytes), head_length);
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

static VisualStep stop_truncated(VisualIndex& index, uint64_t offset)
{
    index.truncated = true;
    index.truncated_at = offset;
    index.cursor = index.size;
    return VISUAL_TRUNCATED;
}

VisualStep step_visual_index(VisualIndex& index, VisualRecord& record)
{
    if (index.truncated) return VISUAL_END;
    if (index.size < 4) return stop_truncated(index, 0);
    // A count whose table runs past the end of the file (a picture given where the index
    // belongs, say) is damage like a record cut short.
    if (index.cursor > index.size) return stop_truncated(index, VISUAL_TABLE_OFFSET);
    while (index.cursor < index.size) {
        uint64_t start = index.cursor;
        uint64_t pos = start + index.head_length;
        if (!take_name(index, pos, record.base_name) || !take_name(index, pos, record.overlay_name) ||
            index.size - pos < 8)
            return stop_truncated(index, start);
        record.x = load_i32le(index.bytes.data() + pos);
        record.y = load_i32le(index.bytes.data() + pos + 4);
        index.cursor = pos + 8;
        if (!record.overlay_name.empty()) return VISUAL_RECORD;
    }
    return VISUAL_END;
}

bool next_visual_record(VisualIndex& index, VisualRecord& record)
{
    VisualStep step = step_visual_index(index, record);
    if (step == VISUAL_TRUNCATED)
        fprintf(stderr, "%s: visual index is truncated at offset %llu\n", printable_name(index.name).c_str(),
                static_cast<unsigned long long>(index.truncated_at));
    return step == VISUAL_RECORD;
}

void release_visual_index(VisualIndex& index)
{
    index.bytes.clear();
    index.bytes.shrink_to_fit();
    index.size = 0;
    index.cursor = 0;
}
