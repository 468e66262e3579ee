// Window procedures of the program's registered classes.
#pragma once

#include "foundation/windows/win32.h"

// "WndClass%d": bars, panels, the Materials and Channel windows.
LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The five MDI document classes.
LRESULT CALLBACK MdiChildWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The MDI client ("MdiClientClass%d"): lays out the frame's bars and counts the children.
LRESULT CALLBACK MdiClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
