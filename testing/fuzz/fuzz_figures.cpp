/*
 * Supplies one shared figure on disk and the steps that open, pose and close it. The path comes
 * from FixtureFigurePath; what OpenFigure returns, null included, may go through PoseFigure and
 * then CloseFigure, which also empties lists kept program-wide so one input leaves nothing there
 * for the next.
 */
#include "testing/fuzz/fuzz_figures.h"

#include "character/figure.h"
#include "character/figure_file.h"
#include "character/pose.h"
#include "editors/motion_files.h"
#include "editors/muscle_keys.h"
#include "editors/spine.h"
#include "materials/material_list.h"
#include "skeletal/action.h"
#include "skeletal/forward_kinematics.h"
#include "skeletal/handles.h"
#include "testing/fuzz/fuzz_harness.h"

namespace fuzz {

const std::string& FixtureFigurePath() {
    // The lambda runs on the first call alone, so later inputs reuse the copied files.
    static const std::string path = [] {
        const std::string from = Fixture("character/tests/data/figures/");
        CopyFile(from + "walker6.fig", InFolder("Hero/Hero.fig"));
        for (const char* part : {"body.seg", "arm.seg"})
            CopyFile(from + "parts/" + part, InFolder(std::string("Hero/parts/") + part));
        return InFolder("Hero/Hero.fig");
    }();
    return path;
}

Figure* OpenFigure(const std::string& path) { return LoadFigure(String(path.c_str())); }

void PoseFigure(Figure* figure, Action* action) {
    if (!figure) return;
    for (float frame : {0.0f, 1.0f, 2.5f, 30.0f}) {
        PoseFigureAtFrame(nullptr, Transform(), Vec3(1, 1, 1), figure->rootSegment, frame, true);
        IKState state;
        // The state is freed only where its set-up succeeded.
        if (InitSkeletalEditState(&state, figure, frame)) {
            ComputeSkeletonPose(&state, figure, frame, POSE_PLAIN);
            FreeSkeletalEditState(&state);
        }
    }
    if (action) action->length = GetActionLength(figure);
}

void CloseFigure(Figure* figure) {
    // The figure's action state goes while the figure still exists. The emptying below runs for a
    // null figure too.
    if (figure) ClearFigureActionState(figure);
    ForgetAllSegmentMotion();
    DestroyFigure(figure);
    FreeMuscleDefinitions();
    FreeSpineDefinitions();
    FreeActionLinkList();
    ClearMaterialList();
    ClearModelRecords();
}

}  // namespace fuzz
