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

#include "command_line.h"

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
        {"arcpack/run/run_messages.h", "docs/arcpack.md", {"man/arcpack.1"}},
        {"arcpack/commands/command_messages.h", "docs/arcpack.md", {"man/arcpack.1"}},
        {"arcpack/mount/mount_messages.h", "docs/arcpack.md", {"man/arcpack.1"}},
        {"arcpack/view/view_messages.h", "docs/arcpack.md", {"man/arcpack.1"}},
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

// The roff source of the manual page's synopsis line of command: from ".B arcpack WORD" to the
// next ".br".
std::string man_synopsis_of(const std::string& page, const std::string& word)
{
    const std::string head = "\n.B arcpack " + word + "\n";
    const size_t at = page.find(head);
    if (at == std::string::npos) return "";
    const size_t end = page.find("\n.br\n", at + 1);
    return page.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Whether text holds word standing alone (not inside a longer option or word).
bool holds_word(const std::string& text, const std::string& word)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\/])");
    const std::string escaped = std::regex_replace(word, special, "\\$&");
    return std::regex_search(text, std::regex("(^|[\\s\\[|])" + escaped + "($|[\\s\\]|,.;)])"));
}

// Every command of arcpack's --help has its synopsis in the manual page with every option of
// its own synopsis, and a section of its own; every option is described beyond the synopsis;
// --version and COMMAND --help are there too.
TEST(ManualPage, HoldsEveryCommandAndOptionOfArcpacksHelp)
{
    const std::string root = KIT_SOURCE_DIR;
    const std::string page = read_text(root + "/man/arcpack.1");
    const std::string text = man_text(page);
    const size_t description = text.find("\nDESCRIPTION\n");
    ASSERT_NE(description, std::string::npos);
    const std::string body = text.substr(description);
    const std::string usage = usage_text("arcpack");
    const std::string synopsis = usage.substr(0, usage.find("\n\n"));
    // A command's synopsis: from "arcpack WORD " to the next line that names the program.
    static const std::regex command_line(R"(arcpack (\w+) ((?:[^\n]|\n {8,})*))");
    size_t commands = 0;
    for (std::sregex_iterator it(synopsis.begin(), synopsis.end(), command_line), end; it != end; ++it) {
        const std::string word = (*it)[1];
        if (word == "COMMAND") continue;
        SCOPED_TRACE(word);
        ++commands;
        const std::string man_line = man_text(man_synopsis_of(page, word));
        EXPECT_FALSE(man_line.empty()) << "no synopsis of " << word << " in the manual page";
        EXPECT_NE(page.find("\n.SS " + word + "\n"), std::string::npos) << "no section of " << word;
        const std::string options = (*it)[2];
        static const std::regex option(R"((?:^|[\s\[])(--?[A-Za-z][\w-]*))");
        for (std::sregex_iterator o(options.begin(), options.end(), option); o != end; ++o) {
            const std::string name = (*o)[1];
            EXPECT_TRUE(holds_word(man_line, name)) << name << " is not in the manual page's synopsis of " << word;
            EXPECT_TRUE(holds_word(body, name)) << name << " is not described in the manual page";
        }
    }
    EXPECT_GE(commands, 7u) << "the usage text's synopsis was not read";
    const std::string man_synopsis = text.substr(0, description);
    EXPECT_TRUE(holds_word(man_synopsis, "--version"));
    EXPECT_NE(man_synopsis.find("arcpack\ncommand\n--help"), std::string::npos) << man_synopsis;
}

}  // namespace
