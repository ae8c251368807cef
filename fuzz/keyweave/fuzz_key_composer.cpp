// A fuzzed base and difference image, written to a scratch folder, go through read_bmp_raw and
// key_blit directly and then through the whole walk of a one-record index (run_key_composer).
// The harness checks what it can know without the composer's own code:
// - read_bmp_raw gives height x row size pixel bytes equal to the file's bytes after its 54
//   header bytes, zeros where the file ends;
// - key_blit agrees with a plain per-pixel paste whose every offset is checked against the
//   buffers;
// - the walk leaves the difference image's file holding the base's headers and the pasted rows
//   when the pair composes, and untouched otherwise.
// Fatal exits are diverted into an exception of this harness and caught here.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bmp_image.h"
#include "file_io.h"
#include "key_blit.h"
#include "key_composer_style.h"
#include "key_fuzz_input.h"
#include "le_bytes.h"
#include "read_bmp_raw.h"
#include "run_key_composer.h"

namespace {

struct FatalExit {};

[[noreturn]] void throw_fatal_exit() { throw FatalExit{}; }

void check(bool ok, const char* what)
{
    if (ok) return;
    fprintf(stderr, "fuzz_key_composer: %s\n", what);
    abort();
}

void remove_scratch();

const std::string& scratch()
{
    static const std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "keyweave-fuzz-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        check(mkdtemp(buf.data()) != nullptr, "mkdtemp failed");
        return std::string(buf.data());
    }();
    static const bool registered = std::atexit(remove_scratch) == 0;
    (void)registered;
    return dir;
}

void remove_scratch()
{
    std::error_code ec;
    std::filesystem::remove_all(scratch(), ec);
}

void save(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::vector<uint8_t> load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

BmpRawStatus read_checked(const std::string& path, const uint8_t* file, size_t file_size, BmpImage& image)
{
    BmpRawStatus status = read_bmp_raw(open_or_exit(path, OPEN_READ_FLAGS, 0), image);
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

void append_name(std::vector<uint8_t>& out, const std::string& name)
{
    append_bytes(out, name);
    out.push_back(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < KEY_FUZZ_HEAD) return 0;
    set_fatal_exit_hook(throw_fatal_exit);
    const KeyComposerStyle style = (data[0] & KEY_FUZZ_KEYSTITCH) ? KEYSTITCH_STYLE : KEYWEAVE_STYLE;
    const int16_t x = static_cast<int16_t>(load_u16le(data + 1));
    const int16_t y = static_cast<int16_t>(load_u16le(data + 3));
    const size_t rest = size - KEY_FUZZ_HEAD;
    const size_t base_size = std::min<uint64_t>(load_u32le(data + 5), rest);
    const uint8_t* base_file = data + KEY_FUZZ_HEAD;
    const uint8_t* over_file = base_file + base_size;
    const size_t over_size = rest - base_size;

    const std::string base_name = scratch() + "/base.bmp";
    const std::string over_name = scratch() + "/ev.bmp";
    save(base_name, base_file, base_size);
    save(over_name, over_file, over_size);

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

    // The whole walk of one record.
    std::vector<uint8_t> index;
    append_u32le(index, 0);
    index.insert(index.end(), style.head_length, 0xCD);
    append_name(index, base_name);
    append_name(index, over_name);
    append_u32le(index, static_cast<uint32_t>(static_cast<int32_t>(x)));
    append_u32le(index, static_cast<uint32_t>(static_cast<int32_t>(y)));
    const std::string index_name = scratch() + "/visual.dat";
    save(index_name, index.data(), index.size());
    try {
        check(run_key_composer(index_name, style) == 0, "a complete index ended with -1");
    } catch (const FatalExit&) {
        check(false, "a fatal exit with both files present and writable");
    }

    std::vector<uint8_t> expected(over_file, over_file + over_size);
    if (composes) {
        expected.assign(want.file_header.begin(), want.file_header.end());
        expected.insert(expected.end(), want.info_header.begin(), want.info_header.end());
        expected.insert(expected.end(), want.pixels.begin(), want.pixels.end());
    }
    check(load(over_name) == expected, "the difference image's file after the walk");
    return 0;
}
