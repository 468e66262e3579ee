// Lasso selection: a polygon clicked corner by corner in a view, closed by a click near
// its first corner; the visible points inside it join the selection (or leave it, when the
// first click was made with Ctrl). Insideness is decided row by row from the crossings of
// the polygon's edges, as a scan-line fill decides which pixels to paint.
#pragma once

#include <vector>

#include "model/segment/point_editing.h"
#include "model/segment/segment.h"

struct LassoCorner {
    int x, y;
};

// The polygon being clicked.
struct Lasso {
    std::vector<LassoCorner> corners;  // in click order; a closed polygon repeats the first
    bool remove = false;               // Ctrl at the first click
    bool closed = false;
};

// Starts a new polygon at its first corner.
void BeginLasso(Lasso* lasso, LassoCorner first, bool remove);
// Adds a corner. A click less than 4 pixels from the first corner in both x and y closes
// the polygon once it has at least three corners (the first corner is repeated as its
// last); before that such a click adds nothing. Answers true when the polygon closed.
bool AddLassoCorner(Lasso* lasso, LassoCorner corner);

// The sorted crossings of every row from the lowest corner y to the highest (rows[0] is
// row `firstRow`), each row with an even count.
struct LassoRows {
    int firstRow = 0;
    std::vector<std::vector<int>> rows;
};
LassoRows LassoCrossings(const std::vector<LassoCorner>& corners);
// True when (x, y) is inside: an odd number of its row's crossings lie at or left of x.
bool InsideLasso(const LassoRows& rows, int x, int y);

// Selects (or, for a remove lasso, deselects) every visible point whose projection lies
// inside the closed polygon, with its partner. The corners are in the projector's pixels.
void LassoSelect(Segment* segment, const Lasso& lasso, const ViewProjector& project);
