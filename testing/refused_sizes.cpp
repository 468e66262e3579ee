#include "testing/refused_sizes.h"

#include <cstdlib>
#include <new>

namespace {

thread_local long g_refusalCountdown = 0;
thread_local std::size_t g_refusedSize = 0;
// RefuseRequests: counting, the request to refuse (0: none), and whether every one after it is.
thread_local bool g_counting = false, g_fromThereOn = false, g_letThrough = false;
thread_local long g_requests = 0, g_refuseAt = 0;

}  // namespace

RefuseRequestsOfSize::RefuseRequestsOfSize(std::size_t bytes, long nth) {
    g_refusedSize = bytes;
    g_refusalCountdown = nth;
}

RefuseRequestsOfSize::~RefuseRequestsOfSize() { g_refusalCountdown = 0; }

RefuseRequests::RefuseRequests(long n, bool fromThereOn) {
    g_requests = 0;
    g_refuseAt = n;
    g_fromThereOn = fromThereOn;
    g_counting = true;
}

RefuseRequests::~RefuseRequests() {
    g_counting = false;
}

long RefuseRequests::Requests() const {
    return g_requests;
}

LetRequestsThrough::LetRequestsThrough() : before_(g_letThrough) {
    g_letThrough = true;
}

LetRequestsThrough::~LetRequestsThrough() {
    g_letThrough = before_;
}

// The program's own new, with the refusals above; what it hands out is the C library's, as
// the standard library's delete expects.
void* operator new(std::size_t bytes) {
    if (g_refusalCountdown > 0 && bytes == g_refusedSize && --g_refusalCountdown == 0) throw std::bad_alloc();
    if (g_counting && !g_letThrough) {
        const long n = ++g_requests;
        if (g_refuseAt > 0 && (n == g_refuseAt || (g_fromThereOn && n > g_refuseAt))) throw std::bad_alloc();
    }
    if (void* p = std::malloc(bytes ? bytes : 1)) return p;
    throw std::bad_alloc();
}

// Its delete, the C library's free, so a checker of matching pairs (AddressSanitizer) sees
// the pair it expects.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return operator new(bytes);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    return operator new(bytes, std::nothrow);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
