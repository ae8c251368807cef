/*
 * Turns argv into a CommandLine in one walk from left to right: the command word is matched first,
 * then each option is looked up in a table that knows which commands take it, and the setter found
 * there stores the value. The archive and the operands follow, and a last check per command
 * rejects combinations that cannot run. A failed parse leaves the CommandLine partly filled.
 */
#include "command_line.h"

#include <cstdlib>
#include <cstring>

#include "arcpack_support.h"
#include "le_bytes.h"

namespace {

// Which commands take an option.
enum : unsigned {
    // Each bit uses the command's enumerator as its shift count: create is 1, update 2, extract 4,
    // list 8 and verify 16. find_option builds the same bit from the parsed command, so both sides
    // follow the enum if its order changes.
    FOR_CREATE = 1u << ARCPACK_CREATE,
    FOR_UPDATE = 1u << ARCPACK_UPDATE,
    FOR_EXTRACT = 1u << ARCPACK_EXTRACT,
    FOR_LIST = 1u << ARCPACK_LIST,
    FOR_VERIFY = 1u << ARCPACK_VERIFY,
};

// More threads than this only cost memory: a thread count beyond it is taken for a typo.
constexpr uint32_t MAX_THREADS = 1024;

using OptionSetter = bool (*)(CommandLine& line, const std::string& value, std::string& message);

// A setter returns false to stop the parse, with the line to print in message. Setters of options
// without a value return the true they have just assigned, so they cannot fail.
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
    {"--force", false, FOR_CREATE | FOR_UPDATE,
     [](CommandLine& l, const std::string&, std::string&) { return l.force = true; }},
    {"--no-wait", false, FOR_CREATE | FOR_UPDATE,
     [](CommandLine& l, const std::string&, std::string&) { return l.no_wait = true; }},
    {"-T", true, FOR_CREATE | FOR_UPDATE,
     [](CommandLine& l, const std::string& v, std::string&) {
         // Appends, so repeated -T options add up, where a repeated -C or -m keeps the last value.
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
    {"--names", true, FOR_CREATE | FOR_UPDATE | FOR_EXTRACT | FOR_LIST | FOR_VERIFY,
     [](CommandLine& l, const std::string& v, std::string& m) {
         if (charset_from_option(v, l.names)) return true;
         m = "--names " + v + ": unknown name encoding (accepted: utf8)";
         return false;
     }},
    {"-j", true, FOR_CREATE | FOR_EXTRACT,
     [](CommandLine& l, const std::string& v, std::string& m) {
         // The conversion runs first because the range tests read what it stored. Refusing 0 keeps
         // that value free to mean that no -j was given.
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
    {"--quiet", false, FOR_CREATE | FOR_UPDATE | FOR_EXTRACT,
     [](CommandLine& l, const std::string&, std::string&) { return l.quiet = true; }},
    {"--flat", false, FOR_EXTRACT, [](CommandLine& l, const std::string&, std::string&) { return l.flat = true; }},
    {"--separator", true, FOR_CREATE,
     [](CommandLine& l, const std::string& v, std::string& m) {
         l.separator_given = true;
         if (separator_from_option(v, l.separator)) return true;
         m = "--separator " + v + ": not a separator (accepted: backslash, slash)";
         return false;
     }},
    {"--json", false, FOR_LIST, [](CommandLine& l, const std::string&, std::string&) { return l.json = true; }},
};

struct CommandWord {
    const char* word;
    ArcpackCommand command;
};

constexpr CommandWord COMMANDS[] = {
    {"create", ARCPACK_CREATE}, {"update", ARCPACK_UPDATE}, {"extract", ARCPACK_EXTRACT},
    {"list", ARCPACK_LIST},     {"verify", ARCPACK_VERIFY},
};

// The option table entry for arg ("--opt=value" gives its value in inline_value).
const OptionEntry* find_option(const std::string& arg, ArcpackCommand command, std::string& inline_value,
                               bool& has_inline)
{
    has_inline = false;
    std::string name = arg;
    size_t eq = arg.find('=');
    // Only long options are split, at the first '=': "--level=5" looks up "--level" with the value
    // "5", while "-j=4" stays whole and matches no row.
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
        name = arg.substr(0, eq);
        inline_value = arg.substr(eq + 1);
        has_inline = true;
    }
    // A row matches only if the command takes the option and no value is attached to one that has
    // none, so "list --level 5" and "create --quiet=1" both give nullptr, which ends the parse
    // with an empty message.
    for (const OptionEntry& o : OPTIONS)
        if (name == o.name && (o.commands & (1u << command)) != 0 && (o.takes_value || !has_inline)) return &o;
    return nullptr;
}

}  // namespace

bool parse_command_line(int argc, char** argv, CommandLine& line, std::string& message)
{
    message.clear();
    if (argc < 3) return false;
    bool known = false;
    for (const CommandWord& c : COMMANDS) {
        if (strcmp(argv[1], c.word) == 0) {
            line.command = c.command;
            known = true;
        }
    }
    if (!known) return false;
    int i = 2;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        // A lone "-" or an empty argument is no option: it ends them and becomes ARCHIVE.
        if (arg.size() < 2 || arg[0] != '-') break;
        std::string value;
        bool has_inline = false;
        const OptionEntry* option = find_option(arg, line.command, value, has_inline);
        if (option == nullptr) return false;
        if (option->takes_value && !has_inline) {
            if (i + 1 >= argc) return false;
            // The next argument is taken whatever it looks like, so "-T --" reads "--" as the
            // list's name; the loop's own increment then steps past it.
            value = argv[++i];
        }
        if (!option->set(line, value, message)) return false;
    }
    if (i >= argc) return false;
    line.archive = argv[i++];
    // Nothing after ARCHIVE is read as an option: "create a.pac --quiet" takes "--quiet" as a
    // FILE, and "list a.pac --json" fails below because list accepts no operands.
    for (; i < argc; ++i) line.operands.push_back(argv[i]);
    switch (line.command) {
    case ARCPACK_CREATE:
    case ARCPACK_UPDATE:
        // Without a FILE an ARCHIVE given in the wrong place (create script.txt) would be
        // replaced by an empty archive; a list may be empty on purpose.
        if (line.operands.empty() && line.lists.empty() && line.like.empty()) return false;
        if (line.allow_missing && line.like.empty()) return false;
        return true;
    case ARCPACK_EXTRACT:
        return true;
    case ARCPACK_LIST:
    case ARCPACK_VERIFY:
        return line.operands.empty();
    }
    return false;
}

bool first_word_from_text(const std::string& text, uint32_t& word)
{
    // Digits win over the four-character form: "1234" is the number 1234, not its four bytes.
    if (text.find_first_not_of("0123456789") == std::string::npos) return u32_from_decimal(text, word);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const std::string digits = text.substr(2);
        if (!digits.empty() && digits.size() <= 8 &&
            digits.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
            word = static_cast<uint32_t>(strtoul(digits.c_str(), nullptr, 16));
            return true;
        }
    }
    // Text that starts with 0x but is not valid hexadecimal also gets here, so "0xZZ" is taken as
    // four characters, the first in the lowest byte: 0x5A5A7830.
    if (text.size() != 4) return false;
    word = load_u32le(reinterpret_cast<const uint8_t*>(text.data()));
    return true;
}
