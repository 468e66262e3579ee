#include "choreography/scene_evaluation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "choreography/tests/scene_helpers.h"
#include "model/channel/channel_eval.h"
#include "model/segment/segment.h"
#include "testing/recording_seam.h"

namespace {

// Entry in force and action frame at a scene frame, for a track of entries.
struct Shown {
    int entry;
    float actionFrame;
};

Shown ShowAt(ScriptEntry* track, float frame) {
    float remaining;
    ScriptEntry* e = EntryInForce(track, frame, &remaining);
    int index = 0;
    for (ScriptEntry* x = track; x != e; x = x->next) ++index;
    return {index, EntryActionFrame(e, remaining)};
}

TEST(ScriptTiming, WaitRunAndHoldOfAnEntryThenTheNext) {
    ScriptEntry* first = MakeEntry("a.act", 5, 1, 10, 10, 5);
    first->next = MakeEntry("b.act", 0, 3, 7, 5, 0);
    struct Case {
        float frame;
        int entry;
        float actionFrame;
    } cases[] = {
        {1, 0, 1},   {6, 0, 1},   {7, 0, 2},    {10, 0, 5},   {15, 0, 10},
        {16, 0, 10}, {20, 0, 10}, {21, 1, 3},   {25, 1, 7},   {40, 1, 7},  // the last entry holds
    };
    for (const Case& c : cases) {
        const Shown s = ShowAt(first, c.frame);
        EXPECT_EQ(s.entry, c.entry) << "frame " << c.frame;
        EXPECT_FLOAT_EQ(s.actionFrame, c.actionFrame) << "frame " << c.frame;
    }
    first->flags |= kEntryOverlap;
    EXPECT_FLOAT_EQ(ShowAt(first, 15).actionFrame, 9.1f);
    EXPECT_FLOAT_EQ(ShowAt(first, 16).actionFrame, 10.0f);
    FreeScript(first);
}

TEST(ScriptTiming, AnEntryOfNoLengthHoldsItsLastFrame) {
    ScriptEntry* e = MakeEntry("a.act", 0, 4, 9, 0, 0);
    EXPECT_FLOAT_EQ(ShowAt(e, 0.5f).actionFrame, 4.0f);
    EXPECT_FLOAT_EQ(ShowAt(e, 1).actionFrame, 9.0f);
    FreeScript(e);
}

struct LoadLog {
    std::vector<std::string> loaded;
    static void Load(void* context, FigureNode*, ScriptEntry* entry) {
        static_cast<LoadLog*>(context)->loaded.push_back(entry->path.Text());
    }
};

TEST(ScriptTiming, ActionsAreLoadedOnlyWhenAnEntryComesIntoForce) {
    FigureNode figure;
    figure.script = MakeEntry("walk.act", 0, 1, 10, 10, 0);
    figure.script->next = MakeEntry("run.act", 0, 1, 10, 10, 0);
    figure.script->nextTrack = MakeEntry("wave.act", 0, 1, 20, 20, 0);
    LoadLog log;
    EXPECT_TRUE(ApplyScriptAtFrame(&figure, 1, LoadLog::Load, &log));
    EXPECT_EQ(log.loaded, (std::vector<std::string>{"walk.act", "wave.act"}));
    log.loaded.clear();
    EXPECT_FALSE(ApplyScriptAtFrame(&figure, 5, LoadLog::Load, &log));
    EXPECT_TRUE(log.loaded.empty());
    EXPECT_FLOAT_EQ(figure.script->actionFrame, 5.0f);
    EXPECT_TRUE(ApplyScriptAtFrame(&figure, 12, LoadLog::Load, &log));
    // Every track's entry is loaded again once the motion data was cleared.
    EXPECT_EQ(log.loaded, (std::vector<std::string>{"run.act", "wave.act"}));
    EXPECT_EQ(figure.current, figure.script->next);
    EXPECT_TRUE(figure.script->next->flags & kEntryLoaded);
    EXPECT_FALSE(figure.script->flags & kEntryLoaded);
    FreeScript(figure.script);
    figure.script = nullptr;
    EXPECT_TRUE(ApplyScriptAtFrame(&figure, 12, nullptr, nullptr));  // lost its script
    EXPECT_EQ(figure.current, nullptr);
}

TEST(ScriptTiming, EntryIndexesCountOverAllTracks) {
    ScriptEntry* script = MakeEntry("a", 0, 1, 1, 1, 0);
    script->next = MakeEntry("b", 0, 1, 1, 1, 0);
    script->next->next = MakeEntry("c", 0, 1, 1, 1, 0);
    script->nextTrack = MakeEntry("d", 0, 1, 1, 1, 0);
    script->nextTrack->next = MakeEntry("e", 0, 1, 1, 1, 0);
    ScriptEntry* second = script->nextTrack->next;
    EXPECT_EQ(GetScriptEntryIndex(script, second), 4);
    EXPECT_EQ(GetScriptEntryByIndex(script, 4), second);
    EXPECT_EQ(GetScriptEntryByIndex(script, 9), script);
    ScriptEntry stranger;
    EXPECT_EQ(GetScriptEntryIndex(script, &stranger), -1);  // not the same as the first entry
    EXPECT_EQ(GetScriptEntryByIndex(nullptr, 0), nullptr);
    FreeScript(script);
}

class ScenePaths : public ::testing::Test {
protected:
    Choreography c;
    SceneGuard guard{&c};
};

TEST_F(ScenePaths, ObjectsMoveEvenlyAlongAStraightPath) {
    Path* path = AddPath(&c, {Vec3(0, 0, 0), Vec3(100, 0, 0), Vec3(200, 0, 0)});
    EXPECT_NEAR(GetPathLength(path->spline), 200.0f, 0.01f);
    ChannelSet* set = NewTargetSet(String("Target"));
    set->path = path;
    struct Case {
        float frame;
        int length;
        float x;
    } cases[] = {{1, 31, 0}, {16, 31, 100}, {31, 31, 200}, {40, 31, 200}, {4, 7, 100}};
    for (const Case& k : cases) {
        Vec3 p, d;
        const float distance = EvaluatePathAt(&p, &d, k.frame, k.length, set);
        EXPECT_NEAR(p.x, k.x, 0.05f) << k.frame;
        EXPECT_NEAR(distance, k.x, 0.05f);
        EXPECT_GT(d.x, 0);
    }
    // A scene of one frame keeps the object at the start instead of dividing by zero.
    Vec3 p, d;
    EXPECT_EQ(EvaluatePathAt(&p, &d, 1, 1, set), 0.0f);
    EXPECT_FALSE(std::isnan(p.x));
    // An Ease key puts it where the key says.
    ASSERT_EQ(SetChannelKey(set, 0, 1, 25), 1);
    EvaluatePathAt(&p, &d, 20, 31, set);
    EXPECT_NEAR(p.x, 50.0f, 0.05f);
    FreeChannelSet(&set, ChannelPoolFree);
}

TEST_F(ScenePaths, PathsWithoutPointsToWalk) {
    ChannelSet* set = NewTargetSet(String("Target"));
    Vec3 p(5, 5, 5), d;
    EXPECT_EQ(EvaluatePathAt(&p, &d, 3, 30, set), -1.0f);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(d.z, -1);
    set->path = AddPath(&c, {Vec3(7, 8, 9)});
    EXPECT_EQ(GetPathLength(set->path->spline), 1.0f);
    EXPECT_EQ(EvaluatePathAt(&p, &d, 3, 30, set), -1.0f);
    EXPECT_EQ(p.y, 8.0f);
    set->type = 0;
    EXPECT_EQ(EvaluatePathAt(&p, &d, 3, 30, set), 0.0f);
    set->type = kChannelSetType;
    FreeChannelSet(&set, ChannelPoolFree);
}

TEST_F(ScenePaths, AClosedPathIncludesTheClosingSegment) {
    Path* open = AddPath(&c, {Vec3(0, 0, 0), Vec3(100, 0, 0), Vec3(100, 100, 0)});
    Path* closed = AddPath(&c, {Vec3(0, 0, 0), Vec3(100, 0, 0), Vec3(100, 100, 0)}, true);
    EXPECT_GT(GetPathLength(closed->spline), GetPathLength(open->spline) + 100.0f);
    Vec3 p, d;
    GetPathPointAtDistance(closed->spline, 1e6f, &p, &d);
    EXPECT_NEAR(p.x, 0, 1e-3);  // back at its first point
}

TEST_F(ScenePaths, FigurePlacementFollowsPathAndOwnChannels) {
    Path* path = AddPath(&c, {Vec3(0, 0, 0), Vec3(0, 0, -100), Vec3(0, 0, -200)});
    c.length = 11;
    FigureNode figure;
    figure.set = NewFigureSet(String("robot.fig"));
    figure.set->path = path;
    figure.tracking = kTrackNone;
    ASSERT_EQ(SetChannelKey(figure.set, kFigXScale, 1, 50), 1);
    Transform t;
    Vec3 scale;
    ComputeFigurePlacement(&c, &figure, 6, &t, &scale);
    EXPECT_NEAR(t.t.z, -100.0f, 0.05f);
    EXPECT_FLOAT_EQ(scale.x, 0.5f);
    EXPECT_FLOAT_EQ(scale.y, 1.0f);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(t.m[r][k], r == k ? 1.0f : 0.0f, 1e-6) << r << k;
    // Swivel turns the figure about x on top of its path transform.
    ASSERT_EQ(SetChannelKey(figure.set, kFigSwivel, 1, 90), 1);
    ComputeFigurePlacement(&c, &figure, 6, &t, &scale);
    Transform expected;
    MakeTransformXZY(&expected, Vec3(), Vec3(90, 0, 0));
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(t.m[r][k], expected.m[r][k], 1e-6);
    // Normal tracking heads along the path: the place stays, the figure's front (+z) turns
    // the way it travels (-z here), its up stays up.
    figure.tracking = kTrackNormal;
    ASSERT_EQ(SetChannelKey(figure.set, kFigSwivel, 1, 0), 1);
    ComputeFigurePlacement(&c, &figure, 6, &t, &scale);
    EXPECT_NEAR(t.t.z, -100.0f, 0.05f);
    const float front[3] = {t.m[0][2], t.m[1][2], t.m[2][2]};
    const float up[3] = {t.m[0][1], t.m[1][1], t.m[2][1]};
    EXPECT_NEAR(front[0], 0, 1e-5);
    EXPECT_NEAR(front[2], -1, 1e-5);
    EXPECT_NEAR(up[1], 1, 1e-5);
    FreeChannelSet(&figure.set, ChannelPoolFree);
}

TEST_F(ScenePaths, LightsTakeColourConeAndRangeFromTheirChannels) {
    ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
    SceneLight* light = c.lights;
    ASSERT_EQ(SetChannelKey(light->set, kLightType, 1, 2), 1);
    EvaluateLights(&c, 1, Vec3(0, 0, 0));
    EXPECT_FLOAT_EQ(light->cone, 50.0f);
    EXPECT_NEAR(light->colour.x, 0.749f, 1e-3);  // 191 / 255
    EXPECT_EQ(light->position.z, 2000.0f);
    EXPECT_NEAR(light->rangeSquared, 2000.0f * 2000.0f, 1.0f);
    EXPECT_FLOAT_EQ(light->lens, -600.0f);
    ASSERT_EQ(SetChannelKey(light->set, kLightRed, 1, 255), 1);
    ASSERT_EQ(SetChannelKey(light->set, kLightGreen, 1, 0), 1);
    ASSERT_EQ(SetChannelKey(light->set, kLightBlue, 1, 0), 1);
    ASSERT_EQ(SetChannelKey(light->set, kLightIntensity, 1, 50), 1);
    ASSERT_EQ(SetChannelKey(light->set, kLightType, 1, 11), 1);  // no such type
    ASSERT_EQ(SetChannelKey(light->set, kLightDistance, 1, 30), 1);
    light->set->path = AddPath(&c, {Vec3(0, 100, 0), Vec3(0, 200, 0)});
    EvaluateLights(&c, 1, Vec3(0, 0, 0));
    EXPECT_NEAR(light->colour.x, 0.5f, 1e-6);
    EXPECT_EQ(light->colour.y, 0.0f);
    EXPECT_EQ(light->type, 0);
    EXPECT_EQ(light->cone, 0.0f);
    EXPECT_NEAR(light->position.y, 100.0f, 1e-3);
    EXPECT_FLOAT_EQ(light->rangeSquared, 900.0f);
    EXPECT_NEAR(light->angles[0], -90.0f, 1e-3);  // straight down at its aim
    // A type far past the whole numbers is no type either.
    for (float far : {3e9f, -3e9f}) {
        ASSERT_EQ(SetChannelKey(light->set, kLightType, 1, far), 1);
        EvaluateLights(&c, 1, Vec3(0, 0, 0));
        EXPECT_EQ(light->type, 0) << far;
    }
}

// A Bend-Along-Path figure: in the draw modes that draw its splines (0, Vector, Curved)
// and whenever it is rendered the bend turns it, so its placement keeps the figure unturned;
// Vector, Curved and rendering leave the parent out too. Bound and mode 5 place it whole,
// turned as the path heads, under the parent.
TEST_F(ScenePaths, ABentFigureIsPlacedUnturnedInTheModesThatBendIt) {
    Path* path = AddPath(&c, {Vec3(0, 0, 0), Vec3(100, 0, 0), Vec3(200, 0, 0)});
    c.length = 11;
    FigureNode figure;
    figure.set = NewFigureSet(String("snake.fig"));
    figure.set->path = path;
    figure.tracking = kTrackBend;
    Transform parent;
    parent.t = Vec3(0, 0, 30);
    const struct {
        std::uint8_t mode;
        bool rendering, bent, parentKept;
    } kCases[] = {
        {0, false, true, true},  {1, false, true, false}, {3, false, true, false},
        {2, false, false, true}, {5, false, false, true}, {2, true, true, false},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(std::to_string(k.mode) + (k.rendering ? " rendering" : ""));
        figure.drawMode = k.mode;
        EXPECT_EQ(BendsAlongPath(&figure, k.rendering), k.bent);
        Transform t;
        Vec3 scale;
        ComputeFigurePlacement(parent, &c, &figure, 6, &t, &scale, k.rendering);
        EXPECT_NEAR(t.t.x, 100.0f, 0.05f);
        EXPECT_NEAR(t.t.z, k.parentKept ? 30.0f : 0.0f, 1e-3);
        // Its front (+z) along the path (+x) when placed whole; unturned when bent.
        EXPECT_NEAR(t.m[0][2], k.bent ? 0.0f : 1.0f, 1e-5);
        EXPECT_NEAR(t.m[2][2], k.bent ? 1.0f : 0.0f, 1e-5);
    }
    FreeChannelSet(&figure.set, ChannelPoolFree);
}

// A lamp segment (extension "LIT", any case) brings its own fixed light, named after its
// file: one light a lamp for every pose, the same light at every pose, placed at the
// segment's origin and aimed along its -z axis; other segments bring none. The light takes
// its colour and kind from its channels, and its place from the lamp.
TEST_F(ScenePaths, ALampSegmentBringsItsOwnLight) {
    ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
    Segment lamp, twin, other, plain;
    lamp.name = "C:\\props\\lamp.LIT";
    twin.name = "lamp.lit";
    other.name = "bulb.Lit";
    plain.name = "lamp.seg";
    Transform place;
    MakeTransformXZY(&place, Vec3(10, 20, 30), Vec3(0, 0, 90));  // turned a quarter about y
    EXPECT_EQ(PlaceSegmentLight(&c, &plain, place), nullptr);
    bool failed = true;
    SceneLight* light = PlaceSegmentLight(&c, &lamp, place, &failed);
    ASSERT_NE(light, nullptr);
    EXPECT_FALSE(failed);
    // The scene's default light gave way to it.
    EXPECT_EQ(c.lights, light);
    EXPECT_EQ(light->next, nullptr);
    EXPECT_STREQ(light->set->name.Text(), "lamp.LIT");
    EXPECT_EQ(light->position, Vec3(10, 20, 30));
    Vec3 axis(0, 0, -1);
    Transform turn = place;
    turn.t = Vec3();
    TransformPoint(turn, &axis);
    const Vec3 toward = light->aim - light->position;
    EXPECT_NEAR(toward.x, axis.x, 1e-5);
    EXPECT_NEAR(toward.z, axis.z, 1e-5);
    // Drawn again in the same pose, the lamp keeps its light; a second lamp of the same file
    // takes a light of its own; a lamp of another file another.
    EXPECT_EQ(PlaceSegmentLight(&c, &lamp, place), light);
    SceneLight* second = PlaceSegmentLight(&c, &twin, Transform());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, light);
    SceneLight* third = PlaceSegmentLight(&c, &other, Transform());
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third, second);
    // The next pose hands them out again, in the same order, and makes none.
    ReleaseSegmentLights(&c);
    EXPECT_EQ(PlaceSegmentLight(&c, &twin, Transform()), light);
    EXPECT_EQ(PlaceSegmentLight(&c, &lamp, place), second);
    EXPECT_EQ(PlaceSegmentLight(&c, &other, Transform()), third);
    int lights = 0;
    for (SceneLight* l = c.lights; l; l = l->next) ++lights;
    EXPECT_EQ(lights, 3);
    // Evaluated, a fixed light keeps its place and direction, reaches as far as the aim point
    // is, and shines in its channels' colour.
    ASSERT_EQ(SetChannelKey(second->set, kLightRed, 1, 255), 1);
    EvaluateLights(&c, 1, Vec3(10, 20, -70));
    EXPECT_EQ(second->position, Vec3(10, 20, 30));
    EXPECT_NEAR(std::sqrt(second->rangeSquared), 100.0f, 1e-3);
    EXPECT_NEAR(second->aim.x, 10 + 100 * axis.x, 1e-3);
    EXPECT_NEAR(second->aim.z, 30 + 100 * axis.z, 1e-3);
    EXPECT_NEAR(second->colour.x, 1.0f, 1e-6);
    EXPECT_GT(second->colour.y, 0.5f);
}

TEST_F(ScenePaths, FixedFramesBecomeEaseKeys) {
    Path* path = AddPath(&c, {Vec3(0, 0, 0), Vec3(100, 0, 0), Vec3(200, 0, 0)});
    ChannelSet* set = NewTargetSet(String("Target"));
    set->path = path;
    KeyNode* list = nullptr;
    ASSERT_NE(AppendKeyNode(&list, path->spline->next, 10), nullptr);
    ASSERT_NE(AppendKeyNode(&list, path->spline->next->next, 20), nullptr);
    ASSERT_EQ(ApplyKeysToObject(list, set), 1);
    EXPECT_NEAR(GetChannelValue(set, 0, 10), 50.0f, 0.01f);
    EXPECT_NEAR(GetChannelValue(set, 0, 20), 100.0f, 0.01f);
    RemoveKeyByFrame(&list, 20);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->next, nullptr);
    RemoveKeyByPoint(&list, path->spline->next);
    EXPECT_EQ(list, nullptr);
    FreeChannelSet(&set, ChannelPoolFree);
}

TEST_F(ScenePaths, PendingFixedFramesReachTheirObjects) {
    ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
    Path* path = AddPath(&c, {Vec3(0, 0, 0), Vec3(100, 0, 0), Vec3(200, 0, 0)});
    c.lights->set->path = path;
    FigureNode* figure = AddFigure(&c.figures, "robot.fig");
    figure->set->path = path;
    AppendKeyNode(&c.lights->targetKeys, path->spline->next, 8);
    AppendKeyNode(&figure->keys, path->spline->next->next, 12);
    AppendKeyNode(&figure->targetKeys, path->spline->next, 4);
    ASSERT_EQ(AttachPendingChannels(&c), 1);
    ChannelSet* lightTarget = c.lights->set->target;
    ASSERT_NE(lightTarget, nullptr);
    EXPECT_EQ(String("LIGHTTARGET"), lightTarget->name);
    EXPECT_EQ(lightTarget->kind, kKindTarget);
    // A target made for a list sits on no path yet: its keys wait until it is given one.
    EXPECT_EQ(lightTarget->channels[0].first, nullptr);
    EXPECT_NEAR(GetChannelValue(figure->set, kFigEase, 12), 100.0f, 0.01f);
    ASSERT_NE(figure->set->target, nullptr);
    EXPECT_EQ(String("CHARACTER TARGET"), figure->set->target->name);
}

TEST_F(ScenePaths, DeletingAPointDropsItsFixedFramesEverywhere) {
    ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
    Path* path = AddPath(&c, {Vec3(0, 0, 0), Vec3(100, 0, 0)});
    ControlPoint* p = path->spline->next;
    FigureNode* figure = AddFigure(&c.figures, "robot.fig");
    AppendKeyNode(&figure->targetKeys, p, 5);
    AppendKeyNode(&figure->targetKeys, path->spline, 6);
    AppendKeyNode(&figure->targetKeys, p, 7);
    AppendKeyNode(&c.cameraKeys, p, 3);
    AppendKeyNode(&c.lights->targetKeys, p, 3);
    RemovePointFromKeyLists(&c, p);
    ASSERT_NE(figure->targetKeys, nullptr);
    EXPECT_EQ(figure->targetKeys->point, path->spline);
    EXPECT_EQ(figure->targetKeys->next, nullptr);
    EXPECT_EQ(c.cameraKeys, nullptr);
    EXPECT_EQ(c.lights->targetKeys, nullptr);
}

TEST_F(ScenePaths, StretchingMovesAllButFirstKeysAndScalesScripts) {
    ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
    FigureNode* figure = AddFigure(&c.figures, "robot.fig");
    figure->script = MakeEntry("walk.act", 3, 1, 10, 10, 5);
    ASSERT_EQ(SetChannelKey(c.camera, 1, 10, 50), 1);
    ASSERT_EQ(SetChannelKey(figure->set, kFigRoll, 10, 45), 1);
    c.cameraTarget->target = nullptr;
    Path* path = AddPath(&c, {Vec3(0, 0, 0), Vec3(1, 0, 0)});
    AppendKeyNode(&c.cameraKeys, path->spline, 1.0f);
    AppendKeyNode(&c.cameraKeys, path->spline, 12.345f);
    EXPECT_FALSE(StretchChoreography(&c, 0));
    ASSERT_TRUE(StretchChoreography(&c, 2));
    const ControlPoint* first = c.camera->channels[1].first;
    EXPECT_EQ(first->vectors[0], 0.0f);                // the first key stays at frame 1
    EXPECT_EQ(first->next->vectors[0] + 1.0f, 20.0f);  // frame 10 goes to 20
    EXPECT_EQ(figure->set->channels[kFigRoll].first->next->vectors[0] + 1.0f, 20.0f);
    EXPECT_EQ(figure->script->wait, 6);
    EXPECT_EQ(figure->script->length, 20);
    EXPECT_EQ(figure->script->hold, 10);
    EXPECT_EQ(c.cameraKeys->frame, 1.0f);
    EXPECT_FLOAT_EQ(c.cameraKeys->next->frame, 24.69f);
    EXPECT_EQ(GetChoreographyLength(&c), 36.0f);  // the script's span
}

}  // namespace

namespace {

std::vector<std::pair<const ControlPoint*, float>> Nodes(const KeyNode* list) {
    std::vector<std::pair<const ControlPoint*, float>> out;
    for (; list; list = list->next) out.emplace_back(list->point, list->frame);
    return out;
}

class FixedFrameText : public ::testing::Test {
protected:
    Choreography c;
    SceneGuard guard{&c};
};

TEST_F(FixedFrameText, APointsFramesAreTakenOutAsTextAndPutBack) {
    Path* path = AddPath(&c, {Vec3(0, 0, 0), Vec3(100, 0, 0), Vec3(200, 0, 0)});
    ControlPoint* p = path->spline;
    ControlPoint* q = p->next;
    KeyNode* list = nullptr;
    ASSERT_NE(AppendKeyNode(&list, p, 10), nullptr);
    ASSERT_NE(AppendKeyNode(&list, q, 25), nullptr);
    ASSERT_NE(AppendKeyNode(&list, p, 12.3456789f), nullptr);
    EXPECT_EQ(FormatKeyList(&list, p), "10,12.3457");
    // Every node of the point is gone, even one whose frame the text rounds.
    EXPECT_EQ(Nodes(list), (std::vector<std::pair<const ControlPoint*, float>>{{q, 25}}));
    RecordingSeam seam;
    EXPECT_EQ(ParseKeyList(&list, "10, 40", p), 1);
    EXPECT_EQ(Nodes(list), (std::vector<std::pair<const ControlPoint*, float>>{{q, 25}, {p, 10}, {p, 40}}));
    EXPECT_TRUE(seam.boxes.empty());
    // A frame another point fixes is named once and added all the same; words, frames
    // before the first and empty pieces are no frames.
    EXPECT_EQ(ParseKeyList(&list, "25,,abc 0 -3 7x", p), 1);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{207});
    EXPECT_EQ(Nodes(list).back(), (std::pair<const ControlPoint*, float>{p, 25}));
    EXPECT_EQ(Nodes(list).size(), 4u);
    EXPECT_EQ(ParseKeyList(&list, "", p), 1);
    EXPECT_EQ(FormatKeyList(&list, nullptr), "");
    FreeKeyList(&list);
}

}  // namespace
