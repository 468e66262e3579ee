// Spines: one spline of a segment's model chosen as its spine; every point of that spline
// is a joint with nine animated channels (translate, scale, rotate), and every point of the
// posed model follows its nearest joint. Loaded spine keys sit in a program-wide cache by
// record of an action (MotionKeysRecord: the action's own file, or an attached figure's copy's
// keys file for the copy's segments) and segment name, shared by every segment and window of
// that action that keeps its keys by that record.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "editors/motion_records.h"
#include "foundation/math/transform.h"
#include "foundation/math/vec3.h"
#include "foundation/util/text_string.h"

struct Action;
struct ChannelSet;
struct ControlPoint;
struct SplineNode;

constexpr std::uint8_t kSpineSetKind = 14;
constexpr short kSpineChannelCount = 9;

struct SpinePoint {
    ChannelSet** holder = nullptr;  // slot of a cache node; null until bound
    Vec3 rest;                      // spine point position when the chain was built
    Vec3 accumulatedScale{1, 1, 1};
    Transform transform;  // accumulated transform of the last evaluation
    Vec3 translate;
    Vec3 scale{1, 1, 1};  // factors
    Vec3 rotation;        // degrees: X-Rotate, Z-Rotate, Y-Rotate
    SpinePoint* next = nullptr;
};

struct SpineChannelNode {
    SpineChannelNode* next = nullptr;
    ChannelSet* set = nullptr;
};

struct SpineSegmentEntry {
    SpineSegmentEntry* next = nullptr;
    String segmentName;
    std::int32_t firstPointNumber = 0;
    SpineChannelNode* nodes = nullptr;
    int users = 0;         // segments whose spine points are bound here
    bool removed = false;  // out of the cache; freed when the last segment lets go
};

struct SpineActionEntry {
    SpineActionEntry* next = nullptr;
    String actionName;  // the record: the action's own file, or a copy's keys file
    String actionFile;  // the action's own file, that of a copy's keys file too
    SpineSegmentEntry* segments = nullptr;
};

// X/Y/Z-Translate 0, X/Y/Z-Scale 100, X/Y/Z-Rotate 0.
const float* GetSpineDefaults();
SpineActionEntry* GetSpineCache();
// The cache's entry of that record (any spelling of its path), or null.
SpineActionEntry* FindSpineActionEntry(const String& actionName);
// The segment entry of that name (file-name parts equal, ignoring case), or null.
SpineSegmentEntry* FindSpineSegmentEntry(SpineActionEntry* action, const char* segmentName);

// A chain of spine points from the spline starting at first (up to its loop end). 1; 0
// with *head empty when memory runs out.
int BuildSpinePoints(ControlPoint* first, SpinePoint** head);
// Binds every posed point to the spine point nearest its rest twin (first of equals; none
// at 10000 units or more).
void LinkControlPointsToSpine(SplineNode* rest, SplineNode* posed, SpinePoint* chain);
void ClearSpineLinks(SplineNode* list);
SpinePoint* FindNearestSpinePoint(float x, float y, float z, SpinePoint* chain);

void EvaluateSpine(SpinePoint* chain, float frame);
void ApplySpineToControlPoint(ControlPoint* cp);
void ApplySpineToModel(SegmentMotion* motion);

// Makes the spine spline the one holding first; frees any old spine. 1, or 0 when memory
// runs out (the segment then has no spine).
int MakeSpine(SegmentMotion* motion, SplineNode* spline, float frame);

int EnsureSpineEntry(SegmentMotion* motion, Action* action);
int EnsureSpineChannelSet(SpinePoint* point, SegmentMotion* motion, Action* action);
// Keys one channel of a spine point. 1, or 0 when no channel set could be made or the key
// could not be set.
int SetSpineKey(short channel, SpinePoint* point, float frame, float value, SegmentMotion* motion,
                Action* action);

std::int16_t GetSpineKeysLastFrame(const SegmentMotion* motion);
int SpineHasKeys(const SpinePoint* chain);

// Unbinds and frees the segment's spine points (the cache keeps the keys).
void FreeSegmentSpine(SegmentMotion* motion);
void FreeSpineSegmentEntries(SpineSegmentEntry** head);
// The entries of segments of that name leave every record of that action file (its own and its
// copies'); segments bound to one keep it until they let go.
void RemoveSpineSegmentEntry(const String& actionName, const char* segmentName);
// The entries the cache holds under `record` (an action's file, or a copy's keys file) for
// segments of the first names of `renames` are those of the second names from now on, all at
// once; true when any were. Nothing changes when memory was refused to a name.
bool RenameSpineSegmentEntries(const String& record, const std::vector<std::pair<String, String>>& renames);
// Every segment's entry of that action (its copies' too) leaves the cache, as above.
void RemoveSpineActionEntries(const String& actionName);
void FreeSpineDefinitions();

// Builds the segment's spine from an entry (its stored first-point number names the rest
// spline when the segment has no spine yet) and binds the i-th point to the i-th node.
int BindSpineEntry(SegmentMotion* motion, SpineSegmentEntry* entry);
// For the spine file reader: puts an entry read aside for the segment at the head of the
// list of its record of the action.
int AdoptSpineSegmentEntry(const SegmentMotion* motion, Action* action, SpineSegmentEntry* entry);

// The first key frame after frame over the spine's sets; 0 when there is none.
int NextSpineKeyFrame(const SegmentMotion* motion, int frame);
// The last key frame before frame; 32000 when there is none or the segment has no spine.
int PrevSpineKeyFrame(const SegmentMotion* motion, int frame);

// Where a child of `parent` sits on parent's bent spine (in parent's frame): its offset, the
// turn of the spine point it rides on and that point's scale; false when parent has no spine.
bool PlaceOnSpine(const Segment* parent, const Segment* child, Vec3* offset, Transform* turn, Vec3* scale);
