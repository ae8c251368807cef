// arcpack/mount/: arcpack mount and unmount (library arcpack_mount). The folder tree the mount
// shows (mount_tree), the cache of decoded entries (mount_cache) and the streams of entries too
// large for it (mount_stream), which need nothing of FUSE and are tested alone; and, where
// FUSE 3 is found, the FUSE driver (pack_mount, below; pack_unmount), the state its threads
// share (mount_state) and the reading ahead into the kernel's cache (mount_ahead), with their
// messages (mount_messages.h). It calls down into run/, names/ and pac; only the entry point
// calls it.
//
// arcpack mount and unmount: an archive as a read-only folder through FUSE 3, each entry
// decoded on its first read (mount_tree.h for the tree, mount_cache.h for the decoded entries).
#pragma once

#include <cstdint>
#include <string>

#include "mount_options.h"
#include "name_charset.h"

struct MountRequest {
    std::string archive;
    std::string folder;             // DIR: an empty folder
    NameCharset names = NAMES_RAW;  // NAMES_UTF8: the files' names are the entry names in UTF-8
    bool flat = false;              // names as they stand, no folders (as extract --flat writes them)
    uint64_t cache_bytes = uint64_t{256} << 20;
    bool foreground = false;  // stay in the foreground, the log on standard error
    std::string log_file;     // the log's lines appended there ("": standard error with -f, else the system log)
    MountOptions options;     // -o
};

// Mounts the archive on the folder and serves it until it is unmounted; without foreground it
// returns in the parent once the folder is mounted (the file system goes on in a daemon).
// Returns 1, after its message, when the archive's directory does not read, the folder is not
// an empty folder or the mount fails; 0 when the file system ended.
int pack_mount(const MountRequest& request);

// Runs fusermount3 -u on the folder (an argument vector, no shell), with lazy fusermount3 -u -z
// (the mount is detached at once and ends when nothing uses it any more); 0 when it
// succeeded, else 1 after the one line that says why (not mounted, not FUSE's, busy,
// fusermount3's reason).
int pack_unmount(const std::string& folder, bool lazy);
