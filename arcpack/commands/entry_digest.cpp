/*
 * Turns an entry's content into a SHA-256 digest and a damage reason, for one entry or a whole
 * archive. digest_entries makes one pool job per entry: its compute step runs digest_entry into a
 * digest of its own, and its commit step passes that to the caller's callback. digest_entry feeds
 * the decoded bytes and then the fill through one hash context. sha256_ready has to succeed before
 * either is used, since it initializes libgcrypt.
 */
#include "entry_digest.h"

#include <algorithm>
#include <cstdio>
#include <gcrypt.h>
#include <memory>
#include <vector>

#include "console_text.h"
#include "entry_problem.h"
#include "pac_stream.h"
#include "pack_extract.h"
#include "work_pool.h"
#include "command_messages.h"

namespace {

// A SHA-256 computation in progress (gcry_md_*), closed when it goes.
struct HashContext {
    // Null after a failed open; the constructor does not throw, so digest_entry tests this before
    // hashing.
    gcry_md_hd_t handle = nullptr;
    HashContext()
    {
        if (gcry_md_open(&handle, GCRY_MD_SHA256, 0) != 0) handle = nullptr;
    }
    ~HashContext()
    {
        if (handle != nullptr) gcry_md_close(handle);
    }
    // A copy would close the same handle twice.
    HashContext(const HashContext&) = delete;
    HashContext& operator=(const HashContext&) = delete;
};

// Fills are hashed from a buffer of this size.
constexpr size_t FILL_CHUNK = size_t{1} << 16;

// Hashes size copies of byte without holding them all: 150000 bytes go in as 65536, 65536 and
// 18928. With size 0 the buffer is empty and the loop never runs.
void hash_fill(HashContext& hash, uint64_t size, uint8_t byte)
{
    const std::vector<uint8_t> fill(static_cast<size_t>(std::min<uint64_t>(size, FILL_CHUNK)), byte);
    for (uint64_t left = size; left > 0;) {
        const size_t part = static_cast<size_t>(std::min<uint64_t>(left, fill.size()));
        gcry_md_write(hash.handle, fill.data(), part);
        left -= part;
    }
}

}  // namespace

bool sha256_ready()
{
    // libgcrypt is made ready once, before any thread uses it; it needs no secure memory for
    // hashing.
    static const std::string failure = [] {
        // This check also initializes the library, so it comes before the other libgcrypt calls.
        if (gcry_check_version(GCRYPT_VERSION) == nullptr)
            return std::string("libgcrypt older than ") + GCRYPT_VERSION + ", the version built against";
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        if (gcry_md_test_algo(GCRY_MD_SHA256) != 0) return std::string("libgcrypt offers no SHA-256");
        return std::string();
    }();
    if (failure.empty()) return true;
    io_printf(stderr, SHA256_UNAVAILABLE, failure.c_str());
    return false;
}

void digest_entry(const ArchiveInput& input, const PacEntry& entry, EntryDigest& out)
{
    out = EntryDigest{};
    HashContext hash;
    if (hash.handle == nullptr) throw std::bad_alloc();  // gcry_md_open fails only for memory
    const PacMethod method = input.directory.header.method;
    PacEntryData data;
    if (entry.stored_size != 0) {
        if (extract_job_weight(entry, input.size) > EXTRACT_STREAM_ABOVE) {
            PacStreamResult r =
                stream_pac_entry(input.fd.get(), input.size, method, entry, [&hash](const uint8_t* bytes, size_t size) {
                    gcry_md_write(hash.handle, bytes, size);
                    return true;
                });
            // A streamed result takes the same form as a read one, so the code below serves both;
            // data.bytes stays empty.
            data.status = r.status;
            data.zlib_status = r.zlib_status;
            data.produced_size = r.produced_size;
            data.fill_size = r.fill_size;
            data.fill_byte = r.fill_byte;
        } else {
            read_pac_entry(input.fd.get(), input.size, method, entry, data, 0);
            gcry_md_write(hash.handle, data.bytes.data(), data.bytes.size());
        }
        // An entry damaged in another way still counts as written, with its reason in damage.
        out.written = data.status != PAC_ENTRY_TOO_LARGE;
        if (out.written) hash_fill(hash, data.fill_size, data.fill_byte);
        out.damage = entry_problem_of(entry, data, method);
    }
    // The digest lies in memory the context owns, so it is copied out before hash closes.
    const uint8_t* digest = gcry_md_read(hash.handle, GCRY_MD_SHA256);
    std::copy(digest, digest + out.sha256.size(), out.sha256.begin());
}

bool digest_entries(const ArchiveInput& input, uint32_t threads,
                    const std::function<void(size_t index, const EntryDigest& digest)>& each)
{
    const std::vector<PacEntry>& entries = input.directory.entries;
    size_t next = 0;
    bool out_of_memory = false;
    run_in_order(command_pool_limits(threads), [&](PoolJob& job) {
        if (next == entries.size()) return false;
        const size_t i = next++;
        // Shared by compute and commit, which both outlive this call.
        auto digest = std::make_shared<EntryDigest>();
        // A job holds the entry's decoding, or a stream's chunks for one too large to hold.
        const uint64_t weight = extract_job_weight(entries[i], input.size);
        job.weight = weight > EXTRACT_STREAM_ABOVE ? PAC_STREAM_MEMORY : weight;
        job.compute = [&input, &entry = entries[i], digest] { digest_entry(input, entry, *digest); };
        job.commit = [&each, i, digest] {
            each(i, *digest);
            return true;
        };
        // Stops the run; the flag carries the outcome, as run_in_order's own result is not used.
        job.out_of_memory = [&out_of_memory] {
            out_of_memory = true;
            return false;
        };
        return true;
    });
    return !out_of_memory;
}

std::string sha256_hex(const Sha256& digest)
{
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : digest) {
        // High half first: 0xa7 gives "a7".
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}
