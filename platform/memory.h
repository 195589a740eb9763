// Memory for large tables. A table touched for the first time costs the system one fault per
// small (4 KB) page, which on some machines takes far longer than filling the page; a table of
// many megabytes asks for large (2 MB) pages instead, where the system gives them.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace platform {

// Asks that the whole large pages inside [p, p + n) be backed by large pages, before they
// are touched. Harmless (nothing done) for small ranges and where the system has none.
void preferLargePages(void* p, std::size_t n);

// A table of floats for work that outlives many uses: its storage starts on a large-page
// boundary when it is large, and is not filled (the first use writes it).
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

}  // namespace platform
