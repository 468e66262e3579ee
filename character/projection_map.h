// Projection maps of a figure's segments (model/segment/projection_map_record.h) as the
// figure code keeps them: freed, copied, added, removed and pasted. They are stored in the
// figure's attribute file.
#pragma once

#include <cstdint>

#include "foundation/util/text_string.h"
#include "model/patch/map_kinds.h"
#include "model/segment/projection_map_record.h"

class Figure;
class Segment;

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
