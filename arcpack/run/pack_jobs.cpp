#include "pack_jobs.h"

#include <algorithm>
#include <cstring>

#include "pack_input.h"

namespace {

// A zlib-or-stored entry whose stream comes out no smaller than its file is the file's bytes,
// copied from the file through a buffer of this size.
constexpr size_t AS_IS_CHUNK = size_t{4} << 20;

// What a job hands to its commit: a whole entry's stored bytes or one piece's items or
// deflate bytes, or why the file could not be packed.
struct JobResult {
    std::vector<uint8_t> stored;
    PacPiece piece;
    std::string why;
};

bool file_failed(PackJobs& jobs, const std::string& file, const std::string& why)
{
    jobs.failure.name = file;
    jobs.failure.why = why;
    return false;
}

// A job that ran out of memory reading and encoding bytes of file: the file is named.
std::function<bool()> out_of_memory(PackJobs& jobs, const std::string& file, uint64_t bytes)
{
    return [&jobs, file, bytes] {
        return file_failed(jobs, file, "not enough memory to pack " + std::to_string(bytes) + " bytes of it");
    };
}

bool commit_whole(PackJobs& jobs, const PackTarget& target, uint64_t size, const JobResult& result)
{
    if (!result.why.empty()) return file_failed(jobs, target.file, result.why);
    std::string why;
    if (!place_pack_entry(target, jobs.offset, size, result.stored.size(), why))
        return file_failed(jobs, target.file, why);
    if (!write_archive_output(jobs.out, jobs.offset, result.stored.data(), result.stored.size(), jobs.failure.message))
        return false;
    jobs.offset += result.stored.size();
    progress_advance(jobs.progress, 1, size);
    return true;
}

// Writes the settled bytes of the entry being joined after those written before.
bool write_settled(PackJobs& jobs, const PackTarget& target, uint64_t size, const std::vector<uint8_t>& settled)
{
    std::string why;
    // The entry so far must fit the 32-bit fields before any more of it is written.
    if (!place_pack_entry(target, jobs.offset, size, jobs.written + settled.size(), why))
        return file_failed(jobs, target.file, why);
    if (!write_archive_output(jobs.out, jobs.offset + jobs.written, settled.data(), settled.size(),
                              jobs.failure.message))
        return false;
    jobs.written += settled.size();
    return true;
}

// The file's own bytes as the entry (zlib-or-stored), read again from the file, over whatever
// of its stream was written before the stream was found to be no smaller.
bool write_as_is(PackJobs& jobs, const PackTarget& target, const PackFile& file)
{
    std::string why;
    if (!place_pack_entry(target, jobs.offset, file.size, file.size, why)) return file_failed(jobs, target.file, why);
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(file.size, AS_IS_CHUNK)));
    for (uint64_t done = 0; done < file.size;) {
        const size_t part = static_cast<size_t>(std::min<uint64_t>(buffer.size(), file.size - done));
        size_t got = 0;
        const bool read_ok = io_pread(file.fd.get(), buffer.data(), part, done, got);
        if (!read_as_expected(read_ok, got, part, why)) return file_failed(jobs, target.file, why);
        if (!write_archive_output(jobs.out, jobs.offset + done, buffer.data(), part, jobs.failure.message))
            return false;
        done += part;
    }
    jobs.written = file.size;
    return true;
}

bool commit_piece(PackJobs& jobs, const PackTarget& target, const std::shared_ptr<PackFile>& file, uint64_t size,
                  uint64_t piece_bytes, bool last, const JobResult& result)
{
    if (!result.why.empty()) return file_failed(jobs, target.file, result.why);
    const PacMethodEncoder& encoder = pac_method_encoder(jobs.method);
    std::vector<uint8_t> settled;
    encoder.join_piece(jobs.join, jobs.zlib_level, result.piece, piece_bytes, last, settled);
    // Once the stream is as long as the file it can only end no smaller: nothing more of it is
    // written, and the file's bytes take its place.
    if (encoder.as_is_unless_smaller && jobs.written + settled.size() >= size) jobs.stored_instead = true;
    if (!jobs.stored_instead && !write_settled(jobs, target, size, settled)) return false;
    if (last && jobs.stored_instead && !write_as_is(jobs, target, *file)) return false;
    progress_advance(jobs.progress, last ? 1 : 0, piece_bytes);
    if (last) {
        jobs.offset += jobs.written;
        jobs.written = 0;
        jobs.join = PacPieceJoin{};
        jobs.stored_instead = false;
    }
    return true;
}

}  // namespace

bool place_pack_entry(const PackTarget& target, uint64_t offset, uint64_t unpacked_size, uint64_t stored_size,
                      std::string& why)
{
    PacEntry made;
    if (!make_pac_entry(target.keep_name ? std::string() : target.name, offset, unpacked_size, stored_size, made, why))
        return false;
    if (target.keep_name) memcpy(made.name, target.entry->name, sizeof made.name);
    *target.entry = made;
    return true;
}

bool pack_pieces_pending(const PackJobs& jobs) { return jobs.next_piece < jobs.pieces; }

// The next piece of the large entry being made: its bytes and those its encoding reads around
// them are read by the job itself, so one large file keeps every worker busy with little in
// memory.
void make_piece_job(PackJobs& jobs, PoolJob& job)
{
    const PackTarget target = jobs.piece_target;
    std::shared_ptr<PackFile> file = jobs.piece_file;
    const uint64_t size = file->size;
    const uint64_t index = jobs.next_piece++;
    const bool last = jobs.next_piece == jobs.pieces;
    if (last) jobs.piece_file.reset();
    auto result = std::make_shared<JobResult>();
    const PacMethodEncoder& encoder = pac_method_encoder(jobs.method);
    const PacPieceRange range = encoder.piece_range(size, index);
    const uint64_t piece_bytes = range.end - range.begin;
    job.weight = range.read_end - range.read_begin;
    job.compute = [file, range, result, &encoder, level = jobs.zlib_level] {
        std::vector<uint8_t> bytes;
        if (read_pac_piece(file->fd.get(), file->size, range, bytes, result->why))
            encoder.encode_piece(bytes.data(), range, level, result->piece, result->why);
    };
    // The last piece's commit may read the file again (zlib-or-stored).
    std::shared_ptr<PackFile> kept = last ? file : nullptr;
    job.commit = [&jobs, target, kept, size, piece_bytes, last, result] {
        return commit_piece(jobs, target, kept, size, piece_bytes, last, *result);
    };
    job.out_of_memory = out_of_memory(jobs, target.file, job.weight);
}

void make_file_job(PackJobs& jobs, const PackTarget& target, std::shared_ptr<PackFile> file, PoolJob& job)
{
    const uint64_t size = file->size;
    const uint64_t pieces = pac_method_encoder(jobs.method).piece_count(size);
    if (pieces > 1) {
        jobs.piece_target = target;
        jobs.piece_file = file;
        jobs.next_piece = 0;
        jobs.pieces = pieces;
        make_piece_job(jobs, job);
        return;
    }
    auto result = std::make_shared<JobResult>();
    job.weight = size;
    job.compute = [file, result, method = jobs.method, level = jobs.zlib_level] {
        std::vector<uint8_t> data(static_cast<size_t>(file->size));
        if (!read_input(file->fd.get(), data, result->why)) return;
        file->fd.reset();
        encode_pac_entry(method, data.data(), data.size(), result->stored, result->why, level);
    };
    job.commit = [&jobs, target, size, result] { return commit_whole(jobs, target, size, *result); };
    job.out_of_memory = out_of_memory(jobs, target.file, size);
}

void make_failed_job(PackJobs& jobs, const std::string& file, const std::string& why, PoolJob& job)
{
    job.compute = [] {};
    job.commit = [&jobs, file, why] { return file_failed(jobs, file, why); };
}

bool write_pac_directory(PackJobs& jobs, const PacWriteOptions& options, const std::vector<PacEntry>& entries)
{
    if (options.packed_directory) {
        std::vector<uint8_t> tail = pac_tail(options, entries);
        return write_archive_output(jobs.out, jobs.offset, tail.data(), tail.size(), jobs.failure.message);
    }
    std::vector<uint8_t> directory = pac_directory_bytes(entries);
    return write_archive_output(jobs.out, PAC_HEADER_SIZE, directory.data(), directory.size(), jobs.failure.message);
}
