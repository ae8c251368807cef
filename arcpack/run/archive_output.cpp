#include "archive_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform.h"
#include "printable_name.h"

#include "interrupt_cleanup.h"

namespace {

std::string system_error() { return strerror(errno); }

// Notes a failure for lack of room (errno), before anything else can change errno.
void note_space_error(ArchiveOutput& out)
{
    if (io_no_space(errno)) out.space_error = errno;
}

// After a failed write (errno): the message, and the temporary file gone.
void write_failed(ArchiveOutput& out, std::string& message)
{
    note_space_error(out);
    message = "Could not write " + printable_name(out.temp_name) + " (" + system_error() + ")";
    discard_archive_output(out);
}

// Counts bytes written, and every WRITEBACK_EVERY of them asks for their writing out.
constexpr uint64_t WRITEBACK_EVERY = uint64_t{64} << 20;

void written(ArchiveOutput& out, uint64_t size)
{
    out.unsent += size;
    if (out.unsent < WRITEBACK_EVERY) return;
    io_start_writeback(out.fd.get());
    out.unsent = 0;
}

}  // namespace

ArchiveOutput::~ArchiveOutput() { discard_archive_output(*this); }

bool open_archive_output(ArchiveOutput& out, const std::string& target, std::string& message)
{
    out.target = target;
    std::string pattern = target + ".arcpack-XXXXXX";
    // Created and armed as one step: an interrupt either comes before the file exists or finds
    // it armed for removal.
    InterruptGuard guard;
    out.fd.reset(io_create_unique(pattern));
    if (!out.fd) {
        message = "cannot create a temporary file beside " + printable_name(target) + " (" + system_error() + ")";
        return false;
    }
    if (!arm_interrupt_cleanup(pattern)) {
        out.fd.reset();
        io_remove(pattern);
        message = "cannot arrange the removal of " + printable_name(pattern) + " on an interrupt";
        return false;
    }
    out.temp_name = pattern.data();
    return true;
}

bool write_archive_output(ArchiveOutput& out, uint64_t offset, const void* data, size_t size, std::string& message)
{
    if (io_pwrite(out.fd.get(), data, size, offset)) {
        written(out, size);
        return true;
    }
    write_failed(out, message);
    return false;
}

IoCopyOutcome copy_into_archive_output(ArchiveOutput& out, uint64_t offset, int from, uint64_t from_offset,
                                       uint64_t length, std::vector<uint8_t>& buffer, std::string& message)
{
    // In steps of the writeback interval: the system writes each step out while the next is
    // copied, and the flush at the end has little left to do (one copy of 500 MB followed by
    // its writeback took a third longer than the same bytes in steps).
    for (uint64_t done = 0; done < length;) {
        const uint64_t step = std::min(length - done, WRITEBACK_EVERY);
        const IoCopyOutcome copied = io_copy_range(from, from_offset + done, out.fd.get(), offset + done, step, buffer);
        if (copied == IO_COPY_WRITE_FAILED) write_failed(out, message);
        if (copied != IO_COPY_DONE) return copied;
        written(out, step);
        done += step;
    }
    return IO_COPY_DONE;
}

void discard_archive_output(ArchiveOutput& out)
{
    out.fd.reset();
    InterruptGuard guard;
    if (!out.temp_name.empty()) io_remove(out.temp_name);
    out.temp_name.clear();
    disarm_interrupt_cleanup();
}

bool commit_archive_output(ArchiveOutput& out, std::string& message, const std::function<void()>& on_late_interrupt)
{
    if (!io_sync(out.fd.get())) {
        note_space_error(out);
        message = "cannot write " + printable_name(out.temp_name) + " to disk (" + system_error() + ")";
        discard_archive_output(out);
        return false;
    }
    if (!io_close(out.fd.release())) {
        note_space_error(out);
        message = "cannot write " + printable_name(out.temp_name) + " (" + system_error() + ")";
        discard_archive_output(out);
        return false;
    }
    {
        InterruptGuard guard;
        if (!io_replace(out.temp_name, out.target)) {
            note_space_error(out);
            message = "cannot rename " + printable_name(out.temp_name) + " to " + printable_name(out.target) + " (" +
                      system_error() + ")";
            discard_archive_output(out);
            return false;
        }
        out.temp_name.clear();
        disarm_interrupt_cleanup();
        // A signal that came while the new archive took its name ends the program as the
        // guard goes; the archive is whole and in place, which the caller says first.
        if (on_late_interrupt && interrupt_pending()) on_late_interrupt();
    }
    // The rename itself reaches the disk with the directory.
    io_sync_folder_of(out.target);
    return true;
}

namespace {

bool write_archive_file_keeping(const std::string& target, const FileKeep* keep,
                                const std::function<bool(ArchiveOutput&, ArchiveWriteFailure&)>& write,
                                const std::function<void()>& before_commit, ArchiveWriteFailure& failure,
                                const std::function<void()>& on_late_interrupt)
{
    ArchiveOutput out;
    std::string message;
    if (!open_archive_output(out, target, message)) {
        failure.message = "arcpack: " + message;
        return false;
    }
    if (!write(out, failure)) {
        discard_archive_output(out);
        failure.during_write = !failure.message.empty();
        failure.space_error = out.space_error;
        return false;
    }
    if (keep != nullptr && !io_apply_keep(out.fd.get(), *keep)) {
        failure.message =
            "arcpack: cannot give " + printable_name(out.temp_name) + " the archive's mode (" + system_error() + ")";
        discard_archive_output(out);
        return false;
    }
    if (before_commit) before_commit();
    if (!commit_archive_output(out, message, on_late_interrupt)) {
        failure.message = "arcpack: " + message;
        failure.space_error = out.space_error;
        return false;
    }
    return true;
}

}  // namespace

bool write_archive_file(const std::string& target,
                        const std::function<bool(ArchiveOutput&, ArchiveWriteFailure&)>& write,
                        const std::function<void()>& before_commit, ArchiveWriteFailure& failure)
{
    return write_archive_file_keeping(target, nullptr, write, before_commit, failure, {});
}

bool write_locked_archive(ArchiveLock& lock, const std::function<bool(ArchiveOutput&, ArchiveWriteFailure&)>& write,
                          const std::function<void()>& before_commit, ArchiveWriteFailure& failure,
                          const std::function<void()>& on_late_interrupt)
{
    auto release_then_commit = [&] {
        if (before_commit) before_commit();
#ifdef _WIN32
        lock.fd.reset();
#endif
    };
    return write_archive_file_keeping(lock.target, lock.exists ? &lock.keep : nullptr, write, release_then_commit,
                                      failure, on_late_interrupt);
}

bool lock_archive(const std::string& archive, bool wait, ArchiveLock& lock, std::string& message)
{
    lock.target = io_link_target(archive);
    lock.exists = false;
    lock.fd.reset();
    // The file the name leads to once the lock is held: a run that held it before may have put
    // a new file in its place meanwhile, which is the one to lock and read.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        UniqueFd fd(io_open_input(lock.target));
        if (!fd) {
            // Nothing there to keep or to lock; a folder or the like is refused as no archive later.
            if (errno == ENOENT || errno == EISDIR) return true;
            message = "arcpack: " + printable_name(archive) + ": cannot be read (" + system_error() + ")";
            return false;
        }
        if (!io_lock_exclusive(fd.get(), wait)) {
            if (errno == EWOULDBLOCK || errno == EAGAIN) {
                message = "arcpack: " + printable_name(archive) + " is being changed by another arcpack";
            } else {
                message = "arcpack: " + printable_name(archive) + ": cannot be locked (" + system_error() + ")";
            }
            return false;
        }
        FileIdentity held, named;
        if (io_identity(fd.get(), held) && io_name_identity(lock.target, named) && !(held == named)) continue;
        if (!io_file_keep(fd.get(), lock.keep)) {
            message = "arcpack: " + printable_name(archive) + ": cannot be read (" + system_error() + ")";
            return false;
        }
        lock.fd = std::move(fd);
        lock.exists = true;
        return true;
    }
    message = "arcpack: " + printable_name(archive) + " keeps being replaced by another program";
    return false;
}

bool archive_links_allow(const ArchiveLock& lock, const std::string& archive, bool force, std::string& message)
{
    if (!lock.exists || lock.keep.links <= 1 || force) return true;
    message = "arcpack: " + printable_name(archive) + ": has " + std::to_string(lock.keep.links) +
              " hard links, which a new file would split; not replaced without --force";
    return false;
}
