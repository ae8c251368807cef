// Every message format in a program's message header is documented where users look for it:
// in the message table of docs/PROGRAM.md and in the program's manual page. The formats are
// read from the headers themselves, so a message added to the code and not to the documents
// fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct MessageFormat {
    std::string name;     // the constant's name
    std::string literal;  // as written in the source, escapes included ("%s: ...\n")
};

// Every `constexpr const char* NAME = "..." "...";` of a header, its pieces joined.
std::vector<MessageFormat> message_formats(const std::string& header)
{
    const std::string source = read_text(header);
    std::vector<MessageFormat> formats;
    static const std::regex declaration(R"re(constexpr const char\*\s+(\w+)\s*=\s*((?:"(?:[^"\\]|\\.)*"\s*)+);)re");
    static const std::regex piece(R"re("((?:[^"\\]|\\.)*)")re");
    for (std::sregex_iterator it(source.begin(), source.end(), declaration), end; it != end; ++it) {
        MessageFormat format{(*it)[1], ""};
        const std::string pieces = (*it)[2];
        for (std::sregex_iterator p(pieces.begin(), pieces.end(), piece); p != end; ++p) format.literal += (*p)[1];
        formats.push_back(format);
    }
    return formats;
}

// The C escapes of a literal resolved (\n, \\, \", \xNN).
std::string unescaped(const std::string& literal)
{
    std::string out;
    for (size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] != '\\' || i + 1 == literal.size()) {
            out += literal[i];
            continue;
        }
        const char c = literal[++i];
        if (c == 'n') out += '\n';
        else if (c == 't') out += '\t';
        else if (c == 'x' && i + 2 < literal.size()) {
            out += static_cast<char>(std::stoi(literal.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else out += c;
    }
    return out;
}

// A pattern for text: its conversions (%s, %u, %llu, %d, ...) stand for any text on the line.
std::regex format_pattern(const std::string& text)
{
    static const std::regex conversion("%(?:ll|l|z)?[sduxc]");
    static const std::regex special(R"([.^$|()\[\]{}*+?\\/])");
    std::string pattern;
    std::sregex_token_iterator it(text.begin(), text.end(), conversion, -1), end;
    for (bool first = true; it != end; ++it, first = false) {
        if (!first) pattern += "[^\n]*?";
        pattern += std::regex_replace(std::string(*it), special, "\\$&");
    }
    return std::regex(pattern);
}

// The text of a manual page as it reads: font changes, quotes and request names gone, roff's
// escapes for '-', '\' and '\'' resolved.
std::string man_text(const std::string& page)
{
    std::string text = std::regex_replace(page, std::regex(R"(\\f[IBPR])"), "");
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    text = std::regex_replace(text, std::regex(R"(\\e)"), "\\");
    text = std::regex_replace(text, std::regex(R"(\\\(aq)"), "'");
    text = std::regex_replace(text, std::regex(R"((^|\n)\.[A-Z]{1,2}[ \t]*)"), "$1");
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
    return text;
}

// Markdown's escapes in the tables (\< \> \|) resolved.
std::string docs_text(const std::string& markdown)
{
    return std::regex_replace(markdown, std::regex(R"(\\([<>|]))"), "$1");
}

struct Program {
    std::string header;
    std::string docs;
    std::vector<std::string> pages;  // a message is found in any of them
};

TEST(MessagesDocumented, EveryFormatIsInTheDocsTableAndTheManualPage)
{
    const std::string root = KIT_SOURCE_DIR;
    const Program programs[] = {
        {"arcspill/pac_messages.h", "docs/arcspill.md", {"man/arcspill.1"}},
        {"keyweave/key_messages.h", "docs/keyweave.md", {"man/keyweave.1", "man/keystitch.1"}},
        {"alphaweave/alpha_messages.h", "docs/alphaweave.md", {"man/alphaweave.1"}},
        {"arcpack/mount/mount_messages.h", "docs/arcpack.md", {"man/arcpack.1"}},
    };
    for (const Program& program : programs) {
        SCOPED_TRACE(program.header);
        const std::vector<MessageFormat> formats = message_formats(root + "/" + program.header);
        EXPECT_GE(formats.size(), 3u) << "the header's messages were not found";
        const std::string docs = docs_text(read_text(root + "/" + program.docs));
        std::string pages;
        for (const std::string& page : program.pages) pages += man_text(read_text(root + "/" + page)) + "\n";
        for (const MessageFormat& format : formats) {
            EXPECT_TRUE(std::regex_search(docs, format_pattern(format.literal)))
                << format.name << " \"" << format.literal << "\" is not in " << program.docs;
            std::string shown = unescaped(format.literal);
            while (!shown.empty() && shown.back() == '\n') shown.pop_back();
            EXPECT_TRUE(std::regex_search(pages, format_pattern(shown)))
                << format.name << " \"" << format.literal << "\" is not in the manual page";
        }
    }
}

}  // namespace
