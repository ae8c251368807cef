#include "compose_key_record.h"

#include <cstdio>
#include <fcntl.h>

#include "bmp_image.h"
#include "file_io.h"
#include "key_blit.h"
#include "read_bmp_raw.h"
#include "skip_messages.h"
#include "write_bmp_raw.h"

// Reports an image that read_bmp_raw refused; true when the image was read.
static bool image_read(BmpRawStatus status, const std::string& name)
{
    if (status == BMP_RAW_OK) return true;
    fprintf(stderr, status == BMP_RAW_TOO_LARGE ? SKIP_TOO_LARGE : SKIP_NOT_SUPPORTED, name.c_str());
    return false;
}

// The base file, open for reading, or -1 when keystitch skips the record.
static int open_base(const std::string& name, const KeyComposerStyle& style)
{
    if (!style.skip_missing_base) return open_or_exit(name, OPEN_READ_FLAGS, 0);
    int fd = open(name.c_str(), OPEN_READ_FLAGS);
    if (fd < 0) {
        printf(SKIP_MISSING_BASE, name.c_str());
        fflush(stdout);  // keeps its place among the standard-error lines when both go to one file
    }
    return fd;
}

void compose_key_record(const VisualRecord& record, const KeyComposerStyle& style)
{
    // At most one file is open at a time: each read closes its file before the next open.
    int base_fd = open_base(record.base_name, style);
    if (base_fd < 0) return;
    BmpImage base;
    if (!image_read(read_bmp_raw(base_fd, base), record.base_name)) return;

    BmpImage overlay;
    int overlay_fd = open_or_exit(record.overlay_name, OPEN_READ_FLAGS, 0);
    if (!image_read(read_bmp_raw(overlay_fd, overlay), record.overlay_name)) return;

    if (!key_blit(base, overlay, record.x, record.y)) {
        fprintf(stderr, SKIP_OUTSIDE_BASE, record.overlay_name.c_str(), record.base_name.c_str());
        return;
    }
    write_bmp_raw(record.overlay_name, base);
    // The overlay's buffer is freed first, then the base's (reverse order of declaration).
}
