// The platform-free half of drawing control points and splines in a view: the pieces a
// segment is drawn with, picking the nearest point, the segments an XOR redraw must
// touch around moved or selected points, and bit-plane masks. The window side draws what
// these walks name (modelling/win32/point_drawing.h).
#pragma once

#include <cstdint>

#include "foundation/math/transform.h"
#include "foundation/math/view_transform.h"
#include "model/spline/control_point.h"
#include "model/spline/selection.h"
#include "model/spline/spline_list.h"

// Marker styles of a control point.
enum : int {
    kMarkerXorRed = 1,
    kMarkerCopyRed = 2,
    kMarkerXorGreen = 3,
    kMarkerCopyGreen = 4,
    kMarkerCopyYellow = 5,
};

// A segment is drawn as this many straight pieces.
constexpr int kSegmentPieces = 8;

// The kSegmentPieces + 1 view points of the segment cp -> cp.next under `drawing`, by
// forward differencing from next's position back to cp's. cp must have a next.
void SegmentPiecePoints(const Transform& drawing, const ControlPoint* cp, Vec3 out[kSegmentPieces + 1]);

// Point and tangent at t of the Hermite cubic p0 -> p1 with end tangents t0 and t1.
void EvalHermiteWithTangent(const Vec3& p0, const Vec3& p1, const Vec3& t0, const Vec3& t1, Vec3* point,
                            Vec3* tangent, float t);

// Receives what a redraw walk names.
class SplineDrawTarget {
public:
    virtual ~SplineDrawTarget() = default;
    // A control-point marker in a style.
    virtual void Marker(const Vec3& position, int style) = 0;
    // The segment from `from` to from->next.
    virtual void Segment(ControlPoint* from) = 0;
};

// Segments to erase before cp moves: cp -> next, next -> next.next, prev -> cp.
void SegmentsBeforeMove(ControlPoint* cp, SplineDrawTarget& target);
// After the move: tangents of cp, prev and next recomputed, then cp -> next,
// next -> next.next, prev -> cp and prev.prev -> prev.
void SegmentsAfterMove(ControlPoint* cp, SplineDrawTarget& target);
// The selection's markers (style 3) and the segments touching selected points, each once;
// no segment touching a hidden point.
void WalkSelectedPoints(SelectionNode* list, SplineDrawTarget& target);
// As WalkSelectedPoints from the head of each attach chain, without the hook and
// second-neighbour segments.
void WalkPointsWithSegments(SelectionNode* list, SplineDrawTarget& target);

struct NearestPoint {
    ControlPoint* point = nullptr;
    ControlPoint* partner = nullptr;  // the matching point of the parallel list
    float distance = 0;               // in pixels
};

// The visible point nearest the screen position (sx, sy), given in pixels from the view
// centre with y upwards. Hidden points, the attach chain of `skip` and perspective points
// above the near plane are passed over; on equal distance the point with the larger view z
// wins. `parallel` (may be null) is walked in step with `list`.
NearestPoint NearestPointInView(const ViewGeometry& view, const Transform& viewTransform, SplineNode* list,
                                SplineNode* parallel, ControlPoint* skip, float sx, float sy);

// Masks of one bit a pixel, one buffer per plane, rows padded to whole 16-bit words.
struct BitPlanes {
    std::int16_t bytesPerRow = 0;
    std::uint16_t rows = 0;
    std::uint8_t planes = 0;
    std::uint8_t* buffers[8] = {};
};
// Allocates `planes` (at most 8) buffers from pool B; false (nothing kept) when one fails.
bool AllocBitPlanes(BitPlanes* record, std::int16_t width, std::uint16_t rows, std::uint8_t planes);
void FreeBitPlanes(BitPlanes* record);
