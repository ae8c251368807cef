/*
 * Loads an overlay, checks its pixel kind and then its placement, and blends it into the caller's
 * base. Both checks come before the blend because alpha_blit returns silently on input it cannot
 * use, which would look like success.
 */
#include "apply_overlay.h"

#include <cstdio>

#include "alpha_blit.h"
#include "image_loader.h"
#include "row_order.h"

const char* const UNSUPPORTED_PIXELS_REASON = "not an 8-bit RGB or RGBA image";

void report_skipped(const std::string& name, const std::string& reason)
{
    fprintf(stderr, "%s: %s (skipped)\n", name.c_str(), reason.c_str());
}

bool apply_overlay(const std::string& overlay_name, int32_t x, int32_t y, Raster& base)
{
    Raster overlay;
    if (load_image(overlay_name, overlay) == PIXEL_KIND_OTHER) {
        report_skipped(overlay_name, UNSUPPORTED_PIXELS_REASON);
        return false;
    }
    // Touching the edge is allowed: on a base 640 wide, an overlay 100 wide fits at x = 540 (640
    // <= 640) but not at 541.
    if (!overlay_inside(base.width, base.height, overlay.width, overlay.height, x, y)) {
        char reason[160];
        snprintf(reason, sizeof reason, "%u x %u pixels at %d,%d do not lie inside the base of %u x %u pixels",
                 overlay.width, overlay.height, x, y, base.width, base.height);
        report_skipped(overlay_name, reason);
        return false;
    }
    bring_to_row_order(overlay, base.top_down);
    alpha_blit(base.pixels.get(), base.width, base.height, base.depth, overlay.pixels.get(), overlay.width,
               overlay.height, overlay.depth, x, y, base.top_down ? BLIT_TOP_DOWN : 0);
    return true;
}
