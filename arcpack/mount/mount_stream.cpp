#include "mount_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "entry_problem.h"
#include "pac_methods.h"

namespace {

using Guard = std::unique_lock<std::mutex>;

// The most a stream decodes before it copies what it decoded into the reply.
constexpr size_t DECODE_STEP = size_t{256} << 10;
constexpr size_t MIN_STEP = size_t{16} << 10;

// The stream of entry whose window starts at or before offset and that needs the least decoding
// to reach it (busy or not), that decoding in best_cost; nullptr when there is none.
MountStream* closest_stream(MountStreams& s, size_t entry, uint64_t offset, uint64_t& best_cost)
{
    MountStream* best = nullptr;
    best_cost = UINT64_MAX;
    for (MountStream& stream : s.streams) {
        if (stream.entry != entry || stream.first > offset) continue;
        const uint64_t cost = offset > stream.last ? offset - stream.last : 0;
        if (cost < best_cost) {
            best = &stream;
            best_cost = cost;
        }
    }
    return best;
}

// A stream to start over: one that holds no entry, else the one least recently read of those
// nobody reads now; nullptr when every one is busy.
MountStream* spare_stream(MountStreams& s)
{
    MountStream* spare = nullptr;
    for (MountStream& stream : s.streams) {
        if (stream.busy) continue;
        if (stream.entry == MOUNT_NO_STREAM_ENTRY) return &stream;
        if (spare == nullptr || stream.used < spare->used) spare = &stream;
    }
    return spare;
}

// Lets go of a stream's entry and memory.
void empty_stream(MountStream& stream)
{
    stream.entry = MOUNT_NO_STREAM_ENTRY;
    stream.decoder = PacStreamDecoder{};
    stream.window.reset();
    stream.window_size = 0;
    stream.position = stream.kept = stream.first = stream.last = 0;
    stream.next_checkpoint = UINT64_MAX;
}

// The entry's checkpoints, made when it has none.
MountCheckpoints& checkpoints_of(MountStreams& s, size_t entry)
{
    auto [found, made] = s.checkpoints.try_emplace(entry);
    if (made) found->second.spacing = mount_checkpoint_spacing(s, (*s.entries)[entry]);
    return found->second;
}

// Where a decoding for a read at offset starts: the entry's checkpoint nearest at or before it
// (its content offset; 0 for the entry's first byte).
uint64_t start_before(MountStreams& s, size_t entry, uint64_t offset)
{
    const MountCheckpoints& c = checkpoints_of(s, entry);
    return std::min<uint64_t>(offset / c.spacing, c.kept.size()) * c.spacing;
}

// Keeps a stream's checkpoint at (k + 1) x spacing when it follows the entry's last one, making
// room by dropping the least recently read other entries' checkpoints; dropped when there is no
// room (or it is there already).
void keep_checkpoint(MountStreams& s, size_t entry, uint64_t at, PacStreamCheckpoint&& checkpoint)
{
    MountCheckpoints& mine = checkpoints_of(s, entry);
    if (at != (mine.kept.size() + 1) * mine.spacing) return;
    const uint64_t size = checkpoint.state.size() + sizeof checkpoint;
    while (s.checkpoint_bytes + size > s.checkpoint_memory) {
        auto oldest = s.checkpoints.end();
        for (auto it = s.checkpoints.begin(); it != s.checkpoints.end(); ++it)
            if (it->first != entry && it->second.bytes > 0 &&
                (oldest == s.checkpoints.end() || it->second.used < oldest->second.used))
                oldest = it;
        if (oldest == s.checkpoints.end()) return;
        s.checkpoint_bytes -= oldest->second.bytes;
        oldest->second.kept.clear();
        oldest->second.kept.shrink_to_fit();
        oldest->second.bytes = 0;
    }
    mine.kept.push_back(std::move(checkpoint));
    mine.bytes += size;
    s.checkpoint_bytes += size;
    s.most_checkpoint_bytes = std::max(s.most_checkpoint_bytes, s.checkpoint_bytes);
}

// verify's reason for the entry from its decoding's result ("" when it is sound).
std::string problem_of(const PacEntry& entry, const PacStreamResult& r, PacMethod method)
{
    PacEntryData data;
    data.status = r.status;
    data.zlib_status = r.zlib_status;
    data.produced_size = r.produced_size;
    return entry_problem_of(entry, data, method);
}

// Starts the stream's decoding of entry from its first byte, or from checkpoint when there is
// one, with a window no larger than the entry's content.
void start_stream(MountStreams& s, MountStream& stream, const PacEntry& entry, const PacStreamCheckpoint* checkpoint)
{
    const size_t size = static_cast<size_t>(std::clamp<uint64_t>(entry.unpacked_size, 1, s.window_size));
    if (stream.window_size != size) {
        stream.window.reset();
        stream.window_size = 0;
        stream.window = std::make_unique_for_overwrite<uint8_t[]>(size);
        stream.window_size = size;
    }
    if (checkpoint != nullptr) {
        resume_pac_stream(stream.decoder, s.fd, s.archive_size, s.method, entry, *checkpoint, s.limits);
    } else {
        start_pac_stream(stream.decoder, s.fd, s.archive_size, s.method, entry, s.limits);
    }
    stream.position = stream.decoder.result.sunk_size;
    stream.kept = 0;
}

// Decodes the stream's next bytes (at most DECODE_STEP, never past the window's end nor past its
// next checkpoint, and at most MIN_STEP past the read's end) into its window, and keeps its
// place at a checkpoint's offset.
void decode_step(MountStreams& s, MountStream& stream, uint64_t end)
{
    const size_t size = stream.window_size;
    const size_t place = static_cast<size_t>(stream.position % size);
    size_t room = std::min(size - place, DECODE_STEP);
    // A read in the middle of the entry decodes little past its end (a random read costs the
    // way from its checkpoint; the next of a sequential run asks for more).
    if (end > stream.position)
        room = static_cast<size_t>(std::min<uint64_t>(room, std::max<uint64_t>(end - stream.position, MIN_STEP)));
    if (stream.next_checkpoint > stream.position)
        room = static_cast<size_t>(std::min<uint64_t>(room, stream.next_checkpoint - stream.position));
    const size_t got = next_pac_stream(stream.decoder, stream.window.get() + place, room);
    stream.position += got;
    stream.kept = std::min<uint64_t>(stream.kept + got, size);
    if (stream.position != stream.next_checkpoint) return;
    PacStreamCheckpoint checkpoint;
    if (save_pac_stream(stream.decoder, checkpoint)) {
        Guard guard(s.lock);
        keep_checkpoint(s, stream.entry, stream.position, std::move(checkpoint));
    }
    stream.next_checkpoint += stream.spacing;
}

// Serves [offset, end) of the entry from the stream, decoding forward as far as it needs;
// "" with the bytes in out, or verify's reason when the read meets the entry's damage.
std::string serve(MountStreams& s, MountStream& stream, const PacEntry& entry, uint64_t offset, uint64_t end, char* out)
{
    const size_t size = stream.window_size;
    uint8_t* window = stream.window.get();
    uint64_t at = offset;
    while (at < end) {
        if (at < stream.position) {
            // In the window: the stream was chosen for a window that starts at or before offset,
            // and no step decodes more than the window holds past `at`.
            const size_t place = static_cast<size_t>(at % size);
            const size_t count =
                static_cast<size_t>(std::min<uint64_t>(std::min(stream.position, end) - at, size - place));
            memcpy(out + (at - offset), window + place, count);
            at += count;
            continue;
        }
        if (stream.decoder.finished) break;
        decode_step(s, stream, end);
    }
    // A read that reaches the content's end ends the decoding, whose last steps (a zlib check
    // value, a stream that ends short) may find damage.
    if (end == entry.unpacked_size) {
        while (!stream.decoder.finished) decode_step(s, stream, end);
    }
    if (at == end && !(stream.decoder.finished && end == entry.unpacked_size)) return "";
    const PacStreamResult& r = stream.decoder.result;
    std::string problem = problem_of(entry, r, s.method);
    if (!problem.empty()) return problem;
    // Past what the decoding produced: the fill.
    memset(out + (at - offset), r.fill_byte, static_cast<size_t>(end - at));
    return "";
}

}  // namespace

void init_mount_streams(MountStreams& s, int fd, uint64_t archive_size, PacMethod method,
                        const std::vector<PacEntry>& entries, size_t count, size_t window_size,
                        const PacStreamLimits& limits, uint64_t checkpoint_memory, uint64_t checkpoint_spacing)
{
    s.fd = fd;
    s.archive_size = archive_size;
    s.method = method;
    s.entries = &entries;
    s.window_size = std::max<size_t>(window_size, 1);
    s.limits = limits;
    s.streams = std::vector<MountStream>(std::max<size_t>(count, 1));
    s.damaged.assign(entries.size(), false);
    s.checkpoint_memory = checkpoint_memory;
    s.checkpoint_spacing = std::max<uint64_t>(checkpoint_spacing, 1);
}

uint64_t mount_checkpoint_spacing(const MountStreams& s, const PacEntry& entry)
{
    const PacMethod method = pac_effective_method(s.method, entry.stored_size, entry.unpacked_size);
    const uint64_t cost = pac_checkpoint_size(method) + sizeof(PacStreamCheckpoint);
    const uint64_t count = std::max<uint64_t>(s.checkpoint_memory / cost, 1);
    constexpr uint64_t STEP = uint64_t{64} << 10;
    const uint64_t needed = (uint64_t{entry.unpacked_size} + count - 1) / count;
    if (needed <= s.checkpoint_spacing) return s.checkpoint_spacing;
    return (needed + STEP - 1) / STEP * STEP;
}

bool mount_streamed(const PacEntry& entry, uint64_t budget)
{
    return mount_reservation(entry) > std::min(budget, MOUNT_STREAM_ABOVE);
}

PacEntryStatus mount_directory_status(const PacEntry& entry, uint64_t archive_size)
{
    if (entry.stored_size > archive_size) return PAC_ENTRY_TOO_LARGE;
    if (uint64_t{entry.offset} + entry.stored_size > archive_size) return PAC_ENTRY_TRUNCATED;
    return PAC_ENTRY_OK;
}

MountReadStatus read_mount_stream(MountStreams& s, size_t entry, uint64_t offset, size_t size, char* out, size_t& got,
                                  std::string& why)
{
    got = 0;
    why.clear();
    const PacEntry& e = (*s.entries)[entry];
    Guard guard(s.lock);
    if (s.damaged[entry]) return MOUNT_READ_DAMAGED;
    const PacEntryStatus shown = mount_directory_status(e, s.archive_size);
    if (shown != PAC_ENTRY_OK) {
        PacEntryData data;
        data.status = shown;
        s.damaged[entry] = true;
        why = entry_problem_of(e, data);
        return MOUNT_READ_DAMAGED;
    }
    if (offset >= e.unpacked_size || size == 0) return MOUNT_READ_OK;
    const uint64_t end = std::min<uint64_t>(e.unpacked_size, offset + size);
    MountStream* stream = nullptr;
    bool fresh = false;
    uint64_t from = 0;
    for (;;) {
        uint64_t cost = 0;
        stream = closest_stream(s, entry, offset, cost);
        // A stream that needs more decoding than the nearest checkpoint gives way to it.
        from = start_before(s, entry, offset);
        fresh = stream == nullptr || offset - from < cost;
        if (fresh) stream = spare_stream(s);
        if (stream != nullptr && !stream->busy) break;
        // The stream that is closest is being read (it may reach this read), or every one is.
        s.handed_back.wait(guard);
        if (s.damaged[entry]) return MOUNT_READ_DAMAGED;
    }
    stream->busy = true;
    stream->used = ++s.tick;
    MountCheckpoints& checkpoints = checkpoints_of(s, entry);
    checkpoints.used = s.tick;
    PacStreamCheckpoint start;
    if (fresh) {
        stream->entry = entry;
        stream->first = stream->last = from;
        stream->spacing = checkpoints.spacing;
        stream->next_checkpoint = from + checkpoints.spacing;
        if (from > 0) {
            start = checkpoints.kept[from / checkpoints.spacing - 1];
            ++s.resumes;
        } else {
            ++s.starts;
        }
    }
    guard.unlock();

    std::string problem;
    bool refused = false;
    try {
        if (fresh) start_stream(s, *stream, e, from > 0 ? &start : nullptr);
        problem = serve(s, *stream, e, offset, end, out);
    } catch (const std::bad_alloc&) {
        refused = true;
    }

    guard.lock();
    stream->busy = false;
    stream->first = stream->position - stream->kept;
    stream->last = stream->position;
    MountReadStatus status = MOUNT_READ_OK;
    if (refused) {
        empty_stream(*stream);
        status = MOUNT_READ_NO_MEMORY;
    } else if (!problem.empty()) {
        empty_stream(*stream);
        status = MOUNT_READ_DAMAGED;
        if (!s.damaged[entry]) why = problem;
        s.damaged[entry] = true;
    } else {
        got = static_cast<size_t>(end - offset);
    }
    s.handed_back.notify_all();
    return status;
}
