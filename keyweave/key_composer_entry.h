// The entry point that keyweave and keystitch share: the argument check, then the walk.
#pragma once

#include "key_composer_style.h"

// A program's entry: with exactly one argument runs the walk over it; otherwise prints the
// banner and the usage line (with argv[0]) on standard error and returns -1.
int key_composer_main(int argc, char** argv, const KeyComposerStyle& style);
