// Blocks for the large arrays of records a render scene fills once and walks often. Where
// the system offers it (Linux), a block of 256 KB or more is laid on 2 MB boundaries, whole
// 2 MB pieces of it, and marked for huge pages: one page fault then maps 2 MB instead of
// 4 KB (a first touch of a page is dear, and dearer in a virtual machine) and the walks
// over it miss the address cache less. Elsewhere a block is a plain heap block.
// The system may refuse a block (they are large): every user takes an empty one as memory
// running out, never as the end of the program. SetLargeBlockFaults (pool_faults.h) fails
// them on purpose for the tests; so does KX_LARGE_BLOCK_FAULTS=n in the environment, for
// every request from the n-th on, so that the running program can be shown it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

struct LargeBlock {
    void* data = nullptr;
    std::size_t bytes = 0;  // as asked for
};

// A block of at least `bytes` bytes, its contents undefined; data is null when the system
// has no memory.
LargeBlock AllocLargeBlock(std::size_t bytes);
// The bytes a block asked for with `bytes` holds (it may use them all).
std::size_t LargeBlockRoom(std::size_t bytes);
// Returns a block of AllocLargeBlock; an empty one does nothing.
void FreeLargeBlock(const LargeBlock& block);
// Blocks handed out and not yet returned, over every thread.
long long LargeBlocksInUse();
// Requests that gave an empty block (refused by the system or failed on purpose), over every
// thread, since the program started.
long long RefusedLargeBlocks();

// The allocator of a container of such records (std::bad_alloc when memory runs out).
template <class T>
struct LargeBlockAllocator {
    using value_type = T;
    LargeBlockAllocator() = default;
    template <class U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) {}
    T* allocate(std::size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        void* p = AllocLargeBlock(n * sizeof(T)).data;
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) { FreeLargeBlock({p, n * sizeof(T)}); }
    template <class U>
    bool operator==(const LargeBlockAllocator<U>&) const {
        return true;
    }
    template <class U>
    bool operator!=(const LargeBlockAllocator<U>&) const {
        return false;
    }
};
