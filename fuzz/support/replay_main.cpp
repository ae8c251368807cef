// The replay driver: runs a harness's LLVMFuzzerTestOneInput once over each input file, without
// libFuzzer, so that any compiler builds it and the test suite can replay the seed corpora and
// the inputs that once made a harness fail.
//
//   replay_NAME PATH...
//
// A PATH that is a folder stands for every regular file in it, in name order, except the names
// that start with a dot (".gitkeep" keeps an empty folder in git); an empty folder is fine.
// Each input is copied into an allocation of exactly its size, as libFuzzer does, so that a
// read past its end shows under the address sanitizer. A harness that finds a fault ends the
// process itself (abort, a sanitizer report); the driver then never reaches its summary. A
// PATH that cannot be read ends the run with status 1; otherwise "replayed N inputs" goes to
// standard output and the status is 0.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_target.h"
#include "io_primitives.h"

namespace {

// The inputs a PATH stands for, appended to files; false (with a message) when it is neither
// a regular file nor a folder that can be listed.
bool collect_inputs(const std::filesystem::path& path, std::vector<std::filesystem::path>& files)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
            if (entry.path().filename().string().starts_with(".")) continue;
            if (entry.is_regular_file(ec)) found.push_back(entry.path());
        }
        if (ec) {
            fprintf(stderr, "replay: could not list %s (%s)\n", path.string().c_str(), ec.message().c_str());
            return false;
        }
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
        return true;
    }
    if (std::filesystem::is_regular_file(path, ec)) {
        files.push_back(path);
        return true;
    }
    fprintf(stderr, "replay: %s is neither a file nor a folder\n", path.string().c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s <input file or folder>...\n", argc > 0 ? argv[0] : "replay");
        return 1;
    }
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i)
        if (!collect_inputs(argv[i], files)) return 1;
    for (const auto& file : files) {
        std::vector<uint8_t> bytes;
        if (!io_read_file(file.string(), bytes)) {
            fprintf(stderr, "replay: could not read %s (%s)\n", file.string().c_str(), strerror(errno));
            return 1;
        }
        // Named before the run, so that a failure's report follows the input's name.
        fprintf(stderr, "replay: %s\n", file.string().c_str());
        std::unique_ptr<uint8_t[]> input(new uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), input.get());
        LLVMFuzzerTestOneInput(input.get(), bytes.size());
    }
    printf("replayed %zu inputs\n", files.size());
    return 0;
}
