// random_reads FILE COUNT SIZE [SEED]: COUNT reads of SIZE bytes at offsets drawn evenly from
// the file (a seeded generator: the same offsets every run), one pread each, and the seconds
// they took on standard output. With COUNT 0: one read of the whole file from its start, SIZE
// bytes at a time. For timing a mount's random access in a large entry against reading it
// whole.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        fprintf(stderr, "usage: %s FILE COUNT SIZE [SEED]\n", argv[0]);
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        perror(argv[1]);
        return 1;
    }
    const long count = strtol(argv[2], nullptr, 10);
    const size_t size = static_cast<size_t>(strtoull(argv[3], nullptr, 10));
    const uint64_t file_size = static_cast<uint64_t>(st.st_size);
    std::mt19937_64 pick(argc == 5 ? strtoull(argv[4], nullptr, 10) : 29);
    std::vector<char> buffer(size == 0 ? 1 : size);
    const auto start = std::chrono::steady_clock::now();
    uint64_t total = 0;
    if (count == 0) {
        for (ssize_t got = 1; got > 0; total += static_cast<uint64_t>(got))
            got = pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(total));
    }
    for (long k = 0; k < count; ++k) {
        const uint64_t offset = file_size > size ? pick() % (file_size - size + 1) : 0;
        const ssize_t got = pread(fd, buffer.data(), size, static_cast<off_t>(offset));
        if (got < 0) {
            perror("pread");
            return 1;
        }
        total += static_cast<uint64_t>(got);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("%.3f\n", seconds);
    fprintf(stderr, "%llu bytes read\n", static_cast<unsigned long long>(total));
    close(fd);
    return 0;
}
