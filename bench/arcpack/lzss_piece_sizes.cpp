// lzss_piece_sizes FILE...: the LZSS stream bytes of the files as arcpack stores them (parsed
// in pieces of LZSS_PIECE_SIZE) against one parse of each whole file, and the difference.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "io_primitives.h"
#include "lzss_encode.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE...\n", argv[0]);
        return 2;
    }
    uint64_t content = 0, pieces = 0, whole = 0, cut_files = 0;
    std::vector<uint8_t> data;
    for (int i = 1; i < argc; ++i) {
        if (!io_read_file(argv[i], data)) {
            fprintf(stderr, "%s: cannot be read\n", argv[i]);
            return 1;
        }
        content += data.size();
        pieces += lzss_encode(data.data(), data.size()).size();
        LzssPieceRange all{0, data.size(), 0, data.size()};
        whole += lzss_encode_piece(data.data(), all).stream.size();
        cut_files += lzss_piece_count(data.size()) > 1;
    }
    printf("%d files (%" PRIu64 " cut into pieces), %" PRIu64 " bytes of content\n", argc - 1, cut_files, content);
    printf("LZSS in pieces of %zu bytes: %" PRIu64 " bytes\n", LZSS_PIECE_SIZE, pieces);
    printf("LZSS, one parse per file:    %" PRIu64 " bytes\n", whole);
    printf("difference: %+.4f %%\n", 100.0 * (static_cast<double>(pieces) / static_cast<double>(whole) - 1.0));
    return 0;
}
