// Text turned into splines with the system's TrueType fonts: the glyphs' outlines, advances
// and kerning pairs read through GDI in the font's own design units, and laid out as
// splines of the segment's model (text_splines.h).
#pragma once

#include <string>
#include <vector>

#include "foundation/frame/text_font.h"
#include "foundation/windows/win32.h"
#include "modelling/text_splines.h"

// The font description as a LOGFONT, at the height given; and back (the height as chosen).
LOGFONTA TextLogFont(const TextFont& font, int height);
void TakeLogFont(const LOGFONTA& logFont, TextFont* font);

// Glyphs of the font selected into a device context. The text's characters are in the
// system's code page and are asked for by their Unicode value, so the font's own character
// set does not change which glyph a character gets (a font of the Western set on a
// Japanese system, or MS Gothic on a Western one). A character the code page does not
// hold whole (a lead byte alone) has no glyph.
class GdiGlyphSource : public GlyphSource {
public:
    explicit GdiGlyphSource(HDC dc) : dc_(dc) {}
    bool Advance(unsigned c, int* advance) override;
    bool Outline(unsigned c, std::vector<std::uint8_t>* data) override;

private:
    HDC dc_;
};

// The kerning pairs of the font selected into the device context (none is no error), keyed
// by characters of the system's code page (lead byte high); a pair of a character the code
// page does not hold is left out.
std::vector<KerningPair> FontKerningPairs(HDC dc);

// The height that gives a TrueType family's outlines in its design units (minus its em
// size), or `fallback` when no TrueType family has exactly that face name.
int DesignUnitHeight(HDC dc, const std::string& face, int fallback);

// Turns the text into splines of the segment in the font: made at its design size when it
// is a TrueType family, then scaled by the font's own height. Message 516 when the font
// cannot be made (nothing is added, 0); otherwise 1, with glyphs that cannot be read
// skipped (message 517). The caller marks the model changed and redraws.
int BuildTextSplines(Segment* segment, const TextFont& font, const std::string& text);
