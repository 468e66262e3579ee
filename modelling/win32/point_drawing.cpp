/*
 * Draws the points, lines, spline pieces and circles of a model into a document window. A model
 * point passes through the current drawing transform, is projected to pixels and is drawn with the
 * window's pen and raster operation; segments, 3D lines and points go to the graphics assist
 * instead when it serves the window. The drawing transform is shared between windows, so a
 * window's own must be set before its points are projected. XOR drawing is taken off by repeating
 * it, which works only with the same positions and transform.
 */
#include "modelling/win32/point_drawing.h"

#include "foundation/gassist/graphics_assist.h"
#include "foundation/views/view_lines.h"
#include "foundation/windows/window_registry.h"

// Takes ends that are already in view space. They are passed by value, so the projection can
// change them without touching the caller's points. Returns 0 with nothing drawn when the
// projection gives no line.
int DrawViewLine(DocumentWindow* window, Vec3 a, Vec3 b) {
    int x0, y0, x1, y1;
    if (!ProjectViewLine(window->View(), &a, &b, &x0, &y0, &x1, &y1)) return 0;
    window->MoveTo(x0, y0);
    window->LineTo(x1, y1);
    return 1;
}

namespace {

struct MarkerStyle {
    int rop;
    COLORREF colour;
};

// False for an unknown style, on which DrawControlPointMarker returns before it touches the
// window.
bool StyleOf(int style, MarkerStyle* out) {
    switch (style) {
        case kMarkerXorRed: *out = {R2_XORPEN, RGB(255, 0, 0)}; return true;
        case kMarkerCopyRed: *out = {R2_COPYPEN, RGB(255, 0, 0)}; return true;
        case kMarkerXorGreen: *out = {R2_XORPEN, RGB(0, 255, 0)}; return true;
        case kMarkerCopyGreen: *out = {R2_COPYPEN, RGB(0, 255, 0)}; return true;
        case kMarkerCopyYellow: *out = {R2_COPYPEN, RGB(255, 255, 0)}; return true;
        default: return false;
    }
}

bool InsideView(const ViewGeometry& v, int x, int y) {
    return x >= v.left && x <= v.right && y >= v.top && y <= v.bottom;
}

// A model point under the current drawing transform, projected.
bool ProjectDrawn(DocumentWindow* window, const Vec3& p, int* x, int* y) {
    Vec3 q = p;
    TransformPoint(CurrentDrawingTransform(), &q);
    return ProjectViewPoint(window->View(), q, x, y);
}

// Lets the spline walks decide which markers and segments to draw while this sends them to one
// window. A marker sets the raster operation of its style; a segment uses the one in force, which
// is why the walks run inside InXor.
class WindowTarget : public SplineDrawTarget {
public:
    explicit WindowTarget(DocumentWindow* w) : window_(w) {}
    void Marker(const Vec3& position, int style) override { DrawControlPointMarker(window_, position, style); }
    void Segment(ControlPoint* from) override { DrawSplineSegment(window_, from); }

private:
    DocumentWindow* window_;
};

// Runs `draw` with the window in XOR, restoring its raster operation.
template <typename Draw>
void InXor(DocumentWindow* window, Draw draw) {
    const int rop = window->GetDrawMode();
    window->SetDrawMode(R2_XORPEN);
    draw();
    window->SetDrawMode(rop);
}

}  // namespace

void DrawPointMarker(DocumentWindow* window, const Vec3& position, COLORREF colour) {
    int px, py;
    if (!ProjectDrawn(window, position, &px, &py)) return;
    // Tests the corner where the box starts, not the point itself: with the view's left at 0, a
    // point at x = 0 gives -1 and gets no marker, while x = 1 gives 0 and can get one.
    if (!InsideView(window->View(), px - 1, py - 1)) return;
    const COLORREF pen = window->PenColor();
    window->SetPen(colour);
    window->DrawRectangle(px - 1, py - 1, px + 2, py + 2);
    window->SetPen(pen);
}

void DrawControlPointMarker(DocumentWindow* window, const Vec3& position, int style) {
    MarkerStyle s;
    if (!StyleOf(style, &s)) return;
    const int rop = window->GetDrawMode();
    window->SetDrawMode(s.rop);
    DrawPointMarker(window, position, s.colour);
    // The pen is put back by DrawPointMarker and the raster operation here, so a marker leaves the
    // caller's drawing state as it was.
    window->SetDrawMode(rop);
}

namespace {
struct SiblingMark {
    DocumentWindow* self;
    Vec3 position;
    int style;
};
int MarkSibling(Window* w, void* argument) {
    auto* a = static_cast<SiblingMark*>(argument);
    auto* d = dynamic_cast<DocumentWindow*>(w);
    if (d && a->self->IsSameDocument(d)) {
        // ProjectDrawn reads the shared transform, so the sibling's own must be in place before
        // its marker is drawn.
        d->SetViewTransform(&d->OwnViewTransform());
        DrawControlPointMarker(d, a->position, a->style);
    }
    return 1;
}
}  // namespace

void DrawPointInSiblingViews(DocumentWindow* window, const Vec3& position, int style) {
    SiblingMark argument{window, position, style};
    ForEachWindowOfKind(window->Kind(), window, &argument, MarkSibling);
    // The last sibling visited has left its transform in force; without this, later drawing in
    // this window would be projected with it.
    window->SetViewTransform(&window->OwnViewTransform());
}

void DrawSplineSegment(DocumentWindow* window, ControlPoint* cp) {
    if (!cp || !cp->next) return;
    if (AssistServes(window, GA_USE_SPLINES)) {
        GraphicsAssistDrawSplineSegment(cp, GetGraphicsAssistDetail());
        return;
    }
    // A run of kSegmentPieces lines needs one point more than it has lines. The points come out
    // already transformed, so they go to DrawViewLine; DrawLine3D would transform them a second
    // time.
    Vec3 points[kSegmentPieces + 1];
    SegmentPiecePoints(CurrentDrawingTransform(), cp, points);
    for (int i = 0; i < kSegmentPieces; ++i) DrawViewLine(window, points[i], points[i + 1]);
}

void DrawLine3D(DocumentWindow* window, const Vec3& a, const Vec3& b) {
    if (AssistServes(window, GA_USE_3DLINES)) {
        GraphicsAssistDrawLine(a, b);
        return;
    }
    Vec3 ta = a, tb = b;
    TransformPoint(CurrentDrawingTransform(), &ta);
    TransformPoint(CurrentDrawingTransform(), &tb);
    DrawViewLine(window, ta, tb);
}

void DrawPoint3D(DocumentWindow* window, const Vec3& p) {
    if (AssistServes(window, GA_USE_3DLINES)) {
        GraphicsAssistDrawPoint(p);
        return;
    }
    int x, y;
    if (!ProjectDrawn(window, p, &x, &y)) return;
    const ViewGeometry& v = window->View();
    // Pixels on the view's border are left out here, whereas InsideView counts the border as
    // inside.
    if (x > v.left && x < v.right && y > v.top && y < v.bottom) window->SetPixel(x, y, window->PenColor());
}

void DrawCircle3D(DocumentWindow* window, const Vec3& centre, float radius) {
    Vec3 q = centre;
    TransformPoint(CurrentDrawingTransform(), &q);
    int x, y;
    if (!ProjectViewPoint(window->View(), q, &x, &y)) return;
    const ViewGeometry& v = window->View();
    float r = radius;
    // In perspective the radius shrinks with depth: radius 10 at depth 1000 with perspective 500
    // becomes 10 / (1000 / 500) = 5.
    if (v.IsPerspective()) r /= q.z / v.perspective;
    const int pixels = TruncatePixel(r < 0 ? -r : r);
    const int margin = pixels / 2;
    // The centre may lie outside the view by up to half of pixels: with 20, a centre 10 beyond the
    // edge is still drawn and one 11 beyond is not.
    if (x < v.left - margin || x > v.right + margin || y < v.top - margin || y > v.bottom + margin) return;
    window->DrawCircle(x, y, pixels);
}

// Uses the window's own transform, not the shared one, so the result does not depend on which view
// was drawn last.
int ProjectToView(DocumentWindow* window, const Vec3& p, int* x, int* y) {
    Vec3 q = p;
    TransformPoint(window->OwnViewTransform(), &q);
    return ProjectViewPoint(window->View(), q, x, y) ? 1 : 0;
}

// First half of a pair: call it before the point moves, while the XOR drawing can still be
// repeated at the old position, then RedrawSegmentsAround after the move.
void EraseSegmentsAround(DocumentWindow* window, ControlPoint* cp) {
    window->SetViewTransform(&window->OwnViewTransform());
    WindowTarget target(window);
    InXor(window, [&] { SegmentsBeforeMove(cp, target); });
}

// Does not set the transform: it relies on the one EraseSegmentsAround put in force, so no other
// view may replace it in between.
void RedrawSegmentsAround(DocumentWindow* window, ControlPoint* cp) {
    WindowTarget target(window);
    InXor(window, [&] { SegmentsAfterMove(cp, target); });
}

void DrawSelectedPoints(DocumentWindow* window, SelectionNode* list) {
    WindowTarget target(window);
    InXor(window, [&] { WalkSelectedPoints(list, target); });
}

void DrawPointsWithSegments(DocumentWindow* window, SelectionNode* list) {
    WindowTarget target(window);
    InXor(window, [&] { WalkPointsWithSegments(list, target); });
}

// Unlike DrawSelectedPoints, sets the window's transform first. A second call with the list and
// positions unchanged takes off what the first one drew in XOR.
int DrawSelectionXor(DocumentWindow* window, SelectionNode* list) {
    window->SetViewTransform(&window->OwnViewTransform());
    DrawSelectedPoints(window, list);
    return 1;
}

void DrawSplinePointMarkers(DocumentWindow* window, ControlPoint* first) {
    for (ControlPoint* cp = first; cp; cp = SplineWalkNext(cp))
        if (!(cp->flags & CP_HIDDEN)) DrawPointInSiblingViews(window, cp->Position(), kMarkerCopyRed);
}

void DrawSplinePoints(DocumentWindow* window, ControlPoint* first) {
    // Copy styles overwrite what is there, so drawing the points again does not erase them as XOR
    // would.
    for (ControlPoint* cp = first; cp; cp = SplineWalkNext(cp))
        if (!(cp->flags & CP_HIDDEN))
            DrawControlPointMarker(window, cp->Position(), IsSelected(cp) ? kMarkerCopyRed : kMarkerCopyGreen);
}

// Plots into a frame buffer with the transform given, so neither a window nor the shared transform
// is involved. There is no test for a next point as in DrawSplineSegment: the caller must pass a
// point that has one.
void PlotFramePiece(FrameBuffer* frame, const ViewGeometry& view, const Transform& drawing, const ControlPoint* cp,
                    std::uint32_t colour) {
    Vec3 pieces[kSegmentPieces + 1];
    SegmentPiecePoints(drawing, cp, pieces);
    PlotFramePolyline(frame, view, pieces, kSegmentPieces + 1, colour);
}
