#include "pack_update.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

#include "archive_input.h"
#include "archive_output.h"
#include "console_text.h"
#include "entry_names.h"
#include "arcpack_support.h"
#include "pack_create.h"
#include "pack_input.h"
#include "pack_jobs.h"
#include "progress.h"
#include "printable_name.h"
#include "command_messages.h"

namespace {

// What becomes of each entry of the old archive, and which FILEs are appended under which
// names.
struct UpdatePlan {
    std::vector<int> replaced_by;            // per old entry: the index of the FILE that replaces it, or -1
    std::vector<bool> deleted;               // per old entry: left out
    std::vector<std::string> renamed_to;     // per old entry: its new name, "" when it keeps its own
    std::vector<size_t> appended;            // the FILEs that are new entries, in the order given
    std::vector<std::string> appended_name;  // their entry names, joined by the archive's separator
    std::vector<bool> refused;               // per FILE: refused, so never opened
    std::vector<uint64_t> source_size;       // per FILE: its size when it was checked, for the progress
    FileRefusals refusals;                   // the FILEs refused so far, for their report
};

// What follows the reason a new name is refused for when it and an entry would be a file and a
// folder of one name.
constexpr const char* NOT_BOTH = " (no extractor writes both)";

// An entry's name in a message: as list shows it (message_name_of_entry).
std::string shown_entry(const NameConverter& names, const PacEntry& e)
{
    return printable_name(message_name_of_entry(names, pac_entry_name(e)));
}

// Why a new name of match key `key` cannot join the archive's entries: one that stays (not
// among `leaving`, the entries that give up their name) and holds stored bytes (an entry of
// stored size 0 is never written) has one of its folders' names, or lies beneath it. No
// extractor writes both a file and a folder of one name. "" when none.
std::string folder_conflict(const std::vector<PacEntry>& entries, const EntryIndex& index, const NameConverter& names,
                            const std::string& key, const std::vector<size_t>* leaving)
{
    auto stays = [&](size_t i) {
        return entries[i].stored_size > 0 &&
               (leaving == nullptr || std::find(leaving->begin(), leaving->end(), i) == leaving->end());
    };
    for (const std::string& folder : folder_keys_of(key))
        if (const std::vector<size_t>* found = find_entries(index, folder))
            for (size_t i : *found)
                if (stays(i))
                    return "would be in a folder that is the file " + shown_entry(names, entries[i]) + NOT_BOTH;
    if (auto beneath = index.by_folder.find(compared_key(index, key)); beneath != index.by_folder.end())
        for (size_t i : beneath->second)
            if (stays(i)) return "would be a folder of " + shown_entry(names, entries[i]) + " and a file" + NOT_BOTH;
    return "";
}

// The appended FILEs' keys and their folders' keys, for the same test among them.
struct AppendedKeys {
    std::unordered_map<std::string, std::string> files;    // key -> the FILE as given
    std::unordered_map<std::string, std::string> folders;  // folder key -> a FILE beneath it
};

// Why the FILE of key `key` cannot be appended beside the FILEs appended before it ("" when
// it can); then counts it among them.
std::string appended_conflict(AppendedKeys& appended, const std::string& key, const std::string& file)
{
    std::string why;
    const std::vector<std::string> folders = folder_keys_of(key);
    for (const std::string& folder : folders) {
        auto found = appended.files.find(folder);
        if (why.empty() && found != appended.files.end())
            why = "would be in a folder that is the file " + printable_name(found->second) + NOT_BOTH;
    }
    if (auto found = appended.folders.find(key); why.empty() && found != appended.folders.end())
        why = "would be a folder of " + printable_name(found->second) + " and a file" + NOT_BOTH;
    if (!why.empty()) return why;
    appended.files.emplace(key, file);
    for (const std::string& folder : folders) appended.folders.emplace(folder, file);
    return "";
}

// Matches FILEs to entries by their components (entry_names.h); reports every FILE that
// cannot be used, once, for its first reason. False when any was refused.
bool plan_files(const UpdateRequest& request, const std::vector<PacEntry>& entries, const EntryIndex& index,
                const NameConverter& names, UpdatePlan& plan)
{
    const char separator = archive_separator(entries);
    std::unordered_set<std::string> seen;
    AppendedKeys appended;
    bool sound = true;
    for (size_t s = 0; s < request.sources.size(); ++s) {
        const PackSource& source = request.sources[s];
        if (!seen.insert(compared_key(index, source.key)).second) {
            report_name_problem(source.file, "given twice");
            plan.refused[s] = true;
            sound = false;
            continue;
        }
        if (const std::vector<size_t>* matches = find_entries(index, source.key)) {
            for (size_t i : *matches) plan.replaced_by[i] = static_cast<int>(s);
            continue;
        }
        std::string name, why;
        if (entry_name_of_file_name(names, source.file, separator, name, why))
            why = entry_refusal_of_file(names, source.file, name);
        const bool leaves = !why.empty() && pac_name_escapes(name, 0);
        if (why.empty()) why = folder_conflict(entries, index, names, source.key, nullptr);
        if (why.empty()) why = appended_conflict(appended, compared_key(index, source.key), source.file);
        if (!why.empty()) {
            report_file_refusal(plan.refusals, source.file, why, leaves);
            plan.refused[s] = true;
            sound = false;
        }
        plan.appended.push_back(s);
        plan.appended_name.push_back(name);
    }
    return sound;
}

// The entries a NAME names; nullptr after "arcpack: NAME: not in ARCHIVE" when none.
const std::vector<size_t>* named_entries(const UpdateRequest& request, const EntryIndex& index,
                                         const NameConverter& names, const std::string& name)
{
    const std::vector<size_t>* found = find_entries(index, file_match_key(name, names.charset));
    if (found == nullptr) report_name_problem(name, "not in " + printable_name(request.archive));
    return found;
}

// Every entry a NAME selects as extract selects it (its folders and name, every entry beneath
// a folder, a pattern's matches); a NAME that selects none is "not in ARCHIVE".
bool plan_delete(const UpdateRequest& request, const EntryIndex& index, const NameConverter& names, UpdatePlan& plan)
{
    bool sound = true;
    for (const std::string& name : request.wanted) {
        const std::vector<size_t> found = entries_selected(index, name, names.charset);
        if (found.empty()) {
            report_name_problem(name, "not in " + printable_name(request.archive));
            sound = false;
        }
        for (size_t i : found) plan.deleted[i] = true;
    }
    return sound;
}

// OLD's entries get NEW's name, joined by the archive's separator. NEW must be a name create
// would store, and no other entry's.
bool plan_rename(const UpdateRequest& request, const std::vector<PacEntry>& entries, const EntryIndex& index,
                 const NameConverter& names, UpdatePlan& plan)
{
    const std::string& old_name = request.wanted[0];
    const std::string& new_name = request.wanted[1];
    const std::vector<size_t>* found = named_entries(request, index, names, old_name);
    std::string name, why;
    if (entry_name_of_file_name(names, new_name, archive_separator(entries), name, why))
        why = name.empty() ? "name names no file" : entry_name_refusal(names, name);
    const std::string key = file_match_key(new_name, names.charset);
    const std::vector<size_t>* taken = find_entries(index, key);
    if (why.empty() && taken != nullptr && taken != found) why = "already in " + printable_name(request.archive);
    if (why.empty() && found != nullptr) why = folder_conflict(entries, index, names, key, found);
    if (!why.empty()) report_name_problem(new_name, why);
    if (found == nullptr || !why.empty()) return false;
    for (size_t i : *found) plan.renamed_to[i] = name;
    return true;
}

// Plans the run's action, then checks what is copied. False when anything was refused.
bool plan_update(const UpdateRequest& request, const ArchiveInput& input, const NameConverter& names, UpdatePlan& plan)
{
    const std::vector<PacEntry>& entries = input.directory.entries;
    plan.replaced_by.assign(entries.size(), -1);
    plan.deleted.assign(entries.size(), false);
    plan.renamed_to.assign(entries.size(), "");
    plan.refused.assign(request.sources.size(), false);
    plan.source_size.assign(request.sources.size(), 0);
    EntryIndex index;
    build_entry_index(names, entries, index);
    bool sound = true;
    switch (request.action) {
    case UPDATE_FILES:
        sound = plan_files(request, entries, index, names, plan);
        break;
    case UPDATE_DELETE:
        sound = plan_delete(request, index, names, plan);
        break;
    case UPDATE_RENAME:
        sound = plan_rename(request, entries, index, names, plan);
        break;
    }
    // Entries copied as they are must be whole: a copy of damage would be passed off as sound.
    uint64_t count = plan.appended.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        const PacEntry& e = entries[i];
        if (plan.deleted[i]) continue;
        ++count;
        if (plan.replaced_by[i] >= 0 || e.stored_size == 0) continue;
        if (uint64_t{e.offset} + e.stored_size > input.size) {
            report_name_problem(message_name_of_entry(names, pac_entry_name(e)),
                                "truncated: its stored bytes run past the end of the archive");
            sound = false;
        }
    }
    if (count > PAC_MAX_ENTRIES) {
        io_printf(stderr, UPDATE_TOO_MANY_ENTRIES, static_cast<unsigned long long>(count), PAC_MAX_ENTRIES);
        sound = false;
    }
    return sound;
}

// One entry of the new archive: an old entry copied (from_old) or a FILE written (source).
struct NewEntry {
    PacEntry entry;
    int source = -1;                 // the FILE that gives its content, -1 when copied
    const PacEntry* from = nullptr;  // the old entry copied
    size_t span = SIZE_MAX;          // a copied entry with stored bytes: the span they lie in
};

// Stored bytes of the old archive that kept entries copy: one range, the union of the ranges
// of entries that share bytes (the same range, or ranges that overlap). It is copied once, and
// each of its entries keeps its offset within it, so sharing, and the archive's size, stay.
struct CopySpan {
    uint64_t from = 0, length = 0;    // where it lies in the old archive
    uint64_t to = 0;                  // where it lies in the new one, once placed
    bool placed = false;              // given its place, by the first of its entries committed
    const NewEntry* first = nullptr;  // that entry: the one named when its bytes cannot be read
};

// The spans of the kept entries' stored bytes (each inside the archive: plan_update checked
// them), and each such entry's span. With a plain directory (plain), which the reader tells by
// the first entry's offset being where the data begins, a first entry that does not begin its
// span gets a copy of its own bytes, placed there.
std::vector<CopySpan> copy_spans(std::vector<NewEntry>& entries, bool plain)
{
    std::vector<NewEntry*> copied;
    for (NewEntry& n : entries)
        if (n.source < 0 && n.from->stored_size > 0) copied.push_back(&n);
    std::sort(copied.begin(), copied.end(),
              [](const NewEntry* a, const NewEntry* b) { return a->from->offset < b->from->offset; });
    std::vector<CopySpan> spans;
    for (NewEntry* n : copied) {
        const uint64_t begin = n->from->offset, end = begin + n->from->stored_size;
        if (spans.empty() || begin >= spans.back().from + spans.back().length) spans.push_back({begin, 0, 0, false});
        CopySpan& span = spans.back();
        span.length = std::max(span.length, end - span.from);
        n->span = spans.size() - 1;
    }
    if (plain && !entries.empty()) {
        NewEntry& first = entries[0];
        if (first.span != SIZE_MAX && spans[first.span].from != first.from->offset) {
            spans.push_back({first.from->offset, first.from->stored_size, 0, false});
            first.span = spans.size() - 1;
        }
    }
    return spans;
}

// The new archive's entries in order: the old ones kept (renamed where planned), then the
// appended FILEs. False with failure when a name does not fit an entry.
bool new_entries(const UpdatePlan& plan, const std::vector<PacEntry>& old, std::vector<NewEntry>& entries,
                 ArchiveWriteFailure& failure)
{
    for (size_t i = 0; i < old.size(); ++i) {
        if (plan.deleted[i]) continue;
        NewEntry kept{old[i], plan.replaced_by[i], &old[i]};
        if (!plan.renamed_to[i].empty()) {
            PacEntry named;
            if (!make_pac_entry(plan.renamed_to[i], 0, 0, 0, named, failure.why)) {
                failure.name = plan.renamed_to[i];
                return false;
            }
            memcpy(kept.entry.name, named.name, sizeof named.name);
        }
        entries.push_back(kept);
    }
    for (size_t k = 0; k < plan.appended.size(); ++k) {
        NewEntry added;
        if (!make_pac_entry(plan.appended_name[k], 0, 0, 0, added.entry, failure.why)) {
            failure.name = plan.appended_name[k];
            return false;
        }
        added.source = static_cast<int>(plan.appended[k]);
        entries.push_back(added);
    }
    return true;
}

// The run, on the calling thread: jobs made in the new archive's entry order (a FILE's entry
// read and encoded on the workers, as create encodes it; an entry copied as it is by its
// commit), committed in that order.
struct UpdateRun {
    UpdateRun(const UpdateRequest& r, const ArchiveInput& i, std::vector<NewEntry>& p, PacMethod method,
              ArchiveOutput& out, ArchiveWriteFailure& failure)
        : request(r), input(i), planned(p), jobs(out, failure, progress, method, ZLIB_LEVEL_DEFAULT)
    {}
    const UpdateRequest& request;
    const ArchiveInput& input;
    std::vector<NewEntry>& planned;
    std::vector<CopySpan> spans;
    Progress progress;
    PackJobs jobs;
    FileIdentity archive;
    size_t next = 0;
    std::vector<uint8_t> buffer;  // for copies that do not stay in the kernel
    // Spans placed and not copied yet: they follow one another in both archives, so they go
    // as one range (few calls, long copies inside the kernel).
    uint64_t copy_from = 0, copy_to = 0, copy_length = 0;
    std::vector<const CopySpan*> copying;
};

// Copies spans of stored bytes, each from the old archive to where it now lies.
bool copy_spans_now(UpdateRun& run, const std::vector<const CopySpan*>& spans, uint64_t from, uint64_t to,
                    uint64_t length)
{
    ArchiveWriteFailure& failure = run.jobs.failure;
    const IoCopyOutcome copied =
        copy_into_archive_output(run.jobs.out, to, run.input.fd.get(), from, length, run.buffer, failure.message);
    if (copied == IO_COPY_DONE) return true;
    if (copied == IO_COPY_WRITE_FAILED) return false;
    // The old archive's bytes could not be read: the entry they belong to is named, found by
    // copying one span after another.
    if (spans.size() > 1) {
        for (const CopySpan* s : spans)
            if (!copy_spans_now(run, {s}, s->from, s->to, s->length)) return false;
        return true;
    }
    failure.name = pac_entry_name(spans[0]->first->entry);
    read_as_expected(copied != IO_COPY_READ_FAILED, 0, 1, failure.why);
    return false;
}

// Copies the kept entries committed so far.
bool flush_copies(UpdateRun& run)
{
    if (run.copying.empty()) return true;
    const bool copied = copy_spans_now(run, run.copying, run.copy_from, run.copy_to, run.copy_length);
    run.copying.clear();
    run.copy_length = 0;
    return copied;
}

// Gives the span its place, where the next entry goes; its bytes are copied with those of the
// spans placed next to it, at the latest before the next entry of a FILE is committed.
bool place_span(UpdateRun& run, CopySpan& span, const NewEntry& first)
{
    ArchiveWriteFailure& failure = run.jobs.failure;
    const uint64_t offset = run.jobs.offset;
    PacEntry whole;
    if (!make_pac_entry("", offset, 0, span.length, whole, failure.why)) return false;
    const bool follows = run.copy_from + run.copy_length == span.from && run.copy_to + run.copy_length == offset;
    if (!follows && !flush_copies(run)) return false;
    if (run.copying.empty()) {
        run.copy_from = span.from;
        run.copy_to = offset;
    }
    span.to = offset;
    span.placed = true;
    span.first = &first;
    run.copying.push_back(&span);
    run.copy_length += span.length;
    run.jobs.offset += span.length;
    return true;
}

// Gives a kept entry its place: within its span, which the first of its entries places where
// the next entry goes; an entry of stored size 0 where the next entry goes.
bool commit_copy(UpdateRun& run, NewEntry& n)
{
    ArchiveWriteFailure& failure = run.jobs.failure;
    PacEntry& e = n.entry;
    failure.name = pac_entry_name(e);
    uint64_t offset = run.jobs.offset, written = 0;
    if (n.span != SIZE_MAX) {
        CopySpan& span = run.spans[n.span];
        if (!span.placed) {
            if (!place_span(run, span, n)) return false;
            written = span.length;
        }
        offset = span.to + (n.from->offset - span.from);
    }
    // A skipped entry gets its place too: a plain directory's first offset says "plain".
    PackTarget target{failure.name, "", &e, true};
    if (!place_pack_entry(target, offset, e.unpacked_size, e.stored_size, failure.why)) return false;
    progress_advance(run.progress, 1, written);
    return true;
}

// A FILE's job (or the report of why it cannot be packed) commits after the kept entries
// before it are copied, so that a failure is still the first in entry order.
void after_copies(UpdateRun& run, PoolJob& job)
{
    job.commit = [&run, commit = job.commit] { return flush_copies(run) && commit(); };
    if (job.out_of_memory)
        job.out_of_memory = [&run, report = job.out_of_memory] { return flush_copies(run) && report(); };
}

bool make_update_job(UpdateRun& run, PoolJob& job)
{
    if (pack_pieces_pending(run.jobs)) {
        make_piece_job(run.jobs, job);
        return true;
    }
    if (run.next == run.planned.size()) return false;
    NewEntry& n = run.planned[run.next++];
    if (n.source < 0) {
        job.compute = [] {};
        job.commit = [&run, &n] { return commit_copy(run, n); };
        return true;
    }
    const PackSource& source = run.request.sources[n.source];
    auto file = std::make_shared<PackFile>();
    std::string why;
    if (!open_pack_input(source.path, true, run.archive.volume, run.archive.file, file->fd, file->size, why))
        make_failed_job(run.jobs, source.file, why, job);
    else make_file_job(run.jobs, PackTarget{source.file, "", &n.entry, true}, file, job);
    after_copies(run, job);
    return true;
}

bool write_updated(const UpdateRequest& request, const ArchiveInput& input, const UpdatePlan& plan, ArchiveOutput& out,
                   ArchiveWriteFailure& failure)
{
    const PacDirectory& old = input.directory;
    PacWriteOptions options;
    options.method = old.header.method;
    options.first_word = old.header.first_word;
    options.packed_directory = old.placement == PAC_PLACEMENT_PACKED;
    std::vector<NewEntry> planned;
    if (!new_entries(plan, old.entries, planned, failure)) return false;
    std::vector<uint8_t> head = pac_head(options, static_cast<uint32_t>(planned.size()));
    if (!write_archive_output(out, 0, head.data(), head.size(), failure.message)) return false;
    UpdateRun run(request, input, planned, options.method, out, failure);
    run.spans = copy_spans(planned, !options.packed_directory);
    io_identity(input.fd.get(), run.archive);
    run.jobs.offset = head.size();
    uint64_t total_bytes = 0;
    for (const CopySpan& span : run.spans) total_bytes += span.length;
    for (const NewEntry& n : planned)
        if (n.source >= 0) total_bytes += plan.source_size[n.source];
    progress_start(run.progress, "updated", planned.size(), total_bytes, request.quiet);
    const bool written =
        run_in_order(command_pool_limits(request.threads), [&run](PoolJob& job) { return make_update_job(run, job); });
    progress_clear(run.progress);
    if (!written || !flush_copies(run)) return false;
    std::vector<PacEntry> entries;
    for (const NewEntry& n : planned) entries.push_back(n.entry);
    return write_pac_directory(run.jobs, options, entries);
}

}  // namespace

int pack_update(const UpdateRequest& request)
{
    // Held from the reading of the old archive to the rename of the new one: a second update
    // waits, and then reads what this one wrote.
    ArchiveLock lock;
    std::string message;
    if (!lock_archive(request.archive, request.wait, lock, message)) {
        io_printf(stderr, "%s\n", message.c_str());
        return 1;
    }
    ArchiveInput input;
    if (!open_archive_input(request.archive, input)) {
        std::vector<std::string> files;
        for (const PackSource& source : request.sources) files.push_back(source.path);
        hint_archive_order(request.archive, files);
        return 1;
    }
    NameConverter names;
    if (!open_name_converter(names, request.names)) return 1;
    UpdatePlan plan;
    bool sound = plan_update(request, input, names, plan);
    FileIdentity archive;
    io_identity(input.fd.get(), archive);
    for (size_t s = 0; s < request.sources.size(); ++s) {
        if (plan.refused[s]) continue;
        const PackSource& source = request.sources[s];
        UniqueFd fd;
        uint64_t size = 0;
        std::string why;
        if (!open_pack_input(source.path, true, archive.volume, archive.file, fd, size, why)) {
            report_file_refusal(plan.refusals, source.file, why, false);
            sound = false;
        }
        plan.source_size[s] = size;
    }
    finish_file_refusals(plan.refusals);
    if (!sound) {
        io_printf(stderr, UPDATE_NOT_UPDATED, printable_name(request.archive).c_str());
        return 1;
    }
    if (!archive_links_allow(lock, request.archive, request.force, message)) {
        io_printf(stderr, "%s\n", message.c_str());
        return 1;
    }
    ArchiveWriteFailure failure;
    auto write = [&](ArchiveOutput& out, ArchiveWriteFailure& failed) {
        return write_updated(request, input, plan, out, failed);
    };
    // Closed before the new archive takes its name: Windows renames nothing over an open file.
    auto close_old = [&input] { input.fd.reset(); };
    if (!write_locked_archive(lock, write, close_old, failure, [&] { report_written_on_interrupt(request.archive); })) {
        report_archive_failure(request.archive, failure, "not updated", true);
        return 1;
    }
    return 0;
}
