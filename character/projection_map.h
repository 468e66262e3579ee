// Projection maps: pictures projected onto a segment's surface as colour, transparency,
// bump and other channels. They are stored in the figure's attribute file.
#pragma once

#include <cstdint>

#include "foundation/util/text_string.h"
#include "model/patch/map_kinds.h"

class Figure;
class Segment;


struct ProjectionMap {
    ProjectionMap* next = nullptr;
    std::uint8_t type = 0;  // 0 Normal, 1 Transparency, 2 Bump, 9, 10, 11, 16, 17
    std::uint8_t technique = 0;
    String image;                          // picture file
    std::uint8_t colorKey[3] = {0, 0, 0};  // the picture's key colour
    std::int16_t xRepeat = 1, yRepeat = 1;
    float value = 1.0f;
    // Sequence timing and play mode (0 hold last, 1 ping-pong, 2 repeat, 3 stop).
    std::int16_t wait = 0, start = 1, end = 1, step = 1, hold = 1, playMode = 0;
};

// Frees a list and empties the slot.
void FreeProjectionMaps(ProjectionMap** slot);
// Copies of the records of a list, in order; null for an empty list or when memory runs out.
ProjectionMap* CopyProjectionMaps(const ProjectionMap* first);

// Map edits of a figure's segment. Each marks the figure's attributes changed, so the
// attribute file holding the maps is written at the next save.
// A new map of the picture at the head of the segment's list; null when memory runs out.
ProjectionMap* AddProjectionMap(Figure* figure, Segment* segment, const String& image);
// Unlinks and frees map; false when it is not in the segment's list.
bool RemoveProjectionMap(Figure* figure, Segment* segment, ProjectionMap* map);
// Replaces the segment's maps by copies of source (a copy taken from another segment).
bool PasteProjectionMaps(Figure* figure, Segment* segment, const ProjectionMap* source);
// Marks the figure's attributes changed after a field of one of its maps was edited.
void ProjectionMapEdited(Figure* figure);
