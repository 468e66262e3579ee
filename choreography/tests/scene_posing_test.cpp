// The scene's figures read and posed at chosen frames, checked against poses worked out
// here from the action files' keys and the paths; the headings of the tracking modes; the
// frames of stride actions.
#include "choreography/scene_posing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "character/figure.h"
#include "character/figure_file.h"
#include "character/pose.h"
#include "choreography/choreography_file.h"
#include "choreography/scene_evaluation.h"
#include "choreography/tests/scene_helpers.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "model/channel/channel_eval.h"
#include "skeletal/action.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

const std::string kParade = std::string(KX_TEST_DATA) + "/parade/parade.cho";

Segment* Root(FigureNode* node) { return node && node->figure ? node->figure->rootSegment : nullptr; }

// Where a point lies on a straight two-point path from a to b at a frame of a scene of
// `length` frames when the path's Ease channel has no keys.
Vec3 OnStraightPath(const Vec3& a, const Vec3& b, float frame, int length) {
    float f = (frame - 1) / float(length - 1);
    if (f > 1) f = 1;
    return a + (b - a) * f;
}

// A scene a test opens itself, freed with the actions it read however the test ends.
struct SceneOfItsOwn {
    Choreography c;
    ~SceneOfItsOwn() {
        FreeChoreographyObjects(&c);
        FreeActionLinkList();
    }
};

class ParadeScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(OpenChoreography(String(kParade.c_str()), &c), 1);
        ASSERT_EQ(LoadChoreographyFigures(&c, true), 0);
        walker = c.figures;
        robot = walker ? walker->next : nullptr;
        ASSERT_NE(robot, nullptr);
    }
    void TearDown() override {
        FreeChoreographyObjects(&c);
        FreeActionLinkList();
    }
    int PoseAt(float frame) {
        SceneFrameRequest request;
        request.frame = frame;
        return ApplyActionsAtFrame(Transform(), c.figures, true, &c, request);
    }

    RecordingSeam seam;
    Choreography c;
    FigureNode* walker = nullptr;
    FigureNode* robot = nullptr;
};

// The walker goes without turning (No-Tracking) along z = 0 and bobs up and down by its
// action's Y Translate keys (0, 20, 0 at action frames 1, 5, 10; its entry plays frames 1
// to 10 over ten scene frames, then holds the last); its arm hangs 20 units to its side.
// The robot heads along its path (Normal tracking): its front (+z) turns to +x, so its
// own +x, along which its action moves its hull 60 units by frame 20, points to -z.
TEST_F(ParadeScene, FiguresArePosedFromTheirActionKeysAlongTheirPaths) {
    struct Case {
        float frame;
        float bob;      // the walker's Y Translate
        float advance;  // the robot's X Translate
    } cases[] = {{1, 0, 0}, {5, 20, 60.0f * 4 / 19}, {10, 0, 60.0f * 9 / 19}, {20, 0, 60}};
    // Along a path the place is found by 30 chords a piece, within half a unit here.
    constexpr float kAlong = 0.5f;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.frame);
        ASSERT_EQ(PoseAt(k.frame), 0);
        const Vec3 w = OnStraightPath(Vec3(-400, 0, 0), Vec3(400, 0, 0), k.frame, 30);
        Segment* body = Root(walker);
        EXPECT_NEAR(body->posePosition.x, w.x, kAlong);
        EXPECT_NEAR(body->posePosition.y, 50 + k.bob, 0.05f);
        EXPECT_NEAR(body->posePosition.z, 0, 0.05f);
        EXPECT_NEAR(body->firstChild->posePosition.x - body->posePosition.x, 20, 0.05f);
        EXPECT_NEAR(body->firstChild->posePosition.y, 50 + k.bob, 0.05f);
        const Vec3 r = OnStraightPath(Vec3(-400, 0, 300), Vec3(400, 0, 300), k.frame, 30);
        Segment* hull = Root(robot);
        if (k.frame == 1 || k.frame == 20) {  // on keys: exact
            EXPECT_NEAR(hull->posePosition.x, r.x, kAlong);
            EXPECT_NEAR(hull->posePosition.y, 50, 0.05f);
            EXPECT_NEAR(hull->posePosition.z, 300 - k.advance, 0.05f);
        } else {  // between keys the curve of two keys stays near the straight line
            EXPECT_NEAR(hull->posePosition.z, 300 - k.advance, 3.0f);
        }
        // The mast hangs 20 units along the robot's own x: toward -z.
        EXPECT_NEAR(hull->firstChild->posePosition.z, hull->posePosition.z - 20, 0.05f);
        EXPECT_NEAR(hull->firstChild->posePosition.x, hull->posePosition.x, 0.05f);
    }
}

TEST_F(ParadeScene, AnActionIsLoadedOnceWhileItsEntryStaysInForce) {
    for (float f = 1; f <= 25; f += 1) ASSERT_EQ(PoseAt(f), 0);
    int walk = 0, march = 0;
    for (const std::string& line : seam.progress) {
        walk += line == "Loading [walk.act]";
        march += line == "Loading [march.act]";
    }
    EXPECT_EQ(walk, 1);
    EXPECT_EQ(march, 1);
    // Posing again from the start reads nothing more: the entries in force are the same.
    seam.progress.clear();
    ASSERT_EQ(PoseAt(1), 0);
    EXPECT_TRUE(seam.progress.empty());
}

TEST_F(ParadeScene, HiddenFiguresAreNotHandedOnAndAVisitorMayStopTheRun) {
    robot->drawMode |= kDrawHidden;
    std::vector<std::string> seen;
    SceneFrameRequest request;
    request.frame = 3;
    request.visit = [&](FigureNode* node, Segment* s) {
        seen.push_back(node->path.FileName().Text() + std::string(":") + String(s->name.c_str()).FileName().Text());
        return 0;
    };
    ASSERT_EQ(ApplyActionsAtFrame(Transform(), c.figures, true, &c, request), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"walker.fig:body.seg", "walker.fig:arm.seg"}));
    request.visit = [](FigureNode*, Segment*) { return 803; };
    EXPECT_EQ(ApplyActionsAtFrame(Transform(), c.figures, true, &c, request), 803);
    // Escape while a figure must be posed again stops the run.
    seam.abort = true;
    walker->state |= kStateRepose;
    EXPECT_EQ(PoseAt(4), kPoseStopped);
}

// A view draws the scene before it is rendered: whatever the figure's draw mode, the
// rendering pose that follows hands on the segments with their models read, as a rendering
// pose of the freshly read scene does. A hidden figure is handed on by neither.
TEST_F(ParadeScene, AViewsDrawingLeavesEveryDrawModeWholeForRendering) {
    // What a rendering pose at frame 3 hands on: each segment's file and whether its model
    // was read.
    auto rendered = [&] {
        std::vector<std::string> seen;
        SceneFrameRequest request;
        request.frame = 3;
        request.rendering = true;
        request.visit = [&](FigureNode* node, Segment* s) {
            if (node == walker)
                seen.push_back(String(s->name.c_str()).FileName().Text() + std::string(s->record ? "" : " unread"));
            return 0;
        };
        EXPECT_EQ(ApplyActionsAtFrame(Transform(), c.figures, true, &c, request), 0);
        return seen;
    };
    const std::vector<std::string> whole{"body.seg", "arm.seg"};
    const struct {
        const char* name;
        std::uint8_t mode;
    } kModes[] = {{"curved", 3}, {"vector", 1}, {"bound", 2}, {"mode 5", 5}, {"hidden", kDrawHidden}};
    for (const auto& k : kModes) {
        SCOPED_TRACE(k.name);
        for (bool drawnFirst : {false, true}) {
            // The figure as a scene that was just opened holds it: read, not posed.
            ReleaseNodeFigure(walker);
            ASSERT_EQ(LoadChoreographyFigures(&c, true), 0);
            walker->drawMode = k.mode;
            if (drawnFirst) {
                ASSERT_EQ(PoseAt(3), 0);  // the view's drawing
            }
            EXPECT_EQ(rendered(), (k.mode == kDrawHidden ? std::vector<std::string>{} : whole)) << drawnFirst;
        }
    }
}

TEST_F(ParadeScene, ActionScaleIsTheRootHeightOverTheActionsHeight) {
    ASSERT_EQ(PoseAt(5), 0);
    EXPECT_FLOAT_EQ(GetActionScale(walker), 1.0f);  // made for a figure of its height
    Root(walker)->offset.y = 100;  // a figure twice as tall bobs twice as far
    walker->state |= kStateRepose;
    ASSERT_EQ(PoseAt(5), 0);
    EXPECT_FLOAT_EQ(GetActionScale(walker), 2.0f);
    EXPECT_NEAR(Root(walker)->posePosition.y, 100 + 40, 0.05f);
    FigureNode none;
    EXPECT_FLOAT_EQ(GetActionScale(&none), 1.0f);
}

// A tween between two actions of the walker's script poses it between the last pose of the
// action before it and the first pose of the action after it: a tween of n frames goes
// 1/(n+1), 2/(n+1), ... of the way, and turns take the shorter way round. walk.act is
// played over its frames 1 to 5 only (Y Translate up to 20), wave.act starts at 0; lean.act
// holds Y 120 and a roll of 150 degrees (channel 9: about the vertical while the segment
// points along its rest axis), sway.act a roll of -150 degrees.
TEST_F(ParadeScene, TweensBlendTheLeavingPoseIntoTheEnteringOne) {
    const String folder = walker->script->path.Directory();
    auto file = [&](const char* name) {
        String path = folder;
        path.AppendPathPart(name);
        return path;
    };
    auto arm = [](float degrees) {  // where the arm (20 along x) hangs from the turned body
        Transform t;
        MakeTransformYXY(&t, Vec3(), Vec3(0, 0, degrees));
        Vec3 p(20, 0, 0);
        TransformPoint(t, &p);
        return p;
    };
    struct Case {
        const char* name;
        const char* from;
        int fromEnd, tweenLength;
        const char* to;
        float frame;
        float bob;      // the body's Y Translate
        float degrees;  // its roll
    } cases[] = {
        {"the leaving action's last frame", "walk.act", 5, 3, "wave.act", 5, 20, 0},
        {"a quarter of the way", "walk.act", 5, 3, "wave.act", 6, 15, 0},
        {"half way", "walk.act", 5, 3, "wave.act", 7, 10, 0},
        {"three quarters", "walk.act", 5, 3, "wave.act", 8, 5, 0},
        {"the entering action's first frame", "walk.act", 5, 3, "wave.act", 9, 0, 0},
        {"back into the tween", "walk.act", 5, 3, "wave.act", 7, 10, 0},
        {"a one-frame tween is half way", "lean.act", 10, 1, "sway.act", 11, 60, 180},
        {"the shorter way round", "lean.act", 10, 3, "sway.act", 11, 90, 165},
        {"past the tween", "lean.act", 10, 3, "sway.act", 14, 0, -150},
    };
    std::string playing;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string script = k.from + std::to_string(k.tweenLength);
        if (playing != script) {
            playing = script;
            FreeScript(walker->script);
            walker->script = MakeEntry(file(k.from).Text(), 0, 1, k.fromEnd, k.fromEnd, 0);
            walker->script->next = MakeEntry(kTweenName, 0, 1, 1, k.tweenLength, 0, kEntryTween);
            walker->script->next->next = MakeEntry(file(k.to).Text(), 0, 1, 10, 10, 0);
            walker->current = nullptr;
            walker->state |= kStateRepose;
        }
        ASSERT_EQ(PoseAt(k.frame), 0);
        Segment* body = Root(walker);
        EXPECT_NEAR(body->posePosition.y, 50 + k.bob, 0.05f);
        const Vec3 hang = body->firstChild->posePosition - body->posePosition, expected = arm(k.degrees);
        EXPECT_NEAR(hang.x, expected.x, 0.05f);
        EXPECT_NEAR(hang.y, expected.y, 0.05f);
        EXPECT_NEAR(hang.z, expected.z, 0.05f);
    }
    // An action window that loads the entering action onto the figure in the middle of the
    // tween shows that action alone.
    ASSERT_EQ(PoseAt(12), 0);
    LoadActionsForFigures(walker->figure, walker->script->next->next->action);
    PoseFigureAtFrame(nullptr, Transform(), Vec3(1, 1, 1), Root(walker), 1.0f, true);
    const Vec3 hang = Root(walker)->firstChild->posePosition - Root(walker)->posePosition;
    EXPECT_NEAR(hang.x, arm(-150).x, 0.05f);
    EXPECT_NEAR(hang.z, arm(-150).z, 0.05f);
}

// Removing a figure takes with it the fixed lights its segments carry (a ".LIT" light named
// after one of them) and no other light: not one merely named like a segment, nor a fixed
// light that another segment carries.
TEST_F(ParadeScene, RemovingAFigureTakesOnlyTheFixedLightsItsSegmentsCarry) {
    Root(walker)->firstChild->name = "lamp.LIT";
    Root(robot)->firstChild->name = "beacon.LIT";
    for (const char* name : {"lamp.LIT", "body.seg", "beacon.LIT", "arm.LIT"}) ASSERT_NE(CreateLight(&c, String(name)), nullptr);
    c.currentFigure = walker;
    seam.boxAnswers = {1};
    ASSERT_EQ(RemoveFigure(&c), 1);
    std::vector<std::string> lights;
    for (const SceneLight* l = c.lights; l; l = l->next) lights.push_back(l->set->name.Text());
    EXPECT_EQ(lights, (std::vector<std::string>{"Key", "Fill", "Back", "body.seg", "beacon.LIT", "arm.LIT"}));
    EXPECT_EQ(c.figures, robot);
}

// A figure's front is its +z: Normal tracking turns it along the way it travels, whichever
// way that is; Track-A-Target turns it toward its target.
TEST(Headings, FiguresFaceTheWayTheyGoAndTheirTargets) {
    Choreography c;
    SceneGuard guard{&c};
    c.length = 11;
    ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
    struct Case {
        Vec3 from, to;
    } paths[] = {{Vec3(0, 0, 0), Vec3(100, 0, 0)},
                 {Vec3(0, 0, 0), Vec3(0, 0, -100)},
                 {Vec3(0, 0, 0), Vec3(0, 0, 100)},
                 {Vec3(0, 0, 0), Vec3(-70, 0, 70)}};
    for (const Case& k : paths) {
        FigureNode figure;
        figure.set = NewFigureSet(String("robot.fig"));
        figure.set->path = AddPath(&c, {k.from, k.to});
        figure.tracking = kTrackNormal;
        Transform t;
        Vec3 scale;
        ComputeFigurePlacement(&c, &figure, 6, &t, &scale);
        Vec3 front(0, 0, 1), way = k.to - k.from;
        front = Vec3(t.m[0][2], t.m[1][2], t.m[2][2]);
        way.Normalize();
        EXPECT_NEAR(front.x, way.x, 1e-3) << k.to.x << " " << k.to.z;
        EXPECT_NEAR(front.y, 0, 1e-3);
        EXPECT_NEAR(front.z, way.z, 1e-3) << k.to.x << " " << k.to.z;
        // Toward a target standing off the path.
        figure.tracking = kTrackTarget;
        figure.set->target = NewTargetSet(String("robot Target"));
        figure.set->target->path = AddPath(&c, {Vec3(500, 0, 500)});
        ComputeFigurePlacement(&c, &figure, 6, &t, &scale);
        Vec3 toward = Vec3(500, 0, 500) - t.t;
        toward.Normalize();
        EXPECT_NEAR(t.m[0][2], toward.x, 1e-3);
        EXPECT_NEAR(t.m[2][2], toward.z, 1e-3);
        FreeChannelSet(&figure.set, ChannelPoolFree);
    }
}

TEST(StrideFrames, ThePartOfAStrideWalkedSinceTheEntryBegan) {
    Choreography c;
    SceneGuard guard{&c};
    c.length = 101;
    FigureNode figure;
    figure.set = NewFigureSet(String("walker.fig"));
    figure.set->path = AddPath(&c, {Vec3(0, 0, 0), Vec3(1000, 0, 0)});  // 10 units a frame
    ScriptEntry* e = MakeEntry("walk.act", 0, 1, 11, 40, 0, kEntryStride);
    e->stride = 50;  // five frames a stride
    struct Case {
        float frame, local, expected;
    } cases[] = {
        {1, 1, 1},               // no distance yet: the first frame
        {3.5f, 3.5f, 6},         // half a stride: half of the ten frames from start to end
        {6, 6, 1},               // a whole stride: the cycle starts again
        {8.5f, 8.5f, 6},
        {45, 45, 9},             // past the entry's length the phase of its last frame holds
    };
    for (const Case& k : cases)
        EXPECT_NEAR(GetStrideActionFrame(&c, &figure, e, k.frame, 1.0f, k.local), k.expected, 1e-3) << k.frame;
    // An action twice as large takes strides twice as long.
    EXPECT_NEAR(GetStrideActionFrame(&c, &figure, e, 6, 2.0f, 6), 6, 1e-3);
    // No stride, no path, no length: the entry's first frame.
    e->stride = 0;
    EXPECT_EQ(GetStrideActionFrame(&c, &figure, e, 6, 1, 6), 1);
    delete e;
    FreeChannelSet(&figure.set, ChannelPoolFree);
}

// A new figure's name becomes <scene folder>\<base>\<base>.fig; blanks around it go, a name
// that could reach another folder or file is refused, and blanks alone are no name.
TEST(ProjectFigures, ANewFiguresNameNamesItsFileInAFolderOfItsOwn) {
    struct Case {
        const char* typed;
        NewFigureName result;
        const char* file;  // under the scene's folder, when the name is good
    };
    const Case kCases[] = {
        {"robot", kNewFigureNameGood, "robot/robot.fig"},
        {"robot.fig", kNewFigureNameGood, "robot/robot.fig"},
        {"robot.txt", kNewFigureNameGood, "robot/robot.fig"},
        {"  Big robot ", kNewFigureNameGood, "Big robot/Big robot.fig"},
        {"r2.d2", kNewFigureNameGood, "r2/r2.fig"},
        {"", kNewFigureNameEmpty, nullptr},
        {" \t ", kNewFigureNameEmpty, nullptr},
        {"..", kNewFigureNameRefused, nullptr},
        {".fig", kNewFigureNameRefused, nullptr},
        {"robot.", kNewFigureNameRefused, nullptr},
        {"..\\robot", kNewFigureNameRefused, nullptr},
        {"sub/robot", kNewFigureNameRefused, nullptr},
        {"C:robot", kNewFigureNameRefused, nullptr},
        {"ro*bot", kNewFigureNameRefused, nullptr},
        {"ro?bot", kNewFigureNameRefused, nullptr},
        {"ro\"bot", kNewFigureNameRefused, nullptr},
        {"ro<b>t", kNewFigureNameRefused, nullptr},
        {"ro|bot", kNewFigureNameRefused, nullptr},
        {"ro\tbot", kNewFigureNameRefused, nullptr},
    };
    for (const Case& k : kCases) {
        String path("untouched");
        EXPECT_EQ(NewFigureFilePath(String("C:\\show\\parade.cho"), k.typed, &path), k.result) << k.typed;
        std::string want = k.file ? std::string("C:\\show\\") + k.file : "untouched";
        for (char& ch : want)
            if (ch == '/') ch = '\\';
        EXPECT_EQ(path.Text(), want) << k.typed;
    }
}

// In code page 932 a name is looked at in whole characters: the second byte of ソ and 表 is
// "\", of ポ "|", and none of them is a separator or a character a file name may not hold.
TEST(ProjectFigures, AJapaneseNameIsGoodWhateverItsSecondBytes) {
    Japanese932Scope japanese;
    if (!japanese.Active()) GTEST_SKIP() << "the system's code page is not 932";
    for (const char* typed : {KX_SOFA, KX_HYO, KX_PO, KX_YAMA KX_UDE ".fig"}) {
        String path;
        ASSERT_EQ(NewFigureFilePath(String("C:\\show\\parade.cho"), typed, &path), kNewFigureNameGood)
            << typed;
        const String base = String(typed).WithoutExtension();
        EXPECT_EQ(CompareText(path, String("C:\\show\\") + base + "\\" + base + ".fig"), 0) << path.Text();
    }
    String refused;
    EXPECT_EQ(NewFigureFilePath(String("C:\\show\\parade.cho"), KX_SOFA "\\x", &refused),
              kNewFigureNameRefused);
}

// The project's figures are the figure files one folder below the choreography's folder
// (any case of "fig"), by name; one lying in the folder itself is not listed. A listed one
// read into the scene becomes its last, current figure with its channel set.
TEST(ProjectFigures, ListedFromTheFoldersBesideTheSceneAndReadIn) {
    RecordingSeam seam;
    const std::vector<std::string> found = ListProjectFigures(String(kParade.c_str()));
    std::vector<std::string> names;
    for (const std::string& f : found) names.push_back(String(f.c_str()).FileName().Text());
    EXPECT_EQ(names, (std::vector<std::string>{"robot.fig", "walker.fig"}));
    Choreography c;
    SceneGuard guard{&c};
    ASSERT_EQ(OpenChoreography(String(kParade.c_str()), &c), 1);
    FigureNode* last = c.figures->next;
    FigureNode* added = LoadFigureIntoChoreography(&c, String(found[1].c_str()).WithoutExtension());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(last->next, added);
    EXPECT_EQ(c.currentFigure, added);
    EXPECT_TRUE(c.changed);
    EXPECT_EQ(String(found[1].c_str()), added->path);  // the extension ".fig" put back
    ASSERT_NE(added->figure, nullptr);
    ASSERT_NE(added->set, nullptr);
    EXPECT_EQ(String("walker.fig"), added->set->name);
    // A file that does not read adds nothing.
    c.changed = false;
    EXPECT_EQ(LoadFigureIntoChoreography(&c, String((kParade + "_missing.fig").c_str())), nullptr);
    EXPECT_EQ(added->next, nullptr);
    EXPECT_FALSE(c.changed);
    // A figure still to be made: empty, its file to be written, last and current.
    FigureNode* made = AddEmptyFigureToChoreography(&c, String("Show/Hero/Hero"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(added->next, made);
    EXPECT_EQ(c.currentFigure, made);
    EXPECT_TRUE(c.changed);
    EXPECT_EQ(String("Show/Hero/Hero.fig"), made->path);
    ASSERT_NE(made->figure, nullptr);
    EXPECT_EQ(made->figure->rootSegment, nullptr);
    EXPECT_EQ(made->figure->path, made->path);
    EXPECT_TRUE(made->figure->figureFlags & kFigureChanged);
    ASSERT_NE(made->set, nullptr);
    EXPECT_TRUE(IsNewEmptyFigure(made));
    EXPECT_FALSE(IsNewEmptyFigure(added));
    // Written in a folder of its own, it reads back as the empty figure it is.
    TempDir dir;
    made->figure->path = String(dir.File("Hero/Hero.fig").c_str());
    ASSERT_EQ(SaveFigure(made->figure), 1);
    EXPECT_FALSE(IsNewEmptyFigure(made));
    Figure* again = LoadFigure(made->figure->path);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->rootSegment, nullptr);
    DestroyFigure(again);
    FreeActionLinkList();
}


// A window saved its own copy of a figure: the scene lets go of its copies of that file
// (the figure's own node, and a carrier whose figure holds it attached, with the attached
// node borrowing from it) and reads the written file when it is posed next. Under the
// sanitizers no node is left holding a figure freed under it.
TEST(SceneFigureCopies, AFigureWrittenByAWindowIsReadAgainWhenPosed) {
    RecordingSeam seam;
    TempDir dir;
    std::filesystem::copy(std::string(KX_TEST_DATA) + "/parade", dir.File("parade"),
                          std::filesystem::copy_options::recursive);
    const String walkerFile(dir.File("parade/walker/walker.fig").c_str());
    const String robotFile(dir.File("parade/robot/robot.fig").c_str());
    struct Case {
        std::vector<String> written;
        int forgotten;        // top-level nodes let go of
        bool walkerForgotten;
    };
    const Case kCases[] = {
        {{String(dir.File("parade/loose.fig").c_str())}, 0, false},
        {{walkerFile}, 1, true},
        // The robot's own node and the walker, who carries the robot.
        {{robotFile}, 2, true},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.written[0].Text());
        SceneOfItsOwn scene;
        Choreography& c = scene.c;
        ASSERT_EQ(OpenChoreography(String(dir.File("parade/parade.cho").c_str()), &c), 1);
        ASSERT_EQ(LoadChoreographyFigures(&c, true), 0);
        FigureNode* walker = c.figures;
        ASSERT_EQ(AttachFigureFile(walker->figure, walker->figure->rootSegment, robotFile), 1);
        auto* rider = new FigureNode;
        rider->path = robotFile;
        walker->firstAttached = rider;
        ASSERT_NE(EnsureNodeFigure(rider, walker), nullptr);
        ASSERT_TRUE(rider->borrowsFigure);
        SceneFrameRequest request;
        request.frame = 1;
        ASSERT_EQ(ApplyActionsAtFrame(Transform(), c.figures, true, &c, request), 0);
        // The window's copy moves the arm 30 units further out and is written.
        Figure* own = LoadFigure(walkerFile);
        ASSERT_NE(own, nullptr);
        own->rootSegment->firstChild->offset.x = 50;
        own->figureFlags |= kFigureChanged;
        ASSERT_EQ(SaveFigure(own), 1);
        DestroyFigure(own);

        EXPECT_EQ(ForgetSceneFigureCopies(&c, k.written), k.forgotten);
        EXPECT_EQ(walker->figure == nullptr, k.walkerForgotten);
        EXPECT_EQ(rider->figure == nullptr, k.walkerForgotten);
        ASSERT_EQ(LoadChoreographyFigures(&c, false), 0);
        ASSERT_EQ(ApplyActionsAtFrame(Transform(), c.figures, true, &c, request), 0);
        Segment* body = Root(walker);
        const float arm = body->firstChild->posePosition.x - body->posePosition.x;
        EXPECT_NEAR(arm, k.walkerForgotten ? 50 : 20, 0.05f);
        // Read again from the file the window wrote, it has nothing to write; kept, it keeps
        // what the scene changed in it (the attached robot).
        EXPECT_EQ((walker->figure->figureFlags & kFigureChanged) == 0, k.walkerForgotten);
        // The next case starts from the walker's own file.
        std::filesystem::copy_file(std::string(KX_TEST_DATA) + "/parade/walker/walker.fig", walkerFile.Text(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

// A scene names an attached figure as the file system names it: spelt in another case
// (Émile.fig and éMILE.FIG on Windows, ａ and Ａ in code page 932) or with the other slash,
// it is the figure its carrier holds, borrowed, and never read a second time (two copies of
// one file would each be saved over the other).
TEST(SceneFigureCopies, AnAttachedFigureSpeltOtherwiseIsTheCarriersWesternAndJapanese) {
    Japanese932Scope japanese;
    RecordingSeam seam;
    TempDir dir;
    std::filesystem::copy(std::string(KX_TEST_DATA) + "/parade", dir.File("parade"),
                          std::filesystem::copy_options::recursive);
    struct Case {
        std::string file;     // as the carrier's figure holds it
        std::string respelt;  // as the scene names it
    };
    std::vector<Case> cases = {{"robot/robot.fig", "robot\\robot.fig"}};
#ifdef _WIN32
    if (japanese.Active())
        cases.push_back({"robot/\x82\x81.fig", "ROBOT/\x82\x60.FIG"});  // ａ Ａ
    else
        cases.push_back({"robot/\xC9mile.fig", "ROBOT/\xE9MILE.FIG"});  // Émile éMILE
#endif
    for (const Case& k : cases) {
        SCOPED_TRACE(k.respelt);
        const std::string file = dir.File("parade/" + k.file);
        if (k.file != "robot/robot.fig") {
            ASSERT_TRUE(WriteFileBytes(file, ReadFileBytes(dir.File("parade/robot/robot.fig"))));
        }
        SceneOfItsOwn scene;
        Choreography& c = scene.c;
        ASSERT_EQ(OpenChoreography(String(dir.File("parade/parade.cho").c_str()), &c), 1);
        ASSERT_EQ(LoadChoreographyFigures(&c, true), 0);
        FigureNode* walker = c.figures;
        ASSERT_EQ(AttachFigureFile(walker->figure, walker->figure->rootSegment, String(file.c_str())), 1);
        ASSERT_NE(walker->figure->firstAttached, nullptr);
        auto* rider = new FigureNode;
        rider->path = String(dir.File("parade/" + k.respelt).c_str());
        walker->firstAttached = rider;
        EXPECT_EQ(EnsureNodeFigure(rider, walker), walker->figure->firstAttached);
        EXPECT_TRUE(rider->borrowsFigure);
    }
    EXPECT_TRUE(seam.boxes.empty());
}

// A carrier may hold two attached figures of one file name from two folders (a figure's Save
// As keeps them apart, sword\sword.fig and sword1\sword1.fig, only once it ran). A scene that
// names each by its path poses each: the second is never taken for the first because the
// first's file name is the same. A name matching none of their paths still finds a figure of
// that file name, as a scene that names its figures from another folder does.
TEST(SceneFigureCopies, TwoAttachedFiguresOfOneFileNameAreEachTheirOwn) {
    RecordingSeam seam;
    TempDir dir;
    std::filesystem::copy(std::string(KX_TEST_DATA) + "/parade", dir.File("parade"),
                          std::filesystem::copy_options::recursive);
    const std::string files[] = {dir.File("parade/a/robot.fig"), dir.File("parade/b/robot.fig")};
    for (const char* folder : {"a", "b"})
        std::filesystem::copy(dir.File("parade/robot"), dir.File(std::string("parade/") + folder),
                              std::filesystem::copy_options::recursive);
    SceneOfItsOwn scene;
    Choreography& c = scene.c;
    ASSERT_EQ(OpenChoreography(String(dir.File("parade/parade.cho").c_str()), &c), 1);
    ASSERT_EQ(LoadChoreographyFigures(&c, true), 0);
    FigureNode* walker = c.figures;
    for (const std::string& file : files)
        ASSERT_EQ(AttachFigureFile(walker->figure, walker->figure->rootSegment, String(file.c_str())), 1);
    Figure* held[2] = {nullptr, nullptr};
    for (Figure* a = walker->figure->firstAttached; a; a = a->nextAttached)
        for (int i = 0; i < 2; ++i)
            if (SameFilePath(a->path.Text(), files[i].c_str())) held[i] = a;
    ASSERT_TRUE(held[0] && held[1] && held[0] != held[1]);
    // Asked for in either order.
    for (const int first : {0, 1}) {
        SCOPED_TRACE(files[first]);
        FigureNode* nodes[2] = {new FigureNode, new FigureNode};
        nodes[0]->path = String(files[first].c_str());
        nodes[1]->path = String(files[1 - first].c_str());
        nodes[0]->next = nodes[1];
        walker->firstAttached = nodes[0];
        EXPECT_EQ(EnsureNodeFigure(nodes[0], walker), held[first]);
        EXPECT_EQ(EnsureNodeFigure(nodes[1], walker), held[1 - first]);
        FigureNode* elsewhere = new FigureNode;
        elsewhere->path = String(dir.File("parade/c/robot.fig").c_str());
        nodes[1]->next = elsewhere;
        Figure* found = EnsureNodeFigure(elsewhere, walker);
        EXPECT_TRUE(found == held[0] || found == held[1]);
        FreeFigureList(walker->firstAttached);
        walker->firstAttached = nullptr;
    }
    // Names that match no path (a scene whose figures were saved from other folders) still
    // give each node a figure of its own: the file name alone never hands a node the figure
    // another node holds or names by its path, whichever node asks first.
    const struct {
        const char* first;
        const char* second;
        int secondHeld;  // the figure the second node names by its path; -1 for none
    } byFileName[] = {
        {"parade/c/robot.fig", "parade/d/robot.fig", -1},
        {"parade/c/robot.fig", "parade/a/robot.fig", 0},
        {"parade/c/ROBOT.FIG", "parade/b/robot.fig", 1},
    };
    for (const auto& row : byFileName) {
        SCOPED_TRACE(std::string(row.first) + " then " + row.second);
        FigureNode* nodes[2] = {new FigureNode, new FigureNode};
        nodes[0]->path = String(dir.File(row.first).c_str());
        nodes[1]->path = String(dir.File(row.second).c_str());
        nodes[0]->next = nodes[1];
        walker->firstAttached = nodes[0];
        Figure* first = EnsureNodeFigure(nodes[0], walker);
        Figure* second = EnsureNodeFigure(nodes[1], walker);
        EXPECT_TRUE(first == held[0] || first == held[1]);
        EXPECT_TRUE(second == held[0] || second == held[1]);
        EXPECT_NE(first, second);
        if (row.secondHeld >= 0) {
            EXPECT_EQ(second, held[row.secondHeld]);
        }
        FreeFigureList(walker->firstAttached);
        walker->firstAttached = nullptr;
    }
    EXPECT_TRUE(seam.boxes.empty());
}

// How a node under a carrier found its attached figure before the carriers' look-ups: a
// walk of the carrier's whole tree for each node and a walk of all the carrier's nodes for
// each figure of the file name. Kept here as the answer the look-ups must give.
namespace walked {

String FigureFileOf(const FigureNode* node) {
    String path = node->path;
    if (!(path.Extension() == "fig")) path = path.WithoutExtension() + ".fig";
    return path;
}

bool ClaimedByAnother(const FigureNode* first, const FigureNode* node, const Figure* figure) {
    for (const FigureNode* n = first; n; n = n->next) {
        if (n != node) {
            if (n->figure == figure) return true;
            if (!n->figure && SameFilePath(FigureFileOf(n).Text(), figure->path.Text())) return true;
        }
        if (ClaimedByAnother(n->firstAttached, node, figure)) return true;
    }
    return false;
}

enum class NamedBy { kPath, kFreeFileName, kFileName };

Figure* AttachedFigureNamed(Figure* carrier, const FigureNode* carrierNode, const FigureNode* node,
                            const String& path, NamedBy by) {
    for (Figure* a = carrier ? carrier->firstAttached : nullptr; a; a = a->nextAttached) {
        if (by == NamedBy::kPath
                ? SameFilePath(a->path.Text(), path.Text())
                : SameFilePath(a->path.FileNamePart(), path.FileNamePart()) &&
                      (by == NamedBy::kFileName || !ClaimedByAnother(carrierNode->firstAttached, node, a)))
            return a;
        if (Figure* deeper = AttachedFigureNamed(a, carrierNode, node, path, by)) return deeper;
    }
    return nullptr;
}

// The nodes get their figures in the order the scene loads them; a node whose figure is not
// among the carrier's has no file here and stays without one (and its nodes too).
void LoadTree(FigureNode* first, FigureNode* carrier) {
    for (FigureNode* node = first; node; node = node->next) {
        if (!node->figure && carrier && carrier->figure) {
            for (const NamedBy by : {NamedBy::kPath, NamedBy::kFreeFileName, NamedBy::kFileName})
                if ((node->figure =
                         AttachedFigureNamed(carrier->figure, carrier, node, FigureFileOf(node), by)))
                    break;
        }
        if (node->figure) LoadTree(node->firstAttached, node);
    }
}

}  // namespace walked

// Random carriers' trees of attached figures and random scenes under them, many of one file
// name from several folders, spelt in other cases and with either slash, some nodes holding
// a figure already: every node gets the figure the walks gave it.
TEST(SceneFigureCopies, NodesBorrowTheFiguresTheWalksOfTheWholeTreeGaveThem) {
    RecordingSeam seam;
    const char* const folders[] = {"a", "b", "A", "c"};
    const char* const names[] = {"robot", "ROBOT", "arm", "leg"};
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto pick = [&](int n) { return int(random() % unsigned(n)); };
        auto somePath = [&]() {
            const char slash = pick(2) ? '/' : '\\';
            std::string path = std::string("scene") + slash + folders[pick(4)] + slash + names[pick(4)];
            if (pick(3)) path += pick(2) ? ".fig" : ".FIG";
            return path;
        };
        // The top figure and its tree: up to three levels, up to four figures each.
        std::vector<Figure*> all;
        Figure* top = new Figure;
        top->path = "scene/top.fig";
        std::function<void(Figure*, int)> grow = [&](Figure* f, int depth) {
            Figure** link = &f->firstAttached;
            for (int i = pick(depth == 0 ? 6 : 4); i > 0 && depth < 3; --i) {
                Figure* a = new Figure;
                std::string path = somePath();
                if (path.size() < 5 || path.compare(path.size() - 4, 4, ".fig") != 0) path += ".fig";
                a->path = path.c_str();
                all.push_back(a);
                *link = a;
                link = &a->nextAttached;
                grow(a, depth + 1);
            }
        };
        grow(top, 0);
        // Two copies of one random scene of nodes under a node holding the top figure.
        std::function<FigureNode*(int)> nodes = [&](int depth) -> FigureNode* {
            FigureNode* first = nullptr;
            FigureNode** link = &first;
            for (int i = pick(depth == 0 ? 8 : 4); i > 0 && depth < 3; --i) {
                auto* n = new FigureNode;
                std::string path = somePath();
                if (!all.empty() && pick(3) == 0) path = all[std::size_t(pick(int(all.size())))]->path.Text();
                n->path = path.c_str();
                if (!all.empty() && pick(6) == 0) {
                    n->figure = all[std::size_t(pick(int(all.size())))];
                    n->borrowsFigure = true;
                }
                n->firstAttached = nodes(depth + 1);
                *link = n;
                link = &n->next;
            }
            return first;
        };
        const unsigned sceneSeed = unsigned(random());
        FigureNode* carriers[2];
        for (FigureNode*& carrier : carriers) {
            random.seed(sceneSeed);
            carrier = new FigureNode;
            carrier->path = "scene/top.fig";
            carrier->figure = top;
            carrier->borrowsFigure = true;
            carrier->firstAttached = nodes(0);
        }
        walked::LoadTree(carriers[0], nullptr);
        Choreography c;
        c.figures = carriers[1];
        LoadChoreographyFigures(&c, false);
        c.figures = nullptr;
        std::function<void(const FigureNode*, const FigureNode*)> same = [&](const FigureNode* w,
                                                                             const FigureNode* l) {
            for (; w && l; w = w->next, l = l->next) {
                EXPECT_EQ(l->figure, w->figure) << w->path.Text();
                same(w->firstAttached, l->firstAttached);
            }
            EXPECT_EQ(w == nullptr, l == nullptr);
        };
        same(carriers[0], carriers[1]);
        // The figures are the test's: the nodes let go of them before they go.
        std::function<void(FigureNode*)> letGo = [&](FigureNode* n) {
            for (; n; n = n->next) {
                n->figure = nullptr;
                letGo(n->firstAttached);
            }
        };
        for (FigureNode* carrier : carriers) {
            letGo(carrier);
            FreeFigureList(carrier);
        }
        DestroyFigure(top);
    }
}

}  // namespace
