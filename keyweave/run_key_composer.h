// run_key_composer: the walk of a colour-key composer over its visual index.
#pragma once

#include <string>

#include "key_composer_style.h"

// Composes every record of the index in file order. Returns 0, or -1 when the index turned out
// to be truncated (the records before the damage have been handled).
int run_key_composer(const std::string& index_name, const KeyComposerStyle& style);
