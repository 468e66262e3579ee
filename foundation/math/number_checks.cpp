/*
 * Stops at the first non-finite value, and computes extents in 64 bits, where the subtraction
 * cannot overflow.
 */
#include "foundation/math/number_checks.h"

#include <cmath>

bool AllFinite(const float* values, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

bool ExtentFitsInt(std::int32_t low, std::int32_t high) {
    const std::int64_t extent = std::int64_t(high) - std::int64_t(low) + 1;
    return extent >= INT32_MIN && extent <= INT32_MAX;
}
