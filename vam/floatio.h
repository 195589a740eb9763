// Runs of little-endian single-precision floats read from and written to a file at a byte
// position, in one system call each (through the platform layer); and the leading part of a
// bank or packed-matrix file, whose fixed header gives its length.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/memory.h"

bool readfloatsat(std::FILE* f, long long pos, float* out, long n);
bool writefloatsat(std::FILE* f, long long pos, const float* values, long n);

// The header and tables at the start of a file, read whole: the first `fixedSize` bytes
// (the fixed header), then as many bytes from the start as `extent` reckons from them (-1
// when the header's counts are impossible). `fileSize` is the file's length in every case.
enum class LeadingRead { read, shortHeader, badCounts, pastEnd, unreadable };
LeadingRead readleading(std::FILE* f, std::size_t fixedSize,
                        const std::function<long long(const std::uint8_t* header)>& extent,
                        platform::TableVector<std::uint8_t>& out, long long& fileSize);
