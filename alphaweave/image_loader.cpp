#include "image_loader.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <png.h>
#include <sys/stat.h>
#include <vector>

#include "bmp_reader.h"
#include "file_io.h"
#include "path_names.h"

namespace {

// Deflate expands at most 1032 times (a 258-byte match in two bits), so the decoded pixel bytes
// of a PNG file (width x depth per row, a lower bound on the inflated data, which adds a filter
// byte per row) can never exceed this many times the file's size; an image header that claims
// more than that is not backed by the file and is refused before anything is allocated. The
// raster itself, with its rows rounded up to 4 bytes, is at most 4 times those pixel bytes.
constexpr uint64_t PNG_MAX_EXPANSION = 1032;
constexpr uint64_t PNG_EXPANSION_SLACK = 4096;

// Everything read_png opens, released however the call is left: on success, and when a fuzz
// harness diverts a fatal exit by an exception. The programs themselves exit without cleaning up.
struct PngRead {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_bytep> rows;

    PngRead() = default;
    PngRead(const PngRead&) = delete;
    PngRead& operator=(const PngRead&) = delete;
    ~PngRead()
    {
        if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        if (file != nullptr) fclose(file);
    }
};

[[noreturn]] void png_failed(const std::string& name, const char* stage)
{
    printf("%s: read_png failed %s\n", name.c_str(), stage);
    fatal_exit();
}

[[noreturn]] void png_too_large(const std::string& name, uint32_t width, uint32_t height, uint32_t bits)
{
    printf("%s: read_png failed image size (%u x %u pixels, %u bits per pixel)\n", name.c_str(), width, height, bits);
    fatal_exit();
}

uint64_t open_file_size(FILE* file)
{
    struct stat st {};
    if (fstat(fileno(file), &st) != 0 || st.st_size < 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

PixelKind png_pixel_kind(png_byte color_type, png_byte bit_depth)
{
    if (bit_depth != 8) return PIXEL_KIND_OTHER;
    if (color_type == PNG_COLOR_TYPE_RGB) return PIXEL_KIND_BGR8;
    if (color_type == PNG_COLOR_TYPE_RGB_ALPHA) return PIXEL_KIND_BGRA8;
    return PIXEL_KIND_OTHER;
}

// What the header stage found.
struct PngHeader {
    PixelKind kind = PIXEL_KIND_OTHER;
    bool too_large = false;  // the raster would not fit in 32 bits or is not backed by the file
    bool row_too_long = false;
    uint32_t bits_per_pixel = 0;
};

// Reads the header and prepares the read (up to png_set_rows). libpng reports an error by a
// longjmp back here, and the function then returns false. Its own locals are never changed
// after the setjmp; everything it fills lives in the caller's objects.
bool read_png_header(PngRead& read, uint64_t file_bytes, Raster& raster, PngHeader& header)
{
    if (setjmp(png_jmpbuf(read.png))) return false;
    png_init_io(read.png, read.file);
    png_set_sig_bytes(read.png, 8);
    png_read_info(read.png, read.info);

    raster.width = png_get_image_width(read.png, read.info);
    raster.height = png_get_image_height(read.png, read.info);
    header.bits_per_pixel =
        static_cast<uint32_t>(png_get_bit_depth(read.png, read.info)) * png_get_channels(read.png, read.info);
    header.kind = png_pixel_kind(png_get_color_type(read.png, read.info), png_get_bit_depth(read.png, read.info));
    raster.depth = header.bits_per_pixel / 8;
    raster.top_down = true;
    if (raster.depth == 0) return true;  // fewer than 8 bits per pixel: not decoded

    uint64_t stride = bmp_row_size(raster.width, raster.depth);
    uint64_t size = stride * raster.height;
    uint64_t decoded = uint64_t{raster.width} * raster.depth * raster.height;
    if (size > UINT32_MAX || decoded > PNG_MAX_EXPANSION * file_bytes + PNG_EXPANSION_SLACK) {
        header.too_large = true;
        return true;
    }
    raster.stride = static_cast<uint32_t>(stride);
    raster.size = static_cast<uint32_t>(size);
    raster.pixels = std::make_unique<uint8_t[]>(raster.size);  // zeroed: row padding stays 0

    png_set_interlace_handling(read.png);
    png_read_update_info(read.png, read.info);
    // Neither transformation changes the row length; never hand libpng a shorter row than it writes.
    if (png_get_rowbytes(read.png, read.info) > raster.stride) {
        header.row_too_long = true;
        return true;
    }
    read.rows.resize(raster.height);
    for (uint32_t i = 0; i < raster.height; ++i) read.rows[i] = raster.pixels.get() + uint64_t{i} * raster.stride;
    png_set_bgr(read.png);
    png_set_rows(read.png, read.info, read.rows.data());
    return true;
}

// Decodes every row (all interlace passes) and the chunks after the image; false when libpng
// raised an error.
bool read_png_pixels(PngRead& read)
{
    if (setjmp(png_jmpbuf(read.png))) return false;
    png_read_image(read.png, read.rows.data());
    png_read_end(read.png, nullptr);
    return true;
}

}  // namespace

bool names_bmp_file(const std::string& name) { return lower_sjis(name).find(".bmp") != std::string::npos; }

PixelKind read_png(const std::string& name, Raster& raster)
{
    raster = Raster{};
    PngRead read;
    read.file = fopen(name.c_str(), "rb");
    if (read.file == nullptr) png_failed(name, "fopen()");
    png_byte signature[8] = {};
    if (fread(signature, 1, 8, read.file) != 8 || png_sig_cmp(signature, 0, 8) != 0) png_failed(name, "png_sig_cmp()");
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (read.png == nullptr) png_failed(name, "png_create_struct()");
    read.info = png_create_info_struct(read.png);
    if (read.info == nullptr) png_failed(name, "png_create_info_struct()");

    PngHeader header;
    if (!read_png_header(read, open_file_size(read.file), raster, header)) png_failed(name, "setjmp(png_jmpbuf())");
    if (header.too_large) png_too_large(name, raster.width, raster.height, header.bits_per_pixel);
    if (header.row_too_long) png_failed(name, "png_read_update_info()");
    if (raster.depth == 0) return PIXEL_KIND_OTHER;
    if (!read_png_pixels(read)) png_failed(name, "png_read_image()");
    return header.kind;
}

PixelKind load_image(const std::string& name, Raster& raster)
{
    if (!names_bmp_file(name)) return read_png(name, raster);
    read_bmp(name, raster, 0);
    if (raster.depth == 3) return PIXEL_KIND_BGR8;
    if (raster.depth == 4) return PIXEL_KIND_BGRA8;
    return PIXEL_KIND_OTHER;
}
