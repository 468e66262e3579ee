#include "staging/dynamics_scene.h"

#include <cstdio>

#include "character/figure.h"
#include "choreography/scene_evaluation.h"
#include "choreography/dynamics.h"
#include "foundation/util/messages.h"
#include "foundation/util/user_seam.h"
#include "model/patch/patch_eval.h"

namespace {
constexpr int kMsgSimulating = 14066;  // "Dynamics: Frame %d of %d"
constexpr int kMsgStopped = 14067;     // "Dynamics Stopped at Frame %d"
constexpr int kMsgNotUpToDate = 580;   // "Dynamics for this Chor are not Up to Date, ..."
}  // namespace

int PosedSceneWorld::PoseAt(float frame) {
    frame_ = frame;
    return scene_.PoseAtFrame(c_, frame);
}

bool PosedSceneWorld::ShapeOf(FigureNode* figure, BodyShape* shape) {
    const Figure* model = scene_.FigureOf(figure);
    if (!model) return false;
    Vec3 scale;
    ComputeFigurePlacement(c_, figure, frame_, &shape->placement, &scale);
    shape->points.clear();
    PatchGrid grid;
    for (const PosedSegment& posed : scene_.Segments()) {
        if (!posed.node || !posed.node->figure || posed.node->figure->model != model) continue;
        if (posed.patches) {
            // Each patch by its 3 x 3 grid: corners, edge middles and its middle.
            for (const Patch& patch : *posed.patches) {
                EvaluatePatchInto(patch, &grid);
                for (const Vec3& p : grid.points) shape->points.push_back(p);
            }
        } else {
            // A primitive: the corners of its box.
            const Vec3& lo = posed.node->boundsMin;
            const Vec3& hi = posed.node->boundsMax;
            if (lo.x > hi.x) continue;
            for (int i = 0; i < 8; ++i)
                shape->points.push_back(Vec3((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z));
        }
    }
    return !shape->points.empty();
}

bool PosedSceneWorld::StopRequested() {
    return Seam().AbortRequested();
}

void PosedSceneWorld::FrameDone(float frame) {
    char text[128];
    std::snprintf(text, sizeof text, ResString(kMsgSimulating).Text(), static_cast<int>(frame),
                  static_cast<int>(report_ ? report_->lastFrame : frame));
    Seam().ProgressText(text);
}

int RunSceneDynamics(Choreography* c, DynamicsReport* report) {
    Seam().SetBusy(true);
    DynamicsReport own;
    if (!report) report = &own;
    int code;
    {
        PosedSceneWorld world(c);
        world.ReportTo(report);
        code = RunDynamics(c, &world, report);
    }
    Seam().SetBusy(false);
    return code;
}

int SimulateSceneDynamics(Choreography* c) {
    DynamicsReport report;
    const int code = RunSceneDynamics(c, &report);
    c->changed = true;
    if (code == 110) {
        char text[128];
        std::snprintf(text, sizeof text, ResString(kMsgStopped).Text(), static_cast<int>(report.reachedFrame));
        Seam().ProgressText(text);
    } else if (code == 0) {
        Seam().ProgressText("");
    }
    return code;
}

int OfferDynamicsBeforeSave(Choreography* c) {
    if (c->dynamicsUpToDate || !ChoreographyHasDynamics(c)) return 1;
    switch (MessageBoxRes(kMsgNotUpToDate, 4)) {
        case 1:
            SimulateSceneDynamics(c);
            return 1;
        case 0: return 1;
        default: return 0;
    }
}
