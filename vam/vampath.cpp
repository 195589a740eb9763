/*
 * Converts Vam file names to '/' separators, and writes whole files through
 * platform::ReplacingFile, so a failed write leaves the previous file in place.
 */
#include "vam/vampath.h"

#include <cstdio>
#include <filesystem>

#include "platform/files.h"

std::string vampath(const char* name) {
    std::string path(name ? name : "");
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

bool replacefile(const std::string& path, const std::string& bytes) {
    platform::ReplacingFile out(path);
    std::FILE* f = out.open("wb");
    if (!f) return false;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        out.abandon();
        return false;
    }
    return out.commit();
}
