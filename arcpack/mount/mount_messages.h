// The messages of arcpack mount and unmount (docs/arcpack.md and man/arcpack.1 list them).
// Names are passed through printable_name.
#pragma once

// Standard error, before anything is mounted; exit status 1. DIR is not an empty folder.
constexpr const char* MOUNT_MISSING_FOLDER = "arcpack: %s: no such folder (mount needs an empty folder)\n";
constexpr const char* MOUNT_NOT_FOLDER = "arcpack: %s: not a folder (mount needs an empty folder)\n";
constexpr const char* MOUNT_NOT_EMPTY = "arcpack: %s: not an empty folder (mount needs an empty folder)\n";
constexpr const char* MOUNT_FOLDER_UNUSABLE = "arcpack: %s: cannot be used as the mount folder (%s)\n";
// Standard error, before mounting: an entry that extract would not write either (its name as
// list shows it, the reason); the mount goes on without it.
constexpr const char* MOUNT_LEFT_OUT = "arcpack: %s: %s (not shown)\n";
// Standard error, before anything is mounted: --log FILE cannot be opened for appending (the
// system error); exit status 1.
constexpr const char* MOUNT_LOG_UNUSABLE = "arcpack: %s: cannot be opened as the log (%s)\n";
// Standard error, once DIR is mounted, without --log and -f where nothing takes the system
// log's lines (no /dev/log): the mount goes on, exit status 0.
constexpr const char* MOUNT_NO_SYSTEM_LOG =
    "arcpack: %s: mounted, but this system has no system log (/dev/log): its messages are lost unless "
    "mounted with --log FILE (or -f)\n";
// Standard error, before anything is mounted: the entries' names and places (the tree, the
// directory, the cache's slots) need more memory than the mount's share for them and the
// cache together (ARCHIVE as given, the entry count, their MiB, the share's MiB, the --cache
// that would do); exit status 1.
constexpr const char* MOUNT_TOO_MANY_ENTRIES =
    "arcpack: %s: not mounted: its %llu entries take %llu MiB of the mount's memory, more than its %llu MiB "
    "for them and the cache (give --cache %llu or more)\n";
// Standard error: FUSE refused the mount (its own message comes before); exit status 1.
constexpr const char* MOUNT_FAILED = "arcpack: %s: not mounted (FUSE could not mount it there)\n";

// The log (the --log file, or standard error with -f, each line after "arcpack: "; otherwise
// the system log, as "arcpack"): once per entry or archive, while mounted.
// A damaged entry (its name, verify's reason): every read of it fails with EIO.
constexpr const char* MOUNT_LOG_DAMAGED = "%s: %s (reads fail with EIO)";
// The entry's decoding was refused memory: that read fails with ENOMEM.
constexpr const char* MOUNT_LOG_NO_MEMORY = "%s: not enough memory to decode it (the read fails with ENOMEM)";
// The archive's size, modification time or file changed: every open fails with ESTALE and every
// read of a stored entry with EIO from then on.
constexpr const char* MOUNT_LOG_CHANGED = "%s: changed while mounted (opens fail with ESTALE; unmount it)";

// Standard error, unmount; exit status 1. DIR is not a mount point; DIR holds a mount of
// another kind (its type); a program still uses a file or folder of it (no -z); fusermount3
// failed otherwise (its reason, its own message taken into the line) or could not be run.
constexpr const char* UNMOUNT_NOT_MOUNTED = "arcpack: %s: not mounted (nothing to unmount)\n";
constexpr const char* UNMOUNT_NOT_FUSE = "arcpack: %s: not a FUSE mount (type %s; unmount ends FUSE mounts only)\n";
constexpr const char* UNMOUNT_BUSY =
    "arcpack: %s: busy (a program still uses a file or folder in it: end it and unmount again, or detach it now "
    "with arcpack unmount -z)\n";
constexpr const char* UNMOUNT_FAILED = "arcpack: %s: not unmounted (%s)\n";
constexpr const char* UNMOUNT_NO_HELPER = "arcpack: fusermount3: cannot be run (%s)\n";
