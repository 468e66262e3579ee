// Muscle keys: per action and segment, a list of entries, one per animated control point,
// each with a "Bias" set (six tangent settings) and, for the head of an attach chain, a
// "MUSCLE" set (three translate offsets). A program-wide registry shares loaded keys
// between segments of the same name under the same record of an action: the action's own file
// for the figure that plays it, each attached figure's copy's keys file for the copy's
// segments (MotionKeysRecord), so two figures loading one action share each copy's keys with
// the same copy, and no copy shares another's or its holder's.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "editors/motion_records.h"
#include "foundation/util/text_string.h"

struct ChannelSet;
struct ControlPoint;
struct Action;

enum : std::uint8_t {
    MUSCLE_BIAS_ONLY = 2,      // bias channels only (a point attached to another)
    MUSCLE_BIAS_TRANSLATE = 3  // bias and translate channels
};

constexpr std::uint8_t kBiasSetKind = 6;
constexpr std::uint8_t kMuscleSetKind = 7;
constexpr short kBiasChannelCount = 6;
constexpr short kTranslateChannelCount = 3;

struct MuscleEntry {
    std::uint8_t kind = 0;
    MuscleEntry* next = nullptr;
    std::int32_t number = 0;  // control-point number the entry drives
    ChannelSet* bias = nullptr;
    ChannelSet* translate = nullptr;  // kind 3 only
};

struct MuscleSegmentKeys {
    MuscleSegmentKeys* next = nullptr;
    String segmentName;
    MuscleEntry* entries = nullptr;
    int users = 0;         // links pointing here
    bool removed = false;  // out of the registry; freed when the last link lets go
};

struct MuscleActionKeys {
    MuscleActionKeys* next = nullptr;
    String actionName;  // the record: the action's own file, or a copy's keys file
    String actionFile;  // the action's own file, that of a copy's keys file too
    MuscleSegmentKeys* segments = nullptr;
};

struct MuscleLink {
    MuscleSegmentKeys* keys = nullptr;  // entries live in keys->entries (in the registry)
    Action* action = nullptr;
    MuscleLink* next = nullptr;
};

// Per-channel values of new sets: Bias 0, 0, 100, 0, 0, 100; MUSCLE 0, 0, 0.
const float* GetBiasDefaults();
const float* GetMuscleDefaults();

MuscleActionKeys* GetMuscleRegistry();
// The registry node of that record (any spelling of its path), or null.
MuscleActionKeys* FindMuscleActionKeys(const String& actionName);

// Links the segment to its keys under the action: the registry node of the segment's record
// (made when missing, with an ActionLink for the action when none exists) and, in it, the
// segment's keys (reused when they exist, else appended). A segment holds the keys of one
// action at a time: the link replaces one to another action's keys. Null when memory runs out.
MuscleLink* AttachMuscleKeys(SegmentMotion* motion, Action* action);

// For the muscle file reader: links the segment to the keys already registered for its
// name under its record of the action (null when none), or registers keys read aside and
// links them; either replaces the link the segment held, as above.
MuscleLink* ShareMuscleKeys(SegmentMotion* motion, Action* action);
MuscleLink* AdoptMuscleKeys(SegmentMotion* motion, Action* action, MuscleSegmentKeys* keys);

// Keys channel 0-5 of the point's bias set (channel 0-2 of its translate set) at frame,
// among the keys of the action (the segment is linked to them first when it held another
// action's). A key after frame 1 on a channel without a frame-1 key first keys frame 1 with
// restValue. 1, or 0 when memory runs out or the channel is out of range.
int SetBiasKey(SegmentMotion* motion, short channel, ControlPoint* point, float value, float frame,
               float restValue, Action* action);
int SetTranslateKey(SegmentMotion* motion, short channel, ControlPoint* point, float value, float frame,
                    float restValue, Action* action);

// The entry of that number in the segment's first link, or null.
MuscleEntry* FindMuscleEntry(SegmentMotion* motion, std::int32_t number);

// Moves and reshapes the posed copy's points from the base model by the keys at frame
// (frame 0: the segment's frame for posing at 0). Tangents are left to UpdateSplines.
void ApplyMuscleKeys(SegmentMotion* motion, float frame);

// Latest key frame of the entries of the first link; at least 1.
std::int16_t GetMuscleKeysLastFrame(const SegmentMotion* motion);

// Releases each entry's sets (type 2 only) and the entries; clears the head.
void FreeMuscleChannels(MuscleEntry** head);
// Takes the keys of segments of that name out of every registry node of that action file
// (its own record's and its copies'). Links still pointing at them keep them until they let go.
void RemoveMuscleSegmentKeys(const String& actionName, const char* segmentName);
// The keys the registry holds under `record` (an action's file, or a copy's keys file) for
// segments of the first names of `renames` are those of the second names from now on, all at
// once; true when any were. Nothing changes when memory was refused to a name.
bool RenameMuscleSegmentKeys(const String& record, const std::vector<std::pair<String, String>>& renames);
// Takes every segment's keys of that action (its copies' too) out of the registry (its file
// was replaced: the next segment to hold the action reads them again); links keep theirs as
// above.
void RemoveMuscleActionKeys(const String& actionName);
// Empties the registry (keys still linked are freed when their last link lets go).
void FreeMuscleDefinitions();
// Drops the segment's links.
void FreeMuscleData(SegmentMotion* motion);
