// The framework driver tests' own operator new and delete, over malloc, with
// the failing allocation of alloc_seam.h.
#include "alloc_seam.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> g_failNext{false};
}

void TestFailNextAllocation(bool arm) { g_failNext = arm; }

void *operator new(size_t size)
{
    if (g_failNext.exchange(false))
        throw std::bad_alloc();
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
