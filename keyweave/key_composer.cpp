#include "key_composer.h"

#include <cstddef>
#include <cstdio>
#include <new>

#include "file_io.h"
#include "io_primitives.h"
#include "key_messages.h"
#include "message_line.h"
#include "output_file.h"
#include "printable_name.h"

namespace {

// read_bmp_raw, with an allocation that fails reported for the file.
BmpRawStatus read_image(int fd, const std::string& name, BmpImage& image)
{
    try {
        return read_bmp_raw(fd, image);
    } catch (const std::bad_alloc&) {
        exit_out_of_memory(name, "its pixel rows");
    }
}

// Reports an image that read_bmp_raw refused; true when the image was read.
bool image_read(BmpRawStatus status, const std::string& name)
{
    if (status == BMP_RAW_OK) return true;
    fprintf(stderr, status == BMP_RAW_TOO_LARGE ? SKIP_TOO_LARGE : SKIP_NOT_SUPPORTED, printable_name(name).c_str());
    return false;
}

// The base file, open for reading, or -1 when keystitch skips the record.
int open_base(const std::string& name, const KeyComposerStyle& style)
{
    if (!style.skip_missing_base) return open_or_exit(name, OPEN_READ_FLAGS, 0);
    int fd = io_open(name, OPEN_READ_FLAGS);
    if (fd < 0) {
        printf(SKIP_MISSING_BASE, printable_name(name).c_str());
        fflush(stdout);  // keeps its place among the standard-error lines when both go to one file
    }
    return fd;
}

// Whether the image's buffer holds height rows of row_size bytes, each with room for width
// 3-byte pixels.
bool rows_fit_buffer(const BmpImage& image)
{
    if (image.width < 0 || image.height < 0 || image.row_size < 3 * static_cast<int64_t>(image.width)) return false;
    return static_cast<uint64_t>(image.height) * static_cast<uint64_t>(image.row_size) <= image.pixels.size();
}

bool lies_inside(const BmpImage& base, const BmpImage& overlay, int64_t x, int64_t y)
{
    return x >= 0 && y >= 0 && x + overlay.width <= base.width && y + overlay.height <= base.height;
}

}  // namespace

int key_composer_main(int argc, char** argv, const KeyComposerStyle& style)
{
    if (argc != 2) {
        fputs(KEYWEAVE_BANNER, stderr);
        fprintf(stderr, KEYWEAVE_USAGE, argc > 0 && argv[0] != nullptr ? argv[0] : "");
        return -1;
    }
    return run_key_composer(argv[1], style);
}

int run_key_composer(const std::string& index_name, const KeyComposerStyle& style)
{
    VisualIndex index = read_visual_index(index_name, style.head_length);
    VisualRecord record;
    while (next_visual_record(index, record)) compose_key_record(record, style);
    bool truncated = index.truncated;
    release_visual_index(index);
    return truncated ? -1 : 0;
}

void compose_key_record(const VisualRecord& record, const KeyComposerStyle& style)
{
    // The composed picture goes over the difference image: never outside the current directory.
    if (name_leaves_current_directory(record.overlay_name)) {
        fprintf(stderr, SKIP_NAME_LEAVES, printable_name(record.overlay_name).c_str());
        return;
    }
    // At most one file is open at a time: each read closes its file before the next open.
    int base_fd = open_base(record.base_name, style);
    if (base_fd < 0) return;
    BmpImage base;
    if (!image_read(read_image(base_fd, record.base_name, base), record.base_name)) return;

    BmpImage overlay;
    int overlay_fd = open_or_exit(record.overlay_name, OPEN_READ_FLAGS, 0);
    if (!image_read(read_image(overlay_fd, record.overlay_name, overlay), record.overlay_name)) return;

    if (!key_blit(base, overlay, record.x, record.y)) {
        fprintf(stderr, SKIP_OUTSIDE_BASE, printable_name(record.overlay_name).c_str(),
                printable_name(record.base_name).c_str());
        return;
    }
    try {
        write_bmp_raw(record.overlay_name, base);
    } catch (const std::bad_alloc&) {
        exit_out_of_memory(record.overlay_name, "the composed picture");
    }
    // The overlay's buffer is freed first, then the base's (reverse order of declaration).
}

bool compose_key_record_bytes(const VisualRecord& record, const KeyComposerStyle& style, const RecordFileLookup& lookup,
                              std::vector<uint8_t>& out, std::string& message)
{
    out.clear();
    message.clear();
    if (name_leaves_current_directory(record.overlay_name)) {
        message = message_line(SKIP_NAME_LEAVES, printable_name(record.overlay_name).c_str());
        return false;
    }
    // Each file in the order compose_key_record opens them, with the line it prints for each.
    auto take = [&](const std::string& name, bool is_base, BmpImage& image) {
        RecordFile file;
        lookup(name, file);
        if (!file.found) {
            if (!file.problem.empty()) {
                message = file.problem;
            } else if (is_base && style.skip_missing_base) {
                message = message_line(SKIP_MISSING_BASE, printable_name(name).c_str());
            } else {
                message = open_failure_line(name, file.error);
            }
            return false;
        }
        BmpRawStatus status = parse_bmp_raw(file.bytes.data(), file.bytes.size(), image);
        if (status == BMP_RAW_OK) return true;
        message = message_line(status == BMP_RAW_TOO_LARGE ? SKIP_TOO_LARGE : SKIP_NOT_SUPPORTED,
                               printable_name(name).c_str());
        return false;
    };
    BmpImage base, overlay;
    if (!take(record.base_name, true, base) || !take(record.overlay_name, false, overlay)) return false;
    if (!key_blit(base, overlay, record.x, record.y)) {
        message = message_line(SKIP_OUTSIDE_BASE, printable_name(record.overlay_name).c_str(),
                               printable_name(record.base_name).c_str());
        return false;
    }
    out = bmp_raw_bytes(base);
    return true;
}

bool key_blit(BmpImage& base, const BmpImage& overlay, int32_t x, int32_t y)
{
    if (!rows_fit_buffer(base) || !rows_fit_buffer(overlay) || !lies_inside(base, overlay, x, y)) return false;
    // A 0-pixel-wide overlay has 0-byte rows, so a header may give it 2^31 - 1 of them for free.
    if (overlay.width == 0) return true;
    const auto columns = static_cast<size_t>(overlay.width);
    const int64_t first_row = static_cast<int64_t>(base.height) - overlay.height - y;
    for (int64_t i = 0; i < overlay.height; ++i) {
        const uint8_t* src = overlay.pixels.data() + static_cast<size_t>(i * overlay.row_size);
        uint8_t* dst =
            base.pixels.data() + static_cast<size_t>((first_row + i) * base.row_size) + 3 * static_cast<size_t>(x);
        for (size_t j = 0; j < columns; ++j, src += 3, dst += 3) {
            if ((src[0] | src[1] | src[2]) == 0) continue;
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
    return true;
}
