#include "interrupt_cleanup.h"

#include <climits>
#include <cstring>

#ifdef _WIN32

#include <windows.h>

#include "platform.h"

namespace {

wchar_t pending_path[MAX_PATH * 4];  // the wide name: the handler converts nothing
char pending_line[1024];             // written to standard error once the file is deleted
DWORD pending_line_size = 0;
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
    if (armed) {
        DeleteFileW(pending_path);
        DWORD written = 0;
        if (pending_line_size > 0)
            WriteFile(GetStdHandle(STD_ERROR_HANDLE), pending_line, pending_line_size, &written, nullptr);
    }
    armed = 0;
    LeaveCriticalSection(&guard());
    return FALSE;  // the next handler, in the end the system's, ends the program
}

}  // namespace

InterruptGuard::InterruptGuard() { EnterCriticalSection(&guard()); }

InterruptGuard::~InterruptGuard() { LeaveCriticalSection(&guard()); }

namespace {

bool arm(const std::string& path, const std::string& line)
{
    const std::wstring wide = io_wide_name(path);
    // The console takes the line's bytes as they are: its line break is CR LF, as the text mode
    // of standard error writes it.
    std::string text = line;
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
        text.append("\r\n");
    }
    if (wide.size() >= sizeof pending_path / sizeof pending_path[0] || text.size() > sizeof pending_line) return false;
    memcpy(pending_path, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    memcpy(pending_line, text.data(), text.size());
    pending_line_size = static_cast<DWORD>(text.size());
    armed = 1;
    if (!handler_installed) handler_installed = SetConsoleCtrlHandler(remove_pending_on_event, TRUE) != 0;
    return true;
}

}  // namespace

bool arm_interrupt_cleanup(const std::string& path) { return arm(path, ""); }

bool arm_interrupt_removal(const OutputPlace& place, const std::string& line)
{
    return arm(output_place_name(place), line);
}

void disarm_interrupt_cleanup() { armed = 0; }

bool interrupt_pending() { return false; }  // the handler runs on a thread of its own, at once

#else

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "platform.h"

namespace {

constexpr const int* CLEANUP_SIGNALS = IO_INTERRUPT_SIGNALS;
constexpr size_t SIGNAL_COUNT = sizeof IO_INTERRUPT_SIGNALS / sizeof IO_INTERRUPT_SIGNALS[0];

int pending_folder = AT_FDCWD;  // pending_path is relative to it
char pending_path[PATH_MAX];
char pending_line[1024];  // written to standard error once the file is unlinked
size_t pending_line_size = 0;
volatile sig_atomic_t armed = 0;
struct sigaction previous_actions[SIGNAL_COUNT];
bool installed[SIGNAL_COUNT];

extern "C" void remove_pending_and_reraise(int signal_number)
{
    if (armed) {
        unlinkat(pending_folder, pending_path, 0);
        if (pending_line_size > 0 && write(STDERR_FILENO, pending_line, pending_line_size) < 0) {
            // Nothing more can be said.
        }
    }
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

namespace {

bool arm(int folder, const std::string& path, const std::string& line)
{
    if (path.size() >= sizeof pending_path || line.size() > sizeof pending_line) return false;
    pending_folder = folder;
    memcpy(pending_path, path.c_str(), path.size() + 1);
    memcpy(pending_line, line.data(), line.size());
    pending_line_size = line.size();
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

}  // namespace

bool arm_interrupt_cleanup(const std::string& path) { return arm(AT_FDCWD, path, ""); }

bool arm_interrupt_removal(const OutputPlace& place, const std::string& line)
{
    return arm(output_place_folder(place), output_place_name(place), line);
}

void disarm_interrupt_cleanup()
{
    if (!armed) return;
    armed = 0;
    for (size_t i = 0; i < SIGNAL_COUNT; ++i)
        if (installed[i]) sigaction(CLEANUP_SIGNALS[i], &previous_actions[i], nullptr);
}

#endif
