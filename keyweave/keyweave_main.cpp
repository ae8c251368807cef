// keyweave: colour-key composer for visual indexes with 28-byte record heads; a base image that
// cannot be opened ends the run.
#include "key_composer.h"

int main(int argc, char** argv) { return key_composer_main(argc, argv, KEYWEAVE_STYLE); }
