// What the Direction window's journeys share: the Top view of a Direction window as the test
// computes it, and a file read whole.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "testing/journey/journey.h"

// The Top view looks down the y axis: a scene point (x, y, z) is the view point (x, -z).
// The Direction window opens maximized at a zoom of 0.25, with the ruler strips.
struct TopView {
    journey::Window window;
    journey::ViewProjection projection;
    journey::Point At(float x, float z) const { return projection.ToScreen(window, x, -z); }
};

inline TopView Top(journey::Session& session, const std::string& caption) {
    TopView v;
    v.window = session.WaitForWindow("MdiDirectClass", caption);
    v.projection = journey::ViewProjection::ForClient(v.window.client.Width(), v.window.client.Height(), true);
    v.projection.scale = 0.25f;
    return v;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
