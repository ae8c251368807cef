/*
 * Turns the command line into an existing output folder, with an empty string as the failure
 * signal.
 */
#include "seed_dir.h"

#include <cstdio>
#include <filesystem>

std::string seed_dir_from_args(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <corpus-dir>\n", argc > 0 ? argv[0] : "seeds");
        return {};
    }
    // With an error code, failure is reported below instead of thrown.
    std::error_code ec;
    std::filesystem::create_directories(argv[1], ec);
    if (ec) {
        fprintf(stderr, "could not make %s (%s)\n", argv[1], ec.message().c_str());
        return {};
    }
    return argv[1];
}
