#include "zlib_stream.h"

#include <algorithm>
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

}  // namespace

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
#if KIT_HAVE_LIBDEFLATE
    if (level >= LIBDEFLATE_FROM_LEVEL && size >= LIBDEFLATE_FROM_SIZE)
        return with_libdeflate(data, size, level, out, why);
#endif
    return with_zlib(data, size, level, out, why);
}
