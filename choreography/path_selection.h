// The points of the scene's paths as the Direction windows edit them: the current point and
// the selection every Direction window shares, the selection commands (a point, a spline,
// every path; select all, deselect all), hiding the unselected points, deleting the
// selected ones from their paths, and the single undo record of those edits.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/math/vec3.h"
#include "model/spline/selection.h"

struct Choreography;
struct Path;

// Undo kinds of the record.
enum : int {
    kPathUndoNone = 0,    // nothing to put back (a selection change)
    kPathUndoPoints = 1,  // the selected points' positions, flags and tangent settings
    kPathUndoDrag = 2,    // a drag under way: nothing of its own
    kPathUndoAdd = 3,     // the current point was just added: undo removes it
};

// The state every Direction window shares beside the scene.
struct PathEditState {
    ControlPoint* currentPoint = nullptr;
    SelectionNode* selection = nullptr;  // the selected path points
    int undoKind = kPathUndoNone;
};
PathEditState& GetPathEditState();
// Forgets the current point and the selection (the scene's points are going away).
void ResetPathEditState();

// The first path whose spline holds the point (a loop's walk stops where it closes); null.
Path* FindPathOfPoint(Choreography* c, const ControlPoint* point);
// The points of a path's spline, from its first, once each.
std::vector<ControlPoint*> PathPoints(const Path* path);

// A point the Add tool (or a new path) just made is selected with it until the next command
// drops it: the mark is cleared and the point leaves the selection.
void DropJustAddedPoint(Choreography* c);
// The current point in or out of the selection; a just-added point only loses its mark.
// False when there is no current point.
bool ComplementCurrentPoint(Choreography* c);
// Every point of the current path's spline (every path's with `allPaths`) flipped in or out
// of the selection; false without a current path that has points.
bool ComplementPathPoints(Choreography* c, bool allPaths);
// The selection emptied; false without a current path that has points.
bool DeselectAllPathPoints(Choreography* c);
// Every point of every path selected, whatever was selected before.
void SelectAllPathPoints(Choreography* c);
// Hides the unselected points of every path (and forgets the current point and the
// selection), or shows every point again when they are hidden. False without paths.
bool ToggleHideUnselected(Choreography* c);

// What deleting the selection did.
struct PathDeleteResult {
    int removedPoints = 0;
    int removedPaths = 0;
    int occupiedRefusals = 0;  // single points kept because something rides their path
};
// Removes every selected point from its path: the last point of a path takes the path with
// it, unless something rides on the path (then the point stays); a closed spline is only
// opened where it closes. The current point is forgotten and the scene marked changed.
PathDeleteResult AssignSelectionToPath(Choreography* c);

// The undo record: kind 1 keeps the selected points' positions, flags and tangent settings;
// the other kinds only record what happened.
void SavePathUndoState(int kind);
// Puts kind 1 back into every point of each selected point's attach chain, and removes the
// current point again for kind 3. False when there was nothing to restore.
bool RestorePathUndoState(Choreography* c);

// Moves every selected point (and the points attached to it) by `offset`, after keeping the
// undo record; the scene is marked changed. False without a selection.
bool MoveSelectedPathPoints(Choreography* c, const Vec3& offset);
