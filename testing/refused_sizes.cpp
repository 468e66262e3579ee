#include "testing/refused_sizes.h"

#include <cstdlib>
#include <new>

namespace {

thread_local long g_refusalCountdown = 0;
thread_local std::size_t g_refusedSize = 0;

}  // namespace

RefuseRequestsOfSize::RefuseRequestsOfSize(std::size_t bytes, long nth) {
    g_refusedSize = bytes;
    g_refusalCountdown = nth;
}

RefuseRequestsOfSize::~RefuseRequestsOfSize() { g_refusalCountdown = 0; }

// The program's own new, with the refusals above; what it hands out is the C library's, as
// the standard library's delete expects.
void* operator new(std::size_t bytes) {
    if (g_refusalCountdown > 0 && bytes == g_refusedSize && --g_refusalCountdown == 0) throw std::bad_alloc();
    if (void* p = std::malloc(bytes ? bytes : 1)) return p;
    throw std::bad_alloc();
}
