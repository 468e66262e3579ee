// Muscle edits turned into keys: what the Muscle window does to the posed copy of a segment
// (points moved, rotated or scaled; tangents bent) becomes translate and bias keys of the
// action at a frame, and frames of the muscle keys are found for the frame buttons.
#pragma once

#include <cstdint>
#include <vector>

#include "editors/muscle_keys.h"
#include "foundation/math/transform.h"
#include "model/spline/selection.h"

// Keys, for every selection entry (its point in the model, its partner in the posed copy),
// the offset posed - model of the entry on each move axis that axisLocks allows (0x01 X, 0x02
// Y, 0x04 Z), on the head of the entry's attach chain, at frame. 1, or 0 when a key could not
// be set (the keys set before it stay).
int KeySelectedTranslations(SegmentMotion* motion, const SelectionNode* selection, std::uint32_t axisLocks,
                            float frame, Action* action);

// The tangent settings a bias edit changes.
enum class BiasSetting { kAlpha = 0, kGamma = 1, kMagnitude = 2 };
// The bias channel (0-5) of a setting: the In side's when asked or when the point is smooth
// (a smooth point's Out side follows its In side).
short BiasChannelOf(BiasSetting setting, const ControlPoint* point, bool inSide);
// The value a setting has on the posed point against the model point: alpha and gamma the
// difference in degrees, magnitude the ratio.
float BiasValueOf(BiasSetting setting, const ControlPoint* model, const ControlPoint* posed, bool inSide);
// Keys bias channel `channel` of every selection entry at frame: alpha and gamma (channels
// 0, 1, 3, 4) held within -180..180 degrees with rest 0; magnitudes (2, 5) a ratio of at least
// 0.05, keyed in percent with rest 100. 1, or 0 when a key could not be set.
int KeySelectedBias(SegmentMotion* motion, const SelectionNode* selection, short channel, float value, float frame,
                    Action* action);

// The nearest frame before (after) `frame` holding a key of any muscle entry of the segment,
// or 0 when there is none.
int PrevMuscleKeyFrame(const SegmentMotion* motion, float frame);
int NextMuscleKeyFrame(const SegmentMotion* motion, float frame);

// Removes the keys at frame from the bias and translate sets of every entry whose point is
// in the selection (an entry of a selected attached point is the head's: both are taken).
void DeleteMuscleKeysAtFrame(SegmentMotion* motion, int frame, const SelectionNode* selection);
// Moves every muscle key of the segment after frame by count frames (Insert Frames, count
// > 0; Delete Frames, count < 0: keys that land on or before frame go).
void ShiftMuscleKeys(SegmentMotion* motion, int frame, int count);

// The posed positions of the selection, one per entry, for a drag to start from again.
std::vector<Vec3> SavePosedPositions(const SelectionNode* selection);
void RestorePosedPositions(SelectionNode* selection, const std::vector<Vec3>& saved);
// Turns the posed selection about the pivot by the angles (x, y, z in degrees) as
// Rx(x) Rz(z) Ry(y), so the Y turn acts first; with the view transforms given the turn is
// made about the view's axes. Each place turns once (an entry whose place holds a selected
// point further along its attach links follows that one) and all its points take the new
// position; the posed curves are brought up to date. The model is not touched.
void RotatePosedSelection(SelectionNode* selection, const Vec3& pivot, const Vec3& angles, const Transform* toView,
                          const Transform* fromView);
// Scales the posed selection about the pivot by the factors, the same way.
void ScalePosedSelection(SelectionNode* selection, const Vec3& pivot, const Vec3& factors, const Transform* toView,
                         const Transform* fromView);
