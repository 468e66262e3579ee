// The captions of the draw buttons on one bar or panel painted whole and in one size: a label
// too wide for its button in the font the buttons paint with (the Japanese interface has no
// dialog font, and its system font is wide) makes the whole bar's labels smaller, so every
// label shows whole and the row reads evenly, instead of each shrinking on its own.
#pragma once

#include "foundation/windows/win32.h"

struct ControlDescriptor;

// The room a button's caption has: its client width, less an edge of two pixels on each side
// for a face without a picture, and its height.
SIZE DrawButtonCaptionRoom(HWND button, const ControlDescriptor& d);

// The font the captions of the draw buttons of `bar` (a bar's or panel's window) are painted
// in: null when every caption fits its button in the dialog font (or, without one, the system
// font); else the program's scalable interface face at the largest size, down to 8 pixels,
// at which every caption of the bar fits. The font is shared: the caller does not delete it.
HFONT BarCaptionFont(HWND bar);
