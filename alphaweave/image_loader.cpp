#include "image_loader.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <png.h>
#include <sys/stat.h>
#include <vector>
#include <new>

#include "bmp_reader.h"
#include "file_io.h"
#include "alpha_messages.h"
#include "path_names.h"
#include "platform.h"
#include "printable_name.h"

namespace {

// Deflate expands at most 1032 times (a 258-byte match in two bits), so the decoded pixel bytes
// of a PNG file (width x depth per row, a lower bound on the inflated data, which adds a filter
// byte per row) can never exceed this many times the file's size; an image header that claims
// more than that is not backed by the file and is refused before anything is allocated. The
// raster itself, with its rows rounded up to 4 bytes, is at most 4 times those pixel bytes.
constexpr uint64_t PNG_MAX_EXPANSION = 1032;
constexpr uint64_t PNG_EXPANSION_SLACK = 4096;

// libpng's structures for one decode, released however decode_png is left.
struct PngRead {
    FILE* file = nullptr;  // the caller's
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_bytep> rows;

    PngRead() = default;
    PngRead(const PngRead&) = delete;
    PngRead& operator=(const PngRead&) = delete;
    ~PngRead()
    {
        if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
};

struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};
using OwnedFile = std::unique_ptr<FILE, FileCloser>;

[[noreturn]] void png_failed(const std::string& name, const std::string& stage)
{
    printf(MSG_READ_PNG_FAILED, printable_name(name).c_str(), stage.c_str());
    fatal_exit();
}

uint64_t open_file_size(FILE* file)
{
    struct stat st {};
    if (fstat(fileno(file), &st) != 0 || st.st_size < 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

PixelKind bmp_pixel_kind(uint32_t depth)
{
    if (depth == 3) return PIXEL_KIND_BGR8;
    if (depth == 4) return PIXEL_KIND_BGRA8;
    return PIXEL_KIND_OTHER;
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

bool decode_png(FILE* file, uint64_t file_bytes, Raster& raster, PixelKind& kind, std::string& stage)
{
    raster = Raster{};
    kind = PIXEL_KIND_OTHER;
    stage.clear();
    png_byte signature[8] = {};
    if (fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) stage = "png_sig_cmp()";
    PngRead read;
    read.file = file;
    if (stage.empty()) {
        read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (read.png == nullptr) stage = "png_create_struct()";
    }
    if (stage.empty()) {
        read.info = png_create_info_struct(read.png);
        if (read.info == nullptr) stage = "png_create_info_struct()";
    }
    PngHeader header;
    if (stage.empty() && !read_png_header(read, file_bytes, raster, header)) stage = "setjmp(png_jmpbuf())";
    if (stage.empty() && header.too_large) {
        char text[96];
        snprintf(text, sizeof text, "image size (%u x %u pixels, %u bits per pixel)", raster.width, raster.height,
                 header.bits_per_pixel);
        stage = text;
    }
    if (stage.empty() && header.row_too_long) stage = "png_read_update_info()";
    if (stage.empty() && raster.depth > 0 && !read_png_pixels(read)) stage = "png_read_image()";
    if (!stage.empty()) {
        raster = Raster{};
        return false;
    }
    kind = raster.depth == 0 ? PIXEL_KIND_OTHER : header.kind;
    return true;
}

PixelKind read_png(const std::string& name, Raster& raster)
{
    OwnedFile file(fopen(name.c_str(), "rb"));
    if (!file) png_failed(name, "fopen()");
    PixelKind kind = PIXEL_KIND_OTHER;
    std::string stage;
    if (!decode_png(file.get(), open_file_size(file.get()), raster, kind, stage)) png_failed(name, stage);
    return kind;
}

PixelKind load_image(const std::string& name, Raster& raster)
{
    try {
        if (!names_bmp_file(name)) return read_png(name, raster);
        read_bmp(name, raster, 0);
    } catch (const std::bad_alloc&) {
        exit_out_of_memory(name, "its pixels");
    }
    return bmp_pixel_kind(raster.depth);
}

bool decode_image(const uint8_t* data, size_t size, bool bmp, Raster& raster, PixelKind& kind, std::string& reason)
{
    if (bmp) {
        kind = PIXEL_KIND_OTHER;
        if (decode_bmp(data, size, 0, raster, reason) != BMP_OK) return false;
        kind = bmp_pixel_kind(raster.depth);
        return true;
    }
    raster = Raster{};
    kind = PIXEL_KIND_OTHER;
    // fmemopen may refuse an empty buffer; an empty file has no signature either way.
    if (size == 0) {
        reason = "png_sig_cmp()";
        return false;
    }
    OwnedFile file(io_memory_stream(data, size));
    if (!file) {
        reason = "fopen()";
        return false;
    }
    return decode_png(file.get(), size, raster, kind, reason);
}
