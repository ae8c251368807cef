// arcpack's text goes through io_print and io_printf (common/console_text.h), so that a
// Windows console gets it as Unicode: no source of arcpack (but the mount, which has no
// console on Linux and logs on its own) writes to a stream with the C library's own calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

// The source without its // comments and string literals, which may name the calls.
std::string code_of(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string code = std::regex_replace(text.str(), std::regex(R"re("(?:[^"\\\n]|\\.)*")re"), "\"\"");
    return std::regex_replace(code, std::regex("//[^\n]*"), "");
}

TEST(ConsoleText, ArcpackWritesNoStreamDirectly)
{
    const std::filesystem::path root = std::filesystem::path(KIT_SOURCE_DIR) / "arcpack";
    const std::regex direct(R"((^|[^\w.>:])(printf|fprintf|vfprintf|puts|fputs|putchar|fputc|fwrite)\s*\()");
    size_t sources = 0;
    for (const auto& file : std::filesystem::recursive_directory_iterator(root)) {
        const std::filesystem::path& path = file.path();
        if (path.extension() != ".cpp" && path.extension() != ".h") continue;
        if (path.parent_path().filename() == "mount") continue;
        ++sources;
        const std::string code = code_of(path);
        std::smatch found;
        EXPECT_FALSE(std::regex_search(code, found, direct))
            << path.lexically_relative(root).string() << " calls " << found[2] << ": use io_printf or io_print";
    }
    EXPECT_GT(sources, 20u) << "arcpack's sources were not found";
}

}  // namespace
