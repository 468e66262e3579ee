// Fuzz target of the muscle and spine documents of a segment (KX_FUZZ_ROLE "mus" muscle
// file, "spi" spine file, "muf" muscle frame, "spf" spine frame). The segment is the tests'
// two-spline model; the input is read the way the Muscle and Spine windows read it, the
// model is posed at a few frames, the last key frame counted, and the keys and frames are
// saved again.
#include <string>

#include "editors/motion_files.h"
#include "editors/muscle_file.h"
#include "editors/muscle_frame.h"
#include "editors/muscle_keys.h"
#include "editors/spine.h"
#include "editors/spine_file.h"
#include "editors/spine_frame.h"
#include "model/segment/segment.h"
#include "model/segment/segment_file.h"
#include "model/spline/spline_list.h"
#include "skeletal/action.h"
#include "testing/fuzz/fuzz_harness.h"

namespace {

const std::string kRole = KX_FUZZ_ROLE;

void Pose(SegmentMotion* motion, float frame) {
    CopyModelToWorking(motion->segment);
    ApplyMuscleKeys(motion, frame);
    if (motion->spinePoints) {
        EvaluateSpine(motion->spinePoints, frame);
        ApplySpineToModel(motion);
    }
}

void Body(const std::uint8_t* data, std::size_t size) {
    static const std::string model = [] {
        const std::string path = fuzz::InFolder("Hero/arm.seg");
        fuzz::CopyFile(fuzz::Fixture("modelling/tests/data/two_splines.seg"), path);
        return path;
    }();
    const std::string folder = kRole == "muf" ? "Hero/Muscle/" : kRole == "spf" ? "Hero/Spine/" : "Hero/Action/";
    const std::string path = fuzz::WriteInput(data, size, folder + "in." + kRole);
    {
        Segment segment;
        Action action;
        action.path = fuzz::InFolder("Hero/Action/walk.act").c_str();
        SegmentMotion* motion = nullptr;
        if (LoadSegmentModel(&segment, model) && CopyModelToWorking(&segment) &&
            (motion = SegmentMotionOf(&segment, true))) {
            if (kRole == "mus") {
                ReadMuscleFile(String(path.c_str()), motion, &action);
            } else if (kRole == "spi") {
                ReadSpineFile(String(path.c_str()), motion, &action);
            } else if (kRole == "muf") {
                ForEachListPoint(segment.workingSplines, [](ControlPoint* cp) { cp->flags |= CP_SELECTED; });
                ReadMuscleFrameFile("in.muf", motion, 5.0f, &action);
            } else {
                MakeSpine(motion, *segment.ModelSplines(), 1.0f);
                ReadSpineFrame("in.spf", motion, 5.0f, &action);
            }
            for (float frame : {0.0f, 1.0f, 5.0f, 30.0f}) Pose(motion, frame);
            const std::int16_t last = GetMuscleKeysLastFrame(motion) > GetSpineKeysLastFrame(motion)
                                          ? GetMuscleKeysLastFrame(motion)
                                          : GetSpineKeysLastFrame(motion);
            if (motion->muscleLinks && motion->muscleLinks->keys)
                WriteMuscleFile(String(fuzz::InFolder("Hero/Action/saved.mus").c_str()),
                                motion->muscleLinks->keys->entries, last, segment.boundsMin, segment.boundsMax);
            WriteMuscleFrameFile("saved.muf", motion, nullptr, 5.0f);
            if (motion->spinePoints) {
                WriteSpineFile(String(fuzz::InFolder("Hero/Action/saved.spi").c_str()), 1, motion->spinePoints, last,
                               segment.boundsMin, segment.boundsMax);
                WriteSpineFrame("saved.spf", motion, 5.0f);
            }
        }
        ForgetSegmentMotion(&segment);
    }
    FreeMuscleDefinitions();
    FreeSpineDefinitions();
    FreeActionLinkList();
    ClearModelRecords();
}

}  // namespace

KX_FUZZ_TARGET(Body)
