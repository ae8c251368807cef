// The archive being written: a temporary file beside the target, renamed over the target only
// once it is complete and on disk. Until then the target is untouched; a failed run removes
// the temporary file, also when a write fails deep inside the file helpers (they end the
// program through fatal_exit, whose hook removes it first).
#pragma once

#include <string>

struct ArchiveOutput {
    std::string target;     // the archive's name as given
    std::string temp_name;  // target + ".arcpack-XXXXXX"
    int fd = -1;
};

// Creates the temporary file. Returns false with a message (no line break) when it cannot be
// created.
bool open_archive_output(ArchiveOutput& out, const std::string& target, std::string& message);

// Flushes the temporary file to disk, closes it and renames it over the target. Returns false
// with a message, and removes the temporary file, when any step fails.
bool commit_archive_output(ArchiveOutput& out, std::string& message);

// Closes and removes the temporary file (nothing when none is open).
void discard_archive_output(ArchiveOutput& out);
