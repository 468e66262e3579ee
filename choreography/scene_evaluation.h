// The scene at a frame: path geometry (lengths, points at distances, the fraction of a
// path reached), figures' scripts (the entry in force on each track and its action frame),
// figures' placement on their paths, the lights, fixed frames turned into Ease keys, and
// the stretching of a scene's timing.
#pragma once

#include "choreography/choreography.h"
#include "foundation/math/transform.h"

#include <string>

// --- Path geometry -----------------------------------------------------------------------

// Length of the segment from cp to its next point: 30 chords over 31 samples.
float GetSegmentArcLength(const ControlPoint* cp);
// Sum of the segment lengths up to the one that leaves the loop-end point; 1.0 for one point.
float GetPathLength(const ControlPoint* first);
// Point and direction at a distance along the spline; past the end, the last point reached
// and its in tangent. Returns the length walked.
float GetPathPointAtDistance(const ControlPoint* first, float distance, Vec3* position, Vec3* direction);
// Fraction of its path an object has reached at a frame: Ease x 0.01 when Ease has keys,
// else (frame - 1) / (length - 1) capped at 1 (0 for a scene of one frame).
float GetPathFractionAtFrame(ChannelSet* set, float frame, int length);
// Position and direction of a set's object at a frame. Returns the distance along the path;
// -1 with the origin and direction (0, 0, -1) for no path or a one-point path; 0 for a set
// that is not of type 2.
float EvaluatePathAt(Vec3* position, Vec3* direction, float frame, int length, ChannelSet* set);

// --- Scripts -----------------------------------------------------------------------------

// The entry of a track in force at frame; *remaining gets the frame within it. The last
// entry stays in force after its end.
ScriptEntry* EntryInForce(ScriptEntry* track, float frame, float* remaining);
// The action frame an entry shows at a frame within it (stride entries aside).
float EntryActionFrame(const ScriptEntry* entry, float remaining);

// Called for each track's entry that comes into force and must be loaded.
using ActionLoader = void (*)(void* context, FigureNode* figure, ScriptEntry* entry);

// Brings a figure's script to a frame: finds each track's entry in force, loads through
// loader (when given) the entries of every track when any track's entry changed, and
// computes every entry's action frame. True when the script changed.
bool ApplyScriptAtFrame(FigureNode* figure, float frame, ActionLoader loader, void* context);

// Position over all tracks (first track first); -1 when absent.
int GetScriptEntryIndex(const ScriptEntry* script, const ScriptEntry* entry);
// The entry at that position; the first entry past the end; null for an empty script.
ScriptEntry* GetScriptEntryByIndex(ScriptEntry* script, int index);

// --- Figures and lights --------------------------------------------------------------

// Placement of a top-level figure at a frame: parent x (its position on its path, headed by
// its tracking mode: Normal along the way it travels, Track-A-Target toward its target or
// the camera target, No-Tracking and Bend-Along-Path not turned) x its own Swivel, Tilt and
// Roll; the scale from its scale channels. A figure bent along its path (shown in a visible
// draw mode, or rendered) leaves the parent out. With `useDynamics`, a figure whose dynamics
// have simulated keys is placed by them (translation, and a turn about an axis).
void ComputeFigurePlacement(const Transform& parent, const Choreography* c, const FigureNode* figure, float frame,
                            Transform* out, Vec3* scale, bool rendering = false, bool useDynamics = true);
inline void ComputeFigurePlacement(const Choreography* c, const FigureNode* figure, float frame, Transform* out,
                                   Vec3* scale) {
    ComputeFigurePlacement(Transform(), c, figure, frame, out, scale);
}

// The action frame of a stride entry: the part of a stride the figure has walked since the
// entry began (the distance along its path over stride x strideScale), as a frame between
// the entry's start and end. `local` is the frame within the entry after its wait; past the
// entry's length the last phase is held.
float GetStrideActionFrame(const Choreography* c, const FigureNode* figure, const ScriptEntry* entry, float frame,
                           float strideScale, float local);
// Poses every light of the scene at a frame (a light without a target aims at defaultAim).
void EvaluateLights(Choreography* c, float frame, const Vec3& defaultAim);

// --- Bending along the path ---------------------------------------------------------------

// A Bend-Along-Path figure at a frame: its path and where the figure stands on it. The
// figure's own splines are never changed: the bend is applied to posed copies.
struct PathBend {
    const ControlPoint* first = nullptr;
    float length = 0;      // of the path
    Vec3 position;         // the figure's point on its path (its placement's translation)
    float distance = 0;    // how far along the path that point is (0 before the start)
    Vec3 startPoint, startDirection, endPoint, endDirection;  // directions normalised
};
// Whether a figure is bent along its path rather than placed whole: Bend-Along-Path in the
// draw modes that draw its splines (0, Vector, Curved), or whatever its mode when rendered.
bool BendsAlongPath(const FigureNode* figure, bool rendering);
// False (nothing to bend) for a figure of another tracking mode or without a path of two
// points or more.
bool PreparePathBend(const Choreography* c, const FigureNode* figure, float frame, PathBend* bend);
// Takes a world point of the placed figure along the path: its offset from the figure's
// point is measured along the path from there by its z, and its x and y stand across the
// path, turned as the path heads at that distance. Before the start and past the end the
// path is continued straight. The tangents given (world vectors at the point) turn with it.
void BendPointAlongPath(const PathBend& bend, Vec3* point, Vec3* const* tangents, int count);

// --- Fixed frames -------------------------------------------------------------------------

// A node at the end of the list; null when memory runs out.
KeyNode* AppendKeyNode(KeyNode** head, ControlPoint* point, float frame);
void RemoveKeyByFrame(KeyNode** head, float frame);
void RemoveKeyByPoint(KeyNode** head, const ControlPoint* point);
// Removes every node of the point from every list of the scene.
void RemovePointFromKeyLists(Choreography* c, const ControlPoint* point);
// The fixed frames of one control point taken out of the list for editing, as text:
// "10,40" for the frames 10 and 40 (in list order); the list keeps the other points' frames.
std::string FormatKeyList(KeyNode** head, const ControlPoint* point);
// Puts the frames of the text (numbers between blanks and commas) back for the point, at
// the end of the list. A frame some node already fixes shows "Frame Is Already Fixed" and is
// added all the same; a piece that is no frame of 1 or more is left out. 1, or 0 when memory
// runs out (the frames before stay).
int ParseKeyList(KeyNode** head, const std::string& text, ControlPoint* point);
// Gives each node an Ease key on the set: the share of the path before the node's point,
// in percent, at the node's frame. 1, or 0 when a key could not be set.
int ApplyKeysToObject(const KeyNode* list, ChannelSet* set);

// Applies every fixed-frame list of the scene to its object: camera, camera target, each
// light and light target ("LIGHTTARGET" made when missing), each top-level figure and its
// target ("CHARACTER TARGET" made when missing). 1, or 0 when a set or key could not be made.
int AttachPendingChannels(Choreography* c);

// --- Timing -------------------------------------------------------------------------------

// Moves every key but each channel's first of figures, camera, camera target and lights
// from x to (x + 1) x factor - 1, scales every entry's wait, length and hold, and the fixed
// frames other than 1. A factor not above 0 changes nothing (false).
bool StretchChoreography(Choreography* c, float factor);
