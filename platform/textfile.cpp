#include "platform/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

std::size_t readLinePiece(std::FILE* f, char* out, std::size_t max, bool& nul) {
    nul = false;
    std::size_t n = 0;
    int c = 0;
    while (n < max && (c = std::getc(f)) != EOF) {
        if (c == 0) {
            nul = true;
            break;
        }
        out[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    return n;
}

OpenedFile openRegularFile(const std::string& path, std::FILE*& out, FileFacts& facts, bool quiet) {
    out = nullptr;
    facts = FileFacts();
    if (!quiet) noteUnfinishedSave(path);
    // Without waiting: a pipe opened to read would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return OpenedFile::missing;
        // The name is there but cannot be opened (permission, a socket, a loop of links).
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            facts.kind = S_ISDIR(st.st_mode) ? PathKind::directory : PathKind::other;
            return OpenedFile::notRegular;
        }
        return OpenedFile::failed;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return OpenedFile::failed;
    }
    facts.size = static_cast<std::int64_t>(st.st_size);
    facts.device = static_cast<std::uint64_t>(st.st_dev);
    facts.number = static_cast<std::uint64_t>(st.st_ino);
    if (!S_ISREG(st.st_mode)) {
        facts.kind = S_ISDIR(st.st_mode) ? PathKind::directory : PathKind::other;
        ::close(fd);
        return OpenedFile::notRegular;
    }
    facts.kind = PathKind::file;
    // A regular file never waits: reading goes on as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    out = ::fdopen(fd, "rb");
    if (!out) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return OpenedFile::failed;
    }
    return OpenedFile::opened;
}

BoundedLines::BoundedLines(std::FILE* f, std::size_t maxLine, std::int64_t maxBytes)
    : f_(f), maxLine_(maxLine), maxBytes_(maxBytes) {}

bool BoundedLines::next(std::string& line) {
    if (stop_ != Stop::none) return false;
    line.clear();
    ++line_;
    char piece[4096];
    bool ended = false;
    while (!ended) {
        bool nul = false;
        const std::size_t n = readLinePiece(f_, piece, sizeof piece, nul);
        read_ += static_cast<std::int64_t>(n) + (nul ? 1 : 0);
        if (read_ > maxBytes_) {
            stop_ = Stop::tooLarge;
            return false;
        }
        if (nul) {
            stop_ = Stop::nulByte;
            return false;
        }
        if (n == 0) {
            if (std::ferror(f_)) {
                stop_ = Stop::readError;
                return false;
            }
            if (line.empty()) {
                // the end of the file, after the last line end
                --line_;
                stop_ = Stop::end;
                return false;
            }
            break;  // a last line without a line end
        }
        ended = piece[n - 1] == '\n';
        line.append(piece, ended ? n - 1 : n);
        if (line.size() > maxLine_ + 1) {
            // (one byte more may be the carriage return of the line's end)
            stop_ = Stop::longLine;
            return false;
        }
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > maxLine_) {
        stop_ = Stop::longLine;
        return false;
    }
    return true;
}

}  // namespace platform
