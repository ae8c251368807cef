#include "mount_cache.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// What a zlib stream of n stored bytes can inflate to at most, with room for its wrapper (the
// most of the three methods: LZSS gives at most 9 bytes per byte, Huffman-tree 8).
constexpr uint64_t MOST_PER_STORED_BYTE = 1032;
constexpr uint64_t EXPANSION_SLACK = 4096;

using Guard = std::unique_lock<std::mutex>;

void evict(MountCache& cache, size_t entry)
{
    MountSlot& slot = cache.slots[entry];
    cache.recent.erase(slot.recent);
    cache.held -= slot.weight;
    slot.weight = 0;
    slot.content = MountContent{};
    slot.state = MOUNT_SLOT_EMPTY;
}

// Evicts the least recently read slots that nobody copies from until reservation fits the
// budget beside what stays; true when it fits, or when nothing else is held at all.
bool make_room(MountCache& cache, uint64_t reservation)
{
    for (auto it = cache.recent.begin(); it != cache.recent.end() && cache.held + reservation > cache.budget;) {
        const size_t entry = *it++;
        if (cache.slots[entry].pins == 0) evict(cache, entry);
    }
    return cache.held + reservation <= cache.budget || cache.held == 0;
}

// Waits for room and decodes the slot (state WAITING when called, the caller's pin not yet
// taken). Returns with the slot READY and pinned for the caller and its waiters, DAMAGED, or
// EMPTY again when its memory was refused.
MountReadStatus decode_slot(MountCache& cache, Guard& guard, size_t entry, uint64_t reservation, std::string& why)
{
    MountSlot& slot = cache.slots[entry];
    // Straight in when nobody waits before it and there is room; otherwise in turn.
    if (cache.serving != cache.next_ticket || !make_room(cache, reservation)) {
        const uint64_t ticket = cache.next_ticket++;
        cache.changed.wait(guard, [&] { return cache.serving == ticket && make_room(cache, reservation); });
        ++cache.serving;
    }
    slot.state = MOUNT_SLOT_DECODING;
    slot.weight = reservation;
    cache.held += reservation;
    cache.most_held = std::max(cache.most_held, cache.held);
    ++cache.decodes;
    if (cache.serving != cache.next_ticket) cache.changed.notify_all();  // the next in turn may go

    guard.unlock();
    MountContent content;
    std::string reason;
    bool sound = false, refused = false;
    try {
        sound = cache.decode(entry, content, reason);
        if (sound) content.bytes.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        refused = true;
        content = MountContent{};
    }
    guard.lock();

    cache.held -= reservation;
    slot.weight = 0;
    MountReadStatus status = MOUNT_READ_OK;
    if (refused) {
        slot.state = MOUNT_SLOT_EMPTY;
        status = MOUNT_READ_NO_MEMORY;
    } else if (!sound && reason.empty()) {
        slot.state = MOUNT_SLOT_EMPTY;
        status = MOUNT_READ_STALE;
    } else if (!sound) {
        slot.state = MOUNT_SLOT_DAMAGED;
        why = reason;
        status = MOUNT_READ_DAMAGED;
    } else {
        slot.content = std::move(content);
        slot.weight = slot.content.bytes.capacity();
        cache.held += slot.weight;
        cache.most_held = std::max(cache.most_held, cache.held);
        slot.state = MOUNT_SLOT_READY;
        slot.recent = cache.recent.insert(cache.recent.end(), entry);
        slot.pins += 1 + slot.waiters;  // this reader and every reader waiting for it copy first
    }
    cache.changed.notify_all();
    return status;
}

// Runs use on a slot the caller pinned, outside the lock (held when called and on return),
// and gives the pin back however use ends.
void use_pinned(MountCache& cache, Guard& guard, MountSlot& slot, const MountContentUse& use)
{
    guard.unlock();
    struct Unpin {
        MountCache& cache;
        MountSlot& slot;
        Guard& guard;
        ~Unpin()
        {
            guard.lock();
            if (--slot.pins == 0) cache.changed.notify_all();  // room for a decoding that waits
        }
    } unpin{cache, slot, guard};
    use(slot.content);
}

}  // namespace

void init_mount_cache(MountCache& cache, size_t entries, uint64_t budget, MountDecoder decode)
{
    cache.budget = budget;
    cache.decode = std::move(decode);
    cache.slots = std::vector<MountSlot>(entries);
}

uint64_t mount_reservation(const PacEntry& entry)
{
    const uint64_t content =
        std::min<uint64_t>(entry.unpacked_size, MOST_PER_STORED_BYTE * entry.stored_size + EXPANSION_SLACK);
    return uint64_t{entry.stored_size} + content;
}

size_t copy_mount_content(const MountContent& content, uint64_t offset, size_t size, char* out)
{
    const uint64_t total = content.bytes.size() + content.fill_size;
    if (offset >= total) return 0;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(size, total - offset));
    size_t done = 0;
    if (offset < content.bytes.size()) {
        done = static_cast<size_t>(std::min<uint64_t>(count, content.bytes.size() - offset));
        memcpy(out, content.bytes.data() + offset, done);
    }
    memset(out + done, content.fill_byte, count - done);
    return count;
}

MountReadStatus read_mount_cache(MountCache& cache, size_t entry, uint64_t reservation, uint64_t offset, size_t size,
                                 char* out, size_t& got, std::string& why)
{
    got = 0;
    return use_mount_cache(
        cache, entry, reservation,
        [&](const MountContent& content) { got = copy_mount_content(content, offset, size, out); }, why);
}

MountReadStatus use_mount_cache(MountCache& cache, size_t entry, uint64_t reservation, const MountContentUse& use,
                                std::string& why)
{
    why.clear();
    Guard guard(cache.lock);
    MountSlot& slot = cache.slots[entry];
    for (;;) {
        if (slot.state == MOUNT_SLOT_READY) {
            ++slot.pins;
            break;
        }
        if (slot.state == MOUNT_SLOT_DAMAGED) return MOUNT_READ_DAMAGED;
        if (slot.state == MOUNT_SLOT_EMPTY) {
            slot.state = MOUNT_SLOT_WAITING;
            const MountReadStatus status = decode_slot(cache, guard, entry, reservation, why);
            if (status != MOUNT_READ_OK) return status;
            break;  // pinned by the decoding
        }
        // Decoded by another reader: wait for it, and be pinned with it when it is ready.
        ++slot.waiters;
        cache.changed.wait(guard,
                           [&] { return slot.state != MOUNT_SLOT_WAITING && slot.state != MOUNT_SLOT_DECODING; });
        --slot.waiters;
        if (slot.state == MOUNT_SLOT_READY) break;
    }
    cache.recent.splice(cache.recent.end(), cache.recent, slot.recent);
    use_pinned(cache, guard, slot, use);
    return MOUNT_READ_OK;
}

bool peek_mount_cache(MountCache& cache, size_t entry, const MountContentUse& use)
{
    Guard guard(cache.lock);
    MountSlot& slot = cache.slots[entry];
    if (slot.state != MOUNT_SLOT_READY) return false;
    ++slot.pins;
    use_pinned(cache, guard, slot, use);
    return true;
}

MountReadStatus prefetch_mount_cache(MountCache& cache, size_t entry, uint64_t reservation, std::string& why)
{
    why.clear();
    Guard guard(cache.lock);
    MountSlot& slot = cache.slots[entry];
    if (slot.state != MOUNT_SLOT_EMPTY || reservation > cache.budget) return MOUNT_READ_OK;
    slot.state = MOUNT_SLOT_WAITING;
    const MountReadStatus status = decode_slot(cache, guard, entry, reservation, why);
    if (status == MOUNT_READ_OK && --slot.pins == 0) cache.changed.notify_all();
    return status;
}
