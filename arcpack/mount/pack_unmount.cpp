// arcpack unmount: fusermount3 -u (-z) on a folder that /proc/self/mountinfo shows as a FUSE
// mount, with fusermount3's own message taken into the kit's one line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "mount_messages.h"
#include "pack_mount.h"
#include "printable_name.h"

namespace {

// The absolute path of folder without resolving its last component (a mount whose daemon
// died cannot be looked at, but its parent can).
std::string absolute_folder(const std::string& folder)
{
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    char* resolved = realpath(parent.c_str(), nullptr);
    if (resolved == nullptr) return path;
    std::string absolute = resolved;
    free(resolved);
    if (last == "." || last == "..") {
        char* whole = realpath(path.c_str(), nullptr);
        if (whole == nullptr) return path;
        absolute = whole;
        free(whole);
        return absolute;
    }
    return (absolute == "/" ? "" : absolute) + "/" + last;
}

// A field of mountinfo with its octal escapes (\040 for a space, \134 for '\\') undone.
std::string unescaped(const std::string& field)
{
    std::string text;
    for (size_t k = 0; k < field.size(); ++k) {
        if (field[k] == '\\' && k + 3 < field.size() && field[k + 1] >= '0' && field[k + 1] <= '3' &&
            field[k + 2] >= '0' && field[k + 2] <= '7' && field[k + 3] >= '0' && field[k + 3] <= '7') {
            text += static_cast<char>((field[k + 1] - '0') * 64 + (field[k + 2] - '0') * 8 + (field[k + 3] - '0'));
            k += 3;
        } else {
            text += field[k];
        }
    }
    return text;
}

// The type of the file system mounted last on path ("fuse.arcpack"), "" when nothing is.
std::string mounted_type(const std::string& path)
{
    std::ifstream in("/proc/self/mountinfo");
    std::string type;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (unescaped(point) != path) continue;
        const size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream rest(line.substr(dash + 3));
        rest >> type;
    }
    return type;
}

// Runs fusermount3 with words (an argument vector, no shell), its standard error into
// message; false with errno when it cannot be run, else its exit status in status.
bool run_fusermount(std::vector<std::string> words, int& status, std::string& message)
{
    int report[2], output[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    if (pipe2(output, O_CLOEXEC) != 0) {
        const int error = errno;
        close(report[0]);
        close(report[1]);
        errno = error;
        return false;
    }
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(output[1], STDERR_FILENO);
        execvp(argv[0], argv.data());
        const int error = errno;  // the exec failed: its error goes to the parent
        if (write(report[1], &error, sizeof error) < 0) _exit(127);
        _exit(127);
    }
    const int forked = errno;
    close(report[1]);
    close(output[1]);
    if (child < 0) {
        close(report[0]);
        close(output[0]);
        errno = forked;
        return false;
    }
    char buffer[512];
    for (;;) {
        const ssize_t got = read(output[0], buffer, sizeof buffer);
        if (got > 0) message.append(buffer, static_cast<size_t>(got));
        if (got == 0 || (got < 0 && errno != EINTR)) break;
    }
    close(output[0]);
    int error = 0;
    ssize_t got = 0;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (got == static_cast<ssize_t>(sizeof error)) {
        errno = error;
        return false;
    }
    status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

// fusermount3's message as one line, without its own name in front.
std::string one_line(std::string message, int status)
{
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    const size_t last_line = message.rfind('\n');
    if (last_line != std::string::npos) message.erase(0, last_line + 1);
    const std::string own = "fusermount3: ";
    if (message.compare(0, own.size(), own) == 0) message.erase(0, own.size());
    if (message.empty()) message = "fusermount3 exit status " + std::to_string(status);
    return message;
}

}  // namespace

int pack_unmount(const std::string& folder, bool lazy)
{
    const std::string shown = printable_name(folder);
    const std::string path = absolute_folder(folder);
    const std::string type = mounted_type(path);
    if (type.empty()) {
        fprintf(stderr, UNMOUNT_NOT_MOUNTED, shown.c_str());
        return 1;
    }
    if (type != "fuse" && type.compare(0, 5, "fuse.") != 0 && type != "fuseblk") {
        fprintf(stderr, UNMOUNT_NOT_FUSE, shown.c_str(), printable_name(type).c_str());
        return 1;
    }
    std::vector<std::string> words = {"fusermount3", "-u"};
    if (lazy) words.push_back("-z");
    words.insert(words.end(), {"--", path});
    int status = 0;
    std::string message;
    if (!run_fusermount(words, status, message)) {
        fprintf(stderr, UNMOUNT_NO_HELPER, strerror(errno));
        return 1;
    }
    if (status == 0) return 0;
    if (!mounted_type(path).empty() && message.find("busy") != std::string::npos) {
        fprintf(stderr, UNMOUNT_BUSY, shown.c_str());
    } else {
        fprintf(stderr, UNMOUNT_FAILED, shown.c_str(), printable_name(one_line(message, status)).c_str());
    }
    return 1;
}
