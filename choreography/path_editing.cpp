/*
 * Turns mouse positions in a view into edits of the scene's path splines. Picking projects the
 * points to the screen and compares distances there; adding goes the other way, from the mouse
 * back to the world at the view depth of the current point. The current point and the selection
 * live in the state shared through path_selection.h, but the current path and the display flags
 * sit on the Choreography, so the edits here keep the two in step. PickPathPoint overwrites both
 * current point and path, and a caller that must survive a miss puts the old pair back.
 */
#include "choreography/path_editing.h"

#include <cmath>
#include <cstdio>

#include "choreography/direction_settings.h"
#include "choreography/dynamics.h"
#include "choreography/path_selection.h"
#include "foundation/windows/input_state.h"
#include "model/spline/selection.h"

namespace {

// Larger than both kAddHitDistance and kCloseDistance, so a caller that compares the distance sees
// an empty pick as a miss.
constexpr float kNothingPicked = 1e4f;

Vec3 ThroughView(const Transform& t, const Vec3& p) {
    Vec3 q = p;
    TransformPoint(t, &q);
    return q;
}

// A view turned by whole quarter turns keeps its sines and cosines of 90 degrees a few 1e-8
// off zero; here they are zero, so that a point added or moved in the Top view stays on the
// ground exactly instead of a few millionths off it.
Transform Cleaned(Transform t) {
    for (auto& row : t.m)
        for (float& v : row)
            if (std::fabs(v) < 1e-6f) v = 0;
    return t;
}

// Tangents and drag motions are directions: the view's offset must not shift them, so it is zeroed
// in a copy.
Vec3 TurnOnly(const Transform& t, const Vec3& v) {
    Transform r = t;
    r.t = Vec3();
    return ThroughView(r, v);
}

// A vector with no extent in the view plane, such as a tangent pointing straight at the eye, stays
// zero instead of being divided by zero.
Vec3 Unit2D(Vec3 v) {
    v.z = 0;
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    if (length > 0) {
        v.x /= length;
        v.y /= length;
    }
    return v;
}

float Distance2D(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

int PathPointCount(const Path* path) { return path ? CountSplinePoints(path->spline).count : 0; }

// In a closed loop the last point carries CP_LOOP_END and its next leads back to the first. A
// point alone in its path lacks both neighbours and counts as an end.
bool IsOpenEnd(const ControlPoint* cp) { return !(cp->flags & CP_LOOP_END) && (!cp->next || !cp->prev); }

ControlPoint*& Current() { return GetPathEditState().currentPoint; }
SelectionNode*& Selection() { return GetPathEditState().selection; }

// Fixed frames at `from` move to `to`: the point they were fixed at is joined into `to`.
void MoveKeys(KeyNode* head, const ControlPoint* from, ControlPoint* to) {
    for (KeyNode* k = head; k; k = k->next)
        if (k->point == from) k->point = to;
}

// The loop covers the figures of one level and the recursion those attached to them, so keys are
// reached at every depth.
void MoveFigureKeys(FigureNode* f, const ControlPoint* from, ControlPoint* to) {
    for (; f; f = f->next) {
        MoveKeys(f->keys, from, to);
        MoveKeys(f->targetKeys, from, to);
        MoveFigureKeys(f->firstAttached, from, to);
    }
}

void MovePointKeys(Choreography* c, const ControlPoint* from, ControlPoint* to) {
    MoveKeys(c->cameraKeys, from, to);
    MoveKeys(c->cameraTargetKeys, from, to);
    for (SceneLight* l = c->lights; l; l = l->next) {
        MoveKeys(l->keys, from, to);
        MoveKeys(l->targetKeys, from, to);
    }
    MoveFigureKeys(c->figures, from, to);
}

// The last point `a` of an open path is merged into its first point `b`: the point before
// `a` closes the loop onto `b`. Whatever was fixed at `a` is fixed at `b` now, which stands
// where `a` was dropped, so no list keeps the freed point.
void JoinPathEnds(Choreography* c, ControlPoint* a, ControlPoint* b) {
    // `a` must have a point before it. ClosePathAtDrop asks for four points or more, which also
    // leaves a loop of at least three.
    ControlPoint* before = a->prev;
    MovePointKeys(c, a, b);
    // The selection and the current point may still hold `a`; both let go of it before it is freed
    // below.
    RemoveFromSelection(&Selection(), a);
    if (Current() == a) Current() = nullptr;
    b->prev = before;
    before->next = b;
    before->flags |= CP_LOOP_END;
    a->prev = a->next = nullptr;
    DetachPoint(a);
    FreeControlPoint(a);
    UpdateTangentsAround(b);
}

}  // namespace

// A point the Add tools made becomes the current point, selected until the user goes on.
static ControlPoint* JustAdded(Choreography* c, Path* path, ControlPoint* made) {
    // Null means that the insertion failed: nothing is marked and the caller passes the null on.
    if (!made) return nullptr;
    Current() = made;
    c->currentPath = path;
    // The flag speaks of the current point: DropJustAddedPoint later takes whatever point is
    // current out of the selection.
    c->displayFlags |= kDirectionJustAdded;
    AddToSelection(&Selection(), made, nullptr);
    MarkChoreographyChanged(c);
    return made;
}

bool PathPointOffset(const PathView& view, const Vec3& world, float* x, float* y, float* depth) {
    const Vec3 p = ThroughView(view.transform, world);
    // The depth is written even when the projection then fails.
    if (depth) *depth = p.z;
    return ProjectViewOffset(view.geometry, p, x, y);
}

Vec3 MouseToWorld(const PathView& view, float depth) {
    float x = 0, y = 0;
    MouseToView(view.geometry, &x, &y, depth);
    Transform inverse;
    // Without an inverse the view-space point itself is returned.
    if (!InvertTransform(Cleaned(view.transform), &inverse)) return Vec3(x, y, depth);
    return ThroughView(inverse, Vec3(x, y, depth));
}

void SetCurrentPathPoint(Choreography* c, Path* path, ControlPoint* point) {
    Current() = point;
    if (point && path) c->currentPath = path;
}

float PickPathPoint(Choreography* c, const PathView& view, float px, float py, const ControlPoint* excluded) {
    // Cleared first, so that a pick that finds nothing leaves no current point or path behind.
    c->currentPath = nullptr;
    Current() = nullptr;
    // Distances are compared squared. The start value is the square of kNothingPicked, so a point
    // 10000 units or more away is not picked.
    float best = 1e8f, bestZ = 1e8f;
    for (Path* path = c->paths; path; path = path->next) {
        for (ControlPoint* cp = path->spline; cp; cp = SplineWalkNext(cp)) {
            if ((cp->flags & CP_HIDDEN) || cp == excluded) continue;
            float sx = 0, sy = 0, z = 0;
            if (!PathPointOffset(view, cp->Position(), &sx, &sy, &z)) continue;
            const float d2 = (sx - px) * (sx - px) + (sy - py) * (sy - py);
            // With the pointer at (10, 10) and a point at (13, 14), d2 is 9 + 16 = 25 and the
            // distance returned is 5. On an exact tie the greater view z, the nearer to the eye,
            // wins.
            if (d2 < best || (d2 == best && z > bestZ)) {
                best = d2;
                bestZ = z;
                Current() = cp;
                c->currentPath = path;
            }
        }
    }
    return Current() ? std::sqrt(best) : kNothingPicked;
}

ControlPoint* AddPathPointAtMouse(Choreography* c, const PathView& view, float defaultDepth) {
    // Window pixels count y downward from the corner, picking counts it upward from the view's
    // centre: with the centre at (200, 150) a mouse at (230, 100) gives (30, 50).
    const float mx = float(view.geometry.mouseX - view.geometry.centerX);
    const float my = float(view.geometry.centerY - view.geometry.mouseY);
    ControlPoint* hit = nullptr;
    Path* hitPath = nullptr;
    if (c->paths) {
        // Has to run before the pick, which replaces the current point; afterwards the point added
        // last could no longer be found to deselect it.
        DropJustAddedPoint(c);
        Path* const keptPath = c->currentPath;
        ControlPoint* const keptPoint = Current();
        if (PickPathPoint(c, view, mx, my, nullptr) < kAddHitDistance) {
            hit = Current();
            hitPath = c->currentPath;
        } else {
            // A miss starts a new path at the depth of the point the user worked on last.
            c->currentPath = keptPath;
            Current() = keptPoint;
        }
    }
    float depth = defaultDepth;
    // After a hit the current point is the hit one, so the new point lies at its depth. The
    // default serves only when no point is current.
    if (Current()) depth = ThroughView(Cleaned(view.transform), Current()->Position()).z;
    const Vec3 at = MouseToWorld(view, depth);
    ControlPoint* made = nullptr;
    if (!hit) {
        Path* path = CreatePath(c);
        if (!path) return nullptr;
        made = InsertControlPoint(nullptr, at);
        if (!made) {
            // Takes the path just made away again, so that no path without points stays in the
            // scene.
            RemovePath(c, path);
            return nullptr;
        }
        path->spline = made;
        // The walk finds a second point only in a path of two or more; a lone point gets the new
        // one after it whichever side is chosen. In A-B-C with B hit, the new point goes between B
        // and C when the in side is chosen, else between A and B. A hit on A needs the prepend,
        // which gets the path's head pointer so that it can change.
        hitPath = path;
    } else if (SplineWalkNext(hitPath->spline) && !(c->displayFlags & kDirectionInSide)) {
        // In front of the hit point.
        if (hit == hitPath->spline)
            made = PrependControlPoint(&hitPath->spline, hit, at);
        else
            made = InsertControlPoint(hit->prev, at);
    } else {
        made = InsertControlPoint(hit, at);
    }
    return JustAdded(c, hitPath, made);
}

ControlPoint* ExtendPathAtMouse(Choreography* c, const PathView& view, float defaultDepth) {
    DropJustAddedPoint(c);
    float depth = defaultDepth;
    if (Current()) depth = ThroughView(Cleaned(view.transform), Current()->Position()).z;
    const Vec3 at = MouseToWorld(view, depth);
    // The path is looked up from the point itself, not taken from currentPath. A current point on
    // no path of the scene is treated like none, and a new path starts.
    Path* path = Current() ? FindPathOfPoint(c, Current()) : nullptr;
    if (!path) {
        path = CreatePath(c);
        if (!path) return nullptr;
        ControlPoint* first = InsertControlPoint(nullptr, at);
        if (!first) {
            RemovePath(c, path);
            return nullptr;
        }
        path->spline = first;
        SetCurrentPathPoint(c, path, first);
        c->displayFlags |= kDirectionInSide;
    }
    // On a new path `first` is current by now, so the click leaves two points there; on an
    // existing path it adds one.
    return JustAdded(c, path, InsertControlPoint(Current(), at));
}

int ClosePathAtDrop(Choreography* c, const PathView& view) {
    ControlPoint* dragged = Current();
    Path* path = c->currentPath;
    // The current path must really hold the dragged point, since the pick below is checked against
    // it.
    if (!dragged || !path || FindPathOfPoint(c, dragged) != path || !IsOpenEnd(dragged) || PathPointCount(path) < 4)
        return 0;
    float x = 0, y = 0;
    if (!PathPointOffset(view, dragged->Position(), &x, &y, nullptr)) return 0;
    // The dragged point is excluded, or it would find itself at distance 0.
    const float d = PickPathPoint(c, view, x, y, dragged);
    ControlPoint* found = Current();
    // Only the nearest visible point counts: when an inner point or a point of another path lies
    // nearer than the other end, nothing is joined. The negated comparison also refuses a distance
    // that is not a number. The pick has changed the current point and path, so a refusal restores
    // them.
    if (!(d <= kCloseDistance) || c->currentPath != path || !found || !IsOpenEnd(found)) {
        Current() = dragged;
        c->currentPath = path;
        return 0;
    }
    ClearSelection(&Selection());
    c->displayFlags &= ~kDirectionJustAdded;
    // The point that goes must be the last one, whichever end was dragged. In A-B-C-D, dropping D
    // on A frees D and closes C onto A where A stands; dropping A on D frees D as well, and A
    // stays where it was dropped.
    if (!found->next)
        JoinPathEnds(c, found, dragged);
    else
        JoinPathEnds(c, dragged, found);
    Current() = nullptr;
    c->currentPath = nullptr;
    MarkChoreographyChanged(c);
    return 1;
}

void ChooseTangentSide(Choreography* c, const PathView& view, const ControlPoint* point, float px, float py) {
    float x = 0, y = 0;
    if (!point || !PathPointOffset(view, point->Position(), &x, &y, nullptr)) return;
    const Vec3 d = Unit2D(Vec3(px - x, py - y, 0));
    const Vec3 a = Unit2D(TurnOnly(view.transform, point->In()));
    const Vec3 b = Unit2D(TurnOnly(view.transform, point->Out()));
    // In() runs along the path into the point, so it is reversed to point back the way the path
    // came. With both tangents (1, 0) in the view and the pointer to the left, d is (-1, 0): the
    // distances are 0 and 2, and the in side is chosen. A tie, as with the pointer exactly on the
    // point, goes to the out side.
    if (Distance2D(Vec3(-a.x, -a.y, 0), d) < Distance2D(b, d))
        c->displayFlags |= kDirectionInSide;
    else
        c->displayFlags &= ~kDirectionInSide;
}

Vec3 PathDragDelta(float dx, float dy, std::uint32_t input, const Transform& inverseView, std::uint32_t flags) {
    Vec3 delta(dx, dy, 0);
    // Without Ctrl the motion is turned into world axes, whatever Shift and the right button say.
    // With Ctrl alone a motion of (5, 3) becomes (5, 0, 3); with Shift or the right button as well
    // it stays (5, 3, 0).
    if (!(input & kInputCtrl))
        delta = TurnOnly(Cleaned(inverseView), delta);
    else if (!(input & (kInputShift | kInputRight)))
        delta = Vec3(dx, 0, dy);
    // The limits come last, so they hold for world axes and not for the screen's: with only
    // kDirectionLimitX set, (5, 3, 2) becomes (5, 0, 0).
    if (!(flags & kDirectionLimitX)) delta.x = 0;
    if (!(flags & kDirectionLimitY)) delta.y = 0;
    if (!(flags & kDirectionLimitZ)) delta.z = 0;
    return delta;
}

void ShiftSelectedPathPoints(Choreography* c, const Vec3& delta) {
    for (SelectionNode* n = Selection(); n; n = n->next) n->point->SetPosition(n->point->Position() + delta);
    UpdateSelectedPoints(Selection());
    MarkChoreographyChanged(c);
}

bool ComputePathBounds(const Choreography* c, const Transform& viewTransform, Vec3* min, Vec3* max) {
    // An inside-out box, so that the first visible point sets both corners.
    Vec3 lo(1e8f, 1e8f, 1e8f), hi(-1e8f, -1e8f, -1e8f);
    bool any = false;
    // A cursor of its own: fitting a view never changes the current path.
    for (const Path* path = c->paths; path; path = path->next) {
        for (const ControlPoint* cp = path->spline; cp; cp = SplineWalkNext(cp)) {
            if (cp->flags & CP_HIDDEN) continue;
            const Vec3 p = ThroughView(viewTransform, cp->Position());
            lo = Vec3(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z));
            hi = Vec3(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z));
            any = true;
        }
    }
    if (!any) return false;
    *min = lo;
    *max = hi;
    return true;
}

float MeanPathViewDepth(const Choreography* c, const PathView& view) {
    Transform turn = view.transform;
    // Without the offset the depth depends on the view's direction alone, so the result does not
    // feed back into itself when the eye is placed by it.
    turn.t = Vec3();
    ViewGeometry parallel = view.geometry;
    parallel.perspective = 0;
    const ViewGeometry& g = view.geometry;
    float sum = 0;
    int count = 0;
    for (const Path* path = c->paths; path; path = path->next) {
        for (const ControlPoint* cp = path->spline; cp; cp = SplineWalkNext(cp)) {
            if (cp->flags & CP_HIDDEN) continue;
            const Vec3 p = ThroughView(turn, cp->Position());
            int x = 0, y = 0;
            if (!ProjectViewPoint(parallel, p, &x, &y)) continue;
            // A point exactly on the border counts as outside.
            if (x <= g.left || x >= g.right || y <= g.top || y >= g.bottom) continue;
            sum += p.z;
            ++count;
        }
    }
    return count ? sum / float(count) : 0.0f;
}

// --- Bias -----------------------------------------------------------------------------------

namespace {
// Reading and writing share this one mapping of value and side to a field. Any `which` other than
// alpha or gamma means the magnitude.
float* BiasSlot(ControlPoint* p, int which, bool inSide) {
    switch (which) {
        case kBiasAlpha: return inSide ? &p->alphaIn : &p->alphaOut;
        case kBiasGamma: return inSide ? &p->gammaIn : &p->gammaOut;
        default: return inSide ? &p->magnitudeIn : &p->magnitudeOut;
    }
}
}  // namespace

float PointBias(const ControlPoint* point, int which, std::uint32_t flags) {
    // The cast only lets the shared slot lookup take a const point; the value is read, not
    // written.
    return *BiasSlot(const_cast<ControlPoint*>(point), which, (flags & kDirectionInSide) != 0);
}

void SetSelectionBias(Choreography* c, int which, float value) {
    const bool inSide = (c->displayFlags & kDirectionInSide) != 0;
    for (SelectionNode* n = Selection(); n; n = n->next) {
        *BiasSlot(n->point, which, inSide) = value;
        // A smooth point bends alike on both sides.
        if (n->point->flags & CP_SMOOTH) *BiasSlot(n->point, which, !inSide) = value;
    }
    UpdateSelectedPoints(Selection());
}

float ClampBiasField(int which, float typed) {
    // Only a value that is not a number differs from itself. It is replaced before the scaling, so
    // a magnitude of 100 percent comes out as 1.
    if (!(typed == typed)) typed = which == kBiasMagnitude ? 100.0f : 0.0f;  // not a number
    // Typed 150 is kept as 1.5, and typed -20 as 0.
    if (which == kBiasMagnitude) return std::fmax(typed * 0.01f, 0.0f);
    return std::fmin(std::fmax(typed, -180.0f), 180.0f);
}

std::string FormatBiasField(int which, float value) {
    char text[64];
    // Undoes the scaling of ClampBiasField: a magnitude of 1.5 reads "150.00".
    std::snprintf(text, sizeof text, "%.2f", double(which == kBiasMagnitude ? value * 100.0f : value));
    return text;
}

void CurrentPointBiasTexts(const Choreography* c, std::string texts[3]) {
    for (int which = kBiasAlpha; which <= kBiasMagnitude; ++which) {
        const float value = GetPathEditState().currentPoint ? PointBias(GetPathEditState().currentPoint, which, c->displayFlags)
                                            : (which == kBiasMagnitude ? 1.0f : 0.0f);
        texts[which] = FormatBiasField(which, value);
    }
}

// `start` is the value as the point stores it, so a magnitude of 100 percent is passed as 1.
void BiasDrag::Begin(int value, int x, float start) {
    active = true;
    which = value;
    anchorX = x;
    startValue = start;
}

float BiasDrag::Move(int x) {
    if (which == kBiasMagnitude) {
        float v = startValue + float(x - anchorX) * 0.01f;
        // From 0.5 at x = 100, moving to x = 40 gives -0.1, held at 0 with the anchor now at 40;
        // moving back to x = 50 gives 0.1 at once.
        if (v < 0) {
            v = startValue = 0;
            anchorX = x;
        }
        return v;
    }
    float v = startValue + float(x - anchorX);
    // From 170 at x = 0, moving to x = 20 gives 190, held at 180 and anchored there, so x = 15
    // gives 175. With the old anchor it would be 185 and still stuck at the limit.
    if (v > 180.0f || v < -180.0f) {
        v = startValue = v > 0 ? 180.0f : -180.0f;
        anchorX = x;
    }
    return v;
}
