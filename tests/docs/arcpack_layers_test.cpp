// arcpack's folders are layers that only call down: each file includes the headers of its own
// folder and of the folders below it, never of one above or beside it. The layers, from the
// bottom: encode/, names/, run/, then mount/ and commands/ (neither includes the other), view/
// (which shows what those two make), then the entry point. The folders' main headers and
// CONTRIBUTING.md describe the same map.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace {

std::string file_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ArcpackLayers, IncludesOnlyPointDown)
{
    const std::filesystem::path root = std::filesystem::path(KIT_SOURCE_DIR) / "arcpack";
    const std::map<std::string, int> floor = {{"encode", 1},   {"names", 2}, {"run", 3}, {"mount", 4},
                                              {"commands", 4}, {"view", 5},  {"", 6}};
    // Which folder each of arcpack's headers is in ("" for arcpack/ itself).
    std::map<std::string, std::string> folder_of;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".h") continue;
        const std::string folder =
            entry.path().parent_path() == root ? "" : entry.path().parent_path().filename().string();
        ASSERT_TRUE(floor.count(folder)) << "a folder of arcpack the layers do not know: " << folder;
        folder_of[entry.path().filename().string()] = folder;
    }
    EXPECT_GE(folder_of.size(), 20u) << "arcpack's headers were not found";
    static const std::regex include(R"re(#include\s+"([^"]+)")re");
    size_t includes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".h" && extension != ".cpp") continue;
        const std::string folder =
            entry.path().parent_path() == root ? "" : entry.path().parent_path().filename().string();
        const std::string text = file_text(entry.path());
        for (std::sregex_iterator it(text.begin(), text.end(), include), end; it != end; ++it) {
            const auto found = folder_of.find((*it)[1]);
            if (found == folder_of.end()) continue;  // a header of the kit's other libraries
            ++includes;
            const std::string& target = found->second;
            EXPECT_TRUE(target == folder || floor.at(target) < floor.at(folder))
                << entry.path().lexically_relative(root).string() << " includes " << (*it)[1] << " of "
                << (target.empty() ? "arcpack/" : target + "/") << ", which is not below it";
        }
    }
    EXPECT_GE(includes, 50u) << "arcpack's includes were not found";
}

}  // namespace
