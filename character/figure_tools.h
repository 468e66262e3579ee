// The figure tools without their windows: what one drag of the Translate, Rotate, Scale,
// COG (pivot) and limit tools does to a segment's placement, what the Info and Constraints
// panel fields store, the COG rotation with the children kept in place, the draw-mode and
// visibility commands and stepping through the tree. Every value is in the figure's own
// units: degrees for angles, factors for scale (the fields show percent).
#pragma once

#include <cstdint>

#include "character/figure.h"
#include "foundation/math/transform.h"
#include "model/segment/edit_state.h"

// Bits of the figure tools' axis mask (g_figureAxisMask): a set bit lets the tools change
// that axis. Move and scale are the bits of the modelling tools' axis word.
enum FigureAxisBits : std::uint32_t {
    kAxisLatitude = 0x040,
    kAxisRoll = 0x080,
    kAxisLongitude = 0x100,
    kAxisCogLatitude = 0x200,
    kAxisCogRoll = 0x400,
    kAxisCogLongitude = 0x800,
    kAxisMoveAny = 0x007,
    kAxisScaleAny = 0x038,
    kAxisRotateAny = 0x1C0,
};

// Modifier bits the tools read (the program's input-state bits).
enum FigureToolInput : std::uint32_t { kToolRightButton = 0x01, kToolCtrl = 0x02, kToolShift = 0x04 };

// The four limit tools (tool modes): they set limits[2], limits[3], limits[0], limits[1].
enum LimitTool { kLimitMinLatitude = 27, kLimitMaxLatitude = 28, kLimitMinLongitude = 29, kLimitMaxLongitude = 30 };
// Indices into Segment::limits.
enum LimitIndex { kLonMin = 0, kLonMax = 1, kLatMin = 2, kLatMax = 3 };

// What a tool keeps from button down to button up.
struct FigureDrag {
    Segment* segment = nullptr;
    int startX = 0, startY = 0;
    // Horizontal motion turns roll or longitude, each from where the mouse began to work on it.
    int rollAnchorX = 0, longitudeAnchorX = 0;
    Vec3 offset, scale, angles, cog;
    float limits[4] = {0, 0, 0, 0};
    Transform cogTransform;  // the COG turn at button down (its children are kept against it)
    int limitTool = 0;
    // Translate: the view rotation of the segment's parent frame, inverted (view directions
    // into the parent's frame), the parent's scale, and the mouse in view units at the
    // segment's depth.
    Transform viewToParent;
    Vec3 parentScale{1, 1, 1};
    float viewX = 0, viewY = 0;
};

// --- Tools: one drag each -------------------------------------------------------------------

// Translate: viewToParent turns view directions into the parent's frame; (viewX, viewY) is
// the mouse in view units at the segment's depth.
void BeginTranslate(FigureDrag* drag, Segment* segment, const Transform& viewToParent, const Vec3& parentScale,
                    float viewX, float viewY);
// The offset follows the mouse: without Ctrl in the view plane; with Ctrl (and neither the
// right button nor Shift) across is x and up is z, unturned; with Ctrl and the right button
// or Shift across is x and up is y. Axes switched off in the mask keep their value; a parent
// scale of 0 on an axis leaves it too.
void DragTranslate(FigureDrag* drag, float viewX, float viewY, std::uint32_t input);

// Rotate: half a degree a pixel; up raises the latitude, across turns the longitude, or the
// roll while the right button, Ctrl or Shift is held (or while the longitude is switched off).
// Latitude and longitude stay within the segment's limits.
void BeginRotate(FigureDrag* drag, Segment* segment, int x, int y);
void DragRotate(FigureDrag* drag, int x, int y, std::uint32_t input);

// Scale: a hundredth a pixel across, on every axis switched on.
void BeginScale(FigureDrag* drag, Segment* segment, int x);
void DragScale(FigureDrag* drag, int x);

// The COG tool: the COG angles turn as Rotate turns the segment (no limits); cogTransform
// follows. EndPivot re-expresses the children against the COG the drag started from.
void BeginPivot(FigureDrag* drag, Segment* segment, int x, int y);
void DragPivot(FigureDrag* drag, int x, int y, std::uint32_t input);
void EndPivot(FigureDrag* drag, const Vec3& accumulatedScale);

// Limit tools: half a degree a pixel across. While dragging the segment shows itself turned
// to the limit being set; at the end its own angles come back, kept within the new limits.
void BeginLimit(FigureDrag* drag, Segment* segment, int tool, int x);
void DragLimit(FigureDrag* drag, int x);
void EndLimit(FigureDrag* drag);

// --- Fields ---------------------------------------------------------------------------------

// Info panel: the position (all three), one scale axis in percent (0 x, 1 y, 2 z), one angle
// (0 latitude, 1 roll, 2 longitude). A typed latitude or longitude beyond its limits widens
// them, as far as the limits may go, and is kept within them.
void SetOffsetFromFields(Segment* segment, const Vec3& offset);
void SetScaleFromField(Segment* segment, int axis, float percent);
void SetAngleFromField(Segment* segment, int which, float degrees);

// Constraints panel: one limit (LimitIndex) as typed, kept within its bounds and against its
// partner; the segment's angles follow into the new range. Returns the limit stored.
float SetLimitFromField(Segment* segment, int index, float degrees);
// The bounds of a limit as the tools apply them: longitude -360..360, latitude -180..180 with
// a minimum latitude below 0 only while the longitude range is under 180, a maximum latitude
// never below 0, and a minimum never above its maximum.
void ClampLimit(const float limits[4], int index, float* value);

// COG angle fields: 0 latitude (cogRotation.x), 1 roll (.z), 2 longitude (.y). The children
// keep their places (accumulatedScale: the segment's scale in the figure, for its children's
// offsets).
void SetCogFromField(Segment* segment, int which, float degrees, const Vec3& accumulatedScale);

// --- COG ------------------------------------------------------------------------------------

// cogTransform := the COG turn of cogRotation; every child's offset and orientation is
// expressed anew so that it stands where it stood under oldCog.
void CompensateChildrenForCog(Segment* segment, const Transform& oldCog, const Vec3& accumulatedScale);
// Turns the COG so that the segment's axis (its -y) points at its first child, the children
// kept in place. Nothing without children.
void AimCogAtFirstChild(Segment* segment, const Vec3& accumulatedScale);
// Latitude, longitude and roll (degrees) of a turn built as MakeTransformYXY builds it; of the
// angles that give the turn, the one nearest `near` (angles differing by whole turns count as
// the same).
Vec3 AnglesOfTurn(const Transform& turn, const Vec3& near);

// --- Draw modes and visibility ----------------------------------------------------------------

// The draw-mode styles and the hidden bit (kStyleBound, kSegmentHidden, ...) are the segment's.
// Mode 1, 2, 3 or 5 sets the style keeping the hidden bit, 4 hides, 127 shows; the segment and
// every segment below it (an attached figure's placeholder stays hidden: its figure shows).
void SetBranchDrawMode(Segment* segment, int mode);
// The segment's style, keeping its hidden bit.
void SetSegmentStyle(Segment* segment, int style);
// Flips the hidden bit of one segment (a placeholder stays hidden).
void ToggleSegmentHidden(Segment* segment);
// Shows the branch when the segment is hidden, else hides it.
void ToggleBranchHidden(Segment* segment);
// Complements the visibility of every segment of the figure's root list and below.
void ToggleSegmentHiddenCmd(Figure* figure);

// --- The tree -------------------------------------------------------------------------------

// The segment after / before current in pre-order (through an attached figure's root where a
// segment carries one), wrapping at the ends; *parent gets its parent (null at the root list).
Segment* SelectNextSegment(Figure* figure, Segment* current, Segment** parent);
Segment* SelectPreviousSegment(Figure* figure, Segment* current, Segment** parent);
// The segment whose children (or attached root) list holds segment; null for the root list or
// a segment not in the tree.
Segment* FindParentSegment(Figure* figure, const Segment* segment);
// The scale a segment's children are placed with: the product of the scales from the root
// down to it, itself included (unit when it is not in the tree).
Vec3 AccumulatedScale(Figure* figure, const Segment* segment);
// A change of the segment's placement or drawing: its figure (the attached figure that holds
// it, or the figure) must be written, and the shown figure posed again.
void MarkSegmentChanged(Figure* figure, const Segment* segment);
