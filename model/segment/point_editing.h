// Editing operations on a segment's two spline lists in step (the model splines and the
// working copy): copying selected runs into new splines, rotating the selection, selection
// complements, control-point insertion and extrusion, and the attached-spline stepping.
// They change only splines, selection and numbers; patches are found again afterwards.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "foundation/math/vec3.h"
#include "model/segment/edit_state.h"
#include "model/segment/segment.h"

// String-table id of "No Control Point Selected".
constexpr int kMsgNoControlPointSelected = 51;

// A source point and its copy.
using CopyPairs = std::vector<std::pair<ControlPoint*, ControlPoint*>>;

// Copies the runs of selected points into new splines appended at *newSlot. Hidden points
// and isolated middle points leave the selection; a run of one point is dropped; a run that
// comes round to its start is closed; copies of points that share an attach chain are
// attached to each other in chain order. pairs receives (source, copy) for every copy kept,
// in selection order. 1, or 0 with nothing added when memory runs out.
int CopySelectedSplines(SplineNode** newSlot, SelectionNode** selection, CopyPairs* pairs);

// Rotates every selected place (each chain once) about the centre by the angles (degrees,
// the XZY order); coordinates whose axis-lock bit (0x01 x, 0x02 y, 0x04 z) is off keep
// their values. Both lists are written.
void RotateSelected(EditState* state, const Vec3& centre, const Vec3& angles);

// On point's spline: each visible point whose place holds a selected point leaves the
// selection (all selected members of its place), any other joins with its partner.
void ComplementSplineSelection(SplineNode* model, SplineNode* working, ControlPoint* point, EditState* state);
// The same over every spline, each place judged by the selection before the walk.
void ComplementAllSelection(Segment* segment);

// Projects a model position to whole view pixels (y counted upwards from the view's
// origin); false when the point cannot be shown.
using ViewProjector = std::function<bool(const Vec3& position, int* x, int* y)>;

// Area selection: every visible point whose working position projects into the rectangle
// (edges included, corners in any order). Selecting adds one point of each place that had
// no selected member before; removing takes every selected member of the place out.
void RubberBandSelect(Segment* segment, const ViewProjector& project, int x1, int y1, int x2, int y2,
                      bool remove);

// Adds to the selection every point connected to it: the whole spline of each selected
// point and every member of each selected place, repeated until nothing changes.
void ExtendSelectionToSplines(Segment* segment);
// Tab: the current point joins the selection, then everything connected to it.
void GroupConnected(Segment* segment);

// Selection commands; those that need a current point show message 51 without one.
void ClearCpSelection(EditState* state);
void ComplementPoint(EditState* state);
void ToggleAttachedPoints(Segment* segment);
void SelectAll(Segment* segment);
void DeselectAll(EditState* state);
void SelectNextAttachedSpline(Segment* segment);
void SelectPrevAttachedSpline(Segment* segment);

// Inserts a point next to the current point (before it when stepping backwards and
// `extend` is set), or with extend 0 starts a new two-point spline whose first pair goes
// to the out slots. The new point becomes the current, selected point. 1, or 0 when a
// point cannot be had (then the lists are left as they were).
int InsertCp(Segment* segment, const Vec3& position, ControlPoint** firstModel, ControlPoint** firstWorking,
             int extend);

// Copies the selected runs into new splines and joins each copied place to its source
// place by one spline segment, in both lists; the copies become the selection. 1 (also
// when nothing could be extruded), or 0 when memory runs out (then nothing is changed).
int ExtrudeSelected(Segment* segment);
