/*
 * Turns mouse motion and typed values into changes of a segment's offset, scale, angles, COG and
 * limits. A Begin call copies the starting values into a FigureDrag, and the matching Drag call
 * works each new value out from that copy and the whole mouse travel rather than from the last
 * step, so rounding does not pile up. COG and limit drags also need their End call, which puts the
 * children or the segment's own angles right again. COG changes meet in CompensateChildrenForCog
 * and limit checks in ClampLimit, whether they come from a drag or a field. The tree commands list
 * the tree anew on each call and keep no state between calls.
 */
#include "character/figure_tools.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "character/pose.h"

namespace {

constexpr float kDegreesPerPixel = 0.5f;
constexpr float kScalePerPixel = 0.01f;
constexpr double kRadiansToDegrees = 57.29578;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool RollInput(std::uint32_t input) { return (input & (kToolRightButton | kToolCtrl | kToolShift)) != 0; }

// a x b for the turning parts only (no translation).
Transform Turn(const Transform& a, const Transform& b) {
    // The translation is cleared because a COG transform or a product may carry one, and the
    // callers chain these results as pure rotations. With Apply, b acts on the point first and a
    // second.
    Transform out;
    MultiplyTransforms(a, b, &out);
    out.t = Vec3();
    return out;
}

// For a pure rotation the transpose is the inverse, and the callers use it as such. It would not
// undo a transform that holds scale.
Transform Transposed(const Transform& t) {
    Transform out;
    TransposeTransform(t, &out);
    out.t = Vec3();
    return out;
}

Transform TurnOf(const Vec3& degrees) {
    Transform t;
    MakeTransformYXY(&t, Vec3(), degrees);
    return t;
}

// The transforms passed in this code have no translation, so a direction or an offset is turned
// about the origin and not shifted.
Vec3 Apply(const Transform& t, Vec3 p) {
    TransformPoint(t, &p);
    return p;
}

// The angle of the two that differ by whole turns nearest to `near`.
float NearestTurn(float degrees, float near) {
    // For 350 near -5 the quotient -355 / 360 rounds to -1, which gives -10.
    return degrees + 360.0f * std::round((near - degrees) / 360.0f);
}

// Longitude and roll are compared modulo whole turns, latitude as it stands. The square is enough,
// since the result only ranks two candidates.
float SquaredTurnDistance(const Vec3& a, const Vec3& b) {
    const float d[3] = {a.x - b.x, NearestTurn(a.y, b.y) - b.y, NearestTurn(a.z, b.z) - b.z};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// Pre-order list of the tree (through attached roots) with each segment's parent.
struct TreeEntry {
    Segment* segment;
    Segment* parent;
};
// A segment reached through an attached root gets the placeholder that carries the root as its
// parent, so walks up the list cross from the attached figure into the one that holds it. The
// entries are plain pointers, good only while the tree is not changed.
void ListTree(Segment* first, Segment* parent, std::vector<TreeEntry>* out) {
    for (Segment* s = first; s; s = s->nextSibling) {
        out->push_back({s, parent});
        ListTree(PosedChildren(s), s, out);
    }
}

bool IsPlaceholder(const Segment* s) { return s->attachedRoot != nullptr; }

void SetHidden(Segment* s, bool hidden) {
    if (IsPlaceholder(s)) return;  // its figure shows in its place
    s->drawMode = hidden ? std::uint8_t(s->drawMode | kSegmentHidden) : std::uint8_t(s->drawMode & ~kSegmentHidden);
}

// Leaves out the segment itself; a caller that wants the whole branch handles it first.
void ForEachBelow(Segment* segment, void (*fn)(Segment*, int), int argument) {
    for (Segment* s = PosedChildren(segment); s; s = s->nextSibling) {
        fn(s, argument);
        ForEachBelow(s, fn, argument);
    }
}

// 4 and 127 are commands on the hidden bit and are not stored as styles. Any other mode is cut to
// its low seven bits and replaces everything but the hidden bit; a placeholder takes such a style
// too, though SetHidden passes it by.
void ApplyDrawMode(Segment* s, int mode) {
    switch (mode) {
        case 4: SetHidden(s, true); break;
        case 127: SetHidden(s, false); break;
        default: s->drawMode = std::uint8_t((s->drawMode & kSegmentHidden) | (mode & 0x7F)); break;
    }
}

void KeepAnglesInLimits(Segment* s) { ClampToSegmentLimits(s, &s->orientation); }

}  // namespace

// --- Translate --------------------------------------------------------------------------------

void BeginTranslate(FigureDrag* drag, Segment* segment, const Transform& viewToParent, const Vec3& parentScale,
                    float viewX, float viewY) {
    drag->segment = segment;
    drag->offset = segment->offset;
    drag->viewToParent = viewToParent;
    // The matrix turns a mouse displacement, which is a direction; a translation left in would be
    // added to every motion.
    drag->viewToParent.t = Vec3();
    drag->parentScale = parentScale;
    drag->viewX = viewX;
    drag->viewY = viewY;
}

void DragTranslate(FigureDrag* drag, float viewX, float viewY, std::uint32_t input) {
    Segment* s = drag->segment;
    if (!s) return;
    const float dx = viewX - drag->viewX, dy = viewY - drag->viewY;
    Vec3 motion;
    if (!(input & kToolCtrl)) {
        motion = Apply(drag->viewToParent, Vec3(dx, dy, 0));
    } else if (input & (kToolRightButton | kToolShift)) {
        motion = Vec3(dx, dy, 0);
    } else {
        motion = Vec3(dx, 0, dy);  // up and down move along z
    }
    const std::uint32_t bits[3] = {kAxisMoveX, kAxisMoveY, kAxisMoveZ};
    for (int i = 0; i < 3; ++i) {
        const float scale = drag->parentScale[i];
        if (!(g_figureAxisMask & bits[i]) || scale == 0.0f) continue;
        // The offset is placed through the parent's scale, so the motion is divided by it: with a
        // parent scale of 2, a motion of 10 changes the offset by 5, and the segment still keeps
        // up with the mouse.
        s->offset[i] = drag->offset[i] + motion[i] / scale;
    }
}

// --- Rotate -----------------------------------------------------------------------------------

void BeginRotate(FigureDrag* drag, Segment* segment, int x, int y) {
    drag->segment = segment;
    drag->startX = drag->rollAnchorX = drag->longitudeAnchorX = x;
    drag->startY = y;
    drag->angles = segment->orientation;
}

void DragRotate(FigureDrag* drag, int x, int y, std::uint32_t input) {
    Segment* s = drag->segment;
    if (!s) return;
    // Screen y grows downwards, hence start minus current: 20 pixels up add 10 degrees. The sum is
    // clamped afresh from the start angle, so a mouse that has gone past the limit must come back
    // over the surplus before the latitude moves again.
    if (g_figureAxisMask & kAxisLatitude)
        s->orientation.x =
            Clamp(drag->angles.x + float(drag->startY - y) * kDegreesPerPixel, s->limits[kLatMin], s->limits[kLatMax]);
    // A modifier alone does not give roll: with the roll axis switched off, the motion goes on
    // turning the longitude.
    const bool roll = (g_figureAxisMask & kAxisRoll) && (RollInput(input) || !(g_figureAxisMask & kAxisLongitude));
    if (roll) {
        s->orientation.z = drag->angles.z + float(x - drag->rollAnchorX) * kDegreesPerPixel;
        // While one angle turns, the other's anchor and base are kept current, so pressing or
        // letting go of a modifier in mid-drag causes no jump. Starting at x = 100, moving to 140
        // turns the longitude by 20; with Shift then held, moving to 160 rolls by 10, counted from
        // 140; after its release the longitude goes on from 160.
        drag->longitudeAnchorX = x;
        drag->angles.y = s->orientation.y;
    } else if (g_figureAxisMask & kAxisLongitude) {
        s->orientation.y = Clamp(drag->angles.y + float(x - drag->longitudeAnchorX) * kDegreesPerPixel,
                                 s->limits[kLonMin], s->limits[kLonMax]);
        drag->rollAnchorX = x;
        drag->angles.z = s->orientation.z;
    }
}

// --- Scale ------------------------------------------------------------------------------------

void BeginScale(FigureDrag* drag, Segment* segment, int x) {
    drag->segment = segment;
    drag->startX = x;
    drag->scale = segment->scale;
}

void DragScale(FigureDrag* drag, int x) {
    Segment* s = drag->segment;
    if (!s) return;
    // The same amount is added to each enabled axis, not multiplied: 50 pixels to the right take
    // scales of 1 and 2 to 1.5 and 2.5, so proportions change.
    const float d = float(x - drag->startX) * kScalePerPixel;
    const std::uint32_t bits[3] = {kAxisScaleX, kAxisScaleY, kAxisScaleZ};
    for (int i = 0; i < 3; ++i)
        if (g_figureAxisMask & bits[i]) s->scale[i] = drag->scale[i] + d;
}

// --- COG --------------------------------------------------------------------------------------

void BeginPivot(FigureDrag* drag, Segment* segment, int x, int y) {
    drag->segment = segment;
    drag->startX = drag->rollAnchorX = drag->longitudeAnchorX = x;
    drag->startY = y;
    drag->cog = segment->cogRotation;
    // Kept as the turn the children's present offsets and angles belong to; EndPivot needs it
    // after DragPivot has overwritten the segment's own.
    drag->cogTransform = segment->cogTransform;
}

// Roll and longitude hand over to each other through the anchors as in DragRotate. The children's
// offsets and angles are left alone until EndPivot.
void DragPivot(FigureDrag* drag, int x, int y, std::uint32_t input) {
    Segment* s = drag->segment;
    if (!s) return;
    if (g_figureAxisMask & kAxisCogLatitude)
        s->cogRotation.x = drag->cog.x + float(drag->startY - y) * kDegreesPerPixel;
    const bool roll =
        (g_figureAxisMask & kAxisCogRoll) && (RollInput(input) || !(g_figureAxisMask & kAxisCogLongitude));
    if (roll) {
        s->cogRotation.z = drag->cog.z + float(x - drag->rollAnchorX) * kDegreesPerPixel;
        drag->longitudeAnchorX = x;
        drag->cog.y = s->cogRotation.y;
    } else if (g_figureAxisMask & kAxisCogLongitude) {
        s->cogRotation.y = drag->cog.y + float(x - drag->longitudeAnchorX) * kDegreesPerPixel;
        drag->rollAnchorX = x;
        drag->cog.z = s->cogRotation.z;
    }
    s->cogTransform = TurnOf(s->cogRotation);
}

// Belongs once at the end of a drag. The segment stays in the drag, and a second call would apply
// the same change to the children again.
void EndPivot(FigureDrag* drag, const Vec3& accumulatedScale) {
    if (!drag->segment) return;
    // Against the COG the drag started from: the transform has followed the mouse since.
    CompensateChildrenForCog(drag->segment, drag->cogTransform, accumulatedScale);
}

Vec3 AnglesOfTurn(const Transform& turn, const Vec3& near) {
    // The turn is Ry(lon) Rx(lat) Ry(roll - lon): its middle element is cos(lat), the rest of
    // its middle row and column give the outer turns.
    const auto& r = turn.m;
    // Rounding can leave the element a little outside -1..1, where acos would give NaN.
    const double a = std::acos(std::max(-1.0, std::min(1.0, double(r[1][1]))));
    const double sa = std::sin(a);
    double b, e;  // longitude and roll - longitude, radians
    const double nearLongitude = double(near.y) / kRadiansToDegrees;
    // The four elements read here all carry the factor sin(lat). Near latitude 0 or 180 they
    // shrink to rounding noise and atan2 would return arbitrary angles.
    if (sa > 1e-6) {
        b = std::atan2(double(r[0][1]), double(r[2][1]));
        e = std::atan2(double(r[1][0]), -double(r[1][2]));
    } else if (r[1][1] > 0) {
        // Straight along the rest axis only the sum of the outer turns counts: the longitude
        // stays where it was.
        b = nearLongitude;
        e = std::atan2(double(r[0][2]), double(r[0][0])) - b;
    } else {
        // At latitude 180 the outer turns work against each other and only their difference e - b
        // can be read from the matrix, so b is added back.
        b = nearLongitude;
        e = std::atan2(double(r[0][2]), double(r[0][0])) + b;
    }
    const Vec3 first(float(a * kRadiansToDegrees), float(b * kRadiansToDegrees), float((e + b) * kRadiansToDegrees));
    // The same turn, tipped the other way: latitude negated, longitude half a turn on (the
    // roll, measured from the longitude, stays).
    const Vec3 second(-first.x, first.y + 180.0f, first.z);
    // For example (30, 10, 0) and (-30, 190, 0) are the same turn; near (-25, 185, 0) the second
    // wins. In the straight cases the first stands, as its longitude was already taken from near.
    const Vec3 chosen = sa > 1e-6 && SquaredTurnDistance(second, near) < SquaredTurnDistance(first, near) ? second : first;
    return Vec3(chosen.x, NearestTurn(chosen.y, near.y), NearestTurn(chosen.z, near.z));
}

// Set cogRotation before the call. oldCog must be a copy and not the segment's own cogTransform:
// that is overwritten before oldCog is read, and the change would come out as no turn at all.
void CompensateChildrenForCog(Segment* segment, const Transform& oldCog, const Vec3& accumulatedScale) {
    const Transform N = TurnOf(segment->cogRotation);
    segment->cogTransform = N;
    // A child stands at P C R D offset and turns with P C R Cc Rc: with the COG changed from O
    // to N, both are expressed anew so that the products stay as they were.
    const Transform R = TurnOf(segment->orientation);
    const Transform change = Turn(Transposed(Turn(N, R)), Turn(oldCog, R));  // R^T N^T O R
    const Vec3& D = accumulatedScale;
    // Only direct children are expressed anew: deeper segments hang on a child whose frame comes
    // out as it was.
    for (Segment* c = segment->firstChild; c; c = c->nextSibling) {
        // The scale is applied before the turn and taken out after it, because an uneven scale and
        // a turn do not commute. With D = (2, 1, 1) and a change that takes x to y, offset (1, 0,
        // 0) becomes (0, 2, 0). On an axis with scale 0 nothing can be divided out, so the old
        // offset stays.
        const Vec3 scaled(c->offset.x * D.x, c->offset.y * D.y, c->offset.z * D.z);
        const Vec3 moved = Apply(change, scaled);
        for (int i = 0; i < 3; ++i)
            if (D[i] != 0.0f) c->offset[i] = moved[i] / D[i];
        // Solves N R Cc Rc' = O R Cc Rc for the child's new turn Rc'. The child's own COG turn Cc
        // stays as it is, and its orientation takes up the whole change.
        const Transform turn = Turn(Transposed(c->cogTransform), Turn(change, Turn(c->cogTransform, TurnOf(c->orientation))));
        c->orientation = AnglesOfTurn(turn, c->orientation);
    }
}

void AimCogAtFirstChild(Segment* segment, const Vec3& accumulatedScale) {
    const Segment* child = segment->firstChild;
    if (!child) return;
    const Transform old = segment->cogTransform;
    const Vec3& D = accumulatedScale;
    // Where the child stands from the segment under the present COG and orientation, in the
    // parent's frame.
    const Vec3 d = Apply(Turn(old, TurnOf(segment->orientation)),
                         Vec3(child->offset.x * D.x, child->offset.y * D.y, child->offset.z * D.z));
    // These are the angles at which the COG turn carries -y onto d: d = (3, 0, 0) gives longitude
    // -90 and latitude 90. The roll is left alone, since the innermost turn runs about y and does
    // not move that axis.
    segment->cogRotation.y = float(Atan2Degrees(-d.x, -d.z));
    segment->cogRotation.x = float(Atan2Degrees(std::sqrt(double(d.z) * d.z + double(d.x) * d.x), -d.y));
    CompensateChildrenForCog(segment, old, accumulatedScale);
}

void SetCogFromField(Segment* segment, int which, float degrees, const Vec3& accumulatedScale) {
    // A copy, because CompensateChildrenForCog replaces the segment's transform.
    const Transform old = segment->cogTransform;
    if (which == 0) segment->cogRotation.x = degrees;
    if (which == 1) segment->cogRotation.z = degrees;
    if (which == 2) segment->cogRotation.y = degrees;
    CompensateChildrenForCog(segment, old, accumulatedScale);
}

// --- Limits -----------------------------------------------------------------------------------

void ClampLimit(const float limits[4], int index, float* value) {
    float v = *value;
    switch (index) {
        case kLonMin: v = std::max(-360.0f, std::min(v, limits[kLonMax])); break;
        case kLonMax: v = std::min(360.0f, std::max(v, limits[kLonMin])); break;
        case kLatMin: {
            // Longitudes -90..90 span 180, so the minimum latitude stops at 0; with -45..45 it may
            // go down to -180.
            const float lowest = limits[kLonMax] - limits[kLonMin] >= 180.0f ? 0.0f : -180.0f;
            v = std::max(lowest, std::min(v, limits[kLatMax]));
            break;
        }
        case kLatMax: v = std::min(180.0f, std::max(v, std::max(0.0f, limits[kLatMin]))); break;
        default: break;
    }
    *value = v;
}

void BeginLimit(FigureDrag* drag, Segment* segment, int tool, int x) {
    drag->segment = segment;
    drag->limitTool = tool;
    drag->startX = x;
    for (int i = 0; i < 4; ++i) drag->limits[i] = segment->limits[i];
    // DragLimit overwrites the segment's angles to show the limit, so EndLimit needs this copy to
    // bring them back.
    drag->angles = segment->orientation;
}

namespace {
int LimitOfTool(int tool) {
    switch (tool) {
        case kLimitMinLatitude: return kLatMin;
        case kLimitMaxLatitude: return kLatMax;
        case kLimitMinLongitude: return kLonMin;
        case kLimitMaxLongitude: return kLonMax;
        default: return -1;
    }
}
}  // namespace

void DragLimit(FigureDrag* drag, int x) {
    Segment* s = drag->segment;
    const int index = LimitOfTool(drag->limitTool);
    if (!s || index < 0) return;
    // Counted from the limit at button down, but clamped against the partner as the segment holds
    // it now. A minimum latitude of -20 dragged 30 pixels to the right becomes -5.
    float v = drag->limits[index] + float(x - drag->startX) * kDegreesPerPixel;
    ClampLimit(s->limits, index, &v);
    // Through the switch, so that an optimizing compiler sees every index is in the array.
    switch (index) {
        case kLonMin: s->limits[kLonMin] = v; break;
        case kLonMax: s->limits[kLonMax] = v; break;
        case kLatMin: s->limits[kLatMin] = v; break;
        default: s->limits[kLatMax] = v; break;
    }
    // The segment shows where the limit lets it go.
    if (index == kLatMin || index == kLatMax) {
        s->orientation.x = v;
    } else {
        s->orientation.y = v;
    }
}

void EndLimit(FigureDrag* drag) {
    Segment* s = drag->segment;
    if (!s) return;
    // The angles must come back before they are clamped; otherwise the segment would keep the
    // angle that only showed the limit.
    s->orientation = drag->angles;
    KeepAnglesInLimits(s);
}

float SetLimitFromField(Segment* segment, int index, float degrees) {
    if (index < 0 || index > 3) return 0;
    float v = degrees;
    ClampLimit(segment->limits, index, &v);
    // Stored before the check below, which needs the new range: with longitudes 0..90 and a
    // minimum latitude of -30, a typed maximum longitude of 200 lifts the minimum latitude to 0.
    segment->limits[index] = v;
    // A longitude range of half a turn or more leaves no room for a negative latitude.
    if (segment->limits[kLonMax] - segment->limits[kLonMin] >= 180.0f && segment->limits[kLatMin] < 0.0f)
        segment->limits[kLatMin] = 0.0f;
    KeepAnglesInLimits(segment);
    // May differ from what was typed, so the caller can show the value that holds.
    return segment->limits[index];
}

// --- Fields -----------------------------------------------------------------------------------

void SetOffsetFromFields(Segment* segment, const Vec3& offset) { segment->offset = offset; }

void SetScaleFromField(Segment* segment, int axis, float percent) {
    if (axis >= 0 && axis < 3) segment->scale[axis] = percent * 0.01f;
}

// Roll has no limits and is stored as typed. Otherwise the limit on the side passed is widened
// first and the angle then clamped to the result: with longitudes 0..90, typing 120 moves the
// maximum to 120, while 400 stops both maximum and angle at 360.
void SetAngleFromField(Segment* segment, int which, float degrees) {
    float* limits = segment->limits;
    if (which == 1) {
        segment->orientation.z = degrees;
        return;
    }
    const bool latitude = which == 0;
    const int lo = latitude ? kLatMin : kLonMin, hi = latitude ? kLatMax : kLonMax;
    // The limits widen to take the angle, as far as they may go.
    if (degrees > limits[hi]) {
        float v = degrees;
        ClampLimit(limits, hi, &v);
        limits[hi] = v;
    }
    if (degrees < limits[lo]) {
        float v = degrees;
        ClampLimit(limits, lo, &v);
        limits[lo] = v;
    }
    if (latitude) {
        segment->orientation.x = Clamp(degrees, limits[lo], limits[hi]);
    } else {
        segment->orientation.y = Clamp(degrees, limits[lo], limits[hi]);
    }
}

// --- Draw modes -------------------------------------------------------------------------------

void SetSegmentStyle(Segment* segment, int style) { ApplyDrawMode(segment, style); }

void SetBranchDrawMode(Segment* segment, int mode) {
    ApplyDrawMode(segment, mode);
    ForEachBelow(segment, ApplyDrawMode, mode);
}

void ToggleSegmentHidden(Segment* segment) { SetHidden(segment, !(segment->drawMode & kSegmentHidden)); }

// The segment's own hidden bit decides for the whole branch, so a branch with mixed visibility
// comes out uniform.
void ToggleBranchHidden(Segment* segment) {
    SetBranchDrawMode(segment, (segment->drawMode & kSegmentHidden) ? 127 : 4);
}

void ToggleSegmentHiddenCmd(Figure* figure) {
    std::vector<TreeEntry> all;
    ListTree(figure->rootSegment, nullptr, &all);
    // The list already holds every segment, so each is flipped singly. A mixed figure becomes its
    // complement, and a second call brings the first state back.
    for (const TreeEntry& e : all) ToggleSegmentHidden(e.segment);
}

// --- The tree ---------------------------------------------------------------------------------

namespace {
Segment* Step(Figure* figure, Segment* current, Segment** parent, int direction) {
    std::vector<TreeEntry> all;
    ListTree(figure->rootSegment, nullptr, &all);
    if (parent) *parent = nullptr;
    if (all.empty()) return nullptr;
    const int n = int(all.size());
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (all[i].segment == current) at = i;
    // A current segment that is null or not in the tree leads to the first one, in either
    // direction. The remainder keeps the sign in C++, hence the added n: from 0 back by one among
    // 5 gives -1, then 4.
    const int next = at < 0 ? 0 : ((at + direction) % n + n) % n;
    if (parent) *parent = all[next].parent;
    return all[next].segment;
}
}  // namespace

Segment* SelectNextSegment(Figure* figure, Segment* current, Segment** parent) {
    return Step(figure, current, parent, 1);
}

Segment* SelectPreviousSegment(Figure* figure, Segment* current, Segment** parent) {
    return Step(figure, current, parent, -1);
}

Segment* FindParentSegment(Figure* figure, const Segment* segment) {
    std::vector<TreeEntry> all;
    ListTree(figure->rootSegment, nullptr, &all);
    // The root of an attached figure yields the placeholder that carries it, not null.
    for (const TreeEntry& e : all)
        if (e.segment == segment) return e.parent;
    return nullptr;
}

// Multiplies axis by axis and takes no account of turns between the levels. For a segment inside
// an attached figure the placeholder and the segments above it count too.
Vec3 AccumulatedScale(Figure* figure, const Segment* segment) {
    std::vector<TreeEntry> all;
    ListTree(figure->rootSegment, nullptr, &all);
    Vec3 scale(1, 1, 1);
    // Up from the segment through the parents the walk recorded.
    for (const Segment* s = segment; s;) {
        const TreeEntry* entry = nullptr;
        for (const TreeEntry& e : all)
            if (e.segment == s) entry = &e;
        // Reached only when the segment asked for is not in the tree, since recorded parents are
        // in the list themselves; the scale is then still 1.
        if (!entry) break;
        scale = Vec3(scale.x * s->scale.x, scale.y * s->scale.y, scale.z * s->scale.z);
        s = entry->parent;
    }
    return scale;
}

// Only the figure that holds the segment is marked as changed, so an edit inside an attached
// figure does not mark the outer one for writing; the outer one is just posed again. Both pointers
// may be null.
void MarkSegmentChanged(Figure* figure, const Segment* segment) {
    Figure* owner = segment && segment->owner ? segment->owner : figure;
    if (owner) owner->figureFlags |= kFigureChanged | kFigureRepose;
    if (figure) figure->figureFlags |= kFigureRepose;
}
