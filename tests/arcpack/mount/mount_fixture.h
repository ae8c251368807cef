// What the end-to-end tests of arcpack mount share: whether this machine can mount, a mount
// for a test that is undone however the test ends (and torn down when it hangs), the daemon's
// process and memory, and a few readers and fixtures.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "arcpack_fixture.h"
#include "pac_format.h"

// The path of a program found on PATH, "" when there is none.
inline std::string on_path(const std::string& program)
{
    const char* path = getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// Why this machine cannot mount, "" when it can.
inline std::string why_no_fuse()
{
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse is missing";
    if (on_path("fusermount3").empty()) return "fusermount3 is missing (Debian: fuse3)";
    return "";
}

#define SKIP_WITHOUT_FUSE()                                             \
    do {                                                                \
        const std::string why = why_no_fuse();                          \
        if (!why.empty()) GTEST_SKIP() << "cannot mount here: " << why; \
    } while (false)

// Whether dir is a mount point now (its device differs from its parent's).
inline bool is_mounted(const std::string& dir)
{
    struct stat here {
    }, parent{};
    return stat(dir.c_str(), &here) == 0 && stat((dir + "/..").c_str(), &parent) == 0 && here.st_dev != parent.st_dev;
}

// Waits for done() for up to seconds; false when it did not come.
template <typename Done>
inline bool wait_for(Done done, int seconds = 60)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The whole of a file under /proc ("" when it cannot be read): a process may end between the
// listing of /proc and the read of its files, which fails the read with ESRCH, and a stream
// would throw on that.
inline std::string proc_file(const std::string& path)
{
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char chunk[4096];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(got));
    close(fd);
    return text;
}

// The process whose command line is arcpack's mount on dir (the daemon; its operands relative to
// cwd), -1 when none.
inline pid_t daemon_of(const std::string& dir, const std::string& cwd)
{
    for (const auto& item : std::filesystem::directory_iterator("/proc")) {
        const std::string name = item.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string cmdline = proc_file((item.path() / "cmdline").string());
        std::vector<std::string> words;
        for (size_t at = 0; at < cmdline.size();) {
            const size_t end = cmdline.find('\0', at);
            words.push_back(cmdline.substr(at, end - at));
            at = end == std::string::npos ? cmdline.size() : end + 1;
        }
        if (words.size() >= 4 && words[0].find("arcpack") != std::string::npos && words[1] == "mount" &&
            std::filesystem::path(cwd) / words.back() == std::filesystem::path(dir))
            return static_cast<pid_t>(std::stol(name));
    }
    return -1;
}

// A peak or current size of a process's memory from /proc/PID/status, in KiB ("VmHWM", "VmRSS").
inline uint64_t memory_kib(pid_t pid, const std::string& field)
{
    std::istringstream in(proc_file("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, field.size() + 1, field + ":") == 0) return std::stoull(line.substr(field.size() + 1));
    return 0;
}

// Whether something takes the system log's lines here (a socket at /dev/log).
inline bool system_log_here()
{
    for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
        const int fd = socket(AF_UNIX, type, 0);
        struct sockaddr_un address {};
        address.sun_family = AF_UNIX;
        strcpy(address.sun_path, "/dev/log");
        const bool connected = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0) close(fd);
        if (connected) return true;
    }
    return false;
}

// The line a daemonised mount on dir prints where there is no system log ("" where there is).
inline std::string no_system_log_line(const std::string& dir)
{
    if (system_log_here()) return "";
    return "arcpack: " + dir +
           ": mounted, but this system has no system log (/dev/log): its messages are lost unless mounted with "
           "--log FILE (or -f)\n";
}

// One mount for a test, undone when it goes out of scope. foreground: `arcpack mount -f` in a
// child whose standard error goes to a file (log()); otherwise the daemonised mount, run to
// its return.
struct MountRun {
    std::string dir;
    std::string log_file;
    pid_t pid = -1;  // the arcpack process serving the mount
    RunResult started;
    std::thread watchdog;
    std::mutex lock;
    std::condition_variable cancel;
    bool over = false;

    MountRun(const std::string& cwd, const std::vector<std::string>& args, const std::string& mount_dir,
             bool foreground, const std::vector<std::string>& env = {})
        : dir(mount_dir), log_file(cwd + "/mount-log.txt")
    {
        std::vector<std::string> words = {"mount"};
        if (foreground) words.push_back("-f");
        words.insert(words.end(), args.begin(), args.end());
        if (foreground) {
            start_foreground(cwd, words, env);
        } else {
            started = run_program("arcpack", words, cwd);
            if (started.status == 0) pid = daemon_of(dir, cwd);
        }
        // A mount that hangs is torn down, so that the test fails instead of blocking ctest.
        watchdog = std::thread([this] {
            std::unique_lock<std::mutex> guard(lock);
            if (cancel.wait_for(guard, std::chrono::seconds(240), [this] { return over; })) return;
            ADD_FAILURE() << "the mount on " << dir << " hung: torn down";
            if (pid > 0) kill(pid, SIGKILL);
            unmount_lazily();
        });
    }

    void start_foreground(const std::string& cwd, const std::vector<std::string>& words,
                          const std::vector<std::string>& env)
    {
        const std::string program = program_path("arcpack");
        const pid_t parent = getpid();
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies takes its mount with it
            if (getppid() != parent) _exit(126);
            const int out = open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int none = open("/dev/null", O_RDWR);
            dup2(none, 0);
            dup2(none, 1);
            dup2(out, 2);
            if (chdir(cwd.c_str()) != 0) _exit(126);
            for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
            std::vector<char*> argv = {const_cast<char*>("arcpack")};
            for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        const bool ready = wait_for([&] { return is_mounted(dir) || exit_status_known(); });
        if (!is_mounted(dir)) {
            ADD_FAILURE() << (ready ? "arcpack mount -f ended: " : "no mount came: ") << log();
            if (!ready) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            pid = -1;
        }
    }

    bool mounted() const { return is_mounted(dir); }

    std::string log() const { return string_of(read_bytes(log_file)); }

    void unmount_lazily() const
    {
        if (!is_mounted(dir)) return;
        run_executable(on_path("fusermount3"), "fusermount3", {"-u", "-z", dir}, "/");
    }

    // Waits for the serving process to end after its unmount; its exit status (-1: it did not;
    // the daemon, no child of the test, gives 0 once it is gone).
    int wait_for_end()
    {
        if (pid <= 0) return -1;
        return wait_for([&] { return exit_status_known(); }) ? exit_status : -1;
    }

    bool exit_status_known()
    {
        if (waited) return true;
        int status = 0;
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) {
            waited = true;
            exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        } else if (got < 0 && errno == ECHILD && process_gone(pid)) {
            waited = true;
            exit_status = 0;
        }
        return waited;
    }

    // Whether a process that is no child of the test has ended (a zombie counts as ended).
    static bool process_gone(pid_t other)
    {
        const std::string stat_line = proc_file("/proc/" + std::to_string(other) + "/stat");
        if (stat_line.empty()) return true;
        const size_t close_paren = stat_line.rfind(')');
        return close_paren == std::string::npos || stat_line.compare(close_paren + 1, 3, " Z ") == 0;
    }

    ~MountRun()
    {
        unmount_lazily();
        if (pid > 0 && !wait_for([&] { return exit_status_known(); }, 30)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            over = true;
        }
        cancel.notify_all();
        watchdog.join();
    }

    int exit_status = -1;
    bool waited = false;
};

// An archive's bytes with one entry's field changed: the plain directory's entry i, the 32-bit
// value at field (64 offset, 68 unpacked size, 72 stored size).
inline void set_entry_field(Bytes& archive, size_t i, size_t field, uint32_t value)
{
    const size_t at = PAC_HEADER_SIZE + PAC_ENTRY_SIZE * i + field;
    for (int k = 0; k < 4; ++k) archive[at + k] = static_cast<uint8_t>(value >> (8 * k));
}

// Reads a whole file; false with errno when a read fails.
inline bool read_file(const std::string& path, Bytes& data)
{
    data.clear();
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            const int error = errno;
            close(fd);
            errno = error;
            return false;
        }
        if (got == 0) break;
        data.insert(data.end(), buffer, buffer + got);
    }
    close(fd);
    return true;
}
