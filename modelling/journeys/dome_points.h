// The dome of modelling/tests/data/dome.seg as the shaded-view journeys place it: a 3 x 3
// lattice 30 units apart, the middle 20 up, the middles of the edges 10 up, the corners on
// z = 0; four patches between them.
#pragma once

#include <algorithm>
#include <vector>

#include "testing/journey/shaded_checks.h"

namespace journey {

inline constexpr P3 kDomeLattice[9] = {{0, 0, 0},   {30, 0, 10},  {60, 0, 0},   {0, 30, 10}, {30, 30, 20},
                                       {60, 30, 10}, {0, 60, 0},  {30, 60, 10}, {60, 60, 0}};
inline constexpr P3 kDomeMiddle = {30, 30, 20};

// Points inside the dome: its middle and 70% of the way from it to each lattice point.
inline std::vector<P3> DomeInsidePoints() {
    std::vector<P3> out = {kDomeMiddle};
    for (const P3& l : kDomeLattice) {
        if (l.x == kDomeMiddle.x && l.y == kDomeMiddle.y) continue;
        out.push_back({kDomeMiddle.x + 0.7f * (l.x - kDomeMiddle.x), kDomeMiddle.y + 0.7f * (l.y - kDomeMiddle.y),
                       kDomeMiddle.z + 0.7f * (l.z - kDomeMiddle.z)});
    }
    return out;
}

// The dome turned 30 pixels down from the front view (`front`, in window `w`): every inside
// point shaded where the turned view puts it, and black wherever the front view showed an
// edge that the turn moved out of the dome's way (the turn moves at least one). Answers the
// box of the turned lattice points (screen pixels, inclusive).
inline Rect CheckTurnedDome(const Image& turned, const ViewProjection& front, const TurnedFrontView& view,
                            const Window& w, const char* what) {
    for (const P3& p : DomeInsidePoints()) EXPECT_TRUE(ShadedAt(turned, view.ToScreen(w, p), what));
    Rect box{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
    for (const P3& l : kDomeLattice) {
        const Point q = view.ToScreen(w, l);
        box.left = std::min(box.left, q.x), box.right = std::max(box.right, q.x);
        box.top = std::min(box.top, q.y), box.bottom = std::max(box.bottom, q.y);
    }
    int gone = 0;
    for (const Point e : {front.ToScreen(w, 3, 30), front.ToScreen(w, 57, 30), front.ToScreen(w, 30, 3),
                          front.ToScreen(w, 30, 57)}) {
        if (e.x >= box.left - 6 && e.x <= box.right + 6 && e.y >= box.top - 6 && e.y <= box.bottom + 6) continue;
        EXPECT_TRUE(BlackAt(turned, e, what)) << "where an edge was";
        ++gone;
    }
    EXPECT_GT(gone, 0) << what << ": the turn should have moved an edge out of the dome's way";
    return box;
}

}  // namespace journey
