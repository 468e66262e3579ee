// The rotate and scale tools of the modelling windows: a drag turns or scales the selected
// places about the pivot from the positions they had when the button went down, and the
// Info panel's rotation and scale fields do one step by a typed value. Flip is a scale by
// -1 on one axis that also turns the points' alphas round. The window records the undo
// state, shows the values in its fields and redraws.
#pragma once

#include <cstdint>

#include "foundation/math/transform.h"
#include "foundation/math/vec3.h"
#include "model/segment/edit_state.h"
#include "model/segment/segment.h"

// Rotation and scaling along the view's own axes (Ctrl held): model to view and back.
struct ViewAxes {
    Transform toView;
    Transform fromView;
};

// The rotate tool while the button is down: angles in degrees, and where the mouse was
// when each angle began to follow it.
struct RotateDrag {
    Vec3 angles, saved;
    int startXForY = 0, startXForZ = 0, startYForX = 0;
};

// The scale tool while the button is down: factors (1.0 is unchanged).
struct ScaleDrag {
    Vec3 factors{1, 1, 1}, saved{1, 1, 1};
    int startX = 0, startY = 0;
};

// Bits of the fields a drag step changed.
enum : unsigned { kFieldX = 1, kFieldY = 2, kFieldZ = 4 };

// Keeps the selected positions for the drag and starts from angle 0 (factor 1). False when
// there is no selection or no memory (nothing starts).
bool BeginRotateDrag(Segment* segment, RotateDrag* drag, int mouseX, int mouseY);
bool BeginScaleDrag(Segment* segment, ScaleDrag* drag, int mouseX, int mouseY);

// A drag step to the mouse: half a degree a pixel. Vertical motion turns about X while X
// is enabled; horizontal motion about Z when `aboutZ` (the right button, Shift or Ctrl) or
// when Y is off, else about Y; an angle that stops following the mouse keeps its value and
// the other picks up from here. The selection is put back and turned by the angles.
// Answers the fields changed.
unsigned RotateDragTo(Segment* segment, RotateDrag* drag, int mouseX, int mouseY, std::uint32_t axes, bool aboutZ,
                      const ViewAxes* view);
// One hundredth a pixel of horizontal motion on every enabled scale axis (a factor of
// exactly 0 counts as 0.01).
unsigned ScaleDragTo(Segment* segment, ScaleDrag* drag, int mouseX, std::uint32_t axes, const ViewAxes* view);
// Forgets the kept positions.
void EndTransformDrag(Segment* segment);

// Turns every selected place (each attach chain once) about the pivot by the angles, in
// both spline lists; coordinates whose move axis is off keep their values. Curves brought
// up to date.
void RotateSelectionBy(Segment* segment, const Vec3& angles, std::uint32_t axes, const ViewAxes* view);
// Scales every selected place about the pivot.
void ScaleSelectionBy(Segment* segment, const Vec3& factors, const ViewAxes* view);

// The factors of a typed scale field (axis 0-2, percent): the field's axis by percent /
// 100 (0.01 for 0), the others 1.
Vec3 ScaleFieldFactors(int axis, float percent);
// The angles of a typed rotation field (axis 0-2, degrees).
Vec3 RotateFieldAngles(int axis, float degrees);

// Mirrors the selection through the pivot along one axis (0 x, 1 y, 2 z) and negates the
// in and out alpha of every selected point and its partner. False with nothing selected.
bool FlipSelected(Segment* segment, int axis);

// Snaps every selected place to the grid in model space: each coordinate goes to the
// nearest multiple of the spacing from its whole part (halves away from zero). A spacing
// below 1 counts as 1. Both lists; curves brought up to date.
void SnapSelectionToGrid(Segment* segment, int spacing);
