#include "pack_create.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "archive_output.h"
#include "create_request.h"
#include "entry_names.h"
#include "arcpack_support.h"
#include "io_primitives.h"
#include "platform.h"
#include "lzss_encode.h"
#include "progress.h"
#include "work_pool.h"
#include "printable_name.h"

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

// Also adds up the files' sizes, for the progress line.
bool check_inputs(const CreateRequest& request, const ArchiveIdentity& archive, uint64_t& total_bytes)
{
    total_bytes = 0;
    bool sound = true;
    if (request.sources.size() > PAC_MAX_ENTRIES) {
        fprintf(stderr, "arcpack: too many files (%zu; an archive holds at most %u)\n", request.sources.size(),
                PAC_MAX_ENTRIES);
        return false;
    }
    for (const PackSource& source : request.sources) {
        std::string why = entry_refusal_of_file(source.file, source.name);
        UniqueFd fd;
        uint64_t size = 0;
        if (why.empty() && open_input(source.path, archive, fd, size, why)) total_bytes += size;
        if (!why.empty()) {
            report_name_problem(source.file, why);
            sound = false;
        }
    }
    return sound;
}

// What a job hands to its commit: a whole entry's stored bytes or one LZSS piece's items, or
// why the file could not be packed.
struct JobResult {
    std::vector<uint8_t> stored;
    LzssPiece piece;
    std::string why;
};

// A file being packed: opened on the committing thread when its first job is made, read by its
// jobs on the workers, closed when the last of them is gone.
struct OpenFile {
    UniqueFd fd;
    uint64_t size = 0;
};

// The run, on the calling thread: making jobs in entry order, and committing them in the
// same order. A worker sees only what its job's compute captured.
struct CreateRun {
    CreateRun(const CreateRequest& r, const ArchiveIdentity& a, ArchiveOutput& o, ArchiveWriteFailure& f)
        : request(r), archive(a), out(o), failure(f)
    {}
    const CreateRequest& request;
    const ArchiveIdentity& archive;
    ArchiveOutput& out;
    ArchiveWriteFailure& failure;
    Progress progress;
    std::vector<PacEntry> entries;
    uint64_t offset = 0;   // where the next committed entry's stored bytes go
    uint64_t planned = 0;  // stored methods: where the next entry made will go
    // Making: the next entry, and the pieces of a large LZSS entry still to be made.
    size_t next_entry = 0;
    size_t piece_entry = 0;
    uint64_t next_piece = 0, pieces = 0;
    std::shared_ptr<OpenFile> piece_file;
    // Committing the pieces of an entry: the stream joined so far and its bytes written.
    LzssJoin join;
    uint64_t written = 0;
};

bool file_failed(CreateRun& run, size_t i, const std::string& why)
{
    run.failure.name = run.request.sources[i].file;
    run.failure.why = why;
    return false;
}

// A job that ran out of memory reading and encoding bytes of file i: the file is named.
bool out_of_memory(CreateRun& run, size_t i, uint64_t bytes)
{
    return file_failed(run, i, "not enough memory to pack " + std::to_string(bytes) + " bytes of it");
}

bool commit_entry(CreateRun& run, size_t i, uint64_t size, const JobResult& result)
{
    if (!result.why.empty()) return file_failed(run, i, result.why);
    std::string why;
    if (!make_pac_entry(run.request.sources[i].name, run.offset, size, result.stored.size(), run.entries[i], why))
        return file_failed(run, i, why);
    if (!write_archive_output(run.out, run.offset, result.stored.data(), result.stored.size(), run.failure.message))
        return false;
    run.offset += result.stored.size();
    progress_advance(run.progress, 1, size);
    return true;
}

bool commit_piece(CreateRun& run, size_t i, uint64_t size, const LzssPieceRange& range, bool last,
                  const JobResult& result)
{
    if (!result.why.empty()) return file_failed(run, i, result.why);
    lzss_join_piece(run.join, result.piece);
    std::vector<uint8_t> settled;
    lzss_join_take(run.join, settled, last);
    std::string why;
    // The entry so far must fit the 32-bit fields before any more of it is written.
    if (!make_pac_entry(run.request.sources[i].name, run.offset, size, run.written + settled.size(), run.entries[i],
                        why))
        return file_failed(run, i, why);
    if (!write_archive_output(run.out, run.offset + run.written, settled.data(), settled.size(), run.failure.message))
        return false;
    run.written += settled.size();
    progress_advance(run.progress, last ? 1 : 0, range.end - range.begin);
    if (last) {
        run.offset += run.written;
        run.written = 0;
        run.join = LzssJoin{};
    }
    return true;
}

// The next piece of the large LZSS entry being made: its bytes and the 4 KiB before it are
// read by the job itself, so one large file keeps every worker busy with little in memory.
void make_piece_job(CreateRun& run, PoolJob& job)
{
    const size_t i = run.piece_entry;
    std::shared_ptr<OpenFile> file = run.piece_file;
    const uint64_t size = file->size;
    const LzssPieceRange range = lzss_piece_range(size, run.next_piece++);
    const bool last = run.next_piece == run.pieces;
    if (last) run.piece_file.reset();
    auto result = std::make_shared<JobResult>();
    job.weight = range.read_end - range.read_begin;
    job.compute = [file, range, result] {
        std::vector<uint8_t> bytes;
        if (read_lzss_piece(file->fd.get(), file->size, range, bytes, result->why))
            result->piece = lzss_encode_piece(bytes.data(), range);
    };
    job.commit = [&run, i, size, range, last, result] { return commit_piece(run, i, size, range, last, *result); };
    job.out_of_memory = [&run, i, weight = job.weight] { return out_of_memory(run, i, weight); };
}

// A job whose commit reports why entry i cannot be packed, in its turn.
void make_failed_job(CreateRun& run, size_t i, const std::string& why, PoolJob& job)
{
    job.compute = [] {};
    job.commit = [&run, i, why] { return file_failed(run, i, why); };
}

// The next job in entry order: a whole entry, or the first piece of a large LZSS entry.
bool make_job(CreateRun& run, PoolJob& job)
{
    if (run.next_piece < run.pieces) {
        make_piece_job(run, job);
        return true;
    }
    if (run.next_entry == run.request.sources.size()) return false;
    const size_t i = run.next_entry++;
    const PackSource& source = run.request.sources[i];
    const PacWriteOptions& options = run.request.options;
    auto file = std::make_shared<OpenFile>();
    std::string why;
    if (!open_input(source.path, run.archive, file->fd, file->size, why)) {
        make_failed_job(run, i, why, job);
        return true;
    }
    const uint64_t size = file->size;
    // Stored entries keep their size, and every entry is stored: where each goes is known as
    // it is made, and a file that cannot fit is refused before it is read.
    const bool kept_as_is = options.method == PAC_METHOD_STORED || options.method > PAC_METHOD_ZLIB_OR_STORED;
    PacEntry unused;
    if (kept_as_is) {
        if (!make_pac_entry(source.name, run.planned, size, size, unused, why)) {
            make_failed_job(run, i, why, job);
            return true;
        }
        run.planned += std::max<uint64_t>(size, 1);
    }
    if (options.method == PAC_METHOD_LZSS && size > LZSS_PIECE_SIZE) {
        run.piece_entry = i;
        run.piece_file = file;
        run.next_piece = 0;
        run.pieces = lzss_piece_count(size);
        make_piece_job(run, job);
        return true;
    }
    auto result = std::make_shared<JobResult>();
    job.weight = size;
    job.compute = [file, result, method = options.method, level = options.zlib_level] {
        std::vector<uint8_t> data(static_cast<size_t>(file->size));
        if (!read_input(file->fd.get(), data, result->why)) return;
        file->fd.reset();
        encode_pac_entry(method, data.data(), data.size(), result->stored, result->why, level);
    };
    job.commit = [&run, i, size, result] { return commit_entry(run, i, size, *result); };
    job.out_of_memory = [&run, i, size] { return out_of_memory(run, i, size); };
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
    run.offset = run.planned = head.size();
    progress_start(run.progress, "packed", request.sources.size(), total_bytes, request.quiet);
    bool packed =
        run_in_order(command_pool_limits(request.threads), [&run](PoolJob& job) { return make_job(run, job); });
    progress_clear(run.progress);
    if (!packed) return false;
    if (options.packed_directory) {
        std::vector<uint8_t> tail = pac_tail(options, run.entries);
        return write_archive_output(out, run.offset, tail.data(), tail.size(), failure.message);
    }
    std::vector<uint8_t> directory = pac_directory_bytes(run.entries);
    return write_archive_output(out, PAC_HEADER_SIZE, directory.data(), directory.size(), failure.message);
}

}  // namespace

int pack_create(const CreateRequest& request)
{
    // Held from the look at the old archive to the rename of the new one.
    ArchiveLock lock;
    std::string message;
    if (!lock_archive(request.archive, request.wait, lock, message)) {
        fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
    if (!archive_may_be_replaced(request.archive, request.force)) return 1;
    const ArchiveIdentity archive = identity_of(request.archive);
    uint64_t total_bytes = 0;
    if (!check_inputs(request, archive, total_bytes)) {
        fprintf(stderr, "arcpack: %s not written\n", printable_name(request.archive).c_str());
        return 1;
    }
    if (!archive_links_allow(lock, request.archive, request.force, message)) {
        fprintf(stderr, "%s\n", message.c_str());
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
