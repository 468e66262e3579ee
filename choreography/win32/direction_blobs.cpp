/*
 * Brings the scene's blobby objects to a given frame and draws them in red over a Direction view.
 * Updating and drawing are separate steps, so drawing shows the blobs as the last update left
 * them.
 */
#include "choreography/win32/direction_blobs.h"

#include "choreography/choreography.h"
#include "choreography/scene_posing.h"
#include "foundation/views/frame_plot.h"
#include "materials/attribute.h"
#include "materials/material_list.h"
#include "render/blobby.h"
#include "staging/blobby_advance.h"
#include "staging/posed_scene.h"
#include "staging/view_blobs.h"

namespace {

constexpr std::uint32_t kBlobColour = 0x0000FF;  // red

// One wearer is enough, so the search stops at the first; list nodes without an attribute are
// passed over.
bool SceneWearsBlobbyMaterial() {
    for (const MaterialListNode* n = GetMaterialList(); n; n = n->next)
        if (n->attribute && n->attribute->GetType() == kAttrBlobby) return true;
    return false;
}

// Sends the points and lines of ViewBlobs to a frame buffer, which it borrows and which must
// outlive it.
class FrameBlobs : public ViewBlobs {
public:
    FrameBlobs(FrameBuffer* frame, const ViewGeometry& view, const Transform& toView)
        : ViewBlobs(view, toView), frame_(frame) {}

private:
    // A point is drawn as a line whose two ends coincide.
    void Plot(int x, int y) override { PlotFrameLine(frame_, view_, x, y, x, y, kBlobColour); }
    void PixelLine(int x0, int y0, int x1, int y1) override { PlotFrameLine(frame_, view_, x0, y0, x1, y1, kBlobColour); }
    FrameBuffer* frame_;
};

}  // namespace

void UpdateDirectionBlobs(Choreography* c, float frame) {
    // The figures' files bring their materials: read them first.
    LoadChoreographyFigures(c, false);
    if (!SceneWearsBlobbyMaterial()) return;
    PosedScene scene;
    // A run that could not pose the scene keeps the blobs it reached.
    UpdateBlobbyObjectsAtFrame(c, &scene, frame, false);
}

void DrawDirectionBlobs(FrameBuffer* frame, const ViewGeometry& view, const Transform& toView) {
    if (!GetBlobbyList()) return;
    FrameBlobs blobs(frame, view, toView);
    DrawBlobbyObjects(blobs);
}
