// All dynamic memory of the program's records: counted system blocks held against one
// program-wide limit, the BlockPool pools carved from chunks of 32768 bytes or more, a
// bump arena for the renderer's scratch data, and ChunkArray for growable record arrays.
// Every block a pool hands out is zero-filled. Past the limit a pool first asks the
// renderer to release its scratch memory; if that does not help it throws OutOfMemory
// while a recovery point is armed, and returns null otherwise.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

// ---- Counted blocks ------------------------------------------------------------------

// Bytes in front of every counted block (its size word, padded for alignment).
constexpr std::size_t kCountedHeaderSize = 16;

// Zero-filled system block of n bytes; the running total grows by n + kCountedHeaderSize.
// Null when the system has no memory (the limit is not checked here).
void* AllocCounted(std::size_t n);
// Returns a counted block to the system; null does nothing.
void FreeCounted(void* p);
// Bytes of all counted blocks in use, headers included.
long long GetCountedTotal();

// ---- Memory limit and the recovery point ----------------------------------------------

constexpr long long kDefaultMemoryLimit = 24576000;

void SetMemoryLimit(long long bytes);
long long GetMemoryLimit();
// The limit for a MEMORY/MaxMemory setting in kilobytes, read at start-up or typed in Global
// Preferences: -1 (the key is missing), 0 or less give the default; a larger count its bytes,
// without overflow.
long long MemoryLimitFromKilobytes(double kilobytes);

// Thrown by a pool allocation that fails while a recovery point is armed.
class OutOfMemory : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "out of pool memory"; }
};

// Arms the recovery point (nests): while armed, a failed pool allocation throws OutOfMemory.
void ArmOutOfMemoryRecovery();
void DisarmOutOfMemoryRecovery();
bool IsOutOfMemoryRecoveryArmed();

// Scoped recovery point: armed for its lifetime. The caller catches OutOfMemory.
class OutOfMemoryGuard {
public:
    OutOfMemoryGuard() { ArmOutOfMemoryRecovery(); }
    ~OutOfMemoryGuard() { DisarmOutOfMemoryRecovery(); }
    OutOfMemoryGuard(const OutOfMemoryGuard&) = delete;
    OutOfMemoryGuard& operator=(const OutOfMemoryGuard&) = delete;
};

// Runs work with the recovery point armed; false when it ran out of memory (the
// exception is caught here, after the stack of work has been unwound).
template <class Work>
bool RunWithMemoryRecovery(Work&& work) {
    OutOfMemoryGuard guard;
    try {
        std::forward<Work>(work)();
        return true;
    } catch (const OutOfMemory&) {
        return false;
    }
}

// Memory refused, as every part of the program answers it. The system and the containers
// refuse with std::bad_alloc, and with std::length_error when a container is asked to hold
// more than it can: the 32-bit program's vectors and strings hold at most 2 GB, so a size a
// file gives may pass every check the program makes (in 4 GB, CheckedSize) and be refused
// there, and only there. Both are memory running out and get one answer, that of
// std::bad_alloc. The pools' OutOfMemory is memory refused too: the kind that goes on to its
// recovery point where the code in between answers only the system's refusals.
enum class MemoryRefusal {
    kNone,    // not memory refused: passes on as it is
    kPools,   // the pools' OutOfMemory
    kSystem,  // std::bad_alloc or std::length_error from the system or a container
};
// The one mapping: which refusal the exception being handled is. Only inside a catch block;
// every catch of refused memory asks it (catch (...), then rethrow what is not its kind).
MemoryRefusal RefusalBeingHandled() noexcept;

// Runs work that answers with a code where the system may refuse memory outside the pools
// (std::bad_alloc or std::length_error from a container): such a refusal answers `refused`
// instead, memory running out like any other. The pools' OutOfMemory goes on to its recovery
// point.
template <class Work>
int CodeWhenRefused(int refused, Work&& work) {
    try {
        return std::forward<Work>(work)();
    } catch (...) {
        if (RefusalBeingHandled() != MemoryRefusal::kSystem) throw;
        return refused;
    }
}

// Takes steps one after the other, each whatever memory an earlier one was refused (the pools'
// OutOfMemory, std::bad_alloc and std::length_error alike), and keeps the first refusal for
// the caller to pass on once every step was taken: for the ends of long operations, where a
// step left out would leave the program stuck.
class EveryStep {
public:
    template <class Work>
    void operator()(Work&& work) {
        try {
            std::forward<Work>(work)();
        } catch (...) {
            if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
            if (!refused_) refused_ = std::current_exception();
        }
    }
    // The first refusal, or null.
    std::exception_ptr Refused() const { return refused_; }

private:
    std::exception_ptr refused_;
};

// Called when an allocation fails, before giving up: the renderer installs the release
// of its caches and scene here. Null removes it.
void SetMemoryReleaseHook(void (*release)());
// Runs the installed release (the system asks the program to give memory back).
void ReleaseRenderMemory();
// For a thread that reads beside the program's own (a movie window's reader): a request refused
// there releases nothing of the renderer's, which the program's thread may be using at the time.
void KeepRenderMemoryOnThisThread();

// True once any pool free met a pointer that no chunk of that pool holds.
bool PoolErrorOccurred();
void ClearPoolError();

// Appends "TOTAL: " and the running total to the error log.
void LogMemoryTotal();

// ---- BlockPool -----------------------------------------------------------------------

// A pool of zero-filled blocks carved from chunks of at least kChunkSize bytes. Each
// block has a small header in front. Blocks up to kSlabLimit bytes come from chunks given to
// their one size (slabs): a freed block goes on its chunk's own list and the next request of
// that size takes it again. Larger blocks share chunks, and a freed one merges with its free
// neighbours at once; their free blocks are kept in size classes, so finding a fit never
// walks the whole pool. A chunk whose last block is freed goes back to the system at once. A
// block is zeroed as it is handed out. The pool serves any thread, one at a time, under a
// lock of its own.
class BlockPool {
public:
    static constexpr std::size_t kChunkSize = 32768;  // smallest chunk
    static constexpr std::size_t kHeaderSize = 8;     // bytes in front of every block
    static constexpr std::size_t kGranule = 16;       // block sizes are multiples of this
    static constexpr std::size_t kMinBlock = 32;      // smallest block (room for the free links)
    static constexpr std::size_t kSlabLimit = 256;    // largest block kept in chunks of one size

    BlockPool();
    ~BlockPool();  // returns every chunk
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // size zero-filled bytes aligned to 16 (8 on 32-bit hosts); null (or OutOfMemory while
    // a recovery point is armed) when the memory limit or the system says no.
    void* Alloc(std::size_t size);
    // Returns a block; null does nothing; a pointer of no chunk of this pool, into the middle
    // of a block, or to a block already free sets the pool-error flag and changes nothing.
    void Free(void* p);
    // Returns every chunk at once (the blocks become invalid).
    void FreeAll();

    // Size of the block that Alloc(size) takes, header included.
    static std::size_t BlockSizeFor(std::size_t size);
    // Chunk size made for a block of that size.
    static std::size_t ChunkSizeFor(std::size_t blockSize);

    // Inspection for tests and statistics.
    std::size_t ChunkCount() const;
    std::size_t FreeBytes() const;  // free bytes over all chunks
    // Free blocks listed: the free lists of the shared chunks and of every slab.
    std::size_t FreeBlockCount() const;
    std::size_t BlocksInUse() const;  // handed out, not yet freed
    // Block size recorded for a block handed out (0 for a pointer of no chunk).
    std::size_t BlockSizeOf(const void* p) const;
    // Chunks given to blocks of that size (0 for a size kept in shared chunks).
    std::size_t SlabCount(std::size_t blockSize) const;
    // True when the pool's structures are consistent (free lists, sizes, counters, the chunk
    // index, and the zeros of the memory no block of a shared chunk ever used).
    bool Check() const;

    // A chunk's record, kept apart from its memory: the counted block, its area of blocks and
    // the bytes free in it. A shared chunk (blockSize 0) keeps the start of its untouched part
    // (above every block it ever handed out: zero but for free blocks' records); a slab keeps
    // the next block never handed out there, its free list and the blocks in use.
    struct Chunk {
        char* memory = nullptr;
        char* start = nullptr;
        char* end = nullptr;
        char* untouched = nullptr;
        std::size_t freeBytes = 0;
        std::size_t areaSize = 0;
        std::size_t blockSize = 0;
        std::size_t used = 0;
        char* freeList = nullptr;
        Chunk* nextOpen = nullptr;  // the slabs of its size with a block to give
        Chunk* prevOpen = nullptr;
        std::size_t live = 0;  // place in the list of live chunks
    };
    struct FreeBlock;

private:
    // Address windows of kChunkSize bytes to the chunks that overlap them, so the chunk of a
    // freed block is found in one or two probes whatever the number of chunks. Open
    // addressing: an entry per window a chunk overlaps.
    class ChunkIndex {
    public:
        void Add(Chunk* chunk);
        void Remove(Chunk* chunk);
        Chunk* Find(const void* p) const;
        void Clear();
        bool Holds(const Chunk* chunk) const;
        std::size_t Count() const;  // entries, one per window a chunk overlaps

    private:
        struct Entry {
            std::uintptr_t window;  // 0: empty (no chunk lies in the first window)
            Chunk* chunk;
        };
        std::size_t Home(std::uintptr_t window) const;
        void Place(std::uintptr_t window, Chunk* chunk);
        std::vector<Entry> entries_;
        std::size_t count_ = 0;
        int bits_ = 0;
    };
    // A spin lock: taking and leaving it is one atomic exchange and one store, where a
    // mutex costs twice as much on every block.
    class Lock {
    public:
        void lock();
        void unlock() { taken_.store(false, std::memory_order_release); }

    private:
        std::atomic<bool> taken_{false};
    };
    static constexpr int kBins = 96;
    static constexpr int kSlabClasses = static_cast<int>(kSlabLimit / kGranule) - 1;
    Chunk* NewRecord(char* memory);
    Chunk* NewChunk(std::size_t blockSize);
    Chunk* NewSlab(std::size_t blockSize);
    void ReleaseChunk(Chunk* chunk);
    FreeBlock* TakeFit(std::size_t blockSize);
    void* TakeBlock(std::size_t blockSize);
    void* TakeFromSlab(std::size_t blockSize);
    void* Carve(FreeBlock* block, std::size_t blockSize);
    void* CarveFromSlab(Chunk* slab);
    void FreeInSlab(Chunk* slab, char* start);
    void FreeShared(Chunk* chunk, char* start);
    void Link(FreeBlock* block);
    void Unlink(FreeBlock* block);
    void Open(Chunk* slab);
    void Close(Chunk* slab);
    void* AllocSlow(std::size_t blockSize, std::unique_lock<Lock>& hold);
    std::size_t ListedBlocks() const;
    bool CheckSlab(const Chunk* slab, std::size_t& used) const;
    bool CheckShared(const Chunk* chunk, std::size_t& used, std::size_t& freeBlocks) const;
    static int BinOf(std::size_t blockSize);
    static bool IsSlabSize(std::size_t blockSize) { return blockSize <= kSlabLimit; }
    static int SlabClassOf(std::size_t blockSize) { return static_cast<int>(blockSize / kGranule) - 2; }

    // Never held while the renderer's release runs (it may empty this very pool).
    mutable Lock lock_;
    ChunkIndex index_;
    std::vector<Chunk*> live_;          // every chunk of the pool
    std::deque<Chunk> records_;         // the chunks' records (they never move)
    std::vector<Chunk*> spareRecords_;  // records of released chunks, to be used again
    FreeBlock* bins_[kBins] = {};
    Chunk* open_[kSlabClasses] = {};
    std::size_t blocksInUse_ = 0;
    std::size_t freeBytes_ = 0;
    std::uint64_t binMask_[2] = {0, 0};
};

// The pools of the program: A is the general pool (strings, list nodes, model records),
// B images and movies, C and D the renderer.
BlockPool& PoolA();
BlockPool& PoolB();
BlockPool& PoolC();
BlockPool& PoolD();

// Bytes the program holds: every counted block less what lies free in the four pools'
// chunks. A read that fails must leave it as it found it; a block kept by mistake shows
// here even while its chunk is still reachable.
long long PoolBytesInUse();
// Blocks the four pools handed out and did not get back. Unlike the bytes, the count does
// not change when a block that is freed and made again lands where it takes a small rest
// of its free block with it.
long long PoolBlocksInUse();

void* PoolAlloc(std::size_t size);
void PoolFree(void* p);
void* MemAlloc(std::size_t size);
void MemFree(void* p);
char* StringAlloc(std::size_t size);
void StringFree(char* p);
void* PoolAlloc2(std::size_t size);
void PoolFree2(void* p);
void* PoolAlloc3(std::size_t size);
void PoolFree3(void* p);
void* PoolAlloc4(std::size_t size);
void PoolFree4(void* p);
void* Alloc36();  // one 36-byte block of pool A
void* PoolAllocB(std::size_t size);
void PoolFreeB(void* p);
void* PoolAllocC(std::size_t size);
void PoolFreeC(void* p);
void PoolFreeAllC();
void* PoolAllocD(std::size_t size);
void PoolFreeD(void* p);

// ---- Arena (renderer scratch) ----------------------------------------------------------
//
// Each thread allocates from its own arena: these calls work on the calling thread's. A
// thread that allocated from its arena frees it (ArenaFree) before it ends.

constexpr std::size_t kArenaBlockSize = 32768;
constexpr std::size_t kArenaLinkSize = 16;  // link to the next block, padded
constexpr std::size_t kArenaMaxRequest = kArenaBlockSize - kArenaLinkSize;

// size bytes (rounded up to 16) from the current arena block; a new block when it does not
// fit. Null for a request above kArenaMaxRequest or when the system has no memory. Arena
// memory is not zero-filled after a reset.
void* ArenaAlloc(std::size_t size);
// Keeps the first block and rewinds to its start; frees the others.
void ArenaReset();
// Frees every block.
void ArenaFree();
std::size_t ArenaBlockCount();

// ---- ChunkArray ------------------------------------------------------------------------

// A growable array of fixed-size zero-filled records kept in counted chunks of
// kChunkBytes, so records do not move while the array grows (only a last chunk cut by
// ShrinkLast moves when it grows again). Element i lies in chunk i / PerChunk() at slot
// i % PerChunk().
class ChunkArray {
public:
    static constexpr std::size_t kChunkBytes = 32728;
    static constexpr std::size_t kChunkHeader = 16;  // {chunk size, next chunk}

    explicit ChunkArray(std::size_t elementSize);
    ~ChunkArray() { Free(); }
    ChunkArray(ChunkArray&& other) noexcept;
    ChunkArray& operator=(ChunkArray&& other) noexcept;
    ChunkArray(const ChunkArray&) = delete;
    ChunkArray& operator=(const ChunkArray&) = delete;

    // Element i, or null when no chunk holds it.
    void* At(std::size_t i) const;
    // Element i, adding chunks (zero-filled) until one holds it; null when memory runs out.
    void* AtGrow(std::size_t i);
    // The array is complete with count elements: the last chunk is cut to the elements in it
    // and chunks past it are freed. Growing later works again.
    void ShrinkLast(std::size_t count);
    // Frees every chunk.
    void Free();

    std::size_t ElementSize() const { return elementSize_; }
    std::size_t PerChunk() const { return perChunk_; }
    std::size_t ChunkCount() const;

private:
    struct Chunk {
        std::size_t bytes;  // chunk size, header included
        Chunk* next;
    };
    static_assert(sizeof(Chunk) <= kChunkHeader, "chunk header");
    static char* Elements(Chunk* c) { return reinterpret_cast<char*>(c) + kChunkHeader; }
    std::size_t Capacity(const Chunk* c) const { return (c->bytes - kChunkHeader) / elementSize_; }
    Chunk* MakeChunk(std::size_t bytes);

    Chunk* head_ = nullptr;
    std::size_t elementSize_;
    std::size_t perChunk_;
};

// ChunkArray of records of type T (plain records: zero bytes are their empty state).
template <class T>
class RecordArray : public ChunkArray {
public:
    RecordArray() : ChunkArray(sizeof(T)) {}
    T* At(std::size_t i) const { return static_cast<T*>(ChunkArray::At(i)); }
    T* AtGrow(std::size_t i) { return static_cast<T*>(ChunkArray::AtGrow(i)); }
};
