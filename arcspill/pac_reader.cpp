/*
 * Finds an archive's directory, plain or packed, and decodes single entries into memory. Both
 * readers fetch bytes through read_at into zero-filled buffers, so a short read shows up as zeros,
 * and both compare sizes with the archive's before allocating from them. Entries go through
 * decode_entry, which picks the effective method and keeps huge outputs small by describing their
 * tail as a repeated byte. Failures come back as a message or a status, never as an exit.
 */
#include "pac_reader.h"

#include <algorithm>
#include <cstdarg>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <utility>
#include <zlib.h>

#include "huff_decode.h"
#include "io_primitives.h"
#include "lzss_decode.h"
#include "pac_methods.h"
#include "platform.h"  // S_ISSOCK where the system has none
#include "zlib_inflate.h"

namespace {

// Reads up to length bytes at offset; returns how many were read (short at the end of file
// or on an error). The bytes not read are left as they are.
size_t read_at(int fd, uint64_t offset, uint8_t* data, size_t length)
{
    size_t got = 0;
    io_pread(fd, data, length, offset, got);  // a read error ends the bytes there, as the file's end does
    return got;
}

// Lines over 255 characters are cut. The attribute lets the compiler check the arguments against
// the format.
[[gnu::format(printf, 1, 2)]] std::string format_reason(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

// Bytes to decode into: all of unpacked_size up to full_limit, beyond it no more than the
// method can produce.
size_t decode_buffer_size(uint32_t unpacked_size, uint64_t method_bound, uint64_t full_limit)
{
    // Taking the larger of limit and bound means no decodable byte is cut off. With a 64 MiB
    // limit, 10 MiB of Huffman data and an unpacked size of 200 MiB, the bound of 80 MiB wins and
    // the other 120 MiB become fill.
    return static_cast<size_t>(std::min<uint64_t>(unpacked_size, std::max(full_limit, method_bound)));
}

// Decodes src (stored_size bytes, which may be taken over for a stored entry) into out.
int decode_entry(PacMethod method, std::vector<uint8_t>& src, uint32_t unpacked_size, uint64_t full_limit,
                 PacEntryData& out)
{
    // Taken now because the stored case resizes src and then moves it away.
    const uint64_t stored = src.size();
    out.bytes.clear();
    out.fill_size = 0;
    out.fill_byte = 0;
    out.produced_size = 0;
    // A zlib-or-stored entry with equal sizes becomes stored here, so those reaching the zlib case
    // below are real streams.
    method = pac_effective_method(method, stored, unpacked_size);
    const uint64_t bound = pac_decode_bound(method, stored);

    switch (method) {
    case PAC_METHOD_LZSS: {
        size_t size = decode_buffer_size(unpacked_size, bound, full_limit);
        out.bytes.resize(size);
        out.produced_size = lzss_decode(out.bytes.data(), src.data(), src.size(), size);
        // Cannot wrap, as decode_buffer_size never returns more than unpacked_size.
        out.fill_size = unpacked_size - size;
        return Z_OK;
    }
    case PAC_METHOD_HUFFMAN: {
        size_t size = decode_buffer_size(unpacked_size, bound, full_limit);
        out.bytes.resize(size);
        size_t done = huff_unpack(out.bytes.data(), size, src.data(), src.size());
        out.produced_size = done;
        out.fill_size = unpacked_size - size;
        // A tree that is a single leaf (a 0 bit and 8 value bits) repeats its byte forever:
        // it produces every byte however many are asked for.
        bool single_leaf = stored >= 2 && (src[0] & 0x80) == 0;
        // The leaf takes 9 bits, hence at least two stored bytes. For 0x20 0x80 the shift gives
        // 0x2080 >> 7 = 0x41; the leading 0 bit keeps the result within a byte.
        if (single_leaf && done == size) {
            out.produced_size = unpacked_size;
            if (out.fill_size > 0) out.fill_byte = static_cast<uint8_t>(((src[0] << 8) | src[1]) >> 7);
        }
        return Z_OK;
    }
    case PAC_METHOD_ZLIB:
    case PAC_METHOD_ZLIB_OR_STORED: {
        size_t size = decode_buffer_size(unpacked_size, bound, full_limit);
        out.bytes.resize(size);
        // zlib_inflate gives uncompress's status, count and bytes on every stream.
        size_t length = size;
        // length goes in as the buffer's room and comes back as the bytes written. Output from
        // before an error is kept, and no fill is added, so the content may be shorter than
        // unpacked_size.
        int status = zlib_inflate(out.bytes.data(), &length, src.data(), src.size());
        out.bytes.resize(std::min<uint64_t>(length, size));
        out.produced_size = out.bytes.size();
        return status;
    }
    default: {
        // Surplus stored bytes are dropped and missing ones become zeros: 100 stored bytes give 60
        // for an unpacked size of 60, and 100 plus 50 zeros for 150.
        size_t keep = static_cast<size_t>(std::min<uint64_t>(stored, unpacked_size));
        src.resize(keep);
        out.bytes = std::move(src);
        out.produced_size = keep;
        size_t size = decode_buffer_size(unpacked_size, keep, full_limit);
        out.bytes.resize(size);
        out.fill_size = unpacked_size - size;
        return Z_OK;
    }
    }
}

bool read_packed_directory(int fd, uint64_t archive_size, uint32_t entry_count, std::vector<uint8_t>& raw,
                           std::string& message)
{
    // Without this test the unsigned subtraction below would wrap to a huge offset.
    if (archive_size < PAC_TAIL_LENGTH_SIZE) {
        message = REASON_NO_TAIL_LENGTH;
        return false;
    }
    uint8_t tail[PAC_TAIL_LENGTH_SIZE] = {};
    read_at(fd, archive_size - PAC_TAIL_LENGTH_SIZE, tail, sizeof tail);
    uint32_t packed_length = load_u32le(tail);
    // Widened to 64 bits so that a length near the 32-bit maximum cannot wrap and pass.
    if (uint64_t{packed_length} + PAC_TAIL_LENGTH_SIZE > archive_size) {
        message = format_reason(REASON_TAIL_PAST_START, packed_length);
        return false;
    }
    uint64_t directory_bytes = uint64_t{PAC_ENTRY_SIZE} * entry_count;
    // A code takes at least one bit, so this limits the allocation before anything is decoded: 10
    // entries are 760 bytes and need at least 95 packed ones.
    if (directory_bytes > 8 * uint64_t{packed_length}) {
        message = format_reason(REASON_TAIL_TOO_SMALL, packed_length, entry_count);
        return false;
    }
    std::vector<uint8_t> packed(packed_length);
    read_at(fd, archive_size - PAC_TAIL_LENGTH_SIZE - packed_length, packed.data(), packed.size());
    // The bits are stored inverted, so they must be flipped back before decoding.
    for (uint8_t& b : packed) b = static_cast<uint8_t>(~b);
    raw.resize(static_cast<size_t>(directory_bytes));
    if (huff_unpack(raw.data(), raw.size(), packed.data(), packed.size()) != raw.size()) {
        message = format_reason(REASON_TAIL_MALFORMED, entry_count);
        return false;
    }
    return true;
}

}  // namespace

bool pac_file_kind_readable(unsigned mode, int& error)
{
    // error is set only when the result is false.
    if (S_ISDIR(mode)) error = EISDIR;
    else if (S_ISFIFO(mode) || S_ISSOCK(mode)) error = ESPIPE;
    else return true;
    return false;
}

bool read_pac_directory(int fd, uint64_t archive_size, PacDirectory& directory, std::string& message)
{
    uint8_t head[PAC_HEADER_SIZE] = {};
    read_at(fd, 0, head, sizeof head);
    directory.header = parse_pac_header(head);
    directory.placement = PAC_PLACEMENT_PLAIN;
    // Cleared before any return, so a reused directory holds no old entries after a failure or a
    // zero count.
    directory.entries.clear();
    const uint32_t count = directory.header.entry_count;
    if (count == 0) return true;

    // The plain test: the first entry's offset, read where a plain directory would hold it.
    const uint64_t plain_end = pac_plain_data_start(count);
    uint8_t first_offset[4] = {};
    read_at(fd, PAC_HEADER_SIZE + PAC_ENTRY_OFFSET, first_offset, sizeof first_offset);
    std::vector<uint8_t> raw;
    if (load_u32le(first_offset) == plain_end) {
        // Must precede the resize, or a short file claiming many entries would cause a large
        // allocation.
        if (plain_end > archive_size) {
            message = format_reason(REASON_PLAIN_PAST_END, count);
            return false;
        }
        raw.resize(static_cast<size_t>(plain_end - PAC_HEADER_SIZE));
        read_at(fd, PAC_HEADER_SIZE, raw.data(), raw.size());
    } else {
        directory.placement = PAC_PLACEMENT_PACKED;
        if (!read_packed_directory(fd, archive_size, count, raw, message)) return false;
    }
    directory.entries.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        directory.entries[i] = parse_pac_entry(raw.data() + size_t{i} * PAC_ENTRY_SIZE);
    return true;
}

int decode_pac_entry(PacMethod method, const uint8_t* src, size_t stored_size, uint32_t unpacked_size,
                     std::vector<uint8_t>& out)
{
    // A copy, because decode_entry may take its source over while src belongs to the caller.
    std::vector<uint8_t> source(src, src + stored_size);
    PacEntryData data;
    // The unlimited full_limit makes the buffer cover unpacked_size, so fill_size is zero and
    // data.bytes alone is the whole content.
    int status = decode_entry(method, source, unpacked_size, UINT64_MAX, data);
    out = std::move(data.bytes);
    return status;
}

void read_pac_entry(int fd, uint64_t archive_size, PacMethod method, const PacEntry& entry, PacEntryData& out,
                    uint64_t full_limit)
{
    out.bytes.clear();
    out.fill_size = 0;
    out.fill_byte = 0;
    out.produced_size = 0;
    out.status = PAC_ENTRY_OK;
    out.zlib_status = Z_OK;
    // Refused before the buffer below is allocated, so its size never exceeds the archive's.
    if (entry.stored_size > archive_size) {
        out.status = PAC_ENTRY_TOO_LARGE;
        return;
    }
    std::vector<uint8_t> src(entry.stored_size);
    // An offset at or past the end reads nothing; the zero-filled buffer is still decoded, and the
    // entry is reported as truncated.
    size_t got = entry.offset < archive_size ? read_at(fd, entry.offset, src.data(), src.size()) : 0;
    out.zlib_status = decode_entry(method, src, entry.unpacked_size, full_limit, out);
    if (got < entry.stored_size) out.status = PAC_ENTRY_TRUNCATED;
    else if (out.zlib_status != Z_OK) out.status = PAC_ENTRY_ZLIB_ERROR;
}
