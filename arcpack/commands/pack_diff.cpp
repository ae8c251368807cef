#include "pack_diff.h"

#include <cstdio>
#include <unordered_map>
#include <vector>

#include "archive_input.h"
#include "arcpack_support.h"
#include "console_text.h"
#include "entry_digest.h"
#include "entry_names.h"
#include "pack_extract.h"
#include "printable_name.h"
#include "command_messages.h"
#include "run_messages.h"

namespace {

// What one archive holds, by the key of each entry that extract leaves in the end.
struct ArchiveContent {
    std::vector<std::string> keys;                  // in directory order, the entries that count (no repeat)
    std::vector<std::string> shown;                 // their names as messages show them
    std::vector<EntryDigest> digest;                // their digests
    std::unordered_map<std::string, size_t> index;  // key -> position in keys
};

// Reads and digests archive into content; false after its message.
bool read_content(const std::string& archive, const NameConverter& names, uint32_t threads, ArchiveContent& content)
{
    ArchiveInput input;
    if (!open_archive_input(archive, input)) return false;
    const std::vector<PacEntry>& entries = input.directory.entries;
    std::vector<std::string> paths, refusals;
    plan_extract_paths(names, entries, std::vector<bool>(entries.size(), true), false, paths, refusals);
    // The key: the path, or for a refused name a zero byte (which no path holds) and the name.
    std::vector<std::string> keys(entries.size());
    std::unordered_map<std::string, size_t> last;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) about + on strings.
        if (refusals[i].empty()) keys[i] = paths[i];
        else keys[i].assign(1, '\0').append(pac_entry_name(entries[i]));
        last[keys[i]] = i;
    }
    const bool complete = digest_entries(input, threads, [&](size_t i, const EntryDigest& digest) {
        if (last[keys[i]] != i) return;  // replaced by a later entry of the key
        // A refused name as list shows it (its bytes when it does not convert).
        std::string name = paths[i], why;
        if (!refusals[i].empty() && !shown_name_of_entry(names, pac_entry_name(entries[i]), name, why))
            name = pac_entry_name(entries[i]);
        content.index[keys[i]] = content.keys.size();
        content.keys.push_back(keys[i]);
        content.shown.push_back(printable_name(name));
        content.digest.push_back(digest);
    });
    if (!complete) io_print(stderr, ARCPACK_NO_MEMORY);
    return complete;
}

bool same_content(const EntryDigest& a, const EntryDigest& b) { return a.written == b.written && a.sha256 == b.sha256; }

}  // namespace

int pack_diff(const std::string& before, const std::string& after, NameCharset charset, uint32_t threads)
{
    NameConverter names;
    if (!open_name_converter(names, charset)) return 2;
    if (!sha256_ready()) return 2;
    ArchiveContent a, b;
    if (!read_content(before, names, threads, a) || !read_content(after, names, threads, b)) return 2;
    bool differ = false;
    auto print = [&differ](const char* what, const std::string& name) {
        differ = true;
        io_printf(stdout, DIFF_ENTRY, what, name.c_str());
    };
    for (size_t i = 0; i < a.keys.size(); ++i) {
        auto at = b.index.find(a.keys[i]);
        if (at == b.index.end()) print("removed", a.shown[i]);
        else if (!same_content(a.digest[i], b.digest[at->second])) print("changed", a.shown[i]);
    }
    for (size_t i = 0; i < b.keys.size(); ++i)
        if (a.index.find(b.keys[i]) == a.index.end()) print("added", b.shown[i]);
    if (finish_standard_output(0) != 0) return 2;
    return differ ? 1 : 0;
}
