// What a snapshot keeps of a model window's view besides its place (Sculpture, Character and
// Skeletal windows alike).
#pragma once

#include "foundation/views/edit_window.h"
#include "foundation/views/snapshots.h"

// The zoom of each view point (the shown one's as it is now), the turn angles and the bird's
// eye angles.
void SaveViewZoomsAndAngles(const EditWindow& window, SnapshotRecord* record);
