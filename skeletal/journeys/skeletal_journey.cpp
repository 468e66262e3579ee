// The Skeletal window as a user meets it: a figure opened from the File menu, a new action
// begun from its Character window's File menu, the hand's handle dragged by inverse
// kinematics, frame 10 chosen in the frame box, the arm turned by values typed into the Info
// panel; that pose saved as a skeletal frame and keyed at frame 5, frames inserted and
// deleted before it; the action saved; Save Action As onto another action with unsaved keys
// asked about and answered No; the scene saved; a fresh run opened on the scene shows
// the window again at frame 10 with the handles where the typed angles put the joints, and
// its Save Action asks before it replaces the action's file another program wrote, and says
// which file and why when that file is read-only. A figure holding a prop (an attached figure)
// opened in the first run, the prop's blade keyed in a new action and saved: the prop's keys
// go to the action's own keys folder; a second figure attached by the Character window on a
// segment before the prop's (a shield, Add Segment's Browse...), the figure saved, the shield
// keyed and the action saved: each copy's keys in a file of its own, named by the keys folder's
// index; the base the prop hangs from saved under another name in its Sculpture window and the
// figure saved; opened again in the fresh run, the blade and the shield each have their own keys, and
// the blade keyed more and saved, its file holds both; the blade's Muscle window saves the same
// whole action. An action of the held figure as the version before the keys folder's index wrote
// it (each copy's file numbered by its walk place, no index), opened: each copy has its file's
// keys, and saved, the index names those files for those copies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "skeletal/journeys/arm_action.h"
#include "testing/journey/dialog_steps.h"
#include "testing/journey/journey.h"

namespace {

// The Info panel's roll field; the TopBar's Muscle button.
constexpr int kRollField = 10684;
constexpr int kMuscleButton = 10002;
// Skeletal Preferences' controls.
constexpr int kEnforceConstraints = 13130;
constexpr int kCaptureStep = 13133;
constexpr int kCaptureRate = 13136;

using arm_journey::ExitProgram;
using arm_journey::HandleDiscNear;
using arm_journey::TypeIntoField;
using journey::Point;

// Ctrl+F6 (the next window) until the window whose caption holds `caption` is the active one,
// its caption then shown in the frame's (the document windows open maximized).
void ActivateByCtrlF6(journey::Session& session, const std::string& caption) {
    for (int tries = 0; tries < 6; ++tries) {
        if (session.Frame().text.find(caption) != std::string::npos) return;
        session.Key("ctrl+F6");
        session.Sync();
        journey::WaitUntil([&] { return session.Frame().text.find(caption) != std::string::npos; }, 1000);
    }
    ADD_FAILURE() << "no window \"" << caption << "\" came to the front: " << session.Frame().text;
}

// The held figure in the work folder: held\held.fig, whose base (its pivot at (0, 100), 40
// long) holds a grip (its first child) and the figure prop\prop.fig, a blade hanging from the
// base's end; and a figure to attach, shield\shield.fig, its one segment a boss.
void AddHeldFiles(journey::Options* options) {
    for (const char* f : {"held/held.fig", "held/base.seg", "prop/prop.fig", "prop/blade.seg"})
        options->files[f] = arm_journey::Fixture(f);
    std::string& held = options->files["held/held.fig"];
    const std::size_t prop = held.find("..\\prop\\prop.fig\n");
    EXPECT_NE(prop, std::string::npos) << held;
    held.insert(prop, "grip.seg\n2\n20 -20 0\n1 1 1\n0 0 0\n0 0 0\n0 360 0 180 0 0\n1 0\n");
    options->files["held/grip.seg"] = arm_journey::Fixture("prop/blade.seg");
    std::string shield = arm_journey::Fixture("prop/prop.fig");
    shield.replace(shield.find("blade.seg"), 9, "boss.seg");
    options->files["shield/shield.fig"] = shield;
    options->files["shield/boss.seg"] = arm_journey::Fixture("prop/blade.seg");
}

// In the held figure's Skeletal window (active): the segment `name` (the prop's blade, the
// shield's boss) made the current segment by "[" (from the base the walk comes round to the
// last segments, the attached figures'), then at `frame` the Info panel's roll typed (when
// `roll` is given); the roll field's text.
std::string SegmentRollAt(journey::Session& session, const std::string& name, int frame, const std::string& roll) {
    journey::Window info = session.FindWindow("WndClass", "Info");
    if (!info.Valid()) {
        session.Key("ctrl+i");
        info = session.WaitForWindow("WndClass", "Info");
    }
    const journey::Window segments = session.Control(info, 10690);
    for (int tries = 0; tries < 6 && session.Text(segments).find(name) == std::string::npos; ++tries) {
        session.Key("bracketleft");
        session.Sync();
        journey::WaitUntil([&] { return session.Text(segments).find(name) != std::string::npos; }, 1000, 50);
    }
    EXPECT_NE(std::string::npos, session.Text(segments).find(name)) << session.Text(segments);
    TypeIntoField(session, arm_journey::FrameBox(session), std::to_string(frame));
    const journey::Window field = session.Control(info, kRollField);
    if (!roll.empty()) TypeIntoField(session, field, roll);
    return session.Text(field);
}

std::string BladeRollAt(journey::Session& session, int frame, const std::string& roll) {
    return SegmentRollAt(session, "blade", frame, roll);
}

// The file dialog of that caption with a file name box.
journey::Window WaitForFileDialog(journey::Session& session, const std::string& caption) {
    journey::Window found;
    journey::WaitUntil(
        [&] {
            for (const journey::Window& w : session.Windows())
                if (w.className == "#32770" && w.text.find(caption) != std::string::npos &&
                    session.Control(w, 1152).Valid()) {
                    found = w;
                    return true;
                }
            return false;
        },
        10000, 100);
    return found;
}

// A bone direction of latitude and longitude (degrees), length 1: the rest direction -Y
// turned by the longitude about Y after the latitude about X.
void Direction(float latitude, float longitude, float* x, float* y) {
    const double la = latitude * 3.14159265358979 / 180, lo = longitude * 3.14159265358979 / 180;
    *x = float(-std::sin(la) * std::sin(lo));
    *y = float(-std::cos(la));
}

TEST(SkeletalJourney, AnArmIsDraggedTurnedByTypedAnglesSavedAndSeenAgainInAFreshRun) {
    journey::Options options;
    arm_journey::AddArmFiles(&options);
    AddHeldFiles(&options);
    journey::Session session(options);
    session.StartProgram();

    // The figure from File > Open Figure..., then File > New Action... in its window.
    const arm_journey::ArmAction arm = arm_journey::OpenArmAction(session);
    const journey::ViewProjection& view = arm.view;
    // At rest the handles hang below the shoulder: the hand's end at (0, -20), its pivot at
    // (0, 20), the forearm's at (0, 60).
    const journey::Image rest = session.SettledScreenshot("rest");
    EXPECT_TRUE(HandleDiscNear(rest, arm.At(0, -20))) << "hand's end";
    EXPECT_TRUE(HandleDiscNear(rest, arm.At(0, 20))) << "hand's pivot";
    EXPECT_TRUE(HandleDiscNear(rest, arm.At(0, 60))) << "forearm's pivot";

    // The hand's end dragged up and to the right: the chain follows, the end where it was let go.
    session.Drag(arm.At(0, -20), arm.At(30, 10), 1, 16);
    const journey::Image dragged = session.SettledScreenshot("dragged");
    EXPECT_FALSE(HandleDiscNear(dragged, arm.At(0, -20), 0)) << "the hand's end left its place";
    // Keyed and posed again from its keys the end lies where it was let go, within the
    // solver's tolerance (about a unit, a few pixels at this zoom).
    EXPECT_TRUE(HandleDiscNear(dragged, arm.At(30, 10), 4)) << "the hand's end at the pointer";

    // Frame 10 typed into the TopBar's frame box.
    const journey::Window frameBox = arm_journey::FrameBox(session);
    ASSERT_TRUE(frameBox.Valid()) << "no frame box";
    TypeIntoField(session, frameBox, "10");
    EXPECT_EQ("10", session.Text(frameBox));

    // The Info panel; "[" steps back to the shoulder (the hand was dragged, so it is current).
    session.Key("ctrl+i");
    const journey::Window info = session.WaitForWindow("WndClass", "Info");
    session.Key("bracketleft bracketleft");
    session.Sync();
    const journey::Window segments = session.Control(info, 10690);
    // Waits until the Info panel's segment list names the segment.
    auto current = [&](const std::string& name) {
        return journey::WaitUntil([&] { return session.Text(segments).find(name) != std::string::npos; }, 5000, 50);
    };
    ASSERT_TRUE(current("shoulder")) << session.Text(segments);
    const journey::Window latitude = session.Control(info, 10683), longitude = session.Control(info, 10685);
    ASSERT_TRUE(latitude.Valid());
    TypeIntoField(session, latitude, "45");
    TypeIntoField(session, longitude, "90");
    EXPECT_EQ("45.00", session.Text(latitude));
    // The forearm and the hand straight along it.
    session.Key("bracketright");
    session.Sync();
    ASSERT_TRUE(current("forearm")) << session.Text(segments);
    TypeIntoField(session, latitude, "0");
    session.SettledScreenshot("forearm_typed");
    EXPECT_EQ("0.00", session.Text(latitude));
    session.Key("bracketright");
    session.Sync();
    ASSERT_TRUE(current("hand")) << session.Text(segments);
    session.SettledScreenshot("hand_chosen");
    TypeIntoField(session, latitude, "0");
    EXPECT_EQ("0.00", session.Text(latitude));

    // The joints where the angles put them: the shoulder's pivot at (0, 100), the bones 40
    // long along (-sin 45 sin 90, -cos 45).
    float dx = 0, dy = 0;
    Direction(45, 90, &dx, &dy);
    const journey::Image turned = session.SettledScreenshot("turned");
    for (int joint = 1; joint <= 3; ++joint)
        EXPECT_TRUE(HandleDiscNear(turned, arm.At(40 * joint * dx, 100 + 40 * joint * dy))) << "joint " << joint;
    // Whether the joints stand as the typed angles put them at frame 10.
    auto turnedAt = [&](const std::string& name) {
        const journey::Image shot = session.SettledScreenshot(name);
        int found = 0;
        for (int joint = 1; joint <= 3; ++joint)
            if (HandleDiscNear(shot, arm.At(40 * joint * dx, 100 + 40 * joint * dy))) ++found;
        return found == 3;
    };
    auto frame = [&](int f) { TypeIntoField(session, frameBox, std::to_string(f)); };

    // The pose at frame 10 saved as the skeletal frame "turned" (File > Save Frame...), then,
    // the whole arm chosen (Edit > Select All: the shoulder and all below it), keyed at frame 5
    // (File > Open Frame...): the arm, half way there at 5 before, turned there now.
    session.ChooseMenuByMouse({"File", "Save Frame..."});
    EXPECT_TRUE(journey::AnswerNameBox(session, "turned"));
    EXPECT_EQ(0u, arm_journey::ReadWorkFile(session, "arm/Action/turned.skf").rfind("SKEF 1 ", 0));
    session.ChooseMenuByMouse({"Edit", "Select All"});
    frame(5);
    EXPECT_FALSE(turnedAt("frame5_before")) << "not turned yet at frame 5";
    session.ChooseMenuByMouse({"File", "Open Frame..."});
    const journey::Window frames = session.WaitForDialog("Open Skeletal Frame");
    session.ClickButton(frames, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(frames, 5000));
    EXPECT_TRUE(turnedAt("frame5_opened")) << "the frame keyed at 5";
    // Edit > Insert Frames... 4 at frame 3: the keys at 5 and 10 go to 9 and 14; frame 5
    // lies between the key of frame 1 and the one at 9. Delete Frames... 4 brings them back.
    frame(3);
    session.ChooseMenuByMouse({"Edit", "Insert Frames..."});
    EXPECT_TRUE(journey::AnswerNameBox(session, "4"));
    frame(9);
    EXPECT_TRUE(turnedAt("inserted9")) << "the key from 5 at 9";
    frame(5);
    EXPECT_FALSE(turnedAt("inserted5")) << "no key at 5 now";
    frame(3);
    session.ChooseMenuByMouse({"Edit", "Delete Frames..."});
    EXPECT_TRUE(journey::AnswerNameBox(session, "4"));
    frame(5);
    EXPECT_TRUE(turnedAt("deleted5")) << "the key back at 5";
    frame(10);
    EXPECT_TRUE(turnedAt("deleted10")) << "the key back at 10";

    // The action and the scene saved.
    session.ChooseMenuByMouse({"File", "Save Action"});
    session.Sync();
    std::ifstream act(session.WorkFile("arm/Action/walk.act"), std::ios::binary);
    std::stringstream actText;
    actText << act.rdbuf();
    EXPECT_EQ(0u, actText.str().rfind("ACTI 3 ", 0)) << actText.str();
    EXPECT_NE(std::string::npos, actText.str().find("hand.seg")) << actText.str();

    // Another action of the arm, "run" (File > New Action... of the Character window), its
    // roll keyed 20 at frame 10 and not saved. Back in walk's window, Save Action As... run
    // asks whether to abandon run's changes: No writes nothing, walk stands as typed, and
    // run's own window saves its own keys.
    ActivateByCtrlF6(session, "CHARACTER: [Front] arm");
    session.ChooseMenuByMouse({"File", "New Action..."});
    session.AnswerFileDialog(journey::kProgramCaption, "run");
    session.WaitForWindow("MdiActionClass", "SKELETAL: [Front] arm run");
    TypeIntoField(session, arm_journey::FrameBox(session), "10");
    TypeIntoField(session, session.Control(session.WaitForWindow("WndClass", "Info"), kRollField), "20");
    ActivateByCtrlF6(session, "SKELETAL: [Front] arm walk");
    session.ChooseMenuByMouse({"File", "Save Action As..."});
    session.AnswerFileDialog("Save Action", "run");
    EXPECT_TRUE(journey::AnswerMessage(session, "Action: [run.act] has Changed.", "&No"));
    EXPECT_FALSE(std::filesystem::exists(session.WorkFile("arm/Action/run.act"))) << "written after No";
    EXPECT_EQ(actText.str(), arm_journey::ReadWorkFile(session, "arm/Action/walk.act"));
    EXPECT_TRUE(session.FindWindow("MdiActionClass", "SKELETAL: [Front] arm walk").Valid());
    EXPECT_TRUE(turnedAt("walk_after_no")) << "walk's keys at frame 10";
    ActivateByCtrlF6(session, "SKELETAL: [Front] arm run");
    session.ChooseMenuByMouse({"File", "Save Action"});
    session.Sync();
    const std::string run = arm_journey::ReadWorkFile(session, "arm/Action/run.act");
    EXPECT_NE(std::string::npos, run.find("\n9 20\n")) << "run's roll at frame 10:\n" << run;
    EXPECT_EQ(std::string::npos, actText.str().find("\n9 20\n")) << "walk has no such key";
    session.ChooseMenuByMouse({"File", "Close"});
    EXPECT_TRUE(session.WaitForWindowGone(session.FindWindow("MdiActionClass", "SKELETAL: [Front] arm run"), 5000));
    ActivateByCtrlF6(session, "SKELETAL: [Front] arm walk");
    session.ChooseMenuByMouse({"File", "Save Choreography As..."});
    session.AnswerFileDialog("Save Choreography", "C:\\work\\scene.cho");

    // The held figure opened from the arm's Character window, File > New Action... "walk" in
    // its own, the prop's blade rolled 25 at frame 10 and the action saved: the blade's keys
    // are in the action's keys folder, nothing in the prop's folder.
    ActivateByCtrlF6(session, "CHARACTER: [Front] arm");
    session.ChooseMenuByMouse({"File", "Open Figure..."});
    session.AnswerFileDialog("Open Figure", "C:\\work\\held\\held.fig");
    session.WaitForWindow("MdiCharactClass", "CHARACTER: [Front] held");
    session.ChooseMenuByMouse({"File", "New Action..."});
    session.AnswerFileDialog(journey::kProgramCaption, "walk");
    session.WaitForWindow("MdiActionClass", "SKELETAL: [Front] held walk");
    session.SettledScreenshot("held");
    EXPECT_EQ("25.00", BladeRollAt(session, 10, "25"));
    session.ChooseMenuByMouse({"File", "Save Action"});
    session.Sync();
    const std::string blade = arm_journey::ReadWorkFile(session, "held/Action/walk.keys/1.act");
    EXPECT_EQ(0u, blade.rfind("ACTI 3 ", 0)) << blade;
    EXPECT_NE(std::string::npos, blade.find("blade.seg\n2\n")) << blade;
    EXPECT_NE(std::string::npos, blade.find("\n9 25\n")) << "the blade's roll at frame 10:\n" << blade;
    // The action's file says it keeps its copies' keys in its keys folder (the fourth count).
    EXPECT_EQ(0u, arm_journey::ReadWorkFile(session, "held/Action/walk.act").rfind("ACTI 3 0 1 0 1 0\n", 0));
    EXPECT_FALSE(std::filesystem::exists(session.WorkFile("prop/Action"))) << "written in the prop's folder";

    // The shield attached in the held figure's Character window on its grip, a segment before
    // the one the prop hangs from ("]" from the base; A, the Add Segment dialog's Browse...), and
    // the figure saved (File > Save Figure; its shield's folder asked about). In the Skeletal
    // window the shield's boss rolled 60 at frame 10 and the action saved: the blade's keys file
    // stays the blade's, the boss's keys take a file of their own, and the keys folder's index
    // names each copy's file.
    ActivateByCtrlF6(session, "CHARACTER: [Front] held");
    const journey::Window charInfo = [&] {
        journey::Window info = session.FindWindow("WndClass", "Info");
        if (!info.Valid()) {
            session.Key("ctrl+i");
            info = session.WaitForWindow("WndClass", "Info");
        }
        return info;
    }();
    const journey::Window charSegments = session.Control(charInfo, 10560);
    for (int tries = 0; tries < 4 && session.Text(charSegments).find("grip") == std::string::npos; ++tries) {
        session.Key("bracketright");
        session.Sync();
        journey::WaitUntil([&] { return session.Text(charSegments).find("grip") != std::string::npos; }, 1000, 50);
    }
    ASSERT_NE(std::string::npos, session.Text(charSegments).find("grip")) << session.Text(charSegments);
    session.Key("a");
    const journey::Window add = session.WaitForDialog("Add Segment");
    session.ClickButton(add, "Browse...");
    const journey::Window browse = WaitForFileDialog(session, "Add Segment");
    ASSERT_TRUE(browse.Valid()) << "no file dialog after Browse...";
    const journey::Window nameBox = session.Control(browse, 1152);
    session.Click(Point{nameBox.rect.left + 4, (nameBox.rect.top + nameBox.rect.bottom) / 2});
    session.Key("End shift+Home BackSpace");
    session.Type("C:\\work\\shield\\shield.fig");
    session.Key("Return");
    if (!session.WaitForWindowGone(browse)) session.SettledScreenshot("attach_browse");
    ASSERT_TRUE(session.WaitForWindowGone(browse));
    ASSERT_TRUE(session.WaitForWindowGone(add));
    session.ChooseMenuByMouse({"File", "Save Figure"});
    // The shield's figure file, attached now, is written with it: in its own folder, outside
    // the held figure's, asked about.
    EXPECT_TRUE(journey::AnswerMessage(session, "Write into this folder?", "Yes"));
    session.Sync();
    const std::string heldFigure = arm_journey::ReadWorkFile(session, "held/held.fig");
    EXPECT_LT(heldFigure.find("shield.fig\n"), heldFigure.find("prop.fig\n")) << heldFigure;
    ActivateByCtrlF6(session, "SKELETAL: [Front] held walk");
    EXPECT_EQ("60.00", SegmentRollAt(session, "boss", 10, "60"));
    session.ChooseMenuByMouse({"File", "Save Action"});
    session.Sync();
    EXPECT_EQ(arm_journey::ReadWorkFile(session, "held/Action/walk.keys/1.act"), blade) << "the blade's file";
    const std::string boss = arm_journey::ReadWorkFile(session, "held/Action/walk.keys/2.act");
    EXPECT_NE(std::string::npos, boss.find("boss.seg\n2\n")) << boss;
    EXPECT_NE(std::string::npos, boss.find("\n9 60\n")) << "the boss's roll at frame 10:\n" << boss;
    const std::string index = arm_journey::ReadWorkFile(session, "held/Action/walk.keys/copies.idx");
    EXPECT_EQ(0u, index.rfind("KEYX 3 0 1 0 0 0\n2\n", 0)) << index;
    EXPECT_NE(std::string::npos, index.find("grip.seg\n..\\..\\..\\shield\\shield.fig\n")) << index;
    EXPECT_FALSE(std::filesystem::exists(session.WorkFile("shield/Action"))) << "written in the shield's folder";

    // The base, which the prop hangs from, saved under another name in its Sculpture window (F2
    // on it in the held figure's Character window, File > Save As..., "stem"), and the figure
    // saved: its file names stem.seg. The prop keeps its identity, and so its keys: the fresh
    // run reads them back below.
    ActivateByCtrlF6(session, "CHARACTER: [Front] held");
    journey::Window heldInfo = session.FindWindow("WndClass", "Info");
    if (!heldInfo.Valid()) {
        session.Key("ctrl+i");
        heldInfo = session.WaitForWindow("WndClass", "Info");
    }
    const journey::Window heldSegments = session.Control(heldInfo, 10560);
    for (int tries = 0; tries < 8 && session.Text(heldSegments).find("base") == std::string::npos; ++tries) {
        session.Key("bracketleft");
        session.Sync();
        journey::WaitUntil([&] { return session.Text(heldSegments).find("base") != std::string::npos; }, 1000, 50);
    }
    ASSERT_NE(std::string::npos, session.Text(heldSegments).find("base")) << session.Text(heldSegments);
    session.Key("F2");
    session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] base");
    session.ChooseMenuByMouse({"File", "Save As..."});
    session.AnswerFileDialog(journey::kProgramCaption, "stem");
    session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] stem");
    ActivateByCtrlF6(session, "CHARACTER: [Front] held");
    session.ChooseMenuByMouse({"File", "Save Figure"});
    session.Sync();
    const std::string renamed = arm_journey::ReadWorkFile(session, "held/held.fig");
    EXPECT_NE(std::string::npos, renamed.find("stem.seg\n")) << renamed;
    EXPECT_EQ(std::string::npos, renamed.find("base.seg\n")) << renamed;
    ExitProgram(session);

    // A fresh run on the scene: the Skeletal window comes back at frame 10 in the same view.
    const arm_journey::ArmAction again = arm_journey::ReopenArmAction(session, view);
    auto at2 = [&](float x, float y) { return again.At(x, y); };
    const journey::Image reopened = session.SettledScreenshot("reopened");
    for (int joint = 1; joint <= 3; ++joint)
        EXPECT_TRUE(HandleDiscNear(reopened, at2(40 * joint * dx, 100 + 40 * joint * dy))) << "joint " << joint;
    EXPECT_FALSE(HandleDiscNear(reopened, at2(0, -20), 0)) << "not the rest pose";

    // The keys moved on (Edit > Insert Frames... 2 at frame 10) while another program writes
    // the action's file: File > Save Action asks before replacing it. No leaves the file as
    // the other program wrote it; asked again, Yes writes the window's keys over it.
    session.ChooseMenuByMouse({"Edit", "Insert Frames..."});
    EXPECT_TRUE(journey::AnswerNameBox(session, "2"));
    const std::string theirs = arm_journey::ReadWorkFile(session, "arm/Action/walk.act") + "another program's line\n";
    {
        std::ofstream other(session.WorkFile("arm/Action/walk.act"), std::ios::binary | std::ios::trunc);
        other << theirs;
    }
    session.ChooseMenuByMouse({"File", "Save Action"});
    EXPECT_TRUE(journey::AnswerMessage(session, "was changed by another program", "No"));
    EXPECT_EQ(arm_journey::ReadWorkFile(session, "arm/Action/walk.act"), theirs);
    // The other program also made the file read-only: asked again, Yes, and the save says
    // which file could not be replaced and why, leaving it as it is; writable again, the next
    // Save writes the window's keys over it.
    namespace fs = std::filesystem;
    const fs::path walk = session.WorkFile("arm/Action/walk.act");
    fs::permissions(walk, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    session.ChooseMenuByMouse({"File", "Save Action"});
    EXPECT_TRUE(journey::AnswerMessage(session, "walk.act]", "Yes"));
    EXPECT_TRUE(journey::AnswerMessage(session, "walk.act ] is read-only.", "OK"));
    EXPECT_EQ(arm_journey::ReadWorkFile(session, "arm/Action/walk.act"), theirs);
    fs::permissions(walk, fs::perms::owner_write, fs::perm_options::add);
    session.ChooseMenuByMouse({"File", "Save Action"});
    session.Sync();
    const std::string saved = arm_journey::ReadWorkFile(session, "arm/Action/walk.act");
    EXPECT_EQ(0u, saved.rfind("ACTI 3 ", 0)) << saved;
    EXPECT_EQ(std::string::npos, saved.find("another program's line")) << saved;

    // The held figure and its walk opened again (File > Open Action... in its Character
    // window): the blade has its roll of 25 at frame 10; rolled 35 at frame 20 and saved, the
    // prop's keys file holds both keys.
    ActivateByCtrlF6(session, "CHARACTER: [Front] arm");
    session.ChooseMenuByMouse({"File", "Open Figure..."});
    session.AnswerFileDialog("Open Figure", "C:\\work\\held\\held.fig");
    session.WaitForWindow("MdiCharactClass", "CHARACTER: [Front] held");
    session.ChooseMenuByMouse({"File", "Open Action..."});
    session.AnswerFileDialog("Open Action", "C:\\work\\held\\Action\\walk.act");
    session.WaitForWindow("MdiActionClass", "SKELETAL: [Front] held walk");
    session.SettledScreenshot("held_again");
    EXPECT_EQ("25.00", BladeRollAt(session, 10, "")) << "the blade's roll read back";
    EXPECT_EQ("60.00", SegmentRollAt(session, "boss", 10, "")) << "the boss's roll read back";
    const std::string bossFile = arm_journey::ReadWorkFile(session, "held/Action/walk.keys/2.act");
    BladeRollAt(session, 20, "35");
    session.ChooseMenuByMouse({"File", "Save Action"});
    session.Sync();
    const std::string both = arm_journey::ReadWorkFile(session, "held/Action/walk.keys/1.act");
    EXPECT_NE(std::string::npos, both.find("\n9 25\n")) << "the roll read back, saved again:\n" << both;
    EXPECT_NE(std::string::npos, both.find("\n19 35\n")) << both;
    // The boss's file holds its keys as before (the action's length, in its header, grew).
    const std::string bossAgain = arm_journey::ReadWorkFile(session, "held/Action/walk.keys/2.act");
    EXPECT_EQ(bossAgain.substr(bossAgain.find("boss.seg")), bossFile.substr(bossFile.find("boss.seg"))) << bossAgain;
    EXPECT_FALSE(std::filesystem::exists(session.WorkFile("prop/Action"))) << "written in the prop's folder";
    // The TopBar's Muscle button turns the window into the blade's Muscle window, still in the
    // held figure's action: its File > Save Action writes the whole action again, the held
    // figure's file and the prop's keys file as the Skeletal window wrote them.
    const std::string heldWalk = arm_journey::ReadWorkFile(session, "held/Action/walk.act");
    arm_journey::ClickTopBarButton(session, kMuscleButton, "MUSCLE: [Front] blade walk");
    session.ChooseMenuByMouse({"File", "Save Action"});
    session.Sync();
    EXPECT_EQ(arm_journey::ReadWorkFile(session, "held/Action/walk.act"), heldWalk) << "the held figure's keys";
    EXPECT_EQ(arm_journey::ReadWorkFile(session, "held/Action/walk.keys/1.act"), both);
    EXPECT_FALSE(std::filesystem::exists(session.WorkFile("prop/Action"))) << "written in the prop's folder";

    // Another action of the held figure, "run", as the version before the keys folder's index
    // wrote it: its file says its copies' keys are in its keys folder (ACTI 3 0 1 0 1 0), each
    // copy's file numbered by the copy's place in the walk of attached figures (the shield's 1,
    // the prop's 2), no index. Opened from the held figure's Character window (File > Open
    // Action...): the boss has the roll of its file at frame 10, 30, and the blade that of its,
    // -40; the blade rolled 10 at frame 20 and the action saved: the index names those files
    // for those copies, no file renamed or added, each holding its copy's keys.
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from << " in:\n" << text;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const std::string runAct = arm_journey::ReadWorkFile(session, "held/Action/walk.act");
    ASSERT_EQ(0u, runAct.rfind("ACTI 3 0 1 0 1 0\n", 0)) << runAct;
    ASSERT_TRUE(std::filesystem::create_directories(session.WorkFile("held/Action/run.keys")));
    const std::pair<const char*, std::string> runFiles[] = {
        {"held/Action/run.act", runAct},
        {"held/Action/run.keys/1.act", replaced(bossAgain, "\n9 60\n", "\n9 30\n")},
        {"held/Action/run.keys/2.act", replaced(both, "\n9 25\n", "\n9 -40\n")},
    };
    for (const auto& [name, text] : runFiles) {
        std::ofstream out(session.WorkFile(name), std::ios::binary);
        out << text;
    }
    ActivateByCtrlF6(session, "CHARACTER: [Front] held");
    session.ChooseMenuByMouse({"File", "Open Action..."});
    session.AnswerFileDialog("Open Action", "C:\\work\\held\\Action\\run.act");
    session.WaitForWindow("MdiActionClass", "SKELETAL: [Front] held run");
    EXPECT_EQ("30.00", SegmentRollAt(session, "boss", 10, "")) << "the boss's roll from the file at its walk place";
    EXPECT_EQ("-40.00", BladeRollAt(session, 10, "")) << "the blade's roll from the file at its walk place";
    BladeRollAt(session, 20, "10");
    session.ChooseMenuByMouse({"File", "Save Action"});
    session.Sync();
    // The index: for each file, its name, "<rank> <depth> <identity>", the segment the copy hangs
    // from, its figure file; then END.
    std::vector<std::string> lines;
    {
        std::istringstream index(arm_journey::ReadWorkFile(session, "held/Action/run.keys/copies.idx"));
        for (std::string line; std::getline(index, line);) lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 11u) << "two entries";
    EXPECT_EQ(lines[0], "KEYX 3 0 1 0 0 0");
    EXPECT_EQ(lines[1], "2");
    EXPECT_EQ(lines[10], "END");
    std::map<std::string, std::string> named;  // the figure file's name by the keys file's name
    for (std::size_t at = 2; at + 3 < lines.size(); at += 4) {
        EXPECT_EQ(lines[at + 1].rfind("1 1 ", 0), 0u) << lines[at + 1];
        named[lines[at]] = lines[at + 3].substr(lines[at + 3].find_last_of('\\') + 1);
    }
    EXPECT_EQ(named, (std::map<std::string, std::string>{{"1", "shield.fig"}, {"2", "prop.fig"}}));
    const std::string bossRun = arm_journey::ReadWorkFile(session, "held/Action/run.keys/1.act");
    EXPECT_NE(std::string::npos, bossRun.find("boss.seg\n2\n")) << bossRun;
    EXPECT_NE(std::string::npos, bossRun.find("\n9 30\n")) << bossRun;
    const std::string bladeRun = arm_journey::ReadWorkFile(session, "held/Action/run.keys/2.act");
    EXPECT_NE(std::string::npos, bladeRun.find("\n9 -40\n")) << bladeRun;
    EXPECT_NE(std::string::npos, bladeRun.find("\n19 10\n")) << bladeRun;
    EXPECT_FALSE(std::filesystem::exists(session.WorkFile("held/Action/run.keys/3.act"))) << "a file added";
    ExitProgram(session);
}

// The picture size and depth a Targa's header gives, "w h depth" ("" when there is no file).
std::string TargaShape(const std::string& bytes) {
    if (bytes.size() < 18) return "";
    auto u16 = [&](size_t at) { return unsigned(std::uint8_t(bytes[at])) | unsigned(std::uint8_t(bytes[at + 1])) << 8; };
    return std::to_string(u16(12)) + " " + std::to_string(u16(14)) + " " + std::to_string(std::uint8_t(bytes[16]));
}

// Render Frames asked from the Skeletal window renders that window's figure in the action it
// edits: a pose dragged at frame 1 and angles typed at frame 10 give ten wireframe Targa
// frames of the output size, the tenth unlike the first. The window's camera view (keypad 1)
// names itself in the caption, and the window comes back to the frame it showed. Its
// Skeletal Preferences (File > Skeletal...) keep a capture step and the constraints switched
// off, made the default.
TEST(SkeletalJourney, FramesRenderedFromTheSkeletalWindowShowItsPosedFigure) {
    journey::Options options;
    arm_journey::AddArmFiles(&options);
    options.settings +=
        "[RENDER]\r\nFilename=C:\\work\\frames\\arm0000.tga\r\nRenderFormat=TGA\r\nRenderMode=WIREFRAME\r\n"
        "OutputSizePreset=MINI\r\n";
    journey::Session session(options);
    session.StartProgram();
    const arm_journey::ArmAction arm = arm_journey::OpenArmAction(session);
    // Frame 1: the hand dragged out to the side.
    session.Drag(arm.At(0, -20), arm.At(30, 10), 1, 16);
    session.SettledScreenshot("dragged");
    // Frame 10: the shoulder turned by a typed angle.
    const journey::Window frameBox = arm_journey::FrameBox(session);
    ASSERT_TRUE(frameBox.Valid()) << "no frame box";
    TypeIntoField(session, frameBox, "10");
    session.Key("ctrl+i");
    const journey::Window info = session.WaitForWindow("WndClass", "Info");
    session.Key("bracketleft bracketleft");
    session.Sync();
    const journey::Window segments = session.Control(info, 10690);
    ASSERT_TRUE(journey::WaitUntil([&] { return session.Text(segments).find("shoulder") != std::string::npos; },
                                   5000, 50))
        << session.Text(segments);
    TypeIntoField(session, session.Control(info, 10683), "80");
    session.SettledScreenshot("turned");

    // The back quote is the window's Render button.
    session.Click(arm.At(60, 90));
    session.Key("grave");
    const std::string last = session.WorkFile("frames/arm0010.tga");
    ASSERT_TRUE(journey::WaitUntil(
        [&] { return std::filesystem::exists(last) && !session.FindWindow("RenderClass", "RENDER").Valid(); }, 60000,
        100))
        << "no tenth frame";
    session.Sync();
    std::string first, tenth;
    for (int frame = 1; frame <= 10; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "frames/arm%04d.tga", frame);
        const std::string bytes = arm_journey::ReadWorkFile(session, name);
        EXPECT_EQ(TargaShape(bytes), "80 60 24") << name;
        if (frame == 1) first = bytes;
        if (frame == 10) tenth = bytes;
    }
    EXPECT_FALSE(std::filesystem::exists(session.WorkFile("frames/arm0011.tga"))) << "the action is ten frames long";
    EXPECT_NE(first, tenth) << "the pose moved between frame 1 and frame 10";
    // The window is back at the frame it showed.
    EXPECT_EQ("10", session.Text(frameBox));

    // The camera view: the scene's camera looking at the figure, named in the caption.
    session.Click(arm.At(60, 90));
    session.Key("KP_1");
    EXPECT_TRUE(session.WaitForWindow("MdiActionClass", "SKELETAL: [Camera] arm walk", 5000).Valid());
    session.SettledScreenshot("camera");

    // File > Skeletal...: Enforce Constraints off and a capture step of 3 typed (the target
    // rate follows: 30 frames a second over 3), made the default and kept by OK; Ctrl+P shows
    // the step and rate again (Cancel), and the settings file keeps them for the next start.
    session.ChooseMenuByMouse({"File", "Skeletal..."});
    journey::Window prefs = session.WaitForDialog("Skeletal Preferences");
    EXPECT_EQ(session.Text(session.Control(prefs, kCaptureRate)), "30");
    session.Click(session.Control(prefs, kEnforceConstraints).rect.Center());
    const journey::Window step = session.Control(prefs, kCaptureStep);
    session.Click(Point{step.rect.left + 4, (step.rect.top + step.rect.bottom) / 2});
    session.Key("End shift+Home BackSpace");
    session.Type("3");
    session.Sync();
    EXPECT_EQ(session.Text(session.Control(prefs, kCaptureRate)), "10");
    session.ClickButton(prefs, "Make Default");
    session.ClickButton(prefs, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(prefs, 5000));
    session.Key("ctrl+p");
    prefs = session.WaitForDialog("Skeletal Preferences");
    EXPECT_EQ(session.Text(session.Control(prefs, kCaptureStep)), "3");
    EXPECT_EQ(session.Text(session.Control(prefs, kCaptureRate)), "10");
    session.ClickButton(prefs, "Cancel");
    EXPECT_TRUE(session.WaitForWindowGone(prefs, 5000));
    ExitProgram(session);
    EXPECT_TRUE(journey::SettingsHold(session, "SKELETAL", "EnforceConstraints=OFF"));
    EXPECT_TRUE(journey::SettingsHold(session, "SKELETAL", "CaptureRate=3"));
}

}  // namespace
