// mount_stream: the content of streamed entries as the whole-entry reading gives it, for every
// decoded method, read forward in requests of many sizes, backwards, at random offsets, past
// the end and from several readers; each byte decoded once while reads go forward; damage
// found where the read reaches it, with verify's reason once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "io_primitives.h"
#include "platform.h"
#include "mount_stream.h"
#include "pac_writer.h"
#include "pack_verify.h"
#include "test_support.h"

namespace {

// Runs, text-like bytes and noise, so that every method has matches and literals.
Bytes mixed_content(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes data(size);
    for (size_t i = 0; i < size; ++i) {
        const uint32_t kind = (i / 997) % 3;
        data[i] = kind == 0 ? static_cast<uint8_t>('a' + i % 7) : kind == 1 ? 0 : static_cast<uint8_t>(random());
    }
    return data;
}

void set_u32(Bytes& archive, size_t at, uint32_t value)
{
    for (int k = 0; k < 4; ++k) archive[at + static_cast<size_t>(k)] = static_cast<uint8_t>(value >> (8 * k));
}

uint32_t get_u32(const Bytes& archive, size_t at)
{
    uint32_t value = 0;
    for (int k = 3; k >= 0; --k) value = (value << 8) | archive[at + static_cast<size_t>(k)];
    return value;
}

// The streams' window in these tests: the content spans several.
constexpr size_t WINDOW = size_t{64} << 10;

// An archive of one entry on disk, its directory read, with what the whole-entry reading gives
// (full_limit 0: the fill not spelt out) and the streams over it.
struct StreamedArchive {
    TempDir dir;
    UniqueFd fd;
    uint64_t size = 0;
    PacDirectory directory;
    PacEntryData whole;
    Bytes content;       // the whole reading's content, its fill spelt out
    std::string reason;  // verify's reason, "" for a sound entry
    MountStreams streams;
};

// The content packed by method, then changed by damage (the archive's bytes; the entry's
// directory fields are at PAC_HEADER_SIZE).
void open_streamed(StreamedArchive& a, PacMethod method, const Bytes& content,
                   const std::function<void(Bytes&)>& damage = nullptr, size_t input_chunk = 1000,
                   uint64_t checkpoint_memory = MOUNT_CHECKPOINT_MEMORY,
                   uint64_t checkpoint_spacing = MOUNT_CHECKPOINT_SPACING)
{
    PacWriteOptions options;
    options.method = method;
    Bytes archive = build_pac({{"e.bin", content}}, options);
    ASSERT_FALSE(archive.empty());
    if (damage) damage(archive);
    a.fd.reset(open(a.dir.file("a.pac").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_BINARY, 0600));
    ASSERT_TRUE(a.fd) << strerror(errno);
    ASSERT_TRUE(io_write(a.fd.get(), archive.data(), archive.size())) << strerror(errno);
    a.size = archive.size();
    std::string message;
    ASSERT_TRUE(read_pac_directory(a.fd.get(), a.size, a.directory, message)) << message;
    const PacEntry& e = a.directory.entries[0];
    read_pac_entry(a.fd.get(), a.size, method, e, a.whole, 0);
    a.content = a.whole.bytes;
    a.content.insert(a.content.end(), a.whole.fill_size, a.whole.fill_byte);
    a.reason = entry_problem_of(e, a.whole, method);
    init_mount_streams(a.streams, a.fd.get(), a.size, method, a.directory.entries, 2, WINDOW,
                       PacStreamLimits{input_chunk, input_chunk}, checkpoint_memory, checkpoint_spacing);
}

// Reads [offset, offset + size) and checks it against the whole reading's content.
void read_and_check(StreamedArchive& a, uint64_t offset, size_t size)
{
    std::vector<char> out(size + 1, '\x5A');
    size_t got = 0;
    std::string why;
    ASSERT_EQ(read_mount_stream(a.streams, 0, offset, size, out.data(), got, why), MOUNT_READ_OK)
        << "offset " << offset << ", " << why;
    const uint64_t total = a.directory.entries[0].unpacked_size;
    const size_t want = offset >= total ? 0 : static_cast<size_t>(std::min<uint64_t>(size, total - offset));
    ASSERT_EQ(got, want) << "offset " << offset;
    ASSERT_EQ(memcmp(out.data(), a.content.data() + offset, got), 0) << "offset " << offset << ", size " << size;
    ASSERT_EQ(out[got], '\x5A') << "nothing written past the bytes read";
}

struct MethodCase {
    const char* label;
    PacMethod method;
};

const MethodCase METHODS[] = {
    {"lzss", PAC_METHOD_LZSS},
    {"huffman", PAC_METHOD_HUFFMAN},
    {"zlib", PAC_METHOD_ZLIB},
    {"zlib-or-stored", PAC_METHOD_ZLIB_OR_STORED},
};

constexpr size_t CONTENT_SIZE = 600000;

// Runs check on an archive of content for every method.
void for_each_method(const Bytes& content, const std::function<void(StreamedArchive&)>& check)
{
    for (const MethodCase& m : METHODS) {
        SCOPED_TRACE(m.label);
        StreamedArchive a;
        ASSERT_NO_FATAL_FAILURE(open_streamed(a, m.method, content));
        check(a);
    }
}

TEST(MountStream, SequentialReadsOfEverySizeDecodeOnce)
{
    const Bytes content = mixed_content(CONTENT_SIZE, 1);
    for (const MethodCase& m : METHODS) {
        // Smaller than the window, larger than a decoding step, larger than the window.
        for (size_t request : {size_t{1000}, size_t{4096}, size_t{131072}, size_t{300000}}) {
            SCOPED_TRACE(testing::Message() << m.label << ", requests of " << request);
            StreamedArchive a;
            ASSERT_NO_FATAL_FAILURE(open_streamed(a, m.method, content));
            ASSERT_EQ(a.reason, "");
            ASSERT_TRUE(a.content == content);
            for (uint64_t at = 0; at < content.size() + request; at += request)
                ASSERT_NO_FATAL_FAILURE(read_and_check(a, at, request));
            EXPECT_EQ(a.streams.starts, 1u);
        }
    }
}

TEST(MountStream, ReadsBehindStartOverAndStayExact)
{
    const Bytes content = mixed_content(CONTENT_SIZE, 2);
    struct Order {
        const char* label;
        std::function<std::vector<std::pair<uint64_t, size_t>>()> reads;
        bool starts_over;  // reads go behind every window
    } orders[] = {
        {"backwards",
         [] {
             std::vector<std::pair<uint64_t, size_t>> reads;
             for (uint64_t at = CONTENT_SIZE; at > 0;) {
                 const uint64_t from = at > 70000 ? at - 70000 : 0;
                 reads.push_back({from, static_cast<size_t>(at - from)});
                 at = from;
             }
             return reads;
         },
         true},
        {"random",
         [] {
             std::mt19937 pick(3);
             std::vector<std::pair<uint64_t, size_t>> reads;
             for (int k = 0; k < 40; ++k) reads.push_back({pick() % (CONTENT_SIZE + 1000), 1 + pick() % 100000});
             return reads;
         },
         true},
        {"pairs swapped inside the window",
         [] {
             std::vector<std::pair<uint64_t, size_t>> reads;
             for (uint64_t at = 0; at < CONTENT_SIZE; at += 32768) {
                 reads.push_back({at + 16384, 16384});
                 reads.push_back({at, 16384});
             }
             return reads;
         },
         false},
        {"past the end",
         [] {
             return std::vector<std::pair<uint64_t, size_t>>{
                 {CONTENT_SIZE, 10}, {CONTENT_SIZE + 5000, 10}, {CONTENT_SIZE - 10, 4096}, {0, 10}};
         },
         false},
    };
    for (const MethodCase& m : METHODS) {
        for (const Order& order : orders) {
            SCOPED_TRACE(testing::Message() << m.label << ", " << order.label);
            StreamedArchive a;
            ASSERT_NO_FATAL_FAILURE(open_streamed(a, m.method, content));
            for (const auto& [offset, size] : order.reads()) ASSERT_NO_FATAL_FAILURE(read_and_check(a, offset, size));
            if (order.starts_over) {
                EXPECT_GT(a.streams.starts, 1u);
            } else {
                EXPECT_LE(a.streams.starts, 2u);
            }
        }
    }
}

// Reads that start, end or lie across the places the streams keep (the checkpoints), in any
// order, give the whole reading's bytes for every method; after the first pass each read
// decodes from the checkpoint before it instead of the entry's first byte, and the
// checkpoints stay within their memory, their spacing growing when it is small.
TEST(MountStream, RandomReadsAtCheckpointEdgesAreExact)
{
    const Bytes content = mixed_content(CONTENT_SIZE, 8);
    constexpr uint64_t SPACING = 20011;  // no multiple of a window's or a chunk's size
    struct Memory {
        const char* label;
        uint64_t bytes;
    } memories[] = {{"room for all", uint64_t{64} << 20}, {"room for four", 0}};
    for (const MethodCase& m : METHODS) {
        for (const Memory& memory : memories) {
            SCOPED_TRACE(testing::Message() << m.label << ", " << memory.label);
            StreamedArchive a;
            const uint64_t bytes =
                memory.bytes != 0 ? memory.bytes : 4 * (pac_checkpoint_size(m.method) + sizeof(PacStreamCheckpoint));
            ASSERT_NO_FATAL_FAILURE(open_streamed(a, m.method, content, nullptr, 777, bytes, SPACING));
            const uint64_t spacing = mount_checkpoint_spacing(a.streams, a.directory.entries[0]);
            if (memory.bytes != 0) {
                EXPECT_EQ(spacing, SPACING);
            } else {
                EXPECT_GE(spacing, CONTENT_SIZE / 4);
            }
            std::vector<std::pair<uint64_t, size_t>> reads;
            for (uint64_t edge = spacing; edge < CONTENT_SIZE; edge += spacing) {
                reads.push_back({edge, 1});
                reads.push_back({edge - 1, 1});
                reads.push_back({edge - 3, 7});
                reads.push_back({edge + 1, 4096});
            }
            std::mt19937 pick(9);
            std::shuffle(reads.begin(), reads.end(), pick);
            for (int k = 0; k < 60; ++k) reads.push_back({pick() % CONTENT_SIZE, 1 + pick() % 9000});
            for (const auto& [offset, size] : reads) ASSERT_NO_FATAL_FAILURE(read_and_check(a, offset, size));
            EXPECT_GT(a.streams.resumes, 0u);
            EXPECT_LE(a.streams.most_checkpoint_bytes, bytes);
            // Once every place is kept, no read decodes from the first byte again.
            const uint64_t starts = a.streams.starts;
            for (uint64_t edge = CONTENT_SIZE / spacing * spacing; edge >= spacing; edge -= spacing)
                ASSERT_NO_FATAL_FAILURE(read_and_check(a, edge + 5, 100));
            EXPECT_EQ(a.streams.starts, starts);
        }
    }
}

TEST(MountStream, ReadersAtTwoPlacesKeepTheirOwnStreams)
{
    for_each_method(mixed_content(CONTENT_SIZE, 4), [](StreamedArchive& a) {
        // One reader from the start, one from the middle, in turn: two streams, each started once
        // (the second from the first byte, as every stream is).
        const uint64_t half = CONTENT_SIZE / 2;
        for (uint64_t at = 0; at < half; at += 50000) {
            ASSERT_NO_FATAL_FAILURE(read_and_check(a, at, 50000));
            ASSERT_NO_FATAL_FAILURE(read_and_check(a, half + at, 50000));
        }
        EXPECT_EQ(a.streams.starts, 2u);
    });
}

TEST(MountStream, MoreReadersThanStreamsOnManyThreads)
{
    for_each_method(mixed_content(CONTENT_SIZE, 5), [](StreamedArchive& a) {
        std::vector<std::thread> readers;
        std::vector<int> wrong(6, 0);
        for (size_t t = 0; t < wrong.size(); ++t) {
            readers.emplace_back([&, t] {
                std::mt19937 pick(static_cast<uint32_t>(t));
                // Forward from a place of its own, now and then a jump.
                uint64_t at = pick() % CONTENT_SIZE;
                for (int k = 0; k < 30; ++k) {
                    const size_t size = 1 + pick() % 40000;
                    std::vector<char> out(size);
                    size_t got = 0;
                    std::string why;
                    const MountReadStatus status = read_mount_stream(a.streams, 0, at, size, out.data(), got, why);
                    const size_t want = static_cast<size_t>(std::min<uint64_t>(size, CONTENT_SIZE - at));
                    if (status != MOUNT_READ_OK || got != want || memcmp(out.data(), a.content.data() + at, got) != 0)
                        ++wrong[t];
                    at = k % 7 == 6 ? pick() % CONTENT_SIZE : std::min<uint64_t>(at + got, CONTENT_SIZE - 1);
                }
            });
        }
        for (std::thread& t : readers) t.join();
        EXPECT_EQ(wrong, std::vector<int>(wrong.size(), 0));
    });
}

TEST(MountStream, ASingleLeafTreeIsAllFill)
{
    // A Huffman entry of one repeated byte: its tree is a single leaf, its content the fill.
    const Bytes content(CONTENT_SIZE, 'q');
    StreamedArchive a;
    ASSERT_NO_FATAL_FAILURE(open_streamed(a, PAC_METHOD_HUFFMAN, content));
    ASSERT_GT(a.whole.fill_size, CONTENT_SIZE / 2) << "the encoder wrote a single leaf";
    ASSERT_NO_FATAL_FAILURE(read_and_check(a, CONTENT_SIZE - 100000, 200000));
    ASSERT_NO_FATAL_FAILURE(read_and_check(a, 0, 100000));
}

TEST(MountStream, DamageFailsTheReadThatReachesItAndEveryReadAfter)
{
    // Windows end to end, the input a byte at a time: the decoding gives the content's last byte
    // at the end of a window, before it has read what follows (a zlib check value).
    const Bytes content = mixed_content(9 * WINDOW, 6);
    const auto size = static_cast<uint32_t>(content.size());
    const size_t fields = PAC_HEADER_SIZE;
    struct Case {
        const char* label;
        PacMethod method;
        std::function<void(Bytes&)> damage;
        bool shown_by_directory;  // no read succeeds
    } cases[] = {
        {"an LZSS stream shorter than its size", PAC_METHOD_LZSS,
         [&](Bytes& archive) { set_u32(archive, fields + PAC_ENTRY_UNPACKED_SIZE, size + 100); }, false},
        {"a Huffman stream shorter than its size", PAC_METHOD_HUFFMAN,
         [&](Bytes& archive) { set_u32(archive, fields + PAC_ENTRY_UNPACKED_SIZE, size + 9); }, false},
        {"a zlib stream cut in half", PAC_METHOD_ZLIB,
         [&](Bytes& archive) {
             set_u32(archive, fields + PAC_ENTRY_STORED_SIZE, get_u32(archive, fields + PAC_ENTRY_STORED_SIZE) / 2);
         },
         false},
        {"a zlib check value that does not match", PAC_METHOD_ZLIB,
         [&](Bytes& archive) {
             const uint32_t end =
                 get_u32(archive, fields + PAC_ENTRY_OFFSET) + get_u32(archive, fields + PAC_ENTRY_STORED_SIZE);
             archive[end - 1] ^= 1;
         },
         false},
        {"an LZSS entry cut by the archive's end", PAC_METHOD_LZSS,
         [&](Bytes& archive) { archive.erase(archive.end() - 10, archive.end()); }, true},
        {"a zlib entry larger than the archive", PAC_METHOD_ZLIB,
         [&](Bytes& archive) { set_u32(archive, fields + PAC_ENTRY_STORED_SIZE, 1u << 30); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StreamedArchive a;
        ASSERT_NO_FATAL_FAILURE(open_streamed(a, c.method, content, c.damage, 1));
        ASSERT_NE(a.reason, "");
        const uint64_t total = a.directory.entries[0].unpacked_size;
        // The bytes before the damage, forward, as the whole reading gives them; then the read
        // that reaches the damage fails with verify's reason.
        const uint64_t sound = c.shown_by_directory ? 0 : std::min<uint64_t>(a.whole.produced_size, total - 1);
        uint64_t at = 0;
        for (; at + 20000 <= sound; at += 20000) ASSERT_NO_FATAL_FAILURE(read_and_check(a, at, 20000));
        std::vector<char> out(total);
        size_t got = 0;
        std::string why;
        EXPECT_EQ(read_mount_stream(a.streams, 0, at, static_cast<size_t>(total - at), out.data(), got, why),
                  MOUNT_READ_DAMAGED);
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(why, a.reason);
        // Every read after, wherever it is, fails without the reason again.
        for (uint64_t offset : {uint64_t{0}, total / 2, total - 1}) {
            EXPECT_EQ(read_mount_stream(a.streams, 0, offset, 100, out.data(), got, why), MOUNT_READ_DAMAGED);
            EXPECT_EQ(why, "");
        }
    }
}

TEST(MountStream, StreamedWhenAboveTheBudgetOrLarge)
{
    PacEntry e;
    e.stored_size = 1000;
    e.unpacked_size = 9000;  // reserves 10000 bytes
    EXPECT_FALSE(mount_streamed(e, 10000));
    EXPECT_TRUE(mount_streamed(e, 9999));
    EXPECT_TRUE(mount_streamed(e, 0));
    e.stored_size = 40u << 20;
    e.unpacked_size = 30u << 20;  // 70 MiB: larger than 64 MiB whatever the cache
    EXPECT_TRUE(mount_streamed(e, uint64_t{1} << 40));
    e.unpacked_size = 20u << 20;  // 60 MiB
    EXPECT_FALSE(mount_streamed(e, uint64_t{1} << 40));
}

}  // namespace
