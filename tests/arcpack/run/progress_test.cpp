/*
 * Tests progress reports from the text of the line to the bytes that reach a terminal. Building
 * and cutting the line are checked on tables of values. Drawing is checked by running start,
 * advance and clear against a pipe and, outside Windows, against pseudo-terminals whose other end
 * is read back. Times are passed in as offsets from the report's own start, so no test sleeps and
 * the rates come out exact.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#ifndef _WIN32
#include <pty.h>
#include <sys/ioctl.h>
#endif
#include <string>
#include <unistd.h>

#include "io_primitives.h"
#include "progress.h"

namespace {

TEST(Progress, LineFormatting)
{
    struct Row {
        uint64_t entries_done, entries_total, bytes_done, bytes_total;
        double seconds;
        const char* line;
    };
    // The total picks the unit for both byte counts: 999999 is still shown in kB, as 1000, and
    // 1000000 is the first in MB. The rate picks its own, which is why 0 kB/s can follow MB. Row
    // two: 512 bytes round up to 1 kB, and 512 in 0.5 s is 1024 a second, so 1 kB/s. A time of
    // zero or less leaves the rate out, which also avoids a division by zero.
    const Row rows[] = {
        {0, 0, 0, 0, 0, "arcpack: packed 0/0 entries, 0 of 0 kB"},
        {1, 3, 512, 999999, 0.5, "arcpack: packed 1/3 entries, 1 of 1000 kB, 1 kB/s"},
        {120, 300, 84300000, 211000000, 0.8772, "arcpack: packed 120/300 entries, 84.3 of 211.0 MB, 96.1 MB/s"},
        {2, 5, 0, 1000000, 2, "arcpack: packed 2/5 entries, 0.0 of 1.0 MB, 0 kB/s"},
        {7, 9, 1500000000, 4294967295, 1.25, "arcpack: packed 7/9 entries, 1.50 of 4.29 GB, 1.20 GB/s"},
        {9, 9, 211000000, 211000000, -1, "arcpack: packed 9/9 entries, 211.0 of 211.0 MB"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(progress_line("packed", r.entries_done, r.entries_total, r.bytes_done, r.bytes_total, r.seconds),
                  r.line);
    EXPECT_EQ(progress_line("extracted", 1, 2, 3, 4, 0), "arcpack: extracted 1/2 entries, 0 of 0 kB");
    // What the bytes are follows their counts, before the rate.
    EXPECT_EQ(progress_line("extracted", 120, 300, 84300000, 211000000, 0.8772, "written"),
              "arcpack: extracted 120/300 entries, 84.3 of 211.0 MB written, 96.1 MB/s");
    EXPECT_EQ(progress_line("verified", 9, 9, 211000000, 211000000, -1, "checked"),
              "arcpack: verified 9/9 entries, 211.0 of 211.0 MB checked");
}

TEST(Progress, CutAfterAWholeFieldOrWord)
{
    // The line has 72 columns, and its fields end at columns 36, 61 and 72. A width of 61 thus
    // keeps two fields, and 60 drops the whole second one. Below 36 not even the first field fits,
    // and the cut falls back to whole words; below 8 nothing is left. The comma behind the last
    // field kept is dropped too.
    const std::string line = "arcpack: extracted 1500/3003 entries, 2.16 of 3.30 GB written, 35.2 MB/s";
    struct Row {
        size_t width;
        const char* cut;
    } rows[] = {
        {200, "arcpack: extracted 1500/3003 entries, 2.16 of 3.30 GB written, 35.2 MB/s"},
        {line.size(), "arcpack: extracted 1500/3003 entries, 2.16 of 3.30 GB written, 35.2 MB/s"},
        {line.size() - 1, "arcpack: extracted 1500/3003 entries, 2.16 of 3.30 GB written"},
        {62, "arcpack: extracted 1500/3003 entries, 2.16 of 3.30 GB written"},
        {61, "arcpack: extracted 1500/3003 entries, 2.16 of 3.30 GB written"},
        {60, "arcpack: extracted 1500/3003 entries"},
        {39, "arcpack: extracted 1500/3003 entries"},  // 40 columns: no "2.16 o"
        {36, "arcpack: extracted 1500/3003 entries"},
        {35, "arcpack: extracted 1500/3003"},  // the first field, to its last whole word
        {28, "arcpack: extracted 1500/3003"},
        {27, "arcpack: extracted"},
        {18, "arcpack: extracted"},
        {17, "arcpack:"},
        {8, "arcpack:"},
        {7, ""},
        {0, ""},
    };
    for (const Row& r : rows) EXPECT_EQ(progress_cut(line, r.width), r.cut) << r.width;
}

// What a progress report writes into the descriptor it is given, read back from a pipe.
std::string drawn_into_pipe(bool quiet)
{
    int ends[2];
    if (pipe(ends) != 0) return "pipe failed";
    // The owners take both descriptors at once, so that they are closed on every way out of the
    // function.
    UniqueFd read_end(ends[0]), write_end(ends[1]);
    Progress p;
    progress_start(p, "packed", 10, 1000, quiet, write_end.get());
    EXPECT_FALSE(p.shown);
    // The steps are a second apart, far more than the pause between two drawings, so an empty
    // result is due to the pipe or to quiet and not to the limit on drawing.
    for (int i = 1; i <= 10; ++i) progress_advance_at(p, 1, 100, p.started + std::chrono::seconds(i));
    progress_clear(p);
    // The counts go on even when nothing is shown.
    EXPECT_EQ(p.entries_done, 10u);
    EXPECT_EQ(p.bytes_done, 1000u);
    // The write end has to be closed before reading: a read from an empty pipe with a writer still
    // open would block forever, while now it reports the end of the data.
    write_end.reset();
    std::string got(256, '\0');
    size_t n = 0;
    EXPECT_TRUE(io_read(read_end.get(), got.data(), got.size(), n));
    got.resize(n);
    return got;
}

TEST(Progress, NothingIntoAPipe)
{
    EXPECT_EQ(drawn_into_pipe(false), "");
    EXPECT_EQ(drawn_into_pipe(true), "");
}

#ifndef _WIN32
// A pseudo-terminal stands for the user's terminal: the line is drawn in place, no more than
// ten times a second, and cleared at the end; quiet draws nothing.
struct Terminal {
    // The report writes to `slave`, as a program does to its terminal; `master` is the side on
    // which the test reads what was drawn.
    UniqueFd master, slave;
};

bool open_terminal(Terminal& t)
{
    // The order is fixed: the slave can be opened only after grantpt and unlockpt on the master.
    // O_NOCTTY, here and below, keeps the pair from becoming the test's controlling terminal.
    t.master.reset(posix_openpt(O_RDWR | O_NOCTTY));
    if (!t.master || grantpt(t.master.get()) != 0 || unlockpt(t.master.get()) != 0) return false;
    const char* name = ptsname(t.master.get());
    if (name == nullptr) return false;
    t.slave.reset(io_open(name, O_RDWR | O_NOCTTY));
    return static_cast<bool>(t.slave);
}

std::string read_terminal(Terminal& t)
{
    t.slave.reset();  // the master then reads what is buffered, then fails with EIO
    std::string all;
    char buf[256];
    for (;;) {
        ssize_t n = read(t.master.get(), buf, sizeof buf);
        // The EIO of a closed slave and an ordinary end of data both finish the loop, so a read
        // error is not told apart from the end.
        if (n <= 0) break;
        all.append(buf, static_cast<size_t>(n));
    }
    return all;
}

TEST(Progress, DrawnInPlaceOnATerminal)
{
    Terminal t;
    ASSERT_TRUE(open_terminal(t)) << strerror(errno);
    Progress p;
    progress_start(p, "packed", 3, 3000000, false, t.slave.get());
    ASSERT_TRUE(p.shown);
    auto at = [&](int ms) { return p.started + std::chrono::milliseconds(ms); };
    // The call at 500 ms shows the sum of both steps, 2.0 MB in half a second, hence 4.0 MB/s. The
    // 500000 bytes counted at 550 ms appear with the next drawing, 3.0 MB after one second.
    progress_advance_at(p, 1, 1000000, at(50));   // too soon: nothing drawn
    progress_advance_at(p, 1, 1000000, at(500));  // drawn
    progress_advance_at(p, 0, 500000, at(550));   // within a tenth of the last: counted only
    progress_advance_at(p, 1, 500000, at(1000));  // drawn
    progress_clear(p);
    progress_clear(p);  // once only
    // Each drawing returns to the first column, writes the line and erases the rest of the row, so
    // a shorter line leaves no remains of a longer one. The last pair is the single clearing,
    // although progress_clear ran twice.
    EXPECT_EQ(read_terminal(t),
              "\rarcpack: packed 2/3 entries, 2.0 of 3.0 MB, 4.0 MB/s\x1b[K"
              "\rarcpack: packed 3/3 entries, 3.0 of 3.0 MB, 3.0 MB/s\x1b[K"
              "\r\x1b[K");
}

// A pseudo-terminal of the given width (0: one that gives none).
bool open_sized_terminal(Terminal& t, unsigned short columns)
{
    int master = -1, slave = -1;
    struct winsize size {};
    size.ws_col = columns;
    size.ws_row = 24;
    // The size is set as the pair is created, so the width is in place before the report first
    // asks for it. The owners take the descriptors only on success.
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return false;
    t.master.reset(master);
    t.slave.reset(slave);
    return true;
}

// The line is cut to one column less than the terminal's width, as wide as the terminal is
// at each drawing, after a whole field; a terminal that gives no width is taken for 80 columns.
TEST(Progress, CutToTheTerminalsWidth)
{
    const std::string whole = "arcpack: extracted 2/3 entries, 2.0 of 3.0 MB written, 4.0 MB/s";  // 63 columns
    struct Row {
        unsigned short columns;  // 0: the terminal gives none
        std::string drawn;
    } rows[] = {
        {0, whole},
        {80, whole},
        {64, whole},
        {63, "arcpack: extracted 2/3 entries, 2.0 of 3.0 MB written"},
        {40, "arcpack: extracted 2/3 entries"},
        {20, "arcpack: extracted"},
        {1, ""},
    };
    // One column stays free: at 64 the 63 columns of the line fit, and at 63 it loses its rate. At
    // width 1 nothing of the text is left, but the codes to return and erase are still written.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.columns);
        Terminal t;
        ASSERT_TRUE(open_sized_terminal(t, r.columns)) << strerror(errno);
        Progress p;
        progress_start(p, "extracted", 3, 3000000, false, t.slave.get(), "written");
        ASSERT_TRUE(p.shown);
        progress_advance_at(p, 2, 2000000, p.started + std::chrono::milliseconds(500));
        progress_clear(p);
        EXPECT_EQ(read_terminal(t), "\r" + r.drawn + "\x1b[K\r\x1b[K");
    }
}

TEST(Progress, FollowsAResizedTerminal)
{
    Terminal t;
    ASSERT_TRUE(open_sized_terminal(t, 30)) << strerror(errno);
    Progress p;
    progress_start(p, "packed", 2, 2000, false, t.slave.get());
    progress_advance_at(p, 1, 1000, p.started + std::chrono::milliseconds(500));
    struct winsize size {};
    size.ws_col = 100;
    // Setting the size on the master changes it for the slave too, where the report reads it. The
    // first drawing had 29 usable columns, enough for the 27 of its first field; the second has
    // 99.
    ASSERT_EQ(ioctl(t.master.get(), TIOCSWINSZ, &size), 0) << strerror(errno);
    progress_advance_at(p, 1, 1000, p.started + std::chrono::milliseconds(1000));
    // There is no progress_clear in this test, so no clearing follows the second line.
    EXPECT_EQ(read_terminal(t),
              "\rarcpack: packed 1/2 entries\x1b[K"
              "\rarcpack: packed 2/2 entries, 2 of 2 kB, 2 kB/s\x1b[K");
}

TEST(Progress, QuietOrShortRunsDrawNothingOnATerminal)
{
    for (bool quiet : {true, false}) {
        Terminal t;
        ASSERT_TRUE(open_terminal(t)) << strerror(errno);
        Progress p;
        progress_start(p, "packed", 2, 20, quiet, t.slave.get());
        EXPECT_EQ(p.shown, !quiet);
        // Quiet gets times at which a line would otherwise be due, so its silence is its own. The
        // other run finishes after 90 ms: completing the last entry must not force a drawing, and
        // progress_clear must write nothing where no line was drawn.
        progress_advance_at(p, 1, 10, p.started + std::chrono::milliseconds(quiet ? 5000 : 20));
        progress_advance_at(p, 1, 10, p.started + std::chrono::milliseconds(quiet ? 9000 : 90));
        progress_clear(p);
        EXPECT_EQ(read_terminal(t), "") << (quiet ? "quiet" : "a run under a tenth of a second");
    }
}
#endif

}  // namespace
