// make_large_files DIR MiB [COUNT]: writes COUNT files (default 3) of MiB mebibytes each into
// DIR, in turn text-like (large0.txt), image-like (large1.bmp) and incompressible (large2.ogg)
// bytes from bench_data: the few large files of a game's movie, voice or CG archives, for
// timing arcpack create's pieces of one file against pigz.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "bench_data.h"
#include "io_primitives.h"

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: %s DIR MiB [COUNT]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const size_t size = static_cast<size_t>(strtoull(argv[2], nullptr, 10)) << 20;
    const int count = argc == 4 ? atoi(argv[3]) : 3;
    mkdir(dir.c_str(), 0700);
    static const char* const endings[] = {".txt", ".bmp", ".ogg"};
    for (int i = 0; i < count; ++i) {
        const BenchKind kind = static_cast<BenchKind>(i % 3);
        const std::vector<uint8_t> data = bench_data(kind, size, 2026 + static_cast<uint32_t>(i));
        const std::string name = dir + "/large" + std::to_string(i) + endings[i % 3];
        UniqueFd fd(io_open(name, OPEN_CREATE_FLAGS, OPEN_CREATE_MODE));
        if (!fd || !io_write(fd.get(), data.data(), data.size()) || !io_close(fd.release())) {
            fprintf(stderr, "could not write %s (%s)\n", name.c_str(), strerror(errno));
            return 1;
        }
        printf("%s: %zu bytes of %s\n", name.c_str(), data.size(), bench_kind_name(kind));
    }
    return 0;
}
