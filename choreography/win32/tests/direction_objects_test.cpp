// The Direction window's Add and Remove commands under Wine's null driver, on the parade
// fixture copied into a project folder (the walker and the robot each in a folder of their
// own, a stray figure beside the scene): Add Light onto an occupied path (a new path,
// assigned anyway, cancelled), Add Character To Path from the project's figures, Remove
// Figure and Remove Light with their questions, the only light kept; after each the saved
// scene against a golden file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "character/figure.h"
#include "choreography/choreography_file.h"
#include "choreography/scene_editors.h"
#include "choreography/direction_settings.h"
#include "choreography/win32/direction_bars.h"
#include "choreography/win32/direction_window.h"
#include "choreography/win32/choreography_commands.h"
#include "choreography/win32/tests/parade_scene.h"
#include "editors/channel/win32/channel_window.h"
#include "foundation/frame/frame_commands.h"
#include "testing/gui/dialog_driver.h"
#include "testing/gui/settings_file.h"
#include "foundation/util/file_io.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/window_registry.h"
#include "materials/attribute.h"
#include "materials/material_file.h"
#include "materials/material_list.h"
#include "materials/parameters.h"
#include "materials/procedural_attributes.h"
#include "model/channel/channel_set.h"
#include "resources/direction_ids.h"
#include "resources/material_ids.h"
#include "resources/resource_ids.h"
#include "skeletal/action.h"
#include "testing/recording_seam.h"
#include "testing/save_fault.h"
#include "testing/temp_dir.h"

namespace {

class DirectionObjects : public ParadeTest {
protected:
    // A command of the Direction window as its key posts it (Shift for the other use).
    void Command(int id, bool shift = false) {
        Key(id == CMD_DIRECTION_LIGHT ? VK_F5 : VK_F6, shift ? std::uint32_t(kInputShift) : 0u);
    }
    // A file of the project folder as the file dialogs take it.
    std::string DosPath(const std::string& name) const {
        std::string path = dir.File(name);
        for (char& ch : path)
            if (ch == '/') ch = '\\';
        return path;
    }
    // A file dialog of the frame answered with a file of the project folder.
    DialogStep FileDialog(const char* caption, const std::string& name) const {
        const std::string path = DosPath(name);
        return {caption, [path](HWND d) {
                    SetDlgItemTextA(d, 1152, path.c_str());
                    DialogCommand(d, IDOK);
                }};
    }
    static int CountFigures(const FigureNode* f) {
        int n = 0;
        for (; f; f = f->next) ++n;
        return n;
    }
    static int CountLights(const SceneLight* l) {
        int n = 0;
        for (; l; l = l->next) ++n;
        return n;
    }
};

TEST_F(DirectionObjects, AddLightOnTheCurrentPathOrANewOne) {
    // The walker's path is current and occupied: cancelled, nothing is added.
    DriveDialogs({Occupied(IDCANCEL)}, [&] { Command(CMD_DIRECTION_LIGHT); });
    EXPECT_EQ(c.lights->next->next->next, nullptr);
    EXPECT_FALSE(c.changed);
    // Assigned anyway: the light shares the walker's path.
    DriveDialogs({Occupied(IDOK)}, [&] { Command(CMD_DIRECTION_LIGHT); });
    ASSERT_NE(c.lights->next->next->next, nullptr);
    EXPECT_EQ(c.currentLight->set->path, c.paths);
    EXPECT_TRUE(c.changed);
    // A new path: one point at the origin of the Top view, named "path0".
    DriveDialogs({Occupied(IDC_NEW_PATH)}, [&] { Command(CMD_DIRECTION_LIGHT); });
    ASSERT_NE(c.currentLight->set->path, c.paths);
    EXPECT_EQ(String("path0"), c.currentLight->set->path->name);
    EXPECT_EQ(c.currentLight->set->path->spline->Position(), Vec3(0, 0, 0));
    ExpectSaved("add_light.cho");
}

TEST_F(DirectionObjects, AddCharacterToPathFromTheProjectsFigures) {
    std::vector<std::string> offered;
    DriveDialogs({Occupied(IDC_NEW_PATH),
                  {"Add Character To Path",
                   [&](HWND chooser) {
                       offered = DialogListItems(chooser, IDC_ADD_LIST);
                       EXPECT_TRUE(IsWindowVisible(GetDlgItem(chooser, IDC_ADD_NEW)));
                       EXPECT_TRUE(IsWindowVisible(GetDlgItem(chooser, IDC_ADD_BROWSE)));
                       SendMessageA(GetDlgItem(chooser, IDC_ADD_LIST), LB_SETCURSEL, 1, 0);
                       DialogCommand(chooser, IDOK);
                   }}},
                 [&] { Command(CMD_DIRECTION_FIGURE); });
    // The stray figure beside the scene is not the project's.
    EXPECT_EQ(offered, (std::vector<std::string>{"robot", "walker"}));
    FigureNode* added = c.figures->next->next;
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(c.currentFigure, added);
    EXPECT_EQ(added->set->path, c.currentPath);
    EXPECT_EQ(added->tracking, kTrackNormal);
    EXPECT_NE(added->figure, nullptr);
    ExpectSaved("add_figure.cho");
    // Cancelled in the chooser: nothing more.
    DriveDialogs({Occupied(IDC_NEW_PATH), {"Add Character To Path", [](HWND d) { DialogCommand(d, IDCANCEL); }}},
                 [&] { Command(CMD_DIRECTION_FIGURE); });
    EXPECT_EQ(added->next, nullptr);
}

// New... in Add Character To Path: the name asked for ("untitled" offered) names the figure
// file <scene folder>\<name>\<name>.fig. A new name adds an empty figure on the path and
// opens a Character window on it; a cancelled or refused name, or Cancel to overwriting an
// existing file, shows the list again and adds nothing; OK to overwriting starts the figure
// empty too, as the question promised, whatever extension was typed.
TEST_F(DirectionObjects, AddCharacterNewNamesAFigureFileInTheProject) {
    struct Case {
        const char* typed;  // "" cancels the prompt
        int box;            // the message shown about the name; 0 when none
        short answer;       // the answer to that message
        const char* file;   // the added figure's file in the project; null when none is added
    };
    const Case kCases[] = {
        {"", 0, 0, nullptr},
        {"walker", 27, 2, nullptr},
        {"walker.txt", 27, 2, nullptr},
        {"..\\walker", IDS_FIGURE_NAME_REFUSED, 0, nullptr},
        {"Hero", 0, 0, "Hero/Hero.fig"},
        {" Heroine.fig ", 0, 0, "Heroine/Heroine.fig"},
        {"walker", 27, 1, "walker/walker.fig"},
    };
    static std::vector<FigureNode*> opened;
    SetDirectionFigureOpener([](FigureNode* node, float) {
        opened.push_back(node);
        return true;
    });
    for (const Case& k : kCases) {
        SCOPED_TRACE(std::string(k.typed) + " " + std::to_string(k.answer));
        CloseParade();
        CopyParade(dir);
        OpenParade(dir);
        opened.clear();
        seam.prompts.clear();
        seam.boxes.clear();
        seam.promptAnswers = {k.typed};
        if (k.box) seam.boxAnswers = {k.answer};
        std::vector<DialogStep> steps = {Occupied(IDC_NEW_PATH),
                                         {"Add Character To Path", [](HWND d) { DialogCommand(d, IDC_ADD_NEW); }}};
        // Back in the list after a cancel: the list is cancelled in turn.
        if (!k.file) steps.push_back({"Add Character To Path", [](HWND d) { DialogCommand(d, IDCANCEL); }});
        DriveDialogs(steps, [&] { Command(CMD_DIRECTION_FIGURE); });
        ASSERT_EQ(seam.prompts.size(), 1u);
        EXPECT_EQ(seam.prompts[0].prompt, "New Figure Name:");
        EXPECT_EQ(seam.prompts[0].offered, "untitled");
        EXPECT_EQ(seam.BoxIds(), k.box ? std::vector<int>{k.box} : std::vector<int>{});
        FigureNode* added = c.figures->next->next;
        if (!k.file) {
            EXPECT_EQ(added, nullptr);
            EXPECT_TRUE(opened.empty());
            continue;
        }
        ASSERT_NE(added, nullptr);
        std::string listed = k.file, own = added->path.Text();
        for (std::string* text : {&listed, &own})
            for (char& ch : *text)
                if (ch == '/') ch = '\\';
        EXPECT_EQ(own, DosPath(k.file));
        EXPECT_EQ(c.currentFigure, added);
        EXPECT_EQ(added->set->path, c.currentPath);
        EXPECT_TRUE(c.changed);
        ASSERT_NE(added->figure, nullptr);
        EXPECT_EQ(added->figure->rootSegment, nullptr);
        EXPECT_TRUE(added->figure->figureFlags & kFigureChanged);
        EXPECT_EQ(opened, std::vector<FigureNode*>{added});
        // Save lists the figure by its file in the project and writes a new figure's file;
        // a file the new figure is to replace stays as it was until the figure is saved.
        const std::string before = ReadFileBytes(dir.File(k.file));
        ASSERT_EQ(SaveChoreographyCommand(), 1);
        EXPECT_NE(ReadFileBytes(dir.File("parade.cho")).find("\n" + listed + "\n"), std::string::npos);
        if (before.empty())
            EXPECT_EQ(ReadFileBytes(dir.File(k.file)).rfind("FIGU 6", 0), 0u);
        else
            EXPECT_EQ(ReadFileBytes(dir.File(k.file)), before);
    }
    SetDirectionFigureOpener(nullptr);
}

TEST_F(DirectionObjects, RemoveFigureAndLightAfterAskingAndKeepTheOnlyLight) {
    // The walker (the current figure) goes when the question is answered Yes.
    seam.boxAnswers = {0};
    Command(CMD_DIRECTION_FIGURE, true);
    EXPECT_NE(c.figures->next, nullptr);
    seam.boxAnswers = {1};
    Command(CMD_DIRECTION_FIGURE, true);
    ASSERT_NE(c.figures, nullptr);
    EXPECT_EQ(c.figures->next, nullptr);
    EXPECT_NE(seam.boxes.back().text.find("Remove This Figure?"), std::string::npos);
    // The first light (the current one) goes too.
    seam.boxAnswers = {1};
    Command(CMD_DIRECTION_LIGHT, true);
    EXPECT_EQ(seam.boxes.back().text, "Remove Light [Key]?");
    ExpectSaved("removed.cho");
    // Down to the last light, which stays.
    seam.boxAnswers = {1};
    Command(CMD_DIRECTION_LIGHT, true);
    seam.boxes.clear();
    Command(CMD_DIRECTION_LIGHT, true);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{211});
    ASSERT_NE(c.lights, nullptr);
    EXPECT_EQ(c.lights->next, nullptr);
}

// A scene made long by one object (the walker's script held to frame 200, or the Key light
// keyed at frame 150) renders to its end; once that object is removed the scene is as long as
// what is left needs (30 frames), at once: the length, the render range that ran to the end
// and the TopBar's render end alike, with no other edit in between.
TEST_F(DirectionObjects, RemovingWhatMadeTheSceneLongShortensItAtOnce) {
    struct Case {
        const char* what;
        int command;
        std::function<void()> lengthen;
        int longLength;
    };
    const Case cases[] = {
        {"figure", CMD_DIRECTION_FIGURE,
         [&] {
             int total = 0;
             for (const ScriptEntry* e = c.figures->script; e; e = e->next) total += e->Span();
             c.figures->script->hold = std::int16_t(c.figures->script->hold + 200 - total);
         },
         200},
        {"light", CMD_DIRECTION_LIGHT, [&] { ASSERT_EQ(SetChannelKey(c.currentLight->set, 1, 150, 80), 1); }, 150},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        if (!FindDirectionWindow()) OpenParade(dir);
        DirectionWindow* w = FindDirectionWindow();
        ASSERT_NE(w, nullptr);
        ASSERT_NE(c.figures, nullptr);
        ASSERT_NE(c.figures->script, nullptr);
        ASSERT_STREQ(c.currentFigure->path.FileName().Text(), "walker.fig");
        ASSERT_STREQ(c.currentLight->set->name.Text(), "Key");
        k.lengthen();
        w->SetModified(1);
        ASSERT_EQ(c.length, k.longLength);
        ASSERT_EQ(c.renderEnd, float(k.longLength));
        seam.boxAnswers = {1};
        Command(k.command, true);
        EXPECT_EQ(c.length, 30);
        EXPECT_EQ(c.renderStart, 1.0f);
        EXPECT_EQ(c.renderEnd, 30.0f);
        ASSERT_NE(DirectionTopBar(), nullptr);
        EXPECT_EQ(DialogText(DirectionTopBar(), IDC_DIRECTION_RENDER_END), "30");
        CloseParade();
        CopyParade(dir);
    }
}

// New and Open on a changed scene (a light added on a new path) ask first (New before its
// file dialog, Open after it): Cancel keeps the scene, No lets the change go, Yes saves the scene under its own name
// before the next one comes. After each, the scene saved beside the others equals its golden
// file, and so does the parade's own file where Yes saved it.
TEST_F(DirectionObjects, NewAndOpenAskToSaveTheChangedSceneFirst) {
    struct Case {
        const char* name;
        int command;
        short answer;                  // to "Choreography: [parade] Has Changed." (-1 Cancel)
        const char* dialog;            // the file dialog that follows, or none
        const char* chosen;            // the file it is answered with
        const char* golden;            // the scene open afterwards, saved
        const char* paradeOnDisk;      // parade.cho afterwards: its golden file, or the fixture
    } cases[] = {
        {"New, Cancel", CMD_NEW_CHOREOGRAPHY, -1, nullptr, nullptr, "asked.cho", nullptr},
        {"New, No", CMD_NEW_CHOREOGRAPHY, 0, "New Choreography", "fresh.cho", "new.cho", nullptr},
        {"New, Yes", CMD_NEW_CHOREOGRAPHY, 1, "New Choreography", "fresh.cho", "new.cho", "asked.cho"},
        {"Open, Cancel", CMD_OPEN_CHOREOGRAPHY, -1, "Open Choreography", "parade.cho", "asked.cho", nullptr},
        {"Open, No", CMD_OPEN_CHOREOGRAPHY, 0, "Open Choreography", "parade.cho", "opened.cho", nullptr},
        {"Open, Yes", CMD_OPEN_CHOREOGRAPHY, 1, "Open Choreography", "parade.cho", "asked.cho", "asked.cho"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CloseParade();
        CopyParade(dir);
        OpenParade(dir);
        DriveDialogs({Occupied(IDC_NEW_PATH)}, [&] { Command(CMD_DIRECTION_LIGHT); });
        ASSERT_TRUE(c.changed);
        FixPlacement();
        seam.boxes.clear();
        seam.boxAnswers = {k.answer};
        std::vector<DialogStep> dialogs;
        if (k.dialog) dialogs.push_back(FileDialog(k.dialog, k.chosen));
        DriveDialogs(dialogs, [&] { SendMessageA(GetFrameWindow(), WM_COMMAND, k.command, 0); });
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].text, "Choreography: [parade] Has Changed.\n\nDo You Want To Save Changes?");
        ASSERT_NE(FindDirectionWindow(), nullptr);
        // A Cancel leaves the change in place.
        EXPECT_EQ(c.changed, k.answer < 0);
        const std::string parade = ReadFileBytes(dir.File("parade.cho"));
        if (k.paradeOnDisk)
            EXPECT_EQ(parade, ReadFileBytes(ParadeFolder() + "golden/" + k.paradeOnDisk)) << parade;
        else
            EXPECT_EQ(parade, ReadFileBytes(ParadeFolder() + "parade.cho"));
        ExpectSaved(k.golden);
    }
}

// A Channel window on an object that goes closes before the object's keys are freed: a
// removed figure, a removed light, and a new scene's default light, which the first light
// added replaces. A window on another object stays.
TEST_F(DirectionObjects, ChannelWindowsOnAnObjectThatGoesCloseFirst) {
    auto channelWindows = [] {
        std::vector<ChannelSet*> sets;
        ForEachWindowOfKind(kKindChannel, nullptr, &sets, [](Window* w, void* out) {
            static_cast<std::vector<ChannelSet*>*>(out)->push_back(static_cast<ChannelWindow*>(w)->Set());
            return 1;
        });
        return sets;
    };
    DirectionWindow* w = FindDirectionWindow();
    ASSERT_EQ(OpenChannelWindowDefault(c.camera, "Camera", {}, w), 0);
    // F3 opens one on the object of the current path: the walker.
    Key(VK_F3);
    ASSERT_EQ(channelWindows(), (std::vector<ChannelSet*>{c.camera, c.figures->set}));
    seam.boxAnswers = {1};
    Command(CMD_DIRECTION_FIGURE, true);
    EXPECT_EQ(CountFigures(c.figures), 1);
    EXPECT_EQ(channelWindows(), std::vector<ChannelSet*>{c.camera});

    ASSERT_EQ(OpenChannelWindowDefault(c.currentLight->set, "Light", {}, w), 0);
    seam.boxAnswers = {1};
    Command(CMD_DIRECTION_LIGHT, true);
    EXPECT_EQ(CountLights(c.lights), 2);
    EXPECT_EQ(channelWindows(), std::vector<ChannelSet*>{c.camera});

    // A new scene: its one light stands on no path until a light is added.
    c.changed = false;
    DriveDialogs({FileDialog("New Choreography", "fresh.cho")},
                 [] { SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_NEW_CHOREOGRAPHY, 0); });
    w = FindDirectionWindow();
    ASSERT_NE(c.lights, nullptr);
    ASSERT_EQ(OpenChannelWindowDefault(c.lights->set, "Light", {}, w), 0);
    ASSERT_EQ(channelWindows().size(), 1u);
    Command(CMD_DIRECTION_LIGHT);
    ASSERT_EQ(CountLights(c.lights), 1);
    EXPECT_NE(c.lights->set->path, nullptr);
    EXPECT_TRUE(channelWindows().empty());
}

// A changed material the system refuses to write leaves the scene's Save failed and said, the
// scene still changed and the material's older file as it was; the next Save writes both.
TEST_F(DirectionObjects, ASaveWhoseMaterialCannotBeWrittenSaysSoAndKeepsTheSceneChanged) {
    Attribute* material = CreateAttribute(kAttrBasic);
    material->name = dir.File("skin.mat").c_str();
    ASSERT_TRUE(SetParameterKey(material->parameters, 0, 1.0f, 128));
    ASSERT_EQ(WriteMaterialFile(material), 1);
    MaterialListNode* node = AppendMaterialNode(material);
    ASSERT_NE(node, nullptr);
    const std::string older = ReadFileBytes(dir.File("skin.mat"));
    ASSERT_TRUE(SetParameterKey(material->parameters, 1, 1.0f, 64));
    material->flags |= kAttrModified;
    c.changed = true;
    seam.boxes.clear();
    {
        const FailingSave failing(dir.File("skin.mat"));
        EXPECT_EQ(SaveChoreographyCommand(), 0);
    }
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{13275});
    EXPECT_TRUE(c.changed);
    EXPECT_TRUE(material->flags & kAttrModified);
    EXPECT_EQ(ReadFileBytes(dir.File("skin.mat")), older);
    seam.boxes.clear();
    EXPECT_EQ(SaveChoreographyCommand(), 1);
    EXPECT_TRUE(seam.boxes.empty());
    EXPECT_FALSE(c.changed);
    EXPECT_NE(ReadFileBytes(dir.File("skin.mat")), older);
    RemoveMaterialNode(node);
}

// The layouts of Windows > Snap Shot... are saved with the scene and come back when it is
// opened; a new scene has none.
TEST_F(DirectionObjects, SnapshotsAreSavedWithTheSceneAndComeBackWithIt) {
    FixPlacement();
    FindDirectionWindow()->View().scale = 0.5f;
    ASSERT_EQ(AddSnapShot("half"), 1);
    FindDirectionWindow()->View().scale = 0.125f;
    ASSERT_EQ(AddSnapShot("eighth"), 1);
    // A name past the line of 255 bytes the scene file keeps it on is cut there when taken.
    ASSERT_EQ(AddSnapShot(std::string(300, 's')), 1);
    const std::vector<SnapShot> taken = SnapShotList();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[2].name, std::string(255, 's'));
    c.changed = true;
    ASSERT_EQ(SaveChoreographyCommand(), 1);
    const std::string text = ReadFileBytes(dir.File("parade.cho"));
    EXPECT_NE(text.find("\n3\nhalf\n1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\neighth\n1\n"), std::string::npos) << text;

    FreeSnapShotList();
    ASSERT_EQ(OpenDirectionWindow(dir.File("parade.cho")), 0);
    const std::vector<SnapShot>& back = SnapShotList();
    ASSERT_EQ(back.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(taken[i].name);
        EXPECT_EQ(back[i].name, taken[i].name);
        ASSERT_EQ(back[i].records.size(), 1u);
        const SnapshotRecord &a = taken[i].records[0], &b = back[i].records[0];
        EXPECT_EQ(b.kind, kKindDirection);
        EXPECT_EQ(b.viewNumber, a.viewNumber);
        for (int k = 0; k < 10; ++k) EXPECT_EQ(b.placement[k], a.placement[k]) << k;
        for (int k = 0; k < 6; ++k) EXPECT_EQ(b.viewFloats[k], a.viewFloats[k]) << k;
        for (int k = 0; k < 9; ++k) EXPECT_EQ(b.zooms[k], a.zooms[k]) << k;
        EXPECT_EQ(b.currentFrame, a.currentFrame);
    }
    EXPECT_EQ(back[0].records[0].viewFloats[2], 0.5f);
    EXPECT_EQ(back[1].records[0].viewFloats[2], 0.125f);
    // Recalled, the window stands at the snapshot's zoom.
    ASSERT_EQ(RecallSnapShot(back[1]), 1);
    ASSERT_NE(FindDirectionWindow(), nullptr);
    EXPECT_EQ(FindDirectionWindow()->View().scale, 0.125f);

    c.changed = false;
    DriveDialogs({FileDialog("New Choreography", "fresh.cho")},
                 [] { SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_NEW_CHOREOGRAPHY, 0); });
    EXPECT_TRUE(SnapShotList().empty());
}

// The keypad switches the view: 2 Front, 3 Light, 1 Camera, 7 Bird's Eye, 5 Top.
TEST_F(DirectionObjects, KeypadSwitchesTheView) {
    DirectionWindow* w = FindDirectionWindow();
    auto press = [&](int key) {
        SendMessageA(w->Handle(), WM_KEYDOWN, key, 0);
        char title[128] = {};
        GetWindowTextA(w->Handle(), title, sizeof title);
        return std::string(title);
    };
    EXPECT_EQ(press(VK_NUMPAD2), "DIRECTION: [Front] parade");
    EXPECT_EQ(w->ViewNumber(), 0);
    EXPECT_EQ(press(VK_NUMPAD3), "DIRECTION: [Light] parade");
    EXPECT_EQ(press(VK_NUMPAD1), "DIRECTION: [Camera] parade");
    EXPECT_EQ(press(VK_NUMPAD7), "DIRECTION: [Bird's Eye] parade");
    EXPECT_EQ(press(VK_NUMPAD5), "DIRECTION: [Top] parade");
    EXPECT_FLOAT_EQ(w->View().scale, 0.25f);
}

// A new scene is as long as DIRECTION "DefaultFrames" says and renders all of it.
TEST_F(DirectionObjects, ANewSceneTakesItsLengthFromTheSettings) {
    WriteFileBytes(settings.Path(), "[DIRECTION]\r\nDefaultFrames=45\r\n");
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, "KX3D.ini");
    c.changed = false;
    std::string name = dir.File("fresh.cho");
    for (char& ch : name)
        if (ch == '/') ch = '\\';
    DriveDialogs({{"New Choreography",
                   [&](HWND d) {
                       SetDlgItemTextA(d, 1152, name.c_str());
                       DialogCommand(d, IDOK);
                   }}},
                 [] { SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_NEW_CHOREOGRAPHY, 0); });
    EXPECT_EQ(c.length, 45);
    EXPECT_EQ(c.renderStart, 1.0f);
    EXPECT_EQ(c.renderEnd, 45.0f);
    EXPECT_EQ(String("fresh.cho"), c.filePath.FileName());
}

// File > Import Choreography...: the scene of the chosen file joins the open one.
TEST_F(DirectionObjects, ImportChoreographyFromTheFileMenu) {
    std::string scene = dir.File("parade.cho");
    for (char& ch : scene)
        if (ch == '/') ch = '\\';
    std::vector<std::string> captions;
    DriveDialogs({{"Import Choreography",
                   [&](HWND d) {
                       SetDlgItemTextA(d, 1152, scene.c_str());
                       DialogCommand(d, IDOK);
                   }}},
                 [] { SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_IMPORT_CHOREOGRAPHY, 0); });
    int figures = 0;
    for (const FigureNode* f = c.figures; f; f = f->next) ++figures;
    EXPECT_EQ(figures, 4);
    EXPECT_TRUE(c.changed);
    ExpectSaved("imported.cho");
}

// Direction Preferences round trip through KX3D.ini: the section read at start (a word but
// "OFF" is on, a spacing of 12.5 shown as 12), Make Default writes what the dialog shows and
// a Cancel after it keeps the settings in use; OK takes the fields (Time Samples at least 1)
// into the settings and the scene; the written section reads back as written.
TEST_F(DirectionObjects, DirectionPreferencesRoundTripThroughTheSettingsFile) {
    WriteFileBytes(settings.Path(), "[DIRECTION]\r\nTitleSafe=YES\r\nGridSpacing=12.5\r\nLightCones=OFF\r\n");
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, "KX3D.ini");
    FindDirectionWindow()->LoadDirectionSettings();
    const DirectionSettings before = GetDirectionSettings();
    EXPECT_EQ(before.gridSpacing, 12.5f);
    EXPECT_TRUE(before.display & kDisplayTitleSafe);
    EXPECT_FALSE(before.flags & kDirectionLightCones);
    auto open = [&](const std::function<void(HWND)>& action) {
        DriveDialogs({{"Direction Preferences", action}},
                     [] { SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_DIRECTION_PREFERENCES, 0); });
    };
    open([](HWND d) {
        EXPECT_EQ(DialogText(d, IDC_DP_GRID_SPACING), "12");
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_DP_TITLE_SAFE), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_DP_LIGHT_CONES), BST_UNCHECKED);
        EXPECT_EQ(DialogComboItems(d, IDC_DP_REDUCTION), (std::vector<std::string>{"0", "2", "5", "10"}));
        EXPECT_EQ(DialogText(d, IDC_DP_VISCOSITY), "0.1");
        SetDlgItemTextA(d, IDC_DP_TIME_SAMPLES, "0");
        SetDlgItemTextA(d, IDC_DP_VISCOSITY, "0.25");
        DialogCommand(d, IDC_DP_LIGHT_CONES);
        DialogCommand(d, IDC_DP_MAKE_DEFAULT);
        DialogCommand(d, IDCANCEL);
    });
    auto key = [&](const char* name) {
        char text[64] = {};
        GetPrivateProfileStringA("DIRECTION", name, "", text, sizeof text, "KX3D.ini");
        return std::string(text);
    };
    EXPECT_EQ(key("TimeSamples"), "0");
    EXPECT_EQ(key("LightCones"), "ON");
    EXPECT_EQ(key("GridSpacing"), "12");
    EXPECT_EQ(key("Viscosity"), "0.25");
    EXPECT_EQ(key("TitleSafe"), "ON");
    // Cancelled: nothing in use changed.
    EXPECT_EQ(GetDirectionSettings().timeSamples, before.timeSamples);
    EXPECT_EQ(GetDirectionSettings().flags, before.flags);
    EXPECT_EQ(GetDirectionSettings().viscosity, before.viscosity);

    open([](HWND d) {
        SetDlgItemTextA(d, IDC_DP_TIME_SAMPLES, "0");
        SetDlgItemTextA(d, IDC_DP_GRAVITY, "50");
        DialogCommand(d, IDC_DP_GRID);
        DialogCommand(d, IDOK);
    });
    EXPECT_EQ(GetDirectionSettings().timeSamples, 1);
    EXPECT_FALSE(GetDirectionSettings().flags & kDirectionGrid);
    EXPECT_EQ(c.gravity, 50.0f);
    EXPECT_EQ(c.timeSamples, 1);

    // A fresh start reads what Make Default wrote.
    FindDirectionWindow()->LoadDirectionSettings();
    EXPECT_EQ(GetDirectionSettings().timeSamples, 1);  // 0 in the file counts as 1
    EXPECT_TRUE(GetDirectionSettings().flags & kDirectionLightCones);
    EXPECT_EQ(GetDirectionSettings().gridSpacing, 12.0f);
    EXPECT_FLOAT_EQ(GetDirectionSettings().viscosity, 0.25f * 1e8f);
    GetDirectionSettings() = DirectionSettings();
}

}  // namespace
