// Removing the temporary archive, or a file that extract is writing for the first time, when
// the run is interrupted. SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2 and SIGXFSZ (a file size limit, ulimit -f) end
// the program; while a temporary file is armed, their handler first unlinks it (the path is
// copied into a static buffer beforehand, so the handler calls nothing but unlink, sigaction
// and raise, all async-signal-safe; for a file of extract unlinkat in its folder, and write of
// the line that names it), then restores the default action and raises the signal
// again, so the program ends exactly as the signal would have ended it. A signal that was
// ignored when the program started (nohup, a background job) stays ignored.
//
// On Windows the console's control events (Ctrl+C, Ctrl+Break, the console closed, logoff,
// shutdown) take the signals' place: a handler, run by the system on a thread of its own,
// deletes the armed file and lets the event end the program as it would have; the guard is a
// critical section that the handler enters too. The temporary file is created with delete
// sharing (io_create_unique), so it can be deleted while it is open.
#pragma once

#include <csignal>
#include <string>

#include "output_file.h"
#include "platform.h"

// Blocks those signals in the calling thread (pthread_sigmask; the worker pool's threads are
// started under a guard and keep them blocked, so a signal to the process always reaches the
// thread that writes the archive), so that creating or renaming the file and arming or
// disarming it happen as one step, and restores the mask held before when it goes out of
// scope.
struct InterruptGuard {
#ifndef _WIN32
    SignalHold hold;  // the signals of IO_INTERRUPT_SIGNALS
#endif
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
};

// Arms removal of path (call under an InterruptGuard, right after creating the file). False,
// with nothing armed, when the path does not fit the handler's buffer or a handler cannot be
// installed: the caller must not write an archive that an interrupt would leave behind.
bool arm_interrupt_cleanup(const std::string& path);

// Arms removal of the file of place (call under an InterruptGuard, right after creating it):
// the handler removes it as that place's own calls name it (its folder's descriptor and its
// name), then writes line, formatted beforehand, to standard error. False, with nothing armed,
// as for arm_interrupt_cleanup (a name or a line too long for the handler's buffers).
bool arm_interrupt_removal(const OutputPlace& place, const std::string& line);

// Whether one of those signals is waiting for the calling thread (under an InterruptGuard):
// it is delivered when the guard goes.
bool interrupt_pending();

// Disarms it and puts back the signal actions held before (call under an InterruptGuard,
// right after the file was removed or renamed).
void disarm_interrupt_cleanup();
