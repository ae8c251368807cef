// compose_key_record: one record of a colour-key composer: the base and the overlay are read,
// the overlay is pasted onto the base, and the result is written over the overlay's file.
#pragma once

#include "key_composer_style.h"
#include "visual_index.h"

// Every failure that is not a skip ends the program. A skipped record touches no file.
void compose_key_record(const VisualRecord& record, const KeyComposerStyle& style);
