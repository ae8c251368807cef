// The options of arcpack mount's -o (a comma-separated list, as FUSE's mounts take them): what
// arcpack shows itself (uid=, gid=, umask=), FUSE's generic mount options passed to its mount as
// they stand, what the mount does anyway, and what it refuses, each with its reason. Text to a
// record only, so that the command line checks it before anything is opened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MountOptions {
    bool uid_given = false;  // uid=N: every file and folder owned by N (else the user who mounted)
    uint32_t uid = 0;
    bool gid_given = false;  // gid=N: their group N
    uint32_t gid = 0;
    bool umask_given = false;  // umask=M: every file and folder has mode 0777 & ~M (else 0444, 0555)
    uint32_t umask = 0;
    bool allow_other = false;         // other users may look in (FUSE's allow_other)
    std::vector<std::string> passed;  // FUSE's generic options, in the order given, for its mount
};

// The options that -o takes, for the usage text and the refusal of an unknown one.
constexpr const char* MOUNT_OPTION_CHOICES =
    "allow_other, allow_root, default_permissions, uid=N, gid=N, umask=M, max_read=N, debug, and the flags "
    "nosuid, nodev, noexec, noatime, nodiratime, relatime, sync, dirsync";

// Adds one -o's list to options. False with message ("-o WORD: why") for a word it refuses:
// one that cannot hold (rw), one the mount sets itself (fsname=, subtype=), one of another kind
// of file system, a value that is not one, an unknown word.
bool add_mount_options(const std::string& list, MountOptions& options, std::string& message);
