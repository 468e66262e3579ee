// What the Direction window's mouse does to the scene's paths, apart from the window: pick
// the path point nearest the pointer, add and extend paths, drag the selected points within
// the axis limits, close a path by dropping one end on the other, choose the tangent side
// and bend the points' bias, and the box of the paths as a view sees them. Positions on the
// screen are in view-scaled units: pixels from the view's centre, x to the right, y upward
// (ProjectViewOffset).
#pragma once

#include <cstdint>
#include <string>

#include "choreography/choreography.h"
#include "foundation/math/transform.h"
#include "foundation/math/view_transform.h"

// A view of the scene: its geometry and the transform from world to view space.
struct PathView {
    ViewGeometry geometry;
    Transform transform;
};

// Where a world point lands in view-scaled units; false behind the eye of a perspective view.
bool PathPointOffset(const PathView& view, const Vec3& world, float* x, float* y, float* depth);
// The world point under the last mouse position of the view at view depth `depth`.
Vec3 MouseToWorld(const PathView& view, float depth);

// The current point and the selection are the shared ones of path_selection.h.

// Makes `point` (on `path`) the current point and `path` the current path.
void SetCurrentPathPoint(Choreography* c, Path* path, ControlPoint* point);

// Picks the visible path point nearest (x, y), skipping `excluded`, and makes it and its
// path current; two points at one spot: the nearer the eye wins. Returns the distance, or
// 1e4 with no current point when nothing was found.
float PickPathPoint(Choreography* c, const PathView& view, float x, float y, const ControlPoint* excluded);

// A point closer than this to the mouse (pixels) is hit by the Add tool.
constexpr float kAddHitDistance = 10.0f;
// The Edit tool picks a point this near to the mouse (pixels).
constexpr float kEditPickDistance = 10.0f;
// A dropped end closes its path when it lies this near (pixels) to the other end.
constexpr float kCloseDistance = 8.0f;

// The Add tool's click at the view's last mouse position: a point near the mouse makes its
// path current and the new point goes into that path (before the hit point, or after it
// when the in side is chosen or the path has one point); else a new path starts. The new
// point becomes current, just added and selected. Null when no memory (nothing changes).
ControlPoint* AddPathPointAtMouse(Choreography* c, const PathView& view, float defaultDepth);
// The permanent Add tool's click: with no current point a new path starts there (and the in
// side is chosen); then a point after the current one at the same place, which follows the
// mouse until the next click. Null when no memory.
ControlPoint* ExtendPathAtMouse(Choreography* c, const PathView& view, float defaultDepth);

// When the current point is an end of a path of four or more points and lies within 8
// pixels of the path's other end, joins the two ends (the last point goes and the point
// before it closes the loop): the selection and the just-added bit are cleared, as are the
// current point and path. 1 when joined, else 0 with the current point and path as they
// were.
int ClosePathAtDrop(Choreography* c, const PathView& view);

// Sets kDirectionInSide when the pointer (view-scaled units) lies on the side of the point
// that its In tangent leaves toward, else clears it.
void ChooseTangentSide(Choreography* c, const PathView& view, const ControlPoint* point, float x, float y);

// Input bits that change a drag (kInputCtrl, kInputShift, kInputRight).
// The view-space motion of the pointer (dx, dy) as the world motion of the dragged points:
// turned into world axes (inverse view); with Ctrl alone vertical motion moves along z;
// with Ctrl and Shift or the right button it is taken unturned. Axes whose limit bit
// (kDirectionLimitX/Y/Z of `flags`) is clear do not move.
Vec3 PathDragDelta(float dx, float dy, std::uint32_t input, const Transform& inverseView, std::uint32_t flags);
// Moves every selected point by `delta` and keeps their tangents current; the undo record
// stays as it was when the drag began.
void ShiftSelectedPathPoints(Choreography* c, const Vec3& delta);

// The view-space box of every visible path point; false (box untouched) when there is none.
bool ComputePathBounds(const Choreography* c, const Transform& viewTransform, Vec3* min, Vec3* max);

// The mean view depth of the visible path points that the view shows, measured by the view's
// turn alone in its parallel projection (the eye's offset is what this depth sets); 0 when
// the view shows none. The view turns about it and the perspective eye stands before it.
float MeanPathViewDepth(const Choreography* c, const PathView& view);

// --- Bias -----------------------------------------------------------------------------------

// Which bias value a tool or field works on.
enum BiasValue : int { kBiasAlpha = 0, kBiasGamma = 1, kBiasMagnitude = 2 };
// A point's value on the chosen side (kDirectionInSide of `flags`).
float PointBias(const ControlPoint* point, int which, std::uint32_t flags);
// Sets the value on the chosen side of every selected point (both sides of a smooth point)
// and keeps their tangents current.
void SetSelectionBias(Choreography* c, int which, float value);
// A typed value as the field keeps it: alpha and gamma within -180..180, magnitude typed in
// percent (x 0.01) and never below 0.
float ClampBiasField(int which, float typed);
// The field's text of a value ("%.2f", magnitude in percent).
std::string FormatBiasField(int which, float value);
// The three fields of the current point's chosen side (0, 0, 100 without one).
void CurrentPointBiasTexts(const Choreography* c, std::string texts[3]);

// A drag of a bias value: one degree (or 0.01 of magnitude) per pixel across; a value held at
// its limit re-anchors there, so that moving back changes it at once.
struct BiasDrag {
    bool active = false;
    int which = kBiasAlpha;
    int anchorX = 0;
    float startValue = 0;
    void Begin(int value, int x, float start);
    // The value for the pointer at x.
    float Move(int x);
};
