// The bender scene of the renderer's test data (render/tests/data/bender): a figure of two
// domes side by side, a lid and an arch, playing bend.act over frames 1 to 10 before a
// camera. Copied into a test's folder either as it is, with the action keyed as the Muscle
// and Spine windows key it (the lid's top lifted 30 at frame 10, the arch's spine on its first
// spline stretched to 200 per cent in Y from its second joint at frame 10), or as the
// reference: the same scene with the bent models as the segments' own files (bender/bent).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "choreography/choreography_file.h"
#include "character/figure.h"
#include "choreography/scene_posing.h"
#include "editors/motion_files.h"
#include "editors/muscle_keys.h"
#include "editors/spine.h"
#include "imaging/image_cache.h"
#include "materials/material_list.h"
#include "model/segment/segment.h"
#include "model/spline/spline_list.h"
#include "skeletal/action.h"
#include "skeletal/action_file.h"

namespace bender {

// The scene's folder in `to` (bender.cho and its figure's folder bender\, an empty frames\):
// the fixture, or with `bent` the reference.
inline void CopyScene(const std::string& data, const std::string& to, bool bent) {
    namespace fs = std::filesystem;
    fs::create_directories(to + "/frames");
    fs::copy_file(data + "/bender.cho", to + "/bender.cho", fs::copy_options::overwrite_existing);
    fs::copy(data + "/bender", to + "/bender", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    if (bent)
        for (const char* s : {"lid.seg", "arch.seg"})
            fs::copy_file(data + "/bent/" + s, to + "/bender/" + s, fs::copy_options::overwrite_existing);
}

inline void CloseScene(Choreography* c) {
    FreeChoreographyObjects(c);
    *c = Choreography();
    ClearMaterialList();
    FreeAllImages();
    ClearModelRecords();
}

// Keys the scene's action in `folder` (read through the action file's motion hooks) and saves
// it with its muscle and spine files; every registry is emptied afterwards, as in a program
// started anew.
inline ::testing::AssertionResult KeyAction(const std::string& folder) {
    Choreography c;
    struct Closer {
        Choreography* c;
        ~Closer() {
            CloseScene(c);
            ForgetAllSegmentMotion();
            FreeMuscleDefinitions();
            FreeSpineDefinitions();
            FreeActionLinkList();
        }
    } closer{&c};
    InstallMotionFileHooks();
    if (OpenChoreography(String((folder + "/bender.cho").c_str()), &c) != 1)
        return ::testing::AssertionFailure() << "the scene does not open";
    SceneFrameRequest first;
    if (LoadChoreographyFigures(&c, false) != 0 || ApplyActionsAtFrame(Transform(), c.figures, true, &c, first) != 0)
        return ::testing::AssertionFailure() << "the scene does not pose";
    Segment* lid = c.figures->figure->rootSegment;
    Segment* arch = lid->firstChild;
    Action* bend = lid->action;
    if (!arch || !bend) return ::testing::AssertionFailure() << "no arch or no action";
    SegmentMotion* muscle = SegmentMotionOf(lid, true);
    SegmentMotion* spine = SegmentMotionOf(arch, true);
    if (SetTranslateKey(muscle, 1, FindCpByNumber(*lid->ModelSplines(), 5), 30, 10, 0, bend) != 1 ||
        MakeSpine(spine, *arch->ModelSplines(), 1) != 1 ||
        SetSpineKey(4, spine->spinePoints->next, 1, 100, spine, bend) != 1 ||
        SetSpineKey(4, spine->spinePoints->next, 10, 200, spine, bend) != 1)
        return ::testing::AssertionFailure() << "the keys are not set";
    bend->length = 10;
    if (WriteActionFile(bend->path.WithoutExtension(), lid, bend) != 1)
        return ::testing::AssertionFailure() << "the action is not written";
    for (const char* f : {"/bender/muscle/bend.mus", "/bender/spine/bend.spi"})
        if (!std::filesystem::exists(folder + f)) return ::testing::AssertionFailure() << f << " is not written";
    return ::testing::AssertionSuccess();
}

}  // namespace bender
