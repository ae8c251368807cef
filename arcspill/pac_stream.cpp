#include "pac_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <zlib.h>

#include "huff_decode.h"
#include "io_primitives.h"
#include "lzss_decode.h"

namespace {

// The same bounds as the whole-entry decoding: no method produces more from stored_size bytes.
constexpr uint64_t ZLIB_MAX_EXPANSION = 1032;
constexpr uint64_t ZLIB_EXPANSION_SLACK = 4096;
constexpr uint64_t HUFF_MAX_EXPANSION = 8;
// The longest Huffman code: a tree of at most 256 internal nodes is at most 256 levels deep.
constexpr size_t HUFF_LONGEST_CODE_BYTES = 256 / 8;
// The longest tree description (257 internal nodes, 258 leaves of 9 bits) fits in this.
constexpr size_t HUFF_TREE_BYTES = 1024;

// The stored bytes, read a chunk at a time at the entry's offset. Bytes the archive does not
// hold (it ends, or a read fails) are zeros, as in the whole-entry reading; short then says so.
struct StoredSource {
    int fd = -1;
    uint64_t offset = 0;
    uint64_t size = 0;   // stored_size
    uint64_t taken = 0;  // bytes handed out so far
    bool ended = false;  // the archive gave out: every later byte is zero
    bool short_read = false;
};

// Fills data with the next length stored bytes (length <= what is left).
void take_stored(StoredSource& s, uint8_t* data, size_t length)
{
    size_t got = 0;
    if (!s.ended) {
        io_pread(s.fd, data, length, s.offset + s.taken, got);
        if (got < length) s.ended = true;
    }
    if (got < length) {
        memset(data + got, 0, length - got);
        s.short_read = true;
    }
    s.taken += length;
}

uint64_t stored_left(const StoredSource& s) { return s.size - s.taken; }

// The content handed to the sink through one buffer of output_chunk bytes.
struct ChunkOut {
    const PacChunkSink* sink = nullptr;
    std::vector<uint8_t> buffer;
    size_t used = 0;
    uint64_t sunk = 0;
    bool stopped = false;
};

bool flush_out(ChunkOut& o)
{
    if (o.used == 0 || o.stopped) return !o.stopped;
    if (!(*o.sink)(o.buffer.data(), o.used)) o.stopped = true;
    o.sunk += o.used;
    o.used = 0;
    return !o.stopped;
}

inline bool put_byte(ChunkOut& o, uint8_t b)
{
    o.buffer[o.used++] = b;
    return o.used < o.buffer.size() || flush_out(o);
}

// The first keep stored bytes, as the archive holds them; the missing ones are left to the fill.
void stream_stored(StoredSource& src, uint64_t keep, ChunkOut& out, const PacStreamLimits& limits)
{
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(keep, limits.input_chunk)));
    while (src.taken < keep && !src.ended && !out.stopped) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(keep - src.taken, chunk.size()));
        size_t got = 0;
        io_pread(src.fd, chunk.data(), n, src.offset + src.taken, got);
        if (got < n) {
            src.ended = true;
            src.short_read = true;
        }
        src.taken += got;
        if (got > 0 && !(*out.sink)(chunk.data(), got)) out.stopped = true;
        out.sunk += got;
    }
}

// The LZSS stream, item by item through the window; stops where lzss_decode stops.
uint64_t stream_lzss(StoredSource& src, uint64_t limit, ChunkOut& out, const PacStreamLimits& limits)
{
    uint8_t window[LZSS_WINDOW_SIZE] = {};
    uint32_t write_at = LZSS_START_POSITION;
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(src.size, limits.input_chunk)));
    size_t in = 0;
    size_t in_end = 0;
    uint64_t produced = 0;
    // The next stored byte, reading a new chunk when the last is used up.
    auto available = [&]() {
        if (in < in_end) return true;
        if (stored_left(src) == 0) return false;
        in_end = static_cast<size_t>(std::min<uint64_t>(stored_left(src), chunk.size()));
        take_stored(src, chunk.data(), in_end);
        in = 0;
        return true;
    };
    auto emit = [&](uint8_t b) {
        window[write_at] = b;
        write_at = (write_at + 1) & (LZSS_WINDOW_SIZE - 1);
        ++produced;
        return put_byte(out, b);
    };
    while (produced < limit && available()) {
        uint32_t flags = chunk[in++];
        for (int item = 0; item < 8; ++item, flags >>= 1) {
            if (produced >= limit || !available()) return produced;
            if (flags & 1) {
                if (!emit(chunk[in++])) return produced;
                continue;
            }
            uint32_t b0 = chunk[in++];
            if (!available()) return produced;  // a reference without its second byte
            uint32_t b1 = chunk[in++];
            uint32_t position = b0 | ((b1 >> 4) << 8);
            uint32_t length = (b1 & 15) + LZSS_MIN_LENGTH;
            for (uint32_t j = 0; j < length && produced < limit; ++j)
                if (!emit(window[(position + j) & (LZSS_WINDOW_SIZE - 1)])) return produced;
        }
    }
    return produced;
}

// The Huffman-tree stream: the tree, then the codes a step at a time. A step decodes no more
// codes than its loaded input holds at the longest code, unless the input is wholly loaded, so
// no code is ever cut by a step's end. Returns the codes decoded; leaf_root is set to the
// root's byte + 1 when the tree is a single leaf (nothing is then sunk).
uint64_t stream_huffman(StoredSource& src, uint64_t limit, ChunkOut& out, const PacStreamLimits& limits, int& leaf_root)
{
    const size_t capacity =
        static_cast<size_t>(std::min<uint64_t>(src.size, std::max(limits.input_chunk, 2 * HUFF_TREE_BYTES)));
    std::vector<uint8_t> buffer(capacity);
    size_t loaded = static_cast<size_t>(std::min<uint64_t>(src.size, capacity));
    take_stored(src, buffer.data(), loaded);
    BitReader reader;
    reader.next = buffer.data();
    reader.bytes_left = static_cast<uint32_t>(loaded);
    HuffTree tree;
    uint16_t root = read_tree(reader, tree);
    if (reader.exhausted || tree.overfull) return 0;
    if (root < HUFF_FIRST_INTERNAL) {
        leaf_root = root + 1;
        return limit;
    }
    uint64_t done = 0;
    while (done < limit && !out.stopped) {
        // Keep at least half a buffer of input ahead while the archive has more.
        if (stored_left(src) > 0 && reader.bytes_left < capacity / 2) {
            memmove(buffer.data(), reader.next, reader.bytes_left);
            size_t more =
                static_cast<size_t>(std::min<uint64_t>(stored_left(src), capacity - size_t{reader.bytes_left}));
            take_stored(src, buffer.data() + reader.bytes_left, more);
            reader.next = buffer.data();
            reader.bytes_left += static_cast<uint32_t>(more);
        }
        uint64_t step = std::min<uint64_t>(limit - done, out.buffer.size());
        if (stored_left(src) > 0) step = std::min<uint64_t>(step, reader.bytes_left / HUFF_LONGEST_CODE_BYTES);
        size_t got = huff_table_decode_codes(reader, tree, root, out.buffer.data(), static_cast<size_t>(step));
        out.used = got;
        flush_out(out);
        done += got;
        if (got < step) break;  // the input ended inside a code
    }
    return done;
}

// zlib's uncompress, run as a stream: the same calls of inflate, its input given a chunk at a
// time and its output a bounded buffer at a time, and the same status from the same ending.
int stream_zlib(StoredSource& src, uint64_t dest_size, ChunkOut& out, const PacStreamLimits& limits)
{
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(src.size, limits.input_chunk)));
    z_stream stream{};
    int err = inflateInit(&stream);
    if (err != Z_OK) return err;
    // As uncompress does, a destination of 0 bytes is a 1-byte buffer whose byte is not kept.
    uint8_t one = 0;
    const bool no_room = dest_size == 0;
    uint64_t left = no_room ? 1 : dest_size;
    // The bytes inflate has written into the buffer since it was last handed to the sink.
    auto written = [&]() {
        return stream.next_out == nullptr || no_room ? size_t{0}
                                                     : static_cast<size_t>(stream.next_out - out.buffer.data());
    };
    do {
        if (stream.avail_out == 0) {
            out.used = written();
            if (!flush_out(out)) break;
            uint64_t give = std::min<uint64_t>(left, no_room ? 1 : out.buffer.size());
            stream.next_out = no_room ? &one : out.buffer.data();
            stream.avail_out = static_cast<uInt>(give);
            left -= give;
        }
        if (stream.avail_in == 0 && stored_left(src) > 0) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(stored_left(src), chunk.size()));
            take_stored(src, chunk.data(), n);
            stream.next_in = chunk.data();
            stream.avail_in = static_cast<uInt>(n);
        }
        err = inflate(&stream, Z_NO_FLUSH);
    } while (err == Z_OK);
    if (!out.stopped) {
        out.used = written();
        flush_out(out);
    }
    if (no_room && stream.total_out && err == Z_BUF_ERROR) left = 1;
    const uint64_t room_left = left + stream.avail_out;
    inflateEnd(&stream);
    return err == Z_STREAM_END                    ? Z_OK
           : err == Z_NEED_DICT                   ? Z_DATA_ERROR
           : err == Z_BUF_ERROR && room_left != 0 ? Z_DATA_ERROR
                                                  : err;
}

}  // namespace

PacStreamResult stream_pac_entry(int fd, uint64_t archive_size, PacMethod method, const PacEntry& entry,
                                 const PacChunkSink& sink, const PacStreamLimits& limits)
{
    PacStreamResult result;
    result.zlib_status = Z_OK;
    if (entry.stored_size > archive_size) {
        result.status = PAC_ENTRY_TOO_LARGE;
        return result;
    }
    StoredSource src;
    src.fd = fd;
    src.offset = entry.offset;
    src.size = entry.stored_size;
    src.ended = entry.offset >= archive_size;
    ChunkOut out;
    out.sink = &sink;
    out.buffer.resize(std::max<size_t>(limits.output_chunk, 1));
    const uint64_t stored = entry.stored_size;
    const uint64_t unpacked = entry.unpacked_size;
    if (method == PAC_METHOD_ZLIB_OR_STORED && stored == unpacked) method = PAC_METHOD_STORED;

    switch (method) {
    case PAC_METHOD_LZSS:
        result.produced_size = stream_lzss(src, std::min(unpacked, LZSS_MAX_EXPANSION * stored), out, limits);
        flush_out(out);
        break;
    case PAC_METHOD_HUFFMAN: {
        int leaf_root = 0;
        const uint64_t limit = std::min(unpacked, HUFF_MAX_EXPANSION * stored);
        result.produced_size = stream_huffman(src, limit, out, limits, leaf_root);
        if (leaf_root != 0) {
            // A single leaf repeats its byte for every byte asked for.
            result.produced_size = unpacked;
            result.fill_byte = static_cast<uint8_t>(leaf_root - 1);
        }
        break;
    }
    case PAC_METHOD_ZLIB:
    case PAC_METHOD_ZLIB_OR_STORED:
        result.zlib_status =
            stream_zlib(src, std::min(unpacked, ZLIB_MAX_EXPANSION * stored + ZLIB_EXPANSION_SLACK), out, limits);
        result.produced_size = out.sunk;
        break;
    default:
        result.produced_size = std::min(stored, unpacked);
        stream_stored(src, result.produced_size, out, limits);
        break;
    }
    result.sunk_size = out.sunk;
    result.stopped = out.stopped;
    // zlib's content ends where its output ends; every other method's runs to unpacked_size.
    const bool zlib = method == PAC_METHOD_ZLIB || method == PAC_METHOD_ZLIB_OR_STORED;
    result.fill_size = zlib ? 0 : unpacked - out.sunk;
    // Truncated: the archive does not hold every stored byte (a read that came short, or an
    // entry that runs past the archive's end where the decoding stopped before reading it).
    if (src.short_read || entry.offset + stored > archive_size) result.status = PAC_ENTRY_TRUNCATED;
    else if (result.zlib_status != Z_OK) result.status = PAC_ENTRY_ZLIB_ERROR;
    return result;
}
