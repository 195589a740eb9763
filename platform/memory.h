// Memory for large tables. A table touched for the first time costs the system one fault per
// small (4 KB) page, which on some machines takes far longer than filling the page; a table of
// many megabytes asks for large (2 MB) pages instead, where the system gives them.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace platform {

// Asks that the whole large pages inside [p, p + n) be backed by large pages, before they
// are touched. Harmless (nothing done) for small ranges and where the system has none.
void preferLargePages(void* p, std::size_t n);

// A table of floats for work that outlives many uses: its storage comes from allocateTable
// (large pages from 512 KB up), and is not filled (the first use writes it).
class FloatTable {
public:
    FloatTable() = default;
    FloatTable(FloatTable&& o) noexcept : data_(std::move(o.data_)), capacity_(std::exchange(o.capacity_, 0)) {}
    FloatTable& operator=(FloatTable&& o) noexcept {
        data_ = std::move(o.data_);
        capacity_ = std::exchange(o.capacity_, 0);
        return *this;
    }
    // Room for n floats (the old contents go unless the room is already there).
    void reserve(std::size_t n);
    float* data() { return data_.get(); }
    const float* data() const { return data_.get(); }
    std::size_t capacity() const { return capacity_; }

private:
    struct Free {
        void operator()(float* p) const;
    };
    std::unique_ptr<float, Free> data_;
    std::size_t capacity_ = 0;
};

// Storage of at least `bytes` for a table that is touched whole soon after: from 512 KB up it
// starts on a large-page boundary and covers whole large pages, which it asks to be backed by
// large pages (one fault for each 2 MB instead of 512). Released with freeTable.
void* allocateTable(std::size_t bytes);
void freeTable(void* p) noexcept;

// Makes a value at p from the arguments; without any, default-initialized (a number is left
// as the storage holds it): the construct of allocators whose vectors grow unfilled.
template <class U, class... Args>
void constructunfilled(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0)
        ::new (static_cast<void*>(p)) U;
    else
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
}

// An allocator for the vectors of large tables (a period's cells, a balancing table, the old
// bytes of a store): their storage comes from allocateTable. A resize leaves the new room
// unfilled (the table is read or computed into whole); assign and the constructors with a
// value fill it as usual.
template <class T>
struct TableAllocator {
    using value_type = T;
    TableAllocator() noexcept = default;
    template <class U>
    TableAllocator(const TableAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(allocateTable(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t) noexcept { freeTable(p); }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        constructunfilled(p, std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const TableAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using TableVector = std::vector<T, TableAllocator<T>>;

// Keeps memory that the program frees for its next allocations instead of handing it back to
// the operating system at once. A matrix command allocates its tables afresh for every
// period and every command; handed back and asked for again, each of their pages is a page
// fault on first touch (zeroed by the system), which for a 500 x 500 product cost as much as
// the product itself. Blocks up to 32 MB then come from the heap, which keeps up to 256 MB
// free at its top; larger blocks are still mapped and unmapped whole. Called once at start.
void keepfreedmemory();

}  // namespace platform
