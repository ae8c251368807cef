#include "pac_stream.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>
#include <zlib.h>  // the status values

#include "huff_decode.h"
#include "io_primitives.h"
#include "lzss_decode.h"
#include "pac_methods.h"
#include "zlib_inflate.h"

namespace {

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

}  // namespace

// Every method's state, of which a decoding uses its own method's part. Held on the heap: the
// Huffman tree's reader points into the chunk.
struct PacStreamWork {
    StoredSource src;
    uint64_t archive_size = 0;
    PacMethod method = PAC_METHOD_STORED;
    uint64_t unpacked = 0;
    uint64_t limit = 0;          // the most content the method gives (its destination for zlib)
    std::vector<uint8_t> chunk;  // stored bytes read ahead
    // LZSS: the window, the chunk's unused bytes (zlib's too), the flags byte's items left and a
    // reference's bytes still to copy.
    uint8_t window[LZSS_WINDOW_SIZE] = {};
    uint32_t write_at = LZSS_START_POSITION;
    size_t in = 0;
    size_t in_end = 0;
    uint32_t flags = 0;
    uint32_t items_left = 0;
    uint32_t copy_from = 0;
    uint64_t copy_left = 0;
    uint64_t produced = 0;  // LZSS bytes, or Huffman codes, decoded so far
    // Huffman tree: the reader over the chunk (refilled as it empties) and the tree.
    BitReader reader;
    HuffTree tree;
    uint16_t root = 0;
    // zlib: the inflater's state, into a destination of limit bytes.
    ZlibInflateStream inflater;
};

PacStreamDecoder::PacStreamDecoder() = default;
PacStreamDecoder::PacStreamDecoder(PacStreamDecoder&&) noexcept = default;
PacStreamDecoder& PacStreamDecoder::operator=(PacStreamDecoder&&) noexcept = default;
PacStreamDecoder::~PacStreamDecoder() = default;

namespace {

// The stored bytes as the archive holds them, straight into out; the missing ones are left to
// the fill.
size_t next_stored(PacStreamWork& w, uint8_t* out, size_t room, bool& ended)
{
    StoredSource& src = w.src;
    size_t n = 0;
    while (n < room && src.taken < w.limit && !src.ended) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(w.limit - src.taken, room - n));
        size_t got = 0;
        io_pread(src.fd, out + n, want, src.offset + src.taken, got);
        if (got < want) {
            src.ended = true;
            src.short_read = true;
        }
        src.taken += got;
        n += got;
    }
    ended = src.taken >= w.limit || src.ended;
    return n;
}

// The next stored byte of the LZSS stream is in the chunk, reading a new chunk when the last
// is used up; false at the stream's end.
inline bool lzss_available(PacStreamWork& w)
{
    if (w.in < w.in_end) return true;
    if (stored_left(w.src) == 0) return false;
    w.in_end = static_cast<size_t>(std::min<uint64_t>(stored_left(w.src), w.chunk.size()));
    take_stored(w.src, w.chunk.data(), w.in_end);
    w.in = 0;
    return true;
}

// The LZSS stream item by item through the window; ends where lzss_decode stops.
size_t next_lzss(PacStreamWork& w, uint8_t* out, size_t room, bool& ended)
{
    constexpr uint32_t MASK = LZSS_WINDOW_SIZE - 1;
    size_t n = 0;
    while (n < room) {
        if (w.copy_left > 0) {
            const size_t count = static_cast<size_t>(std::min<uint64_t>(w.copy_left, room - n));
            for (size_t j = 0; j < count; ++j) {
                const uint8_t b = w.window[w.copy_from++ & MASK];
                w.window[w.write_at] = b;
                w.write_at = (w.write_at + 1) & MASK;
                out[n++] = b;
            }
            w.copy_left -= count;
            w.produced += count;
            continue;
        }
        if (w.produced >= w.limit) break;
        if (w.items_left == 0) {
            if (!lzss_available(w)) break;
            w.flags = w.chunk[w.in++];
            w.items_left = 8;
        }
        if (!lzss_available(w)) break;
        --w.items_left;
        const bool literal = (w.flags & 1) != 0;
        w.flags >>= 1;
        if (literal) {
            const uint8_t b = w.chunk[w.in++];
            w.window[w.write_at] = b;
            w.write_at = (w.write_at + 1) & MASK;
            out[n++] = b;
            ++w.produced;
            continue;
        }
        const uint32_t b0 = w.chunk[w.in++];
        if (!lzss_available(w)) break;  // a reference without its second byte
        const uint32_t b1 = w.chunk[w.in++];
        w.copy_from = b0 | ((b1 >> 4) << 8);
        w.copy_left = std::min<uint64_t>((b1 & 15) + LZSS_MIN_LENGTH, w.limit - w.produced);
    }
    ended = n < room;
    return n;
}

// Reads the Huffman tree from the first chunk; false when the decoding ends with it (a tree
// that cannot be read produces nothing; a single leaf, every byte, as the fill).
bool start_huffman(PacStreamWork& w, PacStreamResult& result, const PacStreamLimits& limits)
{
    const size_t capacity =
        static_cast<size_t>(std::min<uint64_t>(w.src.size, std::max(limits.input_chunk, 2 * HUFF_TREE_BYTES)));
    w.chunk.resize(capacity);
    const size_t loaded = static_cast<size_t>(std::min<uint64_t>(w.src.size, capacity));
    take_stored(w.src, w.chunk.data(), loaded);
    w.reader.next = w.chunk.data();
    w.reader.bytes_left = static_cast<uint32_t>(loaded);
    w.root = read_tree(w.reader, w.tree);
    if (w.reader.exhausted || w.tree.overfull) return false;
    if (w.root < HUFF_FIRST_INTERNAL) {
        // A single leaf repeats its byte for every byte asked for.
        w.produced = w.unpacked;
        result.fill_byte = static_cast<uint8_t>(w.root);
        return false;
    }
    return true;
}

// The Huffman codes a step at a time. A step decodes no more codes than its loaded input holds
// at the longest code, unless the input is wholly loaded, so no code is ever cut by a step's end.
size_t next_huffman(PacStreamWork& w, uint8_t* out, size_t room, bool& ended)
{
    const size_t capacity = w.chunk.size();
    size_t n = 0;
    while (n < room && w.produced < w.limit) {
        // Keep at least half a buffer of input ahead while the archive has more.
        if (stored_left(w.src) > 0 && w.reader.bytes_left < capacity / 2) {
            memmove(w.chunk.data(), w.reader.next, w.reader.bytes_left);
            const size_t more =
                static_cast<size_t>(std::min<uint64_t>(stored_left(w.src), capacity - size_t{w.reader.bytes_left}));
            take_stored(w.src, w.chunk.data() + w.reader.bytes_left, more);
            w.reader.next = w.chunk.data();
            w.reader.bytes_left += static_cast<uint32_t>(more);
        }
        uint64_t step = std::min<uint64_t>(w.limit - w.produced, room - n);
        if (stored_left(w.src) > 0) step = std::min<uint64_t>(step, w.reader.bytes_left / HUFF_LONGEST_CODE_BYTES);
        const size_t got = huff_table_decode_codes(w.reader, w.tree, w.root, out + n, static_cast<size_t>(step));
        n += got;
        w.produced += got;
        if (got < step) {
            ended = true;  // the input ended inside a code
            return n;
        }
    }
    ended = w.produced >= w.limit;
    return n;
}

// The zlib stream through the kit's inflater, its input a chunk at a time: the bytes, count and
// status of the whole-entry decoding into the same destination size.
size_t next_zlib(PacStreamWork& w, PacStreamResult& result, uint8_t* out, size_t room, bool& ended)
{
    ZlibInflateStream& z = w.inflater;
    size_t n = 0;
    while (!z.done && n < room) {
        if (w.in == w.in_end && stored_left(w.src) > 0) {
            w.in_end = static_cast<size_t>(std::min<uint64_t>(stored_left(w.src), w.chunk.size()));
            take_stored(w.src, w.chunk.data(), w.in_end);
            w.in = 0;
        }
        const ZlibInflateStep step =
            zlib_inflate_next(z, w.chunk.data() + w.in, w.in_end - w.in, stored_left(w.src) == 0, out + n, room - n);
        w.in += step.in_used;
        n += step.out_made;
    }
    if (z.done) {
        result.zlib_status = z.status;
        ended = true;
    }
    return n;
}

// Completes the result once the decoding has ended and lets go of the method's memory.
void finish(PacStreamDecoder& d)
{
    PacStreamWork& w = *d.work;
    PacStreamResult& r = d.result;
    if (pac_method_is_zlib(w.method)) {
        r.produced_size = r.sunk_size;
        r.fill_size = 0;  // zlib's content ends where its output ends
    } else {
        r.produced_size = w.method == PAC_METHOD_STORED ? w.limit : w.produced;
        r.fill_size = w.unpacked - r.sunk_size;  // every other method's runs to unpacked_size
    }
    // Truncated: the archive does not hold every stored byte (a read that came short, or an
    // entry that runs past the archive's end where the decoding stopped before reading it).
    if (w.src.short_read || w.src.offset + w.src.size > w.archive_size) r.status = PAC_ENTRY_TRUNCATED;
    else if (r.zlib_status != Z_OK) r.status = PAC_ENTRY_ZLIB_ERROR;
    d.finished = true;
    d.work.reset();
}

}  // namespace

namespace {

// Sets the decoder up for the entry, before its method's start: false when it is finished at
// once (an entry larger than the archive).
bool begin_work(PacStreamDecoder& d, int fd, uint64_t archive_size, PacMethod method, const PacEntry& entry)
{
    d.result = PacStreamResult{};
    d.result.zlib_status = Z_OK;
    d.finished = false;
    d.work.reset();
    if (entry.stored_size > archive_size) {
        d.result.status = PAC_ENTRY_TOO_LARGE;
        d.finished = true;
        return false;
    }
    d.work = std::make_unique<PacStreamWork>();
    PacStreamWork& w = *d.work;
    w.archive_size = archive_size;
    w.src.fd = fd;
    w.src.offset = entry.offset;
    w.src.size = entry.stored_size;
    w.src.ended = entry.offset >= archive_size;
    w.unpacked = entry.unpacked_size;
    w.method = pac_effective_method(method, entry.stored_size, w.unpacked);
    // No method produces more from stored_size bytes, as in the whole-entry decoding.
    w.limit = std::min(w.unpacked, pac_decode_bound(w.method, entry.stored_size));
    return true;
}

size_t input_chunk_size(const PacStreamWork& w, const PacStreamLimits& limits)
{
    return static_cast<size_t>(std::min<uint64_t>(w.src.size, limits.input_chunk));
}

size_t huffman_chunk_size(const PacStreamWork& w, const PacStreamLimits& limits)
{
    return static_cast<size_t>(std::min<uint64_t>(w.src.size, std::max(limits.input_chunk, 2 * HUFF_TREE_BYTES)));
}

// The method's records of a checkpoint.
struct LzssPlace {
    uint64_t input = 0;  // stored bytes used so far
    uint64_t produced = 0;
    uint64_t copy_left = 0;
    uint32_t write_at = 0, flags = 0, items_left = 0, copy_from = 0;
    uint8_t window[LZSS_WINDOW_SIZE];
};

struct HuffmanPlace {
    uint64_t input = 0;  // stored bytes loaded into the bit reader so far
    uint64_t produced = 0;
    uint32_t bit_count = 0, bits = 0;
    uint16_t root = 0;
    HuffTree tree;
};

struct StoredPlace {
    uint64_t input = 0;
};

template <typename Place>
void put_place(PacStreamCheckpoint& checkpoint, const Place& place)
{
    static_assert(std::is_trivially_copyable_v<Place>);
    checkpoint.state.resize(sizeof place);
    memcpy(checkpoint.state.data(), &place, sizeof place);
}

template <typename Place>
bool get_place(const PacStreamCheckpoint& checkpoint, Place& place)
{
    if (checkpoint.state.size() != sizeof place) return false;
    memcpy(&place, checkpoint.state.data(), sizeof place);
    return true;
}

}  // namespace

void start_pac_stream(PacStreamDecoder& d, int fd, uint64_t archive_size, PacMethod method, const PacEntry& entry,
                      const PacStreamLimits& limits)
{
    if (!begin_work(d, fd, archive_size, method, entry)) return;
    PacStreamWork& w = *d.work;
    bool going = true;
    switch (w.method) {
    case PAC_METHOD_LZSS:
        w.chunk.resize(input_chunk_size(w, limits));
        break;
    case PAC_METHOD_HUFFMAN:
        going = start_huffman(w, d.result, limits);
        break;
    case PAC_METHOD_ZLIB:
    case PAC_METHOD_ZLIB_OR_STORED:
        w.chunk.resize(input_chunk_size(w, limits));
        zlib_inflate_begin(w.inflater, w.limit);
        break;
    default:
        break;
    }
    if (!going) finish(d);
}

size_t pac_checkpoint_size(PacMethod method)
{
    switch (method) {
    case PAC_METHOD_LZSS:
        return sizeof(LzssPlace);
    case PAC_METHOD_HUFFMAN:
        return sizeof(HuffmanPlace);
    case PAC_METHOD_ZLIB:
    case PAC_METHOD_ZLIB_OR_STORED:
        return sizeof(ZlibInflateStream);
    default:
        return sizeof(StoredPlace);
    }
}

bool save_pac_stream(const PacStreamDecoder& d, PacStreamCheckpoint& checkpoint)
{
    if (d.finished || !d.work || d.work->src.short_read) return false;
    const PacStreamWork& w = *d.work;
    checkpoint.content_offset = d.result.sunk_size;
    checkpoint.method = w.method;
    switch (w.method) {
    case PAC_METHOD_LZSS: {
        LzssPlace place;
        place.input = w.src.taken - (w.in_end - w.in);
        place.produced = w.produced;
        place.copy_left = w.copy_left;
        place.write_at = w.write_at;
        place.flags = w.flags;
        place.items_left = w.items_left;
        place.copy_from = w.copy_from;
        memcpy(place.window, w.window, sizeof place.window);
        put_place(checkpoint, place);
        break;
    }
    case PAC_METHOD_HUFFMAN: {
        HuffmanPlace place;
        place.input = w.src.taken - w.reader.bytes_left;
        place.produced = w.produced;
        place.bit_count = w.reader.bit_count;
        place.bits = w.reader.bits;
        place.root = w.root;
        place.tree = w.tree;
        put_place(checkpoint, place);
        break;
    }
    case PAC_METHOD_ZLIB:
    case PAC_METHOD_ZLIB_OR_STORED:
        put_place(checkpoint, w.inflater);
        break;
    default: {
        StoredPlace place;
        place.input = w.src.taken;
        put_place(checkpoint, place);
        break;
    }
    }
    return true;
}

void resume_pac_stream(PacStreamDecoder& d, int fd, uint64_t archive_size, PacMethod method, const PacEntry& entry,
                       const PacStreamCheckpoint& checkpoint, const PacStreamLimits& limits)
{
    if (!begin_work(d, fd, archive_size, method, entry)) return;
    PacStreamWork& w = *d.work;
    bool placed = checkpoint.method == w.method;
    if (placed) {
        switch (w.method) {
        case PAC_METHOD_LZSS: {
            LzssPlace place;
            placed = get_place(checkpoint, place) && place.input <= w.src.size;
            if (!placed) break;
            w.chunk.resize(input_chunk_size(w, limits));
            w.src.taken = place.input;
            w.produced = place.produced;
            w.copy_left = place.copy_left;
            w.write_at = place.write_at;
            w.flags = place.flags;
            w.items_left = place.items_left;
            w.copy_from = place.copy_from;
            memcpy(w.window, place.window, sizeof place.window);
            break;
        }
        case PAC_METHOD_HUFFMAN: {
            HuffmanPlace place;
            placed = get_place(checkpoint, place) && place.input <= w.src.size;
            if (!placed) break;
            w.chunk.resize(huffman_chunk_size(w, limits));
            w.src.taken = place.input;
            const size_t loaded = static_cast<size_t>(std::min<uint64_t>(stored_left(w.src), w.chunk.size()));
            take_stored(w.src, w.chunk.data(), loaded);
            w.reader.next = w.chunk.data();
            w.reader.bytes_left = static_cast<uint32_t>(loaded);
            w.reader.bit_count = place.bit_count;
            w.reader.bits = place.bits;
            w.produced = place.produced;
            w.root = place.root;
            w.tree = place.tree;
            break;
        }
        case PAC_METHOD_ZLIB:
        case PAC_METHOD_ZLIB_OR_STORED:
            placed = get_place(checkpoint, w.inflater) && w.inflater.total_in <= w.src.size;
            if (!placed) break;
            w.chunk.resize(input_chunk_size(w, limits));
            w.src.taken = w.inflater.total_in;
            break;
        default: {
            StoredPlace place;
            placed = get_place(checkpoint, place) && place.input <= w.limit;
            if (placed) w.src.taken = place.input;
            break;
        }
        }
    }
    // A checkpoint of something else is no place to resume from: the decoding starts over.
    if (!placed) {
        start_pac_stream(d, fd, archive_size, method, entry, limits);
        return;
    }
    d.result.sunk_size = checkpoint.content_offset;
}

size_t next_pac_stream(PacStreamDecoder& d, uint8_t* out, size_t room)
{
    if (d.finished || room == 0) return 0;
    PacStreamWork& w = *d.work;
    bool ended = false;
    size_t n = 0;
    switch (w.method) {
    case PAC_METHOD_LZSS:
        n = next_lzss(w, out, room, ended);
        break;
    case PAC_METHOD_HUFFMAN:
        n = next_huffman(w, out, room, ended);
        break;
    case PAC_METHOD_ZLIB:
    case PAC_METHOD_ZLIB_OR_STORED:
        n = next_zlib(w, d.result, out, room, ended);
        break;
    default:
        n = next_stored(w, out, room, ended);
        break;
    }
    d.result.sunk_size += n;
    if (ended) finish(d);
    return n;
}

PacStreamResult stream_pac_entry(int fd, uint64_t archive_size, PacMethod method, const PacEntry& entry,
                                 const PacChunkSink& sink, const PacStreamLimits& limits)
{
    PacStreamDecoder decoder;
    start_pac_stream(decoder, fd, archive_size, method, entry, limits);
    std::vector<uint8_t> buffer(decoder.finished ? 0 : std::max<size_t>(limits.output_chunk, 1));
    while (!decoder.finished) {
        const size_t n = next_pac_stream(decoder, buffer.data(), buffer.size());
        if (n > 0 && !sink(buffer.data(), n)) {
            decoder.result.stopped = true;
            break;
        }
    }
    return decoder.result;
}
