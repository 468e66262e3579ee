#include "foundation/util/large_block.h"

#include <atomic>
#include <cstdlib>

#include "foundation/util/pool_faults.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

#if defined(__linux__)
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kMappedFrom = std::size_t{256} << 10;

bool Mapped(std::size_t bytes) { return bytes >= kMappedFrom && bytes <= SIZE_MAX - 2 * kHugePage; }
#endif

std::atomic<long long> g_inUse{0};
std::atomic<long long> g_refused{0};

// The failures on purpose, set first from the environment: KX_LARGE_BLOCK_FAULTS=n fails
// every request from the n-th on.
FaultPlan& Faults() {
    static FaultPlan plan;
    static const bool fromEnvironment = [] {
        if (const char* text = std::getenv("KX_LARGE_BLOCK_FAULTS"))
            if (const long long n = std::atoll(text); n > 0) plan.Set(PoolFaultMode::kFromNth, n, 0);
        return true;
    }();
    (void)fromEnvironment;
    return plan;
}

LargeBlock Refused() {
    ++g_refused;
    return {};
}

// A block of the system's, or an empty one when it has none.
LargeBlock SystemBlock(std::size_t bytes) {
#if defined(__linux__)
    if (Mapped(bytes)) {
        // Whole huge pages of its own, and one more, so that a 2 MB boundary lies within;
        // the rest is given back.
        const std::size_t size = LargeBlockRoom(bytes);
        void* p = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return {};
        const auto start = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t at = (start + kHugePage - 1) & ~(kHugePage - 1);
        if (at > start) munmap(p, at - start);
        if (const std::size_t tail = start + size + kHugePage - (at + size))
            munmap(reinterpret_cast<void*>(at + size), tail);
        // Only a hint: without huge pages the block is mapped a page at a time as it is touched.
        madvise(reinterpret_cast<void*>(at), size, MADV_HUGEPAGE);
        return {reinterpret_cast<void*>(at), bytes};
    }
#endif
    void* p = ::operator new(bytes, std::nothrow);
    return {p, p ? bytes : 0};
}

}  // namespace

void SetLargeBlockFaults(PoolFaultMode mode, long long n, unsigned seed) { Faults().Set(mode, n, seed); }
long long CountedLargeBlockRequests() { return Faults().Counted(); }
long long LargeBlocksFailedOnPurpose() { return Faults().Failed(); }
long long LargeBlocksInUse() { return g_inUse; }
long long RefusedLargeBlocks() { return g_refused; }

std::size_t LargeBlockRoom(std::size_t bytes) {
#if defined(__linux__)
    if (Mapped(bytes)) return (bytes + kHugePage - 1) / kHugePage * kHugePage;
#endif
    return bytes;
}

LargeBlock AllocLargeBlock(std::size_t bytes) {
    if (Faults().Fails()) return Refused();
    const LargeBlock block = SystemBlock(bytes);
    if (!block.data) return Refused();
    ++g_inUse;
    return block;
}

void FreeLargeBlock(const LargeBlock& block) {
    if (!block.data) return;
    --g_inUse;
#if defined(__linux__)
    if (Mapped(block.bytes)) {
        munmap(block.data, LargeBlockRoom(block.bytes));
        return;
    }
#endif
    ::operator delete(block.data);
}
