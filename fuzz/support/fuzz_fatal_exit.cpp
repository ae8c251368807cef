/*
 * Makes fatal exits throw, so the stack unwinds to the harness's catch.
 */
#include "fuzz_fatal_exit.h"

#include "file_io.h"

namespace {
[[noreturn]] void throw_fatal_exit() { throw FuzzFatalExit{}; }
}  // namespace

void divert_fatal_exits() { set_fatal_exit_hook(throw_fatal_exit); }
