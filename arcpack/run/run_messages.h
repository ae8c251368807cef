// The messages of arcpack's run machinery and its entry point: the command line, the shared
// reports of a name, an archive and standard output (docs/arcpack.md and man/arcpack.1 list
// them; the docs test checks that they do). Every one goes to standard error, but the
// version line; names are passed through printable_name.
#pragma once

// A wrong argument (the parser's line; the command's usage line may follow); exit status 2.
constexpr const char* ARCPACK_WRONG_ARGUMENT = "arcpack: %s\n";
// --version, on standard output; exit status 0.
constexpr const char* ARCPACK_VERSION_LINE = "arcpack %s\n";
// Windows, without --names utf8: an argument the active code page cannot hold; exit status 2.
constexpr const char* ARCPACK_NOT_IN_CODE_PAGE = "arcpack: %s: not in this system's code page (give --names utf8)\n";
// Windows, an archive dropped on arcpack.exe: the folder named after it is there already, and
// the new folder it is extracted into instead; the run goes on.
constexpr const char* ARCPACK_DROP_NEW_FOLDER = "arcpack: %s exists; extracting into %s\n";
// The same when that folder and every numbered one up to the number given are there; nothing
// is extracted, exit status 1.
constexpr const char* ARCPACK_DROP_NO_FOLDER =
    "arcpack: %s exists, and so does every numbered folder up to (%u) (nothing extracted)\n";
// Windows, started with a console window of its own: the window waits for Enter at the end.
constexpr const char* ARCPACK_PRESS_ENTER = "Press Enter to close this window.\n";
// An allocation failed outside the jobs that report their own; exit status 1.
constexpr const char* ARCPACK_NO_MEMORY = "arcpack: not enough memory\n";

// A file, an entry or an archive that cannot be used, and why (a reason of the layer that
// found it); what follows is the command's.
constexpr const char* ARCPACK_NAME_PROBLEM = "arcpack: %s: %s\n";
// list, verify, extract -O: standard output did not take everything (a full disk, a closed
// pipe); exit status 1.
constexpr const char* ARCPACK_STDOUT_FAILED = "arcpack: standard output: write failed (%s)\n";
// --names utf8, when iconv has no such conversion; exit status 1.
constexpr const char* ARCPACK_NO_CONVERTER = "arcpack: no conversion between code page 932 and UTF-8 (%s)\n";
// create, update, delete, rename: ARCHIVE and the outcome ("not written", "not updated") after
// a file that could not be packed or a failed write; exit status 1.
constexpr const char* ARCPACK_ARCHIVE_OUTCOME = "arcpack: %s %s\n";
// The same for lack of room: ARCHIVE, the outcome, the system's reason in lower case ("no
// space left on device", "disk quota exceeded").
constexpr const char* ARCPACK_ARCHIVE_NO_ROOM = "arcpack: %s %s: %s\n";
// A signal came as the new archive took its name: it is whole and in place; the run then
// ends as the signal ends it.
constexpr const char* ARCPACK_WRITTEN_ON_INTERRUPT = "arcpack: %s written; interrupted as it took its name\n";

// create, update: after the first FILE whose name leaves the current directory (reported
// with its reason and the -C hint), the count of the others, which are not listed one by one;
// ARCHIVE is then not written (not updated), exit status 1.
constexpr const char* FILES_MORE_LEAVING = "arcpack: %zu more FILEs whose names leave the current directory\n";
// create, update: ARCHIVE is no archive (the line above says why) but one of the FILEs is:
// the operands are likely swapped; exit status 1.
constexpr const char* ARCHIVE_COMES_FIRST = "arcpack: ARCHIVE comes first (%s is an archive, %s is not)\n";
