// Material records live in pool A: nodes, list entries and references.
#pragma once

#include <cstddef>
#include <new>

#include "foundation/util/load_scope.h"
#include "foundation/util/memory_pool.h"

// Base of records allocated from pool A. A failed allocation throws: OutOfMemory while a
// recovery point is armed, std::bad_alloc otherwise.
struct PoolARecord {
    static void* operator new(std::size_t size);
    static void operator delete(void* p);
};

// A new record, or null when pool A is exhausted and no recovery point is armed, or when
// the record's own members are refused memory (an armed recovery point gets its OutOfMemory).
// A read that meets the system's refusal fails as memory running out, as it does when pool A
// refuses.
template <class T, class... Args>
T* PoolNew(Args&&... args) {
    try {
        return new T(static_cast<Args&&>(args)...);
    } catch (...) {
        if (RefusalBeingHandled() != MemoryRefusal::kSystem) throw;
        NoteLoadRefused();
        return nullptr;
    }
}
