/*
 * The final flush and the stream's sticky error flag together decide the status.
 */
#include "standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int finish_standard_output(int status)
{
    // Without this, an earlier failure seen only by ferror could print a stale errno, not EIO.
    errno = 0;
    if (fflush(stdout) == 0 && !ferror(stdout)) return status;
    fprintf(stderr, "arcpack: standard output: write failed (%s)\n", strerror(errno != 0 ? errno : EIO));
    return 1;
}
