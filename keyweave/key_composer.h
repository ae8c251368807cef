// The colour-key composers keyweave and keystitch: one body of code run with two styles. Each
// record's difference image (the overlay) is pasted onto its base with pure black transparent,
// and the composed picture is written over the overlay's own file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bmp_raw.h"
#include "visual_index.h"

// Part of the kit's stable interface: keep its name and its fields' names and meanings (CONTRIBUTING.md).
// The two settings in which keyweave and keystitch differ.
struct KeyComposerStyle {
    uint32_t head_length = 28;       // record head of the visual index: 28 (keyweave) or 32 (keystitch)
    bool skip_missing_base = false;  // keystitch reports a base it cannot open and goes on
};

constexpr KeyComposerStyle KEYWEAVE_STYLE{28, false};
constexpr KeyComposerStyle KEYSTITCH_STYLE{32, true};

// A program's entry: with exactly one argument runs the walk over it; otherwise prints the
// banner and the usage line (with argv[0]) on standard error and returns -1.
int key_composer_main(int argc, char** argv, const KeyComposerStyle& style);

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// Composes every record of the index in file order. Returns 0, or -1 when the index turned out
// to be truncated (the records before the damage have been handled).
int run_key_composer(const std::string& index_name, const KeyComposerStyle& style);

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// One record: the base and the overlay are read, the overlay is pasted onto the base, and the
// result is written over the overlay's file. An overlay name that leaves the current directory
// (name_leaves_current_directory) is skipped before anything is opened. Every failure that is
// not a skip ends the program. A skipped record touches no file.
void compose_key_record(const VisualRecord& record, const KeyComposerStyle& style);

// compose_key_record in memory: the record's files come from lookup instead of being opened,
// and the composed file that write_bmp_raw would write over the overlay lands in out. False,
// with out empty, when the program would write nothing for the record: message is then the
// line it prints instead (without its line break), a skip or the fatal error that ends
// keyweave there. Prints nothing.
bool compose_key_record_bytes(const VisualRecord& record, const KeyComposerStyle& style, const RecordFileLookup& lookup,
                              std::vector<uint8_t>& out, std::string& message);

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// x and y name the base pixel under the overlay's top-left corner, y counted from the top.
// Both images hold bottom-up rows, so stored overlay row i lands on stored base row
// base.height - overlay.height - y + i. Pixels are 3 bytes apart in both images; every overlay
// pixel with a non-zero byte replaces the base pixel whole. The overlay's row padding is never
// copied.
//
// Returns false, and leaves the base untouched, when the overlay does not lie wholly inside
// the base (or either image's pixel buffer is smaller than its rows need).
bool key_blit(BmpImage& base, const BmpImage& overlay, int32_t x, int32_t y);
