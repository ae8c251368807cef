#include "zlib_stream.h"

#include <algorithm>
#define ZLIB_CONST  // next_in is const
#include <zlib.h>
#if KIT_HAVE_LIBDEFLATE
#include <libdeflate.h>
#include <mutex>
#include <new>
#endif

namespace {

constexpr int LIBDEFLATE_FROM_LEVEL = 4;
// libdeflate stores inputs of a few bytes in a stored block, 3 bytes more than zlib's stream.
constexpr size_t LIBDEFLATE_FROM_SIZE = 32;

int clamp_level(int level) { return std::clamp(level, ZLIB_LEVEL_MIN, ZLIB_LEVEL_MAX); }

bool with_zlib(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& out, std::string& why)
{
    uLongf length = compressBound(static_cast<uLong>(size));
    out.resize(length);
    int status = compress2(out.data(), &length, data, static_cast<uLong>(size), level);
    if (status != Z_OK) {
        out.clear();
        why = std::string("zlib compression failed (") + zError(status) + ")";
        return false;
    }
    out.resize(length);
    return true;
}

#if KIT_HAVE_LIBDEFLATE
// The compressors made so far that no call is using, per level. A compressor holds its work
// tables (up to a few MB) and serves one call at a time: a call takes an idle one, or makes
// one, and gives it back, so no more are made than calls run at once. They are freed when the
// program ends. (Not one per thread in a thread_local: in the MinGW build its destructor, run
// by winpthreads as each worker thread ends, now and then freed a garbage pointer and crashed.)
struct IdleCompressors {
    std::mutex lock;
    std::vector<libdeflate_compressor*> at[ZLIB_LEVEL_MAX + 1];
    IdleCompressors() = default;
    IdleCompressors(const IdleCompressors&) = delete;
    IdleCompressors& operator=(const IdleCompressors&) = delete;
    ~IdleCompressors()
    {
        for (const std::vector<libdeflate_compressor*>& level : at)
            for (libdeflate_compressor* c : level) libdeflate_free_compressor(c);
    }
};

IdleCompressors& idle_compressors()
{
    static IdleCompressors idle;
    return idle;
}

// A compressor of one level for one call; nullptr when none can be made (out of memory).
struct CompressorLease {
    int level;
    libdeflate_compressor* c = nullptr;

    explicit CompressorLease(int l) : level(l)
    {
        IdleCompressors& idle = idle_compressors();
        {
            std::lock_guard<std::mutex> hold(idle.lock);
            if (!idle.at[level].empty()) {
                c = idle.at[level].back();
                idle.at[level].pop_back();
            }
        }
        if (c == nullptr) c = libdeflate_alloc_compressor(level);
    }
    CompressorLease(const CompressorLease&) = delete;
    CompressorLease& operator=(const CompressorLease&) = delete;
    ~CompressorLease()
    {
        if (c == nullptr) return;
        IdleCompressors& idle = idle_compressors();
        std::lock_guard<std::mutex> hold(idle.lock);
        try {
            idle.at[level].push_back(c);
        } catch (const std::bad_alloc&) {
            libdeflate_free_compressor(c);
        }
    }
};

bool with_libdeflate(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& out, std::string& why)
{
    CompressorLease lease(level);
    libdeflate_compressor* c = lease.c;
    if (c == nullptr) {
        out.clear();
        why = std::string("zlib compression failed (") + zError(Z_MEM_ERROR) + ")";
        return false;
    }
    out.resize(libdeflate_zlib_compress_bound(c, size));
    size_t length = libdeflate_zlib_compress(c, data, size, out.data(), out.size());
    if (length == 0) {  // cannot happen with the bound's room; no partial stream is kept
        out.clear();
        why = "zlib compression failed (no room for the stream)";
        return false;
    }
    out.resize(length);
    return true;
}
#endif

// zlib's header for a stream of level: deflate with a 32 KiB window, the level's hint (as zlib
// and libdeflate both write it: 0 below 2, 1 below 6, 2 at 6, 3 above) and the check bits.
void append_zlib_head(int level, std::vector<uint8_t>& out)
{
    const unsigned hint = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned head = 0x7800u | (hint << 6);
    head += 31 - head % 31;
    out.push_back(static_cast<uint8_t>(head >> 8));
    out.push_back(static_cast<uint8_t>(head));
}

std::string zlib_failure(int status) { return std::string("zlib compression failed (") + zError(status) + ")"; }

// A piece through zlib's deflate: primed with the bytes before it, ended by Z_SYNC_FLUSH (an
// empty stored block on a byte boundary) or, for the last piece, by the final block.
bool piece_with_zlib(const uint8_t* read, const ZlibPieceRange& range, int level, std::vector<uint8_t>& out,
                     std::string& why)
{
    z_stream s{};
    int status = deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (status != Z_OK) {
        why = zlib_failure(status);
        return false;
    }
    const size_t window = static_cast<size_t>(range.begin - range.read_begin);
    const size_t length = static_cast<size_t>(range.end - range.begin);
    if (window > 0) status = deflateSetDictionary(&s, read, static_cast<uInt>(window));
    out.resize(deflateBound(&s, static_cast<uLong>(length)) + 16);
    s.next_in = read + window;
    s.avail_in = static_cast<uInt>(length);
    const int flush = range.last ? Z_FINISH : Z_SYNC_FLUSH;
    size_t made = 0;
    while (status == Z_OK) {
        s.next_out = out.data() + made;
        s.avail_out = static_cast<uInt>(out.size() - made);
        status = deflate(&s, flush);
        made = out.size() - s.avail_out;
        if (status == Z_STREAM_END) break;
        if (status != Z_OK && status != Z_BUF_ERROR) break;
        if (s.avail_out > 0) {  // all flushed: a piece's end, or no progress at all
            status = !range.last && s.avail_in == 0 ? Z_OK : Z_BUF_ERROR;
            break;
        }
        status = Z_OK;
        out.resize(out.size() * 2);
    }
    deflateEnd(&s);
    if (status != Z_OK && status != Z_STREAM_END) {
        out.clear();
        why = zlib_failure(status);
        return false;
    }
    out.resize(made);
    return true;
}

#if KIT_HAVE_LIBDEFLATE
// Turns the raw deflate bytes of a piece, ending with its final block, into blocks that another
// piece may follow: the final block's BFINAL bit cleared, then an empty stored block that ends
// on a byte boundary. Where the final block starts and ends is found by inflating the bytes
// (zlib's inflate with Z_BLOCK stops at every block's end), which also checks them.
bool open_final_block(std::vector<uint8_t>& bytes, std::string& why)
{
    z_stream s{};
    if (inflateInit2(&s, -15) != Z_OK) {
        why = zlib_failure(Z_MEM_ERROR);
        return false;
    }
    std::vector<uint8_t> sink(size_t{1} << 16);
    s.next_in = bytes.data();
    s.avail_in = static_cast<uInt>(bytes.size());
    uint64_t final_start = 0, end_bit = 0;
    bool found = false;
    while (!found) {
        s.next_out = sink.data();
        s.avail_out = static_cast<uInt>(sink.size());
        const int status = inflate(&s, Z_BLOCK);
        if (status != Z_OK && !(status == Z_BUF_ERROR && s.avail_in > 0)) break;
        if ((s.data_type & 128) == 0) continue;  // not at the end of a block
        const uint64_t at = uint64_t{s.total_in} * 8 - static_cast<unsigned>(s.data_type & 7);
        if ((s.data_type & 64) != 0) {
            end_bit = at;
            found = true;
        } else {
            final_start = at;
        }
    }
    inflateEnd(&s);
    if (!found || (end_bit + 7) / 8 != bytes.size()) {
        why = "zlib compression failed (libdeflate's piece does not end as expected)";
        return false;
    }
    bytes[static_cast<size_t>(final_start / 8)] &= static_cast<uint8_t>(~(1u << (final_start % 8)));
    const unsigned used = static_cast<unsigned>(end_bit % 8);
    // The stored block's three header bits (all zero) fit in the last byte's free bits, or take
    // a byte of their own; then its length 0 and the length's complement.
    if (used != 0) bytes.back() &= static_cast<uint8_t>((1u << used) - 1);
    if (used == 0 || 8 - used < 3) bytes.push_back(0);
    bytes.insert(bytes.end(), {0x00, 0x00, 0xFF, 0xFF});
    return true;
}

bool piece_with_libdeflate(const uint8_t* data, size_t size, int level, bool last, std::vector<uint8_t>& out,
                           std::string& why)
{
    CompressorLease lease(level);
    libdeflate_compressor* c = lease.c;
    if (c == nullptr) {
        out.clear();
        why = zlib_failure(Z_MEM_ERROR);
        return false;
    }
    out.resize(libdeflate_deflate_compress_bound(c, size));
    const size_t length = libdeflate_deflate_compress(c, data, size, out.data(), out.size());
    if (length == 0) {
        out.clear();
        why = "zlib compression failed (no room for the stream)";
        return false;
    }
    out.resize(length);
    if (!last && !open_final_block(out, why)) {
        out.clear();
        return false;
    }
    return true;
}
#endif

// The stream of an input above ZLIB_PIECES_ABOVE bytes, its pieces one after another.
bool in_pieces(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& out, std::string& why)
{
    out.clear();
    ZlibJoin join;
    ZlibPiece piece;
    std::vector<uint8_t> part;
    const uint64_t count = zlib_piece_count(size);
    for (uint64_t i = 0; i < count; ++i) {
        const ZlibPieceRange range = zlib_piece_range(size, i);
        if (!zlib_encode_piece(data + range.read_begin, range, level, piece, why)) {
            out.clear();
            return false;
        }
        zlib_join_piece(join, level, piece, range.end - range.begin, range.last, part);
        out.insert(out.end(), part.begin(), part.end());
    }
    return true;
}

}  // namespace

uint64_t zlib_piece_count(uint64_t size)
{
    return size <= ZLIB_PIECES_ABOVE ? 1 : (size + ZLIB_PIECE_SIZE - 1) / ZLIB_PIECE_SIZE;
}

ZlibPieceRange zlib_piece_range(uint64_t size, uint64_t index)
{
    ZlibPieceRange range;
    const uint64_t count = zlib_piece_count(size);
    if (count == 1) {
        range.end = size;
        return range;
    }
    range.begin = index * ZLIB_PIECE_SIZE;
    range.end = std::min(size, range.begin + ZLIB_PIECE_SIZE);
    range.read_begin = range.begin - std::min(range.begin, ZLIB_PIECE_WINDOW);
    range.last = index + 1 == count;
    return range;
}

bool zlib_encode_piece(const uint8_t* read, const ZlibPieceRange& range, int level, ZlibPiece& piece, std::string& why)
{
    level = clamp_level(level);
    const uint8_t* bytes = read + (range.begin - range.read_begin);
    const size_t length = static_cast<size_t>(range.end - range.begin);
    piece.adler = static_cast<uint32_t>(adler32(1, bytes, static_cast<uInt>(length)));
#if KIT_HAVE_LIBDEFLATE
    if (level >= LIBDEFLATE_FROM_LEVEL)
        return piece_with_libdeflate(bytes, length, level, range.last, piece.deflate, why);
#endif
    return piece_with_zlib(read, range, level, piece.deflate, why);
}

void zlib_join_piece(ZlibJoin& join, int level, const ZlibPiece& piece, uint64_t length, bool last,
                     std::vector<uint8_t>& out)
{
    out.clear();
    if (!join.started) {
        append_zlib_head(clamp_level(level), out);
        join.started = true;
    }
    out.insert(out.end(), piece.deflate.begin(), piece.deflate.end());
    join.adler = static_cast<uint32_t>(adler32_combine(join.adler, piece.adler, static_cast<z_off_t>(length)));
    if (!last) return;
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(join.adler >> shift));
}

const char* zlib_stream_compressor(int level)
{
#if KIT_HAVE_LIBDEFLATE
    if (clamp_level(level) >= LIBDEFLATE_FROM_LEVEL) return "libdeflate";
#else
    (void)level;
#endif
    return "zlib";
}

bool zlib_stream(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& out, std::string& why)
{
    level = clamp_level(level);
    if (size > ZLIB_PIECES_ABOVE) return in_pieces(data, size, level, out, why);
#if KIT_HAVE_LIBDEFLATE
    if (level >= LIBDEFLATE_FROM_LEVEL && size >= LIBDEFLATE_FROM_SIZE)
        return with_libdeflate(data, size, level, out, why);
#endif
    return with_zlib(data, size, level, out, why);
}
