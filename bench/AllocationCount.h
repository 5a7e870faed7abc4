// AllocationCount.h - counts the allocations of the program that includes it (once, in one source of a
// benchmark or test program): the global operator new and delete are replaced by ones that keep the number of calls, the
// bytes live and their peak. Memory the C library allocates directly is not seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

struct AllocationCounts {
    uint64_t calls = 0;
    size_t live = 0;
    size_t peak = 0;
};

inline AllocationCounts g_allocations;

namespace allocation_count {

// Each block carries its size in front, so that delete knows what it gives back.
constexpr size_t kHeader = alignof(std::max_align_t);

inline void* Allocate(size_t size) {
    void* raw = std::malloc(size + kHeader);
    if (!raw) throw std::bad_alloc();
    *static_cast<size_t*>(raw) = size;
    ++g_allocations.calls;
    g_allocations.live += size;
    if (g_allocations.live > g_allocations.peak) g_allocations.peak = g_allocations.live;
    return static_cast<char*>(raw) + kHeader;
}

inline void Release(void* p) {
    if (!p) return;
    void* raw = static_cast<char*>(p) - kHeader;
    g_allocations.live -= *static_cast<size_t*>(raw);
    std::free(raw);
}

}  // namespace allocation_count

void* operator new(size_t size) { return allocation_count::Allocate(size); }
void* operator new[](size_t size) { return allocation_count::Allocate(size); }
void operator delete(void* p) noexcept { allocation_count::Release(p); }
void operator delete[](void* p) noexcept { allocation_count::Release(p); }
void operator delete(void* p, size_t) noexcept { allocation_count::Release(p); }
void operator delete[](void* p, size_t) noexcept { allocation_count::Release(p); }

// Starts counting afresh; the peak is then measured from what is live now.
inline void ResetAllocationCounts() {
    g_allocations.calls = 0;
    g_allocations.peak = g_allocations.live;
}
