// Shared helpers for the test suites: temporary directories, running the built programs,
// whole-file reads and writes, and small fixture writers for the kit's input formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Whether the tests and the programs are built with AddressSanitizer or ThreadSanitizer, whose
// shadow memory needs more address space than a test may give a program under a limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED_BUILD = true;
#else
constexpr bool SANITIZED_BUILD = false;
#endif

// A fresh directory under the system's temporary directory, removed with everything in it
// when the object goes out of scope.
struct TempDir {
    std::string path;  // the test's folder, alone in a folder of its own (root)
    std::string root;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

struct RunResult {
    int status = -1;  // exit status as the shell sees it (255 for exit(-1)); 128+signal if killed
    std::string out;  // standard output
    std::string err;  // standard error
};

// The full path of a built program (the build's bin directory).
std::string program_path(const std::string& program);

// Runs a built program with args in directory cwd, standard input empty, and collects both
// output streams.
RunResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd);

// Runs any executable given by path (argv[0] is argv0).
RunResult run_executable(const std::string& path, const std::string& argv0, const std::vector<std::string>& args,
                         const std::string& cwd);

// A write failure injected by the preloaded write-fault library (write_fault_shim.c): the Nth
// call of the listed kinds on a regular file fails with error.
struct WriteFault {
    long at = 1;                   // which matching call fails, counting from 1
    std::string calls = "all";     // write, pwrite, fallocate, ftruncate, fsync, close, rename, copy
    std::string error = "ENOSPC";  // ENOSPC, EIO or EDQUOT
    bool sticky = false;           // every matching call from the Nth on fails
    int signal = 0;                // not 0: the Nth call raises this signal instead of failing
    std::string copy_error;        // EXDEV, ENOSYS, EINVAL, EOPNOTSUPP: every copy_file_range fails so
};

// Runs a built program as run_program does, with the write-fault library preloaded. hit tells
// whether the run reached the Nth call (when it did not, nothing failed).
RunResult run_program_with_fault(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& cwd, const WriteFault& fault, bool& hit);

// Runs a program with every allocation above limit bytes refused (tests/support/
// alloc_limit_shim.c); not in a sanitized build.
RunResult run_program_with_alloc_limit(const std::string& program, const std::vector<std::string>& args,
                                       const std::string& cwd, uint64_t limit);

// A tmpfs of the given size ("256k") mounted at mount_point for a test, when the test runs as
// root and may mount (mounted tells); unmounted when the object goes out of scope.
struct SmallFileSystem {
    TempDir dir;
    std::string mount_point = dir.file("fs");
    bool mounted = false;
    explicit SmallFileSystem(const char* size);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    // Fills the file system with a filler file, then frees keep bytes of it again; false when
    // it could not.
    bool fill_leaving(uint64_t keep);
};

// The system's text for a WriteFault error name ("No space left on device" for ENOSPC).
std::string fault_error_text(const std::string& error);

// Drives program through each of its writes: run N (N = 1, 2, ...) has its Nth write-like call
// fail with error, until a run no longer reaches N; that last run is the one in which nothing
// failed. Each run gets a fresh folder that prepare fills; check then examines the folder, the
// run's result and whether its call failed. Returns the number of runs in which a call failed.
long sweep_write_faults(const std::string& program, const std::vector<std::string>& args, const std::string& error,
                        const std::function<void(const TempDir&)>& prepare,
                        const std::function<void(const TempDir&, const RunResult&, bool hit)>& check);

Bytes read_bytes(const std::string& path);  // whole file; empty if missing
void write_bytes(const std::string& path, const Bytes& data);
bool file_exists(const std::string& path);
// Every file directly in folder, by name, with its bytes.
std::map<std::string, Bytes> folder_files(const std::string& folder);
// Every regular file anywhere below folder, by its path relative to folder ('/' between
// folders), with its bytes.
std::map<std::string, Bytes> tree_files(const std::string& folder);
Bytes bytes_of(const std::string& s);
std::string string_of(const Bytes& b);
// The rows of block (stride bytes each) in reverse order.
Bytes reversed_rows(const Bytes& block, size_t stride);

// Fields of a hand-made BMP file; the defaults give an uncompressed bottom-up 24-bit image.
struct BmpFields {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bit_count = 24;
    uint32_t compression = 0;
    uint32_t info_size = 40;
    uint32_t off_bits = 54;
};

// The two headers (54 bytes) for fields; bfSize = 54 + pixel_bytes.
Bytes bmp_headers(const BmpFields& fields, uint32_t pixel_bytes);

// A bottom-up 24-bit BMP: headers, then rows of 3 bytes per pixel padded to 4 with zeros.
// pixel(col, stored_row) gives the blue, green, red bytes of each pixel, stored row 0 being
// the bottom of the picture.
struct Bgr {
    uint8_t b, g, r;
};
Bytes bmp24(int32_t width, int32_t height, Bgr (*pixel)(int col, int stored_row, void* ctx), void* ctx = nullptr);

// One record of a visual index.
struct IndexRecord {
    std::string base;
    std::string overlay;
    int32_t x = 0;
    int32_t y = 0;
};

// A visual index with count n (and n table entries), records with head_length head bytes
// (filled with head_fill).
Bytes visual_index(uint32_t head_length, const std::vector<IndexRecord>& records, uint32_t n = 0,
                   uint8_t head_fill = 0xAB);
