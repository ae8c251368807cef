// Input: three bytes of destination size (little-endian, the low 20 bits), then a Huffman-tree
// stream. The table decoder (both builds of its long-output loop) and the bit walker decode it
// from fresh readers; the run ends loudly when their counts, their bytes, or the readers'
// states after them differ.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_target.h"
#include "huff_decode.h"

static void require(bool ok, const char* what)
{
    if (ok) return;
    fprintf(stderr, "huff_table_decode and huff_decode differ: %s\n", what);
    abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    size_t count = data[0] | (data[1] << 8) | (size_t{data[2] & 0x0Fu} << 16);
    const uint8_t* src = data + 3;
    const uint32_t src_size = static_cast<uint32_t>(size - 3);
    BitReader walk_reader;
    walk_reader.next = src;
    walk_reader.bytes_left = src_size;
    HuffTree walk_tree;
    std::vector<uint8_t> walked(count, 0x11);
    size_t walk_count = huff_decode(walk_reader, walk_tree, walked.data(), count);
    for (HuffTableBuild build : {HUFF_TABLE_PORTABLE, HUFF_TABLE_BMI2}) {
        BitReader table_reader;
        table_reader.next = src;
        table_reader.bytes_left = src_size;
        HuffTree table_tree;
        std::vector<uint8_t> tabled(count, 0xEE);
        size_t table_count = huff_table_decode_with(table_reader, table_tree, tabled.data(), count, build);
        require(table_count == walk_count, "count");
        require(count == 0 || memcmp(tabled.data(), walked.data(), count) == 0, "bytes");
        require(table_reader.next == walk_reader.next && table_reader.bytes_left == walk_reader.bytes_left &&
                    table_reader.bit_count == walk_reader.bit_count && table_reader.bits == walk_reader.bits &&
                    table_reader.exhausted == walk_reader.exhausted,
                "reader state");
        require(table_tree.overfull == walk_tree.overfull && table_tree.next_node == walk_tree.next_node, "tree state");
    }
    return 0;
}
