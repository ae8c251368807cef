// Extracts every entry of a ".pac" archive into the current directory.
#pragma once

#include <string>

// Returns the program's exit status: 0 when every entry was handled (entries whose name
// would leave the current directory are reported and passed over), -1 when the archive's
// name is a directory, a pipe or a socket, the archive's directory could not be read, or an
// entry was truncated, failed to decompress, was larger than the archive or would have
// overwritten the archive. A failure to open the archive or to create or write an output file
// ends the program with -1 where it happens. The archive is closed on return.
int extract_archive(const std::string& archive_name);
