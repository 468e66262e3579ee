// The editing rules of the Sculpture window that need no window: moving the selection,
// deleting the selected points, breaking a spline at the current point, snapping to the
// grid, and the window's undo record with its one redo.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/math/vec3.h"
#include "foundation/windows/undo_stack.h"
#include "model/segment/segment.h"
#include "model/spline/selection.h"

// String-table ids of the edit commands' messages.
enum : int {
    kMsgNoPointSelected = 51,   // "No Control Point Selected"
    kMsgCantBreakHere = 53,     // "Can't Break Here"
    kMsgTroubleExtruding = 55,  // "Trouble Extruding"
    kMsgNothingGrouped = 72     // "Nothing Grouped"
};

// --- The segment's edit state, for the window (which sees only these) ---------------------

// Gives the segment its edit state when it has none; false when memory runs out.
bool EnsureEditState(Segment* segment);
SelectionNode* SelectionOf(Segment* segment);
// The current point, in the model splines (null when none).
ControlPoint* CurrentPointOf(Segment* segment);
// Its partner in the edit copy (null when none).
ControlPoint* CurrentPartnerOf(Segment* segment);
// Empties the selection and forgets the current point.
void ClearSculptSelection(Segment* segment);
void SelectAllPoints(Segment* segment);
// A click on a point (and its partner in the edit copy): it becomes the current point;
// with toggle it leaves or joins the selection, else it becomes the whole selection unless
// it is already selected. True when it is selected afterwards.
bool PickPoint(Segment* segment, ControlPoint* point, ControlPoint* partner, bool toggle);
// Area selection: the visible points whose edit-copy positions project into the rectangle
// (edges included, corners in any order) join the selection, or leave it with `remove`.
// `project` gives the pixel of a model position, false when it cannot be shown.
void SelectPointsInRect(Segment* segment, const std::function<bool(const Vec3&, int*, int*)>& project, int x0,
                        int y0, int x1, int y1, bool remove);
// Adds a point at the position. From a point (of the model splines, with its partner in
// the edit copy) the new point continues that point's spline: outwards at an open end,
// else on the side of the stepping direction. Without one a new spline begins in both
// lists with two points at the position: its first point, and the one the user drags on.
// The new point becomes the current point and the whole selection. 1, or 0 without
// memory (the lists left as they were).
int AddPointAt(Segment* segment, const Vec3& position, ControlPoint* from, ControlPoint* fromPartner);
// Inserts a point on the current point's spline a third of a tangent away from it: back
// along its In tangent while stepping forwards, along its Out tangent while stepping
// backwards. It becomes the current point and the selection. 1 done; 0 without a current
// point or memory.
int InsertPointOnSpline(Segment* segment);
// Extrudes the selection; 1, or 0 when memory ran out.
int ExtrudeSelection(Segment* segment);
// Moves the selection and brings the curves of both lists up to date.
void MoveSelectionBy(Segment* segment, const Vec3& delta);
// Peak (smooth false) or Smooth on the selection, curves brought up to date.
void SetSelectionSmooth(Segment* segment, bool smooth);

// Hide: every point outside the places of the selected points is hidden, in both lists,
// and the selection and current point are dropped. A plain hide while points are hidden
// shows them all again instead; `more` hides further. 0 done, or 72 (nothing selected).
int HideUnselected(Segment* segment, bool more);
// Shows every hidden point and ends hiding.
void ShowAllPoints(Segment* segment);
// True while hidden points exist.
bool IsHiding(Segment* segment);

// Drops the current point onto `target` (a point of the model splines outside the current
// point's attach chain and not its neighbour on its spline): an end point dropped on the
// other end of its own spline closes the spline there (the dropped point goes); an end
// point dropped on an end of another spline joins the two; any other point joins the
// target's place. 1 when the model changed, 0 when nothing happened.
int AttachCurrentPoint(Segment* segment, ControlPoint* target);

// Moves every selected place by delta: a chain with a selected point higher up is moved
// by that point only, and every member of the chain (and of the partner's chain) takes
// the moved point's position. Tangents are left to the caller.
void MoveSelection(SelectionNode* list, const Vec3& delta);

// Removes the selected points from both lists (a spline left with one point or none goes
// whole), clears the current point and sets the highest number to the largest one left.
void DeleteSelectedPoints(Segment* segment);

// Breaks the current point's spline in both lists: before the current point while
// stepping backwards, after it while stepping forwards. 0 done, or the message id
// (51 no current point, 53 no room to break there) with nothing changed.
int BreakSplineAtCurrent(Segment* segment);

// The nearest multiple of the spacing, halves away from zero (a spacing below 1 counts as 1).
float SnapToGrid(float value, int spacing);

// One edit of the Sculpture window as a command of the segment's undo stack. Kinds: 0
// nothing, 1 positions and settings of the selected places, 2 the whole model (only while
// structural undo is on), 4 the pivot. Undo puts the recorded state back and keeps what it
// replaced, so Redo can put that back again. Points are found again by their place in the
// model's walk order: the stack undoes edits newest first and every structural edit is on
// it (or the history is emptied), so the model has the same shape again when a command
// runs, even after the commands above it swapped the whole model in and out.
// Kind 3 (an added point) records nothing when the point goes in: NoteAddedPoint names the
// new point, and undo deletes it (keeping the model it replaced for Redo), whatever the
// structural undo setting.
enum : int { kUndoNothing = 0, kUndoPositions = 1, kUndoStructure = 2, kUndoAddedPoint = 3, kUndoPivot = 4 };

class SculptUndo : public UndoCommand {
public:
    SculptUndo() = default;
    ~SculptUndo() override;

    // Records what kind `kind` puts back. False only when memory for a model copy runs out
    // (the record is then empty). A structural kind with structural undo off records nothing.
    bool Save(Segment* segment, int kind, bool structuralUndo);
    // True when something was put back (or put back again).
    bool Undo(Segment* segment);
    bool Redo(Segment* segment);
    int Kind() const { return kind_; }
    // Kind 3: the point just added (a point of the model splines).
    void NoteAddedPoint(Segment* segment, ControlPoint* point);
    bool CanUndo() const { return kind_ != kUndoNothing && !undone_; }
    bool CanRedo() const { return kind_ != kUndoNothing && undone_; }
    void Clear();

    // The string-table id of the name the menu shows ("Move", "Add", ...).
    void SetNameId(int id) { nameId_ = id; }
    int NameId() const { return nameId_; }

    // --- As a command of the undo stack: each answers itself. ---
    UndoCommand* Undo(Window* window) override;
    UndoCommand* Redo(Window* window) override;
    void GetName(std::string* name) override;

private:
    struct PointState {
        std::uint32_t place;  // the point's place in the walk over the model splines
        Vec3 position;
        std::uint16_t flags;
        float settings[6];
    };
    void Exchange(Segment* segment);
    bool UndoAddedPoint(Segment* segment);

    Segment* segment_ = nullptr;
    int nameId_ = 0;
    int kind_ = kUndoNothing;
    bool undone_ = false;
    std::vector<PointState> points_;
    SplineNode* splines_ = nullptr;
    std::int32_t highest_ = 0;
    std::uint32_t addedPlace_ = 0;
    bool addedNoted_ = false;
    float pivot_[3] = {0, 0, 0};
};
