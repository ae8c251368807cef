// The archive being written: a temporary file beside the target, renamed over the target only
// once it is complete and on disk. Until then the target is untouched. Every step returns
// whether it succeeded; a failed step, and an ArchiveOutput that goes out of scope before it
// was committed, remove the temporary file; so does a signal that stops the run (interrupt_cleanup.h), after which
// the program ends as the signal would end it (interrupt_cleanup.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "io_primitives.h"
#include "platform.h"

// The archive a run replaces, held from before it is read until its new form has taken its
// name: an exclusive lock on the file (so a second create or update of it waits, or with
// --no-wait fails, instead of one run's work being lost), the file a symbolic link leads to
// (written there, so the link stays a link), and what the new file keeps of the old one.
struct ArchiveLock {
    std::string target;  // the name written: the archive's, or the end of its symbolic links
    bool exists = false;
    UniqueFd fd;    // the locked file
    FileKeep keep;  // its mode, owner and group, for the new file
};

// Locks the archive named `archive` when it exists (waiting for another run that holds it, or
// with wait false failing at once). False with a line to print (no line break) when it is held
// and wait is false ("arcpack: ARCHIVE is being changed by another arcpack"), or when it cannot
// be opened or locked.
bool lock_archive(const std::string& archive, bool wait, ArchiveLock& lock, std::string& message);

// Whether the locked archive may be replaced by a new file: not when other hard links lead to
// it (the new file would split them: the other names keep the old archive) unless force. False
// with the line to print.
bool archive_links_allow(const ArchiveLock& lock, const std::string& archive, bool force, std::string& message);

struct ArchiveOutput {
    std::string target;     // the archive's name as given
    std::string temp_name;  // target + ".arcpack-XXXXXX"
    UniqueFd fd;
    int space_error = 0;  // ENOSPC or EDQUOT when a write, flush, close or rename failed for lack of room
    uint64_t unsent = 0;  // bytes written since the system was last asked to start writing them out

    ArchiveOutput() = default;
    ArchiveOutput(const ArchiveOutput&) = delete;
    ArchiveOutput& operator=(const ArchiveOutput&) = delete;
    ~ArchiveOutput();
};

// Creates the temporary file. Returns false with a message (no line break) when it cannot be
// created.
bool open_archive_output(ArchiveOutput& out, const std::string& target, std::string& message);

// Writes size bytes at offset of the temporary file. Returns false with the message
// "Could not write TEMP (system error)" (no line break) and removes the temporary file when
// the write fails. Every 64 MiB written the system is asked to start writing them to the disk
// (io_start_writeback), so that the flush before the rename has little left to wait for.
bool write_archive_output(ArchiveOutput& out, uint64_t offset, const void* data, size_t size, std::string& message);

// Flushes the temporary file to disk, closes it and renames it over the target. Returns false
// with a message, and removes the temporary file, when any step fails. A signal that arrives
// while the file takes the target's name ends the program right after; on_late_interrupt
// (when given) runs first, to say that the archive was written.
bool commit_archive_output(ArchiveOutput& out, std::string& message,
                           const std::function<void()>& on_late_interrupt = {});

// Copies length bytes at from_offset of the open file from to offset of the temporary file
// (io_copy_range: inside the kernel where the system can). A failed write is as
// write_archive_output's (IO_COPY_WRITE_FAILED, with message); a failed read of from returns
// IO_COPY_READ_FAILED (errno set) or IO_COPY_SOURCE_SHORT for the caller to report.
IoCopyOutcome copy_into_archive_output(ArchiveOutput& out, uint64_t offset, int from, uint64_t from_offset,
                                       uint64_t length, std::vector<uint8_t>& buffer, std::string& message);

// Closes and removes the temporary file (nothing when none is open).
void discard_archive_output(ArchiveOutput& out);

// Why writing a whole archive failed: a file or an entry that could not be packed (name and
// why), or a line to print as it stands (message): the temporary file could not be created
// ("arcpack: cannot create a temporary file ..."), written ("Could not write TEMP (...)", with
// during_write set) or committed ("arcpack: cannot rename ..."). space_error is ENOSPC or
// EDQUOT when the temporary file could not be written, flushed, closed or renamed for lack of
// room: the report then names the archive, not the temporary file, which is gone.
struct ArchiveWriteFailure {
    std::string name;
    std::string why;
    std::string message;
    bool during_write = false;
    int space_error = 0;
};

// The one sequence by which create and update write an archive: the temporary file is
// created, write puts every byte in it (returning false with failure.name and why, or with
// failure.message from write_archive_output), before_commit runs (update closes the old
// archive there: Windows renames nothing over an open file), and the file replaces target.
// False with failure when any step fails; the temporary file is then gone and target as it was.
bool write_archive_file(const std::string& target,
                        const std::function<bool(ArchiveOutput&, ArchiveWriteFailure&)>& write,
                        const std::function<void()>& before_commit, ArchiveWriteFailure& failure);

// write_archive_file over the locked archive: the new file goes to lock.target with the old
// file's mode (and owner and group where allowed). On Windows, which renames nothing over an
// open file, the lock goes just before the rename.
bool write_locked_archive(ArchiveLock& lock, const std::function<bool(ArchiveOutput&, ArchiveWriteFailure&)>& write,
                          const std::function<void()>& before_commit, ArchiveWriteFailure& failure,
                          const std::function<void()>& on_late_interrupt = {});
