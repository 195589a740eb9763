#include "forms/recentfiles.h"

#include <filesystem>

#include "core/printout.h"
#include "platform/files.h"
#include "platform/home.h"
#include "platform/process.h"
#include "forms/form.h"
#include "forms/homefiles.h"
#include "forms/mainform.h"
#include "forms/paths.h"

TFileHistory* recentFiles = nullptr;

namespace {

// Two entries are one file when their paths are equal, or when they differ in letter case
// alone and name one existing file (a file system that ignores letter case). Where the file
// system tells names apart by letter case, so does the list.
bool samefile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    if (!samewords(a, b)) return false;
    platform::FileFacts fa, fb;
    return platform::fileFacts(a, fa) && platform::fileFacts(b, fb) && fa.device == fb.device &&
           fa.number == fb.number;
}

int indexof(const std::vector<std::string>& list, const std::string& path) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (samefile(list[i], path)) return static_cast<int>(i);
    return -1;
}

std::string normalpath(const std::filesystem::path& p) { return p.lexically_normal().string(); }

}  // namespace

std::string recentfilepath(const std::string& path) {
    if (path.empty()) return path;
    std::filesystem::path p(nativepath(path));
    if (p.is_relative()) p = std::filesystem::path(platform::currentDirectory()) / p;
    return normalpath(p);
}

std::vector<std::string> parserecentfiles(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out.push_back(line);
        start = end + 1;
    }
    return out;
}

std::vector<std::string> readrecentfiles(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& line : parserecentfiles(text)) {
        const std::filesystem::path p(nativepath(line));
        // A name kept as it was typed: the folder it was typed in is not known.
        if (!p.is_absolute()) continue;
        const std::string full = normalpath(p);
        if (indexof(out, full) < 0) out.push_back(full);
    }
    return out;
}

std::string shortenedpath(const std::string& path, std::size_t width) {
    if (path.size() <= width) return path;
    const std::size_t last = path.rfind('/');
    if (last == std::string::npos) return path;
    // The root and the first folder ("/home"), "...", then the folders nearest the name that
    // fit, and the name.
    const std::size_t firstEnd = path.find('/', 1);
    const std::string head = firstEnd != std::string::npos && firstEnd < last ? path.substr(0, firstEnd) : "";
    const std::string gap = head.empty() ? "..." : "/...";
    std::size_t tail = last;
    while (tail > 0) {
        const std::size_t before = path.rfind('/', tail - 1);
        if (before == std::string::npos || head.size() + gap.size() + (path.size() - before) > width) break;
        tail = before;
    }
    const std::string shown = head + gap + path.substr(tail);
    // Too long even so: the name alone after "...".
    return shown.size() <= width ? shown : "..." + path.substr(last);
}

TFileHistory::TFileHistory(int maxEntries_, std::string fileName_)
    : maxEntries(maxEntries_), fileName(std::move(fileName_)) {
    // Read as it is checked: a refused list keeps the paths read before the fault.
    std::string text;
    const HomeFileRead read = readhomefile(fileName, [&](const std::string& line) {
        text += line;
        text += '\n';
    });
    refused = read == HomeFileRead::refused;
    entries = readrecentfiles(text);
    rebuildMenu();
}

TFileHistory::~TFileHistory() {
    // The path given last is not lost: it goes to the top, as addFile("") puts it.
    addFile("");
    if (refused) homefilenotwritten("the recent-files list is", fileName);
    else if (!save()) pausebox("Could not save history file", "Error");
}

void TFileHistory::addFile(const std::string& given) {
    const std::string path = recentfilepath(given);
    if (path.empty()) {
        int i = indexof(entries, currentPath);
        if (i >= 0) entries.erase(entries.begin() + i);
    }
    if (!currentPath.empty() && indexof(entries, currentPath) < 0)
        entries.insert(entries.begin(), currentPath);
    if (!path.empty()) {
        int first = indexof(entries, path);
        if (first >= 0) {
            std::vector<std::string> rest(entries.begin() + first + 1, entries.end());
            int second = indexof(rest, path);
            if (second >= 0) entries.erase(entries.begin() + first + 1 + second);
        }
    }
    currentPath = path;
    rebuildMenu();
}

void TFileHistory::rebuildMenu() {
    if (static_cast<int>(entries.size()) > maxEntries) entries.resize(static_cast<std::size_t>(maxEntries));
}

void TFileHistory::itemClick(int n) {
    if (n < 0 || n >= static_cast<int>(entries.size())) return;
    const std::string path = entries[static_cast<std::size_t>(n)];
    Main.openEditorFile(path);
}

std::vector<std::string> TFileHistory::captions() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < entries.size(); ++i) out.push_back("&" + std::to_string(i + 1) + " " + entries[i]);
    return out;
}

bool TFileHistory::save() const {
    if (!platform::makeProgramHome() && fileName.rfind(platform::programHome(), 0) == 0) return false;
    platform::ReplacingFile file(fileName);
    std::FILE* f = file.open("wb");
    if (!f) return false;
    // Written byte for byte, one path a line.
    for (const std::string& e : entries) {
        const std::string line = e + "\n";
        if (std::fwrite(line.data(), 1, line.size(), f) != line.size()) return false;
    }
    return file.commit();
}

void openrecentfiles() {
    delete recentFiles;
    recentFiles = new TFileHistory(9, platform::homeFile("file_history.dat"));
}

void closerecentfiles() {
    delete recentFiles;
    recentFiles = nullptr;
}
