// The archive being written: a temporary file beside the target, renamed over the target only
// once it is complete and on disk. Until then the target is untouched. Every step returns
// whether it succeeded; a failed step, and an ArchiveOutput that goes out of scope before it
// was committed, remove the temporary file; so does SIGINT, SIGTERM or SIGHUP, after which
// the program ends as the signal would end it (interrupt_cleanup.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "io_primitives.h"

struct ArchiveOutput {
    std::string target;     // the archive's name as given
    std::string temp_name;  // target + ".arcpack-XXXXXX"
    UniqueFd fd;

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
// the write fails.
bool write_archive_output(ArchiveOutput& out, uint64_t offset, const void* data, size_t size, std::string& message);

// Flushes the temporary file to disk, closes it and renames it over the target. Returns false
// with a message, and removes the temporary file, when any step fails.
bool commit_archive_output(ArchiveOutput& out, std::string& message);

// Closes and removes the temporary file (nothing when none is open).
void discard_archive_output(ArchiveOutput& out);

// Why writing a whole archive failed: a file or an entry that could not be packed (name and
// why), or a line to print as it stands (message): the temporary file could not be created
// ("arcpack: cannot create a temporary file ..."), written ("Could not write TEMP (...)", with
// during_write set) or committed ("arcpack: cannot rename ...").
struct ArchiveWriteFailure {
    std::string name;
    std::string why;
    std::string message;
    bool during_write = false;
};

// The one sequence by which create and update write an archive: the temporary file is
// created, write puts every byte in it (returning false with failure.name and why, or with
// failure.message from write_archive_output), before_commit runs (update closes the old
// archive there: Windows renames nothing over an open file), and the file replaces target.
// False with failure when any step fails; the temporary file is then gone and target as it was.
bool write_archive_file(const std::string& target,
                        const std::function<bool(ArchiveOutput&, ArchiveWriteFailure&)>& write,
                        const std::function<void()>& before_commit, ArchiveWriteFailure& failure);
