#include "create_request.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

#include "archive_input.h"
#include "arcpack_support.h"
#include "console_text.h"
#include "platform.h"
#include "printable_name.h"
#include "command_messages.h"

namespace {

// The archive as it stands before the run: a walk passes it over.
struct ArchiveIdentity {
    bool exists = false;
    FileIdentity id;
};

// The entry order of ORIGINAL: each of its entries gets the first FILE of its key (keeping
// the entry's own name bytes), the other FILEs follow in the order given, their names joined
// by separator. An entry of stored size 0 that no FILE replaces is kept as it is: no
// extractor writes a file for it, so none can be given back.
bool order_like(const CommandLine& line, const NameConverter& names, const PacDirectory& original, char separator,
                CreateRequest& request)
{
    std::vector<PackSource>& sources = request.sources;
    std::vector<PackSource> given = std::move(sources);
    std::unordered_map<std::string, size_t> first_of_key;
    first_of_key.reserve(given.size());
    for (size_t s = 0; s < given.size(); ++s) first_of_key.emplace(given[s].key, s);
    std::vector<bool> used(given.size(), false);
    sources.clear();
    bool sound = true;
    for (const PacEntry& e : original.entries) {
        const std::string raw = pac_entry_name(e);
        std::string key, why;
        if (entry_match_key(names, raw, key, why)) {
            auto found = first_of_key.find(key);
            if (found != first_of_key.end()) {
                PackSource source = given[found->second];
                source.name = raw;
                sources.push_back(source);
                request.kept.emplace_back();
                used[found->second] = true;
                continue;
            }
        }
        if (e.stored_size == 0) {
            PackSource source;
            source.file = source.name = raw;
            sources.push_back(source);
            request.kept.emplace_back(e);
            continue;
        }
        if (line.allow_missing) continue;
        report_name_problem(message_name_of_entry(names, raw),
                            "an entry of " + printable_name(line.like) + " with no FILE" +
                                (why.empty() ? "" : " (" + why + ")") + " (--allow-missing leaves it out)");
        sound = false;
    }
    for (size_t s = 0; s < given.size(); ++s) {
        if (used[s]) continue;
        std::string why;
        if (!entry_name_of_file_name(names, given[s].file, separator, given[s].name, why)) {
            report_name_problem(given[s].file, why);
            sound = false;
        }
        sources.push_back(given[s]);
    }
    return sound;
}

// The path of a name beneath a FILE or -C folder.
std::string beneath(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// One thing found beneath a folder FILE: its FILE, its path, why it is passed over ("" when
// it is packed) and whether that fails the run.
struct Found {
    std::string file, path, passed_over;
    bool fails = false;
    bool operator<(const Found& other) const { return file < other.file; }
};

// Appends the files beneath the folder FILE file (read at path) to files, as FILEs: file, '/'
// and the names beneath, in byte order of these paths. Symbolic links, the archive itself and
// what is no regular file are reported in that order and passed over; a folder that cannot be
// read is reported and makes the result false.
bool walk_folder(const std::string& file, const std::string& path, const ArchiveIdentity& archive,
                 std::vector<std::string>& files)
{
    std::vector<Found> found;
    std::vector<Found> folders = {{file, path, ""}};
    while (!folders.empty()) {
        const Found at = folders.back();
        folders.pop_back();
        std::vector<IoFolderEntry> entries;
        if (!io_list_folder(at.path, entries)) {
            found.push_back({at.file, at.path, std::string("cannot be read (") + strerror(errno) + ")", true});
            continue;
        }
        for (const IoFolderEntry& e : entries) {
            Found f{beneath(at.file, e.name), beneath(at.path, e.name), "", false};
            FileIdentity id;
            if (e.kind == IO_ENTRY_FOLDER) {
                folders.push_back(f);
                continue;
            }
            if (e.kind == IO_ENTRY_LINK) {
                f.passed_over = "a symbolic link (passed over)";
            } else if (e.kind == IO_ENTRY_OTHER) {
                f.passed_over = "not a regular file (passed over)";
            } else if (archive.exists && io_name_identity(f.path, id) && id == archive.id) {
                f.passed_over = "the archive being written (passed over)";
            }
            found.push_back(f);
        }
    }
    std::sort(found.begin(), found.end());
    bool sound = true;
    for (const Found& f : found) {
        if (f.passed_over.empty()) {
            files.push_back(f.file);
        } else {
            report_name_problem(without_leading_dot_slash(f.file), f.passed_over);
            sound = sound && !f.fails;
        }
    }
    return sound;
}

}  // namespace

bool collect_sources(const CommandLine& line, const NameConverter& names, std::vector<PackSource>& sources,
                     char separator)
{
    bool sound = true;
    std::vector<std::string> files;
    for (const std::string& list : line.lists) {
        std::string why;
        if (!read_name_list(list, line.null_separated, files, why)) {
            report_name_problem(list, why);
            sound = false;
        }
    }
    files.insert(files.end(), line.operands.begin(), line.operands.end());
    // A folder stands for the files beneath it.
    ArchiveIdentity archive;
    archive.exists = io_name_identity(line.archive, archive.id);
    std::vector<std::string> given = std::move(files);
    files.clear();
    for (const std::string& file : given) {
        bool is_folder = false;
        const std::string path = beneath(line.folder, file);
        if (io_folder_status(path, is_folder) && is_folder) {
            if (!walk_folder(file, path, archive, files)) sound = false;
        } else {
            files.push_back(file);
        }
    }
    for (const std::string& file : files) {
        PackSource source;
        std::string why;
        if (pack_source_of(file, line.folder, names, source, why, separator)) {
            sources.push_back(source);
        } else {
            report_name_problem(file, why);
            sound = false;
        }
    }
    return sound;
}

bool build_create_request(const CommandLine& line, CreateRequest& request)
{
    request.archive = line.archive;
    request.quiet = line.quiet;
    NameConverter names;
    request.names = line.names;
    bool sound = open_name_converter(names, line.names);
    if (sound) sound = collect_sources(line, names, request.sources, separator_byte(line.separator));
    // One file under two spellings (a/b.txt, ./a//b.txt) would be two entries of one name.
    std::unordered_set<std::string> seen;
    for (const PackSource& source : request.sources) {
        if (seen.insert(source.key).second) continue;
        report_name_problem(source.file, "given twice");
        sound = false;
    }
    PacWriteOptions& options = request.options;
    options.method = line.method;
    options.first_word = line.first_word;
    options.packed_directory = line.packed_directory;
    options.zlib_level = line.zlib_level;
    request.threads = line.threads;
    if (sound && !line.like.empty()) {
        ArchiveInput original;
        if (!open_archive_input(line.like, original)) return false;
        const PacDirectory& d = original.directory;
        if (!line.method_given) options.method = d.header.method;
        if (!line.first_word_given) options.first_word = d.header.first_word;
        if (d.placement == PAC_PLACEMENT_PACKED) options.packed_directory = true;
        const char separator = line.separator_given ? separator_byte(line.separator) : archive_separator(d.entries);
        sound = order_like(line, names, d, separator, request);
    }
    if (!sound) io_printf(stderr, CREATE_NOT_WRITTEN, printable_name(line.archive).c_str());
    return sound;
}

bool archive_may_be_replaced(const std::string& archive, bool force, const std::vector<std::string>& files)
{
    bool is_folder = false;
    if (force || (!io_folder_status(archive, is_folder) && errno == ENOENT)) return true;
    std::string why;
    ArchiveInput input;
    if (read_archive_input(archive, input, why)) return true;
    io_printf(stderr, CREATE_NOT_REPLACED, printable_name(archive).c_str(), why.c_str());
    hint_archive_order(archive, files);
    return false;
}
