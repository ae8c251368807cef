#include "interrupt_cleanup.h"

#include <climits>
#include <cstring>

#ifdef _WIN32

#include <windows.h>

#include "platform.h"

namespace {

wchar_t pending_path[MAX_PATH * 4];  // the wide name: the handler converts nothing
volatile LONG armed = 0;
bool handler_installed = false;
CRITICAL_SECTION guard_section;
INIT_ONCE guard_once = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK init_guard(PINIT_ONCE, PVOID, PVOID*)
{
    InitializeCriticalSection(&guard_section);
    return TRUE;
}

CRITICAL_SECTION& guard()
{
    InitOnceExecuteOnce(&guard_once, init_guard, nullptr, nullptr);
    return guard_section;
}

BOOL WINAPI remove_pending_on_event(DWORD)
{
    EnterCriticalSection(&guard());
    if (armed) DeleteFileW(pending_path);
    armed = 0;
    LeaveCriticalSection(&guard());
    return FALSE;  // the next handler, in the end the system's, ends the program
}

}  // namespace

InterruptGuard::InterruptGuard() { EnterCriticalSection(&guard()); }

InterruptGuard::~InterruptGuard() { LeaveCriticalSection(&guard()); }

bool arm_interrupt_cleanup(const std::string& path)
{
    const std::wstring wide = io_wide_name(path);
    if (wide.size() >= sizeof pending_path / sizeof pending_path[0]) return false;
    memcpy(pending_path, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    armed = 1;
    if (!handler_installed) handler_installed = SetConsoleCtrlHandler(remove_pending_on_event, TRUE) != 0;
    return true;
}

void disarm_interrupt_cleanup() { armed = 0; }

bool interrupt_pending() { return false; }  // the handler runs on a thread of its own, at once

#else

#include <pthread.h>
#include <unistd.h>

#include "platform.h"

namespace {

constexpr const int* CLEANUP_SIGNALS = IO_INTERRUPT_SIGNALS;
constexpr size_t SIGNAL_COUNT = sizeof IO_INTERRUPT_SIGNALS / sizeof IO_INTERRUPT_SIGNALS[0];

char pending_path[PATH_MAX];
volatile sig_atomic_t armed = 0;
struct sigaction previous_actions[SIGNAL_COUNT];
bool installed[SIGNAL_COUNT];

extern "C" void remove_pending_and_reraise(int signal_number)
{
    if (armed) unlink(pending_path);
    armed = 0;
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    // Still blocked inside the handler: delivered, with its default action, on return.
    raise(signal_number);
}

void fill_cleanup_set(sigset_t& set) { io_interrupt_signal_set(set); }

}  // namespace

InterruptGuard::InterruptGuard() = default;

InterruptGuard::~InterruptGuard() = default;

bool interrupt_pending()
{
    sigset_t pending, cleanup;
    if (sigpending(&pending) != 0) return false;
    fill_cleanup_set(cleanup);
    for (int s : IO_INTERRUPT_SIGNALS)
        if (sigismember(&pending, s) == 1 && sigismember(&cleanup, s) == 1) return true;
    return false;
}

bool arm_interrupt_cleanup(const std::string& path)
{
    if (path.size() >= sizeof pending_path) return false;
    memcpy(pending_path, path.c_str(), path.size() + 1);
    armed = 1;
    struct sigaction action {};
    action.sa_handler = remove_pending_and_reraise;
    fill_cleanup_set(action.sa_mask);  // one handler at a time
    bool sound = true;
    for (size_t i = 0; i < SIGNAL_COUNT; ++i) {
        installed[i] = false;
        if (sigaction(CLEANUP_SIGNALS[i], nullptr, &previous_actions[i]) != 0) {
            sound = false;
            continue;
        }
        if (previous_actions[i].sa_handler == SIG_IGN) continue;
        installed[i] = sigaction(CLEANUP_SIGNALS[i], &action, nullptr) == 0;
        sound = sound && installed[i];
    }
    if (!sound) disarm_interrupt_cleanup();
    return sound;
}

void disarm_interrupt_cleanup()
{
    if (!armed) return;
    armed = 0;
    for (size_t i = 0; i < SIGNAL_COUNT; ++i)
        if (installed[i]) sigaction(CLEANUP_SIGNALS[i], &previous_actions[i], nullptr);
}

#endif
