// Fuzz target of the choreography file: the input is opened as the scene the way the
// Direction window opens one (into a scene of its own that replaces the open one), then
// every object is evaluated at a few frames (camera and target on their paths, lights,
// figure placements and scripts with their action headers, every channel as the Channel
// window draws it), the scene length counted, and the scene saved again.
#include <algorithm>
#include <string>

#include "choreography/choreography.h"
#include "choreography/choreography_file.h"
#include "choreography/direction_view_state.h"
#include "choreography/scene_evaluation.h"
#include "choreography/scene_posing.h"
#include "testing/fuzz/fuzz_channels.h"
#include "testing/fuzz/fuzz_harness.h"

namespace {

void LoadEntryHeader(void*, FigureNode*, ScriptEntry* entry) {
    std::int16_t frames = 0;
    float stride = 0;
    if (ReadActionFileHeader(entry->path, &frames, &stride)) {
        entry->actionLength = frames;
        entry->stride = stride;
    }
}

void EvaluateFigures(Choreography* c, FigureNode* first, float frame) {
    for (FigureNode* f = first; f; f = f->next) {
        Transform placement;
        Vec3 scale;
        ComputeFigurePlacement(c, f, frame, &placement, &scale);
        ApplyScriptAtFrame(f, frame, LoadEntryHeader, nullptr);
        fuzz::EvaluateEveryChannel(f->set);
        if (f->dynamics) fuzz::EvaluateEveryChannel(f->dynamics->motion);
        EvaluateFigures(c, f->firstAttached, frame);
    }
}

void Body(const std::uint8_t* data, std::size_t size) {
    static const bool copied =
        fuzz::CopyFile(fuzz::Fixture("skeletal/fuzz/seeds/walk.act"), fuzz::InFolder("Hero/Action/walk.act"));
    (void)copied;
    const std::string path = fuzz::WriteInput(data, size, "in.cho");
    Choreography c;
    if (OpenChoreography(String(path.c_str()), &c)) {
        for (float frame : {1.0f, 2.5f, 12.0f, 48.0f}) {
            Vec3 position, direction;
            EvaluatePathAt(&position, &direction, frame, c.length, c.camera);
            EvaluatePathAt(&position, &direction, frame, c.length, c.cameraTarget);
            EvaluateLights(&c, frame, Vec3(0, 0, 0));
            EvaluateFigures(&c, c.figures, frame);
        }
        // The figures read from their files and posed as the Direction window shows them.
        LoadChoreographyFigures(&c, false);
        for (float frame : {1.0f, 7.5f}) {
            SceneFrameRequest request;
            request.frame = frame;
            ApplyActionsAtFrame(Transform(), c.figures, true, &c, request);
        }
        // The first figure's file added again as Add Character To Path adds it, and the
        // file imported into itself.
        if (c.figures) LoadFigureIntoChoreography(&c, c.figures->path);
        ImportChoreography(&c, String(path.c_str()));
        // The window states read as the program opens the windows again.
        for (const WindowStateText& state : c.windowStates) {
            DirectionViewState view;
            if (state.kind == kDirectionStateKind) (void)ReadDirectionViewState(state.lines, &view);
        }
        // The camera path's fixed frames typed as text (the first line of the input).
        if (c.paths && c.paths->spline) {
            const std::string typed(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 64));
            const std::string shown = FormatKeyList(&c.cameraKeys, c.paths->spline);
            ParseKeyList(&c.cameraKeys, typed.substr(0, typed.find('\n')), c.paths->spline);
            ParseKeyList(&c.cameraKeys, shown, c.paths->spline);
        }
        fuzz::EvaluateEveryChannel(c.camera);
        fuzz::EvaluateEveryChannel(c.cameraTarget);
        for (SceneLight* light = c.lights; light; light = light->next) fuzz::EvaluateEveryChannel(light->set);
        (void)GetChoreographyLength(&c);
        SaveChoreography(&c, String(fuzz::InFolder("saved.cho").c_str()));
    }
    FreeChoreographyObjects(&c);
}

}  // namespace

KX_FUZZ_TARGET(Body)
