// arcpack create: one entry per file, in the order given, each name stored as given.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "file_list.h"
#include "io_primitives.h"
#include "lzss_encode.h"
#include "pack_input.h"
#include "pac_writer.h"

struct CreateRequest {
    PacWriteOptions options;
    std::string archive;
    std::vector<PackSource> sources;  // one entry each, in this order
    // Per source: an entry of --like's ORIGINAL that no extractor writes (stored size 0), kept
    // in its place as it was (name field and sizes, no stored byte) without a FILE; nullopt
    // for an entry made from its FILE. Shorter than sources (empty) when none is kept so.
    std::vector<std::optional<PacEntry>> kept;
    NameCharset names = NAMES_RAW;  // --names: the character set the names are tested in
    bool quiet = false;             // no progress
    uint32_t threads = 0;           // encoding threads; 0: every online core
    bool force = false;             // replace an existing file that is no archive, or has other links
    bool wait = true;               // wait for another run that holds ARCHIVE
};

// Checks every file first (name, readable regular file, size) and writes nothing when one is
// refused. Then reads and encodes the files on `threads` worker threads (an LZSS file above
// LZSS_PIECE_SIZE and a zlib file above ZLIB_PIECES_ABOVE as pieces, pack_jobs.h, so that one
// large file keeps every thread busy) and writes their
// entries in order from this thread into a temporary file that becomes the archive when
// complete: the archive is the same for every thread count. At most two jobs per thread are
// in flight, and about 4 MiB of input per thread beside 64 MiB (a larger file alone). Progress
// on standard error while it is a terminal, unless quiet. Returns the exit status: 0, or 1
// after a message (the first failing entry's, in entry order, whatever the thread count).
int pack_create(const CreateRequest& request);
