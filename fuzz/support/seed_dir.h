// The seed writers' command line: seeds_NAME DIR.
#pragma once

#include <string>

// Makes DIR (and its parents) and returns it. With any other argument count prints
// "usage: PROGRAM <corpus-dir>", and when DIR cannot be made "could not make DIR (REASON)",
// on standard error, and returns an empty string.
std::string seed_dir_from_args(int argc, char** argv);
