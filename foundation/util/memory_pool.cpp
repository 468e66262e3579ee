#include "foundation/util/memory_pool.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Under AddressSanitizer the caller bytes of a freed slab block are poisoned, so a use of a
// block after it was freed is reported where it happens.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KX_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KX_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KX_POISON(p, n) ((void)(p), (void)(n))
#define KX_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#include "foundation/util/error_log.h"
#include "foundation/util/guarded_blocks.h"
#include "foundation/util/pool_faults.h"

// ---- Counted blocks ------------------------------------------------------------------

namespace {

// The renderer's threads allocate too: the total is counted atomically, and each thread
// has its own recovery point.
std::atomic<long long> g_countedTotal{0};
std::atomic<long long> g_memoryLimit{kDefaultMemoryLimit};
thread_local int g_recoveryDepth = 0;
std::atomic<bool> g_poolError{false};
std::atomic<void (*)()> g_releaseHook{nullptr};
// Failed requests of this thread, for the readers' check that a load met none, and of all
// threads, for a frame's.
thread_local long long t_failedRequests = 0;
std::atomic<long long> g_failedRequests{0};

// The caller's share of a failed allocation: the exception while a recovery point is armed.
// A size no memory could hold (a count read from a damaged file) is refused without being
// counted as memory running out.
void* GiveUp(bool refused = false) {
    if (!refused) {
        ++t_failedRequests;
        ++g_failedRequests;
    }
    if (g_recoveryDepth > 0) throw OutOfMemory();
    return nullptr;
}

// Failures on purpose (pool_faults.h).
FaultPlan g_poolFaults;

}  // namespace

namespace {
// A thread that reads beside the program's own (KeepRenderMemoryOnThisThread).
thread_local bool t_keepsRenderMemory = false;
}  // namespace

void ReleaseRenderMemory() {
    if (t_keepsRenderMemory) return;
    if (void (*hook)() = g_releaseHook.load()) hook();
}

void KeepRenderMemoryOnThisThread() { t_keepsRenderMemory = true; }

namespace {

// A counted block, zero-filled or as the system gives it (a slab zeroes each block as it
// hands it out, so clearing its whole chunk first would write every byte twice).
void* AllocCountedBlock(std::size_t n, bool cleared) {
    if (n > static_cast<std::size_t>(-1) / 2) return nullptr;
    const std::size_t total = n + kCountedHeaderSize;
    char* block = static_cast<char*>(cleared ? std::calloc(1, total) : std::malloc(total));
    if (!block) return nullptr;
    std::memcpy(block, &total, sizeof total);
    g_countedTotal += static_cast<long long>(total);
    return block + kCountedHeaderSize;
}

// The pools hand whole chunks back as soon as their last block goes. The GNU C library
// would then give the top of its heap back to the kernel, and the next chunks would fault
// their pages in and have them cleared again; the program may hold up to its memory limit
// anyway, so the library keeps that much freed memory. Other C libraries have no such
// setting.
void KeepFreedMemory(long long limit) {
#if defined(__GLIBC__)
    const long long keep = std::min<long long>(std::max<long long>(limit, 128 * 1024), 1LL << 30);
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(keep));
#else
    (void)limit;
#endif
}

[[maybe_unused]] const bool g_keepsFreedMemory = (KeepFreedMemory(kDefaultMemoryLimit), true);

}  // namespace

void* AllocCounted(std::size_t n) { return AllocCountedBlock(n, true); }

void FreeCounted(void* p) {
    if (!p) return;
    char* block = static_cast<char*>(p) - kCountedHeaderSize;
    std::size_t total;
    std::memcpy(&total, block, sizeof total);
    g_countedTotal -= static_cast<long long>(total);
    std::free(block);
}

long long GetCountedTotal() { return g_countedTotal; }

// ---- Limit, recovery point, errors ---------------------------------------------------

void SetMemoryLimit(long long bytes) {
    g_memoryLimit = bytes;
    KeepFreedMemory(bytes);
}
long long GetMemoryLimit() { return g_memoryLimit; }

long long MemoryLimitFromKilobytes(double kilobytes) {
    // -1 is "not set"; a limit of nothing (0 or below) would let nothing be allocated, which
    // no one asks for: it means the default as well.
    if (!(kilobytes > 0)) return kDefaultMemoryLimit;
    if (kilobytes > 9.0e15 / 1024) return static_cast<long long>(9.0e15);
    return static_cast<long long>(kilobytes * 1024.0);
}

MemoryRefusal RefusalBeingHandled() noexcept {
    try {
        throw;
    } catch (const OutOfMemory&) {
        return MemoryRefusal::kPools;
    } catch (const std::bad_alloc&) {
        return MemoryRefusal::kSystem;
    } catch (const std::length_error&) {
        return MemoryRefusal::kSystem;
    } catch (...) {
        return MemoryRefusal::kNone;
    }
}

void ArmOutOfMemoryRecovery() { ++g_recoveryDepth; }
void DisarmOutOfMemoryRecovery() {
    if (g_recoveryDepth > 0) --g_recoveryDepth;
}
bool IsOutOfMemoryRecoveryArmed() { return g_recoveryDepth > 0; }

void SetMemoryReleaseHook(void (*release)()) { g_releaseHook = release; }

long long FailedPoolRequests() { return t_failedRequests; }
long long FailedPoolRequestsAllThreads() { return g_failedRequests; }

void SetPoolFaults(PoolFaultMode mode, long long n, unsigned seed) { g_poolFaults.Set(mode, n, seed); }
long long CountedPoolRequests() { return g_poolFaults.Counted(); }
long long FailedOnPurpose() { return g_poolFaults.Failed(); }

bool PoolErrorOccurred() { return g_poolError; }
void ClearPoolError() { g_poolError = false; }

void LogMemoryTotal() {
    char text[64];
    std::snprintf(text, sizeof text, "TOTAL: %ld", static_cast<long>(g_countedTotal.load()));
    AppendLog(text);
}

// ---- BlockPool -----------------------------------------------------------------------
//
// A chunk is a counted block holding the area of blocks. Each block begins with {u32 size,
// u32 size of the block just below it (0 for the first; unused in a slab)}; the low bit of
// the size marks a free block (kFreeBit). Block sizes are multiples of 16 and blocks start 8
// bytes before a 16-byte boundary, so callers get 16-aligned memory (on 64-bit hosts).
//
// Slabs. A block of up to kSlabLimit bytes comes from a chunk given to its one size. A freed
// one goes on the front of its chunk's free list (its link just after its header) and the
// chunk's count drops: freeing touches the block's own line and the chunk's record, nothing
// of any other block. Each size keeps the list of its slabs that have a block to give (the
// records are linked, not the blocks), so a slab that empties leaves with no walk over its
// blocks. Blocks never handed out are taken by a cursor; a slab's memory comes uncleared
// and every block is zeroed as it is handed out. A freed pointer is checked by arithmetic:
// its offset in the slab is a multiple of the block size, below the cursor, and its header
// says it is in use.
//
// Shared chunks. Larger blocks are carved from chunks of mixed sizes by fit from size-class
// free lists, and a freed block merges with its free neighbours at once. Free blocks hold
// their links and chunk. A block is zeroed when it is handed out; a shared chunk keeps the
// start of its untouched part (the memory above every block it ever handed out), which is
// still as calloc gave it, zero but for the records of free blocks that start there, so a
// block carved there only clears its record.
//
// The chunk records are kept apart from their memory, and the chunk of a freed block is
// found through a hash of address windows: finding it reads neither the chunk's memory nor
// any other chunk's record.

struct BlockPool::FreeBlock {
    std::uint32_t size;  // with kFreeBit
    std::uint32_t below;
    FreeBlock* next;
    FreeBlock* prev;
    Chunk* chunk;
};

namespace {

constexpr std::uint32_t kFreeBit = 1;
constexpr std::size_t kMaxRequest = 0x7fff0000;
constexpr std::size_t kChunkOverhead = 16;  // alignment of the first block
constexpr int kWindowBits = 15;             // address windows of 32768 bytes

struct BlockHeader {
    std::uint32_t size;
    std::uint32_t below;
};

BlockHeader* HeaderAt(char* p) { return reinterpret_cast<BlockHeader*>(p); }
const BlockHeader* HeaderAt(const char* p) { return reinterpret_cast<const BlockHeader*>(p); }
std::size_t SizeOf(const BlockHeader* h) { return h->size & ~kFreeBit; }

// A free slab block's link to the next free block of its slab, just after its header.
// The link is poisoned with the rest of the free block (see KX_POISON): only these reach it.
char* NextFreeInSlab(const char* block) {
    char* link = const_cast<char*>(block) + BlockPool::kHeaderSize;
    char* next;
    KX_UNPOISON(link, sizeof next);
    std::memcpy(&next, link, sizeof next);
    KX_POISON(link, sizeof next);
    return next;
}
void SetNextFreeInSlab(char* block, char* next) {
    char* link = block + BlockPool::kHeaderSize;
    KX_UNPOISON(link, sizeof next);
    std::memcpy(link, &next, sizeof next);
    KX_POISON(link, sizeof next);
}

std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
// Window keys start at 1: 0 marks an empty entry.
std::uintptr_t WindowOf(const void* p) { return (Address(p) >> kWindowBits) + 1; }

}  // namespace

static_assert(sizeof(BlockPool::FreeBlock) <= BlockPool::kMinBlock, "free block record");
static_assert(BlockPool::kHeaderSize + sizeof(char*) <= BlockPool::kMinBlock, "slab link");

void BlockPool::Lock::lock() {
    for (int spins = 0; taken_.exchange(true, std::memory_order_acquire); ++spins) {
        // Another thread holds the pool for a few hundred instructions at most: wait for it
        // without writing the lock's line, and let the holder run when it was preempted.
        while (taken_.load(std::memory_order_relaxed))
            if (++spins > 64) std::this_thread::yield();
    }
}

// ---- The chunk index ----

std::size_t BlockPool::ChunkIndex::Home(std::uintptr_t window) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(window) * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
}

void BlockPool::ChunkIndex::Place(std::uintptr_t window, Chunk* chunk) {
    const std::size_t mask = entries_.size() - 1;
    std::size_t i = Home(window);
    while (entries_[i].window) i = (i + 1) & mask;
    entries_[i] = Entry{window, chunk};
    ++count_;
}

void BlockPool::ChunkIndex::Add(Chunk* chunk) {
    const std::uintptr_t first = WindowOf(chunk->start), last = WindowOf(chunk->end - 1);
    const std::size_t needed = count_ + static_cast<std::size_t>(last - first + 1);
    if (needed * 2 > entries_.size()) {
        // Half full at most, so a probe ends within a few entries.
        std::vector<Entry> old;
        old.swap(entries_);
        int bits = 8;
        while ((std::size_t(1) << bits) < needed * 4) ++bits;
        bits_ = bits;
        entries_.assign(std::size_t(1) << bits_, Entry{0, nullptr});
        count_ = 0;
        for (const Entry& e : old)
            if (e.window) Place(e.window, e.chunk);
    }
    for (std::uintptr_t w = first; w <= last; ++w) Place(w, chunk);
}

void BlockPool::ChunkIndex::Remove(Chunk* chunk) {
    const std::size_t mask = entries_.size() - 1;
    const std::uintptr_t first = WindowOf(chunk->start), last = WindowOf(chunk->end - 1);
    for (std::uintptr_t w = first; w <= last; ++w) {
        std::size_t hole = Home(w);
        while (entries_[hole].window && !(entries_[hole].window == w && entries_[hole].chunk == chunk))
            hole = (hole + 1) & mask;
        if (!entries_[hole].window) continue;  // not there: nothing to take out
        // Entries after the hole that would no longer be reached from their home move back.
        for (std::size_t j = (hole + 1) & mask; entries_[j].window; j = (j + 1) & mask) {
            const std::size_t home = Home(entries_[j].window);
            if (((j - home) & mask) >= ((j - hole) & mask)) {
                entries_[hole] = entries_[j];
                hole = j;
            }
        }
        entries_[hole] = Entry{0, nullptr};
        --count_;
    }
}

BlockPool::Chunk* BlockPool::ChunkIndex::Find(const void* p) const {
    if (entries_.empty()) return nullptr;
    const std::size_t mask = entries_.size() - 1;
    const std::uintptr_t window = WindowOf(p), address = Address(p);
    for (std::size_t i = Home(window); entries_[i].window; i = (i + 1) & mask) {
        if (entries_[i].window != window) continue;
        Chunk* chunk = entries_[i].chunk;
        if (address >= Address(chunk->start) && address < Address(chunk->end)) return chunk;
    }
    return nullptr;
}

bool BlockPool::ChunkIndex::Holds(const Chunk* chunk) const {
    const std::uintptr_t first = WindowOf(chunk->start), last = WindowOf(chunk->end - 1);
    std::size_t found = 0;
    const std::size_t mask = entries_.size() - 1;
    for (std::uintptr_t w = first; w <= last && !entries_.empty(); ++w)
        for (std::size_t i = Home(w); entries_[i].window; i = (i + 1) & mask)
            if (entries_[i].window == w && entries_[i].chunk == chunk) {
                ++found;
                break;
            }
    return found == static_cast<std::size_t>(last - first + 1);
}

std::size_t BlockPool::ChunkIndex::Count() const { return count_; }

void BlockPool::ChunkIndex::Clear() {
    entries_.clear();
    count_ = 0;
    bits_ = 0;
}

// ---- The pool ----

BlockPool::BlockPool() = default;

BlockPool::~BlockPool() { FreeAll(); }

std::size_t BlockPool::BlockSizeFor(std::size_t size) {
    std::size_t block = (size + kHeaderSize + kGranule - 1) / kGranule * kGranule;
    return block < kMinBlock ? kMinBlock : block;
}

std::size_t BlockPool::ChunkSizeFor(std::size_t blockSize) {
    return std::max(kChunkSize, blockSize + kChunkOverhead);
}

int BlockPool::BinOf(std::size_t blockSize) {
    std::size_t units = blockSize / kGranule;
    if (units < 64) return static_cast<int>(units);
    // Classes by powers of two above: the highest bit, in one instruction.
    const int log = 63 - __builtin_clzll(static_cast<unsigned long long>(units));
    return 64 + (log - 6);
}

void BlockPool::Link(FreeBlock* block) {
    int bin = BinOf(block->size & ~kFreeBit);
    block->prev = nullptr;
    block->next = bins_[bin];
    if (block->next) block->next->prev = block;
    bins_[bin] = block;
    binMask_[bin / 64] |= std::uint64_t(1) << (bin % 64);
}

void BlockPool::Unlink(FreeBlock* block) {
    int bin = BinOf(block->size & ~kFreeBit);
    if (block->prev)
        block->prev->next = block->next;
    else
        bins_[bin] = block->next;
    if (block->next) block->next->prev = block->prev;
    if (!bins_[bin]) binMask_[bin / 64] &= ~(std::uint64_t(1) << (bin % 64));
    block->next = block->prev = nullptr;
}

void BlockPool::Open(Chunk* slab) {
    Chunk*& head = open_[SlabClassOf(slab->blockSize)];
    slab->prevOpen = nullptr;
    slab->nextOpen = head;
    if (head) head->prevOpen = slab;
    head = slab;
}

void BlockPool::Close(Chunk* slab) {
    if (slab->prevOpen)
        slab->prevOpen->nextOpen = slab->nextOpen;
    else
        open_[SlabClassOf(slab->blockSize)] = slab->nextOpen;
    if (slab->nextOpen) slab->nextOpen->prevOpen = slab->prevOpen;
    slab->nextOpen = slab->prevOpen = nullptr;
}

BlockPool::FreeBlock* BlockPool::TakeFit(std::size_t blockSize) {
    int bin = BinOf(blockSize);
    if (bins_[bin]) {
        if (bin < 64) return bins_[bin];  // exact size class: any block fits
        for (FreeBlock* b = bins_[bin]; b; b = b->next)
            if ((b->size & ~kFreeBit) >= blockSize) return b;
    }
    // The smallest larger class: every block in it fits.
    for (int word = (bin + 1) / 64; word < 2; ++word) {
        std::uint64_t mask = binMask_[word];
        if (word == (bin + 1) / 64) mask &= ~std::uint64_t(0) << ((bin + 1) % 64);
        if (mask) return bins_[word * 64 + __builtin_ctzll(mask)];
    }
    return nullptr;
}

// A fit from the shared chunks' free lists, or null.
void* BlockPool::TakeBlock(std::size_t blockSize) {
    FreeBlock* fit = TakeFit(blockSize);
    return fit ? Carve(fit, blockSize) : nullptr;
}

// A block from a slab of that size with one to give, or null.
void* BlockPool::TakeFromSlab(std::size_t blockSize) {
    Chunk* slab = open_[SlabClassOf(blockSize)];
    return slab ? CarveFromSlab(slab) : nullptr;
}

BlockPool::Chunk* BlockPool::NewRecord(char* memory) {
    Chunk* chunk;
    if (spareRecords_.empty()) {
        records_.emplace_back();
        chunk = &records_.back();
    } else {
        chunk = spareRecords_.back();
        spareRecords_.pop_back();
    }
    chunk->memory = memory;
    std::uintptr_t first = Address(memory) + kHeaderSize;
    first = (first + kGranule - 1) / kGranule * kGranule - kHeaderSize;
    chunk->start = reinterpret_cast<char*>(first);
    chunk->untouched = chunk->start;
    chunk->live = live_.size();
    live_.push_back(chunk);
    return chunk;
}

// A new shared chunk of the size a block needs, or null when the system has no memory.
BlockPool::Chunk* BlockPool::NewChunk(std::size_t blockSize) {
    std::size_t bytes = ChunkSizeFor(blockSize);
    char* memory = static_cast<char*>(AllocCounted(bytes));
    if (!memory) return nullptr;
    Chunk* chunk = NewRecord(memory);
    chunk->areaSize = static_cast<std::size_t>(memory + bytes - chunk->start) / kGranule * kGranule;
    chunk->end = chunk->start + chunk->areaSize;
    chunk->freeBytes = chunk->areaSize;
    freeBytes_ += chunk->areaSize;
    index_.Add(chunk);
    FreeBlock* block = reinterpret_cast<FreeBlock*>(chunk->start);
    block->size = static_cast<std::uint32_t>(chunk->areaSize) | kFreeBit;
    block->below = 0;
    block->chunk = chunk;
    Link(block);
    return chunk;
}

// A new slab for blocks of that size, open, or null when the system has no memory.
BlockPool::Chunk* BlockPool::NewSlab(std::size_t blockSize) {
    char* memory = static_cast<char*>(AllocCountedBlock(kChunkSize, false));
    if (!memory) return nullptr;
    Chunk* slab = NewRecord(memory);
    slab->blockSize = blockSize;
    slab->areaSize = static_cast<std::size_t>(memory + kChunkSize - slab->start) / blockSize * blockSize;
    slab->end = slab->start + slab->areaSize;
    slab->freeBytes = slab->areaSize;
    freeBytes_ += slab->areaSize;
    KX_POISON(slab->start, slab->areaSize);  // each block unpoisoned as it is handed out
    index_.Add(slab);
    Open(slab);
    return slab;
}

// A chunk with nothing in use leaves the lists and its memory goes.
void BlockPool::ReleaseChunk(Chunk* chunk) {
    if (chunk->blockSize) {
        Close(chunk);
    } else {
        for (char* p = chunk->start; p < chunk->end; p += SizeOf(HeaderAt(p)))
            if (HeaderAt(p)->size & kFreeBit) Unlink(reinterpret_cast<FreeBlock*>(p));
    }
    index_.Remove(chunk);
    Chunk* moved = live_.back();
    live_[chunk->live] = moved;
    moved->live = chunk->live;
    live_.pop_back();
    freeBytes_ -= chunk->freeBytes;
    KX_UNPOISON(chunk->start, chunk->areaSize);
    FreeCounted(chunk->memory);
    *chunk = Chunk();
    spareRecords_.push_back(chunk);
}

void* BlockPool::Carve(FreeBlock* block, std::size_t blockSize) {
    Chunk* chunk = block->chunk;
    Unlink(block);
    char* start = reinterpret_cast<char*>(block);
    std::size_t size = block->size & ~kFreeBit;
    std::size_t rest = size - blockSize;
    if (rest >= kMinBlock) {
        FreeBlock* tail = reinterpret_cast<FreeBlock*>(start + blockSize);
        tail->size = static_cast<std::uint32_t>(rest) | kFreeBit;
        tail->below = static_cast<std::uint32_t>(blockSize);
        tail->chunk = chunk;
        Link(tail);
        char* after = start + size;
        if (after < chunk->end) HeaderAt(after)->below = static_cast<std::uint32_t>(rest);
    } else {
        blockSize = size;  // a remainder too small to be a block stays with this one
    }
    // Below the untouched part the block may hold what earlier blocks held; in it, only the
    // free block's own record.
    char* blockEnd = start + blockSize;
    char* written = std::max(std::min(blockEnd, chunk->untouched), start + sizeof(FreeBlock));
    std::memset(start + kHeaderSize, 0, static_cast<std::size_t>(written - start) - kHeaderSize);
    if (blockEnd > chunk->untouched) chunk->untouched = blockEnd;
    HeaderAt(start)->size = static_cast<std::uint32_t>(blockSize);
    chunk->freeBytes -= blockSize;
    freeBytes_ -= blockSize;
    ++blocksInUse_;
    return start + kHeaderSize;
}

void* BlockPool::CarveFromSlab(Chunk* slab) {
    const std::size_t blockSize = slab->blockSize;
    char* block = slab->freeList;
    if (block) {
        slab->freeList = NextFreeInSlab(block);
    } else {
        block = slab->untouched;
        slab->untouched += blockSize;
    }
    if (!slab->freeList && slab->untouched == slab->end) Close(slab);  // nothing left to give
    ++slab->used;
    slab->freeBytes -= blockSize;
    freeBytes_ -= blockSize;
    ++blocksInUse_;
    KX_UNPOISON(block, blockSize);
    HeaderAt(block)->size = static_cast<std::uint32_t>(blockSize);
    HeaderAt(block)->below = 0;
    std::memset(block + kHeaderSize, 0, blockSize - kHeaderSize);
    return block + kHeaderSize;
}

void* BlockPool::Alloc(std::size_t size) {
    if (g_poolFaults.Fails()) {
        // As a request past the limit fails: the renderer's scratch memory goes first.
        ReleaseRenderMemory();
        return GiveUp();
    }
    // The checking mode (guarded_blocks.h), within the same limit and total; beyond the
    // limit, or when its area is used up, a block comes the usual way.
    if (GuardedBlocksOn()) {
        const long long bytes = static_cast<long long>(GuardedSizeFor(size));
        if (size <= kMaxRequest && GetCountedTotal() + bytes <= GetMemoryLimit())
            if (void* p = GuardedAlloc(this, size)) {
                g_countedTotal += bytes;
                return p;
            }
    }
    void* p = [&]() -> void* {
    std::unique_lock<Lock> hold(lock_);
    if (size > kMaxRequest) {
        hold.unlock();
        ReleaseRenderMemory();
        return GiveUp(true);
    }
    const std::size_t blockSize = BlockSizeFor(size);
    if (IsSlabSize(blockSize)) {
        if (Chunk* slab = open_[SlabClassOf(blockSize)]) return CarveFromSlab(slab);
    } else if (void* p = TakeBlock(blockSize)) {
        return p;
    }
    return AllocSlow(blockSize, hold);
    }();
#if defined(__SANITIZE_ADDRESS__)
    // Past the bytes asked for, a small block is poisoned up to its end: a read beyond what
    // was asked for is reported where it happens, not met as another block's bytes.
    if (p) {
        std::lock_guard<Lock> hold(lock_);
        const Chunk* chunk = index_.Find(p);
        if (chunk && chunk->blockSize) KX_POISON(static_cast<char*>(p) + size, chunk->blockSize - kHeaderSize - size);
    }
#endif
    return p;
}

// No free block of that size: a new chunk, within the limit, after the renderer's release
// when the limit or the system says no.
void* BlockPool::AllocSlow(std::size_t blockSize, std::unique_lock<Lock>& hold) {
    const bool slab = IsSlabSize(blockSize);
    // After the release: what it freed, and for a small block the free space of the shared
    // chunks too, before a new chunk is asked for.
    auto takeFreed = [&]() -> void* {
        if (slab)
            if (void* p = TakeFromSlab(blockSize)) return p;
        return TakeBlock(blockSize);
    };
    if (GetCountedTotal() + static_cast<long long>(blockSize) > GetMemoryLimit()) {
        // Past the limit no new chunk is made; the renderer's scratch memory goes first
        // (its release may free blocks of this pool, so the pool is not held meanwhile).
        hold.unlock();
        ReleaseRenderMemory();
        hold.lock();
        if (void* p = takeFreed()) return p;
        if (GetCountedTotal() + static_cast<long long>(blockSize) > GetMemoryLimit()) {
            hold.unlock();
            LogMemoryTotal();
            return GiveUp();
        }
    }
    Chunk* chunk = slab ? NewSlab(blockSize) : NewChunk(blockSize);
    if (!chunk) {
        hold.unlock();
        ReleaseRenderMemory();
        hold.lock();
        if (void* p = takeFreed()) return p;
        chunk = slab ? NewSlab(blockSize) : NewChunk(blockSize);
        if (!chunk) {
            hold.unlock();
            return GiveUp();
        }
    }
    return slab ? CarveFromSlab(chunk) : Carve(reinterpret_cast<FreeBlock*>(chunk->start), blockSize);
}

void BlockPool::Free(void* p) {
    if (!p) return;
    if (GuardedBlocksOn() && IsGuarded(p)) {
        const std::size_t bytes = GuardedFree(this, p);
        if (!bytes) g_poolError = true;
        g_countedTotal -= static_cast<long long>(bytes);
        return;
    }
    std::lock_guard<Lock> hold(lock_);
    char* start = static_cast<char*>(p) - kHeaderSize;
    Chunk* chunk = index_.Find(start);
    if (!chunk) {
        g_poolError = true;  // not a block of this pool
        return;
    }
    if (chunk->blockSize)
        FreeInSlab(chunk, start);
    else
        FreeShared(chunk, start);
}

void BlockPool::FreeInSlab(Chunk* slab, char* start) {
    const std::size_t blockSize = slab->blockSize;
    if (static_cast<std::size_t>(start - slab->start) % blockSize != 0 || start >= slab->untouched ||
        HeaderAt(start)->size != blockSize) {
        g_poolError = true;  // into the middle of a block, never handed out, or freed twice
        return;
    }
    const bool wasFull = !slab->freeList && slab->untouched == slab->end;
    HeaderAt(start)->size = static_cast<std::uint32_t>(blockSize) | kFreeBit;
    SetNextFreeInSlab(start, slab->freeList);
    KX_POISON(start + kHeaderSize, blockSize - kHeaderSize);
    slab->freeList = start;
    --slab->used;
    slab->freeBytes += blockSize;
    freeBytes_ += blockSize;
    --blocksInUse_;
    if (wasFull) Open(slab);
    if (slab->used == 0) ReleaseChunk(slab);
}

void BlockPool::FreeShared(Chunk* chunk, char* start) {
    std::size_t size = HeaderAt(start)->size;
    if ((start - chunk->start) % kGranule != 0 || size < kMinBlock || (size & kFreeBit) || size % kGranule != 0 ||
        size > static_cast<std::size_t>(chunk->end - start)) {
        g_poolError = true;  // not a block (or freed twice)
        return;
    }
    std::uint32_t below = HeaderAt(start)->below;
    std::size_t offset = static_cast<std::size_t>(start - chunk->start);
    if (below % kGranule != 0 || below > offset || (below == 0) != (offset == 0) ||
        (below != 0 && SizeOf(HeaderAt(start - below)) != below)) {
        g_poolError = true;  // a pointer into the middle of a block
        return;
    }
    chunk->freeBytes += size;
    freeBytes_ += size;
    --blocksInUse_;
    if (chunk->freeBytes == chunk->areaSize) {
        ReleaseChunk(chunk);
        return;
    }
    // The block merges at once with its free neighbours; it is zeroed when handed out again.
    FreeBlock* lower = below ? reinterpret_cast<FreeBlock*>(start - below) : nullptr;
    if (lower && !(lower->size & kFreeBit)) lower = nullptr;
    char* after = start + size;
    FreeBlock* upper = after < chunk->end ? reinterpret_cast<FreeBlock*>(after) : nullptr;
    if (upper && !(upper->size & kFreeBit)) upper = nullptr;
    if (lower) Unlink(lower);
    if (upper) Unlink(upper);
    std::memset(start, 0, kHeaderSize);
    char* merged = start;
    std::size_t mergedSize = size;
    if (lower) {
        merged = reinterpret_cast<char*>(lower);
        mergedSize += lower->size & ~kFreeBit;
        below = lower->below;
    }
    if (upper) {
        // Its record may lie in the untouched part, which must stay zero but for the records
        // of free blocks that start there.
        mergedSize += upper->size & ~kFreeBit;
        std::memset(static_cast<void*>(upper), 0, sizeof(FreeBlock));
    }
    FreeBlock* block = reinterpret_cast<FreeBlock*>(merged);
    block->size = static_cast<std::uint32_t>(mergedSize) | kFreeBit;
    block->below = below;
    block->chunk = chunk;
    Link(block);
    char* next = merged + mergedSize;
    if (next < chunk->end) HeaderAt(next)->below = static_cast<std::uint32_t>(mergedSize);
}

void BlockPool::FreeAll() {
    if (GuardedBlocksOn()) g_countedTotal -= static_cast<long long>(GuardedFreeAll(this));
    std::lock_guard<Lock> hold(lock_);
    for (Chunk* chunk : live_) {
        KX_UNPOISON(chunk->start, chunk->areaSize);
        FreeCounted(chunk->memory);
    }
    index_.Clear();
    live_.clear();
    records_.clear();
    spareRecords_.clear();
    std::fill(std::begin(bins_), std::end(bins_), nullptr);
    std::fill(std::begin(open_), std::end(open_), nullptr);
    binMask_[0] = binMask_[1] = 0;
    blocksInUse_ = 0;
    freeBytes_ = 0;
}

std::size_t BlockPool::ChunkCount() const {
    std::lock_guard<Lock> hold(lock_);
    return live_.size();
}

std::size_t BlockPool::BlocksInUse() const {
    std::lock_guard<Lock> hold(lock_);
    return blocksInUse_;
}

std::size_t BlockPool::FreeBytes() const {
    std::lock_guard<Lock> hold(lock_);
    return freeBytes_;
}

std::size_t BlockPool::SlabCount(std::size_t blockSize) const {
    std::lock_guard<Lock> hold(lock_);
    std::size_t count = 0;
    for (const Chunk* chunk : live_)
        if (chunk->blockSize && chunk->blockSize == blockSize) ++count;
    return count;
}

std::size_t BlockPool::ListedBlocks() const {
    std::size_t count = 0;
    for (const FreeBlock* head : bins_)
        for (const FreeBlock* b = head; b; b = b->next) ++count;
    return count;
}

std::size_t BlockPool::FreeBlockCount() const {
    std::lock_guard<Lock> hold(lock_);
    std::size_t count = ListedBlocks();
    for (const Chunk* chunk : live_)
        for (const char* b = chunk->blockSize ? chunk->freeList : nullptr; b; b = NextFreeInSlab(b)) ++count;
    return count;
}

std::size_t BlockPool::BlockSizeOf(const void* p) const {
    if (!p) return 0;
    std::lock_guard<Lock> hold(lock_);
    const char* start = static_cast<const char*>(p) - kHeaderSize;
    const Chunk* chunk = index_.Find(start);
    if (!chunk) return 0;
    if (chunk->blockSize &&
        (static_cast<std::size_t>(start - chunk->start) % chunk->blockSize != 0 || start >= chunk->untouched))
        return 0;
    std::uint32_t size = HeaderAt(start)->size;
    return (size & kFreeBit) ? 0 : size;
}

bool BlockPool::CheckSlab(const Chunk* slab, std::size_t& used) const {
    const std::size_t blockSize = slab->blockSize;
    if (!IsSlabSize(blockSize) || blockSize < kMinBlock || blockSize % kGranule) return false;
    if (slab->areaSize % blockSize || slab->end != slab->start + slab->areaSize) return false;
    if (slab->untouched < slab->start || slab->untouched > slab->end) return false;
    const std::size_t carved = static_cast<std::size_t>(slab->untouched - slab->start);
    if (carved % blockSize) return false;
    std::size_t inUse = 0, free = 0;
    for (const char* b = slab->start; b < slab->untouched; b += blockSize) {
        if (HeaderAt(b)->size == blockSize)
            ++inUse;
        else if (HeaderAt(b)->size == (blockSize | kFreeBit))
            ++free;
        else
            return false;
    }
    // Every free block is listed once: the list holds free blocks only and as many as there are.
    std::size_t listed = 0;
    for (const char* b = slab->freeList; b; b = NextFreeInSlab(b)) {
        if (++listed > free || b < slab->start || b >= slab->untouched) return false;
        if (static_cast<std::size_t>(b - slab->start) % blockSize || HeaderAt(b)->size != (blockSize | kFreeBit))
            return false;
    }
    if (listed != free || inUse != slab->used || inUse == 0) return false;
    if (slab->freeBytes != slab->areaSize - inUse * blockSize) return false;
    used += inUse;
    return true;
}

bool BlockPool::CheckShared(const Chunk* chunk, std::size_t& used, std::size_t& freeBlocks) const {
    if (chunk->untouched < chunk->start || chunk->untouched > chunk->end) return false;
    std::size_t usedBytes = 0, previous = 0;
    bool previousFree = false;
    for (const char* p = chunk->start; p < chunk->end;) {
        const BlockHeader* h = HeaderAt(p);
        std::size_t size = SizeOf(h);
        const bool isFree = h->size & kFreeBit;
        if (size < kMinBlock || size % kGranule || h->below != previous) return false;
        if (p + size > chunk->end) return false;
        if (isFree) {
            if (previousFree) return false;  // free neighbours are merged
            const FreeBlock* b = reinterpret_cast<const FreeBlock*>(p);
            if (b->chunk != chunk) return false;
            // The untouched part is zero but for this block's record.
            for (const char* q = std::max(p + sizeof(FreeBlock), static_cast<const char*>(chunk->untouched));
                 q < p + size; ++q)
                if (*q != 0) return false;
            ++freeBlocks;
        } else {
            if (p + size > chunk->untouched) return false;  // handed out, so touched
            usedBytes += size;
            ++used;
        }
        previousFree = isFree;
        previous = size;
        p += size;
    }
    return chunk->areaSize - chunk->freeBytes == usedBytes;
}

bool BlockPool::Check() const {
    std::lock_guard<Lock> hold(lock_);
    std::size_t used = 0, freeBlocks = 0, freeBytes = 0, windows = 0, open = 0;
    std::vector<std::pair<const char*, const char*>> spans;
    for (std::size_t i = 0; i < live_.size(); ++i) {
        const Chunk* chunk = live_[i];
        if (chunk->live != i || !index_.Holds(chunk)) return false;
        if (chunk->blockSize ? !CheckSlab(chunk, used) : !CheckShared(chunk, used, freeBlocks)) return false;
        if (chunk->blockSize && (chunk->freeList || chunk->untouched < chunk->end)) ++open;
        freeBytes += chunk->freeBytes;
        windows += static_cast<std::size_t>(WindowOf(chunk->end - 1) - WindowOf(chunk->start) + 1);
        spans.push_back({chunk->start, chunk->end});
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i - 1].second > spans[i].first) return false;
    if (used != blocksInUse_ || freeBytes != freeBytes_ || windows != index_.Count()) return false;
    // The open lists hold exactly the slabs with a block to give, each under its size.
    std::size_t listedOpen = 0;
    for (int c = 0; c < kSlabClasses; ++c) {
        const Chunk* previous = nullptr;
        for (const Chunk* s = open_[c]; s; previous = s, s = s->nextOpen) {
            if (++listedOpen > open || s->prevOpen != previous || SlabClassOf(s->blockSize) != c) return false;
            if (!s->freeList && s->untouched == s->end) return false;
        }
    }
    if (listedOpen != open) return false;
    for (int bin = 0; bin < kBins; ++bin) {
        bool marked = (binMask_[bin / 64] >> (bin % 64)) & 1;
        if (marked != (bins_[bin] != nullptr)) return false;
        for (const FreeBlock* b = bins_[bin]; b; b = b->next)
            if (!(b->size & kFreeBit) || BinOf(b->size & ~kFreeBit) != bin) return false;
    }
    return freeBlocks == ListedBlocks();
}

// ---- The program's pools -------------------------------------------------------------

namespace {

// Pools live for the whole run and are never destroyed, so Strings held in static objects
// can free their texts at any time during exit.
BlockPool& MakePool() { return *new BlockPool; }

}  // namespace

BlockPool& PoolA() {
    static BlockPool& pool = MakePool();
    return pool;
}
BlockPool& PoolB() {
    static BlockPool& pool = MakePool();
    return pool;
}
BlockPool& PoolC() {
    static BlockPool& pool = MakePool();
    return pool;
}
BlockPool& PoolD() {
    static BlockPool& pool = MakePool();
    return pool;
}

long long PoolBlocksInUse() {
    long long blocks = 0;
    for (BlockPool* pool : {&PoolA(), &PoolB(), &PoolC(), &PoolD()}) blocks += static_cast<long long>(pool->BlocksInUse());
    return blocks;
}

long long PoolBytesInUse() {
    std::size_t free = 0;
    for (BlockPool* pool : {&PoolA(), &PoolB(), &PoolC(), &PoolD()}) free += pool->FreeBytes();
    return GetCountedTotal() - static_cast<long long>(free);
}

void* PoolAlloc(std::size_t size) { return PoolA().Alloc(size); }
void PoolFree(void* p) { PoolA().Free(p); }
void* MemAlloc(std::size_t size) { return PoolA().Alloc(size); }
void MemFree(void* p) { PoolA().Free(p); }
char* StringAlloc(std::size_t size) { return static_cast<char*>(PoolA().Alloc(size)); }
void StringFree(char* p) { PoolA().Free(p); }
void* PoolAlloc2(std::size_t size) { return PoolA().Alloc(size); }
void PoolFree2(void* p) { PoolA().Free(p); }
void* PoolAlloc3(std::size_t size) { return PoolA().Alloc(size); }
void PoolFree3(void* p) { PoolA().Free(p); }
void* PoolAlloc4(std::size_t size) { return PoolA().Alloc(size); }
void PoolFree4(void* p) { PoolA().Free(p); }
void* Alloc36() { return PoolA().Alloc(36); }
void* PoolAllocB(std::size_t size) { return PoolB().Alloc(size); }
void PoolFreeB(void* p) { PoolB().Free(p); }
void* PoolAllocC(std::size_t size) { return PoolC().Alloc(size); }
void PoolFreeC(void* p) { PoolC().Free(p); }
void PoolFreeAllC() { PoolC().FreeAll(); }
void* PoolAllocD(std::size_t size) { return PoolD().Alloc(size); }
void PoolFreeD(void* p) { PoolD().Free(p); }

// ---- Arena ---------------------------------------------------------------------------
//
// Each arena block starts with {next block, block size}; requests are served after it.

namespace {

struct ArenaLink {
    char* next;
    std::size_t size;
};
static_assert(sizeof(ArenaLink) <= kArenaLinkSize, "arena link");

ArenaLink* LinkOf(char* block) { return reinterpret_cast<ArenaLink*>(block); }

// Each thread has its own arena (the renderer's threads each trace with their own
// scratch). A plain record: under mingw-w64 a thread-local object with a destructor can
// hang the thread's exit under Wine, so a thread frees its arena itself (ArenaFree).
struct Arena {
    char* first;
    char* last;
    char* cursor;
    std::size_t left;
};
thread_local Arena t_arena = {nullptr, nullptr, nullptr, 0};

}  // namespace

void* ArenaAlloc(std::size_t size) {
    Arena& a = t_arena;
    if (size > kArenaMaxRequest) return nullptr;
    size = (size + 15) / 16 * 16;
    if (a.cursor && size <= a.left) {
        void* p = a.cursor;
        a.cursor += size;
        a.left -= size;
        return p;
    }
    // A new block; when the system is short, smaller ones down to what the request needs.
    std::size_t blockSize = kArenaBlockSize;
    char* block = static_cast<char*>(AllocCounted(blockSize));
    while (!block && blockSize >= size + kArenaLinkSize + 23) {
        blockSize -= 23;
        block = static_cast<char*>(AllocCounted(blockSize));
    }
    if (!block) return nullptr;
    LinkOf(block)->size = blockSize;
    if (a.last)
        LinkOf(a.last)->next = block;
    else
        a.first = block;
    a.last = block;
    a.cursor = block + kArenaLinkSize + size;
    a.left = blockSize - kArenaLinkSize - size;
    return block + kArenaLinkSize;
}

void ArenaReset() {
    Arena& a = t_arena;
    if (!a.first) return;
    for (char* b = LinkOf(a.first)->next; b;) {
        char* next = LinkOf(b)->next;
        FreeCounted(b);
        b = next;
    }
    LinkOf(a.first)->next = nullptr;
    a.last = a.first;
    a.cursor = a.first + kArenaLinkSize;
    a.left = LinkOf(a.first)->size - kArenaLinkSize;
}

void ArenaFree() {
    Arena& a = t_arena;
    for (char* b = a.first; b;) {
        char* next = LinkOf(b)->next;
        FreeCounted(b);
        b = next;
    }
    a.first = a.last = a.cursor = nullptr;
    a.left = 0;
}

std::size_t ArenaBlockCount() {
    Arena& a = t_arena;
    std::size_t count = 0;
    for (char* b = a.first; b; b = LinkOf(b)->next) ++count;
    return count;
}

// ---- ChunkArray ----------------------------------------------------------------------

ChunkArray::ChunkArray(std::size_t elementSize)
    : elementSize_(elementSize ? elementSize : 1),
      perChunk_(std::max<std::size_t>(1, (kChunkBytes - kChunkHeader) / (elementSize ? elementSize : 1))) {}

ChunkArray::ChunkArray(ChunkArray&& other) noexcept
    : head_(other.head_), elementSize_(other.elementSize_), perChunk_(other.perChunk_) {
    other.head_ = nullptr;
}

ChunkArray& ChunkArray::operator=(ChunkArray&& other) noexcept {
    if (this != &other) {
        Free();
        head_ = other.head_;
        elementSize_ = other.elementSize_;
        perChunk_ = other.perChunk_;
        other.head_ = nullptr;
    }
    return *this;
}

ChunkArray::Chunk* ChunkArray::MakeChunk(std::size_t bytes) {
    Chunk* chunk = static_cast<Chunk*>(AllocCounted(bytes));
    if (chunk) chunk->bytes = bytes;
    return chunk;
}

void* ChunkArray::At(std::size_t i) const {
    Chunk* chunk = head_;
    for (std::size_t k = i / perChunk_; chunk && k > 0; --k) chunk = chunk->next;
    std::size_t slot = i % perChunk_;
    if (!chunk || slot >= Capacity(chunk)) return nullptr;
    return Elements(chunk) + slot * elementSize_;
}

void* ChunkArray::AtGrow(std::size_t i) {
    std::size_t fullBytes = std::max(kChunkBytes, kChunkHeader + elementSize_);
    Chunk** link = &head_;
    for (std::size_t k = i / perChunk_;; --k) {
        if (!*link) {
            *link = MakeChunk(fullBytes);
            if (!*link) return nullptr;
        }
        if (k == 0) break;
        link = &(*link)->next;
    }
    Chunk* chunk = *link;
    std::size_t slot = i % perChunk_;
    if (slot >= Capacity(chunk)) {
        // A chunk cut by ShrinkLast grows back to full size.
        Chunk* full = MakeChunk(fullBytes);
        if (!full) return nullptr;
        std::memcpy(Elements(full), Elements(chunk), chunk->bytes - kChunkHeader);
        full->next = chunk->next;
        *link = full;
        FreeCounted(chunk);
        chunk = full;
    }
    return Elements(chunk) + slot * elementSize_;
}

void ChunkArray::ShrinkLast(std::size_t count) {
    std::size_t needed = (count + perChunk_ - 1) / perChunk_;
    Chunk** link = &head_;
    for (std::size_t k = 0; k < needed && *link; ++k) link = &(*link)->next;
    // Chunks past the last element go back to the system.
    for (Chunk* c = *link; c;) {
        Chunk* next = c->next;
        FreeCounted(c);
        c = next;
    }
    *link = nullptr;
    if (needed == 0) return;
    link = &head_;
    for (std::size_t k = 1; k < needed && *link; ++k) link = &(*link)->next;
    Chunk* last = *link;
    if (!last) return;
    std::size_t inLast = count - (needed - 1) * perChunk_;
    std::size_t bytes = kChunkHeader + inLast * elementSize_;
    if (bytes >= last->bytes) return;
    Chunk* cut = MakeChunk(bytes);
    if (!cut) return;  // keeps the larger chunk
    std::memcpy(Elements(cut), Elements(last), inLast * elementSize_);
    cut->next = nullptr;
    *link = cut;
    FreeCounted(last);
}

void ChunkArray::Free() {
    for (Chunk* c = head_; c;) {
        Chunk* next = c->next;
        FreeCounted(c);
        c = next;
    }
    head_ = nullptr;
}

std::size_t ChunkArray::ChunkCount() const {
    std::size_t count = 0;
    for (Chunk* c = head_; c; c = c->next) ++count;
    return count;
}
