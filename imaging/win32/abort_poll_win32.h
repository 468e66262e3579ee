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
