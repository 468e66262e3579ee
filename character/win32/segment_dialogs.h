// The Character window's segment dialogs: "DlgAddSegment" (a named new segment, or a segment
// or figure file chosen with Browse) and "DlgSegmentAttributes" (the projection maps of the
// figure's segments).
#pragma once

class CharacterWindow;
class Segment;

// Runs "Add Segment" for the window's figure: the segment added under the current segment
// (the attached figure's root for a figure file), or null. *named is set for a new segment
// made by its typed name.
Segment* RunAddSegmentDialog(CharacterWindow* window, bool* named);
// Runs "Projection Maps" on the window's current segment (any segment of the figure may be
// chosen in it).
void RunProjectionMapsDialog(CharacterWindow* window);
