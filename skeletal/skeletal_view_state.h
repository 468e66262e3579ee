// The saved state of a Skeletal window inside a choreography file: the figure (its place in
// the scene's figure tree) and the action (its place among the figure's scheduled actions),
// where the window stood, the frame it showed, its view point, zoom, pan, perspective and
// turn, the program-wide view vector and the zoom of every view point. A kind line ("6")
// and twelve lines of text.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "character/character_view_state.h"

struct SkeletalViewState {
    CharacterViewState view;  // figure index, placement, view values
    std::int16_t actionIndex = 0;
    float frame = 1.0f;
};

constexpr int kSkeletalStateKind = 6;

// Writes the kind line and the twelve lines. False when the stream failed.
bool WriteSkeletalViewState(std::FILE* file, const SkeletalViewState& state);
// Reads the twelve lines after the kind line. False, with *state untouched, for a missing or
// short line, a negative index, a frame below 1, a view point outside 0-7 (7 the camera
// view), or view values the view cannot take; numbers past the view's range read as its nearest.
bool ReadSkeletalViewState(const std::vector<std::string>& lines, SkeletalViewState* state);
