// The Material window's Figure and Segment boxes fed with the scene's figures, under Wine's
// null driver: the Figure box lists the figures the scene holds (read from their files),
// choosing one lists its segments and the root's materials, and when the scene lets a figure
// go (Remove Figure in the Direction window, another scene opened) or a segment is deleted in
// the Character window, the boxes and rows let go of it and fill again from what is left:
// no entry of either box, and nothing chosen, is a figure or segment that was freed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "character/figure.h"
#include "character/win32/character_window.h"
#include "character/win32/figure_window.h"
#include "character/win32/scene_figures.h"
#include "choreography/choreography.h"
#include "choreography/scene_posing.h"
#include "choreography/win32/direction_window.h"
#include "testing/gui/test_windows.h"
#include "foundation/util/file_io.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "materials/win32/material_state.h"
#include "materials/win32/material_window.h"
#include "resources/character_ids.h"
#include "resources/material_ids.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

void PumpAll() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

// The texts and item data of a box of the Material window.
struct Box {
    std::vector<std::string> texts;
    std::vector<const void*> data;
};
Box BoxOf(int id) {
    Box box;
    HWND hwnd = GetMaterialPanelHwnd();
    const int count = ComboBoxGetCount(hwnd, id);
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        SendDlgItemMessageA(hwnd, id, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        box.texts.push_back(text);
        box.data.push_back(reinterpret_cast<const void*>(SendDlgItemMessageA(hwnd, id, CB_GETITEMDATA, i, 0)));
    }
    return box;
}

// The segment names of a figure as the Segment box shows them (pre-order, indented by depth).
void Names(Segment* s, int depth, std::vector<std::string>* out) {
    for (; s; s = s->nextSibling) {
        out->push_back(std::string(static_cast<std::size_t>(depth), ' ') + String(s->name.c_str()).BaseName().Text());
        Names(s->firstChild, depth + 1, out);
    }
}

class SceneMaterialsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f : {"walker/walker6.fig", "walker/parts/body.seg", "walker/parts/arm.seg",
                              "plates/plates.fig", "plates/parts/plate.seg"}) {
            const std::string source = std::string(f).substr(std::string(f).find('/') + 1);
            ASSERT_TRUE(CreateDirectoryPath(String(dir_.File(f).c_str())));
            ASSERT_TRUE(WriteFileBytes(dir_.File(f), ReadFileBytes(std::string(KX_TEST_DATA) + "/figures/" + source)));
        }
        InstallCharacterWindows();
        InstallMaterialWindow();
        ASSERT_EQ(OpenDirectionWindow(""), 0);
        ASSERT_EQ(OpenFigureFile(String(dir_.File("walker/walker6.fig").c_str())), 1);
        ASSERT_EQ(OpenFigureFile(String(dir_.File("plates/plates.fig").c_str())), 1);
        CreateMaterialPanel();
        ASSERT_NE(GetMaterialPanelObject(), nullptr);
        PumpAll();
    }
    void TearDown() override {
        CloseMaterialPanel();
        DestroyAllRegistered();
        PumpAll();
        SetMaterialFigureSource(nullptr);
    }

    static void Command(int id, int code) {
        HWND hwnd = GetMaterialPanelHwnd();
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(FindDlgControl(hwnd, id)));
        PumpAll();
    }
    // The user opens the box and picks the entry with that text.
    static void Choose(int id, const std::string& text) {
        Command(id, CBN_DROPDOWN);
        const Box box = BoxOf(id);
        for (std::size_t i = 0; i < box.texts.size(); ++i)
            if (box.texts[i] == text) {
                ComboBoxSetCurSel(GetMaterialPanelHwnd(), id, static_cast<int>(i));
                Command(id, CBN_SELCHANGE);
                return;
            }
        ADD_FAILURE() << "no entry " << text;
    }
    static Figure* SceneFigureNamed(const std::string& name) {
        for (int i = 0; i < CountFigureNodes(GetChoreography().figures); ++i)
            if (Figure* f = SceneFigure(i); f && f->path.BaseName().Text() == name) return f;
        return nullptr;
    }
    // Every entry of the Figure box is a figure the scene holds, and every entry of the
    // Segment box a segment of the chosen figure (or the chosen segment itself).
    static void ExpectOnlyLiveEntries() {
        std::vector<const void*> figures;
        for (int i = 0; i < CountFigureNodes(GetChoreography().figures); ++i) figures.push_back(SceneFigure(i));
        for (const void* d : BoxOf(IDC_MAT_FIGURE).data)
            EXPECT_NE(std::find(figures.begin(), figures.end(), d), figures.end()) << "a figure the scene let go of";
        Figure* chosen = PanelState().figure;
        if (chosen) {
            EXPECT_NE(std::find(figures.begin(), figures.end(), chosen), figures.end());
        }
        for (const void* d : BoxOf(IDC_MAT_SEGMENT).data) {
            const bool inFigure = chosen && SegmentInSubtree(chosen->rootSegment, static_cast<const Segment*>(d));
            EXPECT_TRUE(inFigure || d == PanelState().segment) << "a segment outside the chosen figure";
        }
    }

    TempDir dir_;
    RecordingSeam seam_;
};

TEST_F(SceneMaterialsTest, TheFigureBoxListsTheScenesFiguresAndChoosingOneShowsItsSegments) {
    Command(IDC_MAT_FIGURE, CBN_DROPDOWN);
    EXPECT_EQ((std::vector<std::string>{"walker6", "plates"}), BoxOf(IDC_MAT_FIGURE).texts);

    Choose(IDC_MAT_FIGURE, "walker6");
    Figure* walker = SceneFigureNamed("walker6");
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(walker, PanelState().figure);
    EXPECT_EQ(walker->rootSegment, PanelState().segment);
    std::vector<std::string> names;
    Names(walker->rootSegment, 0, &names);
    EXPECT_EQ(names, BoxOf(IDC_MAT_SEGMENT).texts);
    EXPECT_EQ(0, ComboBoxGetCurSel(GetMaterialPanelHwnd(), IDC_MAT_SEGMENT));
    EXPECT_GT(GetMaterialPanelObject()->RowCount(), 0);  // at least the patch materials' heading

    // A segment chosen in the Segment box becomes the one listed.
    Choose(IDC_MAT_SEGMENT, names.back());
    EXPECT_EQ(names.back(), String(PanelState().segment->name.c_str()).BaseName().Text());
    ExpectOnlyLiveEntries();
}

TEST_F(SceneMaterialsTest, TheWindowOpensOnTheScenesCurrentFigure) {
    // Opened after the plates joined the scene, which made them current.
    EXPECT_EQ(SceneFigureNamed("plates"), PanelState().figure);
    EXPECT_EQ("plates", BoxOf(IDC_MAT_FIGURE).texts.at(static_cast<std::size_t>(
                            ComboBoxGetCurSel(GetMaterialPanelHwnd(), IDC_MAT_FIGURE))));
    EXPECT_EQ(0, ComboBoxGetCurSel(GetMaterialPanelHwnd(), IDC_MAT_SEGMENT));
    EXPECT_GT(GetMaterialPanelObject()->RowCount(), 0);
}

TEST_F(SceneMaterialsTest, RemovingTheChosenFigureFromTheSceneEmptiesAndRefillsTheBoxes) {
    Choose(IDC_MAT_FIGURE, "plates");
    ASSERT_NE(PanelState().segment, nullptr);
    // Remove Figure (Shift+F6) in the Direction window, the plates current, answered Yes.
    Choreography& c = GetChoreography();
    for (FigureNode* f = c.figures; f; f = f->next)
        if (FigureOfNode(f) == PanelState().figure) c.currentFigure = f;
    seam_.boxAnswers = {1, 1, 1};
    SetInputStateWord(GetInputStateWord() | kInputShift);
    SendMessageA(FindDirectionWindow()->Handle(), WM_KEYDOWN, VK_F6, 0);
    SetInputStateWord(GetInputStateWord() & ~kInputShift);
    PumpAll();
    ASSERT_EQ(1, CountFigureNodes(c.figures));

    EXPECT_EQ(nullptr, PanelState().figure);
    EXPECT_EQ(nullptr, PanelState().segment);
    EXPECT_EQ((std::vector<std::string>{"walker6"}), BoxOf(IDC_MAT_FIGURE).texts);
    EXPECT_TRUE(BoxOf(IDC_MAT_SEGMENT).texts.empty());
    EXPECT_EQ(0, GetMaterialPanelObject()->RowCount());
    ExpectOnlyLiveEntries();
}

TEST_F(SceneMaterialsTest, RemovingAnotherFigureKeepsTheChoiceAndDropsTheEntry) {
    Choose(IDC_MAT_FIGURE, "walker6");
    Figure* walker = PanelState().figure;
    Segment* root = PanelState().segment;
    Choreography& c = GetChoreography();
    for (FigureNode* f = c.figures; f; f = f->next)
        if (FigureOfNode(f) != walker) c.currentFigure = f;
    seam_.boxAnswers = {1, 1, 1};
    SetInputStateWord(GetInputStateWord() | kInputShift);
    SendMessageA(FindDirectionWindow()->Handle(), WM_KEYDOWN, VK_F6, 0);
    SetInputStateWord(GetInputStateWord() & ~kInputShift);
    PumpAll();

    EXPECT_EQ(walker, PanelState().figure);
    EXPECT_EQ(root, PanelState().segment);
    EXPECT_EQ((std::vector<std::string>{"walker6"}), BoxOf(IDC_MAT_FIGURE).texts);
    EXPECT_EQ(0, ComboBoxGetCurSel(GetMaterialPanelHwnd(), IDC_MAT_FIGURE));
    EXPECT_GT(GetMaterialPanelObject()->RowCount(), 0);
    ExpectOnlyLiveEntries();
}

TEST_F(SceneMaterialsTest, ANewSceneLeavesTheBoxesEmpty) {
    Choose(IDC_MAT_FIGURE, "walker6");
    Choose(IDC_MAT_SEGMENT, " arm");
    seam_.boxAnswers = {0, 0, 0};  // No to saving the old scene and its figures
    ASSERT_EQ(OpenDirectionWindow(""), 0);
    PumpAll();
    ASSERT_EQ(0, CountFigureNodes(GetChoreography().figures));
    EXPECT_EQ(nullptr, PanelState().figure);
    EXPECT_EQ(nullptr, PanelState().segment);
    EXPECT_TRUE(BoxOf(IDC_MAT_FIGURE).texts.empty());
    EXPECT_TRUE(BoxOf(IDC_MAT_SEGMENT).texts.empty());
    EXPECT_EQ(0, GetMaterialPanelObject()->RowCount());
}

TEST_F(SceneMaterialsTest, ASegmentDeletedInTheCharacterWindowLeavesTheSegmentBox) {
    Choose(IDC_MAT_FIGURE, "walker6");
    Figure* walker = PanelState().figure;
    std::vector<std::string> before;
    Names(walker->rootSegment, 0, &before);
    ASSERT_GE(before.size(), 2u);
    Choose(IDC_MAT_SEGMENT, before[1]);
    Segment* doomed = PanelState().segment;
    ASSERT_NE(doomed, walker->rootSegment);

    CharacterWindow* w = nullptr;
    for (FigureWindow* f : FigureWindowsOf(walker))
        if (f->Kind() == kKindCharacter) w = static_cast<CharacterWindow*>(f);
    ASSERT_NE(w, nullptr);
    w->SelectSegment(doomed);
    seam_.boxAnswers = {1, 1, 1};
    SendMessageA(w->Handle(), WM_COMMAND, CMD_CHAR_DELETE, 0);
    PumpAll();

    std::vector<std::string> after;
    Names(walker->rootSegment, 0, &after);
    ASSERT_EQ(before.size() - 1, after.size());
    EXPECT_EQ(walker, PanelState().figure);
    EXPECT_EQ(walker->rootSegment, PanelState().segment);  // the figure's root is shown instead
    EXPECT_EQ(after, BoxOf(IDC_MAT_SEGMENT).texts);
    ExpectOnlyLiveEntries();
}

// New... of Add Character: a figure made for a file not written yet, or for one the user
// agreed to replace, opens on an empty figure of its own (the old file is not read), with
// nothing of it to save until something is built; its Character window opens, and the
// Material window lists it with no segments.
TEST_F(SceneMaterialsTest, ANewFigureOpensEmptyEvenOverAnExistingFile) {
    Choreography& c = GetChoreography();
    for (const char* file : {"robot/robot.fig", "walker/walker6.fig"}) {
        SCOPED_TRACE(file);
        FigureNode* node = AddEmptyFigureToChoreography(&c, String(dir_.File(file).c_str()));
        ASSERT_NE(node, nullptr);
        Figure* figure = FigureOfNode(node);
        ASSERT_NE(figure, nullptr);
        EXPECT_NE(figure, node->figure);
        EXPECT_EQ(figure->rootSegment, nullptr);
        EXPECT_FALSE(figure->figureFlags & kFigureChanged);
        EXPECT_EQ(OpenCharacterWindow(figure), 0);
        PumpAll();
        // The new figure is the last of the box (the walker's name stands there twice).
        Command(IDC_MAT_FIGURE, CBN_DROPDOWN);
        const Box box = BoxOf(IDC_MAT_FIGURE);
        ASSERT_EQ(box.texts.back(), String(file).BaseName().Text());
        ComboBoxSetCurSel(GetMaterialPanelHwnd(), IDC_MAT_FIGURE, static_cast<int>(box.texts.size()) - 1);
        Command(IDC_MAT_FIGURE, CBN_SELCHANGE);
        EXPECT_EQ(figure, PanelState().figure);
        EXPECT_EQ(nullptr, PanelState().segment);
        EXPECT_TRUE(BoxOf(IDC_MAT_SEGMENT).texts.empty());
        ExpectOnlyLiveEntries();
    }
    // The walker read before is still the one from his file.
    EXPECT_NE(SceneFigureNamed("walker6")->rootSegment, nullptr);
}

}  // namespace
