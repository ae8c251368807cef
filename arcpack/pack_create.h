// arcpack create: one entry per file, in the order given, each name stored as given.
#pragma once

#include <string>
#include <vector>

#include "pac_writer.h"

struct CreateRequest {
    PacWriteOptions options;
    std::string archive;
    std::vector<std::string> files;
};

// Checks every file first (name, readable regular file, size) and writes nothing when one is
// refused. Then streams the files, one in memory at a time, into a temporary file that
// becomes the archive when complete. Returns the exit status: 0, or 1 after a message.
int pack_create(const CreateRequest& request);

// Reads exactly data.size() bytes, the file's size when it was opened, and makes sure the file
// ends there. False with a reason when it is shorter ("read failed (...)" on an error) or has
// grown ("changed while it was read").
bool read_input(int fd, std::vector<uint8_t>& data, std::string& why);
