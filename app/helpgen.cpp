// jexhelpgen SOURCE OUTPUT: makes the help pages in OUTPUT from the folder SOURCE (docs/help):
// every page there as it stands, and the command reference (source/referencemanual.html)
// written from the table SOURCE/reference.txt. Every word of the table is looked up the way
// the program takes it, so a word that leads nowhere stops the build with its line.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "shell/help_reference.h"

namespace fs = std::filesystem;

namespace {

bool readfile(const fs::path& p, std::string& text) {
    std::FILE* in = platform::openOwnFile(p.string(), "rb");  // (the program's own help sources)
    if (!in) return false;
    const bool read = platform::readRest(in, text);
    std::fclose(in);
    return read;
}

// Written beside its name and renamed over it, so that a stopped build leaves no half page.
bool writefile(const fs::path& p, const std::string& text) {
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    const fs::path part = p.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) return false;
    }
    fs::rename(part, p, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: jexhelpgen SOURCE OUTPUT\n");
        return 2;
    }
    const fs::path source = argv[1], output = argv[2];
    std::string table;
    if (!readfile(source / "reference.txt", table)) {
        std::fprintf(stderr, "jexhelpgen: cannot read %s\n", (source / "reference.txt").c_str());
        return 1;
    }
    helpref::Table parsed;
    std::string error;
    if (!helpref::parsetable(table, parsed, error)) {
        std::fprintf(stderr, "%s:%s\n", (source / "reference.txt").c_str(), error.c_str());
        return 1;
    }
    std::string html;
    if (!helpref::referencehtml(parsed, html, error)) {
        std::fprintf(stderr, "%s: %s\n", (source / "reference.txt").c_str(), error.c_str());
        return 1;
    }
    std::error_code ec;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(source, ec)) {
        if (!e.is_regular_file()) continue;
        const fs::path rel = fs::relative(e.path(), source);
        if (rel == "reference.txt") continue;
        std::string text;
        if (!readfile(e.path(), text) || !writefile(output / rel, text)) {
            std::fprintf(stderr, "jexhelpgen: cannot copy %s\n", e.path().c_str());
            return 1;
        }
    }
    if (ec || !writefile(output / "source" / "referencemanual.html", html)) {
        std::fprintf(stderr, "jexhelpgen: cannot write the pages in %s\n", output.c_str());
        return 1;
    }
    return 0;
}
