// Reading the files that create and update pack: opened once their kind and size are known
// (a regular file of at most 4 GiB - 1 bytes, never the archive being written), then read
// exactly to the size they had when opened, so that a file that changes meanwhile stops the run
// instead of being packed cut short or with its tail lost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io_primitives.h"
#include "lzss_encode.h"
#include "pac_encoding.h"
#include "zlib_stream.h"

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

// Reads what the encoding of one piece of a file of `size` bytes needs (range.read_begin to
// range.read_end, without moving the file position); for the file's last piece it also makes
// sure the file ends at size. False with a reason as read_input's.
bool read_pac_piece(int fd, uint64_t size, const PacPieceRange& range, std::vector<uint8_t>& bytes, std::string& why);

// The same for the ranges of the LZSS and zlib plans: what the encoding of one LZSS piece of a file of `size` bytes
// needs (range.read_begin to range.read_end, without moving the file position); for the file's last piece it also makes
// sure the file ends at size. False with a reason as read_input's.
bool read_lzss_piece(int fd, uint64_t size, const LzssPieceRange& range, std::vector<uint8_t>& bytes, std::string& why);

// The same for one zlib piece (range.read_begin to range.end).
bool read_zlib_piece(int fd, uint64_t size, const ZlibPieceRange& range, std::vector<uint8_t>& bytes, std::string& why);

// Whether a read that asked for `wanted` bytes of a file of known size went as it must:
// read_ok false is the read's own error ("read failed (system error)", from errno), a count
// other than wanted a file that is no longer as long as its size said ("changed while it was
// read"). Also for the bytes of an archive being copied.
bool read_as_expected(bool read_ok, size_t got, size_t wanted, std::string& why);
