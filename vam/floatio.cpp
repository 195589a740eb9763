/*
 * Moves runs of 4-byte floats between caller memory and a file at a byte offset, and reads a
 * file's leading header and tables in one piece. On little-endian hosts the floats pass straight
 * through platform::readAt or writeAt. On other hosts each value goes through a byte buffer
 * converted by the bytes helpers. readleading reads the fixed header first, lets the caller's
 * extent callback size the whole leading block from it, then rereads that block from offset zero.
 */
#include "vam/floatio.h"

#include <bit>
#include <vector>

#include "core/bytes.h"
#include "platform/files.h"

bool readfloatsat(std::FILE* f, long long pos, float* out, long n) {
    // A count of zero or less succeeds without touching the file.
    if (n <= 0) return true;
    const std::size_t size = static_cast<std::size_t>(n) * 4;
    if constexpr (std::endian::native == std::endian::little) {
        return platform::readAt(f, pos, reinterpret_cast<std::uint8_t*>(out), size);
    } else {
        // The bytes are staged here and converted one value at a time, because the host's float
        // layout is not the file's.
        std::vector<std::uint8_t> raw(size);
        if (!platform::readAt(f, pos, raw.data(), raw.size())) return false;
        for (long k = 0; k < n; ++k) out[k] = bytes::getF32(raw.data() + 4 * k);
        return true;
    }
}

bool writefloatsat(std::FILE* f, long long pos, const float* values, long n) {
    if (n <= 0) return true;
    const std::size_t size = static_cast<std::size_t>(n) * 4;
    if constexpr (std::endian::native == std::endian::little) {
        return platform::writeAt(f, pos, reinterpret_cast<const std::uint8_t*>(values), size, false);
    } else {
        std::vector<std::uint8_t> raw(size);
        for (long k = 0; k < n; ++k) bytes::putF32(raw.data() + 4 * k, values[k]);
        return platform::writeAt(f, pos, raw.data(), raw.size(), false);
    }
}

LeadingRead readleading(std::FILE* f, std::size_t fixedSize,
                        const std::function<long long(const std::uint8_t* header)>& extent,
                        platform::TableVector<std::uint8_t>& out, long long& fileSize) {
    fileSize = platform::fileSize(f);
    out.resize(fixedSize);
    if (fileSize < static_cast<long long>(fixedSize) || !platform::readAt(f, 0, out.data(), fixedSize))
        return LeadingRead::shortHeader;
    // Example: with a 16-byte header whose extent gives 400 in a 1000-byte file, out ends up
    // holding bytes 0 to 399, header included. An extent below fixedSize shrinks out.
    const long long end = extent(out.data());
    if (end < 0) return LeadingRead::badCounts;
    if (end > fileSize) return LeadingRead::pastEnd;
    out.resize(static_cast<std::size_t>(end));
    if (!platform::readAt(f, 0, out.data(), out.size())) return LeadingRead::unreadable;
    return LeadingRead::read;
}
