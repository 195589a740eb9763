#include "platform/process.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace platform {

namespace {

int decodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return decodeStatus(status);
}

// In the child: puts `fd` on each of the standard streams from `first` to `last`.
void redirect(int fd, int first, int last) {
    for (int s = first; s <= last; ++s) dup2(fd, s);
    if (fd > STDERR_FILENO) close(fd);
}

}  // namespace

ShellResult runShell(const std::string& command, ShellStreams streams) {
    ShellResult result;
    std::fflush(nullptr);
    const bool capture = streams == ShellStreams::capture;

    int fds[2] = {-1, -1};
    if (capture && pipe(fds) != 0) return result;

    pid_t pid = fork();
    if (pid < 0) {
        if (capture) {
            close(fds[0]);
            close(fds[1]);
        }
        return result;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        int tty = streams == ShellStreams::interactive ? open("/dev/tty", O_RDWR) : -1;
        if (tty >= 0) {
            redirect(tty, STDIN_FILENO, STDERR_FILENO);
        } else {
            int null = open("/dev/null", O_RDWR);
            if (null >= 0)
                redirect(null, STDIN_FILENO,
                         streams == ShellStreams::discard ? STDERR_FILENO : STDIN_FILENO);
        }
        if (capture) {
            close(fds[0]);
            redirect(fds[1], STDOUT_FILENO, STDERR_FILENO);
        }
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }

    result.started = true;
    if (capture) {
        close(fds[1]);
        char buf[4096];
        for (;;) {
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n > 0) {
                result.output.append(buf, static_cast<size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
        close(fds[0]);
    }
    result.exitStatus = waitFor(pid);
    return result;
}

std::string shellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::string makeTempFile(const std::string& suffix, const char* stem) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/" + stem + "XXXXXX" + suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return std::string();
    close(fd);
    return std::string(name.data());
}

bool openConsoleWindow() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
    const char* shell = std::getenv("SHELL");
    std::string command = shell && *shell ? shell : "/bin/sh";
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        execl(command.c_str(), command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    waitFor(pid);
    return true;
}

bool atTerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

bool showInPager(const std::string& text) {
    const char* pager = std::getenv("PAGER");
    const std::string command = pager && *pager ? pager : "less";
    std::fflush(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[1]);
        redirect(fds[0], STDIN_FILENO, STDIN_FILENO);
        setenv("LESS", "FRX", 0);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[0]);
    // A reader who quits the pager before the end closes the pipe: the rest is not written,
    // and the broken pipe must not end the program.
    struct sigaction ignore {}, saved {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &saved);
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fds[1], p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    close(fds[1]);
    const int status = waitFor(pid);
    sigaction(SIGPIPE, &saved, nullptr);
    // The shell says 127 when the pager's command was not found.
    return status != 127 && status != -1;
}

std::string currentDirectory() {
    std::vector<char> buf(PATH_MAX + 1);
    if (!getcwd(buf.data(), buf.size())) return std::string();
    return std::string(buf.data());
}

std::int64_t processId() { return static_cast<std::int64_t>(::getpid()); }

int processorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

std::int64_t openFileLimit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return -1;
    return static_cast<std::int64_t>(files.rlim_cur);
}

}  // namespace platform
