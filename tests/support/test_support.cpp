/*
 * Lets end-to-end tests run built programs in throwaway folders and compare the files and output
 * they leave. Each run ends in run_with_environment, which forks, drains both output pipes and
 * turns the wait status into one number; the write-fault and allocation-limit variants differ only
 * in the settings they add to the child's environment, which preload a library there and leave the
 * test process untouched. sweep_write_faults repeats such runs, one fault position at a time. The
 * remaining helpers read folders into maps and build exact input bytes.
 */
#include "test_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "le_bytes.h"

#ifndef KIT_BIN_DIR
#error "KIT_BIN_DIR must name the directory of the built programs"
#endif

TempDir::TempDir()
{
    // The test's folder lies one level down in a folder of its own, so that a name that climbs
    // out of it ("../x") reaches that empty folder, never what the machine keeps in TMPDIR.
    std::string pattern = (std::filesystem::temp_directory_path() / "kit-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so it needs a writable copy ending in
    // a NUL.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root = buf.data();
    // Others may pass through it (0711), as tests that read as another user need; the test's
    // folder itself is mkdtemp's 0700, as before.
    std::filesystem::permissions(root, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                           std::filesystem::perms::others_exec);
    path = root + "/t";
    if (mkdir(path.c_str(), 0700) != 0) throw std::runtime_error("mkdir of the test's folder failed");
}

TempDir::~TempDir()
{
    // Errors go into ec instead of being thrown, since an exception leaving a destructor would end
    // the test process.
    std::error_code ec;
    // Make everything removable again (tests may have made files read-only).
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Setting permissions follows symbolic links, so without this check a link made by a test
        // could change the mode of a file outside the folder.
        if (!it->is_symlink())
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(root, ec);
}

std::string program_path(const std::string& program) { return std::string(KIT_BIN_DIR) + "/" + program; }

RunResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd)
{
    return run_executable(program_path(program), program, args, cwd);
}

namespace {

// Runs path with args in cwd; env holds NAME=VALUE settings added to the child's environment.
RunResult run_with_environment(const std::string& path, const std::string& argv0, const std::vector<std::string>& args,
                               const std::string& cwd, const std::vector<std::string>& env)
{
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // With /dev/null as its input, a program that reads standard input sees the end at once
        // instead of waiting on the terminal.
        int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        // Only 1 and 2 lead to the pipes: a program that leaves a daemon behind (arcpack mount)
        // closes them, and the pipes end with it.
        if (out_pipe[1] > 2) close(out_pipe[1]);
        if (err_pipe[1] > 2) close(err_pipe[1]);
        // 126 tells a failed chdir apart from 127, a failed execv. _exit is used so that the child
        // does not flush stdio buffers it inherited from the test process, which would print their
        // text twice.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        // putenv keeps the pointer and does not copy the text; that holds here because env stays
        // alive until execv replaces the process.
        for (const auto& setting : env) putenv(const_cast<char*>(setting.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(argv0.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    // The parent has to give up its own write ends, or read would never report the end of the
    // output and the loop below would not finish.
    close(out_pipe[1]);
    close(err_pipe[1]);
    RunResult result;
    // Both pipes are watched together: reading one to its end first could deadlock, with the child
    // blocked on the other, full pipe.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up without data also sets revents, so it reaches read, which returns 0 and
            // retires the pipe. poll skips negative descriptors, hence the -1 stored then.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[65536];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[i]->append(buf, static_cast<size_t>(got));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // A death by signal is reported as shells do, 128 plus its number: SIGKILL, 9, gives 137. A
    // program that itself exits with 137 looks the same.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
    return result;
}

}  // namespace

RunResult run_executable(const std::string& path, const std::string& argv0, const std::vector<std::string>& args,
                         const std::string& cwd)
{
    return run_with_environment(path, argv0, args, cwd, {});
}

RunResult run_program_with_fault(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& cwd, const WriteFault& fault, bool& hit)
{
    // The marker has a folder of its own, so it does not turn up among the files a test finds in
    // cwd.
    TempDir marker_dir;
    std::string marker = marker_dir.file("hit");
    // putenv replaces the whole variable, so options already set for the test process are carried
    // over in front of the added one.
    const char* asan = getenv("ASAN_OPTIONS");
    // A sanitizer runtime wants to come first among the loaded libraries; the preloaded
    // library comes before it here, which is harmless.
    std::string asan_options =
        std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
    std::vector<std::string> env = {
        std::string("LD_PRELOAD=") + KIT_WRITE_FAULT_SHIM,
        "WRITE_FAULT_AT=" + std::to_string(fault.at),
        "WRITE_FAULT_CALLS=" + fault.calls,
        "WRITE_FAULT_ERRNO=" + fault.error,
        std::string("WRITE_FAULT_STICKY=") + (fault.sticky ? "1" : "0"),
        "WRITE_FAULT_HIT=" + marker,
        "WRITE_FAULT_SIGNAL=" + std::to_string(fault.signal),
        "WRITE_FAULT_COPY_ERRNO=" + fault.copy_error,
        asan_options,
    };
    RunResult result = run_with_environment(program_path(program), program, args, cwd, env);
    // Must be looked up before returning, as marker_dir and the marker in it are deleted then.
    hit = file_exists(marker);
    return result;
}

// A request of exactly limit bytes still succeeds, one byte more fails, and 0 means no limit.
RunResult run_program_with_alloc_limit(const std::string& program, const std::vector<std::string>& args,
                                       const std::string& cwd, uint64_t limit)
{
    std::vector<std::string> env = {std::string("LD_PRELOAD=") + KIT_ALLOC_LIMIT_SHIM,
                                    "ALLOC_LIMIT=" + std::to_string(limit)};
    return run_with_environment(program_path(program), program, args, cwd, env);
}

SmallFileSystem::SmallFileSystem(const char* size)
{
    mkdir(mount_point.c_str(), 0700);
    // Mounting needs root; for other users mount_point stays an ordinary folder, so tests have to
    // look at mounted.
    if (geteuid() != 0) return;
    std::string data = std::string("size=") + size + ",mode=0700";
    mounted = mount("tmpfs", mount_point.c_str(), "tmpfs", 0, data.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem()
{
    // MNT_DETACH takes the mount out of the tree even if something still has a file open on it.
    if (mounted) umount2(mount_point.c_str(), MNT_DETACH);
}

// Writes a filler file until the file system is full, then cuts keep bytes off its end: a filler
// of 1048576 bytes with keep 8192 shrinks to 1040384. Call it only when mounted is true, since on
// an ordinary folder the loop would fill the disk beneath it.
bool SmallFileSystem::fill_leaving(uint64_t keep)
{
    std::string filler = mount_point + "/filler";
    FILE* f = fopen(filler.c_str(), "wb");
    if (f == nullptr) return false;
    std::vector<char> block(4096, 'f');
    while (fwrite(block.data(), 1, block.size(), f) == block.size()) {}
    fclose(f);
    struct stat st {};
    // A filler shorter than keep is refused; the unsigned subtraction below would otherwise wrap
    // around.
    if (stat(filler.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_size) < keep) return false;
    return truncate(filler.c_str(), static_cast<off_t>(static_cast<uint64_t>(st.st_size) - keep)) == 0;
}

// Names other than EIO and EDQUOT, the empty one included, give the text for ENOSPC.
std::string fault_error_text(const std::string& error)
{
    return strerror(error == "EIO" ? EIO : error == "EDQUOT" ? EDQUOT : ENOSPC);
}

// Moves the fault one position further per run until a run ends without hitting it. If positions 1
// to 3 are hit and 4 is not, prepare and check are called four times, the last check with hit
// false, and 3 is returned.
long sweep_write_faults(const std::string& program, const std::vector<std::string>& args, const std::string& error,
                        const std::function<void(const TempDir&)>& prepare,
                        const std::function<void(const TempDir&, const RunResult&, bool hit)>& check)
{
    long failed_runs = 0;
    for (bool hit = true; hit;) {
        // A new folder per round keeps what a failed run left behind from influencing the next
        // one.
        TempDir dir;
        prepare(dir);
        WriteFault fault;
        fault.at = failed_runs + 1;
        fault.error = error;
        RunResult result = run_program_with_fault(program, args, dir.path, fault, hit);
        check(dir, result, hit);
        if (hit) ++failed_runs;
    }
    return failed_runs;
}

// A file that cannot be opened gives empty bytes, not an error; use file_exists to tell missing
// from empty.
Bytes read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path)
{
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling symbolic link counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::map<std::string, Bytes> folder_files(const std::string& folder)
{
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = read_bytes(entry.path().string());
    return files;
}

// Keys are paths relative to folder with forward slashes, such as "a/b.txt". Directories get no
// entry, so an empty one goes unnoticed in a comparison.
std::map<std::string, Bytes> tree_files(const std::string& folder)
{
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).generic_string()] = read_bytes(entry.path().string());
    return files;
}

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string string_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Reverses the order of the rows but not the bytes within them: 1 2 3 4 5 6 with stride 3 becomes
// 4 5 6 1 2 3. Bytes after the last whole row are dropped, and stride must not be 0.
Bytes reversed_rows(const Bytes& block, size_t stride)
{
    Bytes out;
    for (size_t r = block.size() / stride; r-- > 0;)
        out.insert(out.end(), block.begin() + r * stride, block.begin() + (r + 1) * stride);
    return out;
}

Bytes bmp_headers(const BmpFields& f, uint32_t pixel_bytes)
{
    Bytes h;
    h.push_back('B');
    h.push_back('M');
    // 54 is the 14-byte file header plus the 40-byte info header written here, whatever off_bits
    // and info_size claim; tests can thus make those fields disagree with the layout.
    append_u32le(h, 54 + pixel_bytes);
    append_u32le(h, 0);
    append_u32le(h, f.off_bits);
    append_u32le(h, f.info_size);
    append_u32le(h, static_cast<uint32_t>(f.width));
    // A negative height keeps its two's complement bits: -2 is stored as 0xFFFFFFFE.
    append_u32le(h, static_cast<uint32_t>(f.height));
    append_u16le(h, 1);
    append_u16le(h, f.bit_count);
    append_u32le(h, f.compression);
    append_u32le(h, pixel_bytes);
    for (int i = 0; i < 4; ++i) append_u32le(h, 0);
    return h;
}

Bytes bmp24(int32_t width, int32_t height, Bgr (*pixel)(int col, int stored_row, void* ctx), void* ctx)
{
    // Rounds the row up to a multiple of four, as BMP requires: width 5 needs 15 bytes and takes
    // 16, width 4 needs 12 and takes 12.
    uint32_t row = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    BmpFields f;
    f.width = width;
    f.height = height;
    Bytes out = bmp_headers(f, row * static_cast<uint32_t>(height));
    for (int r = 0; r < height; ++r) {
        size_t start = out.size();
        for (int c = 0; c < width; ++c) {
            // Rows are asked for in file order; with a positive height, row 0 is the bottom of the
            // picture.
            Bgr p = pixel(c, r, ctx);
            out.push_back(p.b);
            out.push_back(p.g);
            out.push_back(p.r);
        }
        out.resize(start + row, 0);
    }
    return out;
}

// n sets only the leading count and the table after it, independently of how many records follow,
// so a test can make them disagree. With head_length 4, base "a" and overlay "bc", a record takes
// 4 + 2 + 3 + 8 = 17 bytes.
Bytes visual_index(uint32_t head_length, const std::vector<IndexRecord>& records, uint32_t n, uint8_t head_fill)
{
    Bytes out;
    append_u32le(out, n);
    // Up to 255 each entry repeats its own index in all four bytes, so entry 2 is 02 02 02 02 and
    // easy to recognise in a dump.
    for (uint32_t i = 0; i < n; ++i) append_u32le(out, 0x01010101u * i);
    for (const auto& r : records) {
        out.insert(out.end(), head_length, head_fill);
        append_bytes(out, r.base);
        out.push_back(0);
        append_bytes(out, r.overlay);
        out.push_back(0);
        append_u32le(out, static_cast<uint32_t>(r.x));
        append_u32le(out, static_cast<uint32_t>(r.y));
    }
    return out;
}
