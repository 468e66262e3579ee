/*
 * Turns control points and selections into points and segment names that a SplineDrawTarget can
 * draw, and finds the point nearest a screen position. A segment is named by its starting point,
 * so the walks pass prev to mean the stretch from prev to the current point. The selection walks
 * rely on CP_SELECTED to decide which of two neighbours names a common segment. The bit-plane
 * functions stand apart and manage buffers taken from pool B.
 */
#include "model/spline/spline_draw.h"

#include <cmath>

#include "foundation/util/memory_pool.h"
#include "model/spline/cubic_segment.h"

static Vec3 TransformedDirection(const Transform& t, const Vec3& d) {
    Vec3 p = d;
    TransformPoint(t, &p);
    return p - t.t;
}

void SegmentPiecePoints(const Transform& drawing, const ControlPoint* cp, Vec3 out[kSegmentPieces + 1]) {
    const ControlPoint* next = cp->next;
    // Stored tangents point backwards, so running the curve from next to cp makes next's Out and
    // cp's In its true derivatives. Transforming these four vectors first avoids transforming nine
    // results. The last point comes from eight accumulated steps and can differ from p1 by
    // rounding.
    Vec3 p0 = next->Position(), p1 = cp->Position();
    TransformPoint(drawing, &p0);
    TransformPoint(drawing, &p1);
    const Vec3 t0 = TransformedDirection(drawing, next->Out());
    const Vec3 t1 = TransformedDirection(drawing, cp->In());
    ForwardDiffState state;
    ForwardDiffInit(state, p0, p1, t0, t1, kSegmentPieces);
    out[0] = p0;
    for (int i = 1; i <= kSegmentPieces; ++i) {
        ForwardDiffStep(state);
        out[i] = state.value;
    }
}

void EvalHermiteWithTangent(const Vec3& p0, const Vec3& p1, const Vec3& t0, const Vec3& t1, Vec3* point,
                            Vec3* tangent, float t) {
    Vec3 a, b, c, d;
    HermiteCoefficients(a, b, c, d, p0, p1, t0, t1);
    *point = a * (t * t * t) + b * (t * t) + c * t + d;
    *tangent = a * (3 * t * t) + b * (2 * t) + c;
}

static bool Hidden(const ControlPoint* cp) { return (cp->flags & CP_HIDDEN) != 0; }

void SegmentsBeforeMove(ControlPoint* cp, SplineDrawTarget& target) {
    if (ControlPoint* next = cp->next) {
        target.Segment(cp);
        if (next->next) target.Segment(next);
    }
    if (cp->prev) target.Segment(cp->prev);
}

void SegmentsAfterMove(ControlPoint* cp, SplineDrawTarget& target) {
    // Moving cp changes the chords that shape prev and next as well, so the three tangent updates
    // come before any segment is named. That also reshapes the segments on the far side of both
    // neighbours.
    ComputeTangents(cp);
    if (cp->prev) ComputeTangents(cp->prev);
    if (cp->next) ComputeTangents(cp->next);
    if (ControlPoint* next = cp->next) {
        target.Segment(cp);
        if (next->next) target.Segment(next);
    }
    if (ControlPoint* prev = cp->prev) {
        target.Segment(prev);
        if (prev->prev) target.Segment(prev->prev);
    }
}

static bool SelectedAbove(const ControlPoint* cp) {
    int guard = 0;
    // A selected member higher in the chain already walks down through this one. With B and C
    // selected in the chain A, B, C, the walk from B covers C, so C is skipped.
    for (const ControlPoint* a = cp->attachPrev; a && guard < 100000; a = a->attachPrev, ++guard)
        if (IsSelected(a)) return true;
    return false;
}

// The segments of one chain member q for a selection redraw.
static void MemberSegments(ControlPoint* q, bool full, SplineDrawTarget& target) {
    if (ControlPoint* next = q->next) {
        if (!Hidden(q) && !Hidden(next)) target.Segment(q);
        // A selected next names its own outgoing segment, so it is left out here; the test on prev
        // below works the same way. For A, B, C in a row with A and B selected, A names A to B and
        // B names B to C.
        if (next->next && !Hidden(next) && !IsSelected(next) && !Hidden(next->next)) target.Segment(next);
    }
    ControlPoint* prev = q->prev;
    if (!prev || IsSelected(prev) || Hidden(prev) || Hidden(q)) return;
    target.Segment(prev);
    if (!full) return;
    // A hook directly after prev in its chain rides on the segment prev to q, so its own spline is
    // touched too. A hook at the end of its spline is reached through the segment that leads to
    // it.
    if (ControlPoint* hook = prev->attachNext; hook && (hook->flags & CP_HOOK)) {
        if (hook->next) {
            target.Segment(hook);
        } else if (hook->prev) {
            target.Segment(hook->prev);
        }
    }
    if (prev->prev && !IsSelected(prev->prev) && !Hidden(prev->prev)) target.Segment(prev->prev);
}

static void WalkSelection(SelectionNode* list, bool full, SplineDrawTarget& target) {
    for (SelectionNode* node = list; node; node = node->next) {
        ControlPoint* p = node->partner ? node->partner : node->point;
        if (!p) continue;
        if (full) {
            if (SelectedAbove(p)) continue;
        } else {
            p = AttachChainHead(p);
        }
        target.Marker(p->Position(), kMarkerXorGreen);
        int guard = 0;
        for (ControlPoint* q = p; q && guard < 100000; q = q->attachNext, ++guard) MemberSegments(q, full, target);
    }
}

void WalkSelectedPoints(SelectionNode* list, SplineDrawTarget& target) { WalkSelection(list, true, target); }
void WalkPointsWithSegments(SelectionNode* list, SplineDrawTarget& target) { WalkSelection(list, false, target); }

static bool InChain(const ControlPoint* cp, ControlPoint* chainMember) {
    if (!chainMember) return false;
    int guard = 0;
    for (const ControlPoint* a = AttachChainHead(chainMember); a && guard < 100000; a = a->attachNext, ++guard)
        if (a == cp) return true;
    return false;
}

NearestPoint NearestPointInView(const ViewGeometry& view, const Transform& viewTransform, SplineNode* list,
                                SplineNode* parallel, ControlPoint* skip, float sx, float sy) {
    NearestPoint best;
    // Squared pixels, so a point must lie within 10000 pixels to be found. If none does, point
    // stays null and distance is 10000.
    double bestSquared = 1e8;
    float bestZ = 0;
    SplineNode* other = parallel;
    for (SplineNode* node = list; node; node = node->next, other = other ? other->next : nullptr) {
        ControlPoint* twin = other ? other->first : nullptr;
        // The twin advances in the loop header, so points passed over by continue do not put the
        // two lists out of step.
        for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp), twin = twin ? SplineWalkNext(twin) : nullptr) {
            if (Hidden(cp) || InChain(cp, skip)) continue;
            Vec3 p = cp->Position();
            TransformPoint(viewTransform, &p);
            float px, py;
            if (!ProjectViewOffset(view, p, &px, &py)) continue;
            const double dx = static_cast<double>(px) - sx, dy = static_cast<double>(py) - sy;
            const double squared = dx * dx + dy * dy;
            if (squared < bestSquared || (best.point && squared == bestSquared && p.z > bestZ)) {
                bestSquared = squared;
                bestZ = p.z;
                best.point = cp;
                best.partner = twin;
            }
        }
    }
    best.distance = static_cast<float>(std::sqrt(bestSquared));
    return best;
}

bool AllocBitPlanes(BitPlanes* record, std::int16_t width, std::uint16_t rows, std::uint8_t planes) {
    FreeBitPlanes(record);
    // Rounds up to whole 16-bit words: a width of 16 gives 2 bytes and 17 gives 4. A negative
    // width can give a negative row size, which the size below counts as 0.
    record->bytesPerRow = static_cast<std::int16_t>(((width + 15) >> 3) & 0xFFFE);
    record->rows = rows;
    record->planes = planes > 8 ? 8 : planes;
    const std::size_t bytes = static_cast<std::size_t>(record->bytesPerRow > 0 ? record->bytesPerRow : 0) * rows;
    for (int i = 0; i < record->planes; ++i) {
        // An empty plane still asks for one byte, so a null result means that the allocation
        // failed.
        record->buffers[i] = static_cast<std::uint8_t*>(PoolB().Alloc(bytes ? bytes : 1));
        if (!record->buffers[i]) {
            FreeBitPlanes(record);
            return false;
        }
    }
    return true;
}

void FreeBitPlanes(BitPlanes* record) {
    // Visits every slot whatever planes says and clears it, so a partly filled record or a second
    // call is handled.
    for (std::uint8_t*& buffer : record->buffers) {
        if (buffer) PoolB().Free(buffer);
        buffer = nullptr;
    }
}
