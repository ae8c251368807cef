// The image loader: the choice of reader by name, and PNG decoding into Rasters (depth, row
// length, byte order, row order, zero padding), over generated files and the PNG corpus.
#include <filesystem>
#include <gtest/gtest.h>
#include <png.h>
#include <stdexcept>
#include <unistd.h>

#include "image_loader.h"
#include "png_fixture.h"
#include "test_support.h"

namespace {

Bytes raster_bytes(const Raster& r) { return r.size == 0 ? Bytes{} : Bytes(r.pixels.get(), r.pixels.get() + r.size); }

TEST(ImageLoaderChoice, ChoosesTheReaderByTheLowerCasedName)
{
    struct Case {
        const char* name;
        bool bmp;
    } cases[] = {
        {"EV01.BMP", true}, {"ev01.Bmp", true},  {"ev01.bmp.png", true}, {"cg/EV.BMPX", true}, {"ev01.png", false},
        {"ev01", false},    {"ev01.jpg", false}, {"ev01bmp", false},     {"\x82.BMP", true},   {"\xA1.BMP", true},
    };
    for (const Case& c : cases) EXPECT_EQ(names_bmp_file(c.name), c.bmp) << c.name;
}

TEST(ImageLoaderChoice, FilesGoToTheReaderTheirNameSelects)
{
    TempDir dir;
    Picture picture = test_picture(3, 2, 1);
    Bytes bmp = bmp_of(picture, 3);
    Bytes png = png_rgba(picture);
    for (const char* name : {"EV01.BMP", "ev01.Bmp", "ev01.bmp.png"}) {
        write_bytes(dir.file(name), bmp);
        Raster r;
        EXPECT_EQ(load_image(dir.file(name), r), PIXEL_KIND_BGR8) << name;
        EXPECT_FALSE(r.top_down) << name;
        EXPECT_EQ(raster_bytes(r), Bytes(bmp.begin() + 54, bmp.end())) << name;
    }
    for (const char* name : {"ev01.png", "ev01", "ev01.jpg"}) {
        write_bytes(dir.file(name), png);
        Raster r;
        EXPECT_EQ(load_image(dir.file(name), r), PIXEL_KIND_BGRA8) << name;
        EXPECT_TRUE(r.top_down) << name;
        EXPECT_EQ(r.depth, 4u) << name;
    }
}

TEST(ReadPng, RgbaAndRgbRowsAreTopDownBlueGreenRedWithZeroPadding)
{
    TempDir dir;
    // RGBA 3 x 2: depth 4, rows of 12 bytes, 24 bytes in all.
    Bytes rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    write_bytes(dir.file("a.png"), encode_png(3, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, rgba));
    Raster r;
    ASSERT_EQ(read_png(dir.file("a.png"), r), PIXEL_KIND_BGRA8);
    EXPECT_EQ(r.width, 3u);
    EXPECT_EQ(r.height, 2u);
    EXPECT_EQ(r.depth, 4u);
    EXPECT_EQ(r.stride, 12u);
    EXPECT_EQ(r.size, 24u);
    EXPECT_TRUE(r.top_down);
    EXPECT_EQ(raster_bytes(r),
              (Bytes{3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16, 19, 18, 17, 20, 23, 22, 21, 24}));

    // RGB 5 x 2: depth 3, rows of 16 bytes; the 16th byte of each row is zero.
    Bytes rgb(30);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(100 + i);
    for (bool interlaced : {false, true}) {
        write_bytes(dir.file("b.png"), encode_png(5, 2, PNG_COLOR_TYPE_RGB, 8, rgb, interlaced));
        Raster s;
        ASSERT_EQ(read_png(dir.file("b.png"), s), PIXEL_KIND_BGR8);
        EXPECT_EQ(s.depth, 3u);
        EXPECT_EQ(s.stride, 16u);
        EXPECT_EQ(s.size, 32u);
        Bytes expected(32, 0);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 5; ++col)
                for (int k = 0; k < 3; ++k) expected[row * 16 + col * 3 + k] = rgb[row * 15 + col * 3 + (2 - k)];
        EXPECT_EQ(raster_bytes(s), expected) << "interlaced " << interlaced;
    }
}

// Highly compressible genuine pictures, tall and narrow so that the row padding outweighs the
// filter byte of each row: the raster is larger than the decoded data, yet the file backs it.
TEST(ReadPng, TallNarrowCompressiblePicturesLoad)
{
    TempDir dir;
    struct Case {
        uint32_t width;
        int color_type;
        uint32_t channels;
        PixelKind kind;
    } cases[] = {
        {3, PNG_COLOR_TYPE_RGB, 3, PIXEL_KIND_BGR8},    // rows of 9 bytes held in 12
        {1, PNG_COLOR_TYPE_GRAY, 1, PIXEL_KIND_OTHER},  // rows of 1 byte held in 4
    };
    for (const Case& c : cases) {
        const uint32_t height = 200000;
        Bytes png = encode_png(c.width, height, c.color_type, 8, Bytes(size_t{c.width} * c.channels * height, 0));
        write_bytes(dir.file("tall.png"), png);
        Raster r;
        PixelKind kind = PIXEL_KIND_OTHER;
        kind = read_png(dir.file("tall.png"), r);  // a refusal would end the test program
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(r.height, height);
        EXPECT_EQ(r.size, height * r.stride);
        EXPECT_EQ(raster_bytes(r), Bytes(r.size, 0));
    }
}

TEST(ReadPng, SixteenBitGreyWithAlphaHasDepthFourButIsNoColourImage)
{
    TempDir dir;
    Bytes samples(2 * 2 * 4, 0x5A);
    write_bytes(dir.file("ga.png"), encode_png(2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 16, samples));
    Raster r;
    EXPECT_EQ(read_png(dir.file("ga.png"), r), PIXEL_KIND_OTHER);
    EXPECT_EQ(r.depth, 4u);
    EXPECT_EQ(raster_bytes(r), samples);
}

struct PngFailureCase {
    const char* name;
    Bytes content;
    bool create;
    const char* stage;
};

std::vector<PngFailureCase> png_failure_cases()
{
    Bytes good = encode_png(4, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8, Bytes(64, 9));
    Bytes bad_header = good;
    bad_header[16] ^= 0x01;                    // inside IHDR's data: its CRC no longer matches
    Bytes cut(good.begin(), good.end() - 20);  // into the IDAT chunk
    return {
        {"missing.png", {}, false, "fopen()"},
        {"short.png", {0x89, 'P', 'N'}, true, "png_sig_cmp()"},
        {"jpeg.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}, true, "png_sig_cmp()"},
        {"header.png", bad_header, true, "setjmp(png_jmpbuf())"},
        {"cut.png", cut, true, "png_read_image()"},
    };
}

// text as a POSIX extended regular expression that matches exactly it.
std::string regex_quoted(const std::string& text)
{
    std::string out;
    for (char ch : text) {
        if (std::string(".[]{}()\\*+?^$|").find(ch) != std::string::npos) out += '\\';
        out += ch;
    }
    return out;
}

// libpng's own handler adds one line of its own on standard error for its errors.
bool libpng_reports(const std::string& stage) { return stage != "fopen()" && stage != "png_sig_cmp()"; }

TEST(ReadPngDeathTest, FailuresPrintTheStageOnStandardOutput)
{
    for (const PngFailureCase& c : png_failure_cases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file(c.name);
        if (c.create) write_bytes(path, c.content);
        // The child's standard output is sent to its standard error, where the death test sees it.
        auto load = [&] {
            fflush(stdout);
            dup2(2, 1);
            Raster r;
            load_image(path, r);
        };
        std::string line = path + ": read_png failed " + c.stage + "\n";
        if (libpng_reports(c.stage)) {
            EXPECT_EXIT(load(), testing::ExitedWithCode(255), "^libpng error: [^\n]*\n" + regex_quoted(line) + "$");
        } else {
            EXPECT_EXIT(load(), testing::ExitedWithCode(255), testing::Eq(line));
        }
    }
}

TEST(DecodeImage, FailuresGiveTheStageAndAnEmptyRaster)
{
    for (const PngFailureCase& c : png_failure_cases()) {
        if (!c.create) continue;
        SCOPED_TRACE(c.name);
        // An exact heap copy, so a read past the end shows under the address sanitizer.
        auto bytes = std::make_unique<uint8_t[]>(c.content.size());
        std::copy(c.content.begin(), c.content.end(), bytes.get());
        Raster r;
        PixelKind kind = PIXEL_KIND_BGR8;
        std::string stage;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(decode_image(bytes.get(), c.content.size(), false, r, kind, stage));
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(stage, c.stage);
        EXPECT_EQ(kind, PIXEL_KIND_OTHER);
        EXPECT_EQ(r.pixels, nullptr);
        EXPECT_EQ(r.size, 0u);
        EXPECT_EQ(out, "");  // the message is read_png's to print
        if (libpng_reports(c.stage)) {
            EXPECT_EQ(err.rfind("libpng error: ", 0), 0u) << err;
        }
    }
    Raster r;
    PixelKind kind;
    std::string stage;
    EXPECT_FALSE(decode_image(nullptr, 0, false, r, kind, stage));
    EXPECT_EQ(stage, "png_sig_cmp()");
}

TEST(DecodeImage, BytesInMemoryDecodeAsTheFileLoads)
{
    TempDir dir;
    Picture picture = test_picture(5, 3, 2);
    struct Case {
        const char* name;
        Bytes content;
        bool bmp;
    } cases[] = {
        {"rgba.png", png_rgba(picture), false},
        {"rgb.bmp", bmp_of(picture, 3), true},
        {"bgra.bmp", bmp_of(picture, 4), true},
        {"empty.bmp", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(dir.file(c.name), c.content);
        Raster from_file;
        PixelKind file_kind = load_image(dir.file(c.name), from_file);
        Raster from_memory;
        PixelKind memory_kind = PIXEL_KIND_OTHER;
        std::string reason;
        ASSERT_TRUE(decode_image(c.content.data(), c.content.size(), c.bmp, from_memory, memory_kind, reason));
        EXPECT_EQ(memory_kind, file_kind);
        EXPECT_EQ(raster_bytes(from_memory), raster_bytes(from_file));
        EXPECT_EQ(from_memory.width, from_file.width);
        EXPECT_EQ(from_memory.height, from_file.height);
        EXPECT_EQ(from_memory.depth, from_file.depth);
        EXPECT_EQ(from_memory.stride, from_file.stride);
        EXPECT_EQ(from_memory.top_down, from_file.top_down);
    }
    // A BMP refusal gives the reader's reason.
    Bytes huge = bmp_of(picture, 3);
    huge[18] = 0xFF;
    huge[19] = 0xFF;  // width 65535: the rows are not backed by the file
    Raster r;
    PixelKind kind;
    std::string reason;
    EXPECT_FALSE(decode_image(huge.data(), huge.size(), true, r, kind, reason));
    EXPECT_EQ(reason.rfind("Pixel block of ", 0), 0u) << reason;
}

// ---- The corpus: every file loads as promised, or (fewer than 8 bits per pixel) is delivered
// with depth 0 and no pixel bytes; interlaced twins give the same bytes.

// A palette file's colours (red, green, blue per entry), empty for other files.
Bytes palette_of(const std::string& path)
{
    Bytes colours;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) throw std::runtime_error("cannot open " + path);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &palette, &count) != 0 && png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE)
            for (int i = 0; i < count; ++i)
                colours.insert(colours.end(), {palette[i].red, palette[i].green, palette[i].blue});
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return colours;
}

// The colours of a raster of palette indices, looked up in palette (missing entries black).
Bytes resolve_indices(const Raster& r, const Bytes& palette)
{
    Bytes colours;
    for (uint32_t i = 0; i < r.size; ++i) {
        size_t at = static_cast<size_t>(r.pixels[i]) * 3;
        for (size_t k = 0; k < 3; ++k) colours.push_back(at + k < palette.size() ? palette[at + k] : 0);
    }
    return colours;
}

struct Expected {
    PixelKind kind = PIXEL_KIND_OTHER;
    uint32_t width = 0, height = 0, depth = 0, stride = 0;
    Bytes pixels;
};

// Decodes a file row by row with no transformation but interlace handling, then lays the rows
// out as the loader promises: BMP-size rows, colour samples blue first, padding zero.
Expected decode_reference(const std::string& path)
{
    Expected e;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) throw std::runtime_error("cannot open " + path);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        throw std::runtime_error("reference decode failed: " + path);
    }
    png_init_io(png, file);
    png_read_info(png, info);
    e.width = png_get_image_width(png, info);
    e.height = png_get_image_height(png, info);
    int bit_depth = png_get_bit_depth(png, info);
    int color_type = png_get_color_type(png, info);
    int channels = png_get_channels(png, info);
    e.depth = static_cast<uint32_t>(bit_depth * channels / 8);
    if (bit_depth == 8 && color_type == PNG_COLOR_TYPE_RGB) e.kind = PIXEL_KIND_BGR8;
    if (bit_depth == 8 && color_type == PNG_COLOR_TYPE_RGB_ALPHA) e.kind = PIXEL_KIND_BGRA8;
    if (e.depth > 0) {
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        size_t row_bytes = png_get_rowbytes(png, info);
        Bytes packed(row_bytes * e.height);
        std::vector<png_bytep> rows(e.height);
        for (uint32_t i = 0; i < e.height; ++i) rows[i] = packed.data() + i * row_bytes;
        png_read_image(png, rows.data());
        e.stride = (e.width * e.depth + 3) & ~3u;
        e.pixels.assign(static_cast<size_t>(e.stride) * e.height, 0);
        uint32_t sample = static_cast<uint32_t>(bit_depth / 8);
        for (uint32_t i = 0; i < e.height; ++i) {
            uint8_t* out = e.pixels.data() + static_cast<size_t>(i) * e.stride;
            std::copy(rows[i], rows[i] + row_bytes, out);
            if (color_type & PNG_COLOR_MASK_COLOR && color_type != PNG_COLOR_TYPE_PALETTE)
                for (uint32_t x = 0; x < e.width; ++x)
                    for (uint32_t b = 0; b < sample; ++b)
                        std::swap(out[x * e.depth + b], out[x * e.depth + 2 * sample + b]);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return e;
}

// The depth and kind that a corpus file's name promises: its name ends in the colour type
// digit, a letter and the two-digit bit depth ("basn6a08.png": RGBA, 8 bits per sample).
struct Promised {
    uint32_t depth;
    PixelKind kind;
};
Promised promised_by_name(const std::string& file_name)
{
    size_t at = file_name.size() - std::string("6a08.png").size();
    int color_type = file_name.at(at) - '0';
    int bits = std::stoi(file_name.substr(at + 2, 2));
    int channels = color_type == 2 ? 3 : color_type == 4 ? 2 : color_type == 6 ? 4 : 1;
    PixelKind kind = bits != 8         ? PIXEL_KIND_OTHER
                     : color_type == 2 ? PIXEL_KIND_BGR8
                     : color_type == 6 ? PIXEL_KIND_BGRA8
                                       : PIXEL_KIND_OTHER;
    return {static_cast<uint32_t>(channels * bits / 8), kind};
}

TEST(ReadPngCorpus, EveryFileLoadsWithThePromisedDepthAndBytes)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(PNG_CORPUS_DIR, ec)) GTEST_SKIP() << "PNG corpus not found (KIT_PNG_CORPUS)";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(PNG_CORPUS_DIR))
        if (entry.path().extension() == ".png") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 50u);
    size_t twins = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        Raster r;
        PixelKind kind = load_image(path.string(), r);
        Expected e = decode_reference(path.string());
        Promised promised = promised_by_name(path.filename().string());
        EXPECT_EQ(r.depth, promised.depth);
        EXPECT_EQ(kind, promised.kind);
        EXPECT_EQ(kind, e.kind);
        EXPECT_EQ(r.width, e.width);
        EXPECT_EQ(r.height, e.height);
        EXPECT_EQ(r.depth, e.depth);
        EXPECT_TRUE(r.top_down);
        EXPECT_EQ(r.stride, e.stride);
        EXPECT_EQ(r.size, e.pixels.size());
        EXPECT_EQ(raster_bytes(r), e.pixels);
        if (e.depth == 0) {
            EXPECT_EQ(r.pixels, nullptr);
        }

        // Interlaced twin: iNAME.png beside NAME.png, or in interlaced/ beside ../NAME.png.
        std::string stem = path.filename().string();
        if (stem[0] != 'i') continue;
        std::filesystem::path twin = path.parent_path() / stem.substr(1);
        if (!std::filesystem::exists(twin)) twin = path.parent_path().parent_path() / stem.substr(1);
        if (!std::filesystem::exists(twin)) continue;
        ++twins;
        Raster t;
        EXPECT_EQ(load_image(twin.string(), t), kind);
        EXPECT_EQ(t.width, r.width);
        EXPECT_EQ(t.height, r.height);
        EXPECT_EQ(t.depth, r.depth);
        // The interlaced palette files order their palettes differently: compare the colours.
        Bytes palette = palette_of(path.string()), twin_palette = palette_of(twin.string());
        if (palette.empty()) {
            EXPECT_EQ(raster_bytes(t), raster_bytes(r));
        } else {
            EXPECT_EQ(resolve_indices(t, twin_palette), resolve_indices(r, palette));
        }
    }
    EXPECT_GE(twins, 20u);
}

}  // namespace
