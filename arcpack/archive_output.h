// The archive being written: a temporary file beside the target, renamed over the target only
// once it is complete and on disk. Until then the target is untouched. Every step returns
// whether it succeeded; a failed step, and an ArchiveOutput that goes out of scope before it
// was committed, remove the temporary file; so does SIGINT, SIGTERM or SIGHUP, after which
// the program ends as the signal would end it (interrupt_cleanup.h).
#pragma once

#include <cstddef>
#include <cstdint>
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
