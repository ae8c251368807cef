// arcpack: creates, updates, extracts, lists and verifies ".pac" archives.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

#include "arcpack_support.h"
#include "command_line.h"
#include "commands.h"
#include "console_text.h"
#include "dropped_archive.h"
#include "heap_tuning.h"
#ifdef KIT_HAVE_FUSE
#include "pack_mount.h"
#endif
#include "pack_view.h"
#include "platform.h"
#include "printable_name.h"
#include "run_messages.h"
#include "command_messages.h"

namespace {

int run_create(const CommandLine& line)
{
    CreateRequest request;
    if (!build_create_request(line, request)) return 1;
    request.force = line.force;
    request.wait = !line.no_wait;
    return pack_create(request);
}

int run_update(const CommandLine& line)
{
    UpdateRequest request;
    request.archive = line.archive;
    request.names = line.names;
    request.quiet = line.quiet;
    request.threads = line.threads;
    request.force = line.force;
    request.wait = !line.no_wait;
    NameConverter names;
    if (!open_name_converter(names, line.names) || !collect_sources(line, names, request.sources)) {
        io_printf(stderr, UPDATE_NOT_UPDATED, printable_name(line.archive).c_str());
        return 1;
    }
    return pack_update(request);
}

// delete and rename: update's run with NAMEs in place of FILEs.
int run_edit(const CommandLine& line, UpdateAction action)
{
    UpdateRequest request;
    request.archive = line.archive;
    request.action = action;
    request.wanted = line.operands;
    request.names = line.names;
    request.quiet = line.quiet;
    request.force = line.force;
    request.wait = !line.no_wait;
    return pack_update(request);
}

int run_extract(const CommandLine& line)
{
    ExtractRequest request;
    request.archive = line.archive;
    if (!line.folder.empty()) request.folder = line.folder;
    request.names = line.names;
    request.flat = line.flat;
    request.to_stdout = line.to_stdout;
    request.wanted = line.operands;
    request.quiet = line.quiet;
    request.threads = line.threads;
    return pack_extract(request);
}

#ifdef _WIN32
// The arguments as the system has them, in UTF-16, turned into bytes of code_page (CP_UTF8,
// or CP_ACP as the runtime's argv has them). False with the argument (in UTF-8) that has no
// form in code_page: no look-alike and no default character is ever put in its place.
bool windows_arguments(UINT code_page, std::vector<std::string>& args, std::string& unmapped)
{
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return false;
    bool sound = true;
    args.clear();
    for (int i = 0; i < count && sound; ++i) {
        auto convert = [&](UINT page, std::string& out) {
            const int length = static_cast<int>(wcslen(wide[i]));
            out.clear();
            if (length == 0) return true;
            BOOL used_default = FALSE;
            const DWORD flags = page == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
            BOOL* defaulted = page == CP_UTF8 ? nullptr : &used_default;
            const int size = WideCharToMultiByte(page, flags, wide[i], length, nullptr, 0, nullptr, defaulted);
            if (size <= 0 || used_default) return false;
            out.resize(static_cast<size_t>(size));
            WideCharToMultiByte(page, flags, wide[i], length, out.data(), size, nullptr, nullptr);
            return true;
        };
        std::string arg;
        if (!convert(code_page, arg)) {
            if (i == 0) {
                arg = "arcpack";  // the program's own path: only the usage text shows it
            } else {
                convert(CP_UTF8, unmapped);
                sound = false;
            }
        }
        args.push_back(arg);
    }
    LocalFree(wide);
    return sound;
}
#endif

// The command line parsed: -1 for a command to run, else the exit status after what the
// command line asked for (the usage text, a command's help, the version) or its error.
int parse_or_report(const char* program, std::vector<char*>& argv, CommandLine& line)
{
    std::string message;
    switch (parse_command_line(static_cast<int>(argv.size()), argv.data(), line, message)) {
    case PARSE_RUN:
        return -1;
    case PARSE_HELP:
        if (line.command_given) {
            io_print(stdout, command_help(line.command, program));
        } else {
            print_usage(stdout, program);
        }
        return finish_standard_output(0);
    case PARSE_VERSION:
        io_printf(stdout, ARCPACK_VERSION_LINE, ARCPACK_VERSION);
        return finish_standard_output(0);
    case PARSE_WRONG:
        break;
    }
    if (message.empty()) {
        print_usage(stderr, program);
    } else {
        io_printf(stderr, ARCPACK_WRONG_ARGUMENT, message.c_str());
        if (line.usage_follows) io_print(stderr, command_usage_line(line.command, program));
    }
    return 2;
}

#ifdef _WIN32
// One file dropped on arcpack.exe in Explorer (a console window of its own, one argument that
// is a file; utf8_args: the arguments in UTF-8): its path is taken as the Unicode the system
// gave, whatever the code page, and the archive is extracted through --names utf8, so that its
// Shift-JIS names become the files' Unicode names and split only at real separators. The
// folder is a new one beside it (dropped_archive_folder): a tree extracted before stays as it
// is, and the run says where it goes instead. Returns -1 with the command in args, -2 when the
// command line is no drop (args untouched), or the exit status when nothing can be extracted.
int dropped_command(const std::vector<std::string>& utf8_args, std::vector<std::string>& args)
{
    io_set_name_encoding(IO_NAMES_UTF8);
    bool is_folder = true;
    if (utf8_args.size() != 2 || !io_folder_status(utf8_args[1], is_folder) || is_folder) {
        io_set_name_encoding(IO_NAMES_ACTIVE_CODE_PAGE);
        return -2;
    }
    const std::string& archive = utf8_args[1];
    const std::string first = dropped_folder_name(archive);
    const std::string folder = dropped_archive_folder(archive, [](const std::string& name) {
        bool folder_there = false;
        return io_folder_status(name, folder_there);
    });
    if (folder.empty()) {
        io_printf(stderr, ARCPACK_DROP_NO_FOLDER, printable_name(first).c_str(), DROPPED_FOLDER_MAX_NUMBER);
        return 1;
    }
    if (folder != first)
        io_printf(stderr, ARCPACK_DROP_NEW_FOLDER, printable_name(first).c_str(), printable_name(folder).c_str());
    args = {utf8_args[0], "extract", "--names", "utf8", "-C", folder, "--", archive};
    return -1;
}

// Started from Explorer (an archive dropped on arcpack.exe, or a double click): the console
// window is the program's own and closes when it ends, so its messages stay until Enter.
void wait_for_enter()
{
    fflush(stdout);
    io_print(stderr, ARCPACK_PRESS_ENTER);
    for (int c = getchar(); c != EOF && c != '\n'; c = getchar()) {}
}
#endif

std::vector<char*> argv_of(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    return argv;
}

}  // namespace

namespace {

// The run of the command line; own_console: started with a console window of its own.
int run_arcpack(int argc, char** argv, bool own_console);

}  // namespace

int main(int argc, char** argv)
{
    const bool own_console = io_console_is_own();
    int status = 1;
    // An allocation that fails outside the worker pool's jobs (which report their own file or
    // entry) ends the run as a failure; the temporary archive goes with the unwinding.
    try {
        status = run_arcpack(argc, argv, own_console);
    } catch (const std::bad_alloc&) {
        io_print(stderr, ARCPACK_NO_MEMORY);
        status = 1;
    }
#ifdef _WIN32
    if (own_console) wait_for_enter();
#endif
    return status;
}

namespace {

int run_arcpack(int argc, char** argv, bool own_console)
{
    const char* program = argc > 0 ? argv[0] : "arcpack";
    std::vector<std::string> args(argv, argv + argc);
#ifdef _WIN32
    // Windows gives the arguments in UTF-16. With --names utf8 they are taken as UTF-8 and every
    // name goes to the wide file functions, so any name can be given under any code page;
    // otherwise they are bytes of the active code page, as the ANSI functions read them.
    std::string unmapped;
    std::vector<std::string> utf8_args;
    const bool utf8_sound = windows_arguments(CP_UTF8, utf8_args, unmapped);
    // From cmd (a console shared with the shell) one argument is wrong, as everywhere.
    int dropped = -2;
    if (own_console && utf8_sound) dropped = dropped_command(utf8_args, args);
    if (dropped >= 0) return dropped;
    if (dropped == -2 && utf8_sound) {
        std::vector<char*> utf8_argv = argv_of(utf8_args);
        CommandLine probe;
        std::string ignored;
        if (parse_command_line(static_cast<int>(utf8_argv.size()), utf8_argv.data(), probe, ignored) == PARSE_RUN &&
            probe.names == NAMES_UTF8) {
            io_set_name_encoding(IO_NAMES_UTF8);
            args = utf8_args;
        } else if (!windows_arguments(CP_ACP, args, unmapped)) {
            // The argument has no form in the code page: the run's one line is UTF-8.
            io_set_name_encoding(IO_NAMES_UTF8);
            io_printf(stderr, ARCPACK_NOT_IN_CODE_PAGE, printable_name(unmapped).c_str());
            return 2;
        }
    }
#else
    (void)own_console;
#endif
    std::vector<char*> arg_pointers = argv_of(args);
    CommandLine line;
    if (int status = parse_or_report(program, arg_pointers, line); status >= 0) return status;
    // The commands take and give back buffers of a few MiB in turn (the worker pool's jobs);
    // the mount's daemon holds decoded entries that come and go.
    tune_heap(line.command == ARCPACK_MOUNT ? HEAP_GIVE_BACK : HEAP_REUSE_BUFFERS);
    switch (line.command) {
    case ARCPACK_CREATE:
        return run_create(line);
    case ARCPACK_UPDATE:
        return run_update(line);
    case ARCPACK_LIST:
        if (line.sha256) return pack_list_sha256(line.archive, line.names, line.threads);
        return line.json ? pack_list_json(line.archive) : pack_list(line.archive, line.names);
    case ARCPACK_DIFF:
        return pack_diff(line.archive, line.operands[0], line.names, line.threads);
    case ARCPACK_VERIFY:
        return pack_verify(line.archive, line.names, line.threads, line.quiet);
    case ARCPACK_EXTRACT:
        return run_extract(line);
    case ARCPACK_DELETE:
        return run_edit(line, UPDATE_DELETE);
    case ARCPACK_RENAME:
        return run_edit(line, UPDATE_RENAME);
    case ARCPACK_VIEW: {
        ViewRequest request;
        request.archive = line.archive;
        request.port = line.port;
        request.open_browser = !line.no_browser;
        return pack_view(request);
    }
#ifdef KIT_HAVE_FUSE
    case ARCPACK_MOUNT: {
        MountRequest request;
        request.archive = line.archive;
        request.folder = line.operands[0];
        request.names = line.names;
        request.flat = line.flat;
        request.cache_bytes = uint64_t{line.cache_mib} << 20;
        request.foreground = line.foreground;
        request.log_file = line.log_file;
        request.options = line.mount_options;
        return pack_mount(request);
    }
    case ARCPACK_UNMOUNT:
        return pack_unmount(line.archive, line.lazy);
#else
    case ARCPACK_MOUNT:
    case ARCPACK_UNMOUNT:
        break;  // not a command of this build: the parser knows no such word
#endif
    }
    return 2;
}

}  // namespace
