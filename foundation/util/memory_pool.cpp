#include "foundation/util/memory_pool.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "foundation/util/error_log.h"

// ---- Counted blocks ------------------------------------------------------------------

namespace {

// The renderer's threads allocate too: the total is counted atomically, and each thread
// has its own recovery point.
std::atomic<long long> g_countedTotal{0};
std::atomic<long long> g_memoryLimit{kDefaultMemoryLimit};
thread_local int g_recoveryDepth = 0;
std::atomic<bool> g_poolError{false};
std::atomic<void (*)()> g_releaseHook{nullptr};

// The caller's share of a failed allocation: the exception while a recovery point is armed.
void* GiveUp() {
    if (g_recoveryDepth > 0) throw OutOfMemory();
    return nullptr;
}

}  // namespace

void ReleaseRenderMemory() {
    if (void (*hook)() = g_releaseHook.load()) hook();
}

void* AllocCounted(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / 2) return nullptr;
    char* block = static_cast<char*>(std::calloc(1, n + kCountedHeaderSize));
    if (!block) return nullptr;
    std::size_t total = n + kCountedHeaderSize;
    std::memcpy(block, &total, sizeof total);
    g_countedTotal += static_cast<long long>(total);
    return block + kCountedHeaderSize;
}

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

void SetMemoryLimit(long long bytes) { g_memoryLimit = bytes; }
long long GetMemoryLimit() { return g_memoryLimit; }

long long MemoryLimitFromKilobytes(double kilobytes) {
    // -1 is "not set"; a limit of nothing (0 or below) would let nothing be allocated, which
    // no one asks for: it means the default as well.
    if (!(kilobytes > 0)) return kDefaultMemoryLimit;
    if (kilobytes > 9.0e15 / 1024) return static_cast<long long>(9.0e15);
    return static_cast<long long>(kilobytes * 1024.0);
}

void ArmOutOfMemoryRecovery() { ++g_recoveryDepth; }
void DisarmOutOfMemoryRecovery() {
    if (g_recoveryDepth > 0) --g_recoveryDepth;
}
bool IsOutOfMemoryRecoveryArmed() { return g_recoveryDepth > 0; }

void SetMemoryReleaseHook(void (*release)()) { g_releaseHook = release; }

bool PoolErrorOccurred() { return g_poolError; }
void ClearPoolError() { g_poolError = false; }

void LogMemoryTotal() {
    char text[64];
    std::snprintf(text, sizeof text, "TOTAL: %ld", static_cast<long>(g_countedTotal.load()));
    AppendLog(text);
}

// ---- BlockPool -----------------------------------------------------------------------
//
// A chunk is a counted block holding the area of blocks. Each block begins with {u32
// size, u32 size of the block just below it (0 for the first)}; the low bit of the size
// marks a free block in the free lists (kFreeBit). Block sizes are multiples of 16 and
// blocks start 8 bytes before a 16-byte boundary, so callers get 16-aligned memory (on
// 64-bit hosts). Free blocks also hold their free-list links and chunk.
//
// A block is zeroed when it is handed out, not when it is freed: a block freed last in its
// chunk takes the chunk back to the system and is never zeroed at all, and a block is
// written as it is handed out, while it is in the cache anyway. Each chunk keeps the start
// of its untouched part (the memory above every block it ever handed out), which is still
// as the system gave it, zero but for the records of free blocks that start there; a block
// carved there only clears its record.
//
// The chunk's own record (its bounds and free bytes) is kept apart from its memory, with the
// other chunks' records, and the sorted index of chunk bounds is a plain array: finding the
// chunk of a freed block reads neither the chunk's first page nor any other chunk's.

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

struct BlockHeader {
    std::uint32_t size;
    std::uint32_t below;
};

BlockHeader* HeaderAt(char* p) { return reinterpret_cast<BlockHeader*>(p); }
std::size_t SizeOf(const BlockHeader* h) { return h->size & ~kFreeBit; }

}  // namespace

static_assert(sizeof(BlockPool::FreeBlock) <= BlockPool::kMinBlock, "free block record");

void BlockPool::Lock::lock() {
    for (int spins = 0; taken_.exchange(true, std::memory_order_acquire); ++spins) {
        // Another thread holds the pool for a few hundred instructions at most: wait for it
        // without writing the lock's line, and let the holder run when it was preempted.
        while (taken_.load(std::memory_order_relaxed))
            if (++spins > 64) std::this_thread::yield();
    }
}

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

// A fit from the free lists, or null.
void* BlockPool::TakeBlock(std::size_t blockSize) {
    FreeBlock* fit = TakeFit(blockSize);
    return fit ? Carve(fit, blockSize) : nullptr;
}

BlockPool::Chunk* BlockPool::FindChunk(const void* block) const {
    const char* p = static_cast<const char*>(block);
    auto it = std::upper_bound(chunks_.begin(), chunks_.end(), p,
                               [](const char* q, const ChunkSpan& c) { return q < c.start; });
    if (it == chunks_.begin()) return nullptr;
    const ChunkSpan& span = *(it - 1);
    return p < span.end ? span.chunk : nullptr;
}

// A new chunk of the size a block needs, or null when the system has no memory.
BlockPool::Chunk* BlockPool::NewChunk(std::size_t blockSize) {
    std::size_t bytes = ChunkSizeFor(blockSize);
    char* memory = static_cast<char*>(AllocCounted(bytes));
    if (!memory) return nullptr;
    Chunk* chunk;
    if (spareRecords_.empty()) {
        records_.emplace_back();
        chunk = &records_.back();
    } else {
        chunk = spareRecords_.back();
        spareRecords_.pop_back();
    }
    chunk->memory = memory;
    std::uintptr_t first = reinterpret_cast<std::uintptr_t>(memory) + kHeaderSize;
    first = (first + kGranule - 1) / kGranule * kGranule - kHeaderSize;
    chunk->start = reinterpret_cast<char*>(first);
    chunk->areaSize = static_cast<std::size_t>(memory + bytes - chunk->start) / kGranule * kGranule;
    chunk->end = chunk->start + chunk->areaSize;
    chunk->freeBytes = chunk->areaSize;
    chunk->untouched = chunk->start;
    const ChunkSpan span{chunk->start, chunk->end, chunk};
    chunks_.insert(std::upper_bound(chunks_.begin(), chunks_.end(), span,
                                    [](const ChunkSpan& a, const ChunkSpan& b) { return a.start < b.start; }),
                   span);
    FreeBlock* block = reinterpret_cast<FreeBlock*>(chunk->start);
    block->size = static_cast<std::uint32_t>(chunk->areaSize) | kFreeBit;
    block->below = 0;
    block->chunk = chunk;
    Link(block);
    return chunk;
}

// A chunk with nothing in use: its free blocks leave the lists and its memory goes.
void BlockPool::ReleaseChunk(Chunk* chunk) {
    for (char* p = chunk->start; p < chunk->end; p += SizeOf(HeaderAt(p)))
        if (HeaderAt(p)->size & kFreeBit) Unlink(reinterpret_cast<FreeBlock*>(p));
    chunks_.erase(std::lower_bound(chunks_.begin(), chunks_.end(), chunk->start,
                                   [](const ChunkSpan& c, const char* p) { return c.start < p; }));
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
    ++blocksInUse_;
    return start + kHeaderSize;
}

void* BlockPool::Alloc(std::size_t size) {
    std::unique_lock<Lock> hold(lock_);
    if (size > kMaxRequest) {
        hold.unlock();
        ReleaseRenderMemory();
        return GiveUp();
    }
    std::size_t blockSize = BlockSizeFor(size);
    if (void* p = TakeBlock(blockSize)) return p;
    if (GetCountedTotal() + static_cast<long long>(blockSize) > GetMemoryLimit()) {
        // Past the limit no new chunk is made; the renderer's scratch memory goes first
        // (its release may free blocks of this pool, so the pool is not held meanwhile).
        hold.unlock();
        ReleaseRenderMemory();
        hold.lock();
        if (void* p = TakeBlock(blockSize)) return p;
        if (GetCountedTotal() + static_cast<long long>(blockSize) > GetMemoryLimit()) {
            hold.unlock();
            LogMemoryTotal();
            return GiveUp();
        }
    }
    Chunk* chunk = NewChunk(blockSize);
    if (!chunk) {
        hold.unlock();
        ReleaseRenderMemory();
        hold.lock();
        if (void* p = TakeBlock(blockSize)) return p;
        chunk = NewChunk(blockSize);
        if (!chunk) {
            hold.unlock();
            return GiveUp();
        }
    }
    return Carve(reinterpret_cast<FreeBlock*>(chunk->start), blockSize);
}

void BlockPool::Free(void* p) {
    if (!p) return;
    std::lock_guard<Lock> hold(lock_);
    char* start = static_cast<char*>(p) - kHeaderSize;
    Chunk* chunk = FindChunk(start);
    std::size_t size = chunk ? HeaderAt(start)->size : 0;
    if (!chunk || (start - chunk->start) % kGranule != 0 || size < kMinBlock || (size & kFreeBit) ||
        size % kGranule != 0 || size > static_cast<std::size_t>(chunk->end - start)) {
        g_poolError = true;  // not a block of this pool (or freed twice)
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
    std::lock_guard<Lock> hold(lock_);
    blocksInUse_ = 0;
    for (const ChunkSpan& span : chunks_) FreeCounted(span.chunk->memory);
    chunks_.clear();
    records_.clear();
    spareRecords_.clear();
    std::fill(std::begin(bins_), std::end(bins_), nullptr);
    binMask_[0] = binMask_[1] = 0;
}

std::size_t BlockPool::ChunkCount() const {
    std::lock_guard<Lock> hold(lock_);
    return chunks_.size();
}

std::size_t BlockPool::BlocksInUse() const {
    std::lock_guard<Lock> hold(lock_);
    return blocksInUse_;
}

std::size_t BlockPool::FreeBytes() const {
    std::lock_guard<Lock> hold(lock_);
    std::size_t bytes = 0;
    for (const ChunkSpan& span : chunks_) bytes += span.chunk->freeBytes;
    return bytes;
}

std::size_t BlockPool::ListedBlocks() const {
    std::size_t count = 0;
    for (const FreeBlock* head : bins_)
        for (const FreeBlock* b = head; b; b = b->next) ++count;
    return count;
}

std::size_t BlockPool::FreeBlockCount() const {
    std::lock_guard<Lock> hold(lock_);
    return ListedBlocks();
}

std::size_t BlockPool::BlockSizeOf(const void* p) const {
    if (!p) return 0;
    std::lock_guard<Lock> hold(lock_);
    const char* start = static_cast<const char*>(p) - kHeaderSize;
    if (!FindChunk(start)) return 0;
    std::uint32_t size = reinterpret_cast<const BlockHeader*>(start)->size;
    return (size & kFreeBit) ? 0 : size;
}

bool BlockPool::Check() const {
    std::lock_guard<Lock> hold(lock_);
    std::size_t freeBlocks = 0, usedBlocks = 0;
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
        const Chunk* chunk = chunks_[i].chunk;
        if (chunks_[i].start != chunk->start || chunks_[i].end != chunk->end) return false;
        if (i > 0 && chunks_[i - 1].end > chunk->start) return false;
        if (chunk->untouched < chunk->start || chunk->untouched > chunk->end) return false;
        std::size_t used = 0, previous = 0;
        bool previousFree = false;
        for (const char* p = chunk->start; p < chunk->end;) {
            const BlockHeader* h = reinterpret_cast<const BlockHeader*>(p);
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
                used += size;
                ++usedBlocks;
            }
            previousFree = isFree;
            previous = size;
            p += size;
        }
        if (chunk->areaSize - chunk->freeBytes != used) return false;
    }
    if (usedBlocks != blocksInUse_) return false;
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
