#include "foundation/util/guarded_blocks.h"

#if defined(_WIN32)

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "foundation/util/code_page.h"
#include "foundation/util/program_folder.h"

namespace {

constexpr std::size_t kPage = 4096;
// Address space reserved at the first block; each block takes at least two pages of it
// and none is used twice. When it is used up the pools serve blocks as usual.
constexpr std::size_t kArea = sizeof(void*) == 8 ? std::size_t(32) << 30 : std::size_t(256) << 20;
constexpr int kFrames = 16;
// Each live block is two mappings of the host's address space (its pages and the page
// after), and a Linux process has about 65,000: past this many live blocks new ones come
// unguarded, so a large model still loads.
constexpr std::size_t kMostLive = 20000;

struct LiveBlock {
    const void* pool;
    char* pages;        // the block's first page; its last page ends where the block ends
    std::size_t bytes;  // the block's size, a multiple of 16
};

struct FreedBlock {
    char* pages;
    char* end;
    void* frames[kFrames];
    int frameCount;
};

// The guard's own records take their memory from the C library, never through operator new:
// the checking mode leaves what a test refuses on purpose (every request of a thread from
// one on) to the code it checks, and a pool free under such a refusal must not throw.
template <class T>
struct OwnAllocator {
    using value_type = T;
    OwnAllocator() = default;
    template <class U>
    OwnAllocator(const OwnAllocator<U>&) {}
    T* allocate(std::size_t n) {
        if (void* p = std::malloc(n * sizeof(T))) return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t) { std::free(p); }
    template <class U>
    bool operator==(const OwnAllocator<U>&) const {
        return true;
    }
    template <class U>
    bool operator!=(const OwnAllocator<U>&) const {
        return false;
    }
};

struct Guard {
    std::mutex lock;
    char* area = nullptr;
    char* cursor = nullptr;
    char* end = nullptr;
    bool full = false;
    std::unordered_map<const void*, LiveBlock, std::hash<const void*>, std::equal_to<const void*>,
                       OwnAllocator<std::pair<const void* const, LiveBlock>>>
        live;
    std::vector<FreedBlock, OwnAllocator<FreedBlock>> freed;
};

Guard& TheGuard() {
    static Guard* guard = new Guard;  // never destroyed: blocks are freed during exit too
    return *guard;
}

// "kx_program_tests.exe+0x1baeb5": what a symbol listing of the module resolves.
void PrintAddress(const void* address) {
    HMODULE module = nullptr;
    std::string path;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<const char*>(address), &module) &&
        ModuleFileName(module, &path)) {
        std::fprintf(stderr, " %s+0x%llx", FileNameOf(path).c_str(),
                     static_cast<unsigned long long>(static_cast<const char*>(address) -
                                                     reinterpret_cast<const char*>(module)));
    } else {
        std::fprintf(stderr, " %p", address);
    }
}

void PrintFrames(const char* what, void* const* frames, int count) {
    std::fprintf(stderr, "  %s:", what);
    for (int i = 0; i < count; ++i) PrintAddress(frames[i]);
    std::fprintf(stderr, "\n");
}

const FreedBlock* FreedAt(const Guard& g, const char* address) {
    for (auto it = g.freed.rbegin(); it != g.freed.rend(); ++it)
        if (address >= it->pages && address < it->end + kPage) return &*it;
    return nullptr;
}

// A fault in the guarded area is a block used past its end or after its free: said, and
// the process ends (under Wine a debugger would otherwise wait for ever).
LONG CALLBACK OnFault(EXCEPTION_POINTERS* e) {
    const EXCEPTION_RECORD* r = e->ExceptionRecord;
    if (r->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || r->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
    Guard& g = TheGuard();
    const char* address = reinterpret_cast<const char*>(r->ExceptionInformation[1]);
    if (address < g.area || address >= g.end) return EXCEPTION_CONTINUE_SEARCH;
    std::fprintf(stderr, "Guarded blocks: %s of %p at", r->ExceptionInformation[0] ? "write" : "read", address);
    PrintAddress(r->ExceptionAddress);
    std::fprintf(stderr, "\n");
    if (const FreedBlock* f = FreedAt(g, address))
        PrintFrames("in a block freed at", f->frames, f->frameCount);
    else
        std::fprintf(stderr, "  past the end of a live block\n");
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

bool GuardedBlocksOn() {
    static const bool on = std::getenv("KX_GUARDED_BLOCKS") != nullptr;
    return on;
}

bool IsGuarded(const void* p) {
    const Guard& g = TheGuard();
    const char* c = static_cast<const char*>(p);
    return g.area && c >= g.area && c < g.end;
}

void* GuardedAlloc(const void* pool, std::size_t size) {
    Guard& g = TheGuard();
    const std::size_t bytes = GuardedSizeFor(size);
    const std::size_t pages = (bytes + kPage - 1) / kPage * kPage;
    std::lock_guard<std::mutex> hold(g.lock);
    if (!g.area && !g.full) {
        g.area = static_cast<char*>(VirtualAlloc(nullptr, kArea, MEM_RESERVE, PAGE_NOACCESS));
        if (!g.area) {
            g.full = true;
            return nullptr;
        }
        g.cursor = g.area;
        g.end = g.area + kArea;
        AddVectoredExceptionHandler(1, OnFault);
    }
    // The page after the block stays reserved and never committed.
    if (g.full || static_cast<std::size_t>(g.end - g.cursor) < pages + kPage) {
        if (!g.full) std::fprintf(stderr, "Guarded blocks: the guarded area is used up; blocks now unguarded\n");
        g.full = true;
        return nullptr;
    }
    if (g.live.size() >= kMostLive) return nullptr;
    char* first = g.cursor;
    if (!VirtualAlloc(first, pages, MEM_COMMIT, PAGE_READWRITE)) return nullptr;
    g.cursor += pages + kPage;
    char* block = first + pages - bytes;
    try {
        g.live[block] = LiveBlock{pool, first, bytes};
    } catch (...) {  // no room for the record: the block is served as usual
        VirtualFree(first, pages, MEM_DECOMMIT);
        return nullptr;
    }
    return block;
}

std::size_t GuardedFree(const void* pool, void* p) {
    Guard& g = TheGuard();
    std::lock_guard<std::mutex> hold(g.lock);
    auto it = g.live.find(p);
    if (it == g.live.end() || it->second.pool != pool) {
        void* frames[kFrames];
        const int count = RtlCaptureStackBackTrace(1, kFrames, frames, nullptr);
        std::fprintf(stderr, "Guarded blocks: %p freed %s\n", p,
                     it != g.live.end() ? "in another pool" : "and no live block");
        PrintFrames("now at", frames, count);
        if (const FreedBlock* f = FreedAt(g, static_cast<const char*>(p))) PrintFrames("freed before at", f->frames, f->frameCount);
        std::fflush(stderr);
        return 0;
    }
    const LiveBlock block = it->second;
    g.live.erase(it);
    FreedBlock f;
    f.pages = block.pages;
    f.end = static_cast<char*>(p) + block.bytes;
    f.frameCount = RtlCaptureStackBackTrace(1, kFrames, f.frames, nullptr);
    // (Where the record cannot be kept, a fault in the block only names no place of its free.)
    try {
        g.freed.push_back(f);
    } catch (...) {
    }
    VirtualFree(block.pages, static_cast<std::size_t>(f.end - block.pages), MEM_DECOMMIT);
    return block.bytes;
}

std::size_t GuardedFreeAll(const void* pool) {
    Guard& g = TheGuard();
    std::lock_guard<std::mutex> hold(g.lock);
    std::size_t bytes = 0;
    FreedBlock f;
    f.frameCount = RtlCaptureStackBackTrace(1, kFrames, f.frames, nullptr);
    for (auto it = g.live.begin(); it != g.live.end();) {
        if (it->second.pool != pool) {
            ++it;
            continue;
        }
        f.pages = it->second.pages;
        f.end = static_cast<char*>(const_cast<void*>(it->first)) + it->second.bytes;
        try {
            g.freed.push_back(f);
        } catch (...) {
        }
        VirtualFree(f.pages, static_cast<std::size_t>(f.end - f.pages), MEM_DECOMMIT);
        bytes += it->second.bytes;
        it = g.live.erase(it);
    }
    return bytes;
}

#else

bool GuardedBlocksOn() { return false; }
void* GuardedAlloc(const void*, std::size_t) { return nullptr; }
bool IsGuarded(const void*) { return false; }
std::size_t GuardedFree(const void*, void*) { return 0; }
std::size_t GuardedFreeAll(const void*) { return 0; }

#endif
