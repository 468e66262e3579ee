#include "modelling/segment_shading.h"

#include "foundation/math/view_transform.h"
#include "foundation/util/memory_pool.h"
#include "imaging/abort_poll.h"
#include "materials/attribute.h"
#include "materials/material_list.h"
#include "model/io/rib_export.h"
#include "model/segment/segment.h"
#include "modelling/board_drawing.h"
#include "render/patch_material.h"
#include "render/preview/preview_session.h"
#include "render/preview/segment_maps.h"

namespace {

constexpr int kMemoryAttempts = 3;

bool HasHiddenCorner(const Patch& patch) {
    for (const ControlPoint* cp : patch.corners)
        if (cp && (cp->flags & CP_HIDDEN)) return true;
    return false;
}

// The segment's surface for the plug-in: its materials at the origin, without the particle
// and wave kinds.
SurfaceAttrValues SegmentSurface(const Segment& segment) {
    SurfaceAttrValues s;
    for (const AttrRef* r = segment.attributes; r; r = r->next) {
        Attribute* a = r->material ? r->material->attribute : nullptr;
        if (!a || a->GetType() == kAttrBlobby || a->GetType() == kAttrWave) continue;
        a->Evaluate(Vec3(), 1.0f, s, 0);
    }
    // A segment with no colour shows the plain grey the program's own shading gives it, not
    // black.
    if (!(s.flags & kSurfColor) && s.red == 0 && s.green == 0 && s.blue == 0)
        s.red = s.green = s.blue = kPlainMaterialGrey;
    return s;
}

// The materials of a segment handed to the plug-in that draws the session's polygons.
class PlugInPolygonMaterials : public SegmentShadingAssist {
public:
    explicit PlugInPolygonMaterials(PolygonAssist* polygons) : polygons_(polygons) {}
    void SetMaterial(const SurfaceAttrValues& surface) override { polygons_->SetMaterial(surface); }
    void PushColour(const float bgr[3]) override { polygons_->PushColour(bgr); }
    void PopMaterial() override { polygons_->PopMaterial(); }

private:
    PolygonAssist* polygons_;
};

int DrawPatches(PreviewSession* session, Segment* segment, int mode, const Transform& placement,
                SegmentShadingAssist* assist, QuadSink* quads) {
    const bool exporting = (mode & (kShadeDxf | kShadeObj)) != 0;
    const bool shadow = !exporting && ((mode & kShadeShadowMap) || (session && session->Leaf() == kLeafShadowMap));
    int leaf = kLeafShade;
    if (mode & kShadeDxf) leaf = kLeafDxfFace;
    if (mode & kShadeObj) leaf = kLeafObjQuad;
    if (shadow) leaf = kLeafShadowMap;

    ShadedPatchTarget target;
    Transform toView = placement;
    if (exporting) {
        target.quads = quads;
        if (session) {
            target.detail = session->Target().detail;
            target.tolerance = session->Target().tolerance;
        }
    } else {
        if (!session) return kShadeDone;
        target = session->Target();
        MultiplyTransforms(session->ToView(), placement, &toView);
    }
    const bool drawn = leaf == kLeafShade;
    PreviewSurface surface;
    surface.materials = segment->attributes;
    surface.materialTransform = ModelSpaceTransform(placement);
    // The segment's projection maps, laid over its model box as the ray tracer lays them.
    const std::vector<MapItem> maps = drawn ? SegmentMapItems(*segment) : std::vector<MapItem>();
    surface.maps = &maps;
    SegmentMapBox(*segment, &surface.modelMin, &surface.modelMax);
    if (assist && drawn) assist->SetMaterial(SegmentSurface(*segment));
    for (int i = 0; i < segment->patches.Count(); ++i) {
        const Patch& patch = segment->patches[i];
        if (HasHiddenCorner(patch)) continue;
        const bool coloured = (patch.flags & PATCH_PLAIN_COLOR) && patch.color;
        surface.directColour = coloured ? patch.color : nullptr;
        // A patch given a material by the colour map shows it instead of the segment's.
        AttrRef patchMaterial;
        const AttrRef* own = PatchMaterialList(patch, &patchMaterial);
        surface.materials = own ? own : segment->attributes;
        surface.decals = patch.mapItems;
        surface.patchNumber = i + 1;
        if (assist && drawn && coloured) {
            const float bgr[3] = {patch.color[2], patch.color[1], patch.color[0]};
            assist->PushColour(bgr);
        }
        const int ok = DrawShadedPatches(target, PieceOfPatch(patch, toView), leaf, &surface);
        if (assist && drawn && coloured) assist->PopMaterial();
        if (!ok) return kShadeStopped;
    }
    return kShadeDone;
}

}  // namespace

int DrawSegmentModelAssisted(PreviewSession* session, Segment* segment, int mode, const Transform& placement,
                             SegmentShadingAssist* assist, QuadSink* quads) {
    if (!segment) return kShadeDone;
    // While the plug-in draws the session's polygons it takes each segment's material from
    // them, whichever view or scene drew the segment.
    PlugInPolygonMaterials polygonMaterials(session ? session->Renderer().assist : nullptr);
    if (!assist && session && session->Renderer().assist) assist = &polygonMaterials;
    if (PollAbort()) return kShadeStopped;
    if (!FindSegmentPatches(segment, 0)) return kShadeStopped;
    if (mode & kShadeRib) {
        WriteRibPatches(segment->patches, segment->patches.Count());
        return kShadeDone;
    }
    // The board driver draws the view's patches itself: they go into its list, unshaded.
    if (mode == 0 && session && session->ListsForBoard())
        return AddPlacedSegmentToBoardList(segment, session->ToView(), placement) ? kShadeDone : kShadeStopped;
    if (mode & (kShadeDxf | kShadeObj | kShadeAlign)) AlignNormals(segment);
    // Out of memory the pools have let go of the renderer's scratch by then: try again,
    // three times in all.
    for (int attempt = 0; attempt < kMemoryAttempts; ++attempt) {
        int code = kShadeDone;
        if (RunWithMemoryRecovery([&] { code = DrawPatches(session, segment, mode, placement, assist, quads); }))
            return code;
    }
    return kShadeGaveUp;
}
