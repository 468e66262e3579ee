// The Direction window's view of the scene, drawn by the program into the window's frame
// buffer at the window's frame: the grid, the camera's view pyramid, the paths with their
// control points, the camera's and its target's markers, the figures posed on their paths,
// the targets' bow ties, the light stars with their beams, and the fog circle around the
// camera.
#include "choreography/win32/direction_window.h"

#include <algorithm>
#include <vector>

#include "choreography/direction_settings.h"
#include "choreography/scene_overlays.h"
#include "choreography/scene_evaluation.h"
#include "choreography/scene_posing.h"
#include "choreography/win32/direction_blobs.h"
#include "foundation/util/poll_clock.h"
#include "foundation/views/frame_plot.h"
#include "imaging/abort_poll.h"
#include "modelling/win32/point_drawing.h"
#include "render/preview/win32/view_redraw.h"
#include "model/segment/segment.h"
#include "model/spline/spline_draw.h"
#include "model/spline/spline_list.h"

namespace {

constexpr std::uint32_t kGridColour = 0x808080;
constexpr std::uint32_t kPathColour = 0xFFFFFF;
constexpr std::uint32_t kPointColour = 0x0000FF;     // red
constexpr std::uint32_t kSelectedColour = 0x00FF00;  // green
constexpr std::uint32_t kFigureColour = 0xFFFF00;    // cyan
constexpr std::uint32_t kIconColour = 0x00FF00;      // green

// Direction windows drawing their figures now, and the windows asked to draw themselves
// meanwhile (by a paint that the Escape poll served): they are painted again afterwards.
int figuresDrawing = 0;
HWND figuresWindow = nullptr;
std::vector<HWND> deferredRedraws;

// The windows asked meanwhile are painted again, unless the user stopped the drawing: they
// keep the picture they showed.
void RedrawDeferredWindows(bool stopped) {
    std::vector<HWND> windows;
    windows.swap(deferredRedraws);
    if (stopped) return;
    for (HWND w : windows)
        if (IsWindow(w)) InvalidateRect(w, nullptr, FALSE);
}

}  // namespace

void DirectionWindow::PlotLines(const OverlayLines& lines) {
    for (std::size_t i = 0; i < lines.from.size(); ++i)
        PlotFrameViewLine(&frame_, view_, lines.from[i], lines.to[i], lines.colour, lines.width);
}

void DirectionWindow::PlotIcon(const Vec3& world, const PixelShape& shape) {
    int x, y;
    if (IconPixel(view_, viewTransform_, world, &x, &y))
        PlotFrameShape(&frame_, view_, x, y, shape.points, shape.count, kIconColour);
}

void DirectionWindow::DrawPaths() {
    const Choreography& c = GetChoreography();
    // The curves first, then the points over them, so that no curve (the one that closes a
    // loop onto its first point, say) crosses a point's box.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Path* path = c.paths; path; path = path->next) {
            int guard = 0;
            for (const ControlPoint* cp = path->spline; cp && guard < 100000; cp = SplineWalkNext(cp), ++guard) {
                // A hidden point is passed over with the piece that leaves it.
                if (cp->flags & CP_HIDDEN) continue;
                if (pass == 0) {
                    if (cp->next) PlotFramePiece(&frame_, view_, viewTransform_, cp, kPathColour);
                    continue;
                }
                Vec3 p = cp->Position();
                TransformPoint(viewTransform_, &p);
                int x, y;
                if (ProjectViewPoint(view_, p, &x, &y))
                    PlotFrameBox(&frame_, x, y, (cp->flags & CP_SELECTED) ? kSelectedColour : kPointColour);
            }
        }
    }
}

int DirectionWindow::DrawFigures() {
    Choreography& c = GetChoreography();
    // Figures whose files cannot be read are left out of the view (the user heard of them
    // when the scene was opened).
    LoadChoreographyFigures(&c, false);
    SceneFrameRequest request;
    request.frame = GetCurrentFrame();
    PathBend bend;
    const FigureNode* last = nullptr;
    bool bent = false;
    PollClock pollClock;
    pollClock.Due();
    // A piece's end in the view: bent along the path in the world first when the figure bends.
    auto viewPoint = [&](const Segment* s, const ControlPoint* cp) {
        Vec3 p = cp->Position();
        TransformPoint(s->modelTransform, &p);
        if (bent) BendPointAlongPath(bend, &p, nullptr, 0);
        TransformPoint(viewTransform_, &p);
        return p;
    };
    request.visit = [&](FigureNode* node, Segment* s) {
        if (s->drawMode & 0x80) return 0;  // a hidden segment
        if (node != last) {
            last = node;
            // Only the modes that bend it in the views: a Bound or mode 5 figure is placed
            // whole, already turned as its path heads, and bent again it would be twisted.
            bent = BendsAlongPath(node, false) && PreparePathBend(&c, node, request.frame, &bend);
        }
        // Only a Curved figure is drawn in curves; every other mode draws each piece as the
        // straight line between its two points, which is quick to draw and to see through.
        const bool curved = (node->drawMode & 0x7F) == kDrawCurved;
        Transform drawing;
        MultiplyTransforms(viewTransform_, s->modelTransform, &drawing);
        for (SplineNode* n = s->workingSplines; n; n = n->next)
            for (ControlPoint* cp = n->first; cp; cp = SplineWalkNext(cp)) {
                // Escape stops a long drawing. The queue is first asked once the drawing has
                // run a poll interval: asking drops the keys waiting there, and a quick redraw
                // (a frame stepped by a held key, say) must not lose the next key.
                if (pollClock.Due() && PollAbortNow()) return static_cast<int>(kPoseStopped);
                const ControlPoint* next = cp->next;
                // A hidden point takes both pieces that touch it away.
                if (!next || (cp->flags & CP_HIDDEN) || (next->flags & CP_HIDDEN)) continue;
                if (!curved) {
                    PlotFrameViewLine(&frame_, view_, viewPoint(s, cp), viewPoint(s, next), kFigureColour);
                } else if (bent) {
                    // Bent along its path: each piece's points are bent in the world, the model stays.
                    Vec3 points[kSegmentPieces + 1];
                    SegmentPiecePoints(s->modelTransform, cp, points);
                    for (Vec3& p : points) {
                        BendPointAlongPath(bend, &p, nullptr, 0);
                        TransformPoint(viewTransform_, &p);
                    }
                    for (int i = 0; i < kSegmentPieces; ++i)
                        PlotFrameViewLine(&frame_, view_, points[i], points[i + 1], kFigureColour);
                } else {
                    PlotFramePiece(&frame_, view_, drawing, cp, kFigureColour);
                }
            }
        return 0;
    };
    // A paint that the poll serves meanwhile must not pose the scene again under this drawing.
    HWND outer = figuresWindow;
    if (!figuresDrawing++) figuresWindow = hwnd_;
    const int code = ApplyActionsAtFrame(Transform(), c.figures, true, &c, request);
    figuresWindow = outer;
    if (!--figuresDrawing) RedrawDeferredWindows(code == kPoseStopped);
    return code == kPoseStopped ? 0 : 1;
}

int DirectionWindow::Redraw(int) {
    if (!hwnd_ || IsIconic(hwnd_)) return 0;
    if (figuresDrawing) {
        // Posing the scene again now would move the figures under the drawing going on: the
        // window shows what it has and is drawn when that drawing ends.
        if (dc_ && frame_.HasFrameBuffer()) frame_.BlitFrameBuffer(dc_);
        if (hwnd_ != figuresWindow &&
            std::find(deferredRedraws.begin(), deferredRedraws.end(), hwnd_) == deferredRedraws.end())
            deferredRedraws.push_back(hwnd_);
        return 1;
    }
    if (!frame_.HasFrameBuffer() || frame_.Width() != view_.right - view_.left + 1 ||
        frame_.Height() != view_.bottom - view_.top + 1) {
        frame_.SetRect(view_.left, view_.top, view_.right, view_.bottom);
        if (!frame_.AllocFrameBuffer()) return 0;
    }
    Choreography& c = GetChoreography();
    const DirectionSettings& settings = GetDirectionSettings();
    const float frame = GetCurrentFrame();
    ComputeViewOrientation();
    if (view_.viewNumber == 7) ComputeCameraView();
    if (view_.viewNumber == 8) ComputeLightView();
    SetViewTransform(&viewTransform_);
    if (DrawQuickLocked()) {
        DrawCameraFrame();
        DrawViewOverlays();
        return 1;
    }
    frame_.ClearFrameBuffer();
    DrawViewBackdrop();
    if ((settings.flags & kDirectionGrid) && view_.viewNumber != kBirdsEyeView && view_.viewNumber != 7)
        PlotFrameGrid(&frame_, view_, settings.gridSpacing >= 1 ? settings.gridSpacing : 1.0f, kGridColour);
    if (settings.flags & kDirectionCameraCone) PlotLines(CameraConeLines(&c, frame, viewTransform_, view_.viewNumber));
    DrawPaths();
    // The camera's square and its target's diamond.
    if (c.camera) PlotIcon(CameraPositionAt(&c, frame), CameraMarkerShape());
    if (c.cameraTarget) PlotIcon(CameraTargetAt(&c, frame), TargetMarkerShape());
    UpdateDirectionBlobs(&c, frame);
    DrawFigures();
    DrawDirectionBlobs(&frame_, view_, viewTransform_);
    for (const FigureNode* f = c.figures; f; f = f->next)
        if (f->set && f->set->target) PlotIcon(TargetPositionAt(&c, f->set->target, frame), BowTieShape());
    const bool flat = !view_.IsPerspective();
    for (const SceneLight* light = c.lights; light; light = light->next) {
        PlotIcon(LightPositionAt(&c, light, frame), LightStarShape());
        if (light->set && light->set->target) PlotIcon(LightAimAt(&c, light, frame), BowTieShape());
        if (flat && (settings.flags & kDirectionLightCones)) PlotLines(LightBeamLines(&c, light, frame, viewTransform_));
    }
    if (flat && (settings.flags & kDirectionFogCones)) PlotLines(FogCircleLines(&c, frame, viewTransform_));
    if (dc_) frame_.BlitFrameBuffer(dc_);
    DrawCameraFrame();
    // The ruler strips and the guide markers over the view.
    if (dc_) DrawViewOverlays();
    return 1;
}

void DirectionWindow::DrawCameraFrame() {
    // The camera view shows the picture's frame and, as the settings say, its safe areas.
    if (dc_ && view_.viewNumber == 7 && !InRenderView())
        DrawSafeFrames(this, int(CameraFrameRect().left), int(CameraFrameRect().top), int(CameraFrameRect().width),
                       int(CameraFrameRect().height), GetDirectionSettings().display);
}
