// arcpack update: a new archive from an existing one and some files, without repacking the
// rest. The entries whose names equal a FILE's name get that file's content; the other FILEs
// are appended; every other entry's stored bytes are copied as they are (no decoding, no
// encoding). The entry order, the method, the directory placement and the first word stay.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file_list.h"

// What a run does to the archive's entries beside copying the others as they are.
enum UpdateAction {
    UPDATE_FILES,   // replace and append the FILEs (sources)
    UPDATE_DELETE,  // leave out the entries the NAMEs name
    UPDATE_RENAME,  // give the entry of wanted[0] (OLD) the name wanted[1] (NEW)
};

struct UpdateRequest {
    std::string archive;
    UpdateAction action = UPDATE_FILES;
    std::vector<PackSource> sources;  // the FILEs, in the order given
    std::vector<std::string> wanted;  // delete: the NAMEs; rename: OLD and NEW
    NameCharset names = NAMES_RAW;
    bool quiet = false;
    uint32_t threads = 0;  // encoding threads; 0: every online core
    bool force = false;    // replace an archive that other hard links lead to
    bool wait = true;      // wait for another run that holds ARCHIVE
};

// Checks everything first (the archive, the entries to be copied, every FILE, every NAME:
// one that names no entry is "arcpack: NAME: not in ARCHIVE"; rename's NEW is refused as
// create refuses a name, and when it is another entry's name: "arcpack: NEW: already in
// ARCHIVE") and writes nothing when anything is refused; then writes the new archive to a
// temporary file that replaces ARCHIVE when complete. A FILE and rename's OLD match the
// entries of its folders and name (entry_names.h); a NAME of delete selects as extract's
// NAMEs do (entries_selected: the entries of its name, every entry beneath a folder, a
// pattern's matches). Where the file system folds case (Windows) every match is made as it
// folds them, and a matched entry keeps its own name bytes. A renamed entry keeps its stored bytes,
// sizes and place in the order; only its name field changes (NEW's folders joined by the
// archive's separator). The FILEs are read and encoded on `threads` worker threads as create
// encodes them (pack_jobs.h; the same bytes for every count), while this thread writes every
// entry in order, the copied ones through io_copy_range (inside the kernel where the system
// can). Returns the exit status: 0, or 1 after a message.
int pack_update(const UpdateRequest& request);
