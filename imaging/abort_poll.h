// Abort polling for long operations on the user-interface thread: the aborted, watch and
// click flags, and PollAbort, which asks the platform's queue (installed by the Windows
// build) or, without one, the user seam.
#pragma once

// 1 when the running operation must stop. The platform's queue is asked at most every
// PollClock::kPollInterval (a cheap clock is read in between), so a loop may poll on every
// step of its work.
int PollAbort();
// The same, asking the queue now: for the boundaries between long steps (a frame of a run),
// so that a key pressed during one step stops the run before the next however short.
int PollAbortNow();
// Starts (1) or ends (0) a Material-panel computation; clears the aborted flag. The next
// poll asks the queue.
void SetAbortWatch(int on);
int IsAbortWatchOn();
int WasAborted();
void RequestAbort();
// Returns the click flag and clears it.
int TakeClickFlag();

// While a trace or a shaded drawing runs, what it reads (the scene, the segments'
// materials, the preview's picture) must not change: the render threads read it all along,
// and the calling thread goes on with it after each poll. So while a hold is in place the
// poll lets no input through: Escape still stops the operation, paints are still served (a
// view then shows the picture it has), and during the abort watch any other input stops the
// trace as a click and stays queued, to be taken once the trace has stopped and its threads
// have been joined. Holds nest; they are made on the thread that polls.
class TraceInputHold {
public:
    TraceInputHold();
    ~TraceInputHold();
    TraceInputHold(const TraceInputHold&) = delete;
    TraceInputHold& operator=(const TraceInputHold&) = delete;
};
bool IsTraceInputHeld();

// The platform side: the flags as one record, and the poller that reads the queue.
struct AbortFlags {
    int aborted = 0;
    int watch = 0;
    int click = 0;
};
AbortFlags& AbortState();
using AbortPoller = int (*)(AbortFlags& flags);
// Installs the poller (null: the user seam answers); returns the one it replaces.
AbortPoller SetAbortPoller(AbortPoller poller);
