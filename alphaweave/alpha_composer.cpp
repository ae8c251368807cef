#include "alpha_composer.h"

#include <cstdio>

#include "alpha_blit.h"
#include "alpha_messages.h"
#include "bmp_writer.h"
#include "file_io.h"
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
    if (overlay_kind == PIXEL_KIND_OTHER) return REASON_UNSUPPORTED_PIXELS;
    if (overlay_inside(base.width, base.height, overlay.width, overlay.height, x, y)) return {};
    char reason[160];
    snprintf(reason, sizeof reason, REASON_OUTSIDE_BASE, overlay.width, overlay.height, x, y, base.width, base.height);
    return reason;
}

void blend_overlay(Raster& base, Raster& overlay, int32_t x, int32_t y)
{
    bring_to_row_order(overlay, base.top_down);
    alpha_blit(base.pixels.get(), base.width, base.height, base.depth, overlay.pixels.get(), overlay.width,
               overlay.height, overlay.depth, x, y, base.top_down ? BLIT_TOP_DOWN : 0);
}

bool apply_overlay(const std::string& overlay_name, int32_t x, int32_t y, Raster& base)
{
    Raster overlay;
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
    if (!is_readable(record.overlay_name)) {
        fprintf(stderr, SKIP_NOT_READABLE, printable_name(record.overlay_name).c_str());
        return;
    }
    Raster base;
    if (load_image(record.base_name, base) == PIXEL_KIND_OTHER) {
        report_skipped(record.base_name, REASON_UNSUPPORTED_PIXELS);
        return;
    }
    if (!apply_overlay(record.overlay_name, record.x, record.y, base)) return;
    // BMP files store the bottom row first: a top-down (PNG) base is turned over on the way out.
    write_bmp(output, base.pixels.get(), base.size, base.width, base.height, base.depth,
              base.top_down ? BMP_WRITE_FLIP_ROWS : 0);
}

int run_alphaweave(int argc, char** argv)
{
    if (argc != 2) {
        fputs(ALPHAWEAVE_BANNER, stderr);
        fprintf(stderr, ALPHAWEAVE_USAGE, argc > 0 && argv[0] != nullptr ? argv[0] : "alphaweave");
        return -1;
    }
    VisualIndex index = read_visual_index(argv[1], ALPHAWEAVE_HEAD_LENGTH);
    VisualRecord record;
    while (next_visual_record(index, record)) compose_record(record);
    bool truncated = index.truncated;
    release_visual_index(index);
    return truncated ? -1 : 0;
}
