#include "archive_output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "file_io.h"

namespace {

// The temporary file that fatal_exit must remove; one archive is written per run.
ArchiveOutput* pending_output = nullptr;

[[noreturn]] void remove_pending_and_exit()
{
    if (pending_output != nullptr) discard_archive_output(*pending_output);
    exit(1);
}

std::string directory_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

bool open_archive_output(ArchiveOutput& out, const std::string& target, std::string& message)
{
    out.target = target;
    std::vector<char> pattern(target.begin(), target.end());
    static const char suffix[] = ".arcpack-XXXXXX";
    pattern.insert(pattern.end(), suffix, suffix + sizeof suffix);  // with the closing zero
    out.fd = mkstemp(pattern.data());
    if (out.fd < 0) {
        message = "cannot create a temporary file beside " + target + " (" + strerror(errno) + ")";
        return false;
    }
    out.temp_name = pattern.data();
    pending_output = &out;
    set_fatal_exit_hook(remove_pending_and_exit);
    return true;
}

void discard_archive_output(ArchiveOutput& out)
{
    if (out.fd >= 0) close(out.fd);
    out.fd = -1;
    if (!out.temp_name.empty()) unlink(out.temp_name.c_str());
    out.temp_name.clear();
    if (pending_output == &out) pending_output = nullptr;
}

bool commit_archive_output(ArchiveOutput& out, std::string& message)
{
    if (fsync(out.fd) != 0) {
        message = "cannot write " + out.temp_name + " to disk (" + strerror(errno) + ")";
        discard_archive_output(out);
        return false;
    }
    int fd = out.fd;
    out.fd = -1;
    if (close(fd) != 0) {
        message = "cannot write " + out.temp_name + " (" + strerror(errno) + ")";
        discard_archive_output(out);
        return false;
    }
    if (rename(out.temp_name.c_str(), out.target.c_str()) != 0) {
        message = "cannot rename " + out.temp_name + " to " + out.target + " (" + strerror(errno) + ")";
        discard_archive_output(out);
        return false;
    }
    out.temp_name.clear();
    pending_output = nullptr;
    // The rename itself reaches the disk with the directory.
    int dir = open(directory_of(out.target).c_str(), O_RDONLY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}
