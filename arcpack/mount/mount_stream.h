// The entries arcpack mount does not hold whole, being too large for its cache: their reads
// go through a few streams, each decoding one entry forward (pac_stream) and keeping the last
// bytes it decoded in a window of its own, so that memory is the streams' whatever the
// entries' sizes. A read is served by the stream of its entry that needs the least decoding
// to reach it (its window may hold it already); a read before every stream of its entry
// starts a stream over, on a stream that nobody reads from or the one least recently read,
// from the entry's checkpoint nearest before it: as a stream decodes forward it keeps its
// decoder's place (save_pac_stream) every 64 KiB of content (more in the largest), so that a read anywhere
// decodes at most that far to reach it. Sequential reads thus decode each byte once, and a
// random read little more than its own bytes. Needs nothing of FUSE.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "mount_cache.h"
#include "pac_reader.h"
#include "pac_stream.h"

// Entries whose reservation (mount_reservation) is above the cache's budget or above this are
// streamed; the others are decoded whole into the cache.
constexpr uint64_t MOUNT_STREAM_ABOVE = uint64_t{64} << 20;

// How many streams, the window each keeps and the input chunk its decoder reads: at most
// MOUNT_STREAMS x (MOUNT_STREAM_WINDOW + MOUNT_STREAM_LIMITS.input_chunk + its method's
// tables), about 7 MiB, whatever is read. (A read behind a window resumes from the checkpoint
// before it: a window needs to hold little more than the kernel's requests in flight.)
constexpr size_t MOUNT_STREAMS = 6;
constexpr size_t MOUNT_STREAM_WINDOW = size_t{1} << 20;
constexpr PacStreamLimits MOUNT_STREAM_LIMITS{size_t{64} << 10, size_t{256} << 10};

constexpr size_t MOUNT_NO_STREAM_ENTRY = SIZE_MAX;

// The checkpoints of every entry together take at most MOUNT_CHECKPOINT_MEMORY (the least
// recently read entry's go first when another's need room), and one entry's fit in it whatever
// its size: an entry's spacing is MOUNT_CHECKPOINT_SPACING, or more (in steps of 64 KiB) when
// its content / spacing checkpoints of its method (pac_checkpoint_size: zlib's about 46 KiB,
// LZSS's 4 KiB, Huffman-tree's 2 KiB) would take more.
constexpr uint64_t MOUNT_CHECKPOINT_MEMORY = uint64_t{24} << 20;
constexpr uint64_t MOUNT_CHECKPOINT_SPACING = uint64_t{64} << 10;

// An entry's checkpoints: kept[k] is its decoder's place at content offset (k + 1) x spacing.
struct MountCheckpoints {
    uint64_t spacing = 0;
    std::vector<PacStreamCheckpoint> kept;
    uint64_t bytes = 0;  // the memory they take
    uint64_t used = 0;   // when the entry was last read (a tick)
};

struct MountStream {
    size_t entry = MOUNT_NO_STREAM_ENTRY;
    PacStreamDecoder decoder;
    std::unique_ptr<uint8_t[]> window;  // the content's byte x is at x % window_size while kept
    size_t window_size = 0;
    uint64_t position = 0;  // content decoded so far
    uint64_t kept = 0;      // how many of the last bytes decoded the window holds
    bool busy = false;      // a reader has it (and the fields above): the others look at those below
    uint64_t first = 0;     // the bytes it held, [first, last), when it was last handed back
    uint64_t last = 0;
    uint64_t used = 0;                      // when it was last read (a tick), for the least recently read
    uint64_t next_checkpoint = UINT64_MAX;  // the content offset at which it keeps its place next
    uint64_t spacing = 0;                   // its entry's checkpoint spacing
};

struct MountStreams {
    int fd = -1;
    uint64_t archive_size = 0;
    PacMethod method = PAC_METHOD_STORED;
    const std::vector<PacEntry>* entries = nullptr;
    size_t window_size = MOUNT_STREAM_WINDOW;
    PacStreamLimits limits = MOUNT_STREAM_LIMITS;
    std::mutex lock;
    std::condition_variable handed_back;  // a stream is no longer busy
    std::vector<MountStream> streams;
    std::vector<bool> damaged;  // per entry: a read found it damaged (every read fails since)
    uint64_t tick = 0;
    std::unordered_map<size_t, MountCheckpoints> checkpoints;  // by entry, the streamed ones read
    uint64_t checkpoint_memory = MOUNT_CHECKPOINT_MEMORY;
    uint64_t checkpoint_spacing = MOUNT_CHECKPOINT_SPACING;
    uint64_t checkpoint_bytes = 0;  // what every entry's checkpoints take
    // What the tests look at.
    uint64_t starts = 0;   // decodings started from an entry's first byte
    uint64_t resumes = 0;  // decodings started from a checkpoint
    uint64_t most_checkpoint_bytes = 0;
};

// Streams over an archive's entries (kept by the caller, as the descriptor).
void init_mount_streams(MountStreams& streams, int fd, uint64_t archive_size, PacMethod method,
                        const std::vector<PacEntry>& entries, size_t count = MOUNT_STREAMS,
                        size_t window_size = MOUNT_STREAM_WINDOW, const PacStreamLimits& limits = MOUNT_STREAM_LIMITS,
                        uint64_t checkpoint_memory = MOUNT_CHECKPOINT_MEMORY,
                        uint64_t checkpoint_spacing = MOUNT_CHECKPOINT_SPACING);

// The checkpoint spacing of an entry under streams' limits.
uint64_t mount_checkpoint_spacing(const MountStreams& streams, const PacEntry& entry);

// Whether an entry is read through the streams under a cache of budget bytes.
bool mount_streamed(const PacEntry& entry, uint64_t budget);

// What the directory alone shows of an entry's damage: its stored size larger than the
// archive, or its stored bytes running past the archive's end; PAC_ENTRY_OK otherwise.
PacEntryStatus mount_directory_status(const PacEntry& entry, uint64_t archive_size);

// Copies up to size bytes of entry's content from offset into out (got: how many; 0 at or
// past its end), decoding as far as the read goes. A read fails with MOUNT_READ_DAMAGED, with
// verify's reason in why, when the entry's directory shows its damage, when it reaches past
// what the decoding produced (where the fill would be) in an entry whose decoding ended
// damaged, or when it reaches the content's end and the decoding ends damaged there (a zlib
// check value); every read of the entry fails from then on, why given once. The bytes before
// the damage are served as the whole decoding gives them until then. MOUNT_READ_NO_MEMORY:
// the system refused a stream's memory.
MountReadStatus read_mount_stream(MountStreams& streams, size_t entry, uint64_t offset, size_t size, char* out,
                                  size_t& got, std::string& why);
