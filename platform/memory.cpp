#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace platform {

namespace {
constexpr std::size_t largePage = std::size_t(2) << 20;
}

void preferLargePages(void* p, std::size_t n) {
#ifdef MADV_HUGEPAGE
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (begin + largePage - 1) & ~(largePage - 1);
    const std::uintptr_t last = (begin + n) & ~(largePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

void FloatTable::Free::operator()(float* p) const { freeTable(p); }

void FloatTable::reserve(std::size_t n) {
    if (n <= capacity_ && data_) return;
    data_.reset();
    capacity_ = 0;
    data_.reset(static_cast<float*>(allocateTable((n == 0 ? 1 : n) * sizeof(float))));
    capacity_ = n;
}

void* allocateTable(std::size_t bytes) {
    void* p = nullptr;
    if (bytes >= largePage / 4) {
        // Whole large pages: a partly covered one could not be backed by a large page.
        const std::size_t whole = (bytes + largePage - 1) / largePage * largePage;
        p = std::aligned_alloc(largePage, whole);
        if (p) preferLargePages(p, whole);
    } else {
        p = std::malloc(bytes == 0 ? 1 : bytes);
    }
    if (!p) throw std::bad_alloc();
    return p;
}

void freeTable(void* p) noexcept { std::free(p); }

void keepfreedmemory() {
#ifdef M_MMAP_THRESHOLD
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

}  // namespace platform
