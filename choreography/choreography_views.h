// What a scene keeps of its Direction views: the rotoscopes of the six fixed views and of
// the camera view, and the guide markers of the six fixed views. Kept apart from the scene
// record so that the record's header stays free of the model's view types.
#pragma once

#include <array>
#include <vector>

#include "model/segment/edit_state.h"

struct ChoreographyViews {
    std::array<Rotoscope, 6> rotoscopes;
    Rotoscope cameraRotoscope;
    std::array<std::vector<GuideMarker>, 6> markers;
};
