// How arcpack makes each method's stored bytes, written once per method: the encoder of a
// whole file, the plan that cuts a large file into pieces, the encoder of one piece and the
// join of the pieces into one stream. encode_pac_entry (pac_writer.h), and create's and
// update's jobs (pack_jobs.h) for files whole and in pieces, all go through the method's
// PacMethodEncoder, so a new way of making a method's streams goes in here and nowhere else
// (CONTRIBUTING.md, "Add a method"). The reader's side of each method is pac_methods.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lzss_encode.h"
#include "pac_format.h"
#include "zlib_stream.h"

// Where one piece of a file lies: its bytes [begin, end), the bytes its encoding reads
// [read_begin, read_end), and whether it is the file's last piece.
struct PacPieceRange {
    uint64_t begin = 0, end = 0;
    uint64_t read_begin = 0, read_end = 0;
    bool last = true;
};

// One piece encoded (the method's part of it), and the stream being joined from the pieces in
// order.
struct PacPiece {
    LzssPiece lzss;
    ZlibPiece zlib;
};
struct PacPieceJoin {
    LzssJoin lzss;
    ZlibJoin zlib;
};

struct PacMethodEncoder {
    // The stored bytes of a whole content (encode_pac_entry's contract). False with a reason
    // when the compressor fails.
    bool (*encode)(const uint8_t* data, size_t size, int zlib_level, std::vector<uint8_t>& stored, std::string& why);
    // How many pieces a file of size bytes is made in; 1: whole, by encode.
    uint64_t (*piece_count)(uint64_t size);
    // The plan: where piece index of a file of size bytes lies (piece_count above 1).
    PacPieceRange (*piece_range)(uint64_t size, uint64_t index);
    // Encodes the piece at range, given the file's bytes [range.read_begin, range.read_end) at
    // read. False with a reason when the compressor fails.
    bool (*encode_piece)(const uint8_t* read, const PacPieceRange& range, int zlib_level, PacPiece& piece,
                         std::string& why);
    // Adds piece (piece_bytes of the file) to join and puts into settled, replacing what it
    // held, the stream's bytes that no later piece changes; after the last piece, all of them.
    void (*join_piece)(PacPieceJoin& join, int zlib_level, const PacPiece& piece, uint64_t piece_bytes, bool last,
                       std::vector<uint8_t>& settled);
    // The file's own bytes are the entry when the stream comes out no smaller (zlib-or-stored).
    bool as_is_unless_smaller;
};

// The encoder of method; every value outside 1 to 4 stores.
const PacMethodEncoder& pac_method_encoder(PacMethod method);
