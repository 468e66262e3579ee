// The frame window: creates the MDI client, answers the few commands that exist while no
// document window is open, hands the others to the active document window, and closes
// the documents when the program ends.
#pragma once

#include "foundation/windows/win32.h"

LRESULT CALLBACK FrameWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
