// Direction Preferences ("DlgDirectPrefs", File > Direction Preferences..., Ctrl+P): the
// Direction views' display switches, the grid and the dynamics defaults. OK takes them
// into the program's settings and the open scene and redraws the Direction windows; Make
// Default writes them into section DIRECTION of KX3D.ini and changes nothing in use, so a
// Cancel after it keeps what was shown before.
#pragma once

#include "foundation/windows/win32.h"

// 1 after OK, 0 after Cancel.
int OpenDirectionPrefs(HWND parent);
INT_PTR CALLBACK DirectionPrefsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
