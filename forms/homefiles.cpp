#include "forms/homefiles.h"

#include <cerrno>
#include <cstring>

#include "core/printout.h"
#include "platform/files.h"
#include "platform/textfile.h"

HomeFileRead readhomefile(const std::string& path, const std::function<void(const std::string&)>& line,
                          bool quiet) {
    std::FILE* f = nullptr;
    platform::FileFacts facts;
    std::string why;
    bool partly = false;  // lines were given before the file was refused
    switch (platform::openRegularFile(path, f, facts, quiet)) {
    case platform::OpenedFile::missing: return HomeFileRead::absent;
    case platform::OpenedFile::notRegular:
        why = facts.kind == platform::PathKind::directory ? "is a folder, not a file" : "is not a regular file";
        break;
    case platform::OpenedFile::failed: why = std::string("cannot be read (") + std::strerror(errno) + ")"; break;
    case platform::OpenedFile::opened:
        if (facts.size > homeFileMaxBytes) {
            why = "is larger than 1 MB (" + std::to_string(facts.size) + " bytes)";
            break;
        }
        {
            platform::BoundedLines lines(f, homeFileMaxLine, homeFileMaxBytes);
            std::string text;
            while (lines.next(text)) line(text);
            const std::string at = "line " + std::to_string(lines.lineNumber());
            switch (lines.stop()) {
            case platform::BoundedLines::Stop::end:
            case platform::BoundedLines::Stop::none: break;
            case platform::BoundedLines::Stop::nulByte: why = "is not a text file: " + at + " holds a NUL byte"; break;
            case platform::BoundedLines::Stop::longLine:
                why = "is damaged: " + at + " is longer than 64 KB (" + std::to_string(homeFileMaxLine) + " bytes)";
                break;
            case platform::BoundedLines::Stop::tooLarge:
                why = "is larger than 1 MB (it grew while it was read)";
                break;
            case platform::BoundedLines::Stop::readError:
                why = std::string("cannot be read at ") + at + " (" + std::strerror(errno) + ")";
                break;
            }
            partly = lines.lineNumber() > 1;
        }
        break;
    }
    if (f) std::fclose(f);
    if (why.empty()) return HomeFileRead::read;
    if (!quiet)
        printout("\nWarning:  %s %s: it is %s, and it is not written when the program ends.\n", path.c_str(),
                 why.c_str(), partly ? "read no further" : "not read");
    return HomeFileRead::refused;
}

void homefilenotwritten(const std::string& what, const std::string& path) {
    printout("\nWarning:  %s not written to %s, which was refused when it was read.\n", what.c_str(), path.c_str());
}
