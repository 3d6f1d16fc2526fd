/*
 * Replaces the global plain and nothrow allocation operators so each one goes to malloc and adds
 * one to a running total, and also to a second tally while a counting window is open.
 * startCountingAllocations zeroes that tally and opens the window; stopCountingAllocations closes
 * it and returns the tally. Allocations from any thread count.
 */
#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// GCC takes the replaced operators for a mismatched pair; they are matched by design.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gCounted{0};
std::atomic<long> gTotal{0};

void* countedAllocation(std::size_t size) {
    // Relaxed: the counts are read after the counted code has run.
    gTotal.fetch_add(1, std::memory_order_relaxed);
    if (gCounting.load(std::memory_order_relaxed)) gCounted.fetch_add(1, std::memory_order_relaxed);
    // A zero-size request asks malloc for one byte, so the throwing operator new does not turn a
    // null from malloc(0) into bad_alloc.
    return std::malloc(size ? size : 1);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = countedAllocation(size)) return p;
    throw std::bad_alloc();
}
// The array form goes through the scalar operator, so it is counted once and throws the same way.
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return countedAllocation(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return countedAllocation(size); }
// Each delete form frees what malloc gave, and freeing is never counted.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace plug::testing_support {

void startCountingAllocations() {
    // The tally is zeroed before the flag is raised, so the reset cannot wipe out an allocation
    // made inside the new window.
    gCounted.store(0, std::memory_order_relaxed);
    gCounting.store(true, std::memory_order_seq_cst);
}

long stopCountingAllocations() {
    gCounting.store(false, std::memory_order_seq_cst);
    return gCounted.load(std::memory_order_relaxed);
}

long allocationCount() { return gTotal.load(std::memory_order_relaxed); }

}  // namespace plug::testing_support
