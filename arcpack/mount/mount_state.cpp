/*
 * Detects changes to the mounted archive, writes log lines and lends reply buffers to threads that
 * run at once. Messages meant to appear once are guarded by atomic flags: the thread whose
 * exchange finds the flag unset writes the line. Damage lines look up the entry's path through
 * node_of_entry and the tree, so both must be filled first. A pooled buffer moves from the spare
 * list to a reply, and its destructor moves it back under the pool's lock.
 */
#include "mount_state.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <syslog.h>

#include "entry_problem.h"
#include "io_primitives.h"
#include "mount_messages.h"
#include "printable_name.h"
#include "pac_methods.h"

namespace {

bool same_time(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool same_content(const struct stat& a, const struct stat& b)
{
    return a.st_size == b.st_size && same_time(a.st_mtim, b.st_mtim);
}

}  // namespace

void log_line(const MountState& state, const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    // Cuts a message at 1023 bytes; the rest of a longer one is lost.
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (state.log) {
        // One write per line: lines of several threads do not mix.
        const std::string text = std::string("arcpack: ") + line + "\n";
        if (!io_write(state.log.get(), text.data(), text.size())) syslog(LOG_ERR, "%s", line);
    } else if (state.foreground) {
        fprintf(stderr, "arcpack: %s\n", line);
    } else {
        syslog(LOG_ERR, "%s", line);
    }
}

bool stored_as_is(PacMethod method, const PacEntry& entry)
{
    return pac_effective_method(method, entry.stored_size, entry.unpacked_size) == PAC_METHOD_STORED;
}

bool archive_changed(MountState& state, bool by_name)
{
    // The flag is never cleared here, so a change stays reported even if the file gets its old
    // size and time back.
    if (state.changed.load()) return true;
    struct stat now {};
    // A failing fstat counts as a change.
    bool changed = fstat(state.input.fd.get(), &now) != 0 || !same_content(now, state.identity);
    if (!changed && by_name) {
        changed = stat(state.archive_path.c_str(), &now) != 0 || now.st_dev != state.identity.st_dev ||
                  now.st_ino != state.identity.st_ino || !same_content(now, state.identity);
    }
    if (changed && !state.changed.exchange(true))
        log_line(state, MOUNT_LOG_CHANGED, printable_name(state.archive_shown).c_str());
    return changed;
}

void report_damage(MountState& state, size_t entry, const std::string& why)
{
    if (!state.reported[entry].exchange(true))
        log_line(state, MOUNT_LOG_DAMAGED, printable_name(shown_path(state, entry)).c_str(), why.c_str());
}

std::string stored_entry_problem(const PacEntry& entry, uint64_t archive_size)
{
    PacEntryData data;
    data.status = mount_directory_status(entry, archive_size);
    data.produced_size = std::min(entry.stored_size, entry.unpacked_size);
    return entry_problem_of(entry, data);
}

std::string shown_path(const MountState& state, size_t entry)
{
    return mount_node_path(state.tree, state.node_of_entry[entry]);
}

MountReplyBuffer::~MountReplyBuffer()
{
    // A buffer larger than MOUNT_REPLY_BUFFER has no pool and is simply freed.
    if (pool == nullptr || !bytes) return;
    {
        std::lock_guard<std::mutex> guard(pool->lock);
        pool->spare.push_back(std::move(bytes));
    }
    pool->returned.notify_one();
}

void take_reply_buffer(MountReplyBuffers& pool, size_t size, MountReplyBuffer& buffer)
{
    if (size > MOUNT_REPLY_BUFFER) {
        buffer.bytes.reset(new (std::nothrow) char[size]);
        return;
    }
    std::unique_lock<std::mutex> guard(pool.lock);
    // With most = 2 and both buffers lent, a third reply sleeps here until a destructor refills
    // spare.
    pool.returned.wait(guard, [&] { return !pool.spare.empty() || pool.made < pool.most; });
    if (!pool.spare.empty()) {
        buffer.bytes = std::move(pool.spare.back());
        pool.spare.pop_back();
    } else {
        buffer.bytes.reset(new (std::nothrow) char[MOUNT_REPLY_BUFFER]);
        // Leaves made and buffer.pool untouched, so a refused allocation does not use up one of
        // the pool's places.
        if (!buffer.bytes) return;
        ++pool.made;
    }
    buffer.pool = &pool;
}
