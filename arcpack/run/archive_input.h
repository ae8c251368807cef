// Opening an archive that arcpack reads (list, verify, extract, update, create --like, and an
// existing ARCHIVE that create is to replace) and reading its directory.
#pragma once

#include <string>

#include "io_primitives.h"
#include "pac_reader.h"

struct ArchiveInput {
    UniqueFd fd;
    uint64_t size = 0;
    PacDirectory directory;
};

// Opens the archive and reads its header and directory. False with a one-line reason (no
// line break) when it cannot be read ("cannot be read (system error)", a folder included; a
// pipe or a socket: "cannot be read (Illegal seek; save the stream to a file first)"), when it
// is shorter than the 12-byte header, or when its directory cannot be read whole (the reader's
// reason). A file that plainly is no archive, one whose directory cannot fit in it however
// packed (76 x entry_count > 8 x its size), gets the hint " (not a .pac archive?)" after the
// reason; so does a file shorter than the header. An archive of 0 entries must be exactly its
// 12-byte header (plain) or its header and the empty packed directory arcpack writes
// (placement packed); any other file whose entry count is 0 is refused as "0 entries, but N
// bytes after the header that are no empty directory (not a .pac archive)".
bool read_archive_input(const std::string& name, ArchiveInput& input, std::string& why);

// read_archive_input, printing "arcpack: NAME: reason" on standard error on failure.
bool open_archive_input(const std::string& name, ArchiveInput& input);
