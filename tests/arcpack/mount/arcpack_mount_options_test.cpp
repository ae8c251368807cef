// arcpack mount's -o (owner, group, mode, FUSE's own options, a read by another user), where
// its log goes (--log, -f, the system log or the line that says there is none), and what
// arcpack unmount says when it cannot (not mounted, another kind of mount, busy) and -z.
#include <gtest/gtest.h>

#ifdef KIT_HAVE_FUSE

#include <functional>
#include <grp.h>

#include "mount_fixture.h"
#include "pac_writer.h"

namespace {

// The mount's line for dir in /proc/self/mountinfo ("" when none).
std::string mountinfo_line(const std::string& dir)
{
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);)
        if (line.find(" " + dir + " ") != std::string::npos) return line;
    return "";
}

// Runs what in a child as the user and group 65534: its result (0 for success, else an errno),
// 250 when the child cannot switch.
int as_another_user(const std::function<int()>& what)
{
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            _exit(250);
        _exit(what());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 252;
}

// Reads path as the user and group 65534; 0 when it read want, else the errno.
int read_as_another_user(const std::string& path, const Bytes& want)
{
    return as_another_user([&] {
        Bytes got;
        if (!read_file(path, got)) return errno;
        return got == want ? 0 : 251;
    });
}

TEST(ArcpackMountOptions, OwnerGroupAndMode)
{
    SKIP_WITHOUT_FUSE();
    struct Case {
        std::vector<std::string> options;
        uint32_t uid, gid;
        mode_t file_mode, folder_mode;
        bool allow_other;
    };
    const uint32_t uid = getuid(), gid = getgid();
    const Case cases[] = {
        {{}, uid, gid, 0444, 0555, false},
        {{"-o", "uid=1234,gid=4321"}, 1234, 4321, 0444, 0555, false},
        {{"-o", "umask=027"}, uid, gid, 0750, 0750, false},
        {{"-o", "umask=0", "-o", "uid=7"}, 7, gid, 0777, 0777, false},
        {{"-o", "allow_other,noatime"}, uid, gid, 0444, 0555, true},
        {{"-o", "allow_other,umask=077"}, uid, gid, 0700, 0700, true},
    };
    TempDir dir;
    chmod(dir.path.c_str(), 0755);  // another user reaches the mount
    const Bytes content = bytes_of("eh");
    write_bytes(dir.file("x.pac"), build_pac({{"sub\\a.txt", content}}, {PAC_METHOD_LZSS}));
    std::filesystem::create_directory(dir.file("mnt"));
    // A temporary folder beneath one of mode 0700 (mktemp -d's) is out of another user's reach
    // whatever the mount allows.
    const bool others_reach_the_folder =
        geteuid() == 0 && as_another_user([&] {
                              struct stat mnt {};
                              return stat(dir.file("mnt").c_str(), &mnt) == 0 ? 0 : errno;
                          }) == 0;
    if (geteuid() == 0 && !others_reach_the_folder)
        std::cout << "[ SKIPPED  ] the reads by another user: the temporary folder's parents let no other user in\n";
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& word : c.options) label += word + " ";
        SCOPED_TRACE(label);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"x.pac", "mnt"});
        MountRun run(dir.path, args, dir.file("mnt"), false);
        ASSERT_EQ(run.started.status, 0) << run.started.err;
        ASSERT_TRUE(run.mounted());
        struct stat file {
        }, folder{};
        ASSERT_EQ(stat(dir.file("mnt/sub/a.txt").c_str(), &file), 0);
        ASSERT_EQ(stat(dir.file("mnt/sub").c_str(), &folder), 0);
        EXPECT_EQ(file.st_mode, S_IFREG | c.file_mode);
        EXPECT_EQ(folder.st_mode, S_IFDIR | c.folder_mode);
        EXPECT_EQ(file.st_uid, c.uid);
        EXPECT_EQ(folder.st_uid, c.uid);
        EXPECT_EQ(file.st_gid, c.gid);
        EXPECT_EQ(folder.st_gid, c.gid);
        EXPECT_EQ(read_bytes(dir.file("mnt/sub/a.txt")), content);
        const std::string info = mountinfo_line(dir.file("mnt"));
        EXPECT_EQ(info.find("allow_other") != std::string::npos, c.allow_other) << info;
        if (geteuid() != 0) {
            std::cout << "[ SKIPPED  ] the read by another user: only root can switch users here\n";
            continue;
        }
        if (!others_reach_the_folder) continue;
        // Another user gets in with allow_other only, and then by the modes.
        const int expected = !c.allow_other ? EACCES : (c.file_mode & 0004) != 0 ? 0 : EACCES;
        EXPECT_EQ(read_as_another_user(dir.file("mnt/sub/a.txt"), content), expected);
    }
}

TEST(ArcpackMountOptions, RefusedWordsMountNothing)
{
    TempDir dir;
    write_bytes(dir.file("x.pac"), build_pac({{"a.txt", bytes_of("eh")}}, {PAC_METHOD_LZSS}));
    std::filesystem::create_directory(dir.file("mnt"));
    const std::pair<std::string, std::string> cases[] = {
        {"rw", "arcpack: -o rw: the file system is read-only\n"},
        {"uid=1,fsname=y", "arcpack: -o fsname=y: the mount names itself after the archive's path\n"},
        {"umask=9", "arcpack: -o umask=9: not an octal mask 0 to 777\n"},
    };
    for (const auto& [list, err] : cases) {
        RunResult r = run_program("arcpack", {"mount", "-o", list, "x.pac", "mnt"}, dir.path);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, err);
        EXPECT_FALSE(is_mounted(dir.file("mnt")));
    }
}

// An archive with a sound entry and a damaged one (an LZSS stream shorter than its size), and
// verify's reason for the damaged one.
std::string damaged_archive(const TempDir& dir)
{
    Bytes bad(5000);
    for (size_t i = 0; i < bad.size(); ++i) bad[i] = static_cast<uint8_t>(i * 7 / 13);
    Bytes archive = build_pac({{"ok.txt", bytes_of("sound")}, {"bad.bin", bad}}, {PAC_METHOD_LZSS});
    set_entry_field(archive, 1, 68, static_cast<uint32_t>(bad.size()) + 100);
    write_bytes(dir.file("x.pac"), archive);
    const RunResult verified = run_program("arcpack", {"verify", "x.pac"}, dir.path);
    return verified.out.substr(0, verified.out.find('\n'));
}

TEST(ArcpackMountOptions, TheLogGoesWhereItIsAsked)
{
    SKIP_WITHOUT_FUSE();
    struct Case {
        const char* label;
        std::vector<std::string> options;
        bool foreground;
        bool to_file;  // the line goes to log.txt, after what it held
    };
    const Case cases[] = {
        {"--log", {"--log", "log.txt"}, false, true},
        {"--log with -f", {"--log", "log.txt"}, true, true},
        {"-f", {}, true, false},
        {"the system log", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string reason = damaged_archive(dir);
        ASSERT_EQ(reason.compare(0, 9, "bad.bin: "), 0) << reason;
        const std::string line = "arcpack: " + reason + " (reads fail with EIO)\n";
        write_bytes(dir.file("log.txt"), bytes_of("an earlier line\n"));
        std::filesystem::create_directory(dir.file("mnt"));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"x.pac", "mnt"});
        {
            MountRun run(dir.path, args, dir.file("mnt"), c.foreground);
            ASSERT_TRUE(run.mounted());
            if (!c.foreground) {
                EXPECT_EQ(run.started.status, 0);
                // Said at the mount where no system log would take the lines.
                EXPECT_EQ(run.started.err, c.to_file ? "" : no_system_log_line("mnt"));
            }
            Bytes data;
            errno = 0;
            EXPECT_FALSE(read_file(dir.file("mnt/bad.bin"), data));
            EXPECT_EQ(errno, EIO);
            run.unmount_lazily();
            EXPECT_EQ(run.wait_for_end(), 0);
            if (c.foreground) {
                EXPECT_EQ(run.log(), c.to_file ? "" : line);
            }
        }
        EXPECT_EQ(string_of(read_bytes(dir.file("log.txt"))), "an earlier line\n" + (c.to_file ? line : ""));
    }
    // A log that cannot be opened: nothing is mounted.
    TempDir dir;
    damaged_archive(dir);
    std::filesystem::create_directory(dir.file("mnt"));
    RunResult r = run_program("arcpack", {"mount", "--log", "none/log.txt", "x.pac", "mnt"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "arcpack: none/log.txt: cannot be opened as the log (No such file or directory)\n");
    EXPECT_FALSE(is_mounted(dir.file("mnt")));
}

TEST(ArcpackMountOptions, UnmountSaysWhyInOneLine)
{
    SKIP_WITHOUT_FUSE();
    TempDir dir;
    const Bytes content = bytes_of("held open");
    write_bytes(dir.file("x.pac"), build_pac({{"a.txt", content}}, {PAC_METHOD_LZSS}));
    std::filesystem::create_directory(dir.file("mnt"));
    std::filesystem::create_directory(dir.file("plain"));
    const std::pair<std::string, std::string> not_mounts[] = {
        {"plain", "arcpack: plain: not mounted (nothing to unmount)\n"},
        {"missing", "arcpack: missing: not mounted (nothing to unmount)\n"},
        {"/proc", "arcpack: /proc: not a FUSE mount (type proc; unmount ends FUSE mounts only)\n"},
    };
    for (const auto& [folder, err] : not_mounts) {
        RunResult r = run_program("arcpack", {"unmount", folder}, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, err);
    }
    MountRun run(dir.path, {"x.pac", "mnt"}, dir.file("mnt"), false);
    ASSERT_TRUE(run.mounted());
    const int held = open(dir.file("mnt/a.txt").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    // Busy: the kit's line alone, and the mount stays.
    RunResult r = run_program("arcpack", {"unmount", "mnt"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "arcpack: mnt: busy (a program still uses a file or folder in it: end it and unmount again, or detach it "
              "now with arcpack unmount -z)\n");
    EXPECT_TRUE(run.mounted());
    // -z: detached at once; the open file still reads; the daemon ends once it is closed.
    r = run_program("arcpack", {"unmount", "-z", "mnt"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(run.mounted());
    char buffer[64] = {};
    EXPECT_EQ(pread(held, buffer, sizeof buffer, 0), static_cast<ssize_t>(content.size()));
    EXPECT_EQ(std::string(buffer), string_of(content));
    close(held);
    EXPECT_EQ(run.wait_for_end(), 0);
}

}  // namespace

#endif
