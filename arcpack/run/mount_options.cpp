/*
 * Parses the text of a -o list into a MountOptions record and mounts nothing itself. The list is
 * cut at its commas, and each word is tried in turn as a numeric option, a refused one, one that
 * needs no action and a flag to hand on; a word that matches none is refused. The first refusal
 * stops the list, and what earlier words stored stays in the record. Passing the same record again
 * adds to it, so conflicts are caught across lists too.
 */
#include "mount_options.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

// FUSE's generic options passed to its mount as they stand (without a value).
constexpr const char* PASSED_FLAGS[] = {
    "allow_other",   "allow_root", "debug",      "suid",     "nosuid",     "dev",      "nodev",      "exec",
    "noexec",        "atime",      "noatime",    "diratime", "nodiratime", "relatime", "norelatime", "strictatime",
    "nostrictatime", "lazytime",   "nolazytime", "sync",     "async",      "dirsync",
};

// Options that ask for what the mount does anyway: taken, nothing to do.
constexpr const char* ALREADY_SO[] = {
    "ro",                   // read-only always
    "default_permissions",  // the kernel checks the modes always
    "auto_unmount",         // the mount goes when its daemon ends, always
    "kernel_cache",         // the kernel keeps every file's pages: the content never changes
    "auto_cache",
    "noforget",  // the inodes never change while mounted
};

// A name ending in '=' matches whatever value follows, and one without matches the bare word
// alone: fsname=x gets its reason from the table, a bare fsname ends as unknown.
struct Refused {
    const char* name;  // a word, or a word with '=' for the word with any value
    const char* why;
};

constexpr Refused REFUSED[] = {
    {"rw", "the file system is read-only"},
    {"fsname=", "the mount names itself after the archive's path"},
    {"subtype=", "the mount's type is fuse.arcpack"},
    {"nonempty", "mount needs an empty folder"},
    {"blkdev", "an archive is no block device"},
    {"blksize=", "an archive is no block device"},
    {"fd=", "FUSE's mount sets it itself"},
    {"rootmode=", "FUSE's mount sets it itself"},
    {"user_id=", "FUSE's mount sets it itself (uid=N sets the files' owner)"},
    {"group_id=", "FUSE's mount sets it itself (gid=N sets the files' group)"},
    {"entry_timeout=", "the tree never changes while mounted: the kernel keeps names and attributes an hour"},
    {"negative_timeout=", "the tree never changes while mounted: the kernel keeps names and attributes an hour"},
    {"attr_timeout=", "the tree never changes while mounted: the kernel keeps names and attributes an hour"},
    {"ac_attr_timeout=", "the tree never changes while mounted: the kernel keeps names and attributes an hour"},
    {"remember=", "the inodes never change while mounted"},
    {"modules=", "arcpack takes no FUSE modules (--names utf8 converts the names)"},
    {"setuid=", "mount.fuse3's own option: run arcpack mount as that user"},
    {"drop_privileges", "mount.fuse3's own option"},
};

bool among(const std::string& word, const char* const* names, size_t count)
{
    for (size_t k = 0; k < count; ++k)
        if (word == names[k]) return true;
    return false;
}

// A decimal number up to most; false for anything else.
bool number_of(const std::string& text, uint32_t base, uint64_t most, uint32_t& value)
{
    // Twelve digits at most keep n far below 2^64 in base 8 or 10, so it cannot wrap before it is
    // compared with most.
    if (text.empty() || text.size() > 12) return false;
    uint64_t n = 0;
    for (char c : text) {
        const unsigned digit = static_cast<unsigned>(c - '0');
        if (c < '0' || digit >= base) return false;
        n = n * base + digit;
    }
    if (n > most) return false;
    // Written on success alone, so a refused word leaves the old value. For "022" in base 8, n
    // goes 0, 2, 18.
    value = static_cast<uint32_t>(n);
    return true;
}

// One word of the list; false with message.
bool add_word(const std::string& word, MountOptions& options, std::string& message)
{
    const size_t eq = word.find('=');
    const std::string name = eq == std::string::npos ? word : word.substr(0, eq + 1);
    const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
    const auto refuse = [&](const std::string& why) {
        message = "-o " + word + ": " + why;
        return false;
    };
    if (name == "uid=" || name == "gid=") {
        uint32_t& id = name == "uid=" ? options.uid : options.gid;
        // The highest 32-bit value is left out: Unix calls such as chown take an id of all ones to
        // mean no change.
        if (!number_of(value, 10, UINT32_MAX - 1, id)) return refuse("not a number 0 to 4294967294");
        (name == "uid=" ? options.uid_given : options.gid_given) = true;
        return true;
    }
    if (name == "umask=") {
        if (!number_of(value, 8, 0777, options.umask)) return refuse("not an octal mask 0 to 777");
        options.umask_given = true;
        return true;
    }
    if (name == "max_read=") {
        uint32_t n = 0;
        if (!number_of(value, 10, UINT32_MAX, n) || n == 0) return refuse("not a size in bytes 1 to 4294967295");
        // n serves the range check alone; the word goes on as text, value included.
        options.passed.push_back(word);
        return true;
    }
    for (const Refused& r : REFUSED)
        if (name == r.name) return refuse(r.why);
    // From here the whole word is compared, not name, so a flag given a value, such as ro=1,
    // matches neither list and ends as unknown.
    if (among(word, ALREADY_SO, std::size(ALREADY_SO))) return true;
    if (among(word, PASSED_FLAGS, std::size(PASSED_FLAGS))) {
        // allow_other has a field to test, but allow_root is recorded in passed alone, hence the
        // search when the two come in that order.
        if ((word == "allow_root" && options.allow_other) ||
            (word == "allow_other" &&
             std::find(options.passed.begin(), options.passed.end(), "allow_root") != options.passed.end()))
            return refuse("allow_other and allow_root exclude each other (allow_other lets root in too)");
        if (word == "allow_other") options.allow_other = true;
        options.passed.push_back(word);
        return true;
    }
    return refuse(std::string("unknown mount option (accepted: ") + MOUNT_OPTION_CHOICES + ")");
}

}  // namespace

bool add_mount_options(const std::string& list, MountOptions& options, std::string& message)
{
    size_t start = 0;
    // The last word sets start to size + 1, which ends the loop. "ro,uid=5" (size 8) gives the
    // ranges 0 to 2 and 3 to 8, then start is 9.
    for (size_t comma = list.find(','); start <= list.size(); comma = list.find(',', start)) {
        const size_t end = comma == std::string::npos ? list.size() : comma;
        const std::string word = list.substr(start, end - start);
        // Empty words, from an empty list or from doubled or trailing commas, are skipped without
        // an error.
        if (!word.empty() && !add_word(word, options, message)) return false;
        start = end + 1;
    }
    return true;
}
