// An archive entry decoded as a stream: its content handed over in chunks, in order, with
// memory bounded by the chunk sizes whatever the entry's stored and unpacked sizes. The
// content, the produced size and the status are those of read_pac_entry with a full_limit of
// 0 on every input: this is the same decoding, not a second reading of the format.
//   - stored: the stored bytes (the missing ones zero), then zeros up to unpacked_size;
//   - LZSS: the stream through a 4096-byte window, then zeros;
//   - Huffman tree: the codes decoded a step at a time (each step's input holds every code of
//     the step whole), then zeros; a tree that is a single leaf repeats its byte throughout;
//   - zlib: the kit's inflater (zlib_inflate) a piece at a time, its window and bit buffer kept
//     between calls, with the same destination size, status and output as the whole decoding.
// Reads are positional (io_pread); a decoding keeps no state beyond its own record, so several
// threads may stream entries of one archive at once.
//
// The same decoding is also taken a piece at a time (PacStreamDecoder): the reader asks for the
// next bytes into its own buffer, as many as it wants, and the decoder keeps its place between
// calls (an LZSS reference copied in part, the Huffman codes not yet decoded, the inflater's
// record).
// stream_pac_entry runs it into one buffer for its sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pac_reader.h"

// Takes the next size bytes of the content; false stops the decoding (a failed write).
using PacChunkSink = std::function<bool(const uint8_t* data, size_t size)>;

// The content is the sunk_size bytes given to the sink, followed by fill_size copies of
// fill_byte (a tail the method does not produce: zeros, or a single-leaf tree's byte).
// produced_size, status and zlib_status mean what they mean in PacEntryData.
struct PacStreamResult {
    uint64_t sunk_size = 0;
    uint64_t fill_size = 0;
    uint8_t fill_byte = 0;
    uint64_t produced_size = 0;
    PacEntryStatus status = PAC_ENTRY_OK;
    int zlib_status = 0;
    bool stopped = false;  // the sink returned false; the other fields are then incomplete
};

// How much a stream holds at once. The defaults keep an entry's decoding within a few MiB;
// the tests make them small to cross every boundary.
struct PacStreamLimits {
    size_t input_chunk = size_t{1} << 20;   // stored bytes read at a time
    size_t output_chunk = size_t{1} << 18;  // content handed to the sink at a time (at most)
};

// What a stream holds at most with the default limits: its input chunk, its output chunk and
// the window or tables of its method.
constexpr uint64_t PAC_STREAM_MEMORY = uint64_t{2} << 20;

// An entry's decoding in progress: started by start_pac_stream, read by next_pac_stream.
// result.sunk_size counts the bytes given so far; once finished, result is complete (stopped
// stays false) and the decoder holds no memory but its own record.
struct PacStreamWork;  // the method's state: input chunk, window, tree or the inflater's record
struct PacStreamDecoder {
    PacStreamResult result;
    bool finished = false;
    std::unique_ptr<PacStreamWork> work;
    PacStreamDecoder();
    PacStreamDecoder(PacStreamDecoder&&) noexcept;
    PacStreamDecoder& operator=(PacStreamDecoder&&) noexcept;
    ~PacStreamDecoder();
};

// Starts decoding one entry (stored_size must be non-zero) from its first byte; a decoder
// already in use starts over. An entry larger than the archive, a Huffman tree that cannot be
// read or is a single leaf are finished at once.
void start_pac_stream(PacStreamDecoder& decoder, int fd, uint64_t archive_size, PacMethod method, const PacEntry& entry,
                      const PacStreamLimits& limits = PacStreamLimits{});

// The next bytes of the content before its fill, up to room of them, into out. Gives room
// bytes unless the decoding ends on the way (it is then finished); 0 once finished.
size_t next_pac_stream(PacStreamDecoder& decoder, uint8_t* out, size_t room);

// A decoding's place, kept to take the decoding up again from there later (resume_pac_stream)
// instead of from the entry's first byte: the content offset it gives next, where its stored
// bytes go on, and its method's state there. LZSS: the 4096-byte window, the flags byte in
// progress and a reference partly copied; Huffman tree: the tree and the bit position; zlib:
// the inflater's record with its 32 KiB window; stored: the offset alone. Plain bytes: a copy
// is a checkpoint too.
struct PacStreamCheckpoint {
    uint64_t content_offset = 0;  // result.sunk_size when it was saved
    PacMethod method = PAC_METHOD_STORED;
    std::vector<uint8_t> state;  // the method's record
};

// The memory one checkpoint of a method holds (the effective method, as PacEntryData's).
size_t pac_checkpoint_size(PacMethod method);

// Saves the decoder's place; false when there is none to keep (finished, or the stored bytes
// already came short: such an entry is decoded from its first byte).
bool save_pac_stream(const PacStreamDecoder& decoder, PacStreamCheckpoint& checkpoint);

// Starts decoding the entry from a checkpoint saved by a decoding of the same entry (same fd,
// archive size, method and limits' sense): the next bytes next_pac_stream gives are the
// content's from checkpoint.content_offset on, and the result in the end is the whole
// decoding's.
void resume_pac_stream(PacStreamDecoder& decoder, int fd, uint64_t archive_size, PacMethod method,
                       const PacEntry& entry, const PacStreamCheckpoint& checkpoint,
                       const PacStreamLimits& limits = PacStreamLimits{});

// Streams one entry (stored_size must be non-zero, as for read_pac_entry) to sink.
PacStreamResult stream_pac_entry(int fd, uint64_t archive_size, PacMethod method, const PacEntry& entry,
                                 const PacChunkSink& sink, const PacStreamLimits& limits = PacStreamLimits{});
