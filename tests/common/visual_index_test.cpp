/*
 * Builds visual indexes in memory, walks them and checks the records yielded, the truncation flag
 * and the text on standard error. The layout relied on is a 32-bit count n, a table of 4n bytes,
 * then records made of a fixed-length head, two NUL-terminated names and 4-byte x and y. Cases
 * using walk() store the bytes in a file and drain the reader, another steps through parsed bytes
 * directly, and the death tests expect exit status 255 when an index cannot be opened.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_support.h"
#include "visual_index.h"

namespace {

struct Walk {
    std::vector<VisualRecord> records;
    bool truncated = false;
    std::string err;
};

Walk walk(const Bytes& file, uint32_t head_length)
{
    TempDir dir;
    std::string path = dir.file("visual.dat");
    write_bytes(path, file);
    Walk w;
    // Capture begins before the read, so a message from either the read or the walk lands in err.
    testing::internal::CaptureStderr();
    VisualIndex index = read_visual_index(path, head_length);
    VisualRecord r;
    while (next_visual_record(index, r)) w.records.push_back(r);
    // Copied while the index is still held; nothing is taken from it after the release.
    w.truncated = index.truncated;
    release_visual_index(index);
    w.err = testing::internal::GetCapturedStderr();
    // Messages name the index; make them comparable across temporary directories.
    if (w.err.rfind(path, 0) == 0) w.err.replace(0, path.size(), "visual.dat");
    return w;
}

TEST(VisualIndex, YieldsRecordsInOrderWithBothHeadLengths)
{
    std::vector<IndexRecord> recs = {{"base1.bmp", "ov1.bmp", 10, 20}, {"b2", "o2", -5, -7}};
    // Builder and reader must be given the same head length, since the file itself does not record
    // which one it uses.
    for (uint32_t head : {28u, 32u}) {
        Walk w = walk(visual_index(head, recs, 2), head);
        ASSERT_EQ(w.records.size(), 2u);
        EXPECT_EQ(w.records[0].base_name, "base1.bmp");
        EXPECT_EQ(w.records[0].overlay_name, "ov1.bmp");
        EXPECT_EQ(w.records[0].x, 10);
        EXPECT_EQ(w.records[0].y, 20);
        EXPECT_EQ(w.records[1].x, -5);
        EXPECT_EQ(w.records[1].y, -7);
        EXPECT_FALSE(w.truncated);
        EXPECT_EQ(w.err, "");
    }
}

TEST(VisualIndex, CountOnlyFindsTheFirstRecord)
{
    // The count gives the number of 4-byte table values to skip, not the number of records: with n
    // = 1 the first record starts at offset 8, and all three are still yielded.
    std::vector<IndexRecord> recs = {{"a", "b", 1, 2}, {"c", "d", 3, 4}, {"e", "f", 5, 6}};
    // n smaller and larger than the number of records: the walk runs to the end either way.
    EXPECT_EQ(walk(visual_index(32, recs, 0), 32).records.size(), 3u);
    EXPECT_EQ(walk(visual_index(32, recs, 1), 32).records.size(), 3u);
    // Heads and table contents never matter.
    Walk a = walk(visual_index(32, recs, 2, 0x00), 32);
    Walk b = walk(visual_index(32, recs, 2, 0xFF), 32);
    ASSERT_EQ(a.records.size(), b.records.size());
    for (size_t i = 0; i < a.records.size(); ++i) EXPECT_EQ(a.records[i].overlay_name, b.records[i].overlay_name);
}

TEST(VisualIndex, FilesWithoutRecords)
{
    EXPECT_TRUE(walk(visual_index(32, {}, 0), 32).records.empty());  // 4 bytes, n = 0
    // With n = 3 the table ends at 4 + 4 * 3 = 16, which is also the file size. Standing exactly
    // at the end is a normal finish, not damage.
    Walk table_to_end = walk(visual_index(32, {}, 3), 32);           // table ends at the end
    EXPECT_TRUE(table_to_end.records.empty());
    EXPECT_FALSE(table_to_end.truncated);
    EXPECT_EQ(table_to_end.err, "");
}

TEST(VisualIndex, TablePastTheEndIsDamaged)
{
    struct Case {
        const char* what;
        Bytes file;
    };
    Bytes one_short = visual_index(32, {}, 3);
    one_short.pop_back();
    // One record is present so that an offset wrapped to 0 would land inside the file: 4 + 4 *
    // (2^32 - 1) is 2^34, which is 0 in 32 bits. The end of the table has to be worked out in a
    // wider type.
    Bytes huge = visual_index(32, {{"a", "b", 0, 0}}, 0);
    huge[0] = huge[1] = huge[2] = huge[3] = 0xFF;  // 4 + 4n would wrap 32 bits
    Bytes picture = bytes_of("BM");                // a BMP file given where the index belongs
    picture.resize(54 + 12, 0);
    // The file now starts with 42 4D 42 00, which reads as a count of 4345154. Its table would
    // need about 17 MB, while the file has 66 bytes.
    picture[2] = 54 + 12;
    const Case cases[] = {
        {"table one byte short", one_short},
        {"count of 2^32 - 1", huge},
        {"a BMP file", picture},
        {"count only", Bytes{1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Walk w = walk(c.file, 32);
        EXPECT_TRUE(w.records.empty()) << c.what;
        EXPECT_TRUE(w.truncated) << c.what;
        EXPECT_EQ(w.err, "visual.dat: visual index is truncated at offset 4\n") << c.what;
    }
}

TEST(VisualIndex, EmptyOverlayNameIsPassedOverSilently)
{
    // The two records tell the names apart: an empty overlay name drops a record without ending
    // the walk, while an empty base name does not.
    Walk w = walk(visual_index(28, {{"a", "", 1, 1}, {"", "o", 2, 3}}), 28);
    ASSERT_EQ(w.records.size(), 1u);
    EXPECT_EQ(w.records[0].base_name, "");  // an empty base is yielded
    EXPECT_EQ(w.records[0].overlay_name, "o");
    EXPECT_EQ(w.records[0].x, 2);
    EXPECT_EQ(w.err, "");
}

TEST(VisualIndex, ShiftJisNamesPassByteForByte)
{
    std::string base = "\x83\x43\x83\x78\x83\x93\x83\x67\\\x8A\x47.bmp";  // includes 0x5C trail bytes nearby
    // 0x95 0x5C is one character whose second byte equals a backslash, so the name must not be
    // split or altered there.
    std::string over = "\x95\x5C\x8E\xA6.bmp";
    Walk w = walk(visual_index(32, {{base, over, 0, 0}}), 32);
    ASSERT_EQ(w.records.size(), 1u);
    EXPECT_EQ(w.records[0].base_name, base);
    EXPECT_EQ(w.records[0].overlay_name, over);
}

TEST(VisualIndex, OtherVariantsHeadLengthMisreads)
{
    // The NUL after the base name brings the walk back into step, so a wrong head length gives a
    // shortened name instead of a truncation report.
    Walk w = walk(visual_index(28, {{"base.bmp", "over.bmp", 0, 0}}), 32);
    // Four bytes too far: the base name loses its first four bytes.
    ASSERT_EQ(w.records.size(), 1u);
    EXPECT_EQ(w.records[0].base_name, ".bmp");
}

struct TruncCase {
    const char* what;
    size_t cut;  // bytes removed from the end of a two-record index
};

TEST(VisualIndex, DamagedRecordStopsTheWalkWithAMessage)
{
    Bytes full = visual_index(32, {{"a", "b", 1, 2}, {"base", "over", 3, 4}});
    // The second record starts at 4 + 44 = 48 and takes 32 + 5 + 5 + 8 = 50 bytes, for 98 in
    // total. The last case cuts 49 of them, leaving one byte of the head; cutting all 50 would
    // leave a complete one-record index.
    size_t second = 4 + (32 + 2 + 2 + 8);
    const TruncCase cases[] = {
        {"one byte of x and y missing", 1}, {"x and y missing", 8},       {"overlay NUL missing", 9},
        {"inside the overlay name", 11},    {"inside the base name", 16}, {"inside the head", full.size() - second - 1},
    };
    for (const auto& c : cases) {
        Bytes cut(full.begin(), full.end() - static_cast<long>(c.cut));
        Walk w = walk(cut, 32);
        ASSERT_EQ(w.records.size(), 1u) << c.what;
        EXPECT_TRUE(w.truncated) << c.what;
        // The offset is the start of the damaged record, 48 in each case, wherever inside the
        // record the bytes run out.
        EXPECT_EQ(w.err, "visual.dat: visual index is truncated at offset " + std::to_string(second) + "\n") << c.what;
    }
}

TEST(VisualIndex, FileShorterThanItsCountIsDamaged)
{
    // These sizes are all too short for the 4-byte count, so the damage is placed at offset 0 and
    // not at the table.
    for (size_t size : {0u, 1u, 3u}) {
        Walk w = walk(Bytes(size, 0), 32);
        EXPECT_TRUE(w.records.empty());
        EXPECT_TRUE(w.truncated);
        EXPECT_EQ(w.err, "visual.dat: visual index is truncated at offset 0\n");
    }
}

TEST(VisualIndex, StepsInMemoryGiveTheSameWalkAndPrintNothing)
{
    std::vector<IndexRecord> recs = {{"b1", "o1", 1, 2}, {"b2", "", 3, 4}, {"b3", "o3", -5, 6}};
    Bytes whole = visual_index(28, recs, 1);
    Bytes cut(whole.begin(), whole.end() - 3);  // the last record's y runs past the end
    testing::internal::CaptureStderr();
    VisualIndex index = parse_visual_index("mem.dat", whole, 28);
    VisualRecord r;
    ASSERT_EQ(step_visual_index(index, r), VISUAL_RECORD);
    EXPECT_EQ(r.overlay_name, "o1");
    ASSERT_EQ(step_visual_index(index, r), VISUAL_RECORD);
    EXPECT_EQ(r.overlay_name, "o3");
    EXPECT_EQ(r.x, -5);
    EXPECT_EQ(step_visual_index(index, r), VISUAL_END);
    EXPECT_FALSE(index.truncated);

    VisualIndex damaged = parse_visual_index("mem.dat", cut, 28);
    ASSERT_EQ(step_visual_index(damaged, r), VISUAL_RECORD);
    // This step first passes over b2, whose overlay name is empty, and then meets the damaged
    // third record within the same call.
    EXPECT_EQ(step_visual_index(damaged, r), VISUAL_TRUNCATED);
    EXPECT_TRUE(damaged.truncated);
    // The whole index is 4 + 4 + 42 + 40 + 42 = 132 bytes, so the third record starts at 132 - 42
    // = 90.
    EXPECT_EQ(damaged.truncated_at, whole.size() - (28 + 3 + 3 + 8));
    EXPECT_EQ(step_visual_index(damaged, r), VISUAL_END);  // reported once

    VisualIndex empty = parse_visual_index("mem.dat", {}, 32);
    EXPECT_EQ(step_visual_index(empty, r), VISUAL_TRUNCATED);
    EXPECT_EQ(empty.truncated_at, 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(VisualIndexDeathTest, PipeIsRefusedAsAnOpenFailure)
{
    TempDir dir;
    std::string path = dir.file("visual.fifo");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Held open for reading and writing, so that the reader's open does not wait for a writer.
    int held = open(path.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    // The pipe holds a complete, valid index, so the refusal can only come from the kind of file
    // and not from its content.
    Bytes idx = visual_index(32, {{"b", "o", 0, 0}});
    ASSERT_EQ(write(held, idx.data(), idx.size()), static_cast<ssize_t>(idx.size()));
    EXPECT_EXIT(read_visual_index(path, 32), testing::ExitedWithCode(255),
                "^Could not open " + path + " \\(Illegal seek\\)\n$");
    close(held);
}

TEST(VisualIndexDeathTest, MissingIndexExits)
{
    TempDir dir;
    std::string path = dir.file("nope.dat");
    EXPECT_EXIT(read_visual_index(path, 32), testing::ExitedWithCode(255),
                "^Could not open " + path + " \\(No such file or directory\\)\n$");
    // On Linux a plain read-only open of a directory succeeds, so opening alone would not refuse
    // it; the message must still be that of a failed open.
    EXPECT_EXIT(read_visual_index(dir.path, 32), testing::ExitedWithCode(255),
                "^Could not open " + dir.path + " \\(Is a directory\\)\n$");
}

}  // namespace
