/*
 * Builds in memory the one archive that the viewer tests read. Small pictures are drawn by
 * per-pixel callbacks, two indexes are made that refer to them by name, and each piece is then
 * compressed into an entry. Index records and entries are tied together only by those names, so
 * renaming an entry means changing the records too.
 */
#include "view_fixture.h"

#include "pac_format.h"
#include "pac_fixture.h"
#include "png_fixture.h"

namespace {

Bgr gradient(int col, int row, void*)
{
    // For columns up to 15 and rows up to 11 the channels stay within 20 to 227, so no cast wraps
    // and no pixel is black.
    return {static_cast<uint8_t>(20 + 13 * col), static_cast<uint8_t>(40 + 17 * row),
            static_cast<uint8_t>(200 - 9 * col)};
}

// Every third pixel black: those leave the base as it is.
Bgr keyed(int col, int row, void*)
{
    if ((col + row) % 3 == 0) return {0, 0, 0};
    // The constant 90 keeps these pixels from being black, whatever the other two channels come
    // to.
    return {static_cast<uint8_t>(250 - 30 * col), 90, static_cast<uint8_t>(10 + 40 * row)};
}

std::string folder_name(const char* file) { return std::string(VIEW_FOLDER) + "/" + file; }

}  // namespace

Bytes view_fixture_archive()
{
    const Bytes base = bmp24(16, 12, gradient);
    const Bytes overlay_a = bmp24(6, 4, keyed);
    const Bytes overlay_b = bmp24(5, 5, keyed);
    const Bytes overlay_c = bmp24(4, 3, keyed);
    const Bytes png = png_rgba(test_picture(5, 3, 7));
    // 「こんにちは」と彼女は言った。 and a second line, in code page 932.
    const Bytes script = bytes_of(
        "\x81\x75\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\x81\x76\x82\xc6\x94\xde\x8f\x97\x82\xcd\x8c\xbe\x82\xc1\x82"
        "\xbd\x81\x42\r\n; scene 1\r\n");
    const std::string bg = folder_name("bg.bmp");
    // No entry is called missing.bmp, so the last record has an overlay but no base.
    const Bytes index_28 = visual_index(28, {{bg, folder_name("ov1.bmp"), 3, 2},
                                             {bg, folder_name("ov2.bmp"), 10, 6},
                                             {"missing.bmp", folder_name("ov3.bmp"), 0, 0}});
    // The PNG name's second byte equals '\\', so it must be read as half of a character, not as a
    // separator. The third record puts a 5x5 overlay at 14, 0, which runs past the edge of the
    // 16x12 base.
    const Bytes index_32 = visual_index(32, {{bg, folder_name("\x95\x5c.png"), 2, 3},
                                             {bg, folder_name("ov3.bmp"), 1, 1},
                                             {bg, folder_name("ov2.bmp"), 14, 0},
                                             {VIEW_DAMAGED, folder_name("ov1.bmp"), 0, 0},
                                             {"missing.bmp", folder_name("ov1.bmp"), 0, 0}});
    const Bytes binary = {0x00, 0x01, 0x02, 0xfe, 0xff, 0x10, 0x80, 0x7f};
    Bytes damaged = zlib_stream(bytes_of("this entry's stream is cut short: no extractor gets it back"));
    // Halving drops the end of the stream, including the checksum that closes zlib data.
    damaged.resize(damaged.size() / 2);

    // Records the size before compression, as the entry's unpacked size.
    auto zlib_entry = [](const std::string& name, const Bytes& content) {
        return fixture_entry(name, zlib_stream(content), static_cast<uint32_t>(content.size()));
    };
    // The damaged entry bypasses the helper because its bytes are already a cut stream; it claims
    // 200 bytes, though its text had 59.
    return plain_archive(PAC_METHOD_ZLIB, {
                                              zlib_entry(VIEW_BASE, base),
                                              zlib_entry(std::string(VIEW_FOLDER) + "\\ov1.bmp", overlay_a),
                                              zlib_entry(std::string(VIEW_FOLDER) + "\\ov2.bmp", overlay_b),
                                              zlib_entry(std::string(VIEW_FOLDER) + "\\ov3.bmp", overlay_c),
                                              zlib_entry(VIEW_PNG, png),
                                              zlib_entry(VIEW_SCRIPT, script),
                                              zlib_entry(VIEW_INDEX_28, index_28),
                                              zlib_entry(VIEW_INDEX_32, index_32),
                                              zlib_entry("data.bin", binary),
                                              fixture_entry(VIEW_DAMAGED, damaged, 200),
                                              zlib_entry(VIEW_MARKUP, bytes_of("x")),
                                          });
}
