#include "pack_create.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "archive_output.h"
#include "console_text.h"
#include "create_request.h"
#include "entry_names.h"
#include "arcpack_support.h"
#include "io_primitives.h"
#include "platform.h"
#include "pack_jobs.h"
#include "progress.h"
#include "work_pool.h"
#include "printable_name.h"
#include "command_messages.h"
#include "pac_methods.h"

namespace {

// The archive as it stands before the run (when it exists): a file that is the same file (by
// device and inode, whatever name or link leads to it) is refused, so an archive never takes
// in its own old self.
struct ArchiveIdentity {
    bool exists = false;
    FileIdentity id;
};

ArchiveIdentity identity_of(const std::string& archive)
{
    ArchiveIdentity id;
    id.exists = io_name_identity(archive, id.id);
    return id;
}

bool open_input(const std::string& name, const ArchiveIdentity& archive, UniqueFd& fd, uint64_t& size, std::string& why)
{
    return open_pack_input(name, archive.exists, archive.id.volume, archive.id.file, fd, size, why);
}

// Whether source i is an entry of ORIGINAL kept as it was, with no FILE.
bool kept_entry(const CreateRequest& request, size_t i) { return i < request.kept.size() && request.kept[i]; }

// Also adds up the files' sizes, for the progress line.
bool check_inputs(const CreateRequest& request, const ArchiveIdentity& archive, uint64_t& total_bytes)
{
    total_bytes = 0;
    NameConverter names;
    if (!open_name_converter(names, request.names)) return false;
    bool sound = true;
    if (request.sources.size() > PAC_MAX_ENTRIES) {
        io_printf(stderr, CREATE_TOO_MANY_FILES, request.sources.size(), PAC_MAX_ENTRIES);
        return false;
    }
    FileRefusals refusals;
    for (size_t i = 0; i < request.sources.size(); ++i) {
        if (kept_entry(request, i)) continue;
        const PackSource& source = request.sources[i];
        std::string why = entry_refusal_of_file(names, source.file, source.name);
        const bool leaves = !why.empty() && pac_name_escapes(source.name, 0);
        UniqueFd fd;
        uint64_t size = 0;
        if (why.empty() && open_input(source.path, archive, fd, size, why)) total_bytes += size;
        if (!why.empty()) {
            report_file_refusal(refusals, source.file, why, leaves);
            sound = false;
        }
    }
    finish_file_refusals(refusals);
    return sound;
}

// The run, on the calling thread: making jobs in entry order, and committing them in the
// same order. A worker sees only what its job's compute captured.
struct CreateRun {
    CreateRun(const CreateRequest& r, const ArchiveIdentity& a, ArchiveOutput& o, ArchiveWriteFailure& f)
        : request(r), archive(a), jobs(o, f, progress, r.options.method, r.options.zlib_level)
    {}
    const CreateRequest& request;
    const ArchiveIdentity& archive;
    Progress progress;
    PackJobs jobs;
    std::vector<PacEntry> entries;
    uint64_t planned = 0;  // stored methods: where the next entry made will go
    size_t next_entry = 0;
};

// The next job in entry order: a whole entry, or a piece of a large LZSS or zlib entry.
bool make_job(CreateRun& run, PoolJob& job)
{
    if (pack_pieces_pending(run.jobs)) {
        make_piece_job(run.jobs, job);
        return true;
    }
    if (run.next_entry == run.request.sources.size()) return false;
    const size_t i = run.next_entry++;
    const PackSource& source = run.request.sources[i];
    if (kept_entry(run.request, i)) {
        // No stored byte: the entry gets the place the next one's bytes would have.
        job.compute = [] {};
        job.commit = [&run, i] {
            PacEntry& e = run.entries[i];
            e = *run.request.kept[i];
            PackTarget target{run.request.sources[i].file, "", &e, true};
            if (!place_pack_entry(target, run.jobs.offset, e.unpacked_size, 0, run.jobs.failure.why)) {
                run.jobs.failure.name = target.file;
                return false;
            }
            progress_advance(run.progress, 1, 0);
            return true;
        };
        return true;
    }
    const PacWriteOptions& options = run.request.options;
    auto file = std::make_shared<PackFile>();
    std::string why;
    if (!open_input(source.path, run.archive, file->fd, file->size, why)) {
        make_failed_job(run.jobs, source.file, why, job);
        return true;
    }
    const uint64_t size = file->size;
    // Stored entries keep their size, and every entry is stored: where each goes is known as
    // it is made, and a file that cannot fit is refused before it is read.
    const bool kept_as_is = pac_method_stores(options.method);
    PacEntry unused;
    if (kept_as_is) {
        if (!make_pac_entry(source.name, run.planned, size, size, unused, why)) {
            make_failed_job(run.jobs, source.file, why, job);
            return true;
        }
        run.planned += std::max<uint64_t>(size, 1);
    }
    make_file_job(run.jobs, PackTarget{source.file, source.name, &run.entries[i], false}, file, job);
    return true;
}

// Writes the whole archive into the temporary file: the files are read and encoded on the
// worker threads, and written in order by this one.
bool write_archive(ArchiveOutput& out, const CreateRequest& request, const ArchiveIdentity& archive,
                   uint64_t total_bytes, ArchiveWriteFailure& failure)
{
    const PacWriteOptions& options = request.options;
    std::vector<uint8_t> head = pac_head(options, static_cast<uint32_t>(request.sources.size()));
    if (!write_archive_output(out, 0, head.data(), head.size(), failure.message)) return false;
    CreateRun run(request, archive, out, failure);
    run.entries.resize(request.sources.size());
    run.jobs.offset = run.planned = head.size();
    progress_start(run.progress, "packed", request.sources.size(), total_bytes, request.quiet);
    bool packed =
        run_in_order(command_pool_limits(request.threads), [&run](PoolJob& job) { return make_job(run, job); });
    progress_clear(run.progress);
    if (!packed) return false;
    return write_pac_directory(run.jobs, options, run.entries);
}

}  // namespace

int pack_create(const CreateRequest& request)
{
    // Held from the look at the old archive to the rename of the new one.
    ArchiveLock lock;
    std::string message;
    if (!lock_archive(request.archive, request.wait, lock, message)) {
        io_printf(stderr, "%s\n", message.c_str());
        return 1;
    }
    std::vector<std::string> files;
    for (size_t i = 0; i < request.sources.size(); ++i)
        if (!kept_entry(request, i)) files.push_back(request.sources[i].path);
    if (!archive_may_be_replaced(request.archive, request.force, files)) return 1;
    const ArchiveIdentity archive = identity_of(request.archive);
    uint64_t total_bytes = 0;
    if (!check_inputs(request, archive, total_bytes)) {
        io_printf(stderr, CREATE_NOT_WRITTEN, printable_name(request.archive).c_str());
        return 1;
    }
    if (!archive_links_allow(lock, request.archive, request.force, message)) {
        io_printf(stderr, "%s\n", message.c_str());
        return 1;
    }
    ArchiveWriteFailure failure;
    auto write = [&](ArchiveOutput& out, ArchiveWriteFailure& failed) {
        return write_archive(out, request, archive, total_bytes, failed);
    };
    if (!write_locked_archive(lock, write, {}, failure, [&] { report_written_on_interrupt(request.archive); })) {
        report_archive_failure(request.archive, failure, "not written", false);
        return 1;
    }
    return 0;
}
