// The Direction window's Top view as the journeys compute it: it looks down the y axis, so a
// scene point (x, y, z) is the view point (x, -z); a Direction window opens maximized at a
// zoom of 0.25, with the ruler strips. And what the Direction journeys read of a screenshot
// and of a saved file.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "testing/journey/journey.h"

struct TopView {
    journey::Window window;
    journey::ViewProjection projection;
    journey::Point At(float x, float z) const { return projection.ToScreen(window, x, -z); }
};

// Waits for the Direction window with the caption and measures its Top view.
inline TopView Top(journey::Session& session, const std::string& caption) {
    TopView v;
    v.window = session.WaitForWindow("MdiDirectClass", caption);
    v.projection = journey::ViewProjection::ForClient(v.window.client.Width(), v.window.client.Height(), true);
    v.projection.scale = 0.25f;
    return v;
}

// The pixels of a colour in the square of half-width `half` about a point.
inline int CountNear(const journey::Image& shot, journey::Point p, int half, journey::Rgb colour) {
    return shot.Count(journey::Rect{p.x - half, p.y - half, p.x + half + 1, p.y + half + 1}, colour);
}

// A saved file's bytes ("" when there is none).
using journey::ReadFileBytes;
