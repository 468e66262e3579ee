// The rigid-body simulation of figures with dynamics: every top-level figure whose block
// has frame ranges is moved as a rigid body (gravity, drag, bounces off the ground at
// y = 0 and off other figures, spin) over its ranges, frame by frame in sub-steps of a
// fourth-order Runge-Kutta step, and its motion is keyed into its block's motion set.
// The scene itself (figures posed on their paths and actions, their surfaces, where the
// surfaces meet) comes from a DynamicsWorld, so the simulation runs against the
// renderer's posed scene in the program and against plain boxes in the tests.
#pragma once

#include <vector>

#include "choreography/dynamics.h"

// The Direction settings the simulation uses.
struct DynamicsSettings {
    float gravity = 100.0f;   // GravityStrength: bodies fall at 32 x this, in units per second^2
    float viscosity = 0.1f;   // drag force per unit of velocity
    float reduce = 5.0f;      // key reduction tolerance; 0 keeps one key per frame
    int timeSamples = 4;      // sub-steps per frame
    float frameRate = 30.0f;  // frames per second of the scene
};
// The scene's settings: its own frame rate, its viscosity as kept (x 1e8) brought back.
DynamicsSettings DynamicsSettingsOf(const Choreography& c);

// A top-level figure as posed at a frame: its placement (rotation and translation, no
// scale) and points of its surface in world space.
struct BodyShape {
    Transform placement;
    std::vector<Vec3> points;
};

// Where the run has a top-level figure that it moves: the figure's placement now.
struct FigurePlacement {
    FigureNode* figure = nullptr;
    Transform placement;  // rotation and translation
};

// Where a figure's surface meets another figure's.
struct SurfaceContact {
    FigureNode* other = nullptr;  // the top-level figure met
    Vec3 point;                   // on the contact
    Vec3 direction;               // unit: the asking figure leaves the other along it
    float depth = 0;              // how far it has to go along it to touch no more
};

class DynamicsWorld {
public:
    virtual ~DynamicsWorld() = default;
    // Poses the scene's figures at the frame; 0, or the code that stops the run.
    virtual int PoseAt(float frame) = 0;
    // The shape of a top-level figure at the frame last posed; false when it has none.
    virtual bool ShapeOf(FigureNode* figure, BodyShape* shape) = 0;
    // The contacts of a top-level figure's surfaces with those of the other figures: the
    // figures of `moved` stand where the run has them, the others where the frame last
    // posed put them. `centre` is the asking body's centre: every direction points from
    // the other surface to its side. False when the world has no surfaces to offer: the
    // run then meets the boxes of the figures' shapes.
    virtual bool SurfaceContacts(FigureNode* /*figure*/, const std::vector<FigurePlacement>& /*moved*/,
                                 const Vec3& /*centre*/, std::vector<SurfaceContact>* /*contacts*/) {
        return false;
    }
    // True once the user asked the run to stop (Escape).
    virtual bool StopRequested() = 0;
    // After each simulated frame (the views may show it).
    virtual void FrameDone(float) {}
};

// What the last run did, for the status line and the tests.
struct DynamicsReport {
    int framesSimulated = 0;
    float lastFrame = 0;     // the last frame the run was to reach
    float reachedFrame = 0;  // the last frame keyed
};

// Simulates every figure with frame ranges from frame 2 to the last frame of their
// ranges. 0 when it reached the end; 110 when the user stopped it (the keys made so far
// stay, reduced like the others); a posing code of the world. Figures without a block
// are never given one: what they are for the run lives in the run.
int RunDynamics(Choreography* c, DynamicsWorld* world, DynamicsReport* report = nullptr);

// One body of the simulation, exposed for the tests that watch a run frame by frame.
struct DynamicsBodyState {
    Vec3 centre;    // centre of mass
    Vec3 velocity;  // of the centre
    Vec3 angularVelocity;
    bool active = false;
};
// Called after each frame step with the states of the top-level figures in list order.
using DynamicsObserver = void (*)(void* context, float frame, const std::vector<DynamicsBodyState>& bodies);
void SetDynamicsObserver(DynamicsObserver observer, void* context);
