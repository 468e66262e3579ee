// Values of channels at frames, and the tangents of channel keys.
#pragma once

#include <cstdint>

#include "foundation/math/vec3.h"
#include "model/channel/channel_set.h"

// Value of channel index at frame: 0 for an index out of range, the default while the
// channel has no keys, else EvaluateChannel.
float GetChannelValue(ChannelSet* set, short index, float frame);
// The same; *keyed is 1 when the channel has keys, else 0.
float GetChannelValueKeyed(ChannelSet* set, short index, float frame, std::int32_t* keyed);
// Value of a channel with at least one key at frame (counted from 1); moves the cursor to
// the key that begins the segment evaluated, so frames in order cost constant time each.
float EvaluateChannel(Channel* channel, float frame);

// The unshaped tangents of a key: a smooth inner key shares the chord from its next key
// back to its previous key by frame distance; other keys take half chords.
void ComputeKeyBaseTangents(const ControlPoint* key, Vec3* in, Vec3* out);
// Base tangents shaped by the key's alpha, gamma and magnitude.
void UpdateKeyTangents(ControlPoint* key);
