/*
 * Turns each record of a visual index into one composed picture: the base is loaded, the overlay
 * is loaded and checked against it, the blend changes the base in place, and the base is then
 * encoded as BMP. A path that works on files and one that works in memory share the refusal test
 * and the blend. Both check in the same order (output name, overlay present, base, overlay), so a
 * record with several faults is reported for the same one. They differ on failure: the first
 * prints or ends the program, the second hands the line back.
 */
#include "alpha_composer.h"

#include <cstdio>

#include "alpha_blit.h"
#include "alpha_messages.h"
#include "bmp_reader.h"
#include "bmp_writer.h"
#include "file_io.h"
#include "message_line.h"
#include "output_file.h"
#include "path_names.h"
#include "printable_name.h"

namespace {

constexpr uint32_t ALPHAWEAVE_HEAD_LENGTH = 32;

void report_skipped(const std::string& name, const std::string& reason)
{
    fprintf(stderr, SKIP_RECORD, printable_name(name).c_str(), reason.c_str());
}

}  // namespace

std::string overlay_refusal(const Raster& base, const Raster& overlay, PixelKind overlay_kind, int32_t x, int32_t y)
{
    // The kind has to be tested apart from the depth: a 16-bit grey PNG with alpha has 2 x 16 = 32
    // bits per pixel, hence depth 4, and alpha_blit would blend it as blue, green, red, alpha.
    if (overlay_kind == PIXEL_KIND_OTHER) return REASON_UNSUPPORTED_PIXELS;
    // Touching the edge is allowed: on a base 100 pixels wide, an overlay 40 wide fits at x = 60
    // but not at 61. Negative positions are refused.
    if (overlay_inside(base.width, base.height, overlay.width, overlay.height, x, y)) return {};
    // At their longest the six numbers take 62 characters and the fixed text 56, so the reason is
    // not cut short.
    char reason[160];
    snprintf(reason, sizeof reason, REASON_OUTSIDE_BASE, overlay.width, overlay.height, x, y, base.width, base.height);
    return reason;
}

void blend_overlay(Raster& base, Raster& overlay, int32_t x, int32_t y)
{
    // alpha_blit takes one row order for both rasters, so a PNG overlay on a BMP base has to be
    // turned over first. The overlay is the one turned, which keeps base.top_down valid for the
    // caller's choice of BMP_WRITE_FLIP_ROWS.
    bring_to_row_order(overlay, base.top_down);
    alpha_blit(base.pixels.get(), base.width, base.height, base.depth, overlay.pixels.get(), overlay.width,
               overlay.height, overlay.depth, x, y, base.top_down ? BLIT_TOP_DOWN : 0);
}

bool apply_overlay(const std::string& overlay_name, int32_t x, int32_t y, Raster& base)
{
    Raster overlay;
    // The raster is passed by reference and load_image fills it before the body of overlay_refusal
    // runs, so the order in which the arguments are evaluated does not matter.
    std::string refusal = overlay_refusal(base, overlay, load_image(overlay_name, overlay), x, y);
    if (!refusal.empty()) {
        report_skipped(overlay_name, refusal);
        return false;
    }
    blend_overlay(base, overlay, x, y);
    return true;
}

void compose_record(const VisualRecord& record)
{
    const std::string output = path_stem(record.overlay_name, false) + ".bmp";
    if (name_leaves_current_directory(output)) {
        fprintf(stderr, SKIP_NAME_LEAVES, printable_name(output).c_str());
        return;
    }
    // Without this probe a missing overlay would reach load_image, which ends the whole program;
    // here it costs only this record. The base has no such probe, so failing to load it stops the
    // run.
    if (!is_readable(record.overlay_name)) {
        fprintf(stderr, SKIP_NOT_READABLE, printable_name(record.overlay_name).c_str());
        return;
    }
    Raster base;
    if (load_image(record.base_name, base) == PIXEL_KIND_OTHER) {
        report_skipped(record.base_name, REASON_UNSUPPORTED_PIXELS);
        return;
    }
    // The refusal has already been printed, and returning here keeps an unblended base from being
    // written under the overlay's name.
    if (!apply_overlay(record.overlay_name, record.x, record.y, base)) return;
    // BMP files store the bottom row first: a top-down (PNG) base is turned over on the way out.
    write_bmp(output, base.pixels.get(), base.size, base.width, base.height, base.depth,
              base.top_down ? BMP_WRITE_FLIP_ROWS : 0);
}

bool compose_record_bytes(const VisualRecord& record, const RecordFileLookup& lookup, std::vector<uint8_t>& out,
                          std::string& message)
{
    // Cleared first so that each return of false leaves out empty, whatever the caller passed in.
    out.clear();
    message.clear();
    const std::string output = path_stem(record.overlay_name, false) + ".bmp";
    if (name_leaves_current_directory(output)) {
        message = message_line(SKIP_NAME_LEAVES, printable_name(output).c_str());
        return false;
    }
    RecordFile overlay_file, base_file;
    // Looked up ahead of the base, though decoded after it, to match the place of the readability
    // probe in compose_record.
    lookup(record.overlay_name, overlay_file);
    if (!overlay_file.found) {
        // A problem text supplied by the lookup takes precedence over the standard line.
        message = !overlay_file.problem.empty()
                      ? overlay_file.problem
                      : message_line(SKIP_NOT_READABLE, printable_name(record.overlay_name).c_str());
        return false;
    }
    // Loads as load_image does, with the line its failure prints: the BMP reader's (a file
    // that cannot be opened: open_or_exit's) or read_png's with its stage.
    auto load = [&](const std::string& name, RecordFile& file, Raster& raster, PixelKind& kind) {
        const bool bmp = names_bmp_file(name);
        if (!file.found) {
            message = !file.problem.empty() ? file.problem
                      : bmp                 ? open_failure_line(name, file.error)
                            : message_line(MSG_READ_PNG_FAILED, printable_name(name).c_str(), "fopen()");
            return false;
        }
        std::string reason;
        if (decode_image(file.bytes.data(), file.bytes.size(), bmp, raster, kind, reason)) return true;
        message = bmp ? bmp_refusal_line(name, reason)
                      : message_line(MSG_READ_PNG_FAILED, printable_name(name).c_str(), reason.c_str());
        return false;
    };
    Raster base, overlay;
    PixelKind base_kind = PIXEL_KIND_OTHER, overlay_kind = PIXEL_KIND_OTHER;
    lookup(record.base_name, base_file);
    if (!load(record.base_name, base_file, base, base_kind)) return false;
    if (base_kind == PIXEL_KIND_OTHER) {
        message = message_line(SKIP_RECORD, printable_name(record.base_name).c_str(), REASON_UNSUPPORTED_PIXELS);
        return false;
    }
    if (!load(record.overlay_name, overlay_file, overlay, overlay_kind)) return false;
    std::string refusal = overlay_refusal(base, overlay, overlay_kind, record.x, record.y);
    if (!refusal.empty()) {
        message = message_line(SKIP_RECORD, printable_name(record.overlay_name).c_str(), refusal.c_str());
        return false;
    }
    blend_overlay(base, overlay, record.x, record.y);
    BmpEncoding encoding;
    std::string reason;
    if (!encode_bmp(base.pixels.get(), base.size, base.width, base.height, base.depth, 0, nullptr,
                    base.top_down ? BMP_WRITE_FLIP_ROWS : 0, encoding, reason)) {
        message = bmp_write_refusal_line(output, reason);
        return false;
    }
    // out is filled only once encoding has succeeded.
    out = bmp_file_bytes(encoding);
    return true;
}

int run_alphaweave(int argc, char** argv)
{
    if (argc != 2) {
        fputs(ALPHAWEAVE_BANNER, stderr);
        // argv[0] may be absent or null, so a fixed name stands in for it.
        fprintf(stderr, ALPHAWEAVE_USAGE, argc > 0 && argv[0] != nullptr ? argv[0] : "alphaweave");
        return -1;
    }
    VisualIndex index = read_visual_index(argv[1], ALPHAWEAVE_HEAD_LENGTH);
    VisualRecord record;
    while (next_visual_record(index, record)) compose_record(record);
    // Read before the release, so the exit status does not depend on what that leaves in the
    // index. Truncation is acted on only after the walk, and skipped records do not affect the
    // status.
    bool truncated = index.truncated;
    release_visual_index(index);
    return truncated ? -1 : 0;
}
