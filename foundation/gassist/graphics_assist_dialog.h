// The "Graphics Assistance" settings dialog: choose the plug-in among the ".gas" files of
// the program folder, switch it and each of its drawing services on and off for every
// open 3D view, and store the choice as the default.
#pragma once

#include "foundation/windows/win32.h"

class Window;

// Control ids of the dialog template "DlgGraphicsAssist".
enum : int {
    kGaBoxUse = 11291,
    kGaBox3DLines = 11292,
    kGaBoxSplines = 11293,
    kGaBoxPatches = 11294,
    kGaBoxPolygons = 11295,
    kGaDriverList = 11296,
    kGaMakeDefault = 4,
};

// Runs the modal dialog; 1 after OK, 0 after Cancel.
int RunGraphicsAssistDialog(HWND owner);
INT_PTR CALLBACK GraphicsAssistDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Boxes enabled by the plug-in's capabilities, flags it cannot serve cleared, boxes set
// from the flag word.
void UpdateGraphicsAssistChecks(HWND dialog);
// "None", the bound plug-in (selected) and every other usable ".gas" of the program folder.
void ListGraphicsAssistDrivers(HWND dialog);
void RefreshGraphicsAssistDialog(HWND dialog);
// Reads the boxes into the flag word; creates or deletes the views' contexts as needed and
// redraws the views.
void ApplyGraphicsAssistChecks(HWND dialog);
// Redraws every window that may draw through the plug-in, the way the flags say now.
void RedrawGraphicsAssistViews();
// For ForEachViewWindow: with graphics assist on, gives the view a fresh context of the
// bound plug-in; with it off, hands its context back. Answers 1.
int ResetGraphicsAssistContext(Window* view, void* ignored);
// Writes the five boxes and the plug-in's name to section GRAPHICSASSIST.
void SaveGraphicsAssistSettings(HWND dialog);
// Start-up: binds and initialises the plug-in named by GRAPHICSASSIST GAssistDriver
// (default "None"); a failure leaves none bound.
void StartGraphicsAssist();
