// The saved state of a Character window inside a choreography file: which figure of the
// scene it shows (by its place in the scene's figure list), where its window stood, its view
// point, zoom, pan, perspective, aspect and eye distance, its turn and bird's eye angles, the
// program-wide view vector and the zoom of every view point. A kind line ("4") and twelve
// lines of text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct CharacterViewState {
    std::int16_t figureIndex = 0;
    // The window placement: flags, show command, minimized and maximized positions (x, y
    // each), then the normal rectangle (left, top, right, bottom).
    std::int32_t placement[10] = {};
    std::int16_t viewNumber = 0;
    float scale = 1, offsetX = 0, offsetY = 0, perspective = 0, aspect = 1, eyeDistance = 0;
    float swivel = 0, tilt = 0, roll = 0;
    float viewVector[3] = {};
    float birdsEye[3] = {30, 0, 30};  // swivel, tilt, roll
    float viewScales[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
};

// Window kind written on the state's first line.
constexpr int kCharacterStateKind = 4;

// Writes the kind line and the state's twelve lines. False when the stream failed.
bool WriteCharacterViewState(std::FILE* file, const CharacterViewState& state);
// Writes the state's last ten lines (its angles and the view points' zooms), which the
// Skeletal window's state shares.
bool WriteCharacterViewAngles(std::FILE* file, const CharacterViewState& state);
// Reads the twelve lines after the kind line. False, with *state untouched, for a missing
// line, a line that does not scan (each zoom line exactly one number), a view point outside
// 0-6, a zoom or aspect of 0 or below, a value that is no number, or a window rectangle
// whose size cannot be counted.
bool ReadCharacterViewState(const std::vector<std::string>& lines, CharacterViewState* state);
