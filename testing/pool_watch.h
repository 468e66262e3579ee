// Checks that a test gave back to memory pool A everything it took from it.
#pragma once

#include <cstddef>

#include "foundation/util/memory_pool.h"

class PoolAWatch {
public:
    PoolAWatch() : chunks_(PoolA().ChunkCount()), free_(PoolA().FreeBytes()) {}
    // Pool A holds the chunks and free bytes it held when the watch started.
    bool Restored() const { return PoolA().ChunkCount() == chunks_ && PoolA().FreeBytes() == free_; }

private:
    std::size_t chunks_, free_;
};
