/*
 * Adds patch records chunk by chunk; Clear frees them, which ends the life of every pointer Append
 * gave out.
 */
#include <new>

#include "foundation/util/memory_pool.h"
#include "model/patch/patch.h"

Patch* PatchArray::Append() {
    if (count_ >= limit_) return nullptr;
    // With one full chunk, 409 == 1 * 409, so a second is allocated.
    if (count_ == static_cast<int>(chunks_.size()) * kChunk) {
        try {
            chunks_.emplace_back(new Patch[kChunk]());
        } catch (...) {
            if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
            return nullptr;
        }
    }
    Patch* p = &(*this)[count_++];
    *p = Patch{};
    return p;
}

void PatchArray::Clear() {
    chunks_.clear();
    count_ = 0;
}
