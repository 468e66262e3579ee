// Placing a decal by eye and gluing it: the picture's size on screen while it is dragged
// larger or smaller, the one-bit mask of its opaque pixels, and the gluing of the patches
// it covers in a view, each of which gets an item mapping its corners and sides into the
// picture. The pixels and bitmaps themselves are the window's (decal_overlay.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/math/transform.h"
#include "model/patch/decal.h"
#include "model/patch/patch.h"
#include "model/segment/segment.h"

// The scale a decal may take on screen.
constexpr float kDecalMinScale = 0.01f;
constexpr float kDecalMaxScale = 100.0f;
// Scale gained per pixel of horizontal mouse motion while sizing.
constexpr float kDecalScalePerPixel = 0.01f;

// A decal shown for the first time takes scale 1 and the picture's own size.
void PlaceDecalFirstTime(Decal* decal, int pictureWidth, int pictureHeight);
// The decal's size on screen from its scale (truncated, at least one pixel).
void SetDecalScale(Decal* decal, float scale, int pictureWidth, int pictureHeight);

// The sizing drag: the scale follows the mouse's x from where it started, and a bound met
// becomes the new start, so that moving back turns the scale at once.
struct DecalScaleDrag {
    float startScale = 1;
    int startX = 0;
    void Begin(float scale, int x) {
        startScale = scale;
        startX = x;
    }
    // The scale for the mouse at x, kept within kDecalMinScale..kDecalMaxScale.
    float Follow(int x);
};

// "+" and "-": grows or shrinks the decal on screen by `pixels` of its width, within the
// same bounds as the drag.
void ResizeDecalBy(Decal* decal, int pixels, int pictureWidth, int pictureHeight);

// One bit per picture pixel on screen, 1 where the decal is opaque; rows start on 16-bit
// boundaries, as a monochrome bitmap's do, so the bits read back from one line up.
struct DecalMask {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bits;
    static int StrideFor(int width) { return ((width + 15) / 16) * 2; }
    int Stride() const { return StrideFor(width); }
    bool Opaque(int x, int y) const {
        return (bits[static_cast<std::size_t>(y * Stride() + x / 8)] >> (7 - x % 8)) & 1;
    }
};

// A view as gluing sees it: its rotation, pan, zoom and centre, and the visible rectangle.
struct GlueView {
    Transform transform;
    float panX = 0, panY = 0;
    float scale = 1, aspect = 1;
    int centerX = 0, centerY = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
};
// The 1-based number of the patch drawn at a window pixel, 0 for none.
using PatchAtPixel = std::function<int(int x, int y)>;

// A new item of the decal for the patch, hung on the patch: its corner ids, and its
// corners and side tangents seen through the view and taken into picture pixels, with the
// picture's top left at (decalX, decalY) on screen and `factor` picture pixels per screen
// pixel. Null when memory runs out.
DecalPatchItem* GlueDecalToPatch(const GlueView& view, Patch* patch, float decalX, float decalY, float factor,
                                 Decal* decal);

// Glues the decal onto every patch that an opaque mask pixel, placed at (decalX, decalY),
// covers inside the view (each patch once). The number of patches glued, or -1 when memory
// ran out (the items made so far stay).
int GlueDecalInView(const GlueView& view, float decalX, float decalY, const DecalMask& mask, PatchArray& patches,
                    int patchCount, const PatchAtPixel& patchAt, float factor, Decal* decal);

// The Decal List's Glue To Selected: the decal glued to every patch of the segment whose
// corner points are all selected and that the decal does not cover yet, the picture
// (pictureWidth x pictureHeight) stretched over those patches as the view shows them. Items
// are hung on their patches (bind the maps again to put them in order). The number of patches
// glued (0 when none is selected); -1 when the patches cannot be found or memory ran out
// (the items made so far stay).
int GlueDecalToSelectedPatches(Segment* segment, Decal* decal, const GlueView& view, int pictureWidth,
                               int pictureHeight);
