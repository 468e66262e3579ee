// Fuzz target of the choreography file: the input is opened as the scene the way the
// Direction window opens one (into a scene of its own that replaces the open one), then
// every object is evaluated at a few frames (camera and target on their paths, lights,
// figure placements and scripts with their action headers, every channel as the Channel
// window draws it), the scene length counted, and the scene saved again.
#include <string>

#include "choreography/choreography.h"
#include "choreography/choreography_file.h"
#include "choreography/scene_evaluation.h"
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
