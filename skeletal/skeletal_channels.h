// Skeletal channels: the ten channels that pose one segment of a figure in an action
// (translate, scale in percent, bone direction of length 100, roll in degrees), their
// channel type record, and keying them.
#pragma once

#include "foundation/math/vec3.h"
#include "model/channel/channel_type.h"
#include "foundation/util/text_string.h"

class Figure;
class Segment;
struct Action;
struct ChannelSet;

constexpr int kSkeletalChannelCount = 10;
constexpr int kSkeletalSetKind = 16;  // direction form

enum SkeletalChannel {
    SKEL_X_TRANSLATE = 0,
    SKEL_Y_TRANSLATE,
    SKEL_Z_TRANSLATE,
    SKEL_X_SCALE,
    SKEL_Y_SCALE,
    SKEL_Z_SCALE,
    SKEL_X_ORIENT,
    SKEL_Y_ORIENT,
    SKEL_Z_ORIENT,
    SKEL_ROLL
};

// The values of the ten channels while they have no keys: at rest, pointing along -Y.
const float* GetSkeletalDefaults();

// The "Skeletal" type, built on the first call. Its walk works over a Figure, and its
// sets are created in the action set by SetSkeletalEditAction.
ChannelType* GetSkeletalChannelType();
void SetSkeletalEditAction(Action* action);

// (-sin lat sin lon, -cos lat, -sin lat cos lon) x 100, angles in degrees.
Vec3 DirectionFromAngles(float latitude, float longitude);

// The segment's skeletal set in the action, linking the segment and creating the set when
// missing; null when memory runs out.
ChannelSet* GetSegmentSkeletalSet(Segment* segment, Action* action);

// Keys channel (0..9) of the segment's skeletal set at frame. A channel starting after
// frame 1 first gets a frame-1 key with restValue. 1, or 0 when memory runs out (no key
// is set then).
int SetSkeletalChannelKey(int channel, Segment* segment, float frame, float value, float restValue,
                          Action* action);
// Keys X/Y/Z-Orient from the direction of (latitude, longitude), with the direction of
// restAngles (latitude, longitude) as rest values; stops at the first failure with 0.
int SetSegmentOrientKeys(Segment* segment, float frame, float longitude, float latitude, const float restAngles[2],
                         Action* action);
