// keystitch: colour-key composer for visual indexes with 32-byte record heads; a base image
// that cannot be opened is reported and its record skipped.
#include "key_composer.h"

int main(int argc, char** argv) { return key_composer_main(argc, argv, KEYSTITCH_STYLE); }
