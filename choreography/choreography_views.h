// What a scene keeps of its Direction views: the rotoscopes and the guide markers of the six
// fixed views and of the camera view. Kept apart from the scene
// record so that the record's header stays free of the model's view types.
#pragma once

#include <array>

#include "foundation/views/guide_markers.h"
#include "model/segment/edit_state.h"

struct ChoreographyViews {
    std::array<Rotoscope, 6> rotoscopes;
    Rotoscope cameraRotoscope;
    MarkerBlock markers;
    GuideMarker* cameraMarkers = nullptr;  // owned

    ChoreographyViews() = default;
    ~ChoreographyViews() { FreeMarkerList(&cameraMarkers); }
    ChoreographyViews(const ChoreographyViews&) = delete;
    ChoreographyViews& operator=(const ChoreographyViews&) = delete;
};
