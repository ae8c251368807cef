#include "pack_verify.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

#include "archive_input.h"
#include "arcpack_support.h"
#include "console_text.h"
#include "entry_names.h"
#include "pac_stream.h"
#include "pack_extract.h"
#include "printable_name.h"
#include "progress.h"
#include "work_pool.h"
#include "run_messages.h"
#include "command_messages.h"

namespace {

// Why no extractor writes the entry ("" when one does): its name is empty, leaves the folder
// (pac_name_escapes without the Windows rules: refused on every system) or holds nothing but
// separators and "." components, or it holds content (unpacked_size above 0) but no stored
// byte, so the extractor passes it over. An entry of both sizes 0 is an empty entry skipped
// on purpose.
std::string unwritten_problem(const PacEntry& e)
{
    const std::string name = pac_entry_name(e);
    if (name.empty()) return "empty name: no extractor writes it";
    if (pac_name_escapes(name, 0)) return "name leaves the current directory: no extractor writes it";
    if (split_entry_name(name).components.empty()) return "name names no file: no extractor writes it";
    if (e.stored_size == 0 && e.unpacked_size > 0) return "stored size 0: no extractor writes it";
    return "";
}

// An entry's name as messages show it (message_name_of_entry), control bytes as \xNN.
std::string shown_name(const NameConverter& names, const PacEntry& e)
{
    return printable_name(message_name_of_entry(names, pac_entry_name(e)));
}

// Per entry, why it is a file that is also a folder of another entry (the first beneath it in
// directory order): no extractor writes both, whichever comes first. "" for the others. Only
// entries an extractor writes count (stored bytes, a name it takes).
std::vector<std::string> folder_conflicts(const NameConverter& names, const std::vector<PacEntry>& entries)
{
    // Names as they are, whatever this system folds: the report is the same everywhere.
    EntryIndex index;
    build_entry_index(names, entries, index, false);
    std::vector<std::string> conflicts(entries.size());
    auto written = [&entries](size_t i) { return entries[i].stored_size > 0 && unwritten_problem(entries[i]).empty(); };
    for (size_t i = 0; i < entries.size(); ++i) {
        auto beneath = index.by_folder.find(index.keys[i]);
        if (index.keys[i].empty() || beneath == index.by_folder.end() || !written(i)) continue;
        for (size_t j : beneath->second) {
            if (!written(j)) continue;
            conflicts[i] = "a folder of " + shown_name(names, entries[j]) + " and a file: no extractor writes both";
            break;
        }
    }
    return conflicts;
}

// Why an entry does not give back unpacked_size bytes as the extractor writes them, or why no
// extractor writes it at all (its name's reasons first, then conflict, its folder_conflicts
// reason); "" when it is sound. An entry of stored_size 0 and unpacked_size 0 is skipped by
// the extractor and has nothing to check.
std::string entry_problem(const ArchiveInput& input, const PacEntry& e, const std::string& conflict,
                          const std::atomic<bool>* stop = nullptr)
{
    std::string unwritten = unwritten_problem(e);
    if (!unwritten.empty()) return unwritten;
    if (!conflict.empty()) return conflict;
    if (e.stored_size == 0) return "";
    PacEntryData data;
    const PacMethod method = input.directory.header.method;
    if (extract_job_weight(e, input.size) > EXTRACT_STREAM_ABOVE) {
        // Too large to hold: decoded as a stream into a sink that only counts, so memory stays
        // at the stream's chunks whatever the entry's sizes.
        PacStreamResult streamed =
            stream_pac_entry(input.fd.get(), input.size, method, e,
                             [stop](const uint8_t*, size_t) { return stop == nullptr || !stop->load(); });
        data.status = streamed.status;
        data.zlib_status = streamed.zlib_status;
        data.produced_size = streamed.produced_size;
    } else {
        // Decoded whole, by the faster decoders; nothing past what the method can produce is held.
        read_pac_entry(input.fd.get(), input.size, method, e, data, 0);
    }
    return entry_problem_of(e, data, method);
}

// The content bytes an entry's check decodes: none for an entry of stored size 0, which no
// extractor writes.
uint64_t checked_bytes(const PacEntry& e) { return e.stored_size == 0 ? 0 : e.unpacked_size; }

// The line of an unsound entry, on standard output: its name as list shows it, and why.
}  // namespace

std::string verify_entry_problem(const ArchiveInput& input, const PacEntry& entry, const std::string& conflict,
                                 const std::atomic<bool>* stop)
{
    return entry_problem(input, entry, conflict, stop);
}

std::vector<std::string> verify_folder_conflicts(const NameConverter& names, const std::vector<PacEntry>& entries)
{
    return folder_conflicts(names, entries);
}

namespace {

void print_unsound(const NameConverter& names, const PacEntry& e, const std::string& problem)
{
    // A name that does not convert is shown as its bytes: the report is about the entry's
    // content, and list names the names that do not convert.
    std::string name = shown_name(names, e);
    io_print(stdout, name);
    io_printf(stdout, VERIFY_UNSOUND, problem.c_str());
}

}  // namespace

int pack_verify(const std::string& archive, NameCharset charset, uint32_t threads, bool quiet)
{
    NameConverter names;
    if (!open_name_converter(names, charset)) return 1;
    ArchiveInput input;
    if (!open_archive_input(archive, input)) return 1;
    const std::vector<PacEntry>& entries = input.directory.entries;
    const std::vector<std::string> conflicts = folder_conflicts(names, entries);
    // The bytes counted are those of the entries' content, as extract counts what it writes.
    uint64_t total_bytes = 0;
    for (const PacEntry& e : entries) total_bytes += checked_bytes(e);
    Progress progress;
    progress_start(progress, "verified", entries.size(), total_bytes, quiet, 2, "checked");
    uint32_t unsound = 0;
    size_t next = 0;
    bool out_of_memory = false;
    // One job per entry, read and decoded on a worker; its line printed in its turn.
    auto make_job = [&](PoolJob& job) {
        if (next == entries.size()) return false;
        const std::string* conflict = &conflicts[next];
        const PacEntry* e = &entries[next++];
        auto problem = std::make_shared<std::string>();
        // A job holds the entry's decoding, or a stream's chunks for one too large to hold.
        const uint64_t weight = extract_job_weight(*e, input.size);
        job.weight = weight > EXTRACT_STREAM_ABOVE ? PAC_STREAM_MEMORY : weight;
        job.compute = [&input, e, conflict, problem] { *problem = entry_problem(input, *e, *conflict); };
        job.commit = [&progress, &unsound, &names, e, problem] {
            progress_advance(progress, 1, checked_bytes(*e));
            if (problem->empty()) return true;
            ++unsound;
            progress_clear(progress);
            print_unsound(names, *e, *problem);
            return true;
        };
        job.out_of_memory = [&out_of_memory] {
            out_of_memory = true;
            return false;
        };
        return true;
    };
    run_in_order(command_pool_limits(threads), make_job);
    progress_clear(progress);
    if (out_of_memory) {
        io_print(stderr, ARCPACK_NO_MEMORY);
        return finish_standard_output(1);
    }
    uint32_t count = input.directory.header.entry_count;
    const std::string shown = printable_name(archive);
    if (unsound == 0) io_printf(stdout, VERIFY_ALL_SOUND, shown.c_str(), count);
    else io_printf(stdout, VERIFY_SOME_UNSOUND, shown.c_str(), unsound, count);
    return finish_standard_output(unsound == 0 ? 0 : 1);
}
