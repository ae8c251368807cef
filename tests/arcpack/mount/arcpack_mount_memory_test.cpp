// The mount's memory: the daemon's peak (VmHWM) within --cache and the fixed 64 MiB whatever
// its readers do (one reader, twelve at once, sixteen threads of O_DIRECT reads, twelve
// threads reading through mappings) and whatever the entry count, and the refusal, with the
// --cache that would do, of an archive whose entries alone need more. The peak is not
// asserted in a sanitized build, whose allocator keeps what is freed.
#include <gtest/gtest.h>

#ifdef KIT_HAVE_FUSE

#include <random>
#include <sys/mman.h>

#include "mount_fixture.h"
#include "pac_writer.h"

namespace {

constexpr uint64_t FIXED_MIB = 64;

// An LZSS archive of count small entries ("folder007/file_000123.txt", a few bytes each, their
// streams all literals) written straight, so that 200,000 of them take a moment.
Bytes many_entries(size_t count)
{
    std::vector<PacEntry> entries;
    Bytes stored;
    const uint64_t first = PAC_HEADER_SIZE + uint64_t{PAC_ENTRY_SIZE} * count;
    for (size_t i = 0; i < count; ++i) {
        char name[64];
        snprintf(name, sizeof name, "folder%03zu/file_%06zu.txt", i % 500, i);
        char content[16];
        const size_t size = std::min<size_t>(static_cast<size_t>(snprintf(content, sizeof content, "c%zu", i)), 8);
        const size_t at = stored.size();
        stored.push_back(static_cast<uint8_t>((1u << size) - 1));  // the flags: every item a literal
        stored.insert(stored.end(), content, content + size);
        PacEntry entry;
        std::string message;
        EXPECT_TRUE(make_pac_entry(name, first + at, size, stored.size() - at, entry, message)) << message;
        entries.push_back(entry);
    }
    PacWriteOptions options;
    options.method = PAC_METHOD_LZSS;
    Bytes archive = pac_head(options, static_cast<uint32_t>(count));
    const Bytes directory = pac_directory_bytes(entries);
    std::copy(directory.begin(), directory.end(), archive.begin() + PAC_HEADER_SIZE);
    archive.insert(archive.end(), stored.begin(), stored.end());
    return archive;
}

enum ReadKind { READ_PLAIN, READ_DIRECT, READ_MAPPED };

// A file's bytes through a mapping of it; false when it cannot be mapped.
bool mapped_bytes(int fd, Bytes& got)
{
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    if (st.st_size == 0) return true;
    void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) return false;
    const auto* bytes = static_cast<const uint8_t*>(map);
    got.assign(bytes, bytes + st.st_size);
    munmap(map, static_cast<size_t>(st.st_size));
    return true;
}

// Reads every file of paths on threads threads (with O_DIRECT, or through a mapping, as kind
// says); false when a read failed or gave other bytes than want (when want is given).
bool read_all(const std::vector<std::string>& paths, size_t threads, ReadKind kind,
              const std::vector<Bytes>* want = nullptr)
{
    std::atomic<size_t> next{0};
    std::atomic<bool> sound{true};
    std::vector<std::thread> readers;
    for (size_t t = 0; t < threads; ++t) {
        readers.emplace_back([&] {
            void* raw = nullptr;
            if (posix_memalign(&raw, 4096, 1 << 20) != 0) {
                sound = false;
                return;
            }
            std::unique_ptr<char, decltype(&free)> buffer(static_cast<char*>(raw), free);
            for (size_t k = next++; k < paths.size(); k = next++) {
                const int fd = open(paths[k].c_str(), O_RDONLY | (kind == READ_DIRECT ? O_DIRECT : 0));
                if (fd < 0) {
                    sound = false;
                    continue;
                }
                Bytes got;
                if (kind == READ_MAPPED && !mapped_bytes(fd, got)) sound = false;
                for (ssize_t n = kind == READ_MAPPED ? 0 : 1; n > 0;) {
                    n = pread(fd, buffer.get(), 1 << 20, static_cast<off_t>(got.size()));
                    if (n < 0) sound = false;
                    if (n > 0) got.insert(got.end(), buffer.get(), buffer.get() + n);
                }
                close(fd);
                if (want != nullptr && got != (*want)[k]) sound = false;
            }
        });
    }
    for (std::thread& t : readers) t.join();
    return sound;
}

TEST(ArcpackMountMemory, WithinTheCacheAndTheFixedAmountWhateverTheReaders)
{
    SKIP_WITHOUT_FUSE();
    // 120 files of 160 KB, text-like and noise: 19 MB of content, more than the smaller caches.
    std::vector<PacInputFile> files;
    std::mt19937 rng(17);
    for (size_t i = 0; i < 120; ++i) {
        Bytes data(160000);
        for (size_t k = 0; k < data.size(); ++k)
            data[k] = k % 3000 < 2000 ? static_cast<uint8_t>("the script "[k % 11]) : static_cast<uint8_t>(rng());
        char name[32];
        snprintf(name, sizeof name, "ev\\%03zu.bin", i);
        files.push_back({name, data});
    }
    TempDir dir;
    write_bytes(dir.file("x.pac"), build_pac(files, {PAC_METHOD_LZSS}));
    std::vector<std::string> paths;
    std::vector<Bytes> want;
    for (const PacInputFile& f : files) {
        paths.push_back(dir.file("mnt/ev/" + f.name.substr(3)));
        want.push_back(f.data);
    }
    struct Readers {
        const char* label;
        size_t threads;
        ReadKind kind;
    } readers[] = {{"one reader", 1, READ_PLAIN},
                   {"12 readers", 12, READ_PLAIN},
                   {"16 threads of O_DIRECT", 16, READ_DIRECT},
                   {"12 threads of mappings", 12, READ_MAPPED}};
    std::filesystem::create_directory(dir.file("mnt"));
    for (uint64_t cache : {0, 16, 64}) {
        for (const Readers& r : readers) {
            SCOPED_TRACE(testing::Message() << "--cache " << cache << ", " << r.label);
            MountRun run(dir.path, {"--cache", std::to_string(cache), "x.pac", "mnt"}, dir.file("mnt"), true);
            ASSERT_TRUE(run.mounted());
            for (int pass = 0; pass < 2; ++pass) EXPECT_TRUE(read_all(paths, r.threads, r.kind, &want));
            const uint64_t peak = memory_kib(run.pid, "VmHWM");
            ASSERT_GT(peak, 0u);
            if (!SANITIZED_BUILD) {
                EXPECT_LE(peak, (cache + FIXED_MIB) << 10) << "peak " << peak << " KiB";
            }
            EXPECT_EQ(run.log(), "");
        }
    }
}

TEST(ArcpackMountMemory, WithinTheBoundWhateverTheEntryCount)
{
    SKIP_WITHOUT_FUSE();
    struct Case {
        size_t entries;
        uint64_t cache;
    } cases[] = {{10000, 0}, {200000, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries, --cache " << c.cache);
        TempDir dir;
        write_bytes(dir.file("x.pac"), many_entries(c.entries));
        std::filesystem::create_directory(dir.file("mnt"));
        MountRun run(dir.path, {"--cache", std::to_string(c.cache), "x.pac", "mnt"}, dir.file("mnt"), true);
        ASSERT_TRUE(run.mounted());
        // Every name listed and stat'ed, and a file of every hundredth entry read on 12 threads.
        size_t listed = 0;
        for (const auto& item : std::filesystem::recursive_directory_iterator(dir.file("mnt"))) {
            listed += item.is_regular_file() ? 1 : 0;
        }
        EXPECT_EQ(listed, c.entries);
        std::vector<std::string> paths;
        for (size_t i = 0; i < c.entries; i += 100) {
            char name[64];
            snprintf(name, sizeof name, "mnt/folder%03zu/file_%06zu.txt", i % 500, i);
            paths.push_back(dir.file(name));
        }
        EXPECT_TRUE(read_all(paths, 12, READ_PLAIN));
        const uint64_t peak = memory_kib(run.pid, "VmHWM");
        if (!SANITIZED_BUILD) {
            EXPECT_LE(peak, (c.cache + FIXED_MIB) << 10) << "peak " << peak << " KiB";
        }
    }
    // Under a cache too small for what 200,000 entries take, nothing is mounted, and the line
    // says which --cache would do; that cache does.
    TempDir dir;
    write_bytes(dir.file("x.pac"), many_entries(200000));
    std::filesystem::create_directory(dir.file("mnt"));
    RunResult r = run_program("arcpack", {"mount", "--cache", "16", "x.pac", "mnt"}, dir.path);
    EXPECT_EQ(r.status, 1);
    const std::string head = "arcpack: x.pac: not mounted: its 200000 entries take ";
    const std::string middle = " MiB of the mount's memory, more than its 16 MiB for them and the cache (give --cache ";
    const std::string tail = " or more)\n";
    ASSERT_EQ(r.err.compare(0, head.size(), head), 0) << r.err;
    const size_t at = r.err.find(middle);
    ASSERT_NE(at, std::string::npos) << r.err;
    ASSERT_GT(r.err.size(), at + middle.size() + tail.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
    const std::string needed = r.err.substr(at + middle.size(), r.err.size() - tail.size() - at - middle.size());
    EXPECT_EQ(needed.find_first_not_of("0123456789"), std::string::npos) << needed;
    EXPECT_EQ(r.err.substr(head.size(), at - head.size()).find_first_not_of("0123456789"), std::string::npos);
    EXPECT_FALSE(is_mounted(dir.file("mnt")));
    MountRun run(dir.path, {"--cache", needed, "x.pac", "mnt"}, dir.file("mnt"), true);
    EXPECT_TRUE(run.mounted());
}

}  // namespace

#endif
