// The message-queue side of abort polling: Escape stops a long operation, paints are
// served while it runs, and during a Material-panel computation a click or command ends
// it.
#pragma once

#include "foundation/windows/win32.h"

using WindowGetter = HWND (*)();
// Makes PollAbort read the thread's message queue. materialPanel and renderWindow give
// the Material panel and the render progress window (null when closed); either getter
// may be null.
void InstallWin32AbortPolling(WindowGetter materialPanel, WindowGetter renderWindow);

// A render run's frames being made, from the first frame's start until the last one's end: the
// Escape the render window's poll takes off the queue to stop the run is kept meanwhile, so
// every later poll of the run answers it (a step that has to end first, a trace thread refused
// memory as the key came, cannot lose it). Whatever way the frames end, the stop goes with
// them: the run's end (its boxes, a view drawn again under them while the render window is
// still open) and whatever comes next polls the queue as ever.
class RenderRunPolls {
public:
    RenderRunPolls();
    ~RenderRunPolls();
    RenderRunPolls(const RenderRunPolls&) = delete;
    RenderRunPolls& operator=(const RenderRunPolls&) = delete;
};
