// The muscle and spine keys of a scene's figures live as long as the segments that carry
// them: a scene opened, posed (its walker's action read with its muscle and spine files) and
// closed leaves no record behind, so that no segment made later, at the same address or
// not, takes over its keys, and a second scene's segments carry only their own. Run under
// AddressSanitizer, which reports any record still pointing at a freed segment.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "character/figure.h"
#include "choreography/choreography_file.h"
#include "choreography/scene_posing.h"
#include "editors/motion_files.h"
#include "editors/muscle_keys.h"
#include "editors/spine.h"
#include "model/channel/channel_eval.h"
#include "model/segment/segment.h"
#include "model/spline/spline_list.h"
#include "skeletal/action.h"
#include "skeletal/action_file.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer freed memory waits in a quarantine before it is handed out again;
// this empties it, so that new segments may take the addresses of freed ones.
extern "C" void __sanitizer_purge_allocator();
#endif

namespace {

void LetFreedMemoryBeReused() {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_purge_allocator();
#endif
}

// Every segment of the scene's figures.
std::vector<Segment*> SceneSegments(Choreography* c) {
    std::vector<Segment*> all;
    for (FigureNode* node = c->figures; node; node = node->next)
        ForEachFigureSegment(&all, node->figure, 0, nullptr, [](void* list, Segment* s, short, void*) {
            static_cast<std::vector<Segment*>*>(list)->push_back(s);
        });
    return all;
}

class SceneMotion : public ::testing::Test {
protected:
    void SetUp() override { InstallMotionFileHooks(); }
    void TearDown() override {
        FreeChoreographyObjects(&c);
        ForgetAllSegmentMotion();
        FreeMuscleDefinitions();
        FreeSpineDefinitions();
        FreeActionLinkList();
        SetMotionFileHooks(nullptr);
    }

    // A copy of the parade scene in its own folder.
    std::string CopyParade(const std::string& name) {
        std::filesystem::copy(std::string(KX_TEST_DATA) + "/parade", dir.File(name),
                              std::filesystem::copy_options::recursive);
        return dir.File(name + "/parade.cho");
    }
    // Opens the scene and poses it at frame 5: the walker plays walk.act.
    Segment* OpenAndPose(const std::string& scene) {
        FreeChoreographyObjects(&c);
        c = Choreography();
        EXPECT_EQ(OpenChoreography(String(scene.c_str()), &c), 1);
        EXPECT_EQ(LoadChoreographyFigures(&c, true), 0);
        SceneFrameRequest request;
        request.frame = 5;
        EXPECT_EQ(ApplyActionsAtFrame(Transform(), c.figures, true, &c, request), 0);
        return c.figures && c.figures->figure ? c.figures->figure->rootSegment : nullptr;
    }
    // The walker's walk.act of the scene gets, for its body, a Y translate key of `lift` on
    // point 2 and a spine whose second joint is scaled to `stretch` per cent in Y, both at
    // frame 5; the scene's registries are emptied afterwards, as in a program started anew.
    void KeyWalk(const std::string& scene, float lift, float stretch) {
        Segment* body = OpenAndPose(scene);
        ASSERT_NE(body, nullptr);
        Action* walk = body->action;
        ASSERT_NE(walk, nullptr);
        SegmentMotion* m = SegmentMotionOf(body, true);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(SetTranslateKey(m, 1, FindCpByNumber(*body->ModelSplines(), 2), lift, 5, 0, walk), 1);
        ASSERT_EQ(MakeSpine(m, *body->ModelSplines(), 1), 1);
        ASSERT_EQ(SetSpineKey(4, m->spinePoints->next, 5, stretch, m, walk), 1);
        walk->length = 10;
        ASSERT_EQ(WriteActionFile(walk->path.WithoutExtension(), body, walk), 1);
        FreeChoreographyObjects(&c);
        c = Choreography();
        FreeMuscleDefinitions();
        FreeSpineDefinitions();
        FreeActionLinkList();
    }
    // The body's muscle and spine keys at frame 5 as the scene's posing read them.
    static std::pair<float, float> KeysAtFive(Segment* body) {
        SegmentMotion* m = SegmentMotionOf(body, false);
        if (!m || !m->muscleLinks || !m->spinePoints || !m->spinePoints->next || !m->spinePoints->next->holder)
            return {0, 0};
        const MuscleEntry* e = FindMuscleEntry(m, 2);
        return {e ? GetChannelValue(e->translate, 1, 5) : 0,
                GetChannelValue(*m->spinePoints->next->holder, 4, 5)};
    }

    RecordingSeam seam;
    TempDir dir;
    Choreography c;
};

TEST_F(SceneMotion, RecordsGoWithTheSceneAndNoLaterSegmentTakesThemOver) {
    const std::string first = CopyParade("first"), second = CopyParade("second");
    KeyWalk(first, 4, 200);
    KeyWalk(second, -6, 150);
    ASSERT_TRUE(std::filesystem::exists(dir.File("first/walker/muscle/walk.mus")));
    ASSERT_TRUE(std::filesystem::exists(dir.File("first/walker/spine/walk.spi")));

    Segment* body = OpenAndPose(first);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(KeysAtFive(body), std::make_pair(4.0f, 200.0f));
    // The scene closes: its segments go, and their records with them.
    std::set<const Segment*> freed;
    for (Segment* s : SceneSegments(&c)) freed.insert(s);
    FreeChoreographyObjects(&c);
    c = Choreography();
    for (const Segment* s : freed) EXPECT_EQ(SegmentMotionOf(const_cast<Segment*>(s), false), nullptr);

    // Segments made now until one lands where a freed one was: it has no record.
    LetFreedMemoryBeReused();
    std::vector<std::unique_ptr<Segment>> made;
    Segment* reused = nullptr;
    for (int i = 0; i < 100000 && !reused; ++i) {
        made.push_back(std::make_unique<Segment>());
        if (freed.count(made.back().get())) reused = made.back().get();
    }
    // The Windows heap gives a freed block out again only when its own lists lead there,
    // which a test run's earlier allocations can put off past any count: there the check
    // is made when a freed address comes back, and every freed address was checked above.
    if (reused) EXPECT_EQ(SegmentMotionOf(reused, false), nullptr);
#ifndef _WIN32
    else
        ADD_FAILURE() << "no new segment took a freed address";
#endif
    made.clear();

    // The second scene, its segments where the first one's were or not: its own keys only.
    LetFreedMemoryBeReused();
    body = OpenAndPose(second);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(KeysAtFive(body), std::make_pair(-6.0f, 150.0f));
    SegmentMotion* m = SegmentMotionOf(body, false);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->muscleLinks, nullptr);
    EXPECT_EQ(m->muscleLinks->next, nullptr);
    EXPECT_TRUE(seam.boxes.empty());
}

}  // namespace
