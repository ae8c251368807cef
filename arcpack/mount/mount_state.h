// What the FUSE driver of arcpack mount shares between its files (pack_mount.cpp, the requests;
// mount_ahead.cpp, the reading ahead): the mounted archive's state, read by FUSE's threads and
// the read-ahead threads at once, and the helpers both use. Fixed once mounted but for the
// cache and the streams (their own locks), the read-ahead (its own) and the flags of what was
// already logged.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "archive_input.h"
#include "io_primitives.h"
#include "mount_ahead.h"
#include "mount_cache.h"
#include "mount_stream.h"
#include "mount_tree.h"

struct fuse_session;

// The largest read FUSE asks for (its max_write, which sizes the kernel's requests).
constexpr size_t MOUNT_REPLY_BUFFER = size_t{1} << 20;

// The buffers replies are made in (a streamed entry's bytes, an entry's fill): at most `most`,
// one per thread that answers requests, each MOUNT_REPLY_BUFFER bytes, made on first use and
// kept; a reply waits for one when every one is lent.
struct MountReplyBuffers {
    std::mutex lock;
    std::condition_variable returned;
    std::vector<std::unique_ptr<char[]>> spare;
    size_t made = 0;
    size_t most = 1;
};

// A buffer lent by the pool for one reply (bytes null when the system refused its memory),
// given back when it goes.
struct MountReplyBuffer {
    MountReplyBuffers* pool = nullptr;
    std::unique_ptr<char[]> bytes;
    MountReplyBuffer() = default;
    MountReplyBuffer(const MountReplyBuffer&) = delete;
    MountReplyBuffer& operator=(const MountReplyBuffer&) = delete;
    ~MountReplyBuffer();
};

// Lends a buffer of at least size bytes: the pool's, or one of its own for a larger size.
void take_reply_buffer(MountReplyBuffers& pool, size_t size, MountReplyBuffer& buffer);

struct MountState {
    std::string archive_path;  // absolute: the daemon works from "/"
    std::string archive_shown;
    ArchiveInput input;
    MountTree tree;
    std::vector<uint32_t> node_of_entry;            // per entry in the tree: its file's node
    std::unique_ptr<std::atomic<bool>[]> reported;  // per entry: its damage is logged
    MountCache cache;
    MountStreams streams;     // the entries too large for the cache
    struct stat identity {};  // the archive when mounted: device, inode, size, modification time
    uint64_t total_size = 0;  // every file's size, for statfs
    bool foreground = false;
    UniqueFd log;  // --log FILE, appended to; else standard error with -f, or the system log
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t file_mode = 0444;  // -o umask=M: both 0777 & ~M
    mode_t folder_mode = 0555;
    std::atomic<bool> changed{false};  // the archive changed: nothing more is served
    MountAhead ahead;
    MountReplyBuffers replies;
    struct fuse_session* session = nullptr;  // for what is put into the kernel's cache ahead of reads
};

// One line of the log: the --log file or standard error with -f (after "arcpack: "), else
// the system log.
[[gnu::format(printf, 2, 3)]] void log_line(const MountState& state, const char* format, ...);

// Whether the archive read the entry's stored bytes as they are: the method copies them
// (a value outside 1 to 4, or zlib-or-stored's entry kept as it was).
bool stored_as_is(PacMethod method, const PacEntry& entry);

// Whether the archive changed through the descriptor read from (its size or modification
// time) or, with by_name, under its name (another file put there); logged the first time.
bool archive_changed(MountState& state, bool by_name);

// verify's reason for a stored entry, from the directory alone (its bytes are read as they
// are); "" when sound.
std::string stored_entry_problem(const PacEntry& entry, uint64_t archive_size);

// An entry's path in the tree, as the log names it.
std::string shown_path(const MountState& state, size_t entry);

// Logs an entry's damage (verify's reason) once.
void report_damage(MountState& state, size_t entry, const std::string& why);
