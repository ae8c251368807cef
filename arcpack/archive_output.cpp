/*
 * Builds an archive in a temporary file beside its target and renames it into place on commit, so
 * the target name does not show a half-written archive. The order is open, any number of writes,
 * then commit or discard; a failed write or commit discards by itself, and the destructor discards
 * whatever was not committed. A non-empty temp_name marks a file that still has to be removed.
 */
#include "archive_output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "interrupt_cleanup.h"

namespace {

// Gives "out" for "out/a.pac", "/" for "/a.pac" and "." for a bare "a.pac".
std::string directory_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Callers build their message before discarding, because closing and unlinking can overwrite
// errno.
std::string system_error() { return strerror(errno); }

}  // namespace

ArchiveOutput::~ArchiveOutput() { discard_archive_output(*this); }

bool open_archive_output(ArchiveOutput& out, const std::string& target, std::string& message)
{
    out.target = target;
    // mkstemp writes the chosen name over the X's, so it needs a writable copy. Staying in the
    // target's directory keeps the later rename within one file system.
    std::vector<char> pattern(target.begin(), target.end());
    static const char suffix[] = ".arcpack-XXXXXX";
    pattern.insert(pattern.end(), suffix, suffix + sizeof suffix);  // with the closing zero
    // Created and armed as one step: an interrupt either comes before the file exists or finds
    // it armed for removal.
    InterruptGuard guard;
    out.fd.reset(mkstemp(pattern.data()));
    if (out.fd) arm_interrupt_cleanup(pattern.data());
    if (!out.fd) {
        message = "cannot create a temporary file beside " + target + " (" + system_error() + ")";
        return false;
    }
    out.temp_name = pattern.data();
    return true;
}

bool write_archive_output(ArchiveOutput& out, uint64_t offset, const void* data, size_t size, std::string& message)
{
    if (io_pwrite(out.fd.get(), data, size, offset)) return true;
    message = "Could not write " + out.temp_name + " (" + system_error() + ")";
    discard_archive_output(out);
    return false;
}

void discard_archive_output(ArchiveOutput& out)
{
    out.fd.reset();
    InterruptGuard guard;
    if (!out.temp_name.empty()) unlink(out.temp_name.c_str());
    // With the name cleared, a second discard, such as the destructor's, unlinks nothing.
    out.temp_name.clear();
    disarm_interrupt_cleanup();
}

bool commit_archive_output(ArchiveOutput& out, std::string& message)
{
    // The data must be on disk before the rename, or a crash could leave the target name on
    // incomplete contents.
    if (fsync(out.fd.get()) != 0) {
        message = "cannot write " + out.temp_name + " to disk (" + system_error() + ")";
        discard_archive_output(out);
        return false;
    }
    // Ownership is given up before closing, so the descriptor is not closed a second time by
    // out.fd.
    if (!io_close(out.fd.release())) {
        message = "cannot write " + out.temp_name + " (" + system_error() + ")";
        discard_archive_output(out);
        return false;
    }
    {
        // Keeps an interrupt from falling between the rename and the disarming. The discard below
        // takes its own guard inside this one, so guards must nest.
        InterruptGuard guard;
        if (rename(out.temp_name.c_str(), out.target.c_str()) != 0) {
            message = "cannot rename " + out.temp_name + " to " + out.target + " (" + system_error() + ")";
            discard_archive_output(out);
            return false;
        }
        out.temp_name.clear();
        disarm_interrupt_cleanup();
    }
    // The rename itself reaches the disk with the directory.
    UniqueFd dir(io_open(directory_of(out.target), O_RDONLY));
    // Best effort: the archive already has its final name, so a failure here is not reported.
    if (dir) fsync(dir.get());
    return true;
}
