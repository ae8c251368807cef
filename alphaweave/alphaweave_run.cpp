/*
 * Drives the program from the command line to the written BMP files, one index record at a time.
 * run_alphaweave owns the index and hands each record to compose_record, which loads the base,
 * lets apply_overlay change it in place and writes it out. A skipped record does not stop the walk
 * or alter the exit status.
 */
#include "alphaweave_run.h"

#include <cstdio>

#include "apply_overlay.h"
#include "bmp_writer.h"
#include "file_io.h"
#include "image_loader.h"
#include "path_names.h"

namespace {
constexpr uint32_t ALPHAWEAVE_HEAD_LENGTH = 32;
}

void compose_record(const VisualRecord& record)
{
    if (!is_readable(record.overlay_name)) {
        fprintf(stderr, "%s: not readable (skipped)\n", record.overlay_name.c_str());
        return;
    }
    Raster base;
    if (load_image(record.base_name, base) == PIXEL_KIND_OTHER) {
        report_skipped(record.base_name, UNSUPPORTED_PIXELS_REASON);
        return;
    }
    // On false, apply_overlay has already printed the reason, so nothing is added here and no file
    // is written.
    if (!apply_overlay(record.overlay_name, record.x, record.y, base)) return;
    // BMP files store the bottom row first: a top-down (PNG) base is turned over on the way out.
    write_bmp(path_stem(record.overlay_name, false) + ".bmp", base.pixels.get(), base.size, base.width, base.height,
              base.depth, base.top_down ? BMP_WRITE_FLIP_ROWS : 0);
}

int run_alphaweave(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "alphaweave, v1.0 by quennick\n\n");
        fprintf(stderr, "usage: %s <visual.dat>\n", argc > 0 && argv[0] != nullptr ? argv[0] : "alphaweave");
        return -1;
    }
    VisualIndex index = read_visual_index(argv[1], ALPHAWEAVE_HEAD_LENGTH);
    VisualRecord record;
    while (next_visual_record(index, record)) compose_record(record);
    // Taken after the walk and before the release, so the status does not depend on what the
    // release leaves in index.
    bool truncated = index.truncated;
    release_visual_index(index);
    return truncated ? -1 : 0;
}
