/*
 * Selects or deselects the control points inside a closed polygon drawn in a view. BeginLasso and
 * AddLassoCorner collect corners until one lands near the first. LassoSelect then has
 * LassoCrossings turn the outline into sorted x positions for each row, and InsideLasso answers
 * for a point by counting the crossings up to it. Computing the rows once keeps the test per point
 * down to a search in one row.
 */
#include "modelling/polygon_select.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/segment/edit_state.h"
#include "model/spline/spline_list.h"
#include "modelling/sculpt_edit.h"

void BeginLasso(Lasso* lasso, LassoCorner first, bool remove) {
    lasso->corners.assign(1, first);
    lasso->remove = remove;
    lasso->closed = false;
}

bool AddLassoCorner(Lasso* lasso, LassoCorner corner) {
    if (lasso->closed) return true;
    if (lasso->corners.empty()) {
        lasso->corners.push_back(corner);
        return false;
    }
    const LassoCorner first = lasso->corners.front();
    // Closing takes less than 4 pixels in both directions: with the first corner at (100, 100), a
    // click at (103, 97) closes and one at (104, 100) adds a corner.
    if (std::abs(corner.x - first.x) < 4 && std::abs(corner.y - first.y) < 4) {
        // With fewer than three corners there is no area yet, so a click near the start is
        // ignored.
        if (lasso->corners.size() < 3) return false;
        // The exact first corner is repeated at the end, which gives LassoCrossings its closing
        // edge as an ordinary pair of neighbours.
        lasso->corners.push_back(first);
        lasso->closed = true;
        return true;
    }
    lasso->corners.push_back(corner);
    return false;
}

namespace {
int Sign(int v) { return (v > 0) - (v < 0); }
}  // namespace

LassoRows LassoCrossings(const std::vector<LassoCorner>& corners) {
    LassoRows out;
    if (corners.size() < 2) return out;
    int low = corners[0].y, high = corners[0].y;
    for (const LassoCorner& c : corners) {
        low = std::min(low, c.y);
        high = std::max(high, c.y);
    }
    out.firstRow = low;
    out.rows.resize(static_cast<std::size_t>(high - low + 1));
    auto add = [&](int x, int y) {
        if (y >= low && y <= high) out.rows[static_cast<std::size_t>(y - low)].push_back(x);
    };
    const std::size_t edges = corners.size() - 1;
    for (std::size_t e = 0; e < edges; ++e) {
        const LassoCorner a = corners[e], b = corners[e + 1];
        const int dy = b.y - a.y;
        // A level edge has no rows to step through and would divide by zero below, so it adds only
        // its starting corner.
        if (dy == 0) {
            add(a.x, a.y);
            continue;
        }
        // One crossing on every row from the edge's start towards its end, the end row left
        // to the next edge (which starts there).
        const int step = dy > 0 ? 1 : -1;
        // Change of x per row. From (10, 0) to (13, 2) it is 1.5, so row 0 gets 10 and row 1 gets
        // floor(11.5 + 0.5) = 12; row 2 is left to the next edge.
        const double slope = static_cast<double>(b.x - a.x) / std::abs(dy);
        for (int i = 0; i < std::abs(dy); ++i)
            add(static_cast<int>(std::floor(a.x + slope * i + 0.5)), a.y + step * i);
    }
    // A top or bottom corner is crossed twice: once more where the edges turn back.
    for (std::size_t e = 0; e < edges; ++e) {
        // Wraps from the last edge to the first, so the corner where the lasso began is checked as
        // well.
        const std::size_t next = (e + 1) % edges;
        const int s0 = Sign(corners[e + 1].y - corners[e].y);
        const int s1 = Sign(corners[next + 1].y - corners[next].y);
        // The product is negative only when one edge goes up and the other down; a level edge
        // gives 0 and adds nothing.
        if (s0 * s1 < 0) add(corners[e + 1].x, corners[e + 1].y);
    }
    for (std::vector<int>& row : out.rows) {
        std::sort(row.begin(), row.end());
        // Crossings are used in pairs, so an odd row drops its rightmost one. That keeps
        // everything right of the last crossing outside.
        if (row.size() % 2) row.pop_back();
    }
    return out;
}

bool InsideLasso(const LassoRows& rows, int x, int y) {
    if (y < rows.firstRow || y >= rows.firstRow + static_cast<int>(rows.rows.size())) return false;
    const std::vector<int>& row = rows.rows[static_cast<std::size_t>(y - rows.firstRow)];
    // Counts the crossings at or left of x; an odd count is inside. For a row of 10 and 20, x = 10
    // and x = 19 count one and are inside, while x = 20 counts two and is outside.
    const auto left = std::upper_bound(row.begin(), row.end(), x) - row.begin();
    return left % 2 == 1;
}

void LassoSelect(Segment* segment, const Lasso& lasso, const ViewProjector& project) {
    if (!lasso.closed || !EnsureEditState(segment) || !segment->ModelSplines()) return;
    EditState* state = segment->editState;
    const LassoRows rows = LassoCrossings(lasso.corners);
    SplineNode* working = segment->workingSplines;
    // Both lists are walked in step, so a point and its partner are matched by place alone. The
    // lists must keep the same order of splines and points, and the walk stops at the shorter one.
    for (SplineNode* model = *segment->ModelSplines(); model && working; model = model->next, working = working->next) {
        for (ControlPoint *cp = model->first, *partner = working->first; cp && partner;
             cp = SplineWalkNext(cp), partner = SplineWalkNext(partner)) {
            if (cp->flags & CP_HIDDEN) continue;
            int x = 0, y = 0;
            // The position tested is the partner's in the working list, while the hidden flag
            // comes from the model point. A point that does not project is left as it was.
            if (!project(partner->Position(), &x, &y) || !InsideLasso(rows, x, y)) continue;
            if (lasso.remove) {
                RemoveFromSelection(&state->selection, cp);
            } else {
                AddToSelection(&state->selection, cp, partner);
            }
        }
    }
}
