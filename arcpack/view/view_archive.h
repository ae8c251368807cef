// What arcpack view serves, without the HTTP: an archive opened read-only, its tree as extract
// writes it, its entries' decoded bytes (a bounded cache of whole entries, the large ones
// through streams, as the mount holds them), each entry's soundness as verify reports it
// (checked on a thread of its own), and the event pictures of the entries that read as a
// visual index, composed in memory by the composers' own code. Writes nothing anywhere.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "archive_input.h"
#include "entry_names.h"
#include "mount_cache.h"
#include "mount_stream.h"
#include "mount_tree.h"
#include "visual_index.h"

// The composers whose pictures the view composes.
enum ViewComposer {
    VIEW_KEYWEAVE,    // 28-byte record heads, a missing base ends the program
    VIEW_KEYSTITCH,   // 32-byte record heads, a missing base is skipped
    VIEW_ALPHAWEAVE,  // 32-byte record heads, alpha blending
};

// The composer of a name ("keyweave", "keystitch", "alphaweave"); false for anything else.
bool view_composer_from_name(const std::string& name, ViewComposer& composer);
const char* view_composer_name(ViewComposer composer);
uint32_t view_head_length(ViewComposer composer);

// The most decoded entries held at once, in bytes (as mount's default --cache).
constexpr uint64_t VIEW_CACHE_BYTES = uint64_t{256} << 20;

// Entries larger than this are not tried as visual indexes, nor composed from.
constexpr uint64_t VIEW_COMPOSE_LIMIT = uint64_t{64} << 20;

struct ViewArchive {
    std::string name;  // as given
    ArchiveInput input;
    NameConverter utf8;                              // the names shown (UTF-8)
    MountTree shown_tree;                            // extract's tree, names in UTF-8: what the page shows
    MountTree raw_tree;                              // extract's tree as the names' bytes: what a record's name opens
    std::unordered_map<std::string, size_t> folded;  // case-folded raw paths, where the host folds case
    MountCache cache;
    MountStreams streams;

    std::mutex lock;                   // guards the two below
    std::vector<std::string> damage;   // per entry: why its decoding failed, once a read found it
    std::vector<std::string> problem;  // per entry: verify's reason ("" sound), once checked
    std::vector<bool> checked;
    std::mutex compose_lock;  // one index read or record composed at a time: memory stays bounded
    std::atomic<bool> stopping{false};
    std::thread checker;  // checks every entry in directory order
};

// Opens the archive and builds its trees; false with a one-line reason (read_archive_input's,
// or the name conversion's) when it cannot be served.
bool open_view_archive(const std::string& name, ViewArchive& archive, std::string& why);

// Starts the thread that checks each entry as verify does; stop_view_archive ends it.
void start_view_checker(ViewArchive& archive);
void stop_view_archive(ViewArchive& archive);

// GET /api/entries: {list --json's archive members, "archive":NAME, "checked":BOOL,
// "entries":[{"index":N, list --json's entry members, "path":P, "left_out":R, "problem":Q}]}:
// path is where extract writes the entry, in UTF-8 (null when it writes none), left_out why
// it writes none (null when it does), problem verify's reason ("" when sound, null while not
// checked yet).
std::string view_entries_json(ViewArchive& archive);

enum ViewReadStatus {
    VIEW_READ_OK,
    VIEW_READ_DAMAGED,    // why: verify's reason
    VIEW_READ_NO_MEMORY,  // the system refused the memory of its decoding
    VIEW_READ_FAILED,     // the archive changed or could not be read
};

// The entry's content size (its unpacked size; 0 for an entry of no stored byte).
uint64_t view_entry_size(const ViewArchive& archive, size_t entry);

// Copies up to size bytes of entry's content from offset into out (got: how many).
ViewReadStatus read_view_entry(ViewArchive& archive, size_t entry, uint64_t offset, size_t size, char* out, size_t& got,
                               std::string& why);

// A content type from an entry's name: images, sounds and text by their extension, else
// application/octet-stream (never a type a browser runs).
const char* view_content_type(const std::string& name);

// GET /api/entries/N/records: the records of entry N read as a visual index with composer's
// record head, as JSON: {"composer":C,"head_length":H,"suggested":S,"records":[{"index":R,
// "base":{"name":..,"name_hex":..,"entry":E},"overlay":{...},"x":X,"y":Y}],"truncated_at":T}.
// suggested is the composer whose record head the entry reads best with (null: it reads as
// an index with neither); entry is the entry a name opens (null: none). When given is false
// composer is the suggested one. False with why when the entry cannot be read.
bool view_records_json(ViewArchive& archive, size_t entry, bool given, ViewComposer composer, std::string& json,
                       std::string& why);

enum ViewComposeStatus {
    VIEW_COMPOSED,      // bmp holds the file the composer writes
    VIEW_NOT_COMPOSED,  // message: the line the composer prints instead
    VIEW_NO_RECORD,     // the index has no record R
    VIEW_NO_INDEX,      // the entry cannot be read (why in message)
};

// Record R (the R-th record the composer's walk yields, from 0) of index entry N, composed as
// the composer composes it from the extracted files, each record from the archive's own files.
ViewComposeStatus compose_view_record(ViewArchive& archive, size_t entry, size_t record, ViewComposer composer,
                                      std::vector<uint8_t>& bmp, std::string& message);
