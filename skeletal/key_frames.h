// Key-frame commands of the action windows: deleting the keys at a frame, moving the keys
// after a frame (inserting or deleting frames) and collapsing channels to one key, on one
// channel set or over a segment tree. (Thinning captured keys is the action's:
// ReduceCapturedChannels.)
#pragma once

#include "model/spline/control_point.h"  // SplineFreeFn

class Segment;
struct ChannelSet;

// Removes the keys at frame (1-based, key x truncated) from every channel. At frame 1 the
// first key goes when it is the channel's only key, else it takes the channel's default
// value; a channel whose first key lies after frame 1 is left alone.
void DeleteKeyAtFrame(ChannelSet* set, int frame, SplineFreeFn free);
// The same for channel c alone.
void DeleteChannelKeyAtFrame(ChannelSet* set, int c, int frame, SplineFreeFn free);
// The same on the skeletal set of every segment of the tree below and including first
// (children through the attached root when set), with first's siblings unless onlyThis.
void DeleteKeyAtFrameTree(Segment* first, int frame, SplineFreeFn free, bool onlyThis);

// Adds offset frames to every key after frame: a positive offset inserts frames, a negative
// one deletes them. A key that lands on or before frame is removed when the channel has a
// key at or before frame; else the first of them stays, at frame itself, holding the frames
// up to it as the channel's first key held them. No key goes before frame 1.
void ShiftKeys(ChannelSet* set, int frame, int offset, SplineFreeFn free);
void ShiftKeysTree(Segment* first, int frame, int offset, SplineFreeFn free, bool onlyThis);

// Every channel with keys keeps its first key, holding the value of its last.
void CollapseKeys(ChannelSet* set, SplineFreeFn free);
void CollapseKeysTree(Segment* first, SplineFreeFn free);
