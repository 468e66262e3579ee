// The saved state of a Sculpture window inside a choreography file: which segment it shows
// (by figure and segment index), where its window stood, its view point, pan, zoom, turn
// angles and the zoom of every view. Text lines, one value group a line.
#pragma once

#include <cstdint>
#include <cstdio>

struct SculptViewState {
    std::int16_t figureIndex = -1;  // -1: the segment belongs to no figure of the scene
    std::int16_t segmentIndex = 0;
    // The window placement: flags, show command, minimized and maximized positions (x, y
    // each), then the normal rectangle (left, top, right, bottom).
    std::int32_t placement[10] = {};
    std::int16_t viewNumber = 0;
    float scale = 1, offsetX = 0, offsetY = 0, reserved = 0, aspect = 1, focusDistance = 0;
    float turnAngles[3] = {};
    float reference[3] = {};
    float savedTurnAngles[3] = {};
    float viewScales[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
};

// Window kind written on the state's first line.
constexpr int kSculptStateKind = 5;

// Writes the kind line and the state's twelve lines. False when the stream failed.
bool WriteSculptViewState(std::FILE* file, const SculptViewState& state);
// Writes the state's last ten lines (its angles and the view points' zooms), which the Muscle
// and Spine windows' states share.
bool WriteSculptViewAngles(std::FILE* file, const SculptViewState& state);
// True when a window can be made and drawn from the state: every number is a number (none
// past the floats), zoom and aspect are above 0 and, with the pan, within the range a view
// keeps them in (foundation/math/view_limits.h), and the window rectangle's width and height
// can be counted.
bool IsUsableViewState(const SculptViewState& state);
// Zoom, pan, aspect and the view points' zooms brought within the view's range.
void LimitViewStateNumbers(SculptViewState* state);
// For a state read from a file: false when a number is no number, a zoom or aspect is not
// above 0 or the window rectangle cannot be counted; else the numbers are brought within
// the view's range (a zoom of 1e10 opens at the largest zoom) and the state is usable.
bool TakeUsableViewState(SculptViewState* state);
// Reads the twelve lines after the kind line (which the choreography reader has taken).
// False, with *state untouched, for a short or missing line, a view point outside 0-6 or a
// state that TakeUsableViewState refuses.
bool ReadSculptViewState(std::FILE* file, SculptViewState* state);
