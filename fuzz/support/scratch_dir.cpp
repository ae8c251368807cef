#include "scratch_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {
void remove_scratch_dir()
{
    std::error_code ec;
    std::filesystem::remove_all(scratch_dir(), ec);
}
}  // namespace

const std::string& scratch_dir()
{
    static const std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kit-fuzz-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) == nullptr) {
            perror("mkdtemp");
            abort();
        }
        return std::string(buf.data());
    }();
    // Registered once the name is complete, so the removal runs before the name is destroyed.
    static const bool removed_at_exit = std::atexit(remove_scratch_dir) == 0;
    (void)removed_at_exit;
    return dir;
}
