#include "pack_extract.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "archive_input.h"
#include "interrupt_cleanup.h"
#include "arcpack_support.h"
#include "console_text.h"
#include "printable_name.h"
#include "entry_names.h"
#include "output_file.h"
#include "pac_names.h"
#include "pac_stream.h"
#include "pack_verify.h"
#include "platform.h"
#include "progress.h"
#include "work_pool.h"
#include "run_messages.h"
#include "command_messages.h"

namespace {

// The position of the first separator the system splits a path at, from `from` on (npos when
// none): '/', and on Windows '\\' too, unless it is the second byte of a double-byte character
// (io_double_byte_at).
size_t next_system_separator(const std::string& path, size_t from)
{
    for (size_t i = from; i < path.size(); ++i) {
        if (io_double_byte_at(path, i)) {
            ++i;
        } else if (path[i] == '/' || (HOST_BACKSLASH_SEPARATES && path[i] == '\\')) {
            return i;
        }
    }
    return std::string::npos;
}

// Creates the folder and the folders above it that are missing (as mkdir -p does).
bool make_folders(const std::string& folder, std::string& why)
{
    for (size_t at = 0; at != std::string::npos;) {
        at = next_system_separator(folder, at + 1);
        std::string prefix = folder.substr(0, at);
        if (prefix.empty() || io_make_folder(prefix) || errno == EEXIST) continue;
        why = std::string("cannot create the folder ") + printable_name(prefix) + " (" + strerror(errno) + ")";
        return false;
    }
    bool is_folder = false;
    errno = 0;
    if (!io_folder_status(folder, is_folder) || !is_folder) {
        why = "cannot use the folder " + printable_name(folder) + " (" +
              strerror(errno != 0 && errno != EEXIST ? errno : ENOTDIR) + ")";
        return false;
    }
    return true;
}

// One entry to extract: what is written and what is wrong with it. A small entry is decoded
// in memory on a worker; a large one (streamed) is only measured there, with a counting sink,
// and decoded again into its file as it is written, so that memory never follows its size.
struct DecodedEntry {
    PacEntryData data;   // streamed: no bytes, the sizes and the status of the content
    std::string damage;  // verify's reason, "" for a sound entry
    bool streamed = false;
    uint64_t streamed_size = 0;  // streamed: the bytes before the fill
};

void decode_for_extract(const ArchiveInput& input, const PacEntry& entry, uint64_t stream_above, DecodedEntry& out)
{
    const PacMethod method = input.directory.header.method;
    out.streamed = extract_job_weight(entry, input.size) > stream_above;
    if (out.streamed) {
        PacStreamResult r =
            stream_pac_entry(input.fd.get(), input.size, method, entry, [](const uint8_t*, size_t) { return true; });
        out.data.status = r.status;
        out.data.zlib_status = r.zlib_status;
        out.data.produced_size = r.produced_size;
        out.data.fill_size = r.fill_size;
        out.data.fill_byte = r.fill_byte;
        out.streamed_size = r.sunk_size;
    } else {
        // Nothing past what the method can produce is held: the rest is a fill, and a zero
        // fill becomes a hole, as arcspill writes it.
        read_pac_entry(input.fd.get(), input.size, method, entry, out.data, 0);
    }
    out.damage = entry_problem_of(entry, out.data, method);
}

// The bytes before the fill of a streamed entry, decoded again a chunk at a time into put.
// The archive is read again: an archive that changed since the entry was measured gives
// other sizes, which fail the write.
OutputProducer streamed_bytes(const ArchiveInput& input, const PacEntry& entry, const DecodedEntry& decoded)
{
    return [&input, &entry, &decoded](const std::function<bool(const uint8_t*, size_t)>& put) {
        PacStreamResult r = stream_pac_entry(input.fd.get(), input.size, input.directory.header.method, entry, put);
        if (r.stopped) return false;
        if (r.sunk_size != decoded.streamed_size || r.fill_size != decoded.data.fill_size) {
            errno = EIO;
            return false;
        }
        return true;
    };
}

// A message about an entry or a NAME, the progress line taken off the screen first.
void report(Progress& progress, const std::string& name, const std::string& text)
{
    progress_clear(progress);
    io_printf(stderr, ARCPACK_NAME_PROBLEM, printable_name(name).c_str(), text.c_str());
}

// Fills above this size are checked against the free space before they are written.
constexpr uint64_t LARGE_FILL = uint64_t{1} << 20;

// A write that no later entry can do better: the disk is full (ENOSPC, EDQUOT), or nothing
// can be created in the folder at all (a read-only file system, a folder that grants no
// writing). The run stops with one line.
enum StopKind {
    STOP_NONE,
    STOP_NO_SPACE,   // outcome: what became of the file
    STOP_NO_CREATE,  // error: the system's refusal
};
struct SpaceFailure {
    StopKind kind = STOP_NONE;
    const char* outcome = "";  // "removed", "left as it was", ...
    int error = 0;
};

// Whether a failure to create an output means that nothing can be created in the folder: a
// read-only file system, or a refusal that the folder itself gives (not one of its folders).
bool no_file_can_be_created(const OutputFolder& folder, const OutputResult& result)
{
    if (result.step != OUTPUT_STEP_FOLDER && result.step != OUTPUT_STEP_OPEN) return false;
    if (result.error == EROFS) return true;
    return !result.existed && (result.error == EACCES || result.error == EPERM) && !io_may_create_in(folder.path);
}

// What a file is after a write of it failed for lack of room.
const char* outcome_after_no_space(const OutputResult& result)
{
    if (!result.left_as_before) return "may be incomplete";
    if (result.existed) return "left as it was";
    if (result.step == OUTPUT_STEP_FOLDER || result.step == OUTPUT_STEP_OPEN) return "not written";
    return "removed";
}

// Writes one decoded entry; false (after its message) when it could not be written. A write
// that fails for lack of room, or finds that nothing can be created in the folder, prints
// nothing here and fills space: the run stops with one line.
bool write_decoded(Progress& progress, const OutputFolder& folder, const std::string& path, const DecodedEntry& entry,
                   const OutputProducer& streamed, const OutputOptions& options, SpaceFailure& space)
{
    OutputContent content;
    content.data = entry.data.bytes.data();
    content.size = entry.streamed ? entry.streamed_size : entry.data.bytes.size();
    content.fill_size = entry.data.fill_size;
    content.fill_byte = entry.data.fill_byte;
    content.produce = streamed;
    // A fill of another byte than zero is written as data (a zero fill is a hole): one that
    // cannot fit is refused before a byte of it is written, not found out gigabytes later.
    const uint64_t needed = content.size + content.fill_size;
    uint64_t free_bytes = 0;
    if (content.fill_byte != 0 && needed > LARGE_FILL && io_free_space(folder.path, free_bytes) &&
        needed > free_bytes) {
        report(progress, path,
               "needs " + std::to_string(needed) + " bytes, " + std::to_string(free_bytes) + " free (not written)");
        return false;
    }
    OutputResult result = write_output_file_in(folder, path, content, options);
    switch (result.status) {
    case OUTPUT_DONE:
        return true;
    case OUTPUT_REFUSED:
        report(progress, path,
               result.refusal == OUTPUT_REFUSAL_PROTECTED
                   ? "would overwrite the archive itself (not written)"
                   : std::string(output_refusal_text(result.refusal)) + " (not written)");
        return false;
    case OUTPUT_FAILED:
        if (io_no_space(result.error)) {
            space.kind = STOP_NO_SPACE;
            space.outcome = outcome_after_no_space(result);
            return false;
        }
        if (no_file_can_be_created(folder, result)) {
            space.kind = STOP_NO_CREATE;
            space.error = result.error;
            return false;
        }
        report(progress, path,
               std::string("cannot ") + output_step_text(result.step) + " (" + strerror(result.error) + ")" +
                   (result.left_as_before ? "" : "; the file may be incomplete"));
        return false;
    }
    return false;
}

// Fills go to standard output through a buffer of this size.
constexpr size_t FILL_CHUNK = size_t{1} << 16;

// Writes one decoded entry's bytes, its fill included, to standard output; false (after the
// message) when a write fails.
bool write_to_stdout(Progress& progress, const DecodedEntry& entry, const OutputProducer& streamed)
{
    bool written = streamed
                       ? streamed([](const uint8_t* data, size_t size) { return io_write(STDOUT_FILENO, data, size); })
                       : io_write(STDOUT_FILENO, entry.data.bytes.data(), entry.data.bytes.size());
    const std::vector<uint8_t> fill(static_cast<size_t>(std::min<uint64_t>(entry.data.fill_size, FILL_CHUNK)),
                                    entry.data.fill_byte);
    for (uint64_t left = entry.data.fill_size; written && left > 0;) {
        const size_t part = static_cast<size_t>(std::min<uint64_t>(left, fill.size()));
        written = io_write(STDOUT_FILENO, fill.data(), part);
        left -= part;
    }
    if (written) return true;
    progress_clear(progress);
    io_printf(stderr, ARCPACK_STDOUT_FAILED, strerror(errno));
    return false;
}

// The run, on the calling thread: jobs made in directory order, one per chosen entry, and
// committed in that order, so that files, messages and progress come as from one thread. A
// worker only reads the archive (positioned reads) and decodes into its job's own entry.
// While extract writes a file it created, an interrupt removes it and names it in one line
// (interrupt_cleanup.h): its removal is armed as the file is made, and disarmed once it is
// whole or removed. A file replaced in place needs none: it is all old or all new
// (output_file.h holds the signals back while it changes).
struct NewFileRemoval {
    std::string line;  // the line for the file about to be written
    std::optional<InterruptGuard> guard;
    OutputCreateWatch watch;
    NewFileRemoval()
    {
        watch.before_create = [this] { guard.emplace(); };
        watch.created = [this](const OutputPlace* place) {
            // A name too long for the handler's buffer is written all the same, unarmed.
            if (place != nullptr) (void)arm_interrupt_removal(*place, line);
            guard.reset();
            return true;
        };
        watch.done = [] {
            InterruptGuard held;
            disarm_interrupt_cleanup();
        };
    }
    NewFileRemoval(const NewFileRemoval&) = delete;
    NewFileRemoval& operator=(const NewFileRemoval&) = delete;
};

struct ExtractRun {
    const ExtractRequest& request;
    const ArchiveInput& input;
    const NameConverter& names;
    const std::vector<std::string>& paths;
    const std::vector<bool>& chosen;
    const std::vector<std::string>& refusals;  // why an entry's name cannot be written, "" when it can
    const OutputOptions& options;
    const OutputFolder& folder;  // DIR, opened once: every entry is resolved beneath it
    NewFileRemoval& removal;     // OutputOptions::watch of options
    Progress& progress;          // the run's progress line, taken off the screen before every message
    uint64_t total = 0;          // the entries to write
    size_t next = 0;             // the next entry to look at for a job
    uint64_t committed = 0;      // entries handled so far, the one being committed included
    bool stopped = false;        // the disk is full, or nothing can be created: no other entry is made or written
    int status = 0;
};

// OUT/NAME, as the lines that end a run name a file: the folder written beneath and the path.
std::string shown_output(const ExtractRun& run, const std::string& path)
{
    std::string where = run.request.folder;
    if (where.back() != '/' && !(HOST_BACKSLASH_SEPARATES && where.back() == '\\')) where += '/';
    where += path;
    return printable_name(where);
}

// The one line of a run stopped by a full disk: "arcpack: disk full after N of M entries;
// OUT/NAME removed" (or "left as it was", ...), OUT being the folder written beneath; or by
// a folder where nothing can be created: "arcpack: nothing can be created in OUT (error);
// stopped after N of M entries".
void report_stop(const ExtractRun& run, const std::string& path, const SpaceFailure& space)
{
    progress_clear(run.progress);
    const auto done = static_cast<unsigned long long>(run.committed - 1);
    const auto total = static_cast<unsigned long long>(run.total);
    if (space.kind == STOP_NO_CREATE) {
        io_printf(stderr, EXTRACT_NOTHING_CREATED, printable_name(run.request.folder).c_str(), strerror(space.error),
                  done, total);
        return;
    }
    io_printf(stderr, EXTRACT_DISK_FULL, done, total, shown_output(run, path).c_str(), space.outcome);
}

// The line an interrupt prints once it has removed the file of path: "arcpack: interrupted
// after N of M entries; OUT/NAME removed", after the erase of a progress line on the screen.
std::string interrupt_line(const ExtractRun& run, const std::string& path)
{
    const std::string shown = shown_output(run, path);
    std::vector<char> line(shown.size() + 128);
    snprintf(line.data(), line.size(), EXTRACT_INTERRUPTED, static_cast<unsigned long long>(run.committed - 1),
             static_cast<unsigned long long>(run.total), shown.c_str());
    return std::string(run.progress.on_screen ? "\r\x1b[K" : "") + line.data();
}

// Reports entry i or writes it, in its turn.
bool commit_extract(ExtractRun& run, size_t i, const DecodedEntry& decoded)
{
    const PacEntry& entry = run.input.directory.entries[i];
    ++run.committed;
    progress_advance(run.progress, 1, entry.unpacked_size);
    if (!run.refusals[i].empty()) {
        report(run.progress, message_name_of_entry(run.names, pac_entry_name(entry)),
               run.refusals[i] + " (not written)");
        run.status = 1;
        return true;
    }
    if (!decoded.damage.empty()) {
        const uint64_t file_size =
            (decoded.streamed ? decoded.streamed_size : decoded.data.bytes.size()) + decoded.data.fill_size;
        report(run.progress, run.paths[i],
               decoded.damage + " (" +
                   damage_outcome(entry, decoded.data, run.input.directory.header.method, file_size) + ")");
        run.status = 1;
        if (decoded.data.status == PAC_ENTRY_TOO_LARGE) return true;
    }
    const OutputProducer streamed = decoded.streamed ? streamed_bytes(run.input, entry, decoded) : OutputProducer();
    if (run.request.to_stdout) {
        if (write_to_stdout(run.progress, decoded, streamed)) return true;
        run.status = 1;
        return false;
    }
    SpaceFailure space;
    run.removal.line = interrupt_line(run, run.paths[i]);
    if (!write_decoded(run.progress, run.folder, run.paths[i], decoded, streamed, run.options, space)) run.status = 1;
    if (space.kind != STOP_NONE) {
        report_stop(run, run.paths[i], space);
        run.stopped = true;
        return false;
    }
    return true;
}

// The job of the next chosen entry (an entry of stored size 0 holds no file, as arcspill
// skips it): decoded on a worker unless its name is refused.
bool make_extract_job(ExtractRun& run, PoolJob& job)
{
    const std::vector<PacEntry>& entries = run.input.directory.entries;
    if (run.stopped) return false;
    while (run.next < entries.size() && (!run.chosen[run.next] || entries[run.next].stored_size == 0)) ++run.next;
    if (run.next == entries.size()) return false;
    const size_t i = run.next++;
    auto decoded = std::make_shared<DecodedEntry>();
    if (run.refusals[i].empty()) {
        const uint64_t weight = extract_job_weight(entries[i], run.input.size);
        const uint64_t stream_above = run.request.stream_above;
        // A streamed entry holds its chunks only, measured and written alike.
        job.weight = weight > stream_above ? PAC_STREAM_MEMORY : weight;
        job.compute = [&input = run.input, &entry = entries[i], decoded, stream_above] {
            decode_for_extract(input, entry, stream_above, *decoded);
        };
    } else {
        job.compute = [] {};
    }
    job.commit = [&run, i, decoded] { return commit_extract(run, i, *decoded); };
    job.out_of_memory = [&run, i] {
        progress_advance(run.progress, 1, run.input.directory.entries[i].unpacked_size);
        report(run.progress, run.paths[i], "not enough memory to decode it (not written)");
        run.status = 1;
        return false;
    };
    return true;
}

}  // namespace

uint64_t extract_job_weight(const PacEntry& entry, uint64_t archive_size)
{
    const uint64_t read = entry.stored_size > archive_size ? 0 : entry.stored_size;
    return read + entry.unpacked_size;
}

bool extract_path(const NameConverter& names, const std::string& entry_name, std::string& path, std::string& why)
{
    return output_path_of_entry(names, entry_name, false, path, why);
}

void plan_extract_paths(const NameConverter& names, const std::vector<PacEntry>& entries,
                        const std::vector<bool>& chosen, bool flat, std::vector<std::string>& paths,
                        std::vector<std::string>& refusals)
{
    paths.assign(entries.size(), "");
    refusals.assign(entries.size(), "");
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!output_path_of_entry(names, pac_entry_name(entries[i]), flat, paths[i], refusals[i]) &&
            refusals[i].empty())
            refusals[i] = "cannot be written";
    }
    // Where the file system folds case, two names that differ only in case are one file: the
    // later entry would overwrite the earlier one's file. (The same name twice is the archive's
    // own choice, and the later entry wins, as with arcspill.)
    if (!HOST_FOLDS_CASE) return;
    std::unordered_map<std::string, size_t> first_of_folded;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!chosen[i] || entries[i].stored_size == 0 || !refusals[i].empty()) continue;
        auto [at, fresh] = first_of_folded.emplace(case_folded_path(paths[i], names.charset), i);
        if (!fresh && paths[at->second] != paths[i])
            refusals[i] =
                "differs only in case from " + printable_name(paths[at->second]) + ", one file on this file system";
    }
}

int pack_extract(const ExtractRequest& request)
{
    Progress progress;
    ArchiveInput input;
    if (!open_archive_input(request.archive, input)) return 1;
    NameConverter names;
    if (!open_name_converter(names, request.names)) return 1;
    const std::vector<PacEntry>& entries = input.directory.entries;
    int status = 0;

    // The entries to write, with their paths; why a name cannot be written is found here and
    // reported in the entry's turn.
    std::vector<bool> chosen(entries.size(), request.wanted.empty());
    if (!request.wanted.empty()) {
        EntryIndex index;
        build_entry_index(names, entries, index);
        for (const std::string& wanted : request.wanted) {
            const std::vector<size_t> found = entries_selected(index, wanted, names.charset);
            if (found.empty()) {
                report(progress, wanted, "not in " + printable_name(request.archive));
                status = 1;
            }
            for (size_t i : found) chosen[i] = true;
        }
    }
    std::vector<std::string> paths(entries.size());
    std::vector<std::string> refusals(entries.size());
    if (request.to_stdout) {
        for (size_t i = 0; i < entries.size(); ++i)
            paths[i] = message_name_of_entry(names, pac_entry_name(entries[i]));  // for its messages
    } else {
        plan_extract_paths(names, entries, chosen, request.flat, paths, refusals);
    }

    std::string why;
    if (request.to_stdout) {
        if (!io_binary_mode(STDOUT_FILENO)) {
            io_printf(stderr, EXTRACT_STDOUT_NOT_BINARY, strerror(errno));
            return 1;
        }
    } else if (!make_folders(request.folder, why)) {
        io_printf(stderr, EXTRACT_FOLDER_NOT_MADE, why.c_str());
        return 1;
    }
    OutputFolder folder;
    OutputResult opened;
    if (!request.to_stdout) opened = open_output_folder(request.folder, folder);
    if (!request.to_stdout && opened.status != OUTPUT_DONE) {
        io_printf(stderr, EXTRACT_FOLDER_UNUSABLE, printable_name(request.folder).c_str(), strerror(opened.error));
        return 1;
    }
    FileIdentity archive;
    const bool archive_known = io_identity(input.fd.get(), archive);
    OutputOptions options;
    options.mode = 0666;  // the umask applies, as with other extractors
    options.create_folders = !request.flat;
    // A hard link or a FIFO where an output goes gets a new file of its own: nothing outside
    // the folder changes through it, and no run hangs on a pipe.
    options.shared = OUTPUT_SHARED_REPLACE;
    options.protect = archive_known;
    options.protect_device = archive.volume;
    options.protect_inode = archive.file;

    // An entry of stored size 0 holds no file, as arcspill skips it.
    uint64_t total_entries = 0, total_bytes = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!chosen[i] || entries[i].stored_size == 0) continue;
        ++total_entries;
        total_bytes += entries[i].unpacked_size;
    }
    progress_start(progress, "extracted", total_entries, total_bytes, request.quiet, 2, "written");
    NewFileRemoval removal;
    options.watch = &removal.watch;
    ExtractRun run{request, input, names, paths, chosen, refusals, options, folder, removal, progress, total_entries};
    run_in_order(command_pool_limits(request.threads), [&run](PoolJob& job) { return make_extract_job(run, job); });
    if (run.status != 0) status = run.status;
    progress_clear(progress);
    return status;
}
