// The sample scene shipped with the program: a desk lamp that hops along a curved path across
// a floor, seen by a camera aimed at a target and lit by three lights. It is made the way a
// user makes a scene (profiles drawn point by point and lathed, a row of points extruded
// into a floor, the figure's segments placed, keys set at frames, the figures put on paths,
// an action added to the lamp's script) through the engine's own edits, and saved with the
// program's writers, so the program reads every file back as it was written.
#pragma once

#include <string>
#include <vector>

// The sample's documents, relative to its folder ("/" between parts), in the order they are
// written: the scene, its two figures with their segments and attributes, the lamp's action.
const std::vector<std::string>& LampSampleFiles();

// The scene file's name in the sample's folder.
constexpr const char* kLampSceneFile = "lamp.cho";

// Writes the sample into `folder` (made when missing; files of the same names are
// replaced). True when every document was written.
bool MakeLampSample(const std::string& folder);
