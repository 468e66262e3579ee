// "DlgSculptPrefs", the Sculpture preferences: the grid spacing, whether the grid shows,
// whether new points snap to it, and whether structural edits can be undone. One set
// serves every modelling window; "Make &Default" writes them to section SCULPTURE.
#pragma once

#include "foundation/windows/win32.h"

// Control ids.
enum : int {
    kPrefsSpacing = 13381,
    kPrefsGridVisible = 13382,
    kPrefsSnap = 13386,
    kPrefsMakeDefault = 13389,
    kPrefsUndo = 13390
};

INT_PTR CALLBACK SculptPrefsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
