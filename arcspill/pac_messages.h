// Every message arcspill prints, in one place. A directory that cannot be read is reported
// with the reader's reason (pac_reader.h) after the archive's name.
#pragma once

constexpr const char* ARCSPILL_BANNER = "arcspill v1.1 by quennick\n\n";
constexpr const char* ARCSPILL_USAGE = "usage: %s <input.pac>\n";

// Standard error, exit -1, nothing read: the archive cannot be read at offsets (a directory,
// a pipe or a socket: pac_file_kind_readable) or its status cannot be taken (archive name,
// the system's text for the error), as a failed open would report it.
constexpr const char* MSG_ARCHIVE_NOT_OPENED = "Could not open %s (%s)\n";

// Standard error, exit -1, nothing read past the header: archive name, its size. A file too
// short for the header (an empty one included) is no archive, not an empty one.
constexpr const char* MSG_ARCHIVE_TOO_SHORT = "%s: archive of %llu bytes is shorter than its 12-byte header\n";

// Standard error, exit -1, nothing written: archive name, the reader's reason.
constexpr const char* MSG_DIRECTORY_FAILED = "%s: %s\n";

// Standard error, one line per entry, naming the entry (its control bytes as \xNN).
// A name that meets a symbolic link (the last component included) counts as leaving.
constexpr const char* MSG_ENTRY_ESCAPES = "%s: name leaves the current directory (not written)\n";  // run ends 0
// Windows only: a name that Windows would not keep as a plain file of that name, with its
// reason (pac_name_fault_text: "reserved character '|'", "a device name on Windows", "ends in a
// dot or a space", "has no exact form in this system's code page"). The run goes on; ends 0.
constexpr const char* MSG_ENTRY_REFUSED = "%s: %s (not written)\n";
constexpr const char* MSG_ENTRY_IS_ARCHIVE = "%s: would overwrite the archive itself (not written)\n";
// An existing output that other hard links lead to (a copy made with cp -al), or a FIFO, a
// socket or a device: writing would change the other names too, or hang. Run ends -1.
constexpr const char* MSG_ENTRY_SHARED = "%s: has other hard links (not written)\n";
constexpr const char* MSG_ENTRY_NOT_REGULAR = "%s: is not a regular file (not written)\n";
constexpr const char* MSG_ENTRY_TOO_LARGE = "%s: stored size %u is larger than the archive (not written)\n";
constexpr const char* MSG_ENTRY_TRUNCATED = "%s: archive is truncated (missing bytes written as zero)\n";
constexpr const char* MSG_ENTRY_ZLIB = "%s: zlib error (%s)\n";
// An LZSS or Huffman-tree stream that ends before unpacked_size bytes, or a stored entry whose
// unpacked_size exceeds its stored_size: bytes produced, unpacked_size. Written all the same.
constexpr const char* MSG_ENTRY_SHORT = "%s: decodes to %llu of its %llu bytes (rest written as zero)\n";

// Standard error, exit -1 at once (later entries are not extracted): entry name, the system's
// error text. An output that cannot be created (a missing folder of its name, a read-only
// target), and one whose writing fails (a full disk): a new file is removed, an existing one is
// left whole (its space is reserved before its first byte changes).
constexpr const char* MSG_OUTPUT_NOT_OPENED = "Could not open %s (%s)\n";
constexpr const char* MSG_OUTPUT_NOT_WRITTEN = "Could not write %s (%s)\n";
