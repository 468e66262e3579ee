// Material records live in pool A: nodes, list entries and references.
#pragma once

#include <cstddef>
#include <new>

// Base of records allocated from pool A. A failed allocation throws: OutOfMemory while a
// recovery point is armed, std::bad_alloc otherwise.
struct PoolARecord {
    static void* operator new(std::size_t size);
    static void operator delete(void* p);
};

// Rethrows e (from within its handler) when it is the recovery point's OutOfMemory.
void RethrowIfRecovering(const std::bad_alloc& e);

// A new record, or null when pool A is exhausted and no recovery point is armed (an armed
// one gets its OutOfMemory).
template <class T, class... Args>
T* PoolNew(Args&&... args) {
    try {
        return new T(static_cast<Args&&>(args)...);
    } catch (const std::bad_alloc& e) {
        RethrowIfRecovering(e);
        return nullptr;
    }
}
