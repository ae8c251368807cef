// The decoded entries arcpack mount serves reads from: each entry is decoded on its first read,
// once however many readers wait for it, and kept while the entries held stay within a budget
// of bytes, the least recently read going first. Reads of different entries decode at once on
// the threads that ask for them. Needs nothing of FUSE (the decoding is a function given to it),
// so that the bound and the single decode can be tested alone.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "pac_format.h"

// An entry's content as the reader gives it: bytes, then fill_size copies of fill_byte.
struct MountContent {
    std::vector<uint8_t> bytes;
    uint64_t fill_size = 0;
    uint8_t fill_byte = 0;
};

// Decodes entry into content; false with verify's reason when the entry is damaged, false
// with no reason when the decoding cannot tell (the archive changed under it). May throw
// std::bad_alloc.
using MountDecoder = std::function<bool(size_t entry, MountContent& content, std::string& why)>;

enum MountReadStatus {
    MOUNT_READ_OK,
    MOUNT_READ_DAMAGED,    // the entry's decoding reports damage
    MOUNT_READ_NO_MEMORY,  // the system refused the memory of its decoding
    MOUNT_READ_STALE,      // the decoding gave no reason: nothing is kept, a later read decodes again
};

enum MountSlotState {
    MOUNT_SLOT_EMPTY,     // not held
    MOUNT_SLOT_WAITING,   // a reader waits for room to decode it
    MOUNT_SLOT_DECODING,  // being decoded; its reservation counts as held
    MOUNT_SLOT_READY,     // held, in the recency list
    MOUNT_SLOT_DAMAGED,   // decoded once and found damaged; nothing held
};

struct MountSlot {
    MountSlotState state = MOUNT_SLOT_EMPTY;
    MountContent content;
    uint64_t weight = 0;                 // the bytes it holds (its reservation while decoding)
    uint32_t pins = 0;                   // readers copying from it now: it is not evicted
    uint32_t waiters = 0;                // readers waiting for its decoding
    std::list<size_t>::iterator recent;  // its place in the recency list while ready
};

struct MountCache {
    uint64_t budget = 0;
    MountDecoder decode;
    std::mutex lock;
    std::condition_variable changed;  // a slot's state, a pin or the held bytes changed
    std::vector<MountSlot> slots;     // one per entry
    std::list<size_t> recent;         // ready slots, least recently read first
    uint64_t held = 0;                // the weights of the decoding and the ready slots
    uint64_t next_ticket = 0;         // decodings that wait for room are admitted in their order
    uint64_t serving = 0;             // the turn of the next one (== next_ticket: none waits)
    // What the tests look at.
    uint64_t decodes = 0;    // decodings started
    uint64_t most_held = 0;  // the largest `held` seen
};

// A cache of entries slots within budget bytes.
void init_mount_cache(MountCache& cache, size_t entries, uint64_t budget, MountDecoder decode);

// The most memory an entry's decoding holds when the whole entry is read: its stored bytes
// and its content without the fill (the reader never makes more than about 1032 bytes of
// content per stored byte, nor more than unpacked_size).
uint64_t mount_reservation(const PacEntry& entry);

// Copies up to size bytes of entry's content from offset into out (got: how many; 0 at or
// past its end). An entry that is not held is decoded first, once: other readers of it wait for
// that decoding. Room is made for its reservation by evicting the least recently read entries
// that no reader is copying; an entry whose reservation is above the budget is decoded once
// nothing else is held, and is held alone until the next entry needs room. A damaged entry gives
// MOUNT_READ_DAMAGED on every read, its reason in why on the first only (for the one log line).
MountReadStatus read_mount_cache(MountCache& cache, size_t entry, uint64_t reservation, uint64_t offset, size_t size,
                                 char* out, size_t& got, std::string& why);

// What a read does with an entry's content while the cache holds it for it (it is not evicted
// until this returns): copies it out, or replies from the cache's own memory.
using MountContentUse = std::function<void(const MountContent& content)>;

// read_mount_cache without the copy: runs use on the entry's content, decoded first when it is
// not held, under the same rules; use is not run when the status is not MOUNT_READ_OK.
MountReadStatus use_mount_cache(MountCache& cache, size_t entry, uint64_t reservation, const MountContentUse& use,
                                std::string& why);

// Runs use on entry's content when the cache holds it now, as use_mount_cache does, and
// returns true; false, without decoding or waiting, when it is not held (or not decoded yet).
bool peek_mount_cache(MountCache& cache, size_t entry, const MountContentUse& use);

// Decodes entry ahead of its first read, when it is not held (nor being decoded) and its
// reservation is within the budget; the reader that comes for it then finds it, or waits for
// this decoding. Returns MOUNT_READ_DAMAGED with the reason in why when this decoding found
// the entry damaged (the reason for the log: its readers will not get it again).
MountReadStatus prefetch_mount_cache(MountCache& cache, size_t entry, uint64_t reservation, std::string& why);

// Copies content's bytes from offset (the fill included) into out; returns how many.
size_t copy_mount_content(const MountContent& content, uint64_t offset, size_t size, char* out);
