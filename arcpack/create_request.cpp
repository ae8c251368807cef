/*
 * Turns the parsed command line into a request to create an archive, and decides whether an
 * existing file may be overwritten. build_create_request gathers the sources from the lists and
 * operands, fills in the options and, when a model archive is named, reopens both: unset options
 * come from that archive and the sources are put in its entry order. Problems with single names
 * are reported and remembered in a flag rather than ending the loop, so one run shows them all
 * before the request is refused. The overwrite check is separate and uses none of the request's
 * state.
 */
#include "create_request.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unordered_map>

#include "archive_input.h"
#include "arcpack_support.h"
#include "platform.h"
#include "printable_name.h"

namespace {

// The entry order of ORIGINAL: each of its entries gets the first FILE of its key (keeping
// the entry's own name bytes), the other FILEs follow in the order given, their names joined
// by separator.
bool order_like(const CommandLine& line, const NameConverter& names, const PacDirectory& original, char separator,
                std::vector<PackSource>& sources)
{
    std::vector<PackSource> given = std::move(sources);
    std::unordered_map<std::string, size_t> first_of_key;
    first_of_key.reserve(given.size());
    // emplace keeps the index already stored, so when files 0 and 2 share a key, 0 answers for it
    // and 2 stays unused and goes to the end.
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
                // Copied, not moved: a later entry with the same key takes the same file again.
                PackSource source = given[found->second];
                source.name = raw;
                sources.push_back(source);
                used[found->second] = true;
                continue;
            }
        }
        // This also passes over an entry whose name yields no key, not just one without a file.
        if (line.allow_missing) continue;
        report_name_problem(raw, "an entry of " + printable_name(line.like) + " with no FILE" +
                                     (why.empty() ? "" : " (" + why + ")") + " (--allow-missing leaves it out)");
        sound = false;
    }
    for (size_t s = 0; s < given.size(); ++s) {
        if (used[s]) continue;
        std::string why;
        // The name is made anew because the separator may come from the model archive, which was
        // not yet open when the sources were collected.
        if (!entry_name_of_file_name(names, given[s].file, separator, given[s].name, why)) {
            report_name_problem(given[s].file, why);
            sound = false;
        }
        sources.push_back(given[s]);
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
    // Operands follow the names from all lists, wherever they stood on the command line.
    files.insert(files.end(), line.operands.begin(), line.operands.end());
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
    bool sound = open_name_converter(names, line.names);
    if (sound) sound = collect_sources(line, names, request.sources, separator_byte(line.separator));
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
        // A method or first word given on the command line wins over the model's. The packed
        // directory can only be switched on here, never off.
        if (!line.method_given) options.method = d.header.method;
        if (!line.first_word_given) options.first_word = d.header.first_word;
        if (d.placement == PAC_PLACEMENT_PACKED) options.packed_directory = true;
        const char separator = line.separator_given ? separator_byte(line.separator) : archive_separator(d.entries);
        sound = order_like(line, names, d, separator, request.sources);
    }
    if (!sound) fprintf(stderr, "arcpack: %s not written\n", printable_name(line.archive).c_str());
    return sound;
}

bool archive_may_be_replaced(const std::string& archive, bool force)
{
    bool is_folder = false;
    // errno is read only after the status call has failed; ENOENT means nothing is there to lose.
    // Any other outcome goes on to the read below, where a readable archive may be replaced
    // without force.
    if (force || (!io_folder_status(archive, is_folder) && errno == ENOENT)) return true;
    std::string why;
    ArchiveInput input;
    if (read_archive_input(archive, input, why)) return true;
    fprintf(stderr, "arcpack: %s: exists and is not a .pac archive (%s); not replaced without --force\n",
            printable_name(archive).c_str(), why.c_str());
    return false;
}
