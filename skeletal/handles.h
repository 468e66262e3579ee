// The handle network of a posed figure: one handle per bone end, one link per segment,
// chains of links that continue straight down the tree, and the solver settings. Forward
// kinematics places the handles; inverse kinematics moves them.
#pragma once

#include <cstdint>

#include "foundation/math/vec3.h"

class Segment;
struct CaptureGoal;
struct HandleLink;

// Handle flags.
enum : std::uint16_t {
    HANDLE_CURRENT = 0x02,
    HANDLE_CHAIN_TOP = 0x04,  // pivot of a chain: never moved by the solver
    HANDLE_LOCKED = 0x08,
    HANDLE_KEEP_SELECTED = 0x10,
    HANDLE_HELD = 0x20,
    HANDLE_ANCHORED = 0x40
};
constexpr std::uint16_t kHandleFixedMask = HANDLE_CHAIN_TOP | HANDLE_HELD | HANDLE_ANCHORED;

// Link flags.
enum : std::uint16_t {
    LINK_NEGATE = 0x10,          // bone direction negated when angles are derived
    LINK_CHAIN_END = 0x20,       // the child starts a chain of its own
    LINK_ANCHORED_BELOW = 0x40,  // an anchored handle lies below before a locked one
    LINK_FROM_SENSORS = 0x80,
    LINK_RIGID = 0x100
};

struct Handle {
    Vec3 spare;  // where the handle was last drawn
    Vec3 position;
    Vec3 velocity;
    Vec3 force;  // also the acceleration: the mass is not applied
    float mass = 1.0f;
    std::uint16_t flags = 0;
    Segment* chainTop = nullptr;
    HandleLink* link = nullptr;
    Handle* next = nullptr;
};

inline bool HandleIsFree(const Handle* h) { return (h->flags & kHandleFixedMask) == 0; }

struct HandleLink {
    float stiffness = 10.0f;
    float damping = 10.0f;
    float restLength = 0;
    Handle* start = nullptr;
    Handle* end = nullptr;
    std::uint16_t flags = 0;
    Segment* segment = nullptr;
    Segment* parent = nullptr;
    HandleLink* nextInChain = nullptr;
    HandleLink* next = nullptr;
    CaptureGoal* captureGoal = nullptr;  // what a motion capture wants of the segment (pool A), or null
};

// The solver settings and the network of one edited figure.
struct IKState {
    IKState();
    ~IKState();
    IKState(const IKState&) = delete;
    IKState& operator=(const IKState&) = delete;

    std::uint32_t dragging = 0;
    float handleMass = 1.0f;
    float linkStiffness = 10.0f;
    float linkDamping = 10.0f;
    float step = 0.03f;
    float drag = 1.2f;
    float time = 0;
    Handle* current = nullptr;
    Handle* handles = nullptr;
    Handle target;  // the mouse target
    HandleLink* links = nullptr;
    HandleLink dragLink;  // spring from the target to the grabbed handle (end null: none)
    // Work arrays: y, dydx, error (6n); J, J' (m x 3n); C, C', lambda, accumulator (m);
    // handle velocities and forces (3n).
    float* y = nullptr;
    float* dydx = nullptr;
    float* error = nullptr;
    float* jacobian = nullptr;
    float* jacobianRate = nullptr;
    float* constraint = nullptr;
    float* constraintRate = nullptr;
    float* lambda = nullptr;
    float* accumulator = nullptr;
    float* qVelocity = nullptr;
    float* qForce = nullptr;
    std::int16_t handleCount = 0;
    std::int16_t constraintCount = 0;
    std::int16_t allocatedHandles = 0;
    std::int16_t allocatedConstraints = 0;
};

// Resets the settings to their initial values (the network is left alone).
void InitIKSettings(IKState* state);

// List upkeep: new records go to the front of their list; null when memory runs out.
Handle* NewHandle(IKState* state);
HandleLink* NewHandleLink(IKState* state);
void RemoveHandle(IKState* state, Handle* handle);
void FreeHandles(IKState* state);
// Frees the links with their capture goals.
void FreeHandleLinks(IKState* state);
void FreeIKArrays(IKState* state);
// The three above; the segments' links are cleared by the caller.
void FreeHandleNetwork(IKState* state);
