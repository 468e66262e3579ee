#include "foundation/util/save_scope.h"

#include <exception>

#include "foundation/util/load_scope.h"
#include "foundation/util/pool_faults.h"

namespace {

thread_local int t_depth = 0;
thread_local long long t_failedAtStart = 0;
thread_local bool t_done = false;

}  // namespace

SaveScope::SaveScope() : exceptionsAtStart_(std::uncaught_exceptions()), outermost_(t_depth == 0) {
    if (t_depth++ == 0 || t_done) {
        t_failedAtStart = FailedPoolRequests();
        t_done = false;
    }
}

SaveScope::~SaveScope() {
    if (--t_depth > 0) return;
    const bool failed = !t_done && FailedPoolRequests() != t_failedAtStart;
    t_done = false;
    // Said once the scope is gone, so the message is no longer answered unseen.
    if (failed && std::uncaught_exceptions() == exceptionsAtStart_) TellLowMemory();
}

bool SaveScope::Failed() const { return InFailedSave(); }

void SaveScope::Done() const { t_done = true; }

bool InFailedSave() { return t_depth > 0 && !t_done && FailedPoolRequests() != t_failedAtStart; }
