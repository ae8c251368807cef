// A fuzzed base and difference image go through parse_bmp_raw and key_blit directly, from
// memory, and then, written to a scratch folder, through the whole walk of a one-record index
// (run_key_composer). The harness checks what it can know without the composer's own code:
// - parse_bmp_raw gives height x row size pixel bytes equal to the file's bytes after its 54
//   header bytes, zeros where the file ends, and read_bmp_raw reads the same from the file;
// - key_blit agrees with a plain per-pixel paste whose every offset is checked against the
//   buffers;
// - the walk leaves the difference image's file holding the base's headers and the pasted rows
//   when the pair composes, and untouched otherwise.
// With both files present and writable the walk has no fatal path: an exit is a finding, which
// libFuzzer reports as the target exiting.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz_target.h"
#include "bmp_raw.h"
#include "driver_input.h"
#include "io_primitives.h"
#include "key_composer.h"
#include "key_fuzz_input.h"
#include "one_record_index.h"
#include "scratch_dir.h"
#include "whole_file.h"

namespace {

void check(bool ok, const char* what)
{
    if (ok) return;
    fprintf(stderr, "fuzz_key_composer: %s\n", what);
    abort();
}

bool same_image(const BmpImage& a, const BmpImage& b)
{
    return a.file_header == b.file_header && a.info_header == b.info_header && a.width == b.width &&
           a.height == b.height && a.bit_count == b.bit_count && a.row_size == b.row_size && a.pixels == b.pixels;
}

BmpRawStatus read_checked(const std::string& path, const uint8_t* file, size_t file_size, BmpImage& image)
{
    BmpRawStatus status = parse_bmp_raw(file, file_size, image);
    BmpImage from_file;
    int fd = io_open(path, OPEN_READ_FLAGS);
    check(fd >= 0, "the scratch file cannot be opened");
    check(read_bmp_raw(fd, from_file) == status && same_image(from_file, image), "the file reads differently");
    if (status != BMP_RAW_OK) {
        check(image.pixels.empty(), "pixels allocated for a refused image");
        return status;
    }
    check(image.width >= 0 && image.height >= 0 && image.bit_count == 24, "an unsupported image was read");
    check(image.row_size == ((3 * static_cast<int64_t>(image.width) + 3) & ~int64_t{3}), "row size");
    check(image.pixels.size() == static_cast<uint64_t>(image.height) * static_cast<uint64_t>(image.row_size),
          "pixel buffer size");
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        uint8_t want = BMP_HEADERS_SIZE + i < file_size ? file[BMP_HEADERS_SIZE + i] : 0;
        if (image.pixels[i] != want) check(false, "pixel byte differs from the file");
    }
    return status;
}

// The paste written out pixel by pixel, every offset checked; false when the overlay does not
// lie wholly inside the base.
bool reference_paste(BmpImage& base, const BmpImage& over, int64_t x, int64_t y)
{
    if (x < 0 || y < 0 || x + over.width > base.width || y + over.height > base.height) return false;
    if (over.width == 0) return true;  // nothing to paste, however many empty rows
    for (int64_t i = 0; i < over.height; ++i)
        for (int64_t j = 0; j < over.width; ++j) {
            int64_t src = i * over.row_size + 3 * j;
            int64_t dst = (static_cast<int64_t>(base.height) - over.height - y + i) * base.row_size + 3 * (x + j);
            check(src >= 0 && static_cast<uint64_t>(src) + 3 <= over.pixels.size(), "overlay offset");
            check(dst >= 0 && static_cast<uint64_t>(dst) + 3 <= base.pixels.size(), "base offset");
            const uint8_t* p = &over.pixels[static_cast<size_t>(src)];
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
            memcpy(&base.pixels[static_cast<size_t>(dst)], p, 3);
        }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DriverInput input;
    if (!parse_driver_input(data, size, input)) return 0;
    const KeyComposerStyle style = (input.flags & KEY_FUZZ_KEYSTITCH) ? KEYSTITCH_STYLE : KEYWEAVE_STYLE;
    const int16_t x = input.x;
    const int16_t y = input.y;
    const uint8_t* base_file = input.base;
    const size_t base_size = input.base_size;
    const uint8_t* over_file = input.overlay;
    const size_t over_size = input.overlay_size;

    const std::string base_name = scratch_dir() + "/base.bmp";
    const std::string over_name = scratch_dir() + "/ev.bmp";
    check(write_whole_file(base_name, base_file, base_size) && write_whole_file(over_name, over_file, over_size),
          "the scratch folder is not writable");

    // The pieces on their own.
    BmpImage base, over;
    const bool both_read = read_checked(base_name, base_file, base_size, base) == BMP_RAW_OK &&
                           read_checked(over_name, over_file, over_size, over) == BMP_RAW_OK;
    bool composes = false;
    BmpImage want = base;
    if (both_read) {
        composes = reference_paste(want, over, x, y);
        BmpImage pasted = base;
        check(key_blit(pasted, over, x, y) == composes, "key_blit placement decision");
        check(pasted.pixels == (composes ? want.pixels : base.pixels), "key_blit result");
    }

    // The whole walk of one record, from inside the scratch folder: the index names its files
    // relative to the current folder, as the composers write only there.
    const std::string index_name = scratch_dir() + "/visual.dat";
    check(write_whole_file(index_name, one_record_index(style.head_length, 0xCD, "base.bmp", "ev.bmp", x, y)),
          "the scratch folder is not writable");
    UniqueFd back(io_open(".", OPEN_READ_FLAGS));
    check(back && chdir(scratch_dir().c_str()) == 0, "the scratch folder cannot be entered");
    const int status = run_key_composer("visual.dat", style);
    check(fchdir(back.get()) == 0, "the first folder cannot be entered again");
    check(status == 0, "a complete index ended with -1");

    std::vector<uint8_t> expected(over_file, over_file + over_size);
    if (composes) {
        expected.assign(want.file_header.begin(), want.file_header.end());
        expected.insert(expected.end(), want.info_header.begin(), want.info_header.end());
        expected.insert(expected.end(), want.pixels.begin(), want.pixels.end());
    }
    check(read_whole_file(over_name) == expected, "the difference image's file after the walk");
    return 0;
}
