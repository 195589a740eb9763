// File names of the Vam subsystem: written with '\' or '/' as separators, opened with '/'.
#pragma once

#include <string>

// The name with every '\' turned into '/'.
std::string vampath(const char* name);
// Writes the bytes as the whole file `path` through platform::ReplacingFile: beside it under a
// fresh name, then renamed over it with its permissions, its links followed, so that the old
// file stays whole until the new one is complete. False on failure (the old file is then
// untouched and the partial one removed).
bool replacefile(const std::string& path, const std::string& bytes);
