#include "console_text.h"

#include <cerrno>
#include <algorithm>
#include <cstdarg>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "platform.h"
#endif

namespace {

#ifdef _WIN32
// The console that stream writes to; nullptr when it writes to a pipe, a file or nothing.
HANDLE console_of(FILE* stream)
{
    const int fd = _fileno(stream);
    if (fd < 0) return nullptr;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetConsoleMode(handle, &mode)) return nullptr;
    return handle;
}

// The text in UTF-16, read in the run's name encoding; a byte that is no character of it shows
// as the system's replacement. A line feed becomes CR LF, as the stream's text mode writes it.
std::wstring console_text(const char* text, size_t size)
{
    const UINT code_page = io_name_encoding() == IO_NAMES_UTF8 ? CP_UTF8 : CP_ACP;
    std::wstring wide;
    if (size == 0) return wide;
    const int length = static_cast<int>(size);
    const int wide_size = MultiByteToWideChar(code_page, 0, text, length, nullptr, 0);
    if (wide_size <= 0) return wide;
    std::wstring converted(static_cast<size_t>(wide_size), L'\0');
    MultiByteToWideChar(code_page, 0, text, length, converted.data(), wide_size);
    wide.reserve(converted.size() + 8);
    for (wchar_t c : converted) {
        if (c == L'\n' && (wide.empty() || wide.back() != L'\r')) wide += L'\r';
        wide += c;
    }
    return wide;
}

// Writes the text to the console in pieces (older consoles take at most 64 KiB a call).
bool write_console(HANDLE console, const std::wstring& wide)
{
    constexpr size_t PIECE = 8192;
    for (size_t at = 0; at < wide.size();) {
        const DWORD part = static_cast<DWORD>(std::min(PIECE, wide.size() - at));
        DWORD written = 0;
        if (!WriteConsoleW(console, wide.data() + at, part, &written, nullptr) || written == 0) {
            errno = EIO;
            return false;
        }
        at += written;
    }
    return true;
}
#endif

}  // namespace

bool io_print(FILE* stream, const char* text, size_t size)
{
#ifdef _WIN32
    if (HANDLE console = console_of(stream)) {
        fflush(stream);  // what went through the stream before comes first
        return write_console(console, console_text(text, size));
    }
#endif
    return fwrite(text, 1, size, stream) == size;
}

bool io_print(FILE* stream, const std::string& text) { return io_print(stream, text.data(), text.size()); }

int io_printf(FILE* stream, const char* format, ...)
{
    char small[512];
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) return length;
    if (static_cast<size_t>(length) < sizeof small)
        return io_print(stream, small, static_cast<size_t>(length)) ? length : -1;
    std::vector<char> large(static_cast<size_t>(length) + 1);
    va_start(args, format);
    vsnprintf(large.data(), large.size(), format, args);
    va_end(args);
    return io_print(stream, large.data(), static_cast<size_t>(length)) ? length : -1;
}
