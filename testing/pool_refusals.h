// Work run with the memory pools refusing on purpose, as the tests of what a refusal leaves
// behind run it.
#pragma once

#include <new>

#include "foundation/util/memory_pool.h"
#include "foundation/util/pool_faults.h"

// Runs `work` with the pool requests refused as `mode` and `n` say, while a recovery point is
// armed as the program's commands arm one; true when a refusal left it by an exception. The
// pools refuse nothing afterwards.
template <class Work>
bool LeftByRefusal(PoolFaultMode mode, long long n, Work&& work) {
    const OutOfMemoryGuard recovery;
    SetPoolFaults(mode, n);
    bool thrown = false;
    try {
        work();
    } catch (const std::bad_alloc&) {
        thrown = true;
    }
    SetPoolFaults(PoolFaultMode::kOff);
    return thrown;
}
