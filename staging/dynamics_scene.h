// The dynamics run against the scene as the renderer poses it: each figure's surface is
// the world-space patches of its posed segments (a primitive's box stands for it), and
// where two figures meet is asked of the render scene: each segment of the asking figure,
// moved to where the run has it, against the patches of the others (a region query).
#pragma once

#include <memory>
#include <vector>

#include "choreography/dynamics_simulation.h"
#include "render/region_query.h"
#include "staging/posed_scene.h"

class PosedSceneWorld : public DynamicsWorld {
public:
    explicit PosedSceneWorld(Choreography* c);
    ~PosedSceneWorld() override;
    int PoseAt(float frame) override;
    bool ShapeOf(FigureNode* figure, BodyShape* shape) override;
    bool SurfaceContacts(FigureNode* figure, const std::vector<FigurePlacement>& moved, const Vec3& centre,
                         std::vector<SurfaceContact>* contacts) override;
    bool StopRequested() override;
    // "Dynamics: Frame f of n" in the status line, n from the run's report when given.
    void FrameDone(float frame) override;
    void ReportTo(const DynamicsReport* report) { report_ = report; }
    // With false the run meets the boxes of the figures' shapes instead of their surfaces
    // (the cost and the fault the region query takes away, shown side by side).
    void UseSurfaces(bool use) { surfaces_ = use; }

    PosedScene& Scene() { return scene_; }

private:
    struct Body;
    Body* BodyOf(const FigureNode* figure);
    Body* BodyOfScene(const SceneFigure* figure);

    Choreography* c_;
    PosedScene scene_;
    float frame_ = 1;
    const DynamicsReport* report_ = nullptr;
    bool surfaces_ = true;
    // The top-level figures as the frame last posed them.
    std::vector<std::unique_ptr<Body>> bodies_;
};

// Runs the dynamics of the choreography over its own posed scene, under the busy cursor;
// the run's code (0, 110 stopped, or a posing code).
int RunSceneDynamics(Choreography* c, DynamicsReport* report = nullptr);

// The simulation as the user starts it (the Dynamics dialog's Simulate, the Y key, Yes to
// the question before a save): the scene is changed, its dynamics are up to date when the
// run went to its end, and a run stopped with Escape says at which frame in the status
// line. The run's code.
int SimulateSceneDynamics(Choreography* c);

// Before the scene is saved: when its dynamics are out of date, asks "Dynamics for this
// Chor are not Up to Date, Do You Want To Run Simulation?": Yes simulates first, No saves
// the keys as they are. 0 when the user cancelled the save, else 1.
int OfferDynamicsBeforeSave(Choreography* c);
