/* A preloaded library that makes one call that writes to a regular file fail, so that the
 * end-to-end tests can drive every program through each of its writes.
 *
 * Set in the environment of the program under test (the tests do this; the programs never
 * read these variables):
 *   WRITE_FAULT_AT=N        the Nth matching call fails (counting from 1); unset: none fails
 *   WRITE_FAULT_CALLS=LIST  comma-separated kinds that count: write, pwrite, fallocate,
 *                           ftruncate, fsync, close, rename, copy (copy_file_range into the
 *                           file); "all" (the default) for every kind
 *   WRITE_FAULT_ERRNO=NAME  ENOSPC (default), EIO or EDQUOT
 *   WRITE_FAULT_STICKY=1    every matching call from the Nth on fails (a disk that stays full)
 *   WRITE_FAULT_HIT=PATH    created when a call is made to fail, so a test knows N was reached
 *   WRITE_FAULT_SIGNAL=N    instead of failing, the Nth call raises signal N (an interrupt at a
 *                           known point of the run) and goes on if the program survives it
 *   WRITE_FAULT_COPY_ERRNO=NAME  every copy_file_range fails with EXDEV, ENOSYS, EINVAL or
 *                           EOPNOTSUPP, uncounted: a system that cannot copy between the files
 * Only calls on regular files open for writing count (messages to a terminal or pipe go through);
 * rename counts always. A failing close still closes the descriptor, as a delayed write error
 * does. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

/* The next definition of name (libc's, or a sanitizer's interceptor); copied through memcpy
 * because ISO C has no cast from an object pointer to a function pointer. */
#define REAL(ret, name, params)                 \
    static ret(*real_##name) params;            \
    if (real_##name == NULL) {                  \
        void* sym = dlsym(RTLD_NEXT, #name);    \
        memcpy(&real_##name, &sym, sizeof sym); \
    }

static int configured;
static long fault_at = -1;
static int fault_errno = ENOSPC;
static int sticky;
static int raised_signal;
static const char* kinds = "all";
static int copy_errno;
static long seen;

static void configure(void)
{
    if (configured) return;
    configured = 1;
    const char* at = getenv("WRITE_FAULT_AT");
    if (at != NULL && *at != '\0') fault_at = strtol(at, NULL, 10);
    const char* calls = getenv("WRITE_FAULT_CALLS");
    if (calls != NULL && *calls != '\0') kinds = calls;
    const char* name = getenv("WRITE_FAULT_ERRNO");
    if (name != NULL && strcmp(name, "EIO") == 0) fault_errno = EIO;
    if (name != NULL && strcmp(name, "EDQUOT") == 0) fault_errno = EDQUOT;
    const char* st = getenv("WRITE_FAULT_STICKY");
    sticky = st != NULL && strcmp(st, "1") == 0;
    const char* copy = getenv("WRITE_FAULT_COPY_ERRNO");
    if (copy != NULL && strcmp(copy, "EXDEV") == 0) copy_errno = EXDEV;
    if (copy != NULL && strcmp(copy, "ENOSYS") == 0) copy_errno = ENOSYS;
    if (copy != NULL && strcmp(copy, "EINVAL") == 0) copy_errno = EINVAL;
    if (copy != NULL && strcmp(copy, "EOPNOTSUPP") == 0) copy_errno = EOPNOTSUPP;
    const char* sig = getenv("WRITE_FAULT_SIGNAL");
    if (sig != NULL && *sig != '\0') raised_signal = (int)strtol(sig, NULL, 10);
}

static int kind_counts(const char* kind)
{
    if (strcmp(kinds, "all") == 0) return 1;
    size_t n = strlen(kind);
    for (const char* p = kinds; *p != '\0';) {
        const char* end = strchr(p, ',');
        size_t len = end != NULL ? (size_t)(end - p) : strlen(p);
        if (len == n && strncmp(p, kind, n) == 0) return 1;
        if (end == NULL) break;
        p = end + 1;
    }
    return 0;
}

/* A regular file open for writing: the descriptors whose writes a full disk can fail. */
static int regular_output(int fd)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

static void mark_hit(void)
{
    const char* path = getenv("WRITE_FAULT_HIT");
    if (path == NULL || *path == '\0') return;
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        REAL(int, close, (int));
        real_close(fd);
    }
}

/* Whether this call fails; fd < 0 means "not tied to a descriptor" (rename). */
static int fails(const char* kind, int fd)
{
    configure();
    if (fault_at < 1 || !kind_counts(kind)) return 0;
    if (fd >= 0 && !regular_output(fd)) return 0;
    ++seen;
    if (seen == fault_at || (sticky && seen > fault_at)) {
        mark_hit();
        if (raised_signal > 0) {
            raise(raised_signal);
            return 0;
        }
        return 1;
    }
    return 0;
}

ssize_t write(int fd, const void* buf, size_t count)
{
    REAL(ssize_t, write, (int, const void*, size_t));
    if (fails("write", fd)) {
        errno = fault_errno;
        return -1;
    }
    return real_write(fd, buf, count);
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset)
{
    REAL(ssize_t, pwrite, (int, const void*, size_t, off_t));
    if (fails("pwrite", fd)) {
        errno = fault_errno;
        return -1;
    }
    return real_pwrite(fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset)
{
    REAL(ssize_t, pwrite64, (int, const void*, size_t, off_t));
    if (fails("pwrite", fd)) {
        errno = fault_errno;
        return -1;
    }
    return real_pwrite64(fd, buf, count, offset);
}

ssize_t copy_file_range(int fd_in, off64_t* off_in, int fd_out, off64_t* off_out, size_t len, unsigned int flags)
{
    REAL(ssize_t, copy_file_range, (int, off64_t*, int, off64_t*, size_t, unsigned int));
    configure();
    if (copy_errno != 0) {
        errno = copy_errno;
        return -1;
    }
    if (fails("copy", fd_out)) {
        errno = fault_errno;
        return -1;
    }
    return real_copy_file_range(fd_in, off_in, fd_out, off_out, len, flags);
}

int posix_fallocate(int fd, off_t offset, off_t len)
{
    REAL(int, posix_fallocate, (int, off_t, off_t));
    if (fails("fallocate", fd)) return fault_errno;
    return real_posix_fallocate(fd, offset, len);
}

int posix_fallocate64(int fd, off_t offset, off_t len)
{
    REAL(int, posix_fallocate64, (int, off_t, off_t));
    if (fails("fallocate", fd)) return fault_errno;
    return real_posix_fallocate64(fd, offset, len);
}

int fallocate(int fd, int mode, off_t offset, off_t len)
{
    REAL(int, fallocate, (int, int, off_t, off_t));
    if (fails("fallocate", fd)) {
        errno = fault_errno;
        return -1;
    }
    return real_fallocate(fd, mode, offset, len);
}

int fallocate64(int fd, int mode, off_t offset, off_t len)
{
    REAL(int, fallocate64, (int, int, off_t, off_t));
    if (fails("fallocate", fd)) {
        errno = fault_errno;
        return -1;
    }
    return real_fallocate64(fd, mode, offset, len);
}

int ftruncate(int fd, off_t length)
{
    REAL(int, ftruncate, (int, off_t));
    if (fails("ftruncate", fd)) {
        errno = fault_errno;
        return -1;
    }
    return real_ftruncate(fd, length);
}

int ftruncate64(int fd, off_t length)
{
    REAL(int, ftruncate64, (int, off_t));
    if (fails("ftruncate", fd)) {
        errno = fault_errno;
        return -1;
    }
    return real_ftruncate64(fd, length);
}

int fsync(int fd)
{
    REAL(int, fsync, (int));
    if (fails("fsync", fd)) {
        errno = fault_errno;
        return -1;
    }
    return real_fsync(fd);
}

int fdatasync(int fd)
{
    REAL(int, fdatasync, (int));
    if (fails("fsync", fd)) {
        errno = fault_errno;
        return -1;
    }
    return real_fdatasync(fd);
}

int close(int fd)
{
    REAL(int, close, (int));
    int fail = fails("close", fd);
    int result = real_close(fd);
    if (fail) {
        errno = fault_errno;
        return -1;
    }
    return result;
}

int rename(const char* from, const char* to)
{
    REAL(int, rename, (const char*, const char*));
    if (fails("rename", -1)) {
        errno = fault_errno;
        return -1;
    }
    return real_rename(from, to);
}
