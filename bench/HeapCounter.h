#pragma once
// Counts the bytes a benchmark program holds on the C++ heap, now and at its
// peak, by replacing the global operator new and delete. Include it in one
// source of a program only: the replacements are definitions.
//
// Peak resident memory (getrusage) only ever grows and counts what the
// allocator keeps after a free; the heap count can be read before and after a
// step of work and compared with a bare program's in the same run.
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace heapcounter {

inline std::atomic<long long> current{0};
inline std::atomic<long long> peak{0};

inline void added(void* p) {
    if (!p) return;
    const long long now = current += static_cast<long long>(malloc_usable_size(p));
    long long seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}
inline void removed(void* p) {
    if (p) current -= static_cast<long long>(malloc_usable_size(p));
}

// Bytes held now.
inline long long held() { return current.load(); }
// The peak since the last call, which starts a new one from what is held now.
inline long long restartPeak() { return peak.exchange(current.load()); }

inline double mb(long long bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace heapcounter

void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    heapcounter::added(p);
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    void* p = std::malloc(size ? size : 1);
    heapcounter::added(p);
    return p;
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p) noexcept {
    heapcounter::removed(p);
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }
