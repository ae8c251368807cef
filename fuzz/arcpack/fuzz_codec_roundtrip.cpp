// Arbitrary bytes through each encoder and back through the archive's decoders: the result
// must equal the input. The first byte chooses the path:
//   0 LZSS optimal parse, 1 LZSS greedy parse, 2 Huffman-tree,
//   3 a whole archive (build_pac, the rest split into up to 4 files, method and placement
//     from the second byte) read back with the archive reader from a memory file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "fuzz_target.h"
#include "huff_decode.h"
#include "huff_encode.h"
#include "lzss_decode.h"
#include "lzss_encode.h"
#include "pac_reader.h"
#include "pac_writer.h"

namespace {

void require(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "round trip failed: %s\n", what);
        abort();
    }
}

void archive_round_trip(const uint8_t* data, size_t size)
{
    if (size < 2) return;
    PacWriteOptions options;
    options.method = data[0] % 6;  // 5: any other value, stored
    options.packed_directory = (data[0] & 0x80) != 0;
    uint32_t parts = data[1] % 5;
    data += 2;
    size -= 2;
    std::vector<PacInputFile> files;
    for (uint32_t i = 0; i < parts; ++i) {
        size_t take = i + 1 == parts ? size : size / (parts - i) / 2;
        files.push_back({std::string(1, static_cast<char>('a' + i)), std::vector<uint8_t>(data, data + take)});
        data += take;
        size -= take;
    }
    std::vector<uint8_t> archive = build_pac(files, options);
    require(!archive.empty(), "build_pac");
    int fd = memfd_create("archive", 0);
    require(fd >= 0, "memfd_create");
    require(write(fd, archive.data(), archive.size()) == static_cast<ssize_t>(archive.size()), "write");
    PacDirectory directory;
    std::string message;
    require(read_pac_directory(fd, archive.size(), directory, message), "read_pac_directory");
    require(directory.placement ==
                (options.packed_directory && !files.empty() ? PAC_PLACEMENT_PACKED : PAC_PLACEMENT_PLAIN),
            "placement");
    require(directory.entries.size() == files.size(), "entry count");
    for (size_t i = 0; i < files.size(); ++i) {
        PacEntryData out;
        read_pac_entry(fd, archive.size(), options.method, directory.entries[i], out);
        require(out.status == PAC_ENTRY_OK, "entry status");
        require(out.fill_size == 0 && out.bytes == files[i].data, "entry content");
        require(pac_entry_name(directory.entries[i]) == files[i].name, "entry name");
    }
    close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t mode = data[0] % 4;
    data += 1;
    size -= 1;
    if (mode <= 1) {
        std::vector<uint8_t> stream = lzss_encode(data, size, mode == 0 ? LZSS_PARSE_OPTIMAL : LZSS_PARSE_GREEDY);
        std::vector<uint8_t> back(size + 1, 0xCC);
        size_t n = lzss_decode(back.data(), stream.data(), stream.size(), size);
        require(n == size && (size == 0 || memcmp(back.data(), data, size) == 0), "lzss");
        // The stream ends with its last item: nothing beyond it is produced.
        require(lzss_decode(back.data(), stream.data(), stream.size(), size + 1) == size, "lzss length");
    } else if (mode == 2) {
        std::vector<uint8_t> stream = huff_encode(data, size);
        std::vector<uint8_t> back(size);
        require(huff_unpack(back.data(), size, stream.data(), stream.size()) == size, "huffman count");
        require(size == 0 || memcmp(back.data(), data, size) == 0, "huffman");
    } else {
        archive_round_trip(data, size);
    }
    return 0;
}
