// What the FUSE driver of arcpack mount shares between its files (pack_mount.cpp, the requests;
// mount_ahead.cpp, the reading ahead): the mounted archive's state, read by FUSE's threads and
// the read-ahead threads at once, and the helpers both use. Fixed once mounted but for the
// cache and the streams (their own locks), the read-ahead (its own) and the flags of what was
// already logged.
#pragma once

#include <atomic>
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
