/*
 * Prints what an archive holds in one of three forms: a readable table, a JSON object, or a
 * manifest that sha256sum -c can check against an extracted tree. Each form first opens a name
 * converter and the archive, and returns 1 before writing to standard output if either fails. The
 * table and the JSON come from the directory alone, while the manifest takes its paths and
 * refusals from extract's own planning and its digests from decoding the entries. Problems with
 * single entries go to standard error and the run goes on, its status passing through
 * finish_standard_output at the end.
 */
#include "pack_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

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

const char* placement_name(PacPlacement placement) { return placement == PAC_PLACEMENT_PLAIN ? "plain" : "packed"; }

// The name of a method alone: "lzss", or "stored" for every value outside 1 to 4.
std::string method_name(PacMethod method)
{
    // Keeps what follows the label's first space. With no space, find gives npos, npos + 1 wraps
    // to 0, and the whole label is kept.
    std::string label = method_label(method);
    return label.substr(label.find(' ') + 1);
}

std::string hex_bytes(const std::string& bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        // Without the cast, a byte from 0x80 up could be a negative char and index before the
        // table. 0x82 gives "82", high digit first.
        uint8_t b = static_cast<uint8_t>(c);
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// A path as sha256sum writes it after the digest: as it stands, unless it holds a backslash
// or a line feed; then the line starts with a backslash and those two are escaped ("\\\\",
// "\\n"), which sha256sum -c reads back.
std::string manifest_line(const Sha256& digest, const std::string& path)
{
    const bool escaped = path.find_first_of("\\\n") != std::string::npos;
    std::string line = escaped ? "\\" : "";
    line += sha256_hex(digest);
    line += "  ";
    for (char c : path) {
        if (escaped && c == '\\') line += "\\\\";
        else if (escaped && c == '\n') line += "\\n";
        else line += c;
    }
    return line + "\n";
}

}  // namespace

std::string json_string(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        uint8_t b = static_cast<uint8_t>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b == 0x7F) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", b);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A name that cannot be shown becomes an unquoted null, while name_hex carries the raw bytes
// either way, so the entry can still be identified.
std::string json_name_members(const NameConverter& names, const std::string& raw)
{
    std::string utf8, why;
    std::string name = shown_name_of_entry(names, raw, utf8, why) ? json_string(utf8) : "null";
    return "\"name\":" + name + ",\"name_hex\":\"" + hex_bytes(raw) + "\"";
}

std::string list_json_members(const NameConverter& names, const PacEntry& e)
{
    // The fixed text takes 42 characters and three 32-bit numbers at most 30, so 73 bytes with the
    // terminator fit.
    char sizes[96];
    snprintf(sizes, sizeof sizes, ",\"offset\":%u,\"stored_size\":%u,\"unpacked_size\":%u", e.offset, e.stored_size,
             e.unpacked_size);
    return json_name_members(names, pac_entry_name(e)) + sizes;
}

std::string list_json_archive_members(const PacDirectory& d)
{
    char text[256];
    // The method name goes in without json_string, so it must hold no quote or backslash. Text
    // past 255 characters would be cut.
    snprintf(text, sizeof text,
             "\"placement\":\"%s\",\"first_word\":%u,\"method\":%u,\"method_name\":\"%s\",\"entry_count\":%u",
             placement_name(d.placement), d.header.first_word, d.header.method, method_name(d.header.method).c_str(),
             d.header.entry_count);
    return text;
}

int pack_list(const std::string& archive, NameCharset charset)
{
    NameConverter names;
    if (!open_name_converter(names, charset)) return 1;
    ArchiveInput input;
    if (!open_archive_input(archive, input)) return 1;
    const PacDirectory& d = input.directory;
    io_printf(stdout, "placement: %s\n", placement_name(d.placement));
    io_printf(stdout, "first word: %s\n", first_word_label(d.header.first_word).c_str());
    io_printf(stdout, "method: %s\n", method_label(d.header.method).c_str());
    io_printf(stdout, "entries: %u\n", d.header.entry_count);
    int status = 0;
    for (const PacEntry& e : d.entries) {
        std::string raw = pac_entry_name(e), file, why;
        // A name that does not convert sets the status to 1 but keeps its row, under the fallback
        // name, so the rows still match the directory one for one.
        if (!shown_name_of_entry(names, raw, file, why)) {
            file = message_name_of_entry(names, raw);
            io_printf(stderr, LIST_NAME_AS_BYTES, printable_name(file).c_str(), why.c_str());
            status = 1;
        }
        std::string name = printable_name(file);
        io_print(stdout, name);
        io_printf(stdout, "\t%u\t%u\t%u\n", e.offset, e.stored_size, e.unpacked_size);
    }
    return finish_standard_output(status);
}

// Unlike the plain list, a name that does not convert leaves the status alone: its null is the
// only sign.
int pack_list_json(const std::string& archive)
{
    NameConverter names;
    if (!open_name_converter(names, NAMES_UTF8)) return 1;
    ArchiveInput input;
    if (!open_archive_input(archive, input)) return 1;
    const PacDirectory& d = input.directory;
    io_printf(stdout, "{%s,\n", list_json_archive_members(d).c_str());
    io_printf(stdout, "\"entries\":[");
    for (size_t i = 0; i < d.entries.size(); ++i) {
        // The comma comes before every element but the first, so an archive without entries still
        // gives a valid empty array.
        io_printf(stdout, "%s\n{%s}", i == 0 ? "" : ",", list_json_members(names, d.entries[i]).c_str());
    }
    io_printf(stdout, "]}\n");
    return finish_standard_output(0);
}

int pack_list_sha256(const std::string& archive, NameCharset charset, uint32_t threads)
{
    NameConverter names;
    if (!open_name_converter(names, charset)) return 1;
    ArchiveInput input;
    if (!open_archive_input(archive, input)) return 1;
    if (!sha256_ready()) return 1;
    const std::vector<PacEntry>& entries = input.directory.entries;
    std::vector<std::string> paths, refusals;
    // Every entry is chosen and flat is false, so the paths and case clashes are those of
    // extracting the whole archive as a tree.
    plan_extract_paths(names, entries, std::vector<bool>(entries.size(), true), false, paths, refusals);
    // An entry whose file a later entry of the same path replaces gets no line: the file holds
    // the later one's content.
    std::vector<bool> replaced(entries.size(), false);
    // Holds the latest entry seen for each path. If entries 2, 5 and 9 share one, 5 marks 2 as
    // replaced, 9 marks 5, and only 9 keeps its line. Empty and refused entries are passed over,
    // so they replace nothing.
    std::unordered_map<std::string, size_t> last_of_path;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].stored_size == 0 || !refusals[i].empty()) continue;
        auto [at, fresh] = last_of_path.emplace(paths[i], i);
        if (!fresh) {
            replaced[at->second] = true;
            at->second = i;
        }
    }
    int status = 0;
    const bool complete = digest_entries(input, threads, [&](size_t i, const EntryDigest& digest) {
        const PacEntry& e = entries[i];
        if (e.stored_size == 0) return;  // no file, as extract writes none
        const std::string shown = printable_name(refusals[i].empty() ? paths[i] : pac_entry_name(e));
        if (!refusals[i].empty()) {
            io_printf(stderr, LIST_NO_FILE, shown.c_str(), refusals[i].c_str());
            status = 1;
            return;
        }
        if (!digest.written) {
            io_printf(stderr, LIST_NO_FILE, shown.c_str(), digest.damage.c_str());
            status = 1;
            return;
        }
        // No return here: a damaged entry that is still written gets its digest line too, and only
        // the status records the damage.
        if (!digest.damage.empty()) {
            io_printf(stderr, LIST_DAMAGED, shown.c_str(), digest.damage.c_str());
            status = 1;
        }
        // Tested after the damage report, so damage in a replaced entry is still told and counted.
        if (replaced[i]) return;
        // Takes the path itself, not its printable form, because sha256sum -c opens the file by
        // this name.
        const std::string line = manifest_line(digest.sha256, paths[i]);
        io_print(stdout, line);
    });
    if (!complete) {
        io_print(stderr, ARCPACK_NO_MEMORY);
        status = 1;
    }
    return finish_standard_output(status);
}
