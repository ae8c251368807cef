#include "command_line.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "arcpack_support.h"
#include "le_bytes.h"
#include "printable_name.h"

namespace {

// Which commands take an option.
enum : unsigned {
    FOR_CREATE = 1u << ARCPACK_CREATE,
    FOR_UPDATE = 1u << ARCPACK_UPDATE,
    FOR_EXTRACT = 1u << ARCPACK_EXTRACT,
    FOR_LIST = 1u << ARCPACK_LIST,
    FOR_DELETE = 1u << ARCPACK_DELETE,
    FOR_RENAME = 1u << ARCPACK_RENAME,
    FOR_VERIFY = 1u << ARCPACK_VERIFY,
    FOR_MOUNT = 1u << ARCPACK_MOUNT,
    FOR_VIEW = 1u << ARCPACK_VIEW,
    // The commands that write a new archive in place of the old one.
    FOR_REWRITE = FOR_CREATE | FOR_UPDATE | FOR_DELETE | FOR_RENAME,
};

// More threads than this only cost memory: a thread count beyond it is taken for a typo.
constexpr uint32_t MAX_THREADS = 1024;

// mount's largest --cache, in MiB (1 TiB).
constexpr uint32_t MAX_CACHE_MIB = 1u << 20;

using OptionSetter = bool (*)(CommandLine& line, const std::string& value, std::string& message);

struct OptionEntry {
    const char* name;
    bool takes_value;
    unsigned commands;
    OptionSetter set;
};

const OptionEntry OPTIONS[] = {
    {"-m", true, FOR_CREATE,
     [](CommandLine& l, const std::string& v, std::string& m) {
         l.method_given = true;
         if (method_from_name(v, l.method)) return true;
         m = "-m " + v + ": unknown method (accepted: " + METHOD_CHOICES + ")";
         return false;
     }},
    {"--packed-directory", false, FOR_CREATE,
     [](CommandLine& l, const std::string&, std::string&) { return l.packed_directory = true; }},
    {"--first-word", true, FOR_CREATE,
     [](CommandLine& l, const std::string& v, std::string& m) {
         l.first_word_given = true;
         if (first_word_from_text(v, l.first_word)) return true;
         m = "--first-word " + v +
             ": not a first word (accepted: a number 0 to 4294967295, 0x and up to 8 hexadecimal digits, or four "
             "characters)";
         return false;
     }},
    {"--like", true, FOR_CREATE,
     [](CommandLine& l, const std::string& v, std::string&) {
         l.like = v;
         return true;
     }},
    {"--allow-missing", false, FOR_CREATE,
     [](CommandLine& l, const std::string&, std::string&) { return l.allow_missing = true; }},
    {"--force", false, FOR_REWRITE, [](CommandLine& l, const std::string&, std::string&) { return l.force = true; }},
    {"--no-wait", false, FOR_REWRITE,
     [](CommandLine& l, const std::string&, std::string&) { return l.no_wait = true; }},
    {"-T", true, FOR_CREATE | FOR_UPDATE,
     [](CommandLine& l, const std::string& v, std::string&) {
         l.lists.push_back(v);
         return true;
     }},
    {"--null", false, FOR_CREATE | FOR_UPDATE,
     [](CommandLine& l, const std::string&, std::string&) { return l.null_separated = true; }},
    {"-C", true, FOR_CREATE | FOR_UPDATE | FOR_EXTRACT,
     [](CommandLine& l, const std::string& v, std::string& m) {
         l.folder = v;
         if (!v.empty()) return true;
         m = "-C: the folder name is empty";
         return false;
     }},
    {"--names", true, FOR_REWRITE | FOR_EXTRACT | FOR_LIST | FOR_VERIFY | FOR_MOUNT,
     [](CommandLine& l, const std::string& v, std::string& m) {
         if (charset_from_option(v, l.names)) return true;
         m = "--names " + v + ": unknown name encoding (accepted: utf8)";
         return false;
     }},
    {"-j", true, FOR_CREATE | FOR_UPDATE | FOR_EXTRACT | FOR_VERIFY,
     [](CommandLine& l, const std::string& v, std::string& m) {
         if (u32_from_decimal(v, l.threads) && l.threads >= 1 && l.threads <= MAX_THREADS) return true;
         m = "-j " + v + ": not a thread count (accepted: 1 to " + std::to_string(MAX_THREADS) + ")";
         return false;
     }},
    {"--level", true, FOR_CREATE,
     [](CommandLine& l, const std::string& v, std::string& m) {
         if (v.size() == 1 && v[0] >= '1' && v[0] <= '9') {
             l.zlib_level = v[0] - '0';
             return true;
         }
         m = "--level " + v + ": not a zlib level (accepted: 1 to 9)";
         return false;
     }},
    {"--quiet", false, FOR_REWRITE | FOR_EXTRACT | FOR_VERIFY,
     [](CommandLine& l, const std::string&, std::string&) { return l.quiet = true; }},
    {"--flat", false, FOR_EXTRACT | FOR_MOUNT,
     [](CommandLine& l, const std::string&, std::string&) { return l.flat = true; }},
    {"-O", false, FOR_EXTRACT, [](CommandLine& l, const std::string&, std::string&) { return l.to_stdout = true; }},
    {"--separator", true, FOR_CREATE,
     [](CommandLine& l, const std::string& v, std::string& m) {
         l.separator_given = true;
         if (separator_from_option(v, l.separator)) return true;
         m = "--separator " + v + ": not a separator (accepted: backslash, slash)";
         return false;
     }},
    {"--json", false, FOR_LIST, [](CommandLine& l, const std::string&, std::string&) { return l.json = true; }},
    {"--cache", true, FOR_MOUNT,
     [](CommandLine& l, const std::string& v, std::string& m) {
         if (u32_from_decimal(v, l.cache_mib) && l.cache_mib <= MAX_CACHE_MIB) return true;
         m = "--cache " + v + ": not a size in MiB (accepted: 0 to " + std::to_string(MAX_CACHE_MIB) + ")";
         return false;
     }},
    {"-f", false, FOR_MOUNT, [](CommandLine& l, const std::string&, std::string&) { return l.foreground = true; }},
    {"--port", true, FOR_VIEW,
     [](CommandLine& l, const std::string& v, std::string& m) {
         uint32_t port = 0;
         if (u32_from_decimal(v, port) && port >= 1 && port <= 65535) {
             l.port = static_cast<uint16_t>(port);
             return true;
         }
         m = "--port " + v + ": not a port (accepted: 1 to 65535)";
         return false;
     }},
    {"--no-browser", false, FOR_VIEW,
     [](CommandLine& l, const std::string&, std::string&) { return l.no_browser = true; }},
};

struct CommandWord {
    const char* word;
    ArcpackCommand command;
};

// In the order the message about an unknown command lists them.
constexpr CommandWord COMMANDS[] = {
    {"list", ARCPACK_LIST},     {"verify", ARCPACK_VERIFY},   {"extract", ARCPACK_EXTRACT}, {"create", ARCPACK_CREATE},
    {"update", ARCPACK_UPDATE}, {"delete", ARCPACK_DELETE},   {"rename", ARCPACK_RENAME},   {"view", ARCPACK_VIEW},
#ifdef KIT_HAVE_FUSE
    {"mount", ARCPACK_MOUNT},   {"unmount", ARCPACK_UNMOUNT},
#endif
};

const char* word_of(ArcpackCommand command)
{
    for (const CommandWord& c : COMMANDS)
        if (c.command == command) return c.word;
    return "";
}

// An argument in quotes, as the messages name it.
std::string quoted(const std::string& word)
{
    std::string text = "'";
    text += printable_name(word);
    text += '\'';
    return text;
}

// The option table entry of name for command; nullptr when the command has no such option.
const OptionEntry* find_option(const std::string& name, ArcpackCommand command)
{
    for (const OptionEntry& o : OPTIONS)
        if (name == o.name && (o.commands & (1u << command)) != 0) return &o;
    return nullptr;
}

// The message of an argument error that the command's usage line follows.
ParseOutcome wrong_shape(CommandLine& line, std::string& message, const std::string& text)
{
    message = text;
    line.usage_follows = true;
    return PARSE_WRONG;
}

// The number of operands and the options that need each other.
ParseOutcome check_operands(CommandLine& line, std::string& message)
{
    const size_t count = line.operands.size();
    size_t most = SIZE_MAX;
    switch (line.command) {
    case ARCPACK_CREATE:
    case ARCPACK_UPDATE:
        // Without a FILE an ARCHIVE given in the wrong place (create script.txt) would be
        // replaced by an empty archive; a list may be empty on purpose.
        if (count == 0 && line.lists.empty() && line.like.empty())
            return wrong_shape(line, message, "missing FILE (or -T LIST; -T /dev/null for an archive of no entries)");
        if (line.allow_missing && line.like.empty()) return wrong_shape(line, message, "--allow-missing needs --like");
        break;
    case ARCPACK_DELETE:
        if (count == 0) return wrong_shape(line, message, "missing NAME");
        break;
    case ARCPACK_RENAME:
        if (count < 2) return wrong_shape(line, message, count == 0 ? "missing OLD and NEW" : "missing NEW");
        most = 2;
        break;
    case ARCPACK_EXTRACT:
        break;
    case ARCPACK_MOUNT:
        if (count == 0) return wrong_shape(line, message, "missing DIR");
        most = 1;
        break;
    case ARCPACK_LIST:
    case ARCPACK_VERIFY:
    case ARCPACK_UNMOUNT:
    case ARCPACK_VIEW:
        most = 0;
        break;
    }
    if (count > most) return wrong_shape(line, message, "unexpected argument " + quoted(line.operands[most]));
    return PARSE_RUN;
}

// One option at argv[i] (moving i past its value); PARSE_RUN when it was taken.
ParseOutcome take_option(int argc, char** argv, int& i, CommandLine& line, std::string& message)
{
    const std::string arg = argv[i];
    std::string name = arg, value;
    const size_t eq = arg.find('=');
    const bool has_inline = arg.compare(0, 2, "--") == 0 && eq != std::string::npos;
    if (has_inline) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
    }
    const OptionEntry* option = find_option(name, line.command);
    if (option == nullptr)
        return wrong_shape(line, message,
                           "unknown option " + quoted(name) + " (see arcpack " + word_of(line.command) + " --help)");
    if (has_inline && !option->takes_value)
        return wrong_shape(line, message, "option " + quoted(name) + " takes no value");
    if (option->takes_value && !has_inline) {
        if (i + 1 >= argc) return wrong_shape(line, message, "option " + quoted(name) + " needs a value");
        value = argv[++i];
    }
    return option->set(line, value, message) ? PARSE_RUN : PARSE_WRONG;
}

// The usage text with program in place of each %s, as lines (without their line breaks).
std::vector<std::string> usage_lines(const char* program)
{
    std::string text = ARCPACK_USAGE;
    const std::string name = program;
    for (size_t at = 0; (at = text.find("%s", at)) != std::string::npos; at += name.size()) text.replace(at, 2, name);
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The usage text's blocks (separated by empty lines): the synopsis, the commands, the
// options, the closing lines.
std::vector<std::vector<std::string>> usage_blocks(const char* program)
{
    std::vector<std::vector<std::string>> blocks(1);
    for (const std::string& l : usage_lines(program)) {
        if (l.empty()) {
            blocks.emplace_back();
        } else {
            blocks.back().push_back(l);
        }
    }
    blocks.resize(4);
    return blocks;
}

// A line that continues the item above it: it starts with more spaces than indent.
bool continues_item(const std::string& line, size_t indent)
{
    return line.size() > indent && line.find_first_not_of(' ') > indent;
}

// The lines of block from the first that starts with head to the last of its continuation.
std::vector<std::string> usage_item(const std::vector<std::string>& block, const std::string& head, size_t column,
                                    size_t indent)
{
    std::vector<std::string> item;
    for (size_t k = 0; k < block.size() && item.empty(); ++k) {
        if (block[k].compare(column, head.size(), head) != 0) continue;
        item.push_back(block[k]);
        while (k + 1 < block.size() && continues_item(block[k + 1], indent)) item.push_back(block[++k]);
    }
    return item;
}

// Where the synopsis lines hold the invocation name: behind "usage: " or seven spaces.
constexpr size_t SYNOPSIS_COLUMN = 7;

// The synopsis lines of command, the first beginning "usage: ".
std::vector<std::string> command_synopsis(ArcpackCommand command, const char* program)
{
    std::vector<std::string> lines =
        usage_item(usage_blocks(program)[0], std::string(program) + " " + word_of(command) + " ", SYNOPSIS_COLUMN,
                   SYNOPSIS_COLUMN);
    if (!lines.empty()) lines[0] = "usage: " + lines[0].substr(SYNOPSIS_COLUMN);
    return lines;
}

}  // namespace

std::string command_usage_line(ArcpackCommand command, const char* program)
{
    std::string line;
    for (const std::string& l : command_synopsis(command, program)) {
        if (!line.empty()) line += ' ';
        line += l.substr(line.empty() ? 0 : l.find_first_not_of(' '));
    }
    return line + "\n";
}

std::string command_help(ArcpackCommand command, const char* program)
{
    const std::vector<std::vector<std::string>> blocks = usage_blocks(program);
    std::string help;
    for (const std::string& l : command_synopsis(command, program)) help += l + "\n";
    help += "\n";
    for (const std::string& l : usage_item(blocks[1], std::string(word_of(command)) + " ", 0, 0)) help += l + "\n";
    std::string options;
    for (const std::string& l : blocks[2]) {
        if (continues_item(l, 0)) continue;
        const std::string name = l.substr(0, l.find(' '));
        if (find_option(name, command) == nullptr) continue;
        for (const std::string& part : usage_item(blocks[2], name + " ", 0, 0)) options += part + "\n";
    }
    if (!options.empty()) help += "\n" + options;
    help += "\n";
    for (const std::string& l : blocks[3]) help += l + "\n";
    return help;
}

ParseOutcome parse_command_line(int argc, char** argv, CommandLine& line, std::string& message)
{
    message.clear();
    line.usage_follows = false;
    if (argc < 2) return PARSE_WRONG;
    const std::string first = argv[1];
    if (first == "--help" || first == "--version") {
        if (argc == 2) return first == "--help" ? PARSE_HELP : PARSE_VERSION;
        message = "unexpected argument " + quoted(argv[2]) + " after " + first + " (see arcpack --help)";
        return PARSE_WRONG;
    }
    for (const CommandWord& c : COMMANDS) {
        if (first == c.word) {
            line.command = c.command;
            line.command_given = true;
        }
    }
    if (!line.command_given) {
        if (first.size() >= 2 && first[0] == '-') {
            message = "unknown option " + quoted(first) + " (see arcpack --help)";
        } else {
            message = "unknown command " + quoted(first) + " (";
            for (const CommandWord& c : COMMANDS)
                message += std::string(c.word) + (&c == std::end(COMMANDS) - 1 ? ")" : ", ");
        }
        return PARSE_WRONG;
    }
    std::vector<std::string> operands;
    bool options_ended = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg == "--help") {
            return PARSE_HELP;
        } else if (ParseOutcome taken = take_option(argc, argv, i, line, message); taken != PARSE_RUN) {
            return taken;
        }
    }
    const bool unmount = line.command == ARCPACK_UNMOUNT;
    if (operands.empty()) return wrong_shape(line, message, unmount ? "missing DIR" : "missing ARCHIVE");
    line.archive = operands[0];
    line.operands.assign(operands.begin() + 1, operands.end());
    // A stream cannot be read at offsets, nor replaced by a new file.
    for (const std::string* archive : {&line.archive, &line.like}) {
        if (*archive == "-" && !unmount) {
            message = "-: needs a file (save the stream first)";
            return PARSE_WRONG;
        }
    }
    return check_operands(line, message);
}

bool first_word_from_text(const std::string& text, uint32_t& word)
{
    if (text.find_first_not_of("0123456789") == std::string::npos) return u32_from_decimal(text, word);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const std::string digits = text.substr(2);
        if (!digits.empty() && digits.size() <= 8 &&
            digits.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
            word = static_cast<uint32_t>(strtoul(digits.c_str(), nullptr, 16));
            return true;
        }
    }
    if (text.size() != 4) return false;
    word = load_u32le(reinterpret_cast<const uint8_t*>(text.data()));
    return true;
}
