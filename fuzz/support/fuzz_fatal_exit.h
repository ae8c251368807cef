// Fatal exits diverted into an exception, so a harness can catch a refused input and go on.
#pragma once

// Thrown by the fatal-exit hook in place of exit(-1).
struct FuzzFatalExit {};

// Installs the throwing hook; calling it again is harmless.
void divert_fatal_exits();
