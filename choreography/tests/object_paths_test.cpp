// The camera, the camera target and the targets of lights and figures put on paths and
// taken away: what each leaves in the scene, and the messages a missing light or figure
// gives.
#include "choreography/object_paths.h"

#include <gtest/gtest.h>

#include "choreography/tests/scene_helpers.h"
#include "testing/recording_seam.h"

namespace {

class ObjectPaths : public ::testing::Test {
public:
    RecordingSeam seam;
    Choreography c;
    SceneGuard guard{&c};
    Path* road = nullptr;

    void SetUp() override {
        ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
        road = AddPath(&c, {Vec3(0, 0, 0), Vec3(100, 0, 0)});
    }
};

// A target is a channel set of its own kind with one channel, riding the path.
::testing::AssertionResult IsTargetOn(const ChannelSet* target, const Path* path) {
    if (!target) return ::testing::AssertionFailure() << "no target";
    if (target->kind != kKindTarget || target->count != 1 || target->path != path)
        return ::testing::AssertionFailure() << "kind " << target->kind << ", " << target->count
                                             << " channels, on the path: " << (target->path == path);
    return ::testing::AssertionSuccess();
}

TEST_F(ObjectPaths, CameraAndCameraTargetRideTheChosenPathAndDropTheirOldFrames) {
    c.cameraKeys = new KeyNode{road->spline, 5.0f, nullptr};
    ASSERT_TRUE(AssignCameraToPath(&c, road, false));
    EXPECT_EQ(c.camera->path, road);
    EXPECT_EQ(c.cameraKeys, nullptr);
    EXPECT_EQ(c.cameraTarget->path, nullptr);
    ASSERT_TRUE(AssignCameraToPath(&c, road, true));
    EXPECT_EQ(c.cameraTarget->path, road);
    EXPECT_TRUE(c.changed);
    EXPECT_FALSE(AssignCameraToPath(&c, nullptr, false));
}

TEST_F(ObjectPaths, ALightTargetNeedsALightOfTheUsers) {
    // A new scene has only its default light.
    EXPECT_TRUE(OnlyDefaultLight(&c));
    EXPECT_EQ(PlaceLightTarget(&c, road), kTargetNoLight);
    EXPECT_EQ(c.lights->set->target, nullptr);
    SceneLight* key = AddLightToPath(&c, road);
    ASSERT_NE(key, nullptr);
    c.currentLight = key;
    ASSERT_EQ(PlaceLightTarget(&c, road), kTargetPlaced);
    ChannelSet* target = key->set->target;
    ASSERT_TRUE(IsTargetOn(target, road));
    EXPECT_EQ(String("LIGHT Target"), target->name);
    // Placed again, the same target moves; released, it is gone.
    EXPECT_EQ(PlaceLightTarget(&c, road), kTargetPlaced);
    EXPECT_EQ(key->set->target, target);
    EXPECT_TRUE(ReleaseLightTarget(&c, key));
    EXPECT_EQ(key->set->target, nullptr);
    EXPECT_FALSE(ReleaseLightTarget(&c, key));
}

TEST_F(ObjectPaths, AFigureTargetIsATargetOfOneChannelThatTheFigureTracks) {
    EXPECT_EQ(PlaceFigureTarget(&c, road), kTargetNoFigure);
    FigureNode* walker = AddFigure(&c.figures, "walker.fig");
    c.currentFigure = walker;
    walker->targetKeys = new KeyNode{road->spline, 3.0f, nullptr};
    ASSERT_EQ(PlaceFigureTarget(&c, road), kTargetPlaced);
    ChannelSet* target = walker->set->target;
    ASSERT_TRUE(IsTargetOn(target, road));
    EXPECT_EQ(walker->tracking, kTrackTarget);
    EXPECT_EQ(walker->targetKeys, nullptr);
    EXPECT_TRUE(ReleaseFigureTarget(&c, walker));
    EXPECT_EQ(walker->set->target, nullptr);
    EXPECT_EQ(walker->tracking, kTrackNormal);
}

}  // namespace
