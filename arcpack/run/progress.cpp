#include "progress.h"

#include <cstdio>
#include <unistd.h>

#include "io_primitives.h"
#include "platform.h"

namespace {

constexpr auto REDRAW_EVERY = std::chrono::milliseconds(100);

// The amount in the unit that suits it, without a unit when the unit is given.
std::string amount(double bytes, int unit_exponent)
{
    char text[32];
    if (unit_exponent == 3) snprintf(text, sizeof text, "%.0f", bytes / 1e3);
    else if (unit_exponent == 6) snprintf(text, sizeof text, "%.1f", bytes / 1e6);
    else snprintf(text, sizeof text, "%.2f", bytes / 1e9);
    return text;
}

int exponent_for(double bytes) { return bytes < 1e6 ? 3 : bytes < 1e9 ? 6 : 9; }

const char* unit_name(int exponent) { return exponent == 3 ? "kB" : exponent == 6 ? "MB" : "GB"; }

// What the terminal is sent; a failed write is of no consequence for a progress line.
void send(const Progress& progress, const std::string& text) { (void)io_write(progress.fd, text.data(), text.size()); }

}  // namespace

std::string progress_line(const std::string& verb, uint64_t entries_done, uint64_t entries_total, uint64_t bytes_done,
                          uint64_t bytes_total, double seconds, const std::string& bytes_word)
{
    // Done and total share the total's unit, so the two numbers compare at a glance.
    const int unit = exponent_for(static_cast<double>(bytes_total));
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) about chains of + on strings.
    std::string line = "arcpack: ";
    line.append(verb).append(" ").append(std::to_string(entries_done)).append("/");
    line.append(std::to_string(entries_total)).append(" entries, ");
    line.append(amount(static_cast<double>(bytes_done), unit)).append(" of ");
    line.append(amount(static_cast<double>(bytes_total), unit)).append(" ").append(unit_name(unit));
    if (!bytes_word.empty()) line.append(" ").append(bytes_word);
    if (seconds > 0) {
        const double rate = static_cast<double>(bytes_done) / seconds;
        const int rate_unit = exponent_for(rate);
        line.append(", ").append(amount(rate, rate_unit)).append(" ").append(unit_name(rate_unit)).append("/s");
    }
    return line;
}

std::string progress_cut(const std::string& line, size_t width)
{
    if (line.size() <= width) return line;
    // The end of the last whole field within the width (a ", " follows it), else of the last
    // whole word (a space follows it).
    for (const char* boundary : {", ", " "}) {
        const size_t at = line.rfind(boundary, width);
        if (at != std::string::npos && at > 0) return line.substr(0, at);
    }
    return "";
}

void progress_start(Progress& progress, const std::string& verb, uint64_t entries_total, uint64_t bytes_total,
                    bool quiet, int fd, const std::string& bytes_word)
{
    progress = Progress{};
    progress.fd = fd;
    progress.shown = !quiet && isatty(fd) == 1;
    progress.verb = verb;
    progress.bytes_word = bytes_word;
    progress.entries_total = entries_total;
    progress.bytes_total = bytes_total;
    progress.started = progress.last_drawn = ProgressClock::now();
}

void progress_advance_at(Progress& progress, uint64_t entries, uint64_t bytes, ProgressClock::time_point now)
{
    progress.entries_done += entries;
    progress.bytes_done += bytes;
    if (!progress.shown || now - progress.last_drawn < REDRAW_EVERY) return;
    progress.last_drawn = now;
    const double seconds = std::chrono::duration<double>(now - progress.started).count();
    std::string line = progress_line(progress.verb, progress.entries_done, progress.entries_total, progress.bytes_done,
                                     progress.bytes_total, seconds, progress.bytes_word);
    unsigned columns = 0;
    if (!io_terminal_columns(progress.fd, columns) || columns == 0) columns = PROGRESS_DEFAULT_COLUMNS;
    std::string text = "\r";
    text.append(progress_cut(line, columns - 1));
    text.append("\x1b[K");
    send(progress, text);
    progress.on_screen = true;
}

void progress_advance(Progress& progress, uint64_t entries, uint64_t bytes)
{
    progress_advance_at(progress, entries, bytes, ProgressClock::now());
}

void progress_clear(Progress& progress)
{
    if (!progress.on_screen) return;
    send(progress, "\r\x1b[K");
    progress.on_screen = false;
}
