/*
 * Decodes the entries of one open archive for the browser view: lists them, reads ranges of their
 * content, and reads some of them as visual indexes whose records it composes into pictures.
 * open_view_archive must succeed first, since it builds the two trees, the per-entry state, the
 * streams and the cache that the rest uses; start_view_checker then fills in each entry's problem
 * in the background until stop_view_archive joins it. Reads go through read_view_entry, which
 * picks stream or cache and remembers damage. Composing goes through it too, and finds a record's
 * images by looking their names up in the raw tree. One mutex guards the damage and check results,
 * another lets one index read or composition run at a time.
 */
#include "view_archive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "alpha_composer.h"
#include "entry_problem.h"
#include "image_loader.h"
#include "key_composer.h"
#include "pack_list.h"
#include "pack_verify.h"
#include "printable_name.h"
#include "view_messages.h"

namespace {

// No index can reach this value, so it marks a missing tree node as well as a missing entry.
constexpr size_t VIEW_NO_ENTRY = SIZE_MAX;
constexpr size_t READ_PIECE = size_t{1} << 20;

// Where extract writes each entry (shown tree, UTF-8), "" when it writes none.
std::vector<std::string> shown_paths(const ViewArchive& archive)
{
    // Indexed by entry, not by node: an entry that no file node names keeps "", which
    // view_entries_json takes as left out.
    std::vector<std::string> paths(archive.input.directory.entries.size());
    for (size_t node = 1; node < archive.shown_tree.nodes.size(); ++node) {
        const MountNode& n = archive.shown_tree.nodes[node];
        // The bound keeps a node whose entry number is outside the directory from writing past the
        // vector.
        if (!n.folder && n.entry < paths.size()) paths[n.entry] = mount_node_path(archive.shown_tree, node);
    }
    return paths;
}

// Why extract writes no file for an entry that the tree does not hold.
std::string left_out_reason(const ViewArchive& archive, size_t entry)
{
    // Only meaningful for an entry without a path in the shown tree. The tree's own reason goes
    // first, then the lack of stored bytes; replacement is what remains when neither applies, so
    // calling this for an entry that has a path would give a wrong reason.
    for (const MountLeftOut& out : archive.shown_tree.left_out)
        if (out.entry == entry) return out.why;
    if (archive.input.directory.entries[entry].stored_size == 0) return VIEW_WHY_NO_STORED_BYTE;
    return VIEW_WHY_REPLACED;
}

// The entry a record's name opens once the archive is extracted: its components (split as an
// entry name is, so that '\\' and '/' both separate) are a path of the tree; with case folded
// where the host's file system folds it. VIEW_NO_ENTRY when it opens none.
size_t entry_of_record_name(const ViewArchive& archive, const std::string& name)
{
    const NameParts parts = split_file_name(name, NAMES_RAW);
    if (parts.absolute || parts.components.empty()) return VIEW_NO_ENTRY;
    // A ".." could climb out of the tree, so a name that holds one opens nothing.
    for (const std::string& c : parts.components)
        if (c == "..") return VIEW_NO_ENTRY;
    const std::string path = join_name_parts(parts, '/');
    size_t node = VIEW_NO_ENTRY;
    if (HOST_FOLDS_CASE) {
        // The key has to be folded by the same function that open_view_archive used to fill the
        // map, or no name would match.
        auto found = archive.folded.find(case_folded_path(path));
        if (found != archive.folded.end()) node = found->second;
    } else {
        // The lookup takes a path from the root: a record naming "ev\a.bmp" is joined as
        // "ev/a.bmp" and sought as "/ev/a.bmp".
        const size_t found = find_mount_node(archive.raw_tree, ("/" + path).c_str());
        if (found != MOUNT_NO_ENTRY) node = found;
    }
    if (node == VIEW_NO_ENTRY || archive.raw_tree.nodes[node].folder) return VIEW_NO_ENTRY;
    return archive.raw_tree.nodes[node].entry;
}

// An entry's whole content, for the composers; false with why.
bool read_whole_entry(ViewArchive& archive, size_t entry, std::vector<uint8_t>& bytes, std::string& why)
{
    // The size is tested before anything is allocated, so one call never asks for more than
    // VIEW_COMPOSE_LIMIT. An entry of size 0 skips the loop below and succeeds with no bytes.
    const uint64_t size = view_entry_size(archive, entry);
    if (size > VIEW_COMPOSE_LIMIT) {
        why = VIEW_WHY_TOO_LARGE;
        return false;
    }
    bytes.assign(static_cast<size_t>(size), 0);
    // Advances by what was got, not by what was asked, so a short read is continued. An entry of
    // 2.5 MiB is normally read in pieces of 1, 1 and 0.5 MiB.
    for (size_t at = 0; at < bytes.size();) {
        size_t got = 0;
        const ViewReadStatus status = read_view_entry(archive, entry, at, std::min(READ_PIECE, bytes.size() - at),
                                                      reinterpret_cast<char*>(bytes.data() + at), got, why);
        // read_view_entry sets a reason only for damage; the other two failures get theirs here.
        if (status == VIEW_READ_NO_MEMORY) why = VIEW_WHY_NO_MEMORY;
        if (status == VIEW_READ_FAILED) why = VIEW_WHY_READ_FAILED;
        if (status != VIEW_READ_OK) return false;
        // A successful read of nothing before the end would otherwise repeat forever.
        if (got == 0) {
            why = VIEW_WHY_READ_FAILED;
            return false;
        }
        at += got;
    }
    return true;
}

// The records the composer's walk yields from the index held in bytes.
struct IndexWalk {
    std::vector<VisualRecord> records;
    bool truncated = false;
    uint64_t truncated_at = 0;
};

// The head length decides where each record is taken to start, so the same bytes give different
// records at 28 and at 32.
IndexWalk walk_index(const std::vector<uint8_t>& bytes, uint32_t head_length)
{
    IndexWalk walk;
    VisualIndex index = parse_visual_index("", bytes, head_length);
    VisualRecord record;
    for (VisualStep step = step_visual_index(index, record); step == VISUAL_RECORD;
         step = step_visual_index(index, record))
        walk.records.push_back(record);
    // Copied after the last step, so they describe the whole walk and not only its start.
    walk.truncated = index.truncated;
    walk.truncated_at = index.truncated_at;
    return walk;
}

// How many records of a walk have both their images in the archive.
size_t records_found(const ViewArchive& archive, const IndexWalk& walk)
{
    // A record counts only when both names open an entry: with the base present and the overlay
    // absent it adds nothing.
    size_t found = 0;
    for (const VisualRecord& r : walk.records)
        if (entry_of_record_name(archive, r.base_name) != VIEW_NO_ENTRY &&
            entry_of_record_name(archive, r.overlay_name) != VIEW_NO_ENTRY)
            ++found;
    return found;
}

// The composer an index reads best with; false when it reads as an index with neither head.
bool suggested_composer(const ViewArchive& archive, const std::vector<uint8_t>& bytes, ViewComposer& composer)
{
    // Reads the bytes both ways and lets the names decide: a wrong head length yields names that
    // open few entries or none. With 12 records found at 28 and 0 at 32, keyweave is chosen. These
    // lengths have to agree with those view_head_length returns, or the suggestion would not fit
    // the records listed.
    const IndexWalk short_heads = walk_index(bytes, 28), long_heads = walk_index(bytes, 32);
    const size_t short_found = records_found(archive, short_heads), long_found = records_found(archive, long_heads);
    if (short_found == 0 && long_found == 0) return false;
    // On equal counts the short heads win only if their walk was not truncated: 5 against 5 with a
    // truncated short walk goes on to the 32-byte composers.
    if (short_found > long_found || (short_found == long_found && !short_heads.truncated)) {
        composer = VIEW_KEYWEAVE;
        return true;
    }
    // Difference images that are not BMP files are alphaweave's (PNG with alpha).
    composer = VIEW_KEYSTITCH;
    // One overlay that is not a BMP is enough; base names are not looked at.
    for (const VisualRecord& r : long_heads.records)
        if (!names_bmp_file(r.overlay_name)) composer = VIEW_ALPHAWEAVE;
    return true;
}

// The number given as "entry" is the directory index, the same one view_entries_json gives as
// "index".
std::string record_name_json(const ViewArchive& archive, const std::string& name)
{
    const size_t entry = entry_of_record_name(archive, name);
    std::string json = "{";
    json += json_name_members(archive.utf8, name);
    json += ",\"entry\":";
    json += entry == VIEW_NO_ENTRY ? std::string("null") : std::to_string(entry);
    json += '}';
    return json;
}

}  // namespace

bool view_composer_from_name(const std::string& name, ViewComposer& composer)
{
    // The match is exact, case included, and composer is left as it was when nothing matches.
    for (ViewComposer c : {VIEW_KEYWEAVE, VIEW_KEYSTITCH, VIEW_ALPHAWEAVE}) {
        if (name == view_composer_name(c)) {
            composer = c;
            return true;
        }
    }
    return false;
}

const char* view_composer_name(ViewComposer composer)
{
    switch (composer) {
    case VIEW_KEYWEAVE:
        return "keyweave";
    case VIEW_KEYSTITCH:
        return "keystitch";
    case VIEW_ALPHAWEAVE:
        break;
    }
    return "alphaweave";
}

uint32_t view_head_length(ViewComposer composer)
{
    // Keystitch and alphaweave share the 32-byte head, so both walk an index into the same
    // records.
    return composer == VIEW_KEYWEAVE ? KEYWEAVE_STYLE.head_length : KEYSTITCH_STYLE.head_length;
}

// The archive must stay where it is from here on, because the cache's loader keeps a pointer to
// it.
bool open_view_archive(const std::string& name, ViewArchive& archive, std::string& why)
{
    archive.name = name;
    if (!read_archive_input(name, archive.input, why)) return false;
    if (!archive.utf8.open(NAMES_UTF8)) {
        // errno is still that of the failed open, so no other call that may set it should come
        // between.
        why = std::string("no conversion between code page 932 and UTF-8 (") + strerror(errno) + ")";
        return false;
    }
    NameConverter raw;
    raw.open(NAMES_RAW);
    const std::vector<PacEntry>& entries = archive.input.directory.entries;
    // Both trees come from the same entries and differ in their names: UTF-8 for display, raw
    // bytes for matching the names that records hold.
    build_mount_tree(archive.utf8, entries, false, archive.shown_tree);
    build_mount_tree(raw, entries, false, archive.raw_tree);
    // The map gives a node of raw_tree, not an entry. If two paths fold to the same key, the later
    // node stays.
    if (HOST_FOLDS_CASE)
        for (size_t node = 0; node < archive.raw_tree.nodes.size(); ++node)
            archive.folded[case_folded_path(mount_node_path(archive.raw_tree, node))] = node;
    // Sized once, before any thread or read indexes them by entry number.
    archive.damage.assign(entries.size(), "");
    archive.problem.assign(entries.size(), "");
    archive.checked.assign(entries.size(), false);
    init_mount_streams(archive.streams, archive.input.fd.get(), archive.input.size,
                       archive.input.directory.header.method, entries);
    ViewArchive* held = &archive;
    // The loader decodes one entry whole and returns false with a reason when the entry is
    // damaged.
    init_mount_cache(
        archive.cache, entries.size(), VIEW_CACHE_BYTES, [held](size_t i, MountContent& content, std::string& reason) {
            const PacEntry& entry = held->input.directory.entries[i];
            PacEntryData data;
            // Nothing past what the method produces is held: the rest is the fill.
            read_pac_entry(held->input.fd.get(), held->input.size, held->input.directory.header.method, entry, data, 0);
            // The check needs the decoded data, so it has to come before the bytes are moved out.
            reason = entry_problem_of(entry, data, held->input.directory.header.method);
            if (!reason.empty()) return false;
            content.bytes = std::move(data.bytes);
            // The fill is kept as a length and a byte value, so a long run of it takes no memory
            // in the cache.
            content.fill_size = data.fill_size;
            content.fill_byte = data.fill_byte;
            return true;
        });
    return true;
}

// The thread works on the caller's archive by reference, so stop_view_archive must run before the
// archive is destroyed. Call this once: assigning over a running std::thread ends the program.
void start_view_checker(ViewArchive& archive)
{
    archive.checker = std::thread([&archive] {
        const std::vector<PacEntry>& entries = archive.input.directory.entries;
        // The thread has a converter of its own and does not share archive.utf8 with
        // view_entries_json.
        NameConverter raw;
        raw.open(NAMES_RAW);
        std::vector<std::string> conflicts;
        try {
            conflicts = verify_folder_conflicts(raw, entries);
        } catch (const std::bad_alloc&) {
            // Empty strings keep conflicts[i] valid, and the entries are still checked one by one
            // without the folder conflicts.
            conflicts.assign(entries.size(), "");
        }
        // The flag is tested between entries and also handed to verify_entry_problem, so that a
        // stop need not wait for a long decoding.
        for (size_t i = 0; i < entries.size() && !archive.stopping.load(); ++i) {
            std::string problem;
            try {
                problem = verify_entry_problem(archive.input, entries[i], conflicts[i], &archive.stopping);
            } catch (const std::bad_alloc&) {
                problem = VIEW_WHY_NO_MEMORY;
            }
            if (archive.stopping.load()) break;  // a decoding cut short tells nothing
            // Taken only to store the result, not while decoding, so listings and reads are not
            // held up. The reason and its flag change together, so no listing sees one without the
            // other.
            std::lock_guard<std::mutex> hold(archive.lock);
            archive.problem[i] = problem;
            archive.checked[i] = true;
        }
    });
}

void stop_view_archive(ViewArchive& archive)
{
    // The flag is set before the join, or the join would wait for the whole directory to be
    // checked. The joinable test allows a call when the checker was not started or has already
    // been joined.
    archive.stopping.store(true);
    if (archive.checker.joinable()) archive.checker.join();
}

std::string view_entries_json(ViewArchive& archive)
{
    const std::vector<PacEntry>& entries = archive.input.directory.entries;
    const std::vector<std::string> paths = shown_paths(archive);
    std::vector<std::string> problems;
    std::vector<bool> checked;
    {
        // Copies the state under the lock and builds the JSON after releasing it, so the checker
        // waits only for the copy.
        std::lock_guard<std::mutex> hold(archive.lock);
        problems = archive.problem;
        checked = archive.checked;
        for (size_t i = 0; i < entries.size(); ++i) {
            // Damage that a read has found takes precedence and counts as checked, even if the
            // checker has not reached that entry. Only the copies change.
            if (archive.damage[i].empty()) continue;
            problems[i] = archive.damage[i];
            checked[i] = true;
        }
    }
    // True for an archive of no entries as well.
    const bool all_checked = std::all_of(checked.begin(), checked.end(), [](bool b) { return b; });
    std::string json = "{" + list_json_archive_members(archive.input.directory) +
                       ",\"archive\":" + json_string(printable_name(archive.name)) +
                       ",\"checked\":" + (all_checked ? "true" : "false") + ",\n\"entries\":[";
    for (size_t i = 0; i < entries.size(); ++i) {
        json += i == 0 ? "\n{" : ",\n{";
        json += "\"index\":" + std::to_string(i) + "," + list_json_members(archive.utf8, entries[i]);
        // Exactly one of path and left_out is null for each entry.
        if (paths[i].empty()) {
            json += ",\"path\":null,\"left_out\":" + json_string(left_out_reason(archive, i));
        } else {
            json += ",\"path\":" + json_string(paths[i]) + ",\"left_out\":null";
        }
        // null means not checked yet, while "" means checked and sound, so the two must stay
        // distinct.
        json += ",\"problem\":" + (checked[i] ? json_string(problems[i]) : std::string("null")) + "}";
    }
    return json + "]}\n";
}

uint64_t view_entry_size(const ViewArchive& archive, size_t entry)
{
    const PacEntry& e = archive.input.directory.entries[entry];
    // An entry with no stored byte is empty whatever its unpacked size says; read_view_entry
    // treats it the same way.
    return e.stored_size == 0 ? 0 : e.unpacked_size;
}

ViewReadStatus read_view_entry(ViewArchive& archive, size_t entry, uint64_t offset, size_t size, char* out, size_t& got,
                               std::string& why)
{
    got = 0;
    const PacEntry& e = archive.input.directory.entries[entry];
    // Succeeds with got at 0 and leaves why untouched.
    if (e.stored_size == 0 || size == 0) return VIEW_READ_OK;
    {
        // Damage already known is answered without decoding again. The lock is released before the
        // read itself, which may be long.
        std::lock_guard<std::mutex> hold(archive.lock);
        if (!archive.damage[entry].empty()) {
            why = archive.damage[entry];
            return VIEW_READ_DAMAGED;
        }
    }
    // Cleared so that, after a damaged read, an empty why can only mean that this read brought no
    // reason.
    why.clear();
    MountReadStatus status = MOUNT_READ_OK;
    try {
        // mount_streamed decides from the entry and the cache's budget whether it is streamed or
        // held whole in the cache.
        status = mount_streamed(e, archive.cache.budget)
                     ? read_mount_stream(archive.streams, entry, offset, size, out, got, why)
                     : read_mount_cache(archive.cache, entry, mount_reservation(e), offset, size, out, got, why);
    } catch (const std::bad_alloc&) {
        return VIEW_READ_NO_MEMORY;
    }
    switch (status) {
    case MOUNT_READ_OK:
        return VIEW_READ_OK;
    case MOUNT_READ_DAMAGED: {
        // The reason comes with the first read that finds the damage; later reads take it here.
        std::lock_guard<std::mutex> hold(archive.lock);
        // An empty reason must not overwrite the stored one. If the first read reports a reason
        // and a second reports none, the second answers with the first's; the general failure text
        // serves only when neither exists.
        if (!why.empty()) archive.damage[entry] = why;
        why = archive.damage[entry].empty() ? VIEW_WHY_READ_FAILED : archive.damage[entry];
        return VIEW_READ_DAMAGED;
    }
    case MOUNT_READ_NO_MEMORY:
        return VIEW_READ_NO_MEMORY;
    // A stale read is reported as VIEW_READ_FAILED, the status that also covers an archive changed
    // since it was opened.
    case MOUNT_READ_STALE:
        break;
    }
    return VIEW_READ_FAILED;
}

const char* view_content_type(const std::string& name)
{
    struct Type {
        const char* extension;
        const char* type;
    };
    static constexpr Type TYPES[] = {
        {".bmp", "image/bmp"},  {".png", "image/png"},  {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},  {".wav", "audio/wav"},  {".ogg", "audio/ogg"},  {".mp3", "audio/mpeg"},
        {".txt", "text/plain"}, {".ini", "text/plain"}, {".csv", "text/plain"},
    };
    std::string lower = name;
    // Folds ASCII letters only, whatever the locale, so "EV01.BMP" is served as image/bmp.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const Type& t : TYPES) {
        const size_t n = strlen(t.extension);
        // The length test comes first because size() - n would wrap around for a name shorter than
        // the extension.
        if (lower.size() >= n && lower.compare(lower.size() - n, n, t.extension) == 0) return t.type;
    }
    return "application/octet-stream";
}

bool view_records_json(ViewArchive& archive, size_t entry, bool given, ViewComposer composer, std::string& json,
                       std::string& why)
{
    // compose_lock is taken before archive.lock, which read_view_entry takes further down. Taking
    // them in the opposite order elsewhere could deadlock.
    std::lock_guard<std::mutex> one_at_a_time(archive.compose_lock);
    std::vector<uint8_t> bytes;
    if (!read_whole_entry(archive, entry, bytes, why)) return false;
    ViewComposer suggested = VIEW_KEYWEAVE;
    // Worked out even when the caller names a composer, because the JSON reports the suggestion
    // beside the composer used.
    const bool reads = suggested_composer(archive, bytes, suggested);
    if (!given) composer = reads ? suggested : VIEW_KEYWEAVE;
    const IndexWalk walk = walk_index(bytes, view_head_length(composer));
    json = std::string("{\"composer\":\"") + view_composer_name(composer) +
           "\",\"head_length\":" + std::to_string(view_head_length(composer)) + ",\"suggested\":" +
           (reads ? std::string("\"") + view_composer_name(suggested) + "\"" : std::string("null")) + ",\"records\":[";
    for (size_t r = 0; r < walk.records.size(); ++r) {
        const VisualRecord& record = walk.records[r];
        json += r == 0 ? "\n" : ",\n";
        // The index is the record number compose_view_record expects, and it holds only for a
        // composer with the same head length.
        json += "{\"index\":" + std::to_string(r) + ",\"base\":" + record_name_json(archive, record.base_name) +
                ",\"overlay\":" + record_name_json(archive, record.overlay_name) +
                ",\"x\":" + std::to_string(record.x) + ",\"y\":" + std::to_string(record.y) + "}";
    }
    json += "],\"truncated_at\":" + (walk.truncated ? std::to_string(walk.truncated_at) : std::string("null")) + "}\n";
    return true;
}

ViewComposeStatus compose_view_record(ViewArchive& archive, size_t entry, size_t record, ViewComposer composer,
                                      std::vector<uint8_t>& bmp, std::string& message)
{
    // Emptied first, so the early returns leave no earlier picture in it.
    bmp.clear();
    std::lock_guard<std::mutex> one_at_a_time(archive.compose_lock);
    std::vector<uint8_t> bytes;
    if (!read_whole_entry(archive, entry, bytes, message)) return VIEW_NO_INDEX;
    const IndexWalk walk = walk_index(bytes, view_head_length(composer));
    // The walk is redone on each call, so the number is checked against the records this
    // composer's head length yields.
    if (record >= walk.records.size()) return VIEW_NO_RECORD;
    // The files as the composer opens them once the archive is extracted: a name that opens no
    // entry fails as a missing file does, a damaged entry shows its damage.
    RecordFileLookup lookup = [&archive](const std::string& name, RecordFile& file) {
        // Starts from a fresh RecordFile, so nothing of an earlier lookup remains, and found is
        // set only after a complete read.
        file = RecordFile{};
        const size_t found = entry_of_record_name(archive, name);
        if (found == VIEW_NO_ENTRY) {
            file.error = ENOENT;
            return;
        }
        std::string why;
        if (!read_whole_entry(archive, found, file.bytes, why)) {
            // read_whole_entry sizes the buffer before it reads, so a failure can leave partly
            // filled bytes behind.
            file.bytes.clear();
            file.problem = printable_name(name) + ": " + why;
            return;
        }
        file.found = true;
    };
    bool composed = false;
    try {
        // Alphaweave has a composing function of its own; the other two share one and differ by
        // the style passed.
        composed = composer == VIEW_ALPHAWEAVE
                       ? compose_record_bytes(walk.records[record], lookup, bmp, message)
                       : compose_key_record_bytes(walk.records[record],
                                                  composer == VIEW_KEYWEAVE ? KEYWEAVE_STYLE : KEYSTITCH_STYLE, lookup,
                                                  bmp, message);
    } catch (const std::bad_alloc&) {
        // Running out of memory while composing is reported as VIEW_NOT_COMPOSED with this
        // message, and the exception goes no further.
        message = VIEW_WHY_NO_MEMORY;
    }
    return composed ? VIEW_COMPOSED : VIEW_NOT_COMPOSED;
}
