// Text turned into splines: each glyph's TrueType outline (straight lines and quadratic
// curves, in the font's design units) becomes closed splines of the current model, one per
// contour, with peaked or smooth tangent settings that follow the curves. Glyphs are laid
// out left to right by their advances and kerning pairs and scaled by the font height. The
// font itself is read by the platform (glyph_outlines.cpp); everything here is plain data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/segment/segment.h"

// String-table ids of the text command's messages.
enum : int {
    kMsgTextLowMemory = 3,           // "Low Memory"
    kMsgCantCreateFont = 516,        // "Could Not Create The Selected Font."
    kMsgCantConvertFont = 517        // "Could Not Convert The Select Font."
};

// Flags of an outline point.
enum : std::uint8_t {
    kOutlineFirst = 0x01,    // first point of a contour
    kOutlineOnCurve = 0x02,  // on the curve (not first or last)
    kOutlineLast = 0x04,     // last point of a contour
    kOutlineOffCurve = 0x08  // control point of a quadratic curve
};

struct OutlinePoint {
    float x, y;
    std::uint8_t flags;
};

// Parses a glyph outline as GetGlyphOutline gives it with GGO_NATIVE: polygon headers
// (byte count, type, start point), each followed by line and quadratic-spline records up
// to its byte count; coordinates are 16.16 fixed values. Quadratic runs get the implied
// on-curve points halfway between consecutive control points; a contour's last point equal
// to its start is dropped. False for a buffer that does not hold whole records (what was
// parsed before stays in *points).
bool ParseGlyphOutline(const std::uint8_t* data, std::size_t size, std::vector<OutlinePoint>* points);

// Turns a glyph's outline points (placed and scaled) into closed splines appended to the
// segment's model: one per contour that has two on-curve points or more, offset by the
// pivot, numbered after the highest number and copied into the working splines. False when
// memory ran out (the splines of earlier contours stay).
bool AppendGlyphSplines(Segment* segment, const std::vector<OutlinePoint>& points);

// A character of the text's code page as one value: a single byte, or a character of two
// bytes with its lead byte high (日 in code page 932 is 0x93FA).
struct KerningPair {
    std::uint16_t first, second;  // characters, as above
    int amount;                   // in font units
};
// The amount of the pair (first, second); 0 when the font has none.
int FindKerning(const std::vector<KerningPair>& pairs, unsigned first, unsigned second);

// The characters of a text in the system's code page, each as one value (lead byte high);
// a lead byte the text ends on stays a value of its own, which no font has a glyph for.
std::vector<unsigned> TextCharacters(const std::string& text);

// What laying out text needs of a font, in its design units. A character is one value as
// TextCharacters gives it, never a byte of a character of two.
class GlyphSource {
public:
    virtual ~GlyphSource() = default;
    // The horizontal cell increment of c; false when its metrics cannot be read.
    virtual bool Advance(unsigned c, int* advance) = 0;
    // c's outline in the GGO_NATIVE form; false when it cannot be read.
    virtual bool Outline(unsigned c, std::vector<std::uint8_t>* data) = 0;
};

// Model units per font unit for a font height (the LOGFONT height: -13 gives 0.0065).
inline float TextScale(int height) { return static_cast<float>(height) * -0.0005f; }

// Lays the text out from x = 0, character by character (TextCharacters), kerning each pair
// of whole characters, and appends each glyph's splines to the segment. A glyph
// whose metrics or outline cannot be read shows message 517 and is skipped (its advance
// not added); memory running out shows message 3 and skips that glyph. The segment is
// marked changed (even for a text of spaces only). Returns the number of splines added.
int LayOutTextSplines(Segment* segment, const std::string& text, GlyphSource& font,
                      const std::vector<KerningPair>& kerning, int height);
