// What a spline-edit view shows over and under the model: the ruler strips along its top
// and left edges with the segment's guide markers, which the user drops from the rulers,
// drags and removes; and the view drawn by a graphics-assist plug-in.
#include "modelling/win32/sculpture_window.h"
#include "modelling/board_drawing.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "foundation/frame/program_settings.h"
#include "model/patch/board_patch_list.h"
#include "foundation/gassist/graphics_assist.h"
#include "foundation/windows/input_state.h"
#include "imaging/image_cache.h"
#include "foundation/util/memory_pool.h"
#include "foundation/windows/window_registry.h"
#include "materials/attribute.h"
#include "model/io/material_maps.h"
#include "model/patch/patch_eval.h"
#include "model/segment/edit_state.h"
#include "model/spline/spline_list.h"
#include "render/preview/win32/view_redraw.h"

namespace {

// Patches without a colour of their own are drawn light grey.
constexpr float kDefaultPatchGrey = 0.7f;
constexpr float kAssistAmbient = 0.3f;

// Four corners, then the start tangents of sides 1-4, then their end tangents.
void PatchControlBlock(const Patch& patch, GaVec3 block[12]) {
    const PatchBoundary b = PatchBoundaryOf(patch);
    for (int i = 0; i < 4; ++i) {
        block[i] = GaVec3{b.p[i].x, b.p[i].y, b.p[i].z};
        block[4 + i] = GaVec3{b.s[i].x, b.s[i].y, b.s[i].z};
        block[8 + i] = GaVec3{b.e[i].x, b.e[i].y, b.e[i].z};
    }
}

// The surface record GaSetMaterial reads: the patch's own colour, else the default grey.
SurfaceAttrValues PatchSurface(const Patch& patch) {
    SurfaceAttrValues s;
    if (patch.color && (patch.flags & PATCH_PLAIN_COLOR)) {
        s.red = patch.color[0];
        s.green = patch.color[1];
        s.blue = patch.color[2];
    } else {
        s.red = s.green = s.blue = kDefaultPatchGrey;
    }
    s.ambiance[0] = s.ambiance[1] = s.ambiance[2] = 1.0f;
    return s;
}

// The segments the Sculpture windows show, each once.
std::vector<Segment*> ShownSegments() {
    std::vector<Segment*> segments;
    for (WindowNode* n = *WindowListHead(); n; n = n->next) {
        if (!n->window || n->window->Kind() != kKindSculpture) continue;
        Segment* s = static_cast<SculptureWindow*>(n->window)->Document();
        if (s && std::find(segments.begin(), segments.end(), s) == segments.end()) segments.push_back(s);
    }
    return segments;
}

int CountShownPatches(const Choreography*) {
    int total = 0;
    for (Segment* s : ShownSegments())
        if (FindSegmentPatches(s, 0)) total += s->patchCount;
    return total;
}

bool DefaultColour(float rgb[3]) {
    rgb[0] = rgb[1] = rgb[2] = kDefaultPatchGrey;
    return true;
}
bool MaterialColour(const Patch*, float rgb[3]) { return DefaultColour(rgb); }
bool SegmentColour(const Segment*, float rgb[3]) { return DefaultColour(rgb); }

// The first map the patch needs, baked in memory into a block of pool A.
std::uint16_t* BakeSurfaceMap(const Patch* patch) {
    if (!patch) return nullptr;
    PatchGrid grid{};
    std::vector<std::uint16_t> block;
    if (!WriteSurfaceMaps(&grid, *patch, PatchBoundaryOf(*patch), false, 0, &block) || block.empty()) return nullptr;
    auto* out = static_cast<std::uint16_t*>(PoolAlloc(block.size() * sizeof(std::uint16_t)));
    if (out) std::memcpy(out, block.data(), block.size() * sizeof(std::uint16_t));
    return out;
}

}  // namespace

void InstallSculptureAssistServices() {
    BoardPatchServices services;
    services.countPatches = CountShownPatches;
    services.materialColour = MaterialColour;
    services.segmentColour = SegmentColour;
    services.bakeSurfaceMap = BakeSurfaceMap;
    SetBoardPatchServices(services);
}

bool SplineEditWindow::DrawThroughAssist() {
    const std::uint16_t flags = GetGraphicsAssistFlags();
    if (!segment_ || !GraphicsAssistBound() || !AssistContext() || !AssistServes(this, GA_USE)) return false;
    const std::int16_t detail = GetGraphicsAssistDetail();
    const bool board = GraphicsAssistGetDriverType() == GA_TYPE_BOARD;
    // A flattened segment goes to the plug-in unrolled, as the view shows it: the unrolled
    // points are in the view's frame already, so the view's turn is left out meanwhile.
    std::optional<FlattenedDrawing> flat;
    const Transform turned = viewTransform_;
    if (ShowsFlattened() && FindSegmentPatches(segment_, 0)) {
        flat.emplace(this);
        viewTransform_ = Transform();
        viewTransform_.t = turned.t;
    }
    struct KeepTurn {
        Transform* slot;
        Transform value;
        ~KeepTurn() { *slot = value; }
    } keep{&viewTransform_, turned};
    SetViewTransform(&viewTransform_);
    GraphicsAssistBeginFrame(AssistView(), nullptr, kAssistAmbient, GlobalLightDirection);
    if ((flags & GA_USE_PATCHES) && board) {
        // The board draws the patches itself, farthest first, at the end of the frame; while
        // the view is moved, turned or zoomed it draws again the list it keeps (unless the
        // model changed since, as an undo with the Turn tool still chosen does).
        ListViewForBoard(this, GetToolMode(), viewTransform_, (segment_->flags & SEG_PATCHES_STALE) != 0, [&] {
            AddSegmentToBoardList(segment_, viewTransform_, false);
            return 1;
        });
    } else if (board) {
        // Patches switched off: the board must not go on drawing what its list held.
        BeginBoardPatchList(this);
    } else if (flags & GA_USE_PATCHES) {
        FindSegmentPatches(segment_, 0);
        for (int i = 0; i < segment_->patchCount; ++i) {
            Patch& patch = segment_->patches[i];
            if (flags & GA_DRIVER_XFORM) {
                const SurfaceAttrValues surface = PatchSurface(patch);
                GaVec3 block[12];
                PatchControlBlock(patch, block);
                GraphicsAssistSetMaterial(AssistContext(), &surface);
                GraphicsAssistDrawPatch(&patch, block, detail);
            }
        }
    }
    if (flags & (GA_USE_SPLINES | GA_USE_3DLINES)) {
        for (SplineNode* node = segment_->workingSplines; node; node = node->next) {
            for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp)) {
                if (flags & GA_USE_3DLINES) GraphicsAssistDrawPoint(cp->Position());
                ControlPoint* next = cp->next;
                if (!next || (cp->flags & CP_HIDDEN) || (next->flags & CP_HIDDEN)) continue;
                if (flags & GA_USE_SPLINES) {
                    GraphicsAssistDrawSplineSegment(cp, detail);
                } else {
                    GraphicsAssistDrawLine(cp->Position(), next->Position());
                }
            }
        }
    }
    GraphicsAssistEndFrame(static_cast<std::uint16_t>(GetToolMode()), AssistView(), nullptr, GetBoardPatchList(),
                           GetBoardPatchCount(),
                           EvaluatePatchForBoard);
    return true;
}

Rotoscope* SplineEditWindow::GetRotoscope() {
    const int view = view_.viewNumber;
    if (view == kCameraView) return &CameraTemplate();
    if (view < 0 || view >= kFixedViews || !segment_ || !segment_->editState) return nullptr;
    return &segment_->editState->rotoscopes[static_cast<std::size_t>(view)];
}

GuideMarker** SplineEditWindow::GetMarkerList(int view) {
    return DocumentMarkerList(segment_ && segment_->editState ? &segment_->editState->markers : nullptr, view);
}

void SplineEditWindow::MarkersChanged() {
    if (segment_) segment_->flags |= SEG_MODEL_CHANGED;
}
