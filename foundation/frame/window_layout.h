// Where the frame and its panels were, and which panels were open, kept between runs in
// section STATE of "KX3D.ini".
#pragma once

#include <string>

#include "foundation/windows/win32.h"

// Writes the five panel lines and the frame's placement (a minimised frame is written as
// shown normally, so the program never starts minimised).
void SaveWindowState();
// Reads them back: panel places and state words (nothing opens here); true when a frame
// placement was read and applied, false when the frame should come up maximised.
bool LoadWindowState();

// The text forms of one panel line and of a placement.
std::string FormatPanelLine(bool open, short x, short y);
// Missing numbers read as 0.
void ParsePanelLine(const std::string& text, short* state, short* x, short* y);
std::string FormatPlacement(const WINDOWPLACEMENT& placement);
// False unless all ten numbers are there.
bool ParsePlacement(const std::string& text, WINDOWPLACEMENT* placement);
