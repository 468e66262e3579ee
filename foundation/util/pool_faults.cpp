/*
 * Decides which requests fail on purpose: each one made while a mode is set takes the next number
 * from a shared atomic counter, and the mode judges that number.
 */
#include "foundation/util/pool_faults.h"

#include <cstdint>

void FaultPlan::Set(PoolFaultMode mode, long long n, unsigned seed) {
    // Off first and set last: a request that reads the mode as off in between returns before it
    // touches the fresh counters.
    mode_ = PoolFaultMode::kOff;
    counted_ = 0;
    failed_ = 0;
    n_ = n;
    seed_ = seed;
    mode_ = mode;
}

bool FaultPlan::FailsNumber(PoolFaultMode mode, long long number) const {
    const long long n = n_.load(std::memory_order_relaxed);
    switch (mode) {
        case PoolFaultMode::kNth: return number == n;
        case PoolFaultMode::kFromNth: return number >= n;
        case PoolFaultMode::kRandom: {
            // Keeps the remainder below from dividing by zero; with n = 1 every request fails.
            if (n <= 0) return false;
            // A mix of the number and the seed (splitmix64): the same requests fail for the
            // same seed, whichever thread makes them.
            std::uint64_t z = static_cast<std::uint64_t>(number) + 0x9E3779B97F4A7C15ull * (seed_.load() + 1ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            z ^= z >> 31;
            return z % static_cast<std::uint64_t>(n) == 0;
        }
        // kCount ends here: the request has taken its number but passes.
        default: return false;
    }
}

bool FaultPlan::Fails() {
    const PoolFaultMode mode = mode_.load(std::memory_order_relaxed);
    if (mode == PoolFaultMode::kOff) return false;
    const long long number = counted_.fetch_add(1) + 1;
    if (!FailsNumber(mode, number)) return false;
    ++failed_;
    return true;
}
