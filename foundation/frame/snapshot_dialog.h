// The "DlgSnapShot" dialog: the window-layout snapshots with Add, Remove and Recall, run
// from any document window (Snap Shot..., Ctrl+H).
#pragma once

#include <string>

#include "foundation/windows/win32.h"

// Runs the dialog; a recall chosen in it runs once the dialog is closed.
void RunSnapShotDialog();
// List box 14110: "<name>\tCtrl+<n>" for the first nine snapshots, the name alone after.
void FillSnapShotList(HWND dialog);
// The text of the n-th entry (n from 1).
std::string SnapShotListText(const std::string& name, int n);
INT_PTR CALLBACK SnapShotDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
