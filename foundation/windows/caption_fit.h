// The caption of a draw button kept whole: a label too wide for its button in the font the
// buttons paint with (the Japanese interface has no dialog font, and its system font is wide)
// is painted in a smaller size of a scalable face, so it shows whole instead of cut.
#pragma once

#include "foundation/windows/win32.h"

struct ControlDescriptor;

// The room a button's caption has: its client width, less an edge of two pixels on each side
// for a face without a picture, and its height.
SIZE DrawButtonCaptionRoom(HWND button, const ControlDescriptor& d);

// The font to paint `text` in within `room` on dc: null when the dialog font (or, without
// one, the dc's own font) fits; else a font the caller deletes, the largest size of the
// program's scalable interface face down to 8 pixels that fits (8 pixels when none does).
HFONT CreateCaptionFitFont(HDC dc, const char* text, SIZE room);
