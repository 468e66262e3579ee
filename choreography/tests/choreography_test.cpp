/*
 * Drives the scene functions on real Choreography objects and compares the lists, lengths, names
 * and selection they leave behind. Most tests share one fixture scene, while those that run a
 * table of cases build a fresh scene or figure for each row, so that no row sees another's edits.
 * Where a function puts a question to the user, the test queues the answer beforehand and
 * afterwards checks which message boxes were recorded. Paths, lights and figures are linked lists,
 * so many checks compare node addresses and next pointers to show what was kept, replaced or
 * appended.
 */
#include "choreography/choreography.h"

#include <gtest/gtest.h>

#include <functional>

#include "choreography/script_edit.h"
#include "choreography/tests/scene_helpers.h"
#include "model/channel/channel_eval.h"
#include "testing/recording_seam.h"

namespace {

// Members are destroyed in reverse order, so guard must stay declared after c: it holds a pointer
// to c and has to go while c still exists.
class Scene : public ::testing::Test {
protected:
    // Stands in for message boxes: it records the id, text and kind of each box and takes its
    // replies from boxAnswers, so a test sets the answers before the call that asks.
    RecordingSeam seam;
    Choreography c;
    SceneGuard guard{&c};
};

TEST_F(Scene, ANewSceneGetsOneCameraTargetAndLightWithTheirDefaults) {
    ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
    ChannelSet* camera = c.camera;
    SceneLight* light = c.lights;
    // A second call also reports 1 but must make nothing new. The camera and light keep their
    // addresses, and the light is still alone in its list.
    ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
    EXPECT_EQ(c.camera, camera);
    EXPECT_EQ(c.lights, light);
    EXPECT_EQ(light->next, nullptr);
    EXPECT_EQ(c.currentLight, light);
    EXPECT_EQ(camera->count, kCameraChannels);
    EXPECT_EQ(camera->kind, kKindCamera);
    EXPECT_EQ(c.cameraTarget->count, 1);
    EXPECT_EQ(c.cameraTarget->kind, kKindTarget);
    EXPECT_EQ(String("Camera"), camera->name);
    EXPECT_EQ(GetChannelValue(camera, 1, 7), 100.0f);
    EXPECT_EQ(GetChannelValue(camera, 11, 7), 10.0f);
    for (short i = kLightRed; i <= kLightBlue; ++i) EXPECT_EQ(GetChannelValue(light->set, i, 3), 191.0f);
    EXPECT_EQ(GetChannelValue(light->set, kLightType, 3), 1.0f);
    FigureNode* figure = AddFigure(&c.figures, "robot.fig");
    EXPECT_EQ(GetChannelValue(figure->set, kFigXScale, 3), 100.0f);
    EXPECT_EQ(GetPathChannelNames().size(), 7u);
    EXPECT_EQ(GetCameraChannelNames()[11], String("Stereo Spacing"));
    EXPECT_EQ(GetLightChannelNames()[8], String("Focal Length"));
}

TEST_F(Scene, LengthIsTheLatestFrameUsedAndAtLeastThirty) {
    EXPECT_EQ(GetChoreographyLength(&c), 30.0f);
    FigureNode* figure = AddFigure(&c.figures, "robot.fig");
    // The entry waits 10 frames, runs 40 and adds 5 more, so it ends at 10 + 40 + 5 = 55. The two
    // arguments between the wait and the run do not count towards the length.
    figure->script = MakeEntry("walk.act", 10, 1, 40, 40, 5);
    EXPECT_EQ(GetChoreographyLength(&c), 55.0f);
    // The longest track counts, and an attached figure's keys too.
    figure->script->nextTrack = MakeEntry("wave.act", 0, 1, 10, 60, 0);
    // The second track ends at 0 + 60 + 0 = 60. Tracks run side by side, so the later end is taken
    // and the two are not added up to 115.
    EXPECT_EQ(GetChoreographyLength(&c), 60.0f);
    FigureNode* arm = AddFigure(&figure->firstAttached, "arm.fig");
    ASSERT_EQ(SetChannelKey(arm->set, kFigRoll, 70, 10), 1);
    EXPECT_EQ(GetChoreographyLength(&c), 70.0f);
    // The default objects come only now, so that the lengths above rest on figures alone and the
    // next one on a light's key.
    ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
    ASSERT_EQ(SetChannelKey(c.lights->set, kLightRed, 90, 10), 1);
    EXPECT_EQ(GetChoreographyLength(&c), 90.0f);
}

// The scene's length is held in 16 bits: whatever makes it longer than 32767 frames cuts it
// there, where a wrapped length would turn negative and refuse every frame.
TEST_F(Scene, LengthsPastSixteenBitsAreCutNotWrapped) {
    // Retiming scales the frame count by old rate over new: 20000 * 30 / 15 = 40000, which would
    // wrap to -25536 in 16 bits and is cut to 32767, while 20000 * 30 / 60 = 10000 fits.
    // Stretching to 300 % gives 60000 and is cut too; 150 % gives 30000 and is kept.
    struct Case {
        const char* name;
        int before;
        std::function<void(Choreography*)> change;
        int after;
    } cases[] = {
        {"a frame rate halved", 20000, [](Choreography* s) { ASSERT_TRUE(RetimeChoreography(s, 15)); }, 32767},
        {"a frame rate doubled", 20000, [](Choreography* s) { ASSERT_TRUE(RetimeChoreography(s, 60)); }, 10000},
        {"stretched to 300 %", 20000, [](Choreography* s) { ASSERT_TRUE(StretchChoreographyByPercent(s, 300)); },
         32767},
        {"stretched to 150 %", 20000, [](Choreography* s) { ASSERT_TRUE(StretchChoreographyByPercent(s, 150)); },
         30000},
        // An entry that waits 30000 frames and then runs 10000.
        {"a script past the end",
         30,
         [](Choreography* s) {
             AddFigure(&s->figures, "robot.fig")->script = MakeEntry("walk.act", 30000, 1, 40, 10000, 0);
             // The cut has to happen inside ChoreographyLengthFrames: this field has 16 bits, and
             // storing the plain sum of 40000 would already wrap.
             s->length = ChoreographyLengthFrames(s);
         },
         32767},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Choreography scene;
        SceneGuard g{&scene};
        // The rate is set here because the retiming rows depend on the ratio of this rate to the
        // new one.
        scene.frameRate = 30;
        scene.length = std::int16_t(k.before);
        k.change(&scene);
        EXPECT_EQ(scene.length, k.after);
    }
}

// After an edit the scene is as long as what it uses: keys and scripts past its end make it
// longer, and a render range that ran to its end follows; a range the user chose stays. It is
// never shorter than a new scene is made (DIRECTION DefaultFrames), so a scene made long by
// that keeps its length.
TEST_F(Scene, AnEditMakesTheSceneAsLongAsWhatItUses) {
    // A render range runs to the end when renderEnd equals the length before the edit. With length
    // 30 and end 30, a key at 50 moves both to 50; with end 20 only the length moves. It works
    // downwards as well: length and end of 80 with a last key at 40 both become 40.
    struct Case {
        const char* name;
        int length;                // before the edit
        float renderStart, renderEnd;
        // Acts as a floor. In the row with 100 the last key is at 40, yet the scene stays at 100.
        int least;                 // a new scene's length
        std::function<void(Choreography*)> edit;
        int after;
        float renderEndAfter;
    } const cases[] = {
        {"nothing past the end", 30, 1, 30, 30, [](Choreography*) {}, 30, 30},
        {"a figure keyed at 50", 30, 1, 30, 30,
         [](Choreography* s) { ASSERT_EQ(SetChannelKey(AddFigure(&s->figures, "robot.fig")->set, kFigRoll, 50, 10), 1); },
         50, 50},
        {"a script of 55 frames", 30, 1, 30, 30,
         [](Choreography* s) { AddFigure(&s->figures, "robot.fig")->script = MakeEntry("walk.act", 10, 1, 40, 40, 5); },
         55, 55},
        {"a chosen render range stays", 30, 5, 20, 30,
         [](Choreography* s) { ASSERT_EQ(SetChannelKey(AddFigure(&s->figures, "robot.fig")->set, kFigRoll, 50, 10), 1); },
         50, 20},
        {"keys taken back in", 80, 1, 80, 30,
         [](Choreography* s) { ASSERT_EQ(SetChannelKey(AddFigure(&s->figures, "robot.fig")->set, kFigRoll, 40, 10), 1); },
         40, 40},
        {"a long new scene", 100, 1, 100, 100,
         [](Choreography* s) { ASSERT_EQ(SetChannelKey(AddFigure(&s->figures, "robot.fig")->set, kFigRoll, 40, 10), 1); },
         100, 100},
        {"a start past the shorter end", 80, 60, 80, 30, [](Choreography*) {}, 30, 60},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Choreography scene;
        SceneGuard g{&scene};
        scene.length = std::int16_t(k.length);
        scene.renderStart = k.renderStart;
        scene.renderEnd = k.renderEnd;
        k.edit(&scene);
        // The old length must still be in scene.length at this call, since it is what tells a
        // range that ran to the end from one the user chose.
        UpdateChoreographyLength(&scene, std::int16_t(k.least));
        EXPECT_EQ(scene.length, k.after);
        // The start is not moved even when it lies past the new end. With start 60 and a new
        // length of 30, the end stops at 60 so that it does not fall before the start.
        EXPECT_EQ(scene.renderStart, k.renderStart);
        EXPECT_EQ(scene.renderEnd, k.renderEndAfter);
    }
}

TEST_F(Scene, PathNamesStayUnique) {
    Path* a = CreatePath(&c);
    Path* b = CreatePath(&c);
    EXPECT_EQ(String("path0"), a->name);
    EXPECT_EQ(String("path1"), b->name);
    RemovePath(&c, a);
    Path* again = CreatePath(&c);
    // The lowest free number is used: path1 is still taken, but removing the first path freed
    // path0.
    EXPECT_EQ(String("path0"), again->name);
    // Another path's name gets a "0" for each clash and the message.
    Path* d = CreatePath(&c);
    EXPECT_EQ(RenamePath(c.paths, b, String("path00")), 0);
    // Both path0 and path00 are taken by now, so two zeros are added and the result is path000.
    // The return value 1 says that the name was altered, and the message appears once, not once
    // for each clash.
    EXPECT_EQ(RenamePath(c.paths, d, String("path0")), 1);
    EXPECT_EQ(String("path000"), d->name);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{206});
    // Its own name again is no clash.
    EXPECT_EQ(RenamePath(c.paths, d, String("path000")), 0);
    EXPECT_EQ(String("path000"), d->name);
    EXPECT_EQ(seam.BoxIds().size(), 1u);
    // Names are compared exactly: a name differing in case is free.
    EXPECT_EQ(RenamePath(c.paths, d, String("PATH1")), 0);
    EXPECT_EQ(String("PATH1"), d->name);
}

TEST_F(Scene, RemovingAPathTakesItsObjectsOffAndDropsTheirFixedFrames) {
    ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
    Path* keep = AddPath(&c, {Vec3(0, 0, 0), Vec3(1, 0, 0)});
    Path* gone = AddPath(&c, {Vec3(0, 0, 0), Vec3(1, 0, 0)});
    c.camera->path = gone;
    c.cameraTarget->path = keep;
    FigureNode* figure = AddFigure(&c.figures, "robot.fig");
    figure->set->path = gone;
    // This key refers to a point of the path about to be removed. It has to leave the list with
    // the path, or it would point into something no longer in the scene.
    figure->keys = new KeyNode{gone->spline, 4, nullptr};
    // The camera sits on the removed path, but its key refers to a point of the other one. Keys
    // are judged by the point they refer to, not by the path their object is on, so this one
    // survives.
    c.cameraKeys = new KeyNode{keep->spline, 4, nullptr};
    EXPECT_TRUE(IsPathOccupied(&c, gone));
    c.currentPath = gone;
    RemovePath(&c, gone);
    EXPECT_EQ(c.camera->path, nullptr);
    EXPECT_EQ(figure->set->path, nullptr);
    EXPECT_EQ(figure->keys, nullptr);
    EXPECT_NE(c.cameraKeys, nullptr);
    EXPECT_EQ(c.cameraTarget->path, keep);
    // The selection is cleared; the remaining path does not become current in its place.
    EXPECT_EQ(c.currentPath, nullptr);
    EXPECT_EQ(c.paths, keep);
    EXPECT_EQ(keep->next, nullptr);
}

TEST_F(Scene, TheFirstAddedLightReplacesTheDefaultOne) {
    ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
    SceneLight* first = CreateLight(&c, String("LIGHT"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(c.lights, first);
    EXPECT_NE(c.currentLight, nullptr);  // never the freed default light
    EXPECT_EQ(c.currentLight, first);
    // Once on a path, this light is kept, and the next one goes after it in the list.
    first->set->path = CreatePath(&c);
    SceneLight* second = CreateLight(&c, String("LIGHT"));
    EXPECT_EQ(c.lights, first);
    EXPECT_EQ(first->next, second);
    SelectLightByIndex(&c, 1);
    EXPECT_EQ(c.currentLight, second);
    // Indexes start at 0, so 5 is past the end of a list of two; the selection then stays as it
    // was.
    SelectLightByIndex(&c, 5);
    EXPECT_EQ(c.currentLight, second);
    // A fixed light is not a default light.
    Choreography d;
    SceneGuard g{&d};
    // The test gives this light no path, and it still keeps the head of the list when another is
    // added.
    SceneLight* fixed = CreateLight(&d, String("lamp.LIT"));
    CreateLight(&d, String("LIGHT"));
    EXPECT_EQ(d.lights, fixed);
}

// A new object goes on the current path while it is free; an occupied one is offered, and
// the answer keeps it, makes a new path of one point at the origin given, or cancels.
TEST_F(Scene, NewObjectsFindTheirPath) {
    ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
    int asked = 0;
    short answer = 0;
    // Captures by reference, so the loop below can change the answer between calls and count how
    // often the question was put.
    auto ask = [&] {
        ++asked;
        return int(answer);
    };
    // No current path: a new one, current.
    Path* made = ChoosePathForObject(&c, Vec3(5, 6, 7), ask);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(c.currentPath, made);
    EXPECT_EQ(made->spline->Position(), Vec3(5, 6, 7));
    EXPECT_EQ(made->spline->next, nullptr);
    EXPECT_EQ(asked, 0);
    // The free path is returned as it is, so the origin passed here is not used.
    EXPECT_EQ(ChoosePathForObject(&c, Vec3(), ask), made);  // still free
    // From here on the path is occupied, which is what makes the later calls ask.
    SceneLight* light = AddLightToPath(&c, made);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(c.lights, light);  // the default light gave way
    EXPECT_EQ(c.currentLight, light);
    EXPECT_EQ(String("LIGHT"), light->set->name);
    EXPECT_TRUE(c.changed);
    // Answer 0 cancels and gives null, 1 returns the occupied path itself, and 2 makes a new path
    // and selects it.
    struct Case {
        short answer;
        bool same, none;
    } cases[] = {{0, false, true}, {1, true, false}, {2, false, false}};
    for (const Case& k : cases) {
        // Answer 2 leaves its new, free path current, and a free path brings no question.
        // Resetting it keeps the rows independent of their order.
        c.currentPath = made;
        answer = k.answer;
        const int before = asked;
        Path* chosen = ChoosePathForObject(&c, Vec3(1, 2, 3), ask);
        EXPECT_EQ(asked, before + 1);
        EXPECT_EQ(chosen == nullptr, k.none) << k.answer;
        if (k.same) {
            EXPECT_EQ(chosen, made);
        } else if (!k.none) {
            EXPECT_NE(chosen, made);
            EXPECT_EQ(c.currentPath, chosen);
            EXPECT_EQ(chosen->spline->Position(), Vec3(1, 2, 3));
            EXPECT_EQ(made->next, chosen);
        }
    }
    // A second light keeps the first.
    SceneLight* second = AddLightToPath(&c, c.currentPath);
    // The last row left its new path current, so the second light went onto that one and not onto
    // the first light's path.
    EXPECT_EQ(light->next, second);
}

TEST_F(Scene, TheOnlyLightCannotBeRemoved) {
    ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
    EXPECT_EQ(ConfirmRemoveLight(&c), 0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{211});
    // Takes the place of the default light, so it is the head of the list and the list then holds
    // just this light and the next.
    SceneLight* second = CreateLight(&c, String("LIGHT"));
    second->set->path = CreatePath(&c);
    SceneLight* third = CreateLight(&c, String("LIGHT"));
    // ConfirmRemoveLight works on the current light, so the choice is made explicit here; after
    // the removal the selection must move to a light still in the list.
    c.currentLight = third;
    seam.boxAnswers = {0};
    EXPECT_EQ(ConfirmRemoveLight(&c), 0);  // answered No
    seam.boxAnswers = {1};
    EXPECT_EQ(ConfirmRemoveLight(&c), 1);
    EXPECT_EQ(c.lights, second);
    EXPECT_EQ(second->next, nullptr);
    EXPECT_EQ(c.currentLight, second);
    EXPECT_EQ(seam.boxes.back().text, "Remove Light [LIGHT]?");
    EXPECT_EQ(seam.boxes.back().kind, 3);  // Yes/No
}

TEST_F(Scene, FigureToolCommands) {
    // Draw commands leave tracking alone and tracking commands leave the draw mode alone. The
    // bound command toggles, 0 to 2 and 2 to 0. Hiding replaces the mode, so 3 becomes 0x80 and
    // not 0x83, and hiding again gives 0 even from 0x83: the earlier mode does not come back.
    struct Case {
        std::uint8_t draw, tracking;
        int command;
        std::uint8_t drawAfter, trackingAfter;
    } cases[] = {
        {0, 1, kCmdFigureBound, 2, 1},    {2, 1, kCmdFigureBound, 0, 1},    {1, 1, kCmdFigureVector, 0, 1},
        {2, 1, kCmdFigureCurved, 3, 1},   {3, 1, kCmdFigureMode5, 5, 1},    {3, 1, kCmdFigureHide, 0x80, 1},
        {0x83, 1, kCmdFigureHide, 0, 1},  {0, 1, kCmdTrackBend, 0, 3},      {0, 3, kCmdTrackTarget, 0, 4},
        {0, 4, kCmdTrackNone, 0, 2},      {0, 2, kCmdTrackNormal, 0, 1},
    };
    for (const Case& k : cases) {
        FigureNode f;
        f.drawMode = k.draw;
        f.tracking = k.tracking;
        ApplyFigureCommand(&f, k.command);
        EXPECT_EQ(f.drawMode, k.drawAfter) << k.command;
        EXPECT_EQ(f.tracking, k.trackingAfter) << k.command;
    }
    FigureNode* top = AddFigure(&c.figures, "robot.fig");
    FigureNode* arm = AddFigure(&top->firstAttached, "arm.fig");
    ApplyFigureCommandToTree(top, kCmdFigureCurved);
    EXPECT_EQ(arm->drawMode, 3);
}

// An attached figure is counted right after its parent and before the next top-level figure, which
// gives a 0, a1 1, a2 2 and b 3. GetFigureIndex and GetFigureByIndex must agree on this order, as
// each undoes the other.
TEST_F(Scene, FiguresAreCountedInPreOrder) {
    FigureNode* a = AddFigure(&c.figures, "a.fig");
    FigureNode* a1 = AddFigure(&a->firstAttached, "a1.fig");
    FigureNode* a2 = AddFigure(&a->firstAttached, "a2.fig");
    FigureNode* b = AddFigure(&c.figures, "b.fig");
    const FigureNode* order[] = {a, a1, a2, b};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(GetFigureIndex(c.figures, order[i]), i);
        EXPECT_EQ(GetFigureByIndex(c.figures, i), order[i]);
    }
    EXPECT_EQ(GetFigureByIndex(c.figures, 4), nullptr);
    EXPECT_EQ(GetFigureByIndex(c.figures, -1), nullptr);
    EXPECT_EQ(CountFigureNodes(c.figures), 4);
}

TEST_F(Scene, RemoveFigureAsksThenUnlinksTheCurrentFigure) {
    // With no current figure there is nothing to ask about: a message is shown and 0 returned.
    EXPECT_EQ(RemoveFigure(&c), 0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{245});
    FigureNode* a = AddFigure(&c.figures, "a.fig");
    FigureNode* b = AddFigure(&c.figures, "b.fig");
    c.currentPath = CreatePath(&c);
    b->set->path = c.currentPath;
    // The current figure is the one removed, although the current path carries the other.
    c.currentFigure = a;
    seam.boxAnswers = {0};
    EXPECT_EQ(RemoveFigure(&c), 0);
    EXPECT_EQ(c.figures, a);
    seam.boxAnswers = {1};
    EXPECT_EQ(RemoveFigure(&c), 1);
    EXPECT_EQ(c.figures, b);
    EXPECT_EQ(c.currentFigure, b);  // the figure on the current path
}

TEST_F(Scene, RetimingScalesTheRenderRange) {
    c.renderEnd = 30;
    c.length = 30;
    // A rate of 0 is refused, as the scaling divides by the new rate. The length must be left at
    // 30 for the results below to hold.
    EXPECT_FALSE(RetimeChoreography(&c, 0));
    ASSERT_TRUE(RetimeChoreography(&c, 15));
    // 30 * 30 / 15 = 60, and the end of the render range is scaled by the same factor.
    EXPECT_EQ(c.length, 60);
    EXPECT_EQ(c.renderEnd, 60.0f);
    EXPECT_FLOAT_EQ(c.secondsPerFrame, 1.0f / 15);
}

TEST(RenderFormat, TakenFromTheOutputNameOfAnOpenedScene) {
    // The extension decides, in capitals or not, and no extension means kFormatTga. The dot in the
    // folder x.y is not taken for one. Only the .mov name is rewritten, to .avi; .obj selects
    // kFormatMot and keeps its name.
    struct Case {
        const char* name;
        int format;
        const char* after;
    } cases[] = {
        {"C:\\anim\\walk.AVI", kFormatAvi, "C:\\anim\\walk.AVI"},
        {"C:\\anim\\walk.mov", kFormatAvi, "C:\\anim\\walk.avi"},
        {"Targa:walk0000.tga", kFormatTga, "Targa:walk0000.tga"},
        {"C:\\x.y\\walk", kFormatTga, "C:\\x.y\\walk"},
        {"out0001.dxf", kFormatDxf, "out0001.dxf"},
        {"motion.qtm", kFormatQtm, "motion.qtm"},
        {"motion.mot", kFormatMot, "motion.mot"},
        {"motion.obj", kFormatMot, "motion.obj"},
        {"still.pct", kFormatPict, "still.pct"},
    };
    for (const Case& k : cases) {
        Choreography c;
        c.outputFile = k.name;
        TakeRenderFormatFromOutputName(&c);
        EXPECT_EQ(c.renderFormat, k.format) << k.name;
        EXPECT_EQ(c.outputFile, k.after);
    }
}

}  // namespace
