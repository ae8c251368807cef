// alphaweave <visual.dat>: blends each record's difference image onto its base and writes the
// composed picture as a BMP file named after the difference image.
#include "alpha_composer.h"

int main(int argc, char** argv) { return run_alphaweave(argc, argv); }
