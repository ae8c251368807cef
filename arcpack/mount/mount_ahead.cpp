#include "mount_ahead.h"

#define FUSE_USE_VERSION 312
#include <fuse_lowlevel.h>
#include <linux/fuse.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <string>

#include "io_primitives.h"
#include "mount_state.h"

namespace {

// Puts count bytes of a file's content at offset into the kernel's cache of it (FUSE's store
// notice), so that its reads find them there and the reader spends no request on them; 0 when
// stored, else the error: ENOENT when the kernel does not know the file (not looked up yet, or
// forgotten), another when it refuses the store or the file system ends.
//
// The notice is written on the session's device here rather than through
// fuse_lowlevel_notify_store: libfuse prints every refusal but ENOENT ("fuse: writing device:
// Invalid argument") on the daemon's standard error, where a mount in the foreground shows it
// to the user between the kit's own lines (seen under load on a damaged archive's mount, in
// ArcpackMount.ADamagedEntryFailsItsReadsWithOneLogLine). A refused store only costs the
// read-ahead: the file's reads are answered as usual.
int store_in_kernel(MountState& state, size_t node, uint64_t offset, char* data, size_t count)
{
    struct fuse_notify_store_out store {};
    store.nodeid = node + 1;
    store.offset = offset;
    store.size = static_cast<uint32_t>(count);
    struct fuse_out_header header {};
    header.len = static_cast<uint32_t>(sizeof header + sizeof store + count);
    header.error = FUSE_NOTIFY_STORE;
    struct iovec parts[3] = {{&header, sizeof header}, {&store, sizeof store}, {data, count}};
    ssize_t wrote = 0;
    do {
        wrote = writev(fuse_session_fd(state.session), parts, 3);
    } while (wrote < 0 && errno == EINTR);
    if (wrote < 0) return errno;
    return wrote == static_cast<ssize_t>(header.len) ? 0 : EIO;
}

// A file's content goes to the kernel a step at a time, each step copied into a buffer of its
// own first (a decoded one out of the cache, a stored one from the archive): the kernel may
// make a store wait for a read of the same file, whose reply may wait for room in the cache,
// so that nothing of the cache is held while storing. take(at, count, buffer) gives the step's
// bytes, false when it cannot (an entry evicted from the cache: its reads decode it again; an
// archive cut short). Ends there or when the kernel takes no more; true when that was at
// the first step because the kernel did not know the file.
template <typename Take>
bool store_file(MountState& state, char* step, size_t node, uint64_t size, Take take)
{
    for (uint64_t at = 0; at < size; at += MOUNT_STORE_STEP) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(MOUNT_STORE_STEP, size - at));
        if (!take(at, count, step)) return false;
        const int error = store_in_kernel(state, node, at, step, count);
        if (error != 0) return at == 0 && error == ENOENT;
    }
    return false;
}

bool store_decoded(MountState& state, char* step, size_t node, size_t entry, uint64_t size)
{
    return store_file(state, step, node, size, [&](uint64_t at, size_t count, char* out) {
        size_t got = 0;
        const bool held = peek_mount_cache(state.cache, entry, [&](const MountContent& content) {
            got = copy_mount_content(content, at, count, out);
        });
        return held && got == count;
    });
}

// A stored entry's bytes as they stand in the archive, unless it changed meanwhile; the kernel
// forgets what it holds of the file again when it did (bytes read across a change are no
// entry's).
bool store_stored(MountState& state, char* step, size_t node, const PacEntry& entry)
{
    bool stored_any = false;
    const bool unknown = store_file(state, step, node, entry.unpacked_size, [&](uint64_t at, size_t count, char* out) {
        size_t got = 0;
        const bool read = io_pread(state.input.fd.get(), out, count, entry.offset + at, got) && got == count &&
                          !archive_changed(state, false);
        stored_any = stored_any || read;
        return read;
    });
    if (stored_any && archive_changed(state, false)) fuse_lowlevel_notify_inval_inode(state.session, node + 1, 0, 0);
    return unknown;
}

// Reads the queued files ahead of their readers until the file system ends: each is decoded
// into the cache, then put into the kernel's cache of the file (a stored one straight from
// the archive).
void read_ahead(MountState& state, std::unique_ptr<char[]> step)
{
    // Work done ahead gives way: a woken decoder does not preempt the threads that answer
    // requests (nor the reader), whose replies wait for them.
    struct sched_param batch {};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
    MountAhead& ahead = state.ahead;
    for (;;) {
        size_t node = 0;
        {
            std::unique_lock<std::mutex> guard(ahead.lock);
            ahead.work.wait(guard, [&] { return ahead.stopping || !ahead.queue.empty(); });
            if (ahead.stopping) return;
            node = ahead.queue.front();
            ahead.queue.pop_front();
        }
        const size_t entry = state.tree.nodes[node].entry;
        const PacEntry& e = state.input.directory.entries[entry];
        bool unknown = false;
        if (stored_as_is(state.input.directory.header.method, e)) {
            if (stored_entry_problem(e, state.input.size).empty()) unknown = store_stored(state, step.get(), node, e);
        } else {
            std::string why;
            const MountReadStatus status = prefetch_mount_cache(state.cache, entry, mount_reservation(e), why);
            if (status == MOUNT_READ_DAMAGED && !why.empty()) report_damage(state, entry, why);
            if (status == MOUNT_READ_OK) unknown = store_decoded(state, step.get(), node, entry, e.unpacked_size);
        }
        std::lock_guard<std::mutex> guard(ahead.lock);
        uint8_t& where = ahead.state[entry];
        if (where == AHEAD_QUEUED) where = unknown ? AHEAD_AGAIN : AHEAD_DONE;
    }
}

// The bytes that reading a file ahead holds (decoded ones in the cache, stored ones in the
// kernel's cache alone); 0 for a file that is not read ahead (a streamed one, or a stored one
// as large as those).
uint64_t ahead_size(const MountState& state, const PacEntry& entry)
{
    if (stored_as_is(state.input.directory.header.method, entry))
        return entry.unpacked_size <= std::min(MOUNT_STREAM_ABOVE, state.cache.budget) ? entry.unpacked_size : 0;
    return mount_streamed(entry, state.cache.budget) ? 0 : mount_reservation(entry);
}

}  // namespace

void start_mount_ahead(MountState& state, unsigned threads)
{
    MountAhead& ahead = state.ahead;
    ahead.depth = 4 * std::max(threads, 1u);
    ahead.bytes = state.cache.budget / 4;  // what was read stays beside what comes
    try {
        for (unsigned k = 0; k < threads; ++k) {
            std::unique_ptr<char[]> step(new (std::nothrow) char[MOUNT_STORE_STEP]);
            if (!step) break;
            ahead.threads.emplace_back(read_ahead, std::ref(state), std::move(step));
        }
    } catch (const std::exception&) {
        // Fewer threads (or none): reads still decode their own entries.
    }
}

void read_ahead_from(MountState& state, size_t folder, size_t first, size_t own)
{
    MountAhead& ahead = state.ahead;
    if (ahead.threads.empty() || state.session == nullptr) return;
    const std::span<const uint32_t> siblings = mount_children(state.tree, folder);
    size_t added = 0;
    {
        std::lock_guard<std::mutex> guard(ahead.lock);
        if (own != MOUNT_NO_ENTRY && ahead.state[own] != AHEAD_QUEUED) ahead.state[own] = AHEAD_DONE;
        size_t taken = 0;
        uint64_t bytes = 0;
        const size_t last = std::min(siblings.size(), first + 4 * ahead.depth);
        for (size_t k = first; k < last && taken < ahead.depth && bytes < ahead.bytes; ++k) {
            const MountNode& next = state.tree.nodes[siblings[k]];
            if (next.folder) continue;
            const uint64_t size = ahead_size(state, state.input.directory.entries[next.entry]);
            if (size == 0) continue;
            ++taken;
            bytes += size;
            uint8_t& where = ahead.state[next.entry];
            if (where != AHEAD_NOT_YET && where != AHEAD_AGAIN) continue;
            where = where == AHEAD_NOT_YET ? AHEAD_QUEUED : AHEAD_DONE;
            ahead.queue.push_back(siblings[k]);
            ++added;
        }
    }
    for (size_t k = 0; k < added; ++k) ahead.work.notify_one();
}

void read_ahead_after(MountState& state, size_t node_index)
{
    const MountNode& node = state.tree.nodes[node_index];
    read_ahead_from(state, node.parent, node.place + 1, node.entry);
}

void stop_mount_ahead(MountState& state)
{
    {
        std::lock_guard<std::mutex> guard(state.ahead.lock);
        state.ahead.stopping = true;
    }
    state.ahead.work.notify_all();
    for (std::thread& t : state.ahead.threads) t.join();
    state.ahead.threads.clear();
}
