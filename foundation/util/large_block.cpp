#include "foundation/util/large_block.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

#if defined(__linux__)
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kMappedFrom = std::size_t{256} << 10;

bool Mapped(std::size_t bytes) { return bytes >= kMappedFrom && bytes <= SIZE_MAX - 2 * kHugePage; }
#endif

}  // namespace

std::size_t LargeBlockRoom(std::size_t bytes) {
#if defined(__linux__)
    if (Mapped(bytes)) return (bytes + kHugePage - 1) / kHugePage * kHugePage;
#endif
    return bytes;
}

LargeBlock AllocLargeBlock(std::size_t bytes) {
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

void FreeLargeBlock(const LargeBlock& block) {
    if (!block.data) return;
#if defined(__linux__)
    if (Mapped(block.bytes)) {
        munmap(block.data, LargeBlockRoom(block.bytes));
        return;
    }
#endif
    ::operator delete(block.data);
}
