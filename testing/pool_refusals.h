// Work run with the memory pools refusing on purpose, as the tests of what a refusal leaves
// behind run it.
#pragma once

#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "foundation/util/memory_pool.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/pool_faults.h"
#include "testing/recording_seam.h"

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

// What a save that met a refused request showed the user: Low Memory alone, once; nothing
// when it left by the exception (`threw`), which the command that caught it tells.
inline ::testing::AssertionResult SaidLowMemoryOnly(const std::vector<RecordingSeam::Box>& boxes, bool threw) {
    if (threw && boxes.empty()) return ::testing::AssertionSuccess();
    if (!threw && boxes.size() == 1 && boxes[0].textId == kLowMemoryMessageId) return ::testing::AssertionSuccess();
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    result << (threw ? "left by the exception, yet showed " : "showed ") << boxes.size() << " boxes:";
    for (const RecordingSeam::Box& box : boxes) result << "\n" << box.text;
    return result;
}
