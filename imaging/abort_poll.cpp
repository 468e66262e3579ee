#include "imaging/abort_poll.h"

#include <atomic>

#include "foundation/util/poll_clock.h"
#include "foundation/util/user_seam.h"

namespace {
AbortFlags flags;
AbortPoller poller = nullptr;
PollClock queueClock;
// Atomic: a test may trace frames on threads of its own at once.
std::atomic<int> traceHolds{0};
}  // namespace

AbortFlags& AbortState() { return flags; }
AbortPoller SetAbortPoller(AbortPoller p) {
    const AbortPoller previous = poller;
    poller = p;
    return previous;
}

TraceInputHold::TraceInputHold() { traceHolds.fetch_add(1); }
TraceInputHold::~TraceInputHold() { traceHolds.fetch_sub(1); }
bool IsTraceInputHeld() { return traceHolds.load() > 0; }

int PollAbort() {
    // The queue is asked at most every few hundredths of a second; a stop already requested
    // is answered at once.
    if (poller && !flags.aborted && !queueClock.Due()) return 0;
    return PollAbortNow();
}

int PollAbortNow() {
    if (poller) return poller(flags);
    // Without a message queue the seam answers: Escape ends the operation.
    if (flags.watch && flags.aborted) {
        flags.watch = 0;
        return 1;
    }
    if (Seam().AbortRequested()) {
        flags.aborted = 1;
        flags.watch = 0;
        return 1;
    }
    return 0;
}

void SetAbortWatch(int on) {
    queueClock.Restart();
    flags.aborted = 0;
    flags.watch = on;
}
int IsAbortWatchOn() { return flags.watch; }
int WasAborted() { return flags.aborted; }
void RequestAbort() { flags.aborted = 1; }
int TakeClickFlag() {
    int c = flags.click;
    flags.click = 0;
    return c;
}
