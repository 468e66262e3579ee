#include "modelling/win32/segment_drawing.h"

#include "foundation/util/poll_clock.h"
#include "modelling/win32/point_drawing.h"
#include "foundation/windows/dialog_controls.h"
#include "model/spline/spline_list.h"

namespace {
constexpr int kStopped = 110;
// One clock for every drawing: a redraw of many segments asks the queue as rarely as one.
PollClock g_drawPoll;
}  // namespace

int DrawSegmentModel(DocumentWindow* window, const Transform& placement, int mode, Segment* segment) {
    if (!window || !segment || (segment->drawMode & kSegmentHidden)) return 0;
    const int drawMode = segment->drawMode & 0x7F;
    window->SetObjectTransform(placement);
    // A pose that bent the segment (muscle keys, spine) left the bent model in the working copy.
    SplineNode** splines = (segment->flags & SEG_POSE_BENT) && segment->workingSplines ? &segment->workingSplines
                                                                                      : segment->ModelSplines();
    if (mode == kStyleBound || drawMode == kStyleBound || !splines || !*splines) {
        const float* lo = segment->boundsMin;
        const float* hi = segment->boundsMax;
        auto corner = [&](int c) { return Vec3((c & 1) ? hi[0] : lo[0], (c & 2) ? hi[1] : lo[1], (c & 4) ? hi[2] : lo[2]); };
        // The twelve edges join the corners that differ in one coordinate.
        for (int c = 0; c < 8; ++c)
            for (int bit = 1; bit < 8; bit <<= 1)
                if (!(c & bit)) DrawLine3D(window, corner(c), corner(c | bit));
        return 0;
    }
    if (drawMode != kStyleVector && drawMode != kStyleCurved) return 0;
    for (SplineNode* node = *splines; node; node = node->next) {
        for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp)) {
            ControlPoint* next = cp->next;
            if (!next) continue;
            if (g_drawPoll.Due() && UserAbortRequested()) return kStopped;
            if ((cp->flags & CP_HIDDEN) || (next->flags & CP_HIDDEN)) continue;
            if (drawMode == kStyleVector) {
                DrawLine3D(window, cp->Position(), next->Position());
            } else {
                DrawSplineSegment(window, cp);
            }
        }
    }
    return 0;
}
