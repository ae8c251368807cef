/*
 * Parses arcpack's arguments into a CommandLine and builds its usage and help texts, both from the
 * same two tables, OPTIONS and COMMANDS. parse_command_line finds the command word first, since
 * the options allowed depend on it; then it sorts the remaining arguments into operands and
 * options, and take_option runs the setter of the matching table entry, which stores the value.
 * Rules that involve several arguments wait for check_operands, after everything has been read.
 * The texts are put together with PROGRAM_MARK in the program name's place, and with_program fills
 * it in as the last step.
 */
#include "command_line.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "arcpack_support.h"
#include "console_text.h"
#include "le_bytes.h"
#include "mount_options.h"
#include "printable_name.h"

namespace {

// Which commands take an option.
enum : unsigned {
    // One bit per command, at the position given by its ArcpackCommand number, so that a set of
    // commands fits in one unsigned and is joined with |. The numbers must stay below the width of
    // unsigned, and takes and in_build must test the same 1u << command.
    FOR_CREATE = 1u << ARCPACK_CREATE,
    FOR_UPDATE = 1u << ARCPACK_UPDATE,
    FOR_EXTRACT = 1u << ARCPACK_EXTRACT,
    FOR_LIST = 1u << ARCPACK_LIST,
    FOR_DELETE = 1u << ARCPACK_DELETE,
    FOR_RENAME = 1u << ARCPACK_RENAME,
    FOR_VERIFY = 1u << ARCPACK_VERIFY,
    FOR_DIFF = 1u << ARCPACK_DIFF,
    FOR_MOUNT = 1u << ARCPACK_MOUNT,
    FOR_VIEW = 1u << ARCPACK_VIEW,
    FOR_UNMOUNT = 1u << ARCPACK_UNMOUNT,
    // The commands that write a new archive in place of the old one.
    FOR_REWRITE = FOR_CREATE | FOR_UPDATE | FOR_DELETE | FOR_RENAME,
};

// More threads than this only cost memory: a thread count beyond it is taken for a typo.
constexpr uint32_t MAX_THREADS = 1024;

// mount's largest --cache, in MiB (1 TiB).
constexpr uint32_t MAX_CACHE_MIB = 1u << 20;

// An empty name (an unset shell variable, most often) is never taken for the current folder
// or for nothing: false with "ROLE '': empty name".
bool value_named(const std::string& value, const char* role, std::string& message)
{
    // role is an option's name or the result of operand_role, so the message reads "-C '': empty
    // name" or "ARCHIVE '': empty name".
    if (!value.empty()) return true;
    message = std::string(role) + " '': empty name";
    return false;
}

using OptionSetter = bool (*)(CommandLine& line, const std::string& value, std::string& message);

// One option: what the parser, the synopsis and the options block of the usage text are all
// made from. The table's order is the order of the synopsis and of the options block.
struct OptionEntry {
    // Written with its dashes and compared whole by find_option, so an abbreviated option is not
    // recognized.
    const char* name;
    const char* value;   // the value's placeholder in the synopsis ("METHOD"); nullptr: takes none
    unsigned commands;   // FOR_*: the commands that take it
    const char* inside;  // the option in whose brackets the synopsis writes it ("--like"), or nullptr
    const char* help;    // its lines in the options block, or nullptr: the commands' paragraphs say it
    // Stores the value in the CommandLine; false, with message set, refuses it. For an option that
    // takes no value the string passed is empty.
    OptionSetter set;
};

// The setters capture nothing, which lets the lambdas convert to plain function pointers. Those of
// the bare flags return the result of their assignment, which is true, so they cannot refuse. An
// option given twice runs its setter twice: where the setter assigns, the last value stands, while
// -T adds another list.
const OptionEntry OPTIONS[] = {
    {"-m", "METHOD", FOR_CREATE, nullptr, nullptr,
     [](CommandLine& l, const std::string& v, std::string& m) {
         // Kept apart from the method itself, so that a given -m can be told from none even if its
         // value equals the default.
         l.method_given = true;
         if (method_from_name(v, l.method)) return true;
         m = "-m " + v + ": unknown method (accepted: " + METHOD_CHOICES + ")";
         return false;
     }},
    {"--packed-directory", nullptr, FOR_CREATE, nullptr, nullptr,
     [](CommandLine& l, const std::string&, std::string&) { return l.packed_directory = true; }},
    {"--first-word", "VALUE", FOR_CREATE, nullptr, nullptr,
     [](CommandLine& l, const std::string& v, std::string& m) {
         l.first_word_given = true;
         if (first_word_from_text(v, l.first_word)) return true;
         m = "--first-word " + v +
             ": not a first word (accepted: a number 0 to 4294967295, 0x and up to 8 hexadecimal digits, or four "
             "characters)";
         return false;
     }},
    {"--like", "ORIGINAL", FOR_CREATE, nullptr, nullptr,
     [](CommandLine& l, const std::string& v, std::string& m) {
         // Stored before the test, as the other names are: a refused value ends the parse, so no
         // later step of it reads the empty name.
         l.like = v;
         return value_named(v, "--like", m);
     }},
    {"--allow-missing", nullptr, FOR_CREATE, "--like", nullptr,
     [](CommandLine& l, const std::string&, std::string&) { return l.allow_missing = true; }},
    {"--json", nullptr, FOR_LIST, nullptr, nullptr,
     [](CommandLine& l, const std::string&, std::string&) { return l.json = true; }},
    {"--sha256", nullptr, FOR_LIST, nullptr, nullptr,
     [](CommandLine& l, const std::string&, std::string&) { return l.sha256 = true; }},
    {"-T", "LIST", FOR_CREATE | FOR_UPDATE, nullptr,
     "create, update: reads FILEs from LIST (- for standard input), one a line\n"
     "(LF or CR LF), NUL-separated with --null",
     [](CommandLine& l, const std::string& v, std::string& m) {
         // Appended, so that several -T options are all kept, in the order given. "-" passes the
         // test, which refuses only an empty name.
         l.lists.push_back(v);
         return value_named(v, "-T", m);
     }},
    {"--null", nullptr, FOR_CREATE | FOR_UPDATE, "-T", nullptr,
     [](CommandLine& l, const std::string&, std::string&) { return l.null_separated = true; }},
    {"-C", "DIR", FOR_CREATE | FOR_UPDATE | FOR_EXTRACT, nullptr,
     "create, update: FILEs are read in DIR, names stored relative to it;\n"
     "extract: the folder written beneath",
     [](CommandLine& l, const std::string& v, std::string& m) {
         l.folder = v;
         return value_named(v, "-C", m);
     }},
    {"--names", "utf8", FOR_REWRITE | FOR_EXTRACT | FOR_LIST | FOR_VERIFY | FOR_DIFF | FOR_MOUNT, nullptr,
     "file names and NAMEs are UTF-8, entry names Shift-JIS (code page 932)",
     [](CommandLine& l, const std::string& v, std::string& m) {
         if (charset_from_option(v, l.names)) return true;
         m = "--names " + v + ": unknown name encoding (accepted: utf8)";
         return false;
     }},
    {"--separator", "backslash|slash", FOR_CREATE, nullptr, nullptr,
     [](CommandLine& l, const std::string& v, std::string& m) {
         l.separator_given = true;
         if (separator_from_option(v, l.separator)) return true;
         m = "--separator " + v + ": not a separator (accepted: backslash, slash)";
         return false;
     }},
    {"--level", "1..9", FOR_CREATE, nullptr, nullptr,
     [](CommandLine& l, const std::string& v, std::string& m) {
         // Exactly one character, so 0, 10 and 09 are refused; subtracting '0' turns '6' into 6.
         if (v.size() == 1 && v[0] >= '1' && v[0] <= '9') {
             l.zlib_level = v[0] - '0';
             return true;
         }
         m = "--level " + v + ": not a zlib level (accepted: 1 to 9)";
         return false;
     }},
    {"--flat", nullptr, FOR_EXTRACT | FOR_MOUNT, nullptr, nullptr,
     [](CommandLine& l, const std::string&, std::string&) { return l.flat = true; }},
    {"-O", nullptr, FOR_EXTRACT, nullptr, nullptr,
     [](CommandLine& l, const std::string&, std::string&) { return l.to_stdout = true; }},
    {"-j", "N", FOR_CREATE | FOR_UPDATE | FOR_EXTRACT | FOR_VERIFY | FOR_LIST | FOR_DIFF, nullptr,
     "create and update encode, extract, verify, list --sha256 and diff decode on\n"
     "N threads (default: every online core); the archive, and the files and\n"
     "messages of extract and verify, are the same for every N",
     [](CommandLine& l, const std::string& v, std::string& m) {
         // 0 is refused as a value, which leaves 0 in threads to mean that no -j was given;
         // check_operands relies on that for list.
         if (u32_from_decimal(v, l.threads) && l.threads >= 1 && l.threads <= MAX_THREADS) return true;
         m = "-j " + v + ": not a thread count (accepted: 1 to " + std::to_string(MAX_THREADS) + ")";
         return false;
     }},
    {"--force", nullptr, FOR_REWRITE, nullptr,
     "create, update, delete, rename: replace an ARCHIVE that other hard links\n"
     "lead to (create: or a file that is no archive)",
     [](CommandLine& l, const std::string&, std::string&) { return l.force = true; }},
    {"--no-wait", nullptr, FOR_REWRITE, nullptr,
     "create, update, delete, rename: fail when another arcpack is changing\n"
     "ARCHIVE, instead of waiting",
     [](CommandLine& l, const std::string&, std::string&) { return l.no_wait = true; }},
    {"--quiet", nullptr, FOR_REWRITE | FOR_EXTRACT | FOR_VERIFY, nullptr, "no progress on standard error",
     [](CommandLine& l, const std::string&, std::string&) { return l.quiet = true; }},
    {"--cache", "MiB", FOR_MOUNT, nullptr, "mount: the most the decoded entries held take, in MiB (default 256)",
     [](CommandLine& l, const std::string& v, std::string& m) {
         // Unlike the thread count, 0 is accepted here; the largest value is 1048576.
         if (u32_from_decimal(v, l.cache_mib) && l.cache_mib <= MAX_CACHE_MIB) return true;
         m = "--cache " + v + ": not a size in MiB (accepted: 0 to " + std::to_string(MAX_CACHE_MIB) + ")";
         return false;
     }},
    {"-o", "OPTIONS", FOR_MOUNT, nullptr,
     "mount: FUSE's mount options, comma-separated: allow_other, allow_root,\n"
     "default_permissions, uid=N, gid=N, umask=M (every file and folder then\n"
     "0777 & ~M), max_read=N, debug, nosuid, nodev, noexec, noatime and the like",
     [](CommandLine& l, const std::string& v, std::string& m) { return add_mount_options(v, l.mount_options, m); }},
    {"--log", "FILE", FOR_MOUNT, nullptr,
     "mount: its messages appended to FILE (else the system log; -f: standard error)",
     [](CommandLine& l, const std::string& v, std::string& m) {
         l.log_file = v;
         return value_named(v, "--log", m);
     }},
    {"-f", nullptr, FOR_MOUNT, nullptr, "mount: stays in the foreground; its messages go to standard error",
     [](CommandLine& l, const std::string&, std::string&) { return l.foreground = true; }},
    {"-z", nullptr, FOR_UNMOUNT, nullptr, "unmount: detaches a busy mount now (fusermount3 -uz); it ends once unused",
     [](CommandLine& l, const std::string&, std::string&) { return l.lazy = true; }},
    {"--port", "N", FOR_VIEW, nullptr, "view: listens on port N of 127.0.0.1 (default: a free one)",
     [](CommandLine& l, const std::string& v, std::string& m) {
         // Read into 32 bits first, so that the range is tested before the value is narrowed:
         // 65537 would become 1 in a uint16_t.
         uint32_t port = 0;
         if (u32_from_decimal(v, port) && port >= 1 && port <= 65535) {
             l.port = static_cast<uint16_t>(port);
             return true;
         }
         m = "--port " + v + ": not a port (accepted: 1 to 65535)";
         return false;
     }},
    {"--no-browser", nullptr, FOR_VIEW, nullptr, "view: prints the address only, opens no browser",
     [](CommandLine& l, const std::string&, std::string&) { return l.no_browser = true; }},
};

// One command: its word, its operands and its paragraph in the usage text. The table's order
// is the order of the synopsis and of the commands block.
struct CommandEntry {
    // Compared whole with the first argument, and also the head of the command's paragraph in the
    // usage text.
    const char* word;
    ArcpackCommand command;
    // Printed in the synopsis as it stands. How many operands are really taken is decided in
    // check_operands, so the two must be changed together.
    const char* operands;
    // Its line breaks are kept, and block_item indents the line after each; the last line carries
    // none because block_item adds it.
    const char* paragraph;
};

// Without KIT_HAVE_FUSE the mount and unmount entries are absent, and as the parser looks words up
// here, both are then unknown commands. Options meant for them alone stay in OPTIONS, and in_build
// keeps their help out of the usage text. A new command needs an entry here, a place in
// COMMANDS_LISTED, a FOR_ bit if it takes options, and a case in check_operands if its operands
// are limited.
constexpr CommandEntry COMMANDS[] = {
    {"create", ARCPACK_CREATE, "ARCHIVE FILE...",
     "writes ARCHIVE with one entry per FILE, in the order given, each named as given;\n"
     "a folder as FILE stands for the files beneath it, in byte order of their paths\n"
     "(symbolic links passed over); -m chooses the method of every entry: stored\n"
     "(default), lzss, huffman, zlib, zlib-or-stored, in any case, or the number list\n"
     "prints; --packed-directory puts the directory Huffman-coded at the archive's\n"
     "tail; --first-word sets the header's first word (a number, or four characters\n"
     "such as \"PAC \"); --like takes method, placement, first word and entry order\n"
     "from ORIGINAL (its entries with no FILE are refused unless --allow-missing,\n"
     "but one of stored size 0, which no extractor writes, is kept as it is); an\n"
     "existing ARCHIVE that is not an archive is refused unless --force; --level sets\n"
     "zlib's level (default 9, the smallest); --separator joins the folders of every\n"
     "name by '\\' or '/' (default: '\\', as the games' archives; with --like: ORIGINAL's)"},
    {"update", ARCPACK_UPDATE, "ARCHIVE FILE...",
     "replaces the entries named as FILEs and appends the other FILEs (a folder: the\n"
     "files beneath it); every other entry's stored bytes are copied as they are; a\n"
     "FILE names the entry of the same folders and name whether either uses '/' or '\\'"},
    {"delete", ARCPACK_DELETE, "ARCHIVE NAME...",
     "removes the entries the NAMEs select, as extract selects them (folders and\n"
     "wildcards); every other entry's stored bytes are copied as they are, in their\n"
     "order, under the archive's method, placement and first word"},
    {"rename", ARCPACK_RENAME, "ARCHIVE OLD NEW",
     "gives the entry OLD names the name NEW; its stored bytes and every other entry\n"
     "stay as they are"},
    {"extract", ARCPACK_EXTRACT, "ARCHIVE [NAME...]",
     "writes every entry, or the NAMEs, beneath DIR (default: the current folder),\n"
     "its folders made from the names; a NAME that is a folder stands for every entry\n"
     "beneath it, and a NAME may hold the wildcards *, ? and [...] (quoted for the\n"
     "shell), matched by character: without a '/' against a file's or folder's name\n"
     "at any depth, with one against the whole name; --flat keeps each\n"
     "name as it stands, as arcspill writes it, and makes no folder; -O writes the\n"
     "entries' bytes to standard output instead, one after another"},
    {"list", ARCPACK_LIST, "ARCHIVE",
     "prints the placement, the first word, the method and one line per entry:\n"
     "name, offset, stored size, unpacked size, separated by tabs; --json for scripts;\n"
     "--sha256 prints instead, as sha256sum does, the SHA-256 of each file extract\n"
     "writes and its path (sha256sum -c in the folder checks an extraction)"},
    {"verify", ARCPACK_VERIFY, "ARCHIVE",
     "decodes every entry in memory and reports each one that is truncated or does\n"
     "not decode; exit status 0 only when all are sound"},
    {"diff", ARCPACK_DIFF, "ARCHIVE OTHER",
     "prints the entries of ARCHIVE that OTHER has not (removed) or holds with other\n"
     "content (changed), then those only OTHER has (added), an entry known by the path\n"
     "extract writes and compared by its decoded content; exit status 0 when none\n"
     "differs, 1 when one does, 2 when an archive cannot be read"},
    {"view", ARCPACK_VIEW, "ARCHIVE",
     "serves ARCHIVE read-only to this machine's browser until Ctrl+C: its tree,\n"
     "pictures, texts and composed event pictures; prints the address (with its\n"
     "session token) and opens it in the browser unless --no-browser"},
#ifdef KIT_HAVE_FUSE
    {"mount", ARCPACK_MOUNT, "ARCHIVE DIR",
     "shows ARCHIVE's entries beneath the empty folder DIR as read-only files, in the\n"
     "tree extract writes (--flat: as extract --flat writes them), each one decoded on\n"
     "its first read; returns once DIR is mounted (-f: stays in the foreground, its\n"
     "messages on standard error instead of the system log)"},
    {"unmount", ARCPACK_UNMOUNT, "DIR",
     "ends the mount of DIR (fusermount3 -u DIR; -z: detaches it now, ended once unused)"},
#endif
};

// The order in which the message about an unknown command lists the commands.
constexpr ArcpackCommand COMMANDS_LISTED[] = {
    ARCPACK_LIST,   ARCPACK_VERIFY,  ARCPACK_EXTRACT, ARCPACK_CREATE, ARCPACK_UPDATE,
    ARCPACK_DELETE, ARCPACK_RENAME,  ARCPACK_DIFF,    ARCPACK_VIEW,
#ifdef KIT_HAVE_FUSE
    ARCPACK_MOUNT,  ARCPACK_UNMOUNT,
#endif
};

// The usage text's closing lines: without FUSE 3 a line says that mount and unmount are left
// out, except on Windows, which has no mount at all.
#if defined(KIT_HAVE_FUSE) || defined(_WIN32)
#define ARCPACK_USAGE_BUILD_NOTE ""
#else
// A macro and not a constant, because it is joined with the neighbouring string literals in
// USAGE_CLOSING, which the language does for literals only.
#define ARCPACK_USAGE_BUILD_NOTE "mount, unmount: not in this build (FUSE 3 not found)\n"
#endif
constexpr const char* USAGE_CLOSING =
    "Options may come anywhere after COMMAND; -- ends them. ARCHIVE is a file, never -.\n"
    "exit status: 0 success, 1 failure (a failed create, update, delete or rename leaves\n"
    "ARCHIVE as it was), 2 wrong arguments\n" ARCPACK_USAGE_BUILD_NOTE;

// The empty string stands for a command with no entry in COMMANDS, as mount in a build without
// FUSE, so the result can be added to a message without a test for null.
const char* word_of(ArcpackCommand command)
{
    for (const CommandEntry& c : COMMANDS)
        if (c.command == command) return c.word;
    return "";
}

// Tests the command's bit in the option's set: for --flat, which has FOR_EXTRACT | FOR_MOUNT, the
// result is true for extract and mount and false for list.
bool takes(const OptionEntry& option, ArcpackCommand command) { return (option.commands & (1u << command)) != 0; }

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
    // Name and command must both match, so an option that belongs to another command is not found:
    // list -m is reported as an unknown option.
    for (const OptionEntry& o : OPTIONS)
        if (name == o.name && takes(o, command)) return &o;
    return nullptr;
}

// The message of an argument error that the command's usage line follows.
ParseOutcome wrong_shape(CommandLine& line, std::string& message, const std::string& text)
{
    message = text;
    // Set only here. A value refused by an option's setter gives PARSE_WRONG without it, so the
    // caller can tell a bad value, whose message says what is accepted, from arguments of the
    // wrong shape.
    line.usage_follows = true;
    return PARSE_WRONG;
}

// The number of operands and the options that need each other.
ParseOutcome check_operands(CommandLine& line, std::string& message)
{
    // The first operand has already been moved to line.archive, so count holds only what follows
    // it.
    const size_t count = line.operands.size();
    // No upper limit unless a case sets one: create, update, delete and extract take as many
    // operands as are given.
    size_t most = SIZE_MAX;
    switch (line.command) {
    // --like belongs to create alone, so for update line.like stays empty and a FILE or a list is
    // required, while create also accepts --like without either.
    case ARCPACK_CREATE:
    case ARCPACK_UPDATE:
        // Without a FILE an ARCHIVE given in the wrong place (create script.txt) would be
        // replaced by an empty archive; a list may be empty on purpose.
        if (count == 0 && line.lists.empty() && line.like.empty())
            return wrong_shape(line, message, "missing FILE (or -T LIST; -T /dev/null for an archive of no entries)");
        // Tested here and not in the setter, since --like may come after --allow-missing on the
        // command line.
        if (line.allow_missing && line.like.empty()) return wrong_shape(line, message, "--allow-missing needs --like");
        break;
    case ARCPACK_DELETE:
        if (count == 0) return wrong_shape(line, message, "missing NAME");
        break;
    case ARCPACK_RENAME:
        // With 0 operands both names are missing, with 1 only NEW is.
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
        if (line.json && line.sha256) return wrong_shape(line, message, "--json and --sha256: one or the other");
        // Only the manifest decodes entries.
        if (line.threads != 0 && !line.sha256) return wrong_shape(line, message, "-j needs --sha256");
        most = 0;
        break;
    case ARCPACK_DIFF:
        if (count == 0) return wrong_shape(line, message, "missing OTHER");
        most = 1;
        break;
    case ARCPACK_VERIFY:
    case ARCPACK_UNMOUNT:
    case ARCPACK_VIEW:
        most = 0;
        break;
    }
    // most is also the index of the first operand too many: rename a.pac x y z has count 3 and
    // most 2, so 'z' is named.
    if (count > most) return wrong_shape(line, message, "unexpected argument " + quoted(line.operands[most]));
    return PARSE_RUN;
}

// The role of operand k (0: ARCHIVE) in the command's synopsis.
const char* operand_role(ArcpackCommand command, size_t k)
{
    // k counts from ARCHIVE, so it is one more than the index in line.operands: the caller asks
    // before the operands are split into the two fields.
    if (k == 0) return command == ARCPACK_UNMOUNT ? "DIR" : "ARCHIVE";
    switch (command) {
    case ARCPACK_CREATE:
    case ARCPACK_UPDATE:
        return "FILE";
    case ARCPACK_RENAME:
        return k == 1 ? "OLD" : "NEW";
    case ARCPACK_MOUNT:
        return "DIR";
    case ARCPACK_DIFF:
        return "OTHER";
    // delete and extract take NAMEs. An empty surplus argument of list, verify, view or unmount is
    // called NAME as well, because empty names are tested before the operands are counted.
    default:
        return "NAME";
    }
}

// One option at argv[i] (moving i past its value); PARSE_RUN when it was taken.
ParseOutcome take_option(int argc, char** argv, int& i, CommandLine& line, std::string& message)
{
    const std::string arg = argv[i];
    std::string name = arg, value;
    // Only the first '=' divides, so --like=a=b.pac gives the value a=b.pac. A single-dash option
    // has no such form: -m=zlib is looked up whole and not found.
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
    // A value written to a flag is an error and is not dropped, not even an empty one as in
    // --json=.
    if (has_inline && option->value == nullptr)
        return wrong_shape(line, message, "option " + quoted(name) + " takes no value");
    if (option->value != nullptr && !has_inline) {
        // The next argument is the value whatever it looks like: in -C --force the folder is
        // "--force". i is a reference, so moving it here makes the loop in parse_command_line go
        // on after the value.
        if (i + 1 >= argc) return wrong_shape(line, message, "option " + quoted(name) + " needs a value");
        value = argv[++i];
    }
    return option->set(line, value, message) ? PARSE_RUN : PARSE_WRONG;
}

// Where the invocation name stands in the texts below until with_program puts it there.
constexpr const char* PROGRAM_MARK = "%s";

// The synopsis lines end before this width, the invocation name counted as PROGRAM_MARK.
constexpr size_t SYNOPSIS_WIDTH = 110;

// Where the commands' paragraphs and the options' lines begin in the usage text.
constexpr size_t COMMAND_COLUMN = 9;
// block_item pads an option's head up to this column, so it must not be less than the longest head
// that has a help text, 12 characters in "--no-browser" and "--names utf8". COMMAND_COLUMN has the
// same duty towards the command words.
constexpr size_t OPTION_COLUMN = 14;

// Puts the program's name in place of each PROGRAM_MARK. This is a plain text search and no printf
// format, so another % in the texts needs no doubling, but a %s in a paragraph would be replaced
// too.
std::string with_program(std::string text, const char* program)
{
    const std::string name = program;
    // The 2 is the length of PROGRAM_MARK. The search goes on behind the name just put in, so a
    // program name that itself contains %s is not replaced again and the loop ends.
    for (size_t at = 0; (at = text.find(PROGRAM_MARK, at)) != std::string::npos; at += name.size())
        text.replace(at, 2, name);
    return text;
}

// Whether a command of options is in this build.
bool in_build(unsigned commands)
{
    // One command in the build is enough: --flat stays without FUSE because extract takes it,
    // while --cache, for mount alone, drops out.
    for (const CommandEntry& c : COMMANDS)
        if ((commands & (1u << c.command)) != 0) return true;
    return false;
}

// The synopsis item of option for command, with the options written inside it: "[-T LIST
// [--null]]".
std::string synopsis_item(const OptionEntry& option, ArcpackCommand command)
{
    // Calls itself for the options whose inside field names this one, so for create --like becomes
    // "[--like ORIGINAL [--allow-missing]]". Entries must not name each other in a circle, or the
    // calls would not end.
    std::string item = "[";
    item += option.name;
    if (option.value != nullptr) item.append(" ").append(option.value);
    for (const OptionEntry& inner : OPTIONS)
        if (inner.inside != nullptr && strcmp(inner.inside, option.name) == 0 && takes(inner, command)) {
            item += ' ';
            item += synopsis_item(inner, command);
        }
    return item + "]";
}

// The synopsis of command, its first line beginning with lead ("usage: " or as many spaces),
// its items wrapped before width beneath the first of them; the operands go on a line of
// their own when the options take more than one.
std::vector<std::string> synopsis_lines(const CommandEntry& entry, const char* lead, size_t width)
{
    // Its length is also the indent of the further lines, which sets them beneath the first item:
    // with "usage: " and create it is 17 characters, the mark counted as 2.
    const std::string head = std::string(lead) + PROGRAM_MARK + " " + entry.word + " ";
    std::vector<std::string> lines{head};
    // Counts the items on the current line, which its length cannot tell, as a line starts with
    // the head or the indent. At 0 an item gets no blank before it and is placed even if it is
    // wider than the line.
    size_t on_line = 0;
    auto add = [&](const std::string& item, bool own_line) {
        // The 1 is the blank between two items, so a line may be exactly width characters long.
        if (on_line > 0 && (own_line || lines.back().size() + 1 + item.size() > width)) {
            lines.emplace_back(head.size(), ' ');
            on_line = 0;
        }
        if (on_line > 0) lines.back() += ' ';
        lines.back() += item;
        ++on_line;
    };
    // Options written inside another are passed over, since synopsis_item puts them in that one's
    // brackets.
    for (const OptionEntry& o : OPTIONS)
        if (o.inside == nullptr && takes(o, entry.command)) add(synopsis_item(o, entry.command), false);
    // Must come after the options: more than one line by now means that they have wrapped. With a
    // width of SIZE_MAX they do not, and the operands stay on the same line.
    add(entry.operands, lines.size() > 1);
    return lines;
}

// An item of the commands or options block: head, then text from column on, its further
// lines indented to column.
std::string block_item(const std::string& head, const char* text, size_t column)
{
    // head must not be longer than column: the difference is unsigned and would wrap round to a
    // huge count. "list" with column 9 gets 5 spaces.
    std::string item = head + std::string(column - head.size(), ' ');
    for (const char* c = text; *c != '\0'; ++c) {
        item += *c;
        // A line break is followed at once by the indent of the next line. The closing break is
        // added after the loop, so a text that ended in one would leave a line of blanks.
        if (*c == '\n') item.append(column, ' ');
    }
    return item + "\n";
}

// The option must have a help text, because block_item reads it without a test for nullptr; both
// callers pass over the entries that have none.
std::string option_item(const OptionEntry& option)
{
    std::string head = option.name;
    if (option.value != nullptr) head.append(" ").append(option.value);
    return block_item(head, option.help, OPTION_COLUMN);
}

// Points into the static table, so there is nothing to release; nullptr means that COMMANDS has no
// entry for the command, and the callers then return an empty string.
const CommandEntry* command_entry(ArcpackCommand command)
{
    for (const CommandEntry& c : COMMANDS)
        if (c.command == command) return &c;
    return nullptr;
}

}  // namespace

std::string usage_text(const char* program)
{
    std::string text;
    // text is still empty only at the first command, whose synopsis therefore begins with "usage:
    // "; the others get as many spaces, so that the program names stand beneath each other.
    for (const CommandEntry& c : COMMANDS)
        for (const std::string& l : synopsis_lines(c, text.empty() ? "usage: " : "       ", SYNOPSIS_WIDTH))
            text += l + "\n";
    text +=
        "       %s COMMAND --help\n"
        "       %s --help | --version\n"
        "\n";
    for (const CommandEntry& c : COMMANDS) text += block_item(c.word, c.paragraph, COMMAND_COLUMN);
    text += "\n";
    for (const OptionEntry& o : OPTIONS)
        if (o.help != nullptr && in_build(o.commands)) text += option_item(o);
    text += "\n";
    text += USAGE_CLOSING;
    return with_program(text, program);
}

void print_usage(FILE* stream, const char* program) { io_print(stream, usage_text(program)); }

std::string command_usage_line(ArcpackCommand command, const char* program)
{
    const CommandEntry* entry = command_entry(command);
    if (entry == nullptr) return "";
    // With no limit on the width synopsis_lines returns a single line, so the first element is the
    // whole synopsis.
    return with_program(synopsis_lines(*entry, "usage: ", SIZE_MAX)[0] + "\n", program);
}

std::string command_help(ArcpackCommand command, const char* program)
{
    const CommandEntry* entry = command_entry(command);
    if (entry == nullptr) return "";
    std::string help;
    for (const std::string& l : synopsis_lines(*entry, "usage: ", SYNOPSIS_WIDTH)) help += l + "\n";
    help += "\n";
    help += block_item(entry->word, entry->paragraph, COMMAND_COLUMN);
    // Collected apart, so that the blank line before the block is added only when the command has
    // options with a help text.
    std::string options;
    for (const OptionEntry& o : OPTIONS)
        if (o.help != nullptr && takes(o, command)) options += option_item(o);
    if (!options.empty()) help += "\n" + options;
    help += "\n";
    help += USAGE_CLOSING;
    return with_program(help, program);
}

ParseOutcome parse_command_line(int argc, char** argv, CommandLine& line, std::string& message)
{
    // Only message and usage_follows are cleared. command_given and the option flags are set
    // during the parse but not reset, so each parse needs a fresh CommandLine.
    message.clear();
    line.usage_follows = false;
    // Without any argument the message stays empty, and PARSE_WRONG is the only sign.
    if (argc < 2) return PARSE_WRONG;
    const std::string first = argv[1];
    if (first == "--help" || first == "--version") {
        // Both are accepted only alone: arcpack --help list is refused, while arcpack list --help
        // is handled in the loop below.
        if (argc == 2) return first == "--help" ? PARSE_HELP : PARSE_VERSION;
        message = "unexpected argument " + quoted(argv[2]) + " after " + first + " (see arcpack --help)";
        return PARSE_WRONG;
    }
    for (const CommandEntry& c : COMMANDS) {
        if (first == c.word) {
            line.command = c.command;
            line.command_given = true;
        }
    }
    if (!line.command_given) {
        // A lone "-" is called an unknown command and not an option, in line with the loop below,
        // where it is an operand.
        if (first.size() >= 2 && first[0] == '-') {
            message = "unknown option " + quoted(first) + " (see arcpack --help)";
        } else {
            message = "unknown command " + quoted(first) + " (";
            // Taken by reference, because its address is compared with that of the last element,
            // which gets the closing bracket in place of a comma.
            for (const ArcpackCommand& c : COMMANDS_LISTED)
                message += std::string(word_of(c)) + (&c == std::end(COMMANDS_LISTED) - 1 ? ")" : ", ");
        }
        return PARSE_WRONG;
    }
    // Gathered with ARCHIVE among them, as options may stand before, between and after the
    // operands; they are split once the loop is done.
    std::vector<std::string> operands;
    bool options_ended = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" and an empty argument are operands too. The empty one is then refused by
        // value_named, and "-" is refused further down where it stands for ARCHIVE.
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
        } else if (arg == "--") {
            // Only the first -- is dropped; after it a second one is an operand like any other.
            options_ended = true;
        } else if (arg == "--help") {
            // Help is given even if operands are missing, since they are checked after the loop.
            // An error in an option before it is returned first, and in -C --help it is the value
            // of -C.
            return PARSE_HELP;
        } else if (ParseOutcome taken = take_option(argc, argv, i, line, message); taken != PARSE_RUN) {
            return taken;
        }
    }
    // Empty names are tested before the count, so create '' reports the empty ARCHIVE and not a
    // missing FILE.
    for (size_t k = 0; k < operands.size(); ++k)
        if (!value_named(operands[k], operand_role(line.command, k), message)) return PARSE_WRONG;
    const bool unmount = line.command == ARCPACK_UNMOUNT;
    if (operands.empty()) return wrong_shape(line, message, unmount ? "missing DIR" : "missing ARCHIVE");
    line.archive = operands[0];
    line.operands.assign(operands.begin() + 1, operands.end());
    // A stream cannot be read at offsets, nor replaced by a new file.
    for (const std::string* archive : {&line.archive, &line.like}) {
        // Without --like the second name is empty and passes. The operand of unmount is a folder,
        // for which "-" is an ordinary name.
        if (*archive == "-" && !unmount) {
            message = "-: needs a file (save the stream first)";
            return PARSE_WRONG;
        }
    }
    return check_operands(line, message);
}

bool first_word_from_text(const std::string& text, uint32_t& word)
{
    // Digits alone are a decimal number, so "1234" is 1234 and not four characters. An empty text
    // comes this way too, as it holds no other character, and u32_from_decimal refuses it.
    if (text.find_first_not_of("0123456789") == std::string::npos) return u32_from_decimal(text, word);
    // What begins with 0x but is not valid hexadecimal falls through to the four characters:
    // "0x1F" is 31, "0xZZ" is taken as characters, and "0x" is refused for its length.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const std::string digits = text.substr(2);
        // Eight hexadecimal digits fill 32 bits, so the cast below loses nothing.
        if (!digits.empty() && digits.size() <= 8 &&
            digits.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
            word = static_cast<uint32_t>(strtoul(digits.c_str(), nullptr, 16));
            return true;
        }
    }
    // size counts bytes, so a text with a character of several bytes in UTF-8 passes only if it
    // comes to four bytes in all.
    if (text.size() != 4) return false;
    // The first character becomes the lowest byte: "PAC " gives 0x20434150, which first_word_label
    // turns back into the same four characters.
    word = load_u32le(reinterpret_cast<const uint8_t*>(text.data()));
    return true;
}
