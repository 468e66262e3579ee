// The saved state of a Muscle or Spine window inside a choreography file: the figure, segment and
// action it shows (by their indexes in the scene), where its window stood, the frame, its
// view point, pan, zoom, turn angles and the zoom of every view. Twelve text lines after the
// kind line, one value group a line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "modelling/sculpt_view_state.h"

struct MuscleViewState {
    SculptViewState view;  // figure and segment indexes, placement, view values
    std::int16_t actionIndex = 0;
    float frame = 1.0f;
};

// Window kinds written on the state's first line.
constexpr int kMuscleStateKind = 7;
constexpr int kSpineStateKind = 8;

// Writes the kind line and the state's twelve lines. False when the stream failed.
bool WriteMuscleViewState(std::FILE* file, const MuscleViewState& state, int kind = kMuscleStateKind);
// Reads the twelve lines after the kind line. False, with *state untouched, for a missing or
// short line, a negative index, a frame below 1, a view point outside 0-6 or view values
// the view cannot take.
bool ReadMuscleViewState(const std::vector<std::string>& lines, MuscleViewState* state);
