// zlib_piece_sizes [--level N] FILE...: the zlib stream bytes of the files as arcpack stores
// them (zlib_stream: a file above ZLIB_PIECES_ABOVE bytes in pieces of ZLIB_PIECE_SIZE) against
// one libdeflate stream of each whole file at the same level (default 9), and the difference.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <string>
#include <vector>

#include "io_primitives.h"
#include "zlib_stream.h"

int main(int argc, char** argv)
{
    int level = ZLIB_LEVEL_DEFAULT;
    int first = 1;
    if (argc > 2 && strcmp(argv[1], "--level") == 0) {
        level = atoi(argv[2]);
        first = 3;
    }
    if (first >= argc || level < 4 || level > 9) {
        fprintf(stderr, "usage: %s [--level 4..9] FILE...\n", argv[0]);
        return 2;
    }
    libdeflate_compressor* whole_compressor = libdeflate_alloc_compressor(level);
    uint64_t content = 0, pieces = 0, whole = 0, cut_files = 0;
    std::vector<uint8_t> data, stream;
    for (int i = first; i < argc; ++i) {
        std::string why;
        if (!io_read_file(argv[i], data) || !zlib_stream(data.data(), data.size(), level, stream, why)) {
            fprintf(stderr, "%s: cannot be read or compressed %s\n", argv[i], why.c_str());
            return 1;
        }
        content += data.size();
        pieces += stream.size();
        stream.resize(libdeflate_zlib_compress_bound(whole_compressor, data.size()));
        whole += libdeflate_zlib_compress(whole_compressor, data.data(), data.size(), stream.data(), stream.size());
        cut_files += zlib_piece_count(data.size()) > 1;
    }
    libdeflate_free_compressor(whole_compressor);
    printf("%d files (%" PRIu64 " cut into pieces), %" PRIu64 " bytes of content, level %d\n", argc - first, cut_files,
           content, level);
    printf("zlib in pieces of %" PRIu64 " bytes: %" PRIu64 " bytes\n", ZLIB_PIECE_SIZE, pieces);
    printf("zlib, one libdeflate stream per file: %" PRIu64 " bytes\n", whole);
    printf("difference: %+.4f %%\n", 100.0 * (static_cast<double>(pieces) / static_cast<double>(whole) - 1.0));
    return 0;
}
