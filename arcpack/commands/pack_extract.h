// arcpack extract: every entry, or the named ones, into a folder, with the same safety as
// arcspill: nothing written outside the folder, no symbolic link followed, never the archive
// itself, damaged entries reported.
#pragma once

#include <string>
#include <vector>

#include "entry_names.h"
#include "pac_format.h"

// An entry's decoding held in memory at most, beyond which it is streamed.
constexpr uint64_t EXTRACT_STREAM_ABOVE = uint64_t{8} << 20;

struct ExtractRequest {
    std::string archive;
    std::string folder = ".";         // created when missing
    NameCharset names = NAMES_RAW;    // NAMES_UTF8: file names are the entry names in UTF-8
    std::vector<std::string> wanted;  // the NAMEs (entries_selected, entry_names.h); empty: all
    bool flat = false;                // names as they stand, no folders made (the files arcspill writes)
    bool to_stdout = false;           // the entries' bytes to standard output, one after another; no file
    bool quiet = false;               // no progress
    uint32_t threads = 0;             // decoding threads; 0: every online core
    // Entries whose decoding would hold more than this (extract_job_weight) are decoded as
    // streams, measured on a worker and decoded again into their files as they are written.
    uint64_t stream_above = EXTRACT_STREAM_ABOVE;
};

// Reads and decodes the chosen entries on `threads` worker threads and writes them from the
// calling thread in directory order (to_stdout: their bytes to standard output, nothing else
// there, no name refused since none becomes a path; a failed write there ends the run), so files, messages, progress
// and the exit status are the same for every thread count; the entries decoded and not yet written stay within the
// worker pool's window (by extract_job_weight). Returns the exit status: 0 when every chosen entry was written whole
// and sound, 1 when any was damaged, refused, could not be written or a NAME is not in the archive.
int pack_extract(const ExtractRequest& request);

// The most memory an entry's decoding holds, its weight in the pool's window: its stored bytes
// as read (none when they cannot fit in the archive, which is then not read) and its content
// as decoded (never more than unpacked_size bytes).
uint64_t extract_job_weight(const PacEntry& entry, uint64_t archive_size);

// Where an entry goes beneath the folder in a tree: output_path_of_entry (entry_names.h), the
// one place of extract's name rules.
bool extract_path(const NameConverter& names, const std::string& entry_name, std::string& path, std::string& why);

// Where extract writes each entry of the archive beneath its folder (flat: names as they stand):
// paths[i], or in refusals[i] why it writes no file for it ("" when it writes one): a name that
// leaves the folder or does not convert, and where the file system folds case, a chosen entry
// whose path differs only in case from an earlier chosen one's.
void plan_extract_paths(const NameConverter& names, const std::vector<PacEntry>& entries,
                        const std::vector<bool>& chosen, bool flat, std::vector<std::string>& paths,
                        std::vector<std::string>& refusals);
