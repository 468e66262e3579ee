// Thin helpers over the platform: show states, message pumping and key polling for long
// operations, the program palette, palette-relative drawing, custom colours, opening a
// document with its registered program, the About box, scroll bars and the 3-D controls.
#pragma once

#include <string>

#include "foundation/windows/win32.h"

void SetWindowTextString(HWND window, const std::string& text);
void MinimizeWindow(HWND window);
void MaximizeWindow(HWND window);
void RestoreWindow(HWND window);
int GetCaptionHeight();
int GetDlgFrameWidth();
void MoveWindowRepaint(HWND window, int x, int y, int width, int height);
// Sends the close request to the frame (the Exit command).
void CloseFrameWindow();
void ShowAboutDialog();
void OutputDebugText(const std::string& text);

// Removes, translates and dispatches one pending message; 0 when the queue was empty.
int PumpOneMessage();
// 1 when a key-down of Escape is pending; other pending key-downs are removed on the way.
int EscapeKeyPending();
void SetAnyKeyAbort(bool on);
int PollEscapeKey();
// Time since start in 1/60 seconds.
unsigned long long GetTickCount60();

void CreateProgramPalette();
HPALETTE GetProgramPalette();
void DeleteProgramPalette();
void SetPixelColor(HWND window, int x, int y, COLORREF rgb);
void SetPixelDC(int x, int y, COLORREF rgb, HDC dc);
// Right and bottom are inclusive.
void FillRectColor(int left, int top, int right, int bottom, COLORREF rgb, HDC dc);
void FillRectColorWindow(HWND window, int left, int top, int right, int bottom, COLORREF rgb);
void MoveToDC(HDC dc, int x, int y);
void LineToColor(HDC dc, int x, int y, COLORREF rgb);

void SetScrollRangeCtl(HWND dialog, int id, int min, int max, bool redraw);
void SetScrollPosition(HWND dialog, int id, int position, bool redraw);
int GetScrollPosition(HWND dialog, int id);
void GetScrollRangeCtl(HWND dialog, int id, int* min, int* max);

void LoadCustomColors();
void SaveCustomColors();
COLORREF* CustomColors();  // the 16 custom colours
int ChooseColorDlg(COLORREF* color);

// Starts the program registered for the file's type on it; 1 started, 0 not (no program
// registered for its extension, or it could not be started).
int OpenWithAssociatedProgram(HWND owner, const std::string& path);
// What starts a program for OpenWithAssociatedProgram: ShellExecuteA in the Windows folder
// by default; tests put a recorder in its place, so no program starts under them. True when
// the program started. Returns the one it replaces (null for the default).
using ProgramStarter = bool (*)(HWND owner, const std::string& program, const std::string& parameters,
                                const std::string& folder);
ProgramStarter SetProgramStarter(ProgramStarter starter);
unsigned long long GetAvailablePhysicalMemory();
// Reads the memory limit of the pools from MEMORY / MaxMemory (kilobytes).
void LoadMemoryLimit();

// The 3-D controls library, bound at run time; missing entries do nothing.
void Ctl3dRegister(HINSTANCE instance);
void Ctl3dUnregister(HINSTANCE instance);
void Ctl3dAutoSubclass(HINSTANCE instance);
void Ctl3dSubclassCtl(HWND control);
HBRUSH Ctl3dCtlColorEx(UINT message, WPARAM wParam, LPARAM lParam);
void Ctl3dColorChange();

void NoOp();
void NoOp2(void*, void*);
int ReturnTrue();
int ReturnOne();
