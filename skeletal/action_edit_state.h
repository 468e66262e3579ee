// What the action windows (Skeletal, Muscle, Spine) of one action share: the action, the
// frame every one of them shows, the render range and the Enforce Constraints switch; and
// the bone handles of a figure, one network per figure whatever the number of its Skeletal
// windows or actions, freed only when the last window on the figure lets go of it.
#pragma once

#include <cmath>
#include <cstdint>

#include "model/channel/channel_set.h"
#include "skeletal/handles.h"

class Figure;
struct Action;

enum : std::uint32_t { kEnforceConstraints = 0x01 };

// A frame an action can be at, from a typed or read one: 1 to the last frame a key can have;
// what is no number leaves the frame it would replace.
inline float ActionFrame(float f, float replaced) {
    if (std::isnan(f)) return replaced;
    return f < kFirstFrame ? kFirstFrame : f > kLastFrame ? kLastFrame : f;
}

struct ActionEditState {
    float frame = 1.0f;  // never below 1 nor past the last frame
    float renderStart = 1.0f;
    float renderEnd = 1.0f;
    std::uint32_t flags = 0;
    Action* action = nullptr;
    int users = 0;  // windows holding the record

    void SetFrame(float f) { frame = ActionFrame(f, frame); }
};

// The handle network of the figure, built (posed at frame) for the first user; each call
// counts one user. Null when memory ran out.
IKState* AcquireFigureHandles(Figure* figure, float frame);
// The network of the figure, or null when no window holds one.
IKState* FigureHandles(const Figure* figure);
// One user less; the last one frees the network and clears the segments' links.
void ReleaseFigureHandles(Figure* figure);
// Builds the network of a figure holding one again (after its tree changed).
void RebuildFigureHandles(Figure* figure, float frame);
// Builds the network of a figure holding one again where its tree changed since it was built
// (a segment cut, deleted, pasted, read again by a Revert: a link names a segment the posed
// tree of its first root no longer holds, or the tree holds one no link names), posed at
// frame. A link whose segment was destroyed names none from the moment it went.
void FollowFigureTree(Figure* figure, float frame);
