/*
 * Sizes a decal on screen and ties it to patches, giving each glued patch an item that holds its
 * corners and side tangents in picture pixels. The drag and the step resize keep the scale within
 * bounds, and SetDecalScale turns a scale into whole pixels. Both ways of gluing go through
 * GlueDecalToPatch: one finds patches under the mask's opaque pixels, the other takes the selected
 * patches and fits the picture once all are mapped. Items hang on each patch's mapItems list,
 * which also shows whether a decal already covers it.
 */
#include "modelling/decal_placement.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/util/memory_pool.h"
#include "model/patch/patch_eval.h"

namespace {

float ClampScale(float s) { return std::clamp(s, kDecalMinScale, kDecalMaxScale); }

}  // namespace

void PlaceDecalFirstTime(Decal* decal, int pictureWidth, int pictureHeight) {
    // Any other scale means the decal already has a size, which showing it again must keep.
    if (decal->scale == kDecalNotPlaced) SetDecalScale(decal, 1.0f, pictureWidth, pictureHeight);
}

void SetDecalScale(Decal* decal, float scale, int pictureWidth, int pictureHeight) {
    decal->scale = scale;
    // A sprite of no width or height would draw nothing and give an empty mask.
    const auto size = [&](int picture) {
        // Clamped before the cast because the size is stored in 16 bits: 640 pixels at scale 100
        // give 64000, held to 32767, and 40 pixels at 0.01 give 0, raised to 1.
        const double s = std::trunc(static_cast<double>(picture) * scale);
        return static_cast<std::int16_t>(std::clamp(s, 1.0, 32767.0));
    };
    decal->screenWidth = size(pictureWidth);
    decal->screenHeight = size(pictureHeight);
}

float DecalScaleDrag::Follow(int x) {
    const float s = startScale + static_cast<float>(x - startX) * kDecalScalePerPixel;
    // From scale 1 at x = 100, the mouse at -50 gives -0.5, so the start becomes 0.01 at -50 and
    // one pixel back already gives 0.02. With the old start the mouse would have to come back past
    // x = 1 first.
    if (s < kDecalMinScale || s > kDecalMaxScale) {
        startScale = ClampScale(s);
        startX = x;
    }
    return ClampScale(s);
}

// Works from the stored scale, not the truncated screenWidth, so repeated steps do not add up
// rounding losses: a picture 200 wide at scale 1, grown by 10, gets 210 / 200 = 1.05.
void ResizeDecalBy(Decal* decal, int pixels, int pictureWidth, int pictureHeight) {
    if (pictureWidth <= 0) return;
    const float w = static_cast<float>(pictureWidth);
    // Held within the drag's bounds: repeated "-" would otherwise reach a scale of none.
    const float scale = ClampScale((decal->scale * w + static_cast<float>(pixels)) / w);
    SetDecalScale(decal, scale, pictureWidth, pictureHeight);
}

DecalPatchItem* GlueDecalToPatch(const GlueView& view, Patch* patch, float decalX, float decalY, float factor,
                                 Decal* decal) {
    DecalPatchItem* item = NewDecalPatchItem(decal);
    if (!item) return nullptr;
    for (int k = 0; k < 4; ++k) item->ids[k] = static_cast<std::int32_t>(patch->cornerIds[k]);
    const PatchBoundary b = PatchBoundaryOf(*patch);
    const float vscale = view.scale * view.aspect;
    for (int i = 0; i < 4; ++i) {
        Vec3 p = b.p[i];
        TransformPoint(view.transform, &p);
        // The item's vectors are twelve triples: four corners, then the four b.s tangents, then
        // the four b.e tangents, all in corner order.
        float* corner = item->vectors + 3 * i;
        corner[0] = ((view.panX + p.x) * view.scale + static_cast<float>(view.centerX) - decalX) * factor;
        // Screen y grows downwards, so the view's y is subtracted here and negated for the
        // tangents below.
        corner[1] = (static_cast<float>(view.centerY) - (view.panY + p.y) * vscale - decalY) * factor;
        corner[2] = p.z * factor;
        // Tangents are directions: turned by the view, stretched like the positions.
        const Vec3 sides[2] = {b.s[i], b.e[i]};
        for (int k = 0; k < 2; ++k) {
            Vec3 t = sides[k];
            Transform turn = view.transform;
            // A translation left in would add the view's offset to every tangent.
            turn.t = Vec3();
            TransformPoint(turn, &t);
            float* out = item->vectors + 12 * (k + 1) + 3 * i;
            out[0] = t.x * view.scale * factor;
            out[1] = -t.y * vscale * factor;
            out[2] = t.z * factor;
        }
    }
    item->next = nullptr;
    DecalPatchItem** tail = &patch->mapItems;
    while (*tail) tail = &(*tail)->next;
    *tail = item;
    return item;
}

int GlueDecalInView(const GlueView& view, float decalX, float decalY, const DecalMask& mask, PatchArray& patches,
                    int patchCount, const PatchAtPixel& patchAt, float factor, Decal* decal) {
    // Opaque indexes the bits unchecked, so a buffer too short for the mask's stated size must be
    // turned away here.
    if (mask.width <= 0 || mask.height <= 0 ||
        mask.bits.size() < static_cast<std::size_t>(mask.Stride()) * static_cast<std::size_t>(mask.height))
        return 0;
    std::vector<bool> glued;
    try {
        glued.assign(static_cast<std::size_t>(std::max(patchCount, 0)), false);
    } catch (...) {
        // Only a memory refusal becomes -1; other exceptions travel on to the caller.
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        return -1;
    }
    int count = 0;
    for (int r = 0; r < mask.height; ++r) {
        const int y = static_cast<int>(std::lround(decalY + static_cast<float>(r)));
        if (y < view.top || y > view.bottom) continue;
        for (int c = 0; c < mask.width; ++c) {
            const int x = static_cast<int>(std::lround(decalX + static_cast<float>(c)));
            if (x < view.left || x > view.right || !mask.Opaque(c, r)) continue;
            const int number = patchAt(x, y);
            // Patch numbers start at 1, so the range is checked before the index is formed; the
            // flag keeps a patch seen through many pixels to one item.
            if (number < 1 || number > patchCount || glued[static_cast<std::size_t>(number - 1)]) continue;
            glued[static_cast<std::size_t>(number - 1)] = true;
            if (!GlueDecalToPatch(view, &patches[number - 1], decalX, decalY, factor, decal)) return -1;
            ++count;
        }
    }
    return count;
}

namespace {

// A missing corner counts as unselected.
bool AllCornersSelected(const Patch& patch) {
    for (const ControlPoint* cp : patch.corners)
        if (!cp || !(cp->flags & CP_SELECTED)) return false;
    return true;
}

bool CoveredBy(const Patch& patch, const Decal* decal) {
    for (const DecalPatchItem* item = patch.mapItems; item; item = item->next)
        if (item->owner == decal) return true;
    return false;
}

}  // namespace

int GlueDecalToSelectedPatches(Segment* segment, Decal* decal, const GlueView& view, int pictureWidth,
                               int pictureHeight) {
    if (!segment || !decal || !FindSegmentPatches(segment, 1)) return -1;
    std::vector<DecalPatchItem*> made;
    for (int i = 0; i < segment->patchCount; ++i) {
        Patch& patch = segment->patches[i];
        // Skipping covered patches lets the command be repeated without hanging a second item of
        // this decal on a patch.
        if (!AllCornersSelected(patch) || CoveredBy(patch, decal)) continue;
        // At first in screen pixels (picture corner at the screen's origin, one to one).
        DecalPatchItem* item = GlueDecalToPatch(view, &patch, 0, 0, 1, decal);
        if (!item) return -1;
        made.push_back(item);
    }
    if (made.empty()) return 0;
    // Then the picture stretched over the box the patches' corners span on screen; a box of
    // no width or height (the patches seen edge on) takes a pixel.
    float minX = made[0]->vectors[0], maxX = minX, minY = made[0]->vectors[1], maxY = minY;
    for (const DecalPatchItem* item : made)
        for (int c = 0; c < 4; ++c) {
            minX = std::min(minX, item->vectors[3 * c]), maxX = std::max(maxX, item->vectors[3 * c]);
            minY = std::min(minY, item->vectors[3 * c + 1]), maxY = std::max(maxY, item->vectors[3 * c + 1]);
        }
    // With a picture 200 wide over a box 100 wide, sx is 2, and a corner 25 pixels from the box's
    // left edge lands at picture x 50.
    const float sx = static_cast<float>(pictureWidth) / std::max(maxX - minX, 1.0f);
    const float sy = static_cast<float>(pictureHeight) / std::max(maxY - minY, 1.0f);
    for (DecalPatchItem* item : made)
        for (int v = 0; v < 12; ++v) {
            float* x = item->vectors + 3 * v;
            // Positions (the first four) move to the box's corner; tangents only stretch.
            x[0] = (v < 4 ? x[0] - minX : x[0]) * sx;
            x[1] = (v < 4 ? x[1] - minY : x[1]) * sy;
        }
    return static_cast<int>(made.size());
}
