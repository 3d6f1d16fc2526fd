/*
 * Replaces the global operator new and delete so that heap allocations can be counted between a
 * start and a stop call. Every new form checks one shared flag and bumps one counter; every delete
 * frees with std::free, matching the std::malloc each new uses.
 */
#include "tests/overdrive/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> gCounting{false};
std::atomic<int> gAllocations{0};
}  // namespace

void* operator new(std::size_t size) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    // A zero-byte request asks malloc for one byte, so a null return always means failure.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Forwards to the plain form, so each array allocation counts exactly once.
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace plug {
namespace testing_support {

void startCountingAllocations() {
    // Resets before switching on, so the count starts from zero.
    gAllocations.store(0, std::memory_order_relaxed);
    gCounting.store(true, std::memory_order_seq_cst);
}

int stopCountingAllocations() {
    // Switches off before reading the count.
    gCounting.store(false, std::memory_order_seq_cst);
    return gAllocations.load(std::memory_order_relaxed);
}

}  // namespace testing_support
}  // namespace plug
