// Pool and String speed against malloc/free and std::string, and a plain first-fit pool
// (one address-ordered free list per chunk, chunks found by walking the chunk list) to show
// why the pool keeps small blocks in chunks of their one size, larger ones in size classes,
// and an index of its chunks by address; and the renderer's threads sharing one pool.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "foundation/util/memory_pool.h"
#include "foundation/util/text_string.h"

namespace {

// sizes[i] is the request for block i, and freeOrder is a permutation of the block indexes, so a
// pass that follows it releases each block exactly once.
struct Workload {
    std::vector<std::size_t> sizes;
    std::vector<std::size_t> freeOrder;
};

// The fixed seed gives the same sizes and order for the same n, so competing allocators do
// identical work. The lock is held while a workload is built: a second thread asking for the same
// n waits, then finds it in the cache.
const Workload& MakeWorkload(std::size_t n) {
    // Threads of one benchmark ask at once; a deque keeps earlier workloads where they are.
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    static std::deque<std::pair<std::size_t, Workload>> cache;
    for (auto& w : cache)
        if (w.first == n) return w.second;
    Workload w;
    std::mt19937 rng(7);
    // rng() % 60 is 0 to 59, so requests run from 4 to 63 bytes.
    for (std::size_t i = 0; i < n; ++i) w.sizes.push_back(4 + rng() % 60);
    w.freeOrder.resize(n);
    std::iota(w.freeOrder.begin(), w.freeOrder.end(), 0);
    std::shuffle(w.freeOrder.begin(), w.freeOrder.end(), rng);
    cache.push_back({n, std::move(w)});
    return cache.back().second;
}

// Raises the memory limit to 2^40 for its lifetime and then puts the earlier one back. Declare it
// before a local pool, so that the pool is destroyed while the raised limit still holds.
struct Unlimited {
    Unlimited() : limit(GetMemoryLimit()) { SetMemoryLimit(1LL << 40); }
    ~Unlimited() { SetMemoryLimit(limit); }
    long long limit;
};

// The plain first fit: newest chunk first, a descending-address free list per chunk, and a
// walk of the chunk list to find the chunk of a freed block.
class PlainFirstFitPool {
public:
    ~PlainFirstFitPool() {
        while (chunks_) {
            Chunk* next = chunks_->next;
            std::free(chunks_);
            chunks_ = next;
        }
    }
    void* Alloc(std::size_t size) {
        // 16 bytes for the header, then rounded up to a multiple of 16: a request of 20 takes 48
        // bytes, one of 48 takes 64.
        std::size_t block = (size + 16 + 15) / 16 * 16;
        for (Chunk* c = chunks_; c; c = c->next) {
            // freeBytes is the chunk's total over all its free blocks, so this only rules chunks
            // out; one that passes may still have no single block large enough.
            if (c->freeBytes < block) continue;
            for (Block** link = &c->free; *link; link = &(*link)->next)
                if ((*link)->size >= block) return Take(c, link, block);
        }
        std::size_t bytes = std::max<std::size_t>(32768, block + sizeof(Chunk));
        // The zeroed memory also gives the first free block its null next, which Take reads.
        Chunk* c = static_cast<Chunk*>(std::calloc(1, bytes));
        c->next = chunks_;
        chunks_ = c;
        c->start = reinterpret_cast<char*>(c + 1);
        c->end = reinterpret_cast<char*>(c) + bytes;
        c->free = reinterpret_cast<Block*>(c->start);
        c->free->size = static_cast<std::size_t>(c->end - c->start);
        c->freeBytes = c->free->size;
        return Take(c, &c->free, block);
    }
    // p must be a block from this pool's Alloc that has not been freed since: the chunk walk
    // relies on some chunk containing it, and the size comes from its header.
    void Free(void* p) {
        Block* b = reinterpret_cast<Block*>(static_cast<char*>(p) - 16);
        Chunk* c = chunks_;
        while (c && !(reinterpret_cast<char*>(b) >= c->start && reinterpret_cast<char*>(b) < c->end)) c = c->next;
        std::size_t size = b->size;
        // Free space is kept zero apart from the headers of free blocks, so reused blocks come out
        // as zeroed as those of a new chunk.
        std::memset(p, 0, size - 16);
        Block** link = &c->free;
        Block* above = nullptr;
        while (*link && *link > b) above = *link, link = &(*link)->next;
        Block* below = *link;
        if (below && reinterpret_cast<char*>(below) + below->size == reinterpret_cast<char*>(b)) {
            // below already has its place in the list and only grows. With below at offset 0 (48
            // bytes), b at 48 (64 bytes) and above at 112 (32 bytes), the two merges leave one
            // block of 144 at offset 0.
            below->size += size;
            // This header now lies inside a larger free block and must read as zero; its next has
            // been null since Take.
            b->size = 0;
            b = below;
        } else {
            b->next = below;
            *link = b;
        }
        if (above && reinterpret_cast<char*>(b) + b->size == reinterpret_cast<char*>(above)) {
            b->size += above->size;  // b follows above in the list: above's place goes to b
            Block** before = &c->free;
            while (*before != above) before = &(*before)->next;
            *before = b;
            above->size = 0;
            above->next = nullptr;
        }
        // Only the freed block's own size is added, since the neighbours it merged with were
        // counted already.
        c->freeBytes += size;
    }

private:
    struct Block {
        std::size_t size;
        Block* next;
    };
    struct Chunk {
        Chunk* next;
        Block* free;
        char* start;
        char* end;
        std::size_t freeBytes;
        std::size_t pad;
    };
    // link is the list slot that points to the chosen block, which must hold at least block bytes
    // or the subtraction below wraps.
    void* Take(Chunk* c, Block** link, std::size_t block) {
        Block* b = *link;
        // A remainder under 32 bytes is not split off. Taking 48 from a block of 64 hands out all
        // 64, and the header keeps 64 so that Free returns the same amount.
        if (b->size - block >= 32) {
            Block* tail = reinterpret_cast<Block*>(reinterpret_cast<char*>(b) + block);
            tail->size = b->size - block;
            // The tail lies between b and its higher neighbours, so taking b's place keeps the
            // addresses descending.
            tail->next = b->next;
            *link = tail;
            b->size = block;
        } else {
            *link = b->next;
        }
        b->next = nullptr;
        c->freeBytes -= b->size;
        return reinterpret_cast<char*>(b) + 16;
    }
    Chunk* chunks_ = nullptr;
};

template <class Alloc, class Free>
void AllocThenFreeRandomly(benchmark::State& state, Alloc alloc, Free release) {
    const Workload& w = MakeWorkload(static_cast<std::size_t>(state.range(0)));
    std::vector<void*> blocks(w.sizes.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < w.sizes.size(); ++i) blocks[i] = alloc(w.sizes[i]);
        for (std::size_t i : w.freeOrder) release(blocks[i]);
    }
    // One item is an allocation together with its release.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w.sizes.size()));
    state.SetComplexityN(state.range(0));
}

void BM_PoolRandomFree(benchmark::State& state) {
    Unlimited unlimited;
    BlockPool pool;
    AllocThenFreeRandomly(state, [&](std::size_t n) { return pool.Alloc(n); }, [&](void* p) { pool.Free(p); });
}

void BM_MallocRandomFree(benchmark::State& state) {
    AllocThenFreeRandomly(state, [](std::size_t n) { return std::calloc(1, n); }, [](void* p) { std::free(p); });
}

// The renderer's threads, each allocating and freeing its own blocks from one shared pool.
void BM_PoolSharedByThreads(benchmark::State& state) {
    static BlockPool* pool = nullptr;
    static Unlimited* unlimited = nullptr;
    // The other threads may reach the loop first, but the library holds all threads at its start
    // until each has arrived, so none uses pool before it is set. They meet again at the loop's
    // end, before thread 0 deletes it.
    if (state.thread_index() == 0) {
        unlimited = new Unlimited;
        pool = new BlockPool;
    }
    AllocThenFreeRandomly(state, [](std::size_t n) { return pool->Alloc(n); }, [](void* p) { pool->Free(p); });
    if (state.thread_index() == 0) {
        delete pool;
        delete unlimited;
    }
}

void BM_MallocSharedByThreads(benchmark::State& state) {
    AllocThenFreeRandomly(state, [](std::size_t n) { return std::calloc(1, n); }, [](void* p) { std::free(p); });
}

void BM_PlainFirstFitRandomFree(benchmark::State& state) {
    PlainFirstFitPool pool;
    AllocThenFreeRandomly(state, [&](std::size_t n) { return pool.Alloc(n); }, [&](void* p) { pool.Free(p); });
}

// A model load: records that stay, with a temporary text freed after each one.
template <class Alloc, class Free>
void ModelLoad(benchmark::State& state, Alloc alloc, Free release) {
    std::size_t n = static_cast<std::size_t>(state.range(0));
    std::vector<void*> records(n);
    for (auto _ : state) {
        for (std::size_t i = 0; i < n; ++i) {
            void* temp = alloc(20 + i % 40);
            records[i] = alloc(48);
            release(temp);
            // i = 6 replaces records[3] with 46 bytes, i = 13 replaces records[10] with 53. The
            // first hit is at 6, so i - 3 never goes below zero.
            if (i % 7 == 6) {  // an edit: one record replaced by a bigger one
                release(records[i - 3]);
                records[i - 3] = alloc(40 + i % 30);
            }
        }
        for (std::size_t i = n; i-- > 0;) release(records[i]);
    }
    state.SetComplexityN(state.range(0));
}

void BM_PoolModelLoad(benchmark::State& state) {
    Unlimited unlimited;
    BlockPool pool;
    ModelLoad(state, [&](std::size_t n) { return pool.Alloc(n); }, [&](void* p) { pool.Free(p); });
}

void BM_PlainFirstFitModelLoad(benchmark::State& state) {
    PlainFirstFitPool pool;
    ModelLoad(state, [&](std::size_t n) { return pool.Alloc(n); }, [&](void* p) { pool.Free(p); });
}

// Only the number of sizes matters here. Each text has 28 characters, more than common std::string
// implementations store without a heap block.
template <class Text>
void BuildTexts(benchmark::State& state) {
    const Workload& w = MakeWorkload(static_cast<std::size_t>(state.range(0)));
    std::vector<Text> texts(w.sizes.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < w.sizes.size(); ++i) {
            Text t("C:\\proj\\scenes\\");
            t += "robot";
            t += (i % 2) ? "\\arm.seg" : "\\leg.seg";
            texts[i] = t;
        }
        for (std::size_t i : w.freeOrder) texts[i] = Text();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w.sizes.size()));
}

void BM_StringBuild(benchmark::State& state) {
    Unlimited unlimited;
    BuildTexts<String>(state);
}

void BM_StdStringBuild(benchmark::State& state) { BuildTexts<std::string>(state); }

}  // namespace

BENCHMARK(BM_PoolRandomFree)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MallocRandomFree)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
// The argument is per thread, so four threads together hold up to 262144 blocks. Real time makes
// waiting for one another count.
BENCHMARK(BM_PoolSharedByThreads)->Arg(1 << 16)->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MallocSharedByThreads)->Arg(1 << 16)->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFirstFitRandomFree)->Arg(1 << 14)->Arg(1 << 16)->Arg(1 << 18)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringBuild)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdStringBuild)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoolModelLoad)->RangeMultiplier(4)->Range(1 << 14, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity();
// Runs 2^12, 2^14 and 2^16 records; the last two are also run by BM_PoolModelLoad and compare
// directly.
BENCHMARK(BM_PlainFirstFitModelLoad)->RangeMultiplier(4)->Range(1 << 12, 1 << 16)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
