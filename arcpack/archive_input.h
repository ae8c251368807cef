// Opening an archive for list and verify and reading its directory.
#pragma once

#include <string>

#include "io_primitives.h"
#include "pac_reader.h"

struct ArchiveInput {
    UniqueFd fd;
    uint64_t size = 0;
    PacDirectory directory;
};

// Opens the archive and reads its header and directory. On failure prints one line on
// standard error ("arcpack: NAME: reason") and returns false.
bool open_archive_input(const std::string& name, ArchiveInput& input);
