// Shaded drawing of one segment: each visible patch, as its four corners and eight side
// tangents, goes to the preview's subdivision and from there into the window's picture,
// into a light's shadow depth map, or to the DXF or OBJ writer; one mode writes the
// patches as RenderMan patches instead. The Sculpture and Character views draw their
// segments with it; while the graphics-assist plug-in draws the view, the segment's
// material is set on the plug-in first.
#pragma once

#include "foundation/math/transform.h"

class Segment;
class PreviewSession;
class QuadSink;
struct SurfaceAttrValues;

// Mode bits.
enum : int {
    kShadeDxf = 0x01,        // DXF faces (the quad sink), normals aligned first
    kShadeRib = 0x02,        // RenderMan patches, nothing drawn
    kShadeObj = 0x04,        // OBJ quadrilaterals (the quad sink), normals aligned first
    kShadeAlign = 0x20,      // normals aligned first
    kShadeShadowMap = 0x40,  // into the light's depth map (also while the session builds maps)
};

// The plug-in's material entries while it draws the view.
class SegmentShadingAssist {
public:
    virtual ~SegmentShadingAssist() = default;
    // The segment's surface, evaluated from its materials.
    virtual void SetMaterial(const SurfaceAttrValues& surface) = 0;
    // A patch's own colour (blue, green, red) over the segment's, and back.
    virtual void PushColour(const float bgr[3]) = 0;
    virtual void PopMaterial() = 0;
};

// Codes: 0 drawn; 107 out of memory for a patch; 110 stopped by the user, the patches not
// found or a piece refused; -1 after memory ran out three times.
enum : int { kShadeDone = 0, kShadeNoMemory = 107, kShadeStopped = 110, kShadeGaveUp = -1 };

// Draws the segment's patches, carried by `placement` (model to scene), through the
// session (whose view, leaf and subdivision apply), or, in the export modes, into `quads`
// in scene space at the session's detail (detail 2 without a session).
int DrawSegmentModelAssisted(PreviewSession* session, Segment* segment, int mode, const Transform& placement,
                             SegmentShadingAssist* assist = nullptr, QuadSink* quads = nullptr);
