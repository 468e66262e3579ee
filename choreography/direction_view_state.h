// The saved state of a Direction window inside a choreography file (its kind line 3 and
// twelve lines: where the window stood, the scene's frame, its view point, zoom and pan,
// the view angles, the global view vector, the bird's-eye angles and the zoom of every view
// point), and the view snapshots the file carries (named window layouts, one record per
// window, the same record for every window kind). Text lines, written and read here; the
// windows are made from them by the program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Window kind of the Direction window.
constexpr int kDirectionStateKind = 3;

struct DirectionViewState {
    // The window placement: flags, show command, minimized and maximized positions (x, y
    // each), then the normal rectangle (left, top, right, bottom).
    std::int32_t placement[10] = {};
    float frame = 1.0f;
    std::int16_t viewNumber = 4;  // the Top view
    float zoom = 0.25f;
    // Pan x, pan y, eye distance, aspect, perspective.
    float panX = 0, panY = 0, eyeDistance = 0, aspect = 1, perspective = 0;
    float userAngles[3] = {90, 0, 0};
    float viewVector[3] = {0, 1000, 1000};
    float birdsEyeAngles[3] = {30, 0, 30};
    float zooms[9] = {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f};
};

// The twelve lines after the kind line (the kind line too with `withKind`). False when the
// stream failed.
bool WriteDirectionViewState(std::FILE* file, const DirectionViewState& state, bool withKind = true);
std::vector<std::string> DirectionViewStateLines(const DirectionViewState& state);
// Reads the twelve lines (without the kind line). False, with *state untouched, for a short
// or missing line, a wrong number of values, a view point outside 0-8, a zoom or aspect
// not above 0, a number that is no number, or a window rectangle that cannot be counted.
// A frame below 1 is read as 1.
bool ReadDirectionViewState(const std::vector<std::string>& lines, DirectionViewState* state);

// One window of a saved layout as the file keeps it.
struct SnapshotText {
    std::string segmentName, figureName, actionName;
    int kind = 0, viewNumber = 0, figureIndex = 0, segmentIndex = 0, actionIndex = 0;
    std::int32_t placement[10] = {};
    float frame = 1.0f;
    float viewFloats[6] = {0, 0, 1, 0, 1, 0};
    float zooms[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    float userAngles[3] = {}, viewVector[3] = {}, birdsEyeAngles[3] = {};
};
struct SnapshotSet {
    std::string name;
    std::vector<SnapshotText> records;
};

// The snapshot block: "%d" the number of snapshots, then each one's name, record count and
// records (eight lines each).
bool WriteSnapshotBlock(std::FILE* file, const std::vector<SnapshotSet>& snapshots);
// Reads one record from its eight lines (names whole lines, 5, 10, 7, at least 9 and 9
// values); false when a line is missing or short.
bool ReadSnapshotRecord(const std::vector<std::string>& lines, SnapshotText* record);
