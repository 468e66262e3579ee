#include "choreography/choreography_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "choreography/choreography_views.h"
#include "choreography/dynamics.h"
#include "choreography/scene_evaluation.h"
#include "choreography/tests/scene_helpers.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/messages.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/stored_path.h"
#include "model/channel/channel_eval.h"
#include "testing/crafted_names.h"
#include "testing/japanese_names.h"
#include "testing/failing_reads.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

bool EndsWith(const String& text, const std::string& tail) {
    const std::string s = text.Text();
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class ChoreographyFile : public ::testing::Test {
protected:
    RecordingSeam seam;
    TempDir dir;
    Choreography c;
    SceneGuard guard{&c};

    String Dir() const { return String(dir.Path().c_str()); }
    String File(const char* name) const { return String(dir.File(name).c_str()); }

    // A scene with something of every kind the file holds.
    void BuildScene() {
        SetBaseDirectory(Dir());
        ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
        c.length = 48;
        c.renderStart = 2;
        c.renderEnd = 40.5f;
        c.frameStep = 0.5f;
        c.frameRate = 24;
        c.sizePreset = 0;
        c.outputWidth = 640;
        c.outputHeight = 480;
        c.pixelAspect = 1.25f;
        c.outputFile = dir.File("render\\scene.avi");
        c.displayFlags = 0x1234 | 0x100;
        c.views = new ChoreographyViews;
        Rotoscope& r = c.views->rotoscopes[2];
        r.picture = dir.File("back ground.tga");  // a blank in the name
        r.placement[0] = 4;
        r.scale = 0.5f;
        r.frames[2] = 12;
        r.mode = 1;
        Path* walk = AddPath(&c, {Vec3(0, 0, 0), Vec3(100, 0, -50), Vec3(200, 10, -100)});
        walk->spline->next->alphaIn = 15;
        walk->spline->next->gammaIn = -0.0f;
        Path* loop = AddPath(&c, {Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(10, 10, 0)}, true);
        c.camera->path = walk;
        ASSERT_EQ(SetChannelKey(c.camera, 1, 12, 35.5f), 1);
        c.cameraTarget->path = loop;
        SceneLight* lamp = CreateLight(&c, String("LIGHT"));
        lamp->set->path = loop;
        lamp->set->target = NewTargetSet(String("LIGHT Target"));
        lamp->set->target->path = walk;
        ASSERT_EQ(SetChannelKey(lamp->set, kLightRed, 20, 255), 1);
        SceneLight* plain = CreateLight(&c, String("LIGHT"));
        plain->set->path = walk;
        FigureNode* robot = AddFigure(&c.figures, "");
        robot->path = File("robot.fig");
        robot->set->path = walk;
        robot->set->target = NewTargetSet(String("CHARACTER TARGET"));
        robot->drawMode = 0x83;
        robot->tracking = kTrackBend;
        ASSERT_EQ(SetChannelKey(robot->set, kFigTilt, 9, -20), 1);
        robot->script = MakeEntry("", 2, 1, 24, 30, 4, kEntryOverlap);
        robot->script->path = File("action\\walk.act");
        robot->script->next = MakeEntry("", 0, 3, 9, 7, 0, kEntryStride);
        robot->script->next->path = File("action\\run.act");
        robot->script->nextTrack = MakeEntry("", 5, 1, 10, 10, 0);
        robot->script->nextTrack->path = File("action\\wave.act");
        robot->dynamics = new DynamicsBlock;
        robot->dynamics->inverseMass = 0.5f;
        robot->dynamics->bounce = 0.5f;
        robot->dynamics->collideMode = 3;
        robot->dynamics->ranges = {{1, 1e10f}};
        robot->dynamics->motion = NewChannelSet(String("robot"), 7, 17, GetDefaultFigureChannels());
        FigureNode* arm = AddFigure(&robot->firstAttached, "");
        arm->path = File("parts\\arm.fig");
        robot->dynamics->listed = {arm};  // pre-order position 1
        FigureNode* dog = AddFigure(&c.figures, "");
        dog->path = File("dog.fig");
        AppendKeyNode(&c.cameraKeys, walk->spline->next, 12);
        AppendKeyNode(&lamp->targetKeys, walk->spline->next->next, 30);
        AppendKeyNode(&robot->keys, walk->spline, 1);
        AppendKeyNode(&robot->keys, walk->spline->next, 17.5f);
        AppendMarker(&c.views->markers.heads[1], true)->position = 3.5f;
        AppendMarker(&c.views->cameraMarkers, false)->position = 80;
        c.gravity = 80;
        c.timeSamples = 6;
    }

    std::string Save(Choreography* scene, const char* name) {
        EXPECT_EQ(SaveChoreography(scene, File(name)), 1);
        return ReadFileBytes(dir.File(name));
    }
};

TEST_F(ChoreographyFile, WriteReadWriteIsByteIdentical) {
    BuildScene();
    const std::string first = Save(&c, "scene.cho");
    EXPECT_EQ(first.rfind("CHOR 13 0 1 0 0 0\n48 2 40.5 0.5\n24\n", 0), 0u);
    EXPECT_NE(first.find("\nrobot.fig\n2 131 3\n"), std::string::npos);  // set type, hidden curved, bend
    EXPECT_NE(first.find("\naction\\walk.act\n4 30 1 1 24 2 0\n"), std::string::npos);
    EXPECT_NE(first.find("\nback ground.tga\n4 0 0.5\n"), std::string::npos);
    EXPECT_NE(first.find("\n4660\n"), std::string::npos);  // display flags without 0x100
    EXPECT_EQ(first.find('\r'), std::string::npos);

    Choreography read;
    SceneGuard g{&read};
    ASSERT_EQ(OpenChoreography(File("scene.cho"), &read), 1) << testing::PrintToString(seam.BoxIds());
    EXPECT_TRUE(seam.boxes.empty());
    EXPECT_EQ(Save(&read, "again.cho"), first);

    // What came back, field by field where the text does not show it.
    EXPECT_EQ(read.length, 48);
    EXPECT_EQ(read.frameRate, 24);
    EXPECT_FLOAT_EQ(read.secondsPerFrame, 1.0f / 24);
    ASSERT_NE(read.views, nullptr);
    EXPECT_TRUE(EndsWith(String(read.views->rotoscopes[2].picture.c_str()), "back ground.tga"));
    EXPECT_EQ(std::string(read.cameraPicture.Text()), "");
    ASSERT_NE(read.figures, nullptr);
    FigureNode* robot = read.figures;
    EXPECT_TRUE(EndsWith(robot->path, "robot.fig"));
    EXPECT_EQ(robot->set->path, read.paths);
    EXPECT_NE(robot->set->target, nullptr);
    EXPECT_EQ(robot->script->next->flags & kEntryStride, kEntryStride);
    EXPECT_EQ(robot->script->nextTrack->wait, 5);
    ASSERT_NE(robot->firstAttached, nullptr);
    EXPECT_TRUE(EndsWith(robot->firstAttached->path, "parts\\arm.fig"));
    EXPECT_TRUE(EndsWith(robot->next->path, "dog.fig"));
    EXPECT_FLOAT_EQ(robot->dynamics->bounce, 0.5f);
    EXPECT_EQ(robot->dynamics->listed, std::vector<FigureNode*>{robot->firstAttached});
    ASSERT_NE(robot->keys, nullptr);
    EXPECT_EQ(robot->keys->next->point, read.paths->spline->next);
    EXPECT_EQ(read.lights->next->set->target, nullptr);
    EXPECT_EQ(read.lights->set->target->path, read.paths);
    EXPECT_EQ(read.lights->targetKeys->point, read.paths->spline->next->next);
    EXPECT_EQ(read.camera->count, kCameraChannels);
    EXPECT_FLOAT_EQ(GetChannelValue(read.camera, 1, 12), 35.5f);
    EXPECT_EQ(read.paths->next->spline->prev->flags & CP_LOOP_END, CP_LOOP_END);
    EXPECT_EQ(read.gravity, 80.0f);
}

// A scene saved with Windows line ends (CR LF) reads as the scene itself: every name and
// number is the same when it is saved again. With its last line end lost, its last line (a
// number, which a cut there would leave another number) is taken for a file cut short: it is
// refused, naming it, and left as it is.
TEST_F(ChoreographyFile, LineEndsOfEveryKindReadAlike) {
    BuildScene();
    const std::string first = Save(&c, "scene.cho");
    std::string crlf;
    for (char ch : first) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    struct Case {
        const char* name;
        std::string bytes;
    } const cases[] = {
        {"crlf.cho", crlf},
        {"unended.cho", first.substr(0, first.size() - 1)},
        {"crlf-unended.cho", crlf.substr(0, crlf.size() - 2)},
    };
    for (const Case& k : cases) {
        WriteFileBytes(dir.File(k.name), k.bytes);
        Choreography read;
        SceneGuard g{&read};
        seam.boxes.clear();
        if (std::string(k.name).find("unended") != std::string::npos) {
            EXPECT_EQ(OpenChoreography(File(k.name), &read), 0) << k.name;
            ASSERT_EQ(seam.boxes.size(), 1u) << k.name;
            EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13541, dir.File(k.name).c_str()).Text());
            EXPECT_EQ(ReadFileBytes(dir.File(k.name)), k.bytes);
            continue;
        }
        ASSERT_EQ(OpenChoreography(File(k.name), &read), 1) << k.name;
        EXPECT_EQ(Save(&read, "again.cho"), first) << k.name;
    }
}

// Numbers of paths and of the dynamics come back exactly, however many digits they need,
// and each save gives the same text: six digits would turn 12345.678 into 12345.7 at the
// first save. Numbers that six digits hold are written as before.
TEST_F(ChoreographyFile, PathAndDynamicsNumbersKeepEveryDigit) {
    BuildScene();
    ControlPoint* cp = c.paths->spline->next;
    const float exact[] = {12345.678f, -0.1234567f, 3.14159274f, 1e-7f, 98765432.0f};
    cp->vectors[0] = exact[0];
    cp->vectors[1] = exact[1];
    cp->vectors[2] = exact[2];
    cp->alphaIn = exact[3];
    cp->magnitudeOut = exact[4];
    DynamicsBlock* d = c.figures->dynamics;
    SetDynamicsMass(d, 3.3f);  // kept as an inverse: its mass needs more than six digits
    d->restingVelocity = 125.125f;
    d->velocityDirection = Vec3(0.333333343f, 0, 1);
    d->ranges = {{1.5f, 12345.678f}};
    c.gravity = 98.7654f;
    c.viscosity = 12345678.0f;
    const std::string first = Save(&c, "exact.cho");
    EXPECT_NE(first.find("\n0 0 0\n"), std::string::npos) << "whole numbers stay short";
    EXPECT_EQ(first.find("12345.7 "), std::string::npos);
    Choreography read;
    SceneGuard g{&read};
    ASSERT_EQ(OpenChoreography(File("exact.cho"), &read), 1);
    const ControlPoint* back = read.paths->spline->next;
    EXPECT_EQ(back->vectors[0], exact[0]);
    EXPECT_EQ(back->vectors[1], exact[1]);
    EXPECT_EQ(back->vectors[2], exact[2]);
    EXPECT_EQ(back->alphaIn, exact[3]);
    EXPECT_EQ(back->magnitudeOut, exact[4]);
    const DynamicsBlock* e = read.figures->dynamics;
    EXPECT_FLOAT_EQ(GetDynamicsMass(e), 3.3f);
    EXPECT_EQ(e->restingVelocity, 125.125f);
    EXPECT_EQ(e->velocityDirection.x, 0.333333343f);
    ASSERT_EQ(e->ranges.size(), 1u);
    EXPECT_EQ(e->ranges[0].end, 12345.678f);
    EXPECT_EQ(read.gravity, 98.7654f);
    EXPECT_EQ(read.viscosity, 12345678.0f);
    EXPECT_EQ(Save(&read, "exact2.cho"), first);
}

// The settings' default output ("Anim:preview.avi") names a logical drive no project may
// name yet: the scene is saved and opened without a question about it, and keeps the name
// (the render asks for the drive's folder when it needs it).
TEST_F(ChoreographyFile, AnOutputOnAnUnknownDriveIsKeptAsItStands) {
    BuildScene();
    c.outputFile = "Anim:preview.avi";
    const std::string first = Save(&c, "untitled.cho");
    EXPECT_NE(first.find("\nAnim:preview.avi\n"), std::string::npos);
    Choreography read;
    SceneGuard g{&read};
    ASSERT_EQ(OpenChoreography(File("untitled.cho"), &read), 1);
    EXPECT_EQ(read.outputFile, "Anim:preview.avi");
    EXPECT_EQ(Save(&read, "again.cho"), first);
    EXPECT_TRUE(seam.prompts.empty());
    EXPECT_TRUE(seam.boxes.empty());
}

// A dynamics record without frame ranges ends at its count, even when the block holds
// simulated keys (nothing plays them without a range); the figure's script line follows.
// Files that hold such keys after the count, as "1" and the set, still read, and the
// script line after them is not lost.
TEST_F(ChoreographyFile, ADynamicsRecordWithoutRangesEndsAtItsCount) {
    BuildScene();
    FigureNode* dog = c.figures->next;
    dog->script = MakeEntry(kTweenName, 3, 1, 5, 5, 0);
    dog->dynamics = new DynamicsBlock;
    dog->dynamics->motion = NewChannelSet(String("dog"), 7, 17, GetDefaultFigureChannels());
    ASSERT_EQ(SetChannelKey(dog->dynamics->motion, 1, 8, 42), 1);
    // The dog's record: marker, version, mass line, velocity, spin axis, mode, no ranges;
    // then its script line (one entry on one track).
    const std::string record = "\n1\n2\n0 0 0 100 1\n0 0 0 0\n0 0 0 0\n0\n0\n1 1\n";
    const std::string plain = Save(&c, "plain.cho");
    const std::size_t dogAt = plain.find("\ndog.fig\n");
    ASSERT_NE(dogAt, std::string::npos);
    EXPECT_NE(plain.find(record, dogAt), std::string::npos) << plain.substr(dogAt);

    // The same scene with the keys after the count, as earlier files hold them: the set
    // comes from a save of the dog with a range, its range line taken out.
    dog->dynamics->ranges = {{1, 1e10f}};
    std::string keyed = Save(&c, "keyed.cho");
    const std::string ranged = "\n0\n1\n1 1e+10\n1\n";
    const std::size_t rangeAt = keyed.find(ranged, keyed.find("\ndog.fig\n"));
    ASSERT_NE(rangeAt, std::string::npos);
    keyed.replace(rangeAt, ranged.size(), "\n0\n0\n1\n");
    ASSERT_TRUE(WriteFileBytes(dir.File("older.cho"), keyed));
    Choreography read;
    SceneGuard readGuard{&read};
    ASSERT_EQ(OpenChoreography(File("older.cho"), &read), 1) << testing::PrintToString(seam.BoxIds());
    const FigureNode* back = read.figures->next;
    ASSERT_NE(back->dynamics, nullptr);
    EXPECT_TRUE(back->dynamics->ranges.empty());
    ASSERT_NE(back->dynamics->motion, nullptr);
    EXPECT_FLOAT_EQ(GetChannelValue(back->dynamics->motion, 1, 8), 42);
    ASSERT_NE(back->script, nullptr);
    EXPECT_EQ(back->script->wait, 3);
    EXPECT_EQ(back->script->end, 5);
    EXPECT_EQ(back->script->next, nullptr);
    // Saved again, it takes the form without the keys; the rest of the file is as before.
    EXPECT_EQ(Save(&read, "again.cho"), plain);
}

// Import: the file's figures, paths and lights join the scene; every imported path takes a
// free "path<n>" name, so two imports of one file never collide; the scene keeps its camera.
TEST_F(ChoreographyFile, ImportAddsTheFilesObjectsUnderFreePathNames) {
    const String parade((std::string(KX_TEST_DATA) + "/parade/parade.cho").c_str());
    Choreography scene;
    SceneGuard guard{&scene};
    ASSERT_EQ(CreateDefaultChoreographyObjects(&scene), 1);
    ChannelSet* camera = scene.camera;
    ASSERT_EQ(ImportChoreography(&scene, parade), 1);
    ASSERT_EQ(ImportChoreography(&scene, parade), 1);
    std::vector<std::string> names;
    for (const Path* p = scene.paths; p; p = p->next) names.push_back(p->name.Text());
    EXPECT_EQ(names, (std::vector<std::string>{"path0", "path1", "path2", "path3", "path4", "path5", "path6", "path7",
                                               "path8", "path9", "path10", "path11"}));
    int lights = 0, figures = 0;
    for (const SceneLight* l = scene.lights; l; l = l->next) ++lights;
    for (const FigureNode* f = scene.figures; f; f = f->next) ++figures;
    EXPECT_EQ(lights, 6);  // the new scene's default light gave way to the first three
    EXPECT_EQ(figures, 4);
    EXPECT_EQ(scene.camera, camera);
    EXPECT_EQ(scene.currentFigure, scene.figures);
    EXPECT_EQ(scene.currentLight, scene.lights);
    EXPECT_EQ(String("Key"), scene.lights->set->name);
    EXPECT_TRUE(scene.changed);
    // The walker still walks its own (renamed) path.
    EXPECT_EQ(scene.figures->set->path, scene.paths);
    // A file that does not read changes nothing.
    scene.changed = false;
    EXPECT_EQ(ImportChoreography(&scene, String(File("none.cho").c_str())), 0);
    EXPECT_FALSE(scene.changed);
    EXPECT_EQ(seam.BoxIds().back(), 192);
}

TEST_F(ChoreographyFile, ABadFileLeavesTheOpenSceneAsItWas) {
    BuildScene();
    const std::string good = Save(&c, "scene.cho");
    const std::string before = Save(&c, "before.cho");
    // Every truncation, the trailing block's included, fails and leaves the scene as it was;
    // a garbled line in any place never harms (read into a scene of its own).
    std::size_t cut = good.find('\n');
    int lines = 0;
    while (cut != std::string::npos && cut + 1 < good.size()) {
        ++lines;
        std::string garbled = good;
        const std::size_t next = good.find('\n', cut + 1);
        garbled.replace(cut + 1, next - cut - 1, "x 1e9 -5");
        WriteFileBytes(dir.File("bad.cho"), garbled);
        {
            Choreography probe;
            SceneGuard g{&probe};
            OpenChoreography(File("bad.cho"), &probe);
        }
        WriteFileBytes(dir.File("cut.cho"), good.substr(0, cut + 1));
        seam.boxes.clear();
        EXPECT_EQ(OpenChoreography(File("cut.cho"), &c), 0) << lines;
        // Cut short: said so, naming it.
        ASSERT_EQ(seam.boxes.size(), 1u) << lines;
        EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13541, dir.File("cut.cho").c_str()).Text()) << lines;
        if (lines % 10 == 0) {
            EXPECT_EQ(Save(&c, "after.cho"), before) << lines;
        }
        cut = next;
    }
    EXPECT_GT(lines, 100);
    EXPECT_EQ(Save(&c, "after.cho"), before);
}

// The Direction window's markers, views 0 to 7 (view-window form), then the dynamics line.
std::string FixtureText(const char* name) { return ReadFileBytes(std::string(KX_TEST_DATA) + "/" + name); }

const char kWindowMarkers[] = "2\n0 -12.5\n1 40\n0\n0\n1\n1 7.25\n0\n0\n0\n1\n0 160\n";
const char kDynamics[] = "200 25 3 5e+06 8\n";

// The fixture with its marker block and what follows it replaced.
std::string WithTail(const std::string& fixture, const std::string& tail) {
    const std::size_t at = fixture.rfind(std::string("0\n0\n") + kWindowMarkers + kDynamics);
    EXPECT_NE(at, std::string::npos);
    return fixture.substr(0, at) + tail;
}

TEST_F(ChoreographyFile, DirectionMarkersAndDynamicsReadBackAndSaveUnchanged) {
    const std::string fixture = FixtureText("direction.cho");
    WriteFileBytes(dir.File("direction.cho"), fixture);
    ASSERT_EQ(OpenChoreography(File("direction.cho"), &c), 1) << testing::PrintToString(seam.BoxIds());
    EXPECT_TRUE(seam.boxes.empty());

    // Every part of the scene up to the trailing block...
    EXPECT_EQ(c.length, 90);
    EXPECT_EQ(c.frameRate, 25);
    EXPECT_EQ(c.outputWidth, 640);
    EXPECT_TRUE(EndsWith(String(c.outputFile.c_str()), "render\\direction.avi"));
    ASSERT_NE(c.paths, nullptr);
    Path* track = c.paths;
    Path* orbit = track->next;
    ASSERT_NE(orbit, nullptr);
    EXPECT_EQ(std::string(orbit->name.Text()), "orbit");
    EXPECT_EQ(orbit->spline->prev->flags & CP_LOOP_END, CP_LOOP_END);
    EXPECT_FLOAT_EQ(orbit->spline->next->magnitudeOut, 1.5f);
    EXPECT_EQ(c.camera->path, track);
    EXPECT_FLOAT_EQ(GetChannelValue(c.camera, 1, 30), 45.0f);
    EXPECT_EQ(c.cameraTarget->path, orbit);
    ASSERT_NE(c.lights, nullptr);
    SceneLight* key = c.lights;
    SceneLight* fill = key->next;
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(std::string(key->set->name.Text()), "KEY LIGHT");
    EXPECT_FLOAT_EQ(GetChannelValue(key->set, 0, 60), 40.0f);
    EXPECT_EQ(key->set->target, nullptr);
    EXPECT_FLOAT_EQ(GetChannelValue(fill->set, 1, 90), 128.0f);
    ASSERT_NE(fill->set->target, nullptr);
    EXPECT_EQ(fill->set->target->path, orbit);
    FigureNode* robot = c.figures;
    ASSERT_NE(robot, nullptr);
    EXPECT_TRUE(EndsWith(robot->path, "robot.fig"));
    EXPECT_FLOAT_EQ(GetChannelValue(robot->set, 6, 45), 90.0f);
    ASSERT_NE(robot->script, nullptr);
    EXPECT_TRUE(EndsWith(robot->script->path, "action\\walk.act"));
    EXPECT_EQ(robot->script->flags & kEntryStride, kEntryStride);
    ASSERT_NE(robot->script->next, nullptr);
    EXPECT_EQ(robot->script->next->wait, 2);
    // ...its fixed frames...
    ASSERT_NE(c.cameraKeys, nullptr);
    EXPECT_EQ(c.cameraKeys->point, track->spline->next);
    EXPECT_EQ(c.cameraKeys->frame, 60.0f);
    ASSERT_NE(key->keys, nullptr);
    EXPECT_EQ(key->keys->point, orbit->spline->next);
    ASSERT_NE(fill->targetKeys, nullptr);
    EXPECT_EQ(fill->targetKeys->point, orbit->spline->next->next);
    ASSERT_NE(robot->keys, nullptr);
    ASSERT_NE(robot->keys->next, nullptr);
    EXPECT_EQ(robot->keys->next->frame, 90.0f);
    // ...the guide markers of views 0, 3 and 7, in file order...
    ASSERT_NE(c.views, nullptr);
    GuideMarker* const* markers = c.views->markers.heads;
    ASSERT_EQ(CountMarkers(markers[0]), 2);
    EXPECT_EQ(markers[0]->flags, 0);
    EXPECT_EQ(markers[0]->position, -12.5f);
    EXPECT_EQ(markers[0]->next->flags, 1);
    EXPECT_EQ(markers[0]->next->position, 40.0f);
    ASSERT_EQ(CountMarkers(markers[3]), 1);
    EXPECT_EQ(markers[3]->flags, 1);
    EXPECT_EQ(markers[3]->position, 7.25f);
    for (int view : {1, 2, 4, 5}) EXPECT_EQ(markers[view], nullptr) << view;
    ASSERT_EQ(CountMarkers(c.views->cameraMarkers), 1);
    EXPECT_EQ(c.views->cameraMarkers->position, 160.0f);
    // ...and the dynamics settings.
    EXPECT_EQ(c.gravity, 200.0f);
    EXPECT_EQ(c.bounce, 25.0f);
    EXPECT_EQ(c.reduceDynamics, 3.0f);
    EXPECT_EQ(c.viscosity, 5e6f);
    EXPECT_EQ(c.timeSamples, 8);

    EXPECT_EQ(Save(&c, "again.cho"), fixture);
}

TEST_F(ChoreographyFile, MarkersSavedInTheDocumentFormReadAndAreSavedInTheWindowForm) {
    const std::string fixture = FixtureText("direction.cho");
    const std::string noWindows = "0\n0\n";
    const std::string empty = "0\n0\n0\n0\n0\n0\n0\n0\n";
    struct Case {
        const char* what;
        std::string block;  // as an earlier save wrote it
        std::string saved;  // as it is saved now
    } cases[] = {
        {"no markers", "NOMARKERS\n", empty},
        {"no markers, any case", "NoMarkers\n", empty},
        {"six lists", "2\n0 -12.5\n1 40\n0\n0\n1\n1 7.25\n0\n0\n",
         "2\n0 -12.5\n1 40\n0\n0\n1\n1 7.25\n0\n0\n0\n0\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        WriteFileBytes(dir.File("old.cho"), WithTail(fixture, noWindows + k.block + kDynamics));
        Choreography read;
        SceneGuard g{&read};
        ASSERT_EQ(OpenChoreography(File("old.cho"), &read), 1) << testing::PrintToString(seam.BoxIds());
        EXPECT_EQ(read.gravity, 200.0f);
        EXPECT_EQ(read.timeSamples, 8);
        EXPECT_EQ(Save(&read, "new.cho"), WithTail(fixture, noWindows + k.saved + kDynamics));
    }
}

TEST_F(ChoreographyFile, ATrailingBlockThatDoesNotReadIsAFailedRead) {
    const std::string fixture = FixtureText("direction.cho");
    BuildScene();
    const std::string before = Save(&c, "before.cho");
    const std::string markers = kWindowMarkers;
    const std::string views0to5 = "2\n0 -12.5\n1 40\n0\n0\n1\n1 7.25\n0\n0\n";
    struct Case {
        const char* what;
        std::string tail;  // from the window count on
        bool cut = false;  // ends before the block is whole: told so, naming the file
    } cases[] = {
        {"a window state cut short", "1\n4\n0 0\n1 2 3\n", true},
        {"a window of no known kind", "1\n12\n" + std::string(12, '\n') + "0\n" + markers + kDynamics},
        {"a view snapshot", "0\n1\n" + markers + kDynamics},
        {"a marker in the bird's eye view", "0\n0\n" + views0to5 + "1\n0 5\n1\n0 160\n" + kDynamics},
        {"a marker line without its position", "0\n0\n" + views0to5 + "0\n1\n160\n" + kDynamics},
        {"a count that is no number", "0\n0\nmany\n" + std::string(kDynamics)},
        {"a marker at no number", "0\n0\n" + views0to5 + "0\n1\n0 nan\n" + kDynamics},
        {"no camera view", "0\n0\n" + views0to5 + "0\n" + kDynamics, true},
        {"no dynamics line", "0\n0\n" + markers, true},
        {"a short dynamics line", "0\n0\n" + markers + "200 25 3 5e+06\n", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        WriteFileBytes(dir.File("bad.cho"), WithTail(fixture, k.tail));
        seam.boxes.clear();
        EXPECT_EQ(OpenChoreography(File("bad.cho"), &c), 0);
        if (k.cut) {
            ASSERT_EQ(seam.boxes.size(), 1u);
            EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13541, dir.File("bad.cho").c_str()).Text());
        } else {
            EXPECT_EQ(seam.BoxIds(), std::vector<int>{192});
        }
        EXPECT_EQ(Save(&c, "after.cho"), before);
    }
}

// The open windows' states ride in the trailing block as text: read into the scene for the
// program to open the windows again, and written by the program's writer.
TEST_F(ChoreographyFile, WindowStatesAreKeptForTheProgramAndWrittenByIt) {
    const std::string fixture = FixtureText("direction.cho");
    std::string state = "4\n";
    for (int i = 0; i < kWindowStateLines; ++i) state += std::to_string(i) + " 1.5\n";
    const std::string tail = "2\n" + state + "5\n" + state.substr(2) + "0\n" + kWindowMarkers + kDynamics;
    WriteFileBytes(dir.File("windows.cho"), WithTail(fixture, tail));
    ASSERT_EQ(OpenChoreography(File("windows.cho"), &c), 1);
    ASSERT_EQ(c.windowStates.size(), 2u);
    EXPECT_EQ(c.windowStates[0].kind, 4);
    EXPECT_EQ(c.windowStates[1].kind, 5);
    ASSERT_EQ(c.windowStates[1].lines.size(), size_t(kWindowStateLines));
    EXPECT_EQ(c.windowStates[1].lines[11], "11 1.5");

    // The writer hands back what it was given; the file is the same again.
    static Choreography* scene = nullptr;
    scene = &c;
    SetWindowStateWriter([](std::FILE* f) {
        std::fprintf(f, "%d\n", int(scene->windowStates.size()));
        for (const WindowStateText& w : scene->windowStates) {
            std::fprintf(f, "%d\n", w.kind);
            for (const std::string& line : w.lines) std::fprintf(f, "%s\n", line.c_str());
        }
        return true;
    });
    const std::string saved = Save(&c, "again.cho");
    SetWindowStateWriter(nullptr);
    EXPECT_EQ(saved, ReadFileBytes(dir.File("windows.cho")));
    // A new scene holds no window states of the old one.
    FreeChoreographyObjects(&c);
    EXPECT_TRUE(c.windowStates.empty());
}

TEST_F(ChoreographyFile, TwoPlacementsOfOneFigureKeepTheirOwnFixedFrames) {
    SetBaseDirectory(Dir());
    Path* path = AddPath(&c, {Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(20, 0, 0)});
    FigureNode* first = AddFigure(&c.figures, "");
    FigureNode* second = AddFigure(&c.figures, "");
    first->path = second->path = File("robot.fig");
    first->set->path = second->set->path = path;
    AppendKeyNode(&first->keys, path->spline->next, 5);
    AppendKeyNode(&second->keys, path->spline->next->next, 9);
    const std::string text = Save(&c, "twice.cho");
    Choreography read;
    SceneGuard g{&read};
    ASSERT_EQ(OpenChoreography(File("twice.cho"), &read), 1);
    ASSERT_NE(read.figures->keys, nullptr);
    ASSERT_NE(read.figures->next->keys, nullptr);
    EXPECT_EQ(read.figures->keys->frame, 5.0f);
    EXPECT_EQ(read.figures->next->keys->frame, 9.0f);
    EXPECT_EQ(read.figures->next->keys->point, read.paths->spline->next->next);
    EXPECT_EQ(Save(&read, "again.cho"), text);
}

// A light or a figure placement without fixed frames before another of its path or file
// that has some: the later one keeps its frames, on its own path, and the earlier one gets
// none (its empty lists are written to keep the order; a reader gave the later one's lists to
// the earlier one, whose path does not hold a figure's points, so they were lost).
TEST_F(ChoreographyFile, FixedFramesStayWithTheirObjectWhenAnEarlierOneOfItsNameHasNone) {
    SetBaseDirectory(Dir());
    ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
    Path* lane = AddPath(&c, {Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(20, 0, 0)});
    Path* road = AddPath(&c, {Vec3(0, 5, 0), Vec3(10, 5, 0), Vec3(20, 5, 0)});
    c.lights->set->path = lane;
    SceneLight* keyed = CreateLight(&c, String("LIGHT"));
    keyed->set->path = lane;
    AppendKeyNode(&keyed->keys, lane->spline->next, 7);
    FigureNode* idle = AddFigure(&c.figures, "");
    FigureNode* moving = AddFigure(&c.figures, "");
    idle->path = moving->path = File("robot.fig");
    idle->set->path = lane;
    moving->set->path = road;
    AppendKeyNode(&moving->keys, road->spline->next->next, 9);
    const std::string text = Save(&c, "order.cho");
    Choreography read;
    SceneGuard g{&read};
    ASSERT_EQ(OpenChoreography(File("order.cho"), &read), 1);
    ASSERT_TRUE(read.lights && read.lights->next && read.figures && read.figures->next);
    EXPECT_EQ(read.lights->keys, nullptr);
    ASSERT_NE(read.lights->next->keys, nullptr);
    EXPECT_EQ(read.lights->next->keys->point, read.paths->spline->next);
    EXPECT_EQ(read.figures->keys, nullptr);
    ASSERT_NE(read.figures->next->keys, nullptr);
    EXPECT_EQ(read.figures->next->keys->frame, 9.0f);
    EXPECT_EQ(read.figures->next->keys->point, read.paths->next->spline->next->next);
    EXPECT_EQ(Save(&read, "again.cho"), text);
}

// A scene the previous version wrote (a hand-made file of its form): a placement of Robot.fig
// without fixed frames before a placement of robot.fig with one. That version wrote lists only
// for placements with fixed frames, and gave each list to the first placement whose path the
// list's line spells as it is: where names fold case (on Windows, and for A-Z everywhere) the two
// are one file, and a reader that matched by the file gave robot.fig's frame to Robot.fig. Each
// placement reads the frames it had, and saved again the scene reads back so. A list whose line
// spells no placement's path (a scene edited by hand) still finds a placement of its file.
TEST_F(ChoreographyFile, ASceneOfThePreviousVersionGivesEachPlacementTheFixedFramesItHad) {
    const std::string older = FixtureText("older/two_robots.cho");
    struct Case {
        const char* what;
        std::string text;
        int keyed;  // the placement with the frame: 0 the first, 1 the second
    };
    const std::size_t lists = older.rfind("\nrobot.fig\n") + 1;
    std::string ribbon = older;
    for (std::size_t at; (at = ribbon.find("Robot.fig")) != std::string::npos;)
        ribbon.replace(at, 9, "ribbon.fig");
    const std::size_t ribbonLists = ribbon.rfind("\nrobot.fig\n") + 1;
    const std::vector<Case> cases = {
        {"as the previous version wrote it", older, 1},
        {"the list's line in another case", older.substr(0, lists) + "ROBOT.FIG" + older.substr(lists + 9),
         0},
        {"the list's line in another case, the other placement another file",
         ribbon.substr(0, ribbonLists) + "ROBOT.FIG" + ribbon.substr(ribbonLists + 9), 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(WriteFileBytes(dir.File("robots.cho"), k.text));
        Choreography read;
        SceneGuard g{&read};
        ASSERT_EQ(OpenChoreography(File("robots.cho"), &read), 1) << testing::PrintToString(seam.BoxIds());
        ASSERT_TRUE(read.figures && read.figures->next && read.paths);
        FigureNode* placements[2] = {read.figures, read.figures->next};
        EXPECT_EQ(placements[1 - k.keyed]->keys, nullptr);
        ASSERT_NE(placements[k.keyed]->keys, nullptr);
        EXPECT_EQ(placements[k.keyed]->keys->frame, 12.0f);
        EXPECT_EQ(placements[k.keyed]->keys->point, read.paths->spline->next);
        EXPECT_EQ(placements[k.keyed]->keys->next, nullptr);
        // Written by this version (an empty list for a placement before another of its file
        // with frames) and read again: the same.
        Save(&read, "again.cho");
        Choreography again;
        SceneGuard ga{&again};
        ASSERT_EQ(OpenChoreography(File("again.cho"), &again), 1);
        ASSERT_TRUE(again.figures && again.figures->next);
        FigureNode* saved[2] = {again.figures, again.figures->next};
        EXPECT_EQ(saved[1 - k.keyed]->keys, nullptr);
        ASSERT_NE(saved[k.keyed]->keys, nullptr);
        EXPECT_EQ(saved[k.keyed]->keys->frame, 12.0f);
    }
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
}

// A line longer than any path (5,000 bytes, of a character whose second byte is "\" in code
// page 932) where a scene names a figure: the scene is refused, naming its file, and the open
// scene stays as it was. A line of 300 bytes is a figure's file like any other.
TEST_F(ChoreographyFile, JapaneseAndWesternScenesWithALineLongerThanAPathAreRefusedNamingThem) {
    Japanese932Scope japanese;
    const std::string unit = japanese.Active() ? KX_SO : "s\\";
    const std::string older = FixtureText("older/two_robots.cho");
    const std::size_t figure = older.find("\nRobot.fig\n") + 1;
    const std::string name = japanese.Active() ? "robots" KX_SO ".cho" : "robots.cho";
    // A line of 300 bytes reads whole. On Windows a path of 300 characters passes what the
    // system takes (and is refused as such), so there a Western line is 180 bytes long.
#ifdef _WIN32
    const std::size_t readable = japanese.Active() ? 300 : 180;
#else
    const std::size_t readable = 300;
#endif
    SetBaseDirectory(Dir());
    ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
    c.length = 77;
    for (const std::size_t bytes : {readable, std::size_t(5000)}) {
        SCOPED_TRACE("a line of " + std::to_string(bytes) + " bytes");
        std::string line;
        while (line.size() + unit.size() + 4 <= bytes) line += unit;
        line += ".fig";
        ASSERT_TRUE(
            WriteFileBytes(dir.File(name), older.substr(0, figure) + line + older.substr(figure + 9)));
        seam.boxes.clear();
        if (bytes <= kPathLineBytes) {
            Choreography read;
            SceneGuard g{&read};
            EXPECT_EQ(OpenChoreography(File(name.c_str()), &read), 1);
            EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
            continue;
        }
        EXPECT_EQ(OpenChoreography(File(name.c_str()), &c), 0);
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].text,
                  ResStringFormat(13476, dir.File(name).c_str(), static_cast<int>(kPathLineBytes)).Text());
        EXPECT_EQ(c.length, 77);
        EXPECT_EQ(c.figures, nullptr);
    }
}

// A fixed frame names a point of its object's path by the number the file's points have, in
// list order over every path: numbers of another path's points, past the last point, and 0
// or below name nothing and are passed by; the others keep the file's order.
TEST_F(ChoreographyFile, FixedFramesNameOnlyPointsOfTheirObjectsPath) {
    SetBaseDirectory(Dir());
    ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
    AddPath(&c, {Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(20, 0, 0)});  // points 1 to 3
    Path* road = AddPath(&c, {Vec3(0, 5, 0), Vec3(10, 5, 0), Vec3(20, 5, 0)});  // 4 to 6
    c.camera->path = road;
    AppendKeyNode(&c.cameraKeys, road->spline, 10);
    AppendKeyNode(&c.cameraKeys, road->spline->next->next, 20);
    std::string text = Save(&c, "keys.cho");
    const std::string written = "\n2\n4 10\n6 20\n";
    const std::size_t at = text.find(written);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, written.size(), "\n7\n2 5\n6 20\n99 7\n0 8\n-3 9\n4 10\n5 30\n");
    ASSERT_TRUE(WriteFileBytes(dir.File("keys.cho"), text));
    Choreography read;
    SceneGuard g{&read};
    ASSERT_EQ(OpenChoreography(File("keys.cho"), &read), 1);
    const ControlPoint* points = read.paths->next->spline;
    std::vector<std::pair<const ControlPoint*, float>> keys;
    for (const KeyNode* k = read.cameraKeys; k; k = k->next) keys.emplace_back(k->point, k->frame);
    EXPECT_EQ(keys, (std::vector<std::pair<const ControlPoint*, float>>{
                        {points->next->next, 20.0f}, {points, 10.0f}, {points->next, 30.0f}}));
}

// A light is its channel set: a file with a light that has none (as a damaged file has it)
// is refused with the usual message and the open scene stays as it was; Remove Light on such
// a light, had one come about, asks by an empty name instead of failing.
TEST_F(ChoreographyFile, ALightWithoutItsChannelSetIsRefused) {
    BuildScene();
    const std::string before = Save(&c, "before.cho");
    Choreography damaged;
    SceneGuard g{&damaged};
    ASSERT_EQ(OpenChoreography(File("before.cho"), &damaged), 1);
    SceneLight* light = damaged.lights->next;
    ASSERT_NE(light, nullptr);
    ChannelSet* set = light->set;
    light->set = nullptr;  // written as a light with no set
    Save(&damaged, "lightless.cho");
    light->set = set;
    seam.boxes.clear();
    EXPECT_EQ(OpenChoreography(File("lightless.cho"), &c), 0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{192});
    EXPECT_EQ(Save(&c, "after.cho"), before);

    light->set = nullptr;
    damaged.currentLight = light;
    seam.boxes.clear();
    seam.boxAnswers = {7};  // No
    EXPECT_EQ(ConfirmRemoveLight(&damaged), 0);
    EXPECT_EQ(seam.boxes.size(), 1u);
    light->set = set;
}

TEST_F(ChoreographyFile, NewerAndForeignFilesAreRefused) {
    BuildScene();
    const std::string before = Save(&c, "before.cho");
    WriteFileBytes(dir.File("new.cho"), "CHOR 14 0 1 0 0 0\n30\n30\n");
    EXPECT_EQ(OpenChoreography(File("new.cho"), &c), 0);
    EXPECT_EQ(seam.BoxIds(), (std::vector<int>{204, 192}));
    seam.boxes.clear();
    WriteFileBytes(dir.File("other.cho"), "FIGU 99 0 1 0 0 0\n30\n");
    EXPECT_EQ(OpenChoreography(File("other.cho"), &c), 0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{192});  // not taken for a newer file
    seam.boxes.clear();
    EXPECT_EQ(OpenChoreography(File("missing.cho"), &c), 0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{192});
    // A frame rate of 0 or less would make a frame last forever: such a file is refused.
    for (const char* rate : {"0", "-25"}) {
        seam.boxes.clear();
        std::string text = before;
        const std::size_t at = text.find("\n24\n");
        ASSERT_NE(at, std::string::npos);
        text.replace(at + 1, 2, rate);
        WriteFileBytes(dir.File("rate.cho"), text);
        EXPECT_EQ(OpenChoreography(File("rate.cho"), &c), 0) << rate;
        EXPECT_EQ(seam.BoxIds(), std::vector<int>{192});
    }
    EXPECT_EQ(Save(&c, "after.cho"), before);
}

TEST_F(ChoreographyFile, SavingOverAFileThatCannotBeWrittenKeepsIt) {
    BuildScene();
    EXPECT_EQ(SaveChoreography(&c, File("no such folder\\scene.cho")), 0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{193});
}

// Hand-written files of older versions.
struct OldFile {
    const char* name;
    const char* text;
};

const char kVersion1[] =
    "CHOR 1 0 1 0 0 0\n"
    "120\n"
    "0\n0\n0\n0\n0\n";

TEST_F(ChoreographyFile, VersionOneTakesTheOldDefaults) {
    WriteFileBytes(dir.File("v1.cho"), kVersion1);
    ASSERT_EQ(OpenChoreography(File("v1.cho"), &c), 1);
    EXPECT_EQ(c.length, 120);
    EXPECT_EQ(c.renderStart, 1.0f);
    EXPECT_EQ(c.renderEnd, 120.0f);
    EXPECT_EQ(c.frameStep, 1.0f);
    EXPECT_EQ(c.frameRate, 30);
    EXPECT_EQ(c.sizePreset, 2);
    EXPECT_EQ(c.outputWidth, 320);
    EXPECT_EQ(c.outputHeight, 240);
    EXPECT_EQ(c.displayFlags & 0x1000, 0x1000);
    EXPECT_EQ(c.figures, nullptr);
    EXPECT_EQ(c.paths, nullptr);
}

// Version 4: the output line with the camera picture, a path whose z is stored negated,
// a nine-channel camera, an eight-channel figure set with keys on its uniform Scale, tilt
// stored with the other sign, an old one-line entry and a legacy entry.
const char kVersion4[] =
    "CHOR 4 0 1 0 0 0\n"
    "60 1 60 1\n"
    "1 80 60 0 cam.tga\n"
    "1\n"
    "path0\n"
    "2\n"
    "0\n1 2 3\n0\n0\n"
    "0\n4 5 6\n0\n0\n"
    "2\n"
    "9 2 2\n-1 -1 -1 -1 0 0 5 -1 1\nCamera\ndummypathname\n"
    "1\n0\n1\n0\n1\n0\n1\n0\n1\n0\n1\n0\n1\n0\n1\n0\n1\n1\n0\n0 70\n0\n0\n"
    "0\n"
    "0\n"
    "0\n"
    "1\n"
    "robot.fig\n"
    "2 68\n"
    "8 1 2\n-1 -1 -1 -1 0 0 5 -1 1\nold\npath0\n"
    "1\n0\n1\n0\n1\n0\n1\n0\n"
    "1\n2\n0\n0 50\n0\n0\n0\n19 150\n0\n0\n"
    "1\n0\n1\n1\n0\n0 12\n0\n0\n1\n0\n"
    "0\n"
    "1\n"
    "walk.act 3 20 1\n"
    "1\n"
    "walk.act 3 20 1\n"
    "0 0\n";

TEST_F(ChoreographyFile, OlderLayoutsAreConverted) {
    WriteFileBytes(dir.File("v4.cho"), kVersion4);
    ASSERT_EQ(OpenChoreography(File("v4.cho"), &c), 1) << testing::PrintToString(seam.BoxIds());
    EXPECT_EQ(c.sizePreset, 0);
    EXPECT_EQ(c.outputWidth, 80);
    EXPECT_EQ(c.pixelAspect, 1.0f);  // 0 is no aspect
    ASSERT_NE(c.views, nullptr);
    EXPECT_TRUE(EndsWith(String(c.views->cameraRotoscope.picture.c_str()), "cam.tga"));
    EXPECT_EQ(c.paths->spline->Position().z, -3.0f);
    ASSERT_EQ(c.camera->count, kCameraChannels);
    EXPECT_EQ(c.camera->channels[11].first, nullptr);
    EXPECT_EQ(GetChannelValue(c.camera, 11, 5), 10.0f);
    EXPECT_EQ(GetChannelValue(c.camera, 8, 5), 70.0f);
    FigureNode* robot = c.figures;
    ASSERT_NE(robot, nullptr);
    EXPECT_EQ(robot->tracking, kTrackTarget);
    EXPECT_EQ(robot->drawMode, 3);
    ASSERT_EQ(robot->set->count, kFigureChannels);
    EXPECT_EQ(robot->set->path, c.paths);
    for (short axis = kFigXScale; axis <= kFigZScale; ++axis) {
        EXPECT_FLOAT_EQ(GetChannelValue(robot->set, axis, 1), 50.0f) << axis;
        EXPECT_FLOAT_EQ(GetChannelValue(robot->set, axis, 20), 150.0f) << axis;
    }
    EXPECT_FLOAT_EQ(GetChannelValue(robot->set, kFigTilt, 1), -12.0f);
    ASSERT_NE(robot->script, nullptr);
    EXPECT_EQ(robot->script->hold, 3);
    EXPECT_EQ(robot->script->length, 20);
    EXPECT_EQ(robot->script->end, 20);
    EXPECT_EQ(robot->script->start, 1);
    EXPECT_TRUE(robot->script->flags & kEntryOverlap);
    EXPECT_EQ(robot->script->next, nullptr);  // the legacy entry repeats the first
    EXPECT_EQ(c.displayFlags & 0x1000, 0x1000);

    // Channel counts the conversions cannot take: a camera of more than twelve channels, an
    // old figure set of neither the old eight nor the present seven channels. Refused, and
    // the open scene stays.
    const std::string before = Save(&c, "before.cho");
    const std::string camera = "9 2 2\n-1 -1 -1 -1 0 0 5 -1 1\nCamera\ndummypathname\n";
    const std::string figure = "8 1 2\n-1 -1 -1 -1 0 0 5 -1 1\nold\npath0\n1\n0\n1\n0\n";
    struct Case {
        const char* name;
        std::string from, to;
    } const cases[] = {
        {"camera of 13", camera, "13 2 2\n-1 -1 -1 -1 0 0 5 -1 1\nCamera\ndummypathname\n1\n0\n1\n0\n1\n0\n1\n0\n"},
        {"figure of 6", figure, "6 1 2\n-1 -1 -1 -1 0 0 5 -1 1\nold\npath0\n"},
    };
    for (const Case& k : cases) {
        std::string text = kVersion4;
        const std::size_t at = text.find(k.from);
        ASSERT_NE(at, std::string::npos) << k.name;
        text.replace(at, k.from.size(), k.to);
        WriteFileBytes(dir.File("bad.cho"), text);
        seam.boxes.clear();
        EXPECT_EQ(OpenChoreography(File("bad.cho"), &c), 0) << k.name;
        EXPECT_EQ(seam.BoxIds(), std::vector<int>{192}) << k.name;
        EXPECT_EQ(Save(&c, "after.cho"), before) << k.name;
    }
}

TEST_F(ChoreographyFile, ActionFileHeadersGiveLengthAndStride) {
    WriteFileBytes(dir.File("walk.act"), "ACTI 2 0 1 0 0 0\n0\n24\n0 0 0 0 0 0 12.5\n");
    WriteFileBytes(dir.File("bad.act"), "MORP 2 0 1 0 0 0\n0\n24\n");
    std::int16_t frames;
    float stride;
    ASSERT_EQ(ReadActionFileHeader(File("walk.act"), &frames, &stride), 1);
    EXPECT_EQ(frames, 24);
    EXPECT_EQ(stride, 12.5f);
    EXPECT_EQ(ReadActionFileHeader(File("bad.act"), &frames, &stride), 0);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(ReadActionFileHeader(File("none.act"), &frames, &stride), 0);
    // Morph files keep their stride from version 5 on.
    WriteFileBytes(dir.File("old.mor"), "MORP 4 0 1 0 0 0\n0\n16\n0 0 0 0 0 0 9\n");
    WriteFileBytes(dir.File("new.mor"), "MORP 5 0 1 0 0 0\n0\n18\n0 0 0 0 0 0 9\n");
    ASSERT_EQ(ReadMorphFileHeader(File("old.mor"), &frames, &stride), 1);
    EXPECT_EQ(frames, 16);
    EXPECT_EQ(stride, 0.0f);
    ASSERT_EQ(ReadMorphFileHeader(File("new.mor"), &frames, &stride), 1);
    EXPECT_EQ(frames, 18);
    EXPECT_EQ(stride, 9.0f);
    EXPECT_EQ(ReadMorphFileHeader(File("walk.act"), &frames, &stride), 0);
}

// A tween names no file: it is saved as the tween and read back without being looked for.
// A morph entry takes its length from the morph file.
TEST_F(ChoreographyFile, TweensAndMorphEntriesReadBack) {
    BuildScene();
    ScriptEntry* walk = c.figures->script;
    ScriptEntry* tween = MakeEntry(kTweenName, 0, 1, 1, 1, 0, kEntryTween);
    tween->next = walk->next;
    walk->next = tween;
    WriteFileBytes(dir.File("wave.mor"), "MORP 5 0 1 0 0 0\n0\n14\n0 0 0 0 0 0 3\n");
    c.figures->script->nextTrack->path = File("wave.mor");
    const std::string first = Save(&c, "tween.cho");
    EXPECT_NE(first.find("\n -TWEEN-\n"), std::string::npos);
    Choreography read;
    SceneGuard readGuard{&read};
    ASSERT_EQ(OpenChoreography(File("tween.cho"), &read), 1);
    EXPECT_TRUE(seam.prompts.empty());
    const ScriptEntry* back = read.figures->script->next;
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->flags & kEntryTween);
    EXPECT_EQ(read.figures->script->nextTrack->actionLength, 14);
    EXPECT_EQ(read.figures->script->nextTrack->stride, 3.0f);
    EXPECT_EQ(Save(&read, "again.cho"), first);
}

// A scene whose script names an action the system fails to read (a drive taken away, a share
// that went away): the open is refused, naming the action, and the scene read stays empty, not
// opened with an entry of no frames that a save would keep.
TEST_F(ChoreographyFile, ASceneWhoseActionTheSystemFailsToReadIsRefusedNamingIt) {
    BuildScene();
    WriteFileBytes(dir.File("wave.mor"), "MORP 5 0 1 0 0 0\n0\n14\n0 0 0 0 0 0 3\n");
    c.figures->script->nextTrack->path = File("wave.mor");
    Save(&c, "scene.cho");
    Choreography read;
    SceneGuard readGuard{&read};
    seam.boxes.clear();
    {
        FailingReads failing(dir.File("wave.mor"), 0);
        EXPECT_EQ(OpenChoreography(File("scene.cho"), &read), 0);
    }
    ASSERT_EQ(seam.boxes.size(), 1u);
    const std::string& text = seam.boxes[0].text;
    EXPECT_EQ(text.rfind("[ ", 0), 0u) << text;
    EXPECT_NE(text.find("wave.mor ] could not be read"), std::string::npos) << text;
    EXPECT_TRUE(LastLoadSaidWhy());
    EXPECT_EQ(read.figures, nullptr);
    // Read whole once the reads go through.
    seam.boxes.clear();
    ASSERT_EQ(OpenChoreography(File("scene.cho"), &read), 1);
    EXPECT_EQ(read.figures->script->nextTrack->actionLength, 14);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
}

// While a file is read the status line names it; afterwards it is cleared.
TEST_F(ChoreographyFile, OpeningNamesTheFileInTheStatusLine) {
    BuildScene();
    Save(&c, "shown.cho");
    seam.progress.clear();
    Choreography read;
    SceneGuard readGuard{&read};
    ASSERT_EQ(OpenChoreography(File("shown.cho"), &read), 1);
    ASSERT_FALSE(seam.progress.empty());
    EXPECT_EQ(seam.progress.front(), "Loading [shown.cho]");
    EXPECT_EQ(seam.progress.back(), "");
}

// A scene keeps its render output, its figures' and actions' files and the file names of its
// snapshots on lines of their own, which a reader took at most 255 bytes of: a stored path
// past that (in code page 932 a Japanese folder of characters whose second byte is "\"; in
// any code page a scene many folders deep naming files elsewhere, a "..\" for each) read back
// cut: the output as a file named after part of a folder, a figure or an action as another
// file. Each reads back whole, and the scene saves again byte for byte; a scene of an older
// version whose entries and camera picture are words of a longer line reads them whole too.
TEST_F(ChoreographyFile, JapanesePathsPastALineReadBackWhole) {
    Japanese932Scope japanese;
    struct Case {
        std::string scene, folder;  // the scene file, and the folder of the files it names
    };
    std::vector<Case> cases;
    std::string deep;
    for (int i = 0; i < 60; ++i) deep += "s/";
    cases.push_back({deep + "scene.cho", "M" + std::string(150, '\xC9')});
    if (japanese.Active()) {
        std::string so;
        for (int i = 0; i < 130; ++i) so += KX_SO;
        cases.push_back({"scene.cho", so});
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.scene.substr(0, 8));
        TempDir place;
        const std::string output = place.File(k.folder + "/render.avi");
        const std::string figure = place.File(k.folder + "/robot.fig");
        const std::string action = place.File(k.folder + "/walk.act");
        const std::string longName = k.folder + ".fig";  // a file name of a snapshot
        Choreography scene;
        SceneGuard sceneGuard{&scene};
        SetBaseDirectory(String(place.Path().c_str()));
        ASSERT_EQ(CreateDefaultChoreographyObjects(&scene), 1);
        scene.length = 24;
        scene.outputFile = output;
        Path* walk = AddPath(&scene, {Vec3(0, 0, 0), Vec3(100, 0, 0)});
        FigureNode* robot = AddFigure(&scene.figures, "");
        robot->path = String(figure.c_str());
        robot->set->path = walk;
        robot->script = MakeEntry("", 0, 1, 24, 24, 0, 0);
        robot->script->path = String(action.c_str());
        AppendKeyNode(&robot->keys, walk->spline->next, 12);
        SnapshotText record;
        record.figureName = longName;
        scene.snapshots.push_back({"view", {record}});
        ASSERT_TRUE(CreateDirectoryPath(String(place.File(k.scene).c_str())));
        ASSERT_EQ(SaveChoreography(&scene, String(place.File(k.scene).c_str())), 1);
        const std::string first = ReadFileBytes(place.File(k.scene));
        std::size_t longest = 0;
        for (const std::string& line : SplitLines(first)) longest = std::max(longest, line.size());
        EXPECT_GT(longest, 255u);

        Choreography read;
        SceneGuard readGuard{&read};
        ASSERT_EQ(OpenChoreography(String(place.File(k.scene).c_str()), &read), 1)
            << testing::PrintToString(seam.BoxIds());
        EXPECT_TRUE(SameFilePath(read.outputFile.c_str(), output.c_str())) << read.outputFile;
        ASSERT_NE(read.figures, nullptr);
        EXPECT_TRUE(SameFilePath(read.figures->path.Text(), figure.c_str())) << read.figures->path.Text();
        ASSERT_NE(read.figures->script, nullptr);
        EXPECT_TRUE(SameFilePath(read.figures->script->path.Text(), action.c_str()));
        ASSERT_NE(read.figures->keys, nullptr);  // the key list found its figure by its file
        EXPECT_EQ(read.figures->keys->point, read.paths->spline->next);
        ASSERT_EQ(read.snapshots.size(), 1u);
        ASSERT_EQ(read.snapshots[0].records.size(), 1u);
        EXPECT_EQ(read.snapshots[0].records[0].figureName, longName);
        EXPECT_TRUE(seam.boxes.empty());
        EXPECT_TRUE(seam.prompts.empty());
        ASSERT_EQ(SaveChoreography(&read, String(place.File(k.scene).c_str())), 1);
        EXPECT_EQ(ReadFileBytes(place.File(k.scene)), first);

        // Version 4 kept the camera's picture as the last word of the output line and each
        // entry as the action's path followed by three numbers.
        std::string old = kVersion4;
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"cam.tga", k.folder + "/cam.tga"},
                                       {"walk.act", k.folder + "/walk.act"}})
            for (std::size_t at = old.find(from); at != std::string::npos; at = old.find(from, at + to.size()))
                old.replace(at, from.size(), to);
        ASSERT_TRUE(WriteFileBytes(place.File("v4.cho"), old));
        Choreography older;
        SceneGuard olderGuard{&older};
        ASSERT_EQ(OpenChoreography(String(place.File("v4.cho").c_str()), &older), 1)
            << testing::PrintToString(seam.BoxIds());
        ASSERT_NE(older.views, nullptr);
        const std::string picture = place.File(k.folder + "/cam.tga");
        EXPECT_TRUE(SameFilePath(older.views->cameraRotoscope.picture.c_str(), picture.c_str()))
            << older.views->cameraRotoscope.picture;
        ASSERT_TRUE(older.figures && older.figures->script);
        EXPECT_TRUE(SameFilePath(older.figures->script->path.Text(), action.c_str()));
        EXPECT_EQ(older.figures->script->length, 20);
        EXPECT_EQ(older.figures->script->next, nullptr);  // the legacy entry is the same file
        SetBaseDirectory(String());
    }
}

// Paths are found by their names (a light's set names the path it rides on): two paths
// renamed to one name of 255 bytes, the longest a scene's line keeps, made the second name
// 256 bytes long with its "0", which read back as the first's, and both lights rode on the
// first path. The second name is cut to make room for its "0", on whole characters (a
// Japanese character that would end on the 256th byte goes whole), and every name comes
// back as it was.
TEST_F(ChoreographyFile, JapanesePathsRenamedToOneLongNameKeepTheirOwnNames) {
    Japanese932Scope japanese;
    std::string name = "a";
    if (japanese.Active()) {
        for (int i = 0; i < 127; ++i) name += KX_SO;
    } else {
        name += std::string(254, '\xC9');
    }
    ASSERT_EQ(name.size(), 255u);
    SetBaseDirectory(Dir());
    ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
    Path* first = AddPath(&c, {Vec3(0, 0, 0), Vec3(10, 0, 0)});
    Path* second = AddPath(&c, {Vec3(0, 0, 0), Vec3(0, 10, 0)});
    EXPECT_EQ(RenamePath(c.paths, first, String(name.c_str())), 0);
    EXPECT_EQ(RenamePath(c.paths, second, String(name.c_str())), 1);
    const std::string made = second->name.Text();
    EXPECT_LE(made.size(), 255u);
    EXPECT_NE(made, name);
    EXPECT_EQ(made.back(), '0');
    EXPECT_FALSE(EndsInHalfChar(made.substr(0, made.size() - 1).c_str()));
    c.lights->set->path = first;
    SceneLight* other = CreateLight(&c, String("LIGHT"));
    other->set->path = second;
    AppendKeyNode(&other->keys, second->spline->next, 12);
    const std::string saved = Save(&c, "paths.cho");

    Choreography read;
    SceneGuard readGuard{&read};
    ASSERT_EQ(OpenChoreography(File("paths.cho"), &read), 1);
    ASSERT_TRUE(read.paths && read.paths->next);
    EXPECT_EQ(std::string(read.paths->name.Text()), name);
    EXPECT_EQ(std::string(read.paths->next->name.Text()), made);
    ASSERT_TRUE(read.lights && read.lights->next);
    EXPECT_EQ(read.lights->set->path, read.paths);
    EXPECT_EQ(read.lights->next->set->path, read.paths->next);
    ASSERT_NE(read.lights->next->keys, nullptr);
    EXPECT_EQ(read.lights->next->keys->point, read.paths->next->spline->next);
    EXPECT_EQ(Save(&read, "again.cho"), saved);
}

// A path no line of the scene could hold whole (none the system takes comes near it) fails the
// save, naming the path, and the scene file stays as it was.
TEST_F(ChoreographyFile, APathNoLineHoldsFailsTheSaveNamingIt) {
    BuildScene();
    const std::string before = Save(&c, "scene.cho");
    const std::string far = dir.File(std::string(kPathLineBytes, 'x') + "\\robot.fig");
    c.figures->path = String(far.c_str());
    seam.boxes.clear();
    EXPECT_EQ(SaveChoreography(&c, File("scene.cho")), 0);
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_NE(seam.boxes[0].text.find("[ " + far + " ]"), std::string::npos);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{0});  // not "Trouble Saving Choreography"
    EXPECT_EQ(ReadFileBytes(dir.File("scene.cho")), before);
    EXPECT_EQ(FilesBelow(dir.Path()), std::vector<std::string>{"scene.cho"});
}

// The shared table's names as a scene's figure file and as an action file of its script
// (testing/crafted_names.h says what each gives): a name is looked at only once it is known
// to be a file of the folder or elsewhere, or a share the user agreed to. The scene needs
// both, so one refused or declined leaves the scene unopened, as one not resolved does.
TEST(ChoreographyFileNames, FiguresAndActionsAreCheckedBeforeTheyAreOpened) {
    ForEachCraftedAnswer(
        [&](const CraftedName& name, short answer) {
            for (const bool action : {false, true}) {
                SCOPED_TRACE(action ? "an action file" : "a figure file");
                CraftedNamesFolder folder;
                RecordingSeam seam;
                const String scene((folder.Doc() + "/scene.cho").c_str());
                ASSERT_TRUE(CreateDirectoryPath(scene));
                folder.MakeFolderClimbedThrough(name);
                std::string text;
                {
                    Choreography c;
                    SceneGuard guard{&c};
                    ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
                    FigureNode* robot = AddFigure(&c.figures, "");
                    robot->path = String((folder.Doc() + "/robot.fig").c_str());
                    robot->script = MakeEntry("", 0, 1, 24, 24, 0);
                    robot->script->path = String((folder.Doc() + "/walk.act").c_str());
                    ASSERT_EQ(SaveChoreography(&c, scene), 1);
                    text = ReadFileBytes(HostPath(scene).Text());
                }
                const std::string line = action ? "\nwalk.act\n" : "\nrobot.fig\n";
                const std::size_t at = text.find(line);
                ASSERT_NE(at, std::string::npos) << text;
                text.replace(at, line.size(), "\n" + CraftedStored(name, folder.Path()) + "\n");
                ASSERT_TRUE(WriteFileBytes(HostPath(scene).Text(), text));
                seam.boxAnswers = {answer};
                Choreography read;
                SceneGuard readGuard{&read};
                const int opened = OpenChoreography(scene, &read);
                // The scene that did not open says so after the refusal or the question.
                constexpr int kMsgTroubleOpening = 192;
                std::vector<RecordingSeam::Box> boxes = seam.boxes;
                if (!opened && !boxes.empty() && boxes.back().textId == kMsgTroubleOpening) boxes.pop_back();
                const bool taken = ExpectCraftedBoxes(
                    folder, name, answer, action ? kMsgActionOnNetwork : kMsgFigureOnNetwork, boxes);
                EXPECT_EQ(opened, taken ? 1 : 0);
                if (!opened || !read.figures) continue;
                const String& path = action ? read.figures->script->path : read.figures->path;
                const std::string file =
                    name.kind == CraftedKind::kNetwork ? std::string(name.stored) : folder.File(name.file);
                EXPECT_STREQ(NormalPath(path.Text()).Text(), NormalPath(file.c_str()).Text());
            }
        },
        {}, {CraftedKind::kNetwork});
}

}  // namespace
