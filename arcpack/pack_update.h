// arcpack update: a new archive from an existing one and some files, without repacking the
// rest. The entries whose names equal a FILE's name get that file's content; the other FILEs
// are appended; every other entry's stored bytes are copied as they are (no decoding, no
// encoding). The entry order, the method, the directory placement and the first word stay.
#pragma once

#include <string>
#include <vector>

#include "file_list.h"

struct UpdateRequest {
    std::string archive;
    std::vector<PackSource> sources;  // the FILEs, in the order given
    NameCharset names = NAMES_RAW;
    bool quiet = false;
    bool force = false;  // replace an archive that other hard links lead to
    bool wait = true;    // wait for another run that holds ARCHIVE
};

// Checks everything first (the archive, the entries to be copied, every FILE) and writes
// nothing when anything is refused; then writes the new archive to a temporary file that
// replaces ARCHIVE when complete. Returns the exit status: 0, or 1 after a message.
int pack_update(const UpdateRequest& request);
