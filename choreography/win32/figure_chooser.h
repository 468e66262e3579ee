// The figure chooser of the Direction window's dialogs ("DlgAdd"): a list of figures with
// the preview of the chosen one's file, Show Preview kept in GLOBAL "ShowPreviewFiles", and
// New... and Browse... where the caller offers them. Add Character To Path and the Dynamics
// dialog's "Collide with Character." choose through it.
#pragma once

#include <string>
#include <vector>

#include "foundation/windows/win32.h"

struct FigureChoice {
    std::string name;  // shown in the list
    std::string file;  // its figure file (its preview beside it)
};

struct FigureChooser {
    std::string caption, label;
    std::vector<FigureChoice> choices;
    bool offerNew = false, offerBrowse = false;
    int helpContext = 0;  // of the help file
};

// What the dialog ended with besides a list index.
enum : int { kChooserCancelled = -1, kChooserNew = -2, kChooserBrowse = -3 };

// The chosen index, or one of the codes above; OK or a double click with nothing chosen
// is a cancel.
int ChooseFigure(HWND parent, const FigureChooser& chooser);
INT_PTR CALLBACK FigureChooserDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
