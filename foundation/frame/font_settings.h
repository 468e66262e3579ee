// The program's text font (section FONT of "KX3D.ini"): read at start, written when the
// font dialog closes with OK.
#pragma once

#include "foundation/frame/text_font.h"

// The font text is turned into splines with (the last text typed included).
TextFont& GetTextFont();
void LoadFontSettings();
void SaveFontSettings();
