#include "platform/home.h"

#include "platform/files.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

std::string environment(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

}  // namespace

std::string programHome() {
    std::string home = environment("JEX_HOME");
    if (!home.empty()) return home;
    std::string config = environment("XDG_CONFIG_HOME");
    if (config.empty()) {
        std::string user = environment("HOME");
        config = (user.empty() ? std::string(".") : user) + "/.config";
    }
    return config + "/jex7";
}

void fixProgramHome() {
    const std::string home = programHome();
    if (home.empty() || home[0] == '/') return;
    const std::string full = absolutePath(home);
    if (full != home) ::setenv("JEX_HOME", full.c_str(), 1);
}

bool makeProgramHome() {
    std::error_code ec;
    std::filesystem::create_directories(programHome(), ec);
    return directoryExists(programHome());
}

std::string homeFile(const std::string& name) { return programHome() + "/" + name; }

std::string executableDirectory() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    return exe.parent_path().string();
}

std::string helpPagesBesideProgram(const std::string& exeDir) { return exeDir + "/help/index.html"; }

std::string helpPagesUnderPrefix(const std::string& exeDir) {
    std::filesystem::path p = std::filesystem::path(exeDir) / JEX_HELP_FROM_BINDIR / "index.html";
    return p.lexically_normal().string();
}

std::string helpFilePath() {
    const std::string found = executableDirectory();
    const std::string exeDir = found.empty() ? std::string(".") : found;
    const std::string beside = helpPagesBesideProgram(exeDir);
    if (fileExists(beside)) return beside;
    return helpPagesUnderPrefix(exeDir);
}

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool directoryExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool mayWriteFile(const std::string& path) { return mayWriteFile(Folder(), path); }

std::string accountName() {
    const uid_t uid = ::getuid();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(static_cast<std::size_t>(size > 0 ? size : 16384), '\0');
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
        *found->pw_name)
        return found->pw_name;
    for (const char* name : {"LOGNAME", "USER"}) {
        const std::string login = environment(name);
        if (!login.empty()) return login;
    }
    return std::to_string(uid);
}

std::int64_t freeSpace(const std::string& path) {
    std::string fixed = environment("JEX_FREE_SPACE_MB");
    if (!fixed.empty()) return std::strtoll(fixed.c_str(), nullptr, 10) * 1048576;
    struct statvfs fs;
    if (::statvfs(path.c_str(), &fs) != 0) return -1;
    return static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
}

}  // namespace platform
