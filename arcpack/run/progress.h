// A progress line on standard error for arcpack's long commands: entries and bytes done of
// the total, and the rate so far, e.g.
//     arcpack: extracted 120/300 entries, 84.3 of 211.0 MB written, 96.1 MB/s
// redrawn in place at most ten times a second, cut to the terminal's width (never wrapped, so
// every redraw stays on one screen line) at a field's end: whole fields are kept, and a first
// field too long for the screen is cut after a whole word. It is shown only while standard error is a
// terminal and the user did not ask for quiet: never in a pipe or a log. A run shorter than a
// tenth of a second draws nothing. Call progress_clear before printing a message and when the
// command ends: it takes the line off the screen (nothing when none was drawn).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

using ProgressClock = std::chrono::steady_clock;

struct Progress {
    bool shown = false;  // drawing at all
    int fd = 2;
    std::string verb;        // "packed", "extracted", ...
    std::string bytes_word;  // what the bytes are: "written", "checked" ("" says nothing)
    uint64_t entries_total = 0, bytes_total = 0;
    uint64_t entries_done = 0, bytes_done = 0;
    ProgressClock::time_point started, last_drawn;
    bool on_screen = false;  // a line is drawn and not cleared
};

// The width assumed for a terminal that does not tell its own.
constexpr unsigned PROGRESS_DEFAULT_COLUMNS = 80;

// Starts counting for a command over entries_total entries holding bytes_total bytes; shown
// when quiet is false and fd (standard error unless a test gives another) is a terminal.
// bytes_word follows the byte counts in the line.
void progress_start(Progress& progress, const std::string& verb, uint64_t entries_total, uint64_t bytes_total,
                    bool quiet, int fd = 2, const std::string& bytes_word = "");

// Counts entries and bytes as done and redraws the line when the last drawing is a tenth of a
// second old, cut to one column less than the terminal's width as it is at that moment (the
// cursor keeps the last column, so no terminal wraps the line; a resized window is followed)
// by progress_cut. The _at form takes the time from its caller (tests).
void progress_advance(Progress& progress, uint64_t entries, uint64_t bytes);
void progress_advance_at(Progress& progress, uint64_t entries, uint64_t bytes, ProgressClock::time_point now);

// Takes the line off the screen.
void progress_clear(Progress& progress);

// The line's text (without the carriage return and the erase that draw it): verb, entries
// done of the total, bytes done of the total (then bytes_word, when given) and the rate over
// seconds (left out when seconds is not positive), the fields separated by ", ". Bytes print
// as kB below 1 MB, as MB with one decimal below 1 GB, then as GB with two decimals (powers
// of 1000).
std::string progress_line(const std::string& verb, uint64_t entries_done, uint64_t entries_total, uint64_t bytes_done,
                          uint64_t bytes_total, double seconds, const std::string& bytes_word = "");

// The line cut to at most width columns (it is ASCII: a byte is a column): as many whole
// fields as fit; when not even the first does, as many whole words of it as fit; "" when no
// word fits.
std::string progress_cut(const std::string& line, size_t width);
