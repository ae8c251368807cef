// run_key_composer: the walk of a colour-key composer over its visual index.
#pragma once

#include <string>

#include "key_composer_style.h"

// Composes every record of the index in file order. Returns 0, or -1 when the index turned out
// to be truncated (the records before the damage have been handled).
int run_key_composer(const std::string& index_name, const KeyComposerStyle& style);

// A program's entry: with exactly one argument runs the walk over it; otherwise prints the
// banner and the usage line (with argv[0]) on standard error and returns -1.
int key_composer_main(int argc, char** argv, const KeyComposerStyle& style);
