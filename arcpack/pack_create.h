// arcpack create: one entry per file, in the order given, each name stored as given.
#pragma once

#include <string>
#include <vector>

#include "file_list.h"
#include "io_primitives.h"
#include "lzss_encode.h"
#include "pac_writer.h"

struct CreateRequest {
    PacWriteOptions options;
    std::string archive;
    std::vector<PackSource> sources;  // one entry each, in this order
    bool quiet = false;               // no progress
    uint32_t threads = 0;             // encoding threads; 0: every online core
};

// Checks every file first (name, readable regular file, size) and writes nothing when one is
// refused. Then reads and encodes the files on `threads` worker threads (an LZSS file above
// LZSS_PIECE_SIZE as pieces, so that one large file keeps every thread busy) and writes their
// entries in order from this thread into a temporary file that becomes the archive when
// complete: the archive is the same for every thread count. At most two jobs per thread are
// in flight, and about 4 MiB of input per thread beside 64 MiB (a larger file alone). Progress
// on standard error while it is a terminal, unless quiet. Returns the exit status: 0, or 1
// after a message (the first failing entry's, in entry order, whatever the thread count).
int pack_create(const CreateRequest& request);

// Opens a file to pack and gives its size; false with a reason when it is not a readable
// regular file of at most 4 GiB - 1 bytes ("cannot be read (...)", "not a regular file",
// "larger than 4 GiB - 1 bytes"), or when it is the archive (the file of archive_device and
// archive_inode, when archive_exists): "is the archive being written".
bool open_pack_input(const std::string& path, bool archive_exists, uint64_t archive_device, uint64_t archive_inode,
                     UniqueFd& fd, uint64_t& size, std::string& why);

// Reads exactly data.size() bytes, the file's size when it was opened, and makes sure the file
// ends there. False with a reason when it is shorter ("read failed (...)" on an error) or has
// grown ("changed while it was read").
bool read_input(int fd, std::vector<uint8_t>& data, std::string& why);

// Reads what the encoding of one LZSS piece of a file of `size` bytes needs (range.read_begin
// to range.read_end, without moving the file position); for the file's last piece it also
// makes sure the file ends at size. False with a reason as read_input's.
bool read_lzss_piece(int fd, uint64_t size, const LzssPieceRange& range, std::vector<uint8_t>& bytes, std::string& why);
