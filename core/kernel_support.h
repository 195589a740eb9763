// What the register-tile kernels (float_product, lu_kernels, gauss_jordan) share: a work table
// kept between calls, and a vector of one value in every lane.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/memory.h"

namespace kernels {

// A work table of T kept between calls, so that repeated products and inversions neither
// allocate nor fault in fresh pages; kept only up to keepCount elements (above that, trim()
// gives it back). One of whole large pages and more is laid on large pages
// (platform::allocateTable: one fault for each 2 MB where the system gives them, instead of
// 512); a smaller one is not, as a large page would hold it whole however little of it it
// uses. get() returns null where the memory cannot be had.
template <class T, std::size_t keepCount>
class KeptTable {
public:
    T* get(std::size_t count) {
        if (count > capacity_) {
            release();
            const std::size_t bytes = count * sizeof(T);
            if (bytes >= largeTable) {
                try {
                    data_ = static_cast<T*>(platform::allocateTable(bytes));
                } catch (const std::bad_alloc&) {
                    data_ = nullptr;
                }
            } else {
                data_ = static_cast<T*>(::operator new(bytes, std::align_val_t(64), std::nothrow));
            }
            if (!data_) return nullptr;
            capacity_ = count;
        }
        return data_;
    }
    void trim() {
        if (capacity_ > keepCount) release();
    }
    ~KeptTable() { release(); }

private:
    static constexpr std::size_t largeTable = std::size_t(2) << 20;
    void release() {
        if (data_ && capacity_ * sizeof(T) >= largeTable) platform::freeTable(data_);
        else if (data_) ::operator delete(data_, std::align_val_t(64));
        data_ = nullptr;
        capacity_ = 0;
    }
    T* data_ = nullptr;
    std::size_t capacity_ = 0;
};

// The type of one lane of the vector type V.
template <class V>
using LaneOf = std::remove_cvref_t<decltype(std::declval<const V&>()[0])>;

// A vector of the type of the first argument with every lane a, as a shuffle of one lane, which
// the compiler makes one broadcast load (not 0 + a, which would turn -0 into +0 and cost an
// addition). The type is taken from an argument: named as a template argument inside a
// template, a vector type of a dependent size loses its vector attribute (GCC).
template <class V>
[[gnu::always_inline]] inline V broadcastlike(const V&, LaneOf<V> a) {
    const V v = {a};
    constexpr std::size_t lanes = sizeof(V) / sizeof(LaneOf<V>);
    if constexpr (lanes == 16)
        return __builtin_shufflevector(v, v, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    else if constexpr (lanes == 8)
        return __builtin_shufflevector(v, v, 0, 0, 0, 0, 0, 0, 0, 0);
    else if constexpr (lanes == 4)
        return __builtin_shufflevector(v, v, 0, 0, 0, 0);
    else
        return __builtin_shufflevector(v, v, 0, 0);
}

}  // namespace kernels
