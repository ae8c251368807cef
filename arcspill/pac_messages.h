// Every message arcspill prints, in one place. A directory that cannot be read is reported
// with the reader's reason (pac_reader.h) after the archive's name.
#pragma once

constexpr const char* ARCSPILL_BANNER = "arcspill v1.1 by quennick\n\n";
constexpr const char* ARCSPILL_USAGE = "usage: %s <input.pac>\n";

// Standard error, exit -1, nothing read: the archive cannot be read at offsets (a directory,
// a pipe or a socket: pac_file_kind_readable) or its status cannot be taken (archive name,
// the system's text for the error), as a failed open would report it.
constexpr const char* MSG_ARCHIVE_NOT_OPENED = "Could not open %s (%s)\n";

// Standard error, exit -1, nothing written: archive name, the reader's reason.
constexpr const char* MSG_DIRECTORY_FAILED = "%s: %s\n";

// Standard error, one line per entry, naming the entry.
constexpr const char* MSG_ENTRY_ESCAPES = "%s: name leaves the current directory (not written)\n";  // run ends 0
constexpr const char* MSG_ENTRY_IS_ARCHIVE = "%s: would overwrite the archive itself (not written)\n";
constexpr const char* MSG_ENTRY_TOO_LARGE = "%s: stored size %u is larger than the archive (not written)\n";
constexpr const char* MSG_ENTRY_TRUNCATED = "%s: archive is truncated (missing bytes written as zero)\n";
constexpr const char* MSG_ENTRY_ZLIB = "%s: zlib error (%s)\n";
