// The jobs that read and encode files into an archive's entries on the worker pool
// (work_pool.h), shared by create and update: a job is one whole entry, or one piece of a large
// entry as its method's plan cuts it (pac_encoding.h), which reads its own bytes with positional
// reads, so that a single large file keeps every worker busy. Their commits, on the calling
// thread in entry order, join the pieces and write every settled byte into the temporary
// archive at once; so the archive is the same for every thread count.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "archive_output.h"
#include "io_primitives.h"
#include "pac_encoding.h"
#include "pac_writer.h"
#include "progress.h"
#include "work_pool.h"

// A file being packed: opened on the calling thread when its first job is made, read by its
// jobs on the workers, closed when the last of them is gone.
struct PackFile {
    UniqueFd fd;
    uint64_t size = 0;
};

// Where a file's entry goes: the name reported when it fails (the FILE as given), and the
// directory entry its commit fills in: named `name`, or, with keep_name, keeping the name field
// that entry holds already (update's replaced entries keep their own name bytes).
struct PackTarget {
    std::string file;
    std::string name;
    PacEntry* entry = nullptr;
    bool keep_name = false;
};

// The encoding of file entries in a run, on the calling thread: where the next committed
// entry's stored bytes go, and the pieces of the large entry being made and committed.
struct PackJobs {
    PackJobs(ArchiveOutput& o, ArchiveWriteFailure& f, Progress& p, PacMethod m, int level)
        : out(o), failure(f), progress(p), method(m), zlib_level(level)
    {}
    ArchiveOutput& out;
    ArchiveWriteFailure& failure;
    Progress& progress;
    PacMethod method;
    int zlib_level;
    uint64_t offset = 0;  // where the next committed entry's stored bytes go
    // Making: the pieces of a large entry still to be made.
    PackTarget piece_target;
    std::shared_ptr<PackFile> piece_file;
    uint64_t next_piece = 0, pieces = 0;
    // Committing the pieces of an entry: the stream joined so far and its bytes written.
    PacPieceJoin join;
    uint64_t written = 0;
    bool stored_instead = false;  // zlib-or-stored: the stream is not smaller than the file
};

// Whether pieces of a large entry are still to be made: make_piece_job makes the next.
bool pack_pieces_pending(const PackJobs& jobs);
void make_piece_job(PackJobs& jobs, PoolJob& job);

// The first job of the file entry `target` (its file open): the whole entry, or the first
// piece of an entry that its method makes in pieces.
void make_file_job(PackJobs& jobs, const PackTarget& target, std::shared_ptr<PackFile> file, PoolJob& job);

// A job whose commit reports, in its turn, why file cannot be packed.
void make_failed_job(PackJobs& jobs, const std::string& file, const std::string& why, PoolJob& job);

// Writes the directory of entries once every entry's stored bytes are in: Huffman-coded at the
// tail, behind the last stored bytes, or plain behind the header (options.packed_directory);
// false with the failure's message.
bool write_pac_directory(PackJobs& jobs, const PacWriteOptions& options, const std::vector<PacEntry>& entries);

// Fills target's entry for stored bytes at offset, through make_pac_entry (which checks that
// they fit the 32-bit fields); false with a reason.
bool place_pack_entry(const PackTarget& target, uint64_t offset, uint64_t unpacked_size, uint64_t stored_size,
                      std::string& why);
