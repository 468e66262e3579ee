// What the Spine window does to a segment's spine, without the window: making a spline the
// spine, clearing it, keying a spine point by typed values and by the Translate, Scale and
// Rotate drags, its single-level undo, and the frame commands over every spine point.
#pragma once

#include <cstdint>

#include "editors/spine.h"
#include "skeletal/pose_tools.h"  // ChannelFrameUndo

class Figure;

// Spine channels: X/Y/Z-Translate 0-2, X/Y/Z-Scale 3-5 (percent), X/Y/Z-Rotate 6-8 (degrees).
enum SpineChannel : short {
    kSpineTranslateX = 0,
    kSpineScaleX = 3,
    kSpineRotateX = 6,
};

// Makes the spline of the selected posed point the segment's spine, evaluated at frame.
// Nothing selected: message 51. A segment that has a spine asks message 268 first (No keeps
// it; Yes lets its keys go). Message 124 when the spine cannot be built. 1 when a new spine
// was made.
int DefineSpine(SegmentMotion* motion, ControlPoint* selected, float frame);
// The rest spline whose points are twins of the posed spline holding cp (same places in
// the rest and posed lists); null when cp is on neither.
SplineNode* RestSplineOfPoint(SegmentMotion* motion, const ControlPoint* cp);

// Stores number as the first-point number of the segment's entry under the action (its
// record's: MotionKeysRecord; -1: the entry names no spine spline, so a segment bound to it
// gets no spine).
void SetSpineFirstPointNumber(const Segment* segment, std::int32_t number, Action* action);
// Spine "Clear": the keys of every spine point go, the spine points and links go, the
// segment has no spine spline and its cache entry names none.
void ClearSpine(SegmentMotion* motion, Action* action);

// Moves every spine key after frame by count frames (Insert Frames > 0, Delete Frames < 0).
void ShiftSpineKeys(SegmentMotion* motion, int frame, int count);
// Removes every spine point's keys at frame.
void DeleteSpineKeysAtFrame(SegmentMotion* motion, int frame);

// The nine channel values of a spine point at frame (defaults where it has no keys).
void GetSpinePointValues(const SpinePoint* point, float frame, float values[kSpineChannelCount]);
// The spine point a posed point is bent by, or null.
SpinePoint* SpinePointOf(const ControlPoint* posed);

// One drag of the Translate, Scale or Rotate tool on a spine point: the values at the
// button-down and where the mouse was.
struct SpineDrag {
    SpinePoint* point = nullptr;
    float values[kSpineChannelCount] = {};
    int x = 0, y = 0;
    int yRotateX = 0, zRotateX = 0;  // where the horizontal turns are measured from
};
void BeginSpineDrag(SpineDrag* drag, SpinePoint* point, float frame, int x, int y);
// A view-plane offset in model units (dx right, dy up) as a model direction: through the
// inverse of the view's turn; with depth set the vertical motion goes into the view's depth.
Vec3 SpineDragOffset(const Transform& view, float dx, float dy, bool depth);
// Translate: the drag-start translation plus offset on every enabled move axis.
int DragSpineTranslate(SpineDrag* drag, const Vec3& offset, std::uint32_t axes, SegmentMotion* motion,
                       float frame, Action* action);
// Scale: 0.01 per pixel of horizontal motion on every enabled scale axis (X, Z, Y).
int DragSpineScale(SpineDrag* drag, int x, std::uint32_t axes, SegmentMotion* motion, float frame,
                   Action* action);
// Rotate, half a degree per pixel: vertical motion turns X; horizontal motion turns Y (Y on
// and a modifier held, or Z off) or else Z; the axis not turned starts again from here.
int DragSpineRotate(SpineDrag* drag, int x, int y, bool modifier, std::uint32_t axes, SegmentMotion* motion,
                    float frame, Action* action);

// Single-level undo of one spine point's channels at a frame.
struct SpineUndo {
    SpinePoint* point = nullptr;
    float frame = 1;
    ChannelFrameUndo channels;
};
void SaveSpineUndo(SpineUndo* undo, SpinePoint* point, float frame);
// 1 when something was put back; the record is emptied.
int RestoreSpineUndo(SpineUndo* undo);

// Starting a new action for a figure: the spine keys of every segment of the figure and its
// attached figures are released, their spine points and links go, and their motion data.
void FreeFigureSpineData(Figure* figure);
// Every segment's spine entry under the action names no spine spline (first point -1).
void VisitFigureSpineEntries(Figure* figure, Action* action);
