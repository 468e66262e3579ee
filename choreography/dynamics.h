// Rigid-body dynamics of figures: a figure's DynamicsBlock (its mass, bounce, starting
// motion, what it collides with and the frame ranges over which it is simulated), the
// rules by which ranges are added and edited, the texts the Dynamics dialog shows, and
// where the simulated motion takes over from the figure's path.
#pragma once

#include <string>

#include "choreography/choreography.h"
#include "foundation/math/transform.h"

// A range that starts on the first collision and one that lasts to the end of the scene.
constexpr float kRangeOnImpact = -1e10f;
constexpr float kRangeInfinite = 1e10f;

// Motion channels of a block: position, rotation axis x 100, rotation angle in degrees.
enum : short { kMotionX = 0, kMotionY, kMotionZ, kMotionAxisX, kMotionAxisY, kMotionAxisZ, kMotionAngle };
constexpr int kMotionChannels = 7;
constexpr std::uint8_t kKindDynamics = 17;

// DynamicsBlock flags.
enum : std::int32_t {
    kDynamicsPathVelocity = 0x01,    // starts with the velocity of its path
    kDynamicsImpactVelocity = 0x02,  // starts with the velocity of what hits it
    kDynamicsHoldPosition = 0x04,    // keeps its last position to the end of the scene
};
// Collide-with modes.
enum : std::int32_t { kCollideAll = 0, kCollideDynamic = 1, kCollideNonDynamic = 2, kCollideListed = 3 };

// One contact of a body: where the two touch, the direction that separates this body from
// the other (unit), how deep they overlap, and the other body (null: the ground or an
// object that is not simulated).
struct ContactRecord {
    DynamicsBlock* self = nullptr;
    DynamicsBlock* other = nullptr;
    Vec3 point;
    Vec3 direction;
    float depth = 0;
    int otherBody = -1;  // the simulation's index of the other body, -1 for none
};

// A new block for the figure (mode 0, flags 0x01, spin 100, no ranges) in its dynamics
// slot, which must be empty; null when memory runs out (the figure keeps none).
DynamicsBlock* CreateDynamics(FigureNode* figure);
// Frees the figure's block and clears its slot.
void RemoveDynamics(FigureNode* figure);

// Mass 0 (or less, or not a number) makes the body immovable: its inverse mass is 0.
void SetDynamicsMass(DynamicsBlock* block, float mass);
float GetDynamicsMass(const DynamicsBlock* block);

// Adds a range after range `after` (-1: before every range): the first range of a block is
// 1 to Infinite; a later one starts a frame after the previous end and ends a frame before
// the next start (Infinite when none follows). An Infinite previous range is first cut
// back to the scene length, so that the two never overlap. The index of the new range, or
// -1 when there is no room between its neighbours.
int AddFrameRange(DynamicsBlock* block, int after, float length);
// Removes range `index`. Without ranges a block keeps no simulated motion either.
void DeleteFrameRange(DynamicsBlock* block, int index);
// A typed start or end held inside its neighbours: start at most end - 1 and at least the
// previous end + 1; end at least start + 1 and at most the next start - 1. The Impact and
// Infinite marks are kept as they are.
float ClampRangeStart(const DynamicsBlock* block, int index, float start);
float ClampRangeEnd(const DynamicsBlock* block, int index, float end);

// "Impact" for a start on first collision (any negative value), "End (<length>)" for an
// Infinite end, else the number.
std::string FormatDynamicsTime(float value, float length);

// True when the block's simulated motion places the figure at the frame: inside a range
// after its start (a range on first collision starts where its keys start).
bool DynamicsActiveAt(const DynamicsBlock* block, float frame);
// The last frame of the block's ranges, Infinite counting as the scene length; 0 for none.
float DynamicsLastFrame(const DynamicsBlock* block, float length);

// The figure's placement from its motion keys at the frame: translation from channels 0-2,
// rotation about the axis of channels 3-5 by channel 6 degrees. False (out untouched) when
// the motion does not place the figure at that frame.
bool DynamicsPlacement(const DynamicsBlock* block, float frame, Transform* out);

// A new motion set named after the figure (seven channels, kind 17, all defaults 0).
ChannelSet* NewMotionSet(const String& name);
// The defaults of motion channels: all 0.
const float* GetDefaultMotionChannels();

// The motion a figure's path and channels give it at the frame: its velocity (units per
// second) and its spin (radians per second about the vector's direction), from the frame
// before (the next frame at frame 1). False for a figure without channels.
bool PathMotionAt(const Choreography* c, const FigureNode* figure, float frame, Vec3* velocity, Vec3* spin);

// Removes a figure about to be freed from every block's listed characters.
void ForgetListedCharacter(FigureNode* root, const FigureNode* gone);

// True when a figure of the scene (attached ones too) has a block with frame ranges.
bool ChoreographyHasDynamics(const Choreography* c);
// The scene changed: it has something to save, and the simulated motion of a scene with
// dynamics is out of date.
void MarkChoreographyChanged(Choreography* c);
