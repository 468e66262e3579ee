// The Muscle window under Wine's null driver: opened from the Skeletal window's Muscle
// button on the picked segment in the same MDI child and turned back again with the action
// state kept, a point of the segment dragged at frame 10 into translate keys and the action
// saved with its muscle file.
#include "editors/win32/muscle_window.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "choreography/choreography.h"
#include "choreography/choreography_file.h"
#include "choreography/scene_posing.h"
#include "editors/channel/win32/channel_window.h"
#include "editors/muscle_file.h"
#include "editors/spine_edit.h"
#include "editors/spine.h"
#include "character/figure_file.h"
#include "editors/win32/tests/action_model_fixture.h"
#include "foundation/frame/frame_commands.h"
#include "modelling/win32/sculpture_window.h"
#include "resources/character_ids.h"
#include "testing/japanese_names.h"
#include "foundation/windows/window.h"
#include "model/segment/group_file.h"
#include "model/segment/segment_commands.h"
#include "testing/test_pictures.h"
#include "model/spline/spline_list.h"
#include "skeletal/skeletal_channels.h"

namespace {

// The items of a combo box of a panel.
std::vector<std::string> ComboItems(HWND panel, int id) {
    std::vector<std::string> items;
    const int n = int(SendDlgItemMessageA(panel, id, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[128] = {};
        SendDlgItemMessageA(panel, id, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

// Windows that are refused as they are made: those with a caption beginning with a text,
// or of a class (a CBT hook, as a platform that cannot make them would).
std::string g_refusedCaption, g_refusedClass;
LRESULT CALLBACK RefuseWindows(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        const CREATESTRUCTA* cs = reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs;
        const bool named = cs->lpszName && !g_refusedCaption.empty() &&
                           std::string(cs->lpszName).rfind(g_refusedCaption, 0) == 0;
        const bool ofClass = !g_refusedClass.empty() && cs->lpszClass && !IS_INTRESOURCE(cs->lpszClass) &&
                             g_refusedClass == cs->lpszClass;
        if (named || ofClass) return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
class RefusedWindows {
public:
    RefusedWindows(const std::string& caption, const std::string& className)
        : hook_(SetWindowsHookExA(WH_CBT, RefuseWindows, nullptr, GetCurrentThreadId())) {
        g_refusedCaption = caption;
        g_refusedClass = className;
    }
    ~RefusedWindows() {
        UnhookWindowsHookEx(hook_);
        g_refusedCaption.clear();
        g_refusedClass.clear();
    }
    RefusedWindows(const RefusedWindows&) = delete;
    RefusedWindows& operator=(const RefusedWindows&) = delete;

private:
    HHOOK hook_;
};

class MuscleWindowTest : public ActionModelWindowTest {
protected:
    // The Muscle window the Skeletal window turns into with its Muscle button.
    MuscleWindow* OpenMuscle(RecordingSeam& seam) {
        SkeletalWindow* skeletal = OpenSkeletal(seam);
        if (!skeletal) return nullptr;
        child_ = skeletal->Handle();
        Command(skeletal, IDC_SKEL_MODE_MUSCLE);
        Pump();
        return dynamic_cast<MuscleWindow*>(FindWindowObject(child_));
    }
    // A second action "run" begun from the figure's Character window (File > New Action), its
    // Skeletal window turned into the forearm's Muscle window.
    MuscleWindow* OpenRunMuscle(RecordingSeam& seam) {
        Window* character = FindWindowOfKind(kKindCharacter);
        if (!character) return nullptr;
        SendMessageA(GetMdiClientWindow(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(character->Handle()), 0);
        seam.promptAnswers.push_back("run");
        SendMessageA(character->Handle(), WM_COMMAND, CMD_NEW_ACTION, 0);
        auto* skeletal = static_cast<SkeletalWindow*>(FindWindowOfKind(kKindSkeletal));
        if (!skeletal) return nullptr;
        const HWND runChild = skeletal->Handle();
        skeletal->SelectSegment(forearm_);
        Command(skeletal, IDC_SKEL_MODE_MUSCLE);
        Pump();
        return dynamic_cast<MuscleWindow*>(FindWindowObject(runChild));
    }
    // The Muscle window at `frame` in the front view, point 2 of the forearm clicked.
    MuscleWindow* OpenOnPoint2(RecordingSeam& seam, float frame) {
        MuscleWindow* w = OpenMuscle(seam);
        if (!w) return nullptr;
        w->GoToFrame(frame);
        Front(w);  // the forearm's point 2 (4, -20, 0) right of the middle
        ClickPoint(w, 2);
        return w;
    }
    // Clicks on point `number` of the forearm in the front view: it becomes the selection.
    void ClickPoint(MuscleWindow* w, unsigned number) {
        const ControlPoint* cp = FindCpByNumber(forearm_->workingSplines, number);
        ASSERT_NE(cp, nullptr);
        Click(w, FrontPixel(w, cp->vectors[0], cp->vectors[1]));
    }
    const MuscleEntry* Entry(unsigned number) const {
        return FindMuscleEntry(SegmentMotionOf(forearm_, false), std::int32_t(number));
    }
    // Point `number` of the forearm (in the front view at zoom 4) dragged by the mouse by
    // (dx, dy) pixels in two moves.
    void DragPoint(MuscleWindow* w, unsigned number, int dx, int dy) {
        const ControlPoint* cp = FindCpByNumber(forearm_->workingSplines, number);
        ASSERT_NE(cp, nullptr);
        const POINT from = FrontPixel(w, cp->vectors[0], cp->vectors[1]);
        const POINT to{from.x + dx, from.y + dy};
        Mouse(w, WM_LBUTTONDOWN, from, MK_LBUTTON);
        Mouse(w, WM_MOUSEMOVE, POINT{from.x + dx / 2, from.y + dy / 2}, MK_LBUTTON);
        Mouse(w, WM_MOUSEMOVE, to, MK_LBUTTON);
        Mouse(w, WM_LBUTTONUP, to, 0);
    }
    std::vector<unsigned> Selected() const {
        std::vector<unsigned> numbers;
        for (SelectionNode* n = forearm_->editState->selection; n; n = n->next) numbers.push_back(n->point->number);
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }
};

TEST_F(MuscleWindowTest, TheSkeletalWindowTurnsIntoAMuscleWindowAndBackInOneChild) {
    RecordingSeam seam;
    SkeletalWindow* skeletal = OpenSkeletal(seam);
    ASSERT_NE(skeletal, nullptr);
    skeletal->GoToFrame(10);
    ActionEditState* state = skeletal->EditState();
    const HWND child = skeletal->Handle();
    // The Muscle button is offered once the Muscle window is in the program; Spine is not yet.
    HWND bar = SkeletalTopBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(bar, IDC_SKEL_MODE_MUSCLE)));
    Command(skeletal, IDC_SKEL_MODE_MUSCLE);
    Pump();
    auto* muscle = dynamic_cast<MuscleWindow*>(FindWindowObject(child));
    ASSERT_NE(muscle, nullptr);
    EXPECT_EQ(muscle->Kind(), kKindMuscle);
    EXPECT_EQ(muscle->Document(), forearm_);
    EXPECT_EQ(muscle->ActionState(), state);
    EXPECT_EQ(muscle->GetCurrentFrame(), 10.0f);
    EXPECT_EQ(FindWindowOfKind(kKindSkeletal), nullptr);
    EXPECT_EQ(Caption(child), "MUSCLE: [Front] forearm walk");
    char item[64] = {};
    GetMenuStringA(GetMenu(GetFrameWindow()), CMD_MUS_SAVE_ACTION, item, sizeof item, MF_BYCOMMAND);
    EXPECT_STREQ(item, "Sa&ve Action");
    HWND frameField = GetDlgItem(GetTopBar(), IDC_MUS_FRAME);
    ASSERT_NE(frameField, nullptr);
    std::string text;
    GetEditBoxString(GetTopBar(), IDC_MUS_FRAME, &text);
    EXPECT_EQ(text, "10");
    // The frame goes on in the Muscle window, then the Skeletal button turns it back.
    Command(muscle, IDC_MUS_NEXT_FRAME);
    Command(muscle, IDC_SKEL_MODE_SKELETAL);
    Pump();
    auto* back = dynamic_cast<SkeletalWindow*>(FindWindowObject(child));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->EditState(), state);
    EXPECT_EQ(back->Frame(), 11.0f);
    EXPECT_EQ(back->CurrentSegment(), forearm_);
    EXPECT_EQ(Caption(child), "SKELETAL: [Front] arm walk");
    EXPECT_TRUE(seam.boxes.empty());
}

// A template picture sequence behind the Muscle window's wireframe view shows the picture of
// the window's frame: red, green and blue pictures (seq1.tga .. seq3.tga), the sequence's End
// set to 3; after the end the last picture is held.
TEST_F(MuscleWindowTest, ATemplateSequenceFollowsTheWindowsFrame) {
    RecordingSeam seam;
    MuscleWindow* w = OpenMuscle(seam);
    ASSERT_NE(w, nullptr);
    Front(w);
    const TestRgb colours[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int i = 0; i < 3; ++i) {
        const TestRgb c = colours[i];
        ASSERT_TRUE(WriteFileBytes(dir_.File("seq" + std::to_string(i + 1) + ".tga"),
                                   TestTarga(16, 16, [c](int, int) { return c; })));
    }
    Rotoscope* t = w->GetRotoscope();
    ASSERT_NE(t, nullptr);
    t->picture = dir_.File("seq1.tga");
    t->scale = 100.0f;  // wider than the view: every pixel behind the model is the picture
    t->frames[2] = 3;
    const std::uint32_t expected[] = {0x0000FFu, 0x00FF00u, 0xFF0000u, 0xFF0000u};
    const float frames[] = {1, 2, 3, 7};
    for (int i = 0; i < 4; ++i) {
        w->GoToFrame(frames[i]);
        w->Redraw(0);
        const ViewGeometry& v = w->View();
        EXPECT_EQ(expected[i], w->DocumentWindow::Frame().GetFrameBufferPixel(v.left + 2, v.bottom - 2) & 0xFFFFFFu) << frames[i];
    }
    t->picture.clear();
}

TEST_F(MuscleWindowTest, APointDraggedAtFrameTenIsKeyedAndSavedWithTheAction) {
    RecordingSeam seam;
    MuscleWindow* w = OpenMuscle(seam);
    ASSERT_NE(w, nullptr);
    w->GoToFrame(10);
    Front(w);
    // Point 2 of the forearm sits at (4, -20, 0): dragged 8 pixels right and 12 up.
    const POINT from = FrontPixel(w, 4, -20);
    const POINT to{from.x + 8, from.y - 12};
    Mouse(w, WM_LBUTTONDOWN, from, MK_LBUTTON);
    Mouse(w, WM_MOUSEMOVE, POINT{from.x + 4, from.y - 6}, MK_LBUTTON);
    Mouse(w, WM_MOUSEMOVE, to, MK_LBUTTON);
    Mouse(w, WM_LBUTTONUP, to, 0);
    const float dx = 8.0f / w->View().scale, dy = 12.0f / (w->View().scale * w->View().aspect);
    const MuscleEntry* entry = FindMuscleEntry(SegmentMotionOf(forearm_, false), 2);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(KeysOf(entry->translate, 0), (Keys{{1, 0}, {10, dx}}));
    EXPECT_EQ(KeysOf(entry->translate, 1), (Keys{{1, 0}, {10, dy}}));
    EXPECT_EQ(KeysOf(entry->translate, 2), (Keys{{1, 0}, {10, 0}}));
    std::string shown;
    GetEditBoxString(GetPanelWindow(kInfoPanel), IDC_MUS_POSITION_X, &shown);
    EXPECT_EQ(shown, "2.00");
    // At frame 1 the point is back at rest, at frame 10 where it was dragged.
    w->GoToFrame(1);
    w->Redraw(0);
    EXPECT_EQ(FindCpByNumber(forearm_->workingSplines, 2)->Position().x, 4.0f);
    w->GoToFrame(10);
    w->Redraw(0);
    EXPECT_EQ(FindCpByNumber(forearm_->workingSplines, 2)->Position().x, 4.0f + dx);
    // Saving the action writes the forearm's muscle file beside it.
    Command(w, CMD_MUS_SAVE_ACTION);
    EXPECT_TRUE(FileExists(String(dir_.File("show/arm/muscle/walk.mus").c_str())));
    EXPECT_TRUE(FileExists(String(dir_.File("show/arm/Action/walk.act").c_str())));
    // Edit > Save Muscle writes the same muscle file again.
    const std::string mus = dir_.File("show/arm/muscle/walk.mus");
    const std::string saved = ReadFileBytes(mus);
    ASSERT_FALSE(saved.empty());
    std::remove(mus.c_str());
    Command(w, CMD_MUS_SAVE_MUSCLE);
    EXPECT_EQ(ReadFileBytes(mus), saved);
    EXPECT_TRUE(seam.boxes.empty());
}

// Two actions of the arm edited in turn, each in a Muscle window on the forearm: point 2
// dragged at frame 10 in walk and the action saved; the figure's new action run begun from
// its Character window, the same point dragged the other way there and run saved; walk's
// window in front again, the point dragged further and walk saved. Each muscle file holds
// its own action's drags alone, and each window shows its action's pose.
TEST_F(MuscleWindowTest, TwoActionsOfOneFigureKeepTheirOwnKeys) {
    RecordingSeam seam;
    MuscleWindow* walk = OpenMuscle(seam);
    ASSERT_NE(walk, nullptr);
    const HWND walkChild = child_;
    walk->GoToFrame(10);
    Front(walk);
    DragPoint(walk, 2, 8, -12);  // 2 right, 3 up at zoom 4
    Command(walk, CMD_MUS_SAVE_ACTION);

    MuscleWindow* run = OpenRunMuscle(seam);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(Caption(run->Handle()), "MUSCLE: [Front] forearm run");
    run->GoToFrame(10);
    Front(run);
    // The new action shows the forearm at rest: walk's drag is not part of it.
    EXPECT_EQ(FindCpByNumber(forearm_->workingSplines, 2)->Position(), Vec3(4, -20, 0));
    DragPoint(run, 2, -8, 4);  // 2 left, 1 down
    Command(run, CMD_MUS_SAVE_ACTION);

    SendMessageA(GetMdiClientWindow(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(walkChild), 0);
    Pump();
    Front(walk);
    EXPECT_EQ(FindCpByNumber(forearm_->workingSplines, 2)->Position(), Vec3(6, -17, 0));
    DragPoint(walk, 2, 4, 0);  // 1 further right
    Command(walk, CMD_MUS_SAVE_ACTION);

    const std::string walkFile = dir_.File("show/arm/muscle/walk.mus"), runFile = dir_.File("show/arm/muscle/run.mus");
    EXPECT_EQ(SavedKeys(walkFile, 2, 0), (Keys{{1, 0}, {10, 3}}));
    EXPECT_EQ(SavedKeys(walkFile, 2, 1), (Keys{{1, 0}, {10, 3}}));
    EXPECT_EQ(SavedKeys(runFile, 2, 0), (Keys{{1, 0}, {10, -2}}));
    EXPECT_EQ(SavedKeys(runFile, 2, 1), (Keys{{1, 0}, {10, -1}}));
    EXPECT_TRUE(seam.boxes.empty()) << seam.BoxIds().size();
}

// The scene saved with walk's drag and a spine bending the hand, walk's window closed, a
// second action run begun, dragged and saved, then the scene opened again in place of the
// one whose run window is open (its changes not kept): the reopened scene's figure, posed at
// frame 10 as its frames are rendered, has the forearm's point 2 where walk's muscle file
// puts it and the hand bent, and both at rest at frame 1.
TEST_F(MuscleWindowTest, ASceneOpenedInPlaceOfOpenActionWindowsPlaysTheSavedMuscleAndSpineKeys) {
    RecordingSeam seam;
    MuscleWindow* walk = OpenMuscle(seam);
    ASSERT_NE(walk, nullptr);
    walk->GoToFrame(10);
    Front(walk);
    DragPoint(walk, 2, 8, -12);  // 2 right, 3 up at zoom 4
    // The hand bent along a spine (its first spline) by 40 degrees about x at frame 10.
    Segment* hand = forearm_->firstChild;
    ASSERT_NE(hand, nullptr);
    SegmentMotion* bent = SegmentMotionOf(hand, true);
    ASSERT_EQ(DefineSpine(bent, FindCpByNumber(hand->workingSplines, 2), 10), 1);
    ASSERT_EQ(SetSpineKey(kSpineRotateX, bent->spinePoints, 10, 40, bent, walk->GetActionRecord()), 1);
    Command(walk, CMD_MUS_SAVE_ACTION);
    const std::string cho = dir_.File("show/scene.cho");
    ASSERT_EQ(SaveChoreography(&GetChoreography(), String(cho.c_str())), 1);
    SendMessageA(child_, WM_CLOSE, 0, 0);
    Pump();
    ASSERT_EQ(FindWindowOfKind(kKindMuscle), nullptr);

    MuscleWindow* run = OpenRunMuscle(seam);
    ASSERT_NE(run, nullptr);
    run->GoToFrame(10);
    Front(run);
    DragPoint(run, 2, -8, 4);  // 2 left, 1 down
    Command(run, CMD_MUS_SAVE_ACTION);

    seam.boxAnswers = {0, 0, 0};
    ASSERT_EQ(OpenDirectionWindow(cho), 0);
    // The forearm's point 2 and the hand's point 5, posed as a render run poses each frame.
    auto pointsAt = [](float frame) {
        std::vector<Vec3> at(2);
        int posed = 0;
        SceneFrameRequest request;
        request.frame = frame;
        request.force = request.rendering = true;
        request.visit = [&](FigureNode*, Segment* s) {
            const String name = String(s->name.c_str()).BaseName();
            for (int i : {0, 1})
                if (name == (i ? "hand" : "forearm")) {
                    at[i] = FindCpByNumber(s->workingSplines, i ? 5 : 2)->Position();
                    ++posed;
                }
            return 0;
        };
        Choreography& c = GetChoreography();
        EXPECT_EQ(LoadChoreographyFigures(&c, false), 0);
        EXPECT_EQ(ApplyActionsAtFrame(Transform(), c.figures, true, &c, request), 0);
        EXPECT_EQ(posed, 2) << "forearm and hand posed at frame " << frame;
        return at;
    };
    const std::vector<Vec3> rest = pointsAt(1), keyed = pointsAt(10);
    EXPECT_EQ(rest[0], Vec3(4, -20, 0));
    EXPECT_EQ(keyed[0], Vec3(6, -17, 0));
    EXPECT_EQ(rest[1], Vec3(-4, -20, 4));
    const Vec3 moved = keyed[1] - rest[1];
    EXPECT_GT(DotProduct(moved, moved), 1.0f) << "the hand unbent at frame 10";
}

// Tangents bent by typed values, the current point and its side typed, Rotate and Scale by
// typed values and the tools' buttons refusing without an axis.
TEST_F(MuscleWindowTest, TypedTangentsPointsRotationAndScaleBecomeKeys) {
    RecordingSeam seam;
    MuscleWindow* w = OpenOnPoint2(seam, 10);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Field(IDC_MUS_POINT_NUMBER), "2");
    ControlPoint* base = FindCpByNumber(*forearm_->ModelSplines(), 2);
    const short alphaOut = BiasChannelOf(BiasSetting::kAlpha, base, false);
    Type(w, IDC_MUS_ALPHA, "200");  // held at 180
    EXPECT_EQ(KeysOf(Entry(2)->bias, alphaOut), (Keys{{1, 0}, {10, 180}}));
    EXPECT_EQ(Field(IDC_MUS_ALPHA), "180.00");
    // -2: the same point, its In side; a magnitude typed as 0 is keyed as 5.
    Type(w, IDC_MUS_POINT_NUMBER, "-2");
    EXPECT_EQ(Field(IDC_MUS_POINT_NUMBER), "-2");
    Type(w, IDC_MUS_MAGNITUDE, "0");
    EXPECT_EQ(KeysOf(Entry(2)->bias, 2), (Keys{{1, 100}, {10, 5}}));
    EXPECT_EQ(Field(IDC_MUS_MAGNITUDE), "5.00");
    Type(w, IDC_MUS_POINT_NUMBER, "2");
    // Undo of the last setting keys the magnitude back to the rest.
    Command(w, CMD_MUS_UNDO);
    EXPECT_EQ(KeysOf(Entry(2)->bias, 2), (Keys{{1, 100}, {10, 100}}));

    // Rotate Z by 90 degrees about the segment's pivot; the move axes decide what is keyed.
    const float* pivot = forearm_->Pivot();
    ASSERT_NE(pivot, nullptr);
    const float dx = 4 - pivot[0], dy = -20 - pivot[1];
    g_axisLocks = kAxisMoveX | kAxisMoveY | kAxisRotateZ;
    Type(w, IDC_MUS_ROTATE_Z, "90");
    const float expectX = pivot[0] - dy - 4, expectY = pivot[1] + dx + 20;
    ASSERT_EQ(KeysOf(Entry(2)->translate, 0).size(), 2u);
    EXPECT_NEAR(KeysOf(Entry(2)->translate, 0)[1].second, expectX, 1e-3);
    EXPECT_NEAR(KeysOf(Entry(2)->translate, 1)[1].second, expectY, 1e-3);
    EXPECT_EQ(KeysOf(Entry(2)->translate, 2), Keys{});  // Z is not a move axis now
    EXPECT_EQ(Field(IDC_MUS_ROTATE_Z), "0.00");
    // Scaling with no scale axis: refused, the tool stays.
    seam.boxes.clear();
    Command(w, IDC_MUS_SCALE);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>({259}));
    EXPECT_EQ(GetToolMode(), 11);
    Command(w, IDC_MUS_ROTATE);
    EXPECT_EQ(GetToolMode(), 21);
    // The render range typed into the TopBar is the action's, as its Skeletal windows see it.
    SetEditBoxText(GetTopBar(), IDC_MUS_RENDER_END, "30");
    Command(w, IDC_MUS_RENDER_END, kEditValueChanged);
    EXPECT_EQ(w->ActionState()->renderEnd, 30.0f);
    EXPECT_EQ(w->GetRenderEndFrame(), 30.0f);
}

// The selection commands and Hide on the posed copy.
TEST_F(MuscleWindowTest, SelectionCommandsAndHide) {
    RecordingSeam seam;
    MuscleWindow* w = OpenMuscle(seam);
    ASSERT_NE(w, nullptr);
    Front(w);
    ClickPoint(w, 2);
    auto selected = [&] {
        std::vector<unsigned> numbers;
        for (SelectionNode* n = forearm_->editState->selection; n; n = n->next) numbers.push_back(n->point->number);
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    };
    EXPECT_EQ(selected(), std::vector<unsigned>({2}));
    Command(w, CMD_MUS_COMPLEMENT_ALL);
    EXPECT_EQ(selected(), std::vector<unsigned>({1, 3, 4, 5, 6}));
    Command(w, CMD_MUS_COMPLEMENT_ALL);
    EXPECT_EQ(selected(), std::vector<unsigned>({2}));
    // Hide: the points not selected are hidden in the posed copy; pressed again all show.
    Command(w, IDC_MUS_HIDE);
    EXPECT_TRUE(FindCpByNumber(forearm_->workingSplines, 3)->flags & CP_HIDDEN);
    EXPECT_FALSE(FindCpByNumber(forearm_->workingSplines, 2)->flags & CP_HIDDEN);
    Command(w, IDC_MUS_HIDE);
    EXPECT_FALSE(FindCpByNumber(forearm_->workingSplines, 3)->flags & CP_HIDDEN);
    Command(w, CMD_MUS_DESELECT_ALL);
    EXPECT_EQ(selected(), std::vector<unsigned>());
    EXPECT_TRUE(seam.boxes.empty());
    // The Preview tool draws the posed segment shaded on a click.
    Command(w, IDC_MUS_PREVIEW);
    EXPECT_EQ(GetToolMode(), 20);
    const POINT middle = FrontPixel(w, 0, -20);
    Mouse(w, WM_LBUTTONDOWN, middle, MK_LBUTTON);
    Mouse(w, WM_LBUTTONUP, middle, 0);
    EXPECT_EQ(w->PictureMark(), 1u);
    // Nothing was copied: Paste says so.
    Command(w, CMD_MUS_PASTE);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>({257}));
}

// The Alpha tool dragged by the mouse, one degree a pixel, held at 180; the point's MUSCLE
// channel (F3); two windows on the segment share the action's state and block until the
// last one closes.
TEST_F(MuscleWindowTest, BiasDragChannelsAndTwoWindows) {
    RecordingSeam seam;
    MuscleWindow* w = OpenOnPoint2(seam, 4);
    ASSERT_NE(w, nullptr);
    // No muscle keys yet: the channel command says so.
    Command(w, IDC_MUS_CHANNEL);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>({274}));
    Command(w, IDC_MUS_ALPHA_MODE);
    EXPECT_EQ(GetToolMode(), 3);
    const short channel = BiasChannelOf(BiasSetting::kAlpha, FindCpByNumber(*forearm_->ModelSplines(), 2), false);
    const POINT at{100, 100};
    Mouse(w, WM_LBUTTONDOWN, at, MK_LBUTTON);
    Mouse(w, WM_MOUSEMOVE, POINT{at.x + 40, at.y}, MK_LBUTTON);
    EXPECT_EQ(KeysOf(Entry(2)->bias, channel), (Keys{{1, 0}, {4, 40}}));
    Mouse(w, WM_MOUSEMOVE, POINT{at.x + 300, at.y}, MK_LBUTTON);
    Mouse(w, WM_MOUSEMOVE, POINT{at.x + 290, at.y}, MK_LBUTTON);  // back 10 from the bound
    Mouse(w, WM_LBUTTONUP, POINT{at.x + 290, at.y}, 0);
    EXPECT_EQ(KeysOf(Entry(2)->bias, channel), (Keys{{1, 0}, {4, 170}}));
    // A moved point has a MUSCLE channel to show.
    Command(w, IDC_MUS_EDIT);
    Type(w, IDC_MUS_POSITION_Z, "1");
    seam.boxes.clear();
    Command(w, IDC_MUS_CHANNEL);
    EXPECT_TRUE(seam.boxes.empty());
    EXPECT_NE(FindWindowOfKind(kKindChannel), nullptr);

    Command(w, CMD_MUS_NEW_WINDOW);
    std::vector<MuscleWindow*> windows;
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (n->window && n->window->Kind() == kKindMuscle) windows.push_back(static_cast<MuscleWindow*>(n->window));
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0]->ActionState(), windows[1]->ActionState());
    EXPECT_EQ(windows[0]->SharedBlock(), windows[1]->SharedBlock());
    EXPECT_EQ(windows[1]->GetCurrentFrame(), 4.0f);
    ActionModelShared* shared = windows[0]->SharedBlock();
    SendMessageA(GetMdiClientWindow(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(windows[1]->Handle()), 0);
    Pump();
    MuscleWindow* left = dynamic_cast<MuscleWindow*>(FindWindowOfKind(kKindMuscle));
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->SharedBlock(), shared);
    EXPECT_EQ(left->SharedBlock()->users, 1);
    EXPECT_EQ(left->ActionState()->users, 1);
}

// Save Frame and Open Frame through the dialog at another frame; a name that would leave the
// Muscle folder is refused; keys at the frame deleted; frames inserted.
TEST_F(MuscleWindowTest, MuscleFramesAndTheKeysAtAFrame) {
    RecordingSeam seam;
    MuscleWindow* w = OpenOnPoint2(seam, 10);
    ASSERT_NE(w, nullptr);
    Type(w, IDC_MUS_POSITION_X, "3");
    EXPECT_EQ(KeysOf(Entry(2)->translate, 0), (Keys{{1, 0}, {10, 3}}));
    // The point's own Out alpha is 10; bent 25 further, the frame keeps the 25.
    ControlPoint* base = FindCpByNumber(*forearm_->ModelSplines(), 2);
    base->alphaIn = base->alphaOut = 10;
    w->MarkDirty();
    w->Redraw(0);
    const short alpha = BiasChannelOf(BiasSetting::kAlpha, base, false);
    Type(w, IDC_MUS_ALPHA, "25");
    EXPECT_EQ(FindCpByNumber(forearm_->workingSplines, 2)->alphaOut, 35.0f);
    seam.promptAnswers = {"raise.pose"};
    Command(w, CMD_MUS_SAVE_FRAME);
    EXPECT_TRUE(FileExists(String(dir_.File("show/arm/Muscle/raise.muf").c_str())));
    // A typed name is a name, not a path.
    seam.boxes.clear();
    seam.promptAnswers = {"..\\..\\escape"};
    Command(w, CMD_MUS_SAVE_FRAME);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>({kFrameNameRefusedMessage}));
    EXPECT_FALSE(FileExists(String(dir_.File("escape.muf").c_str())));
    EXPECT_FALSE(FileExists(String(dir_.File("show/escape.muf").c_str())));
    // At frame 20 the frame keys the selected point again.
    w->GoToFrame(20);
    const std::vector<std::string> captions =
        RunWithDialogs([&] { Command(w, CMD_MUS_OPEN_FRAME); },
                       [&](HWND dialog, const std::string&) { ClickDialogButton(dialog, IDOK); });
    EXPECT_EQ(captions, std::vector<std::string>({"Open Muscle Frame"}));
    EXPECT_EQ(KeysOf(Entry(2)->translate, 0), (Keys{{1, 0}, {10, 3}, {20, 3}}));
    EXPECT_EQ(KeysOf(Entry(2)->bias, alpha), (Keys{{1, 0}, {10, 25}, {20, 25}}));
    // Delete takes the selection's keys at the frame; Insert Frames moves the later ones.
    Command(w, CMD_MUS_DELETE);
    EXPECT_EQ(KeysOf(Entry(2)->translate, 0), (Keys{{1, 0}, {10, 3}}));
    // Copy at frame 10, Paste at frame 12: the pose keyed again there.
    w->GoToFrame(10);
    Command(w, CMD_MUS_COPY);
    w->GoToFrame(12);
    Command(w, CMD_MUS_PASTE);
    EXPECT_EQ(KeysOf(Entry(2)->translate, 0), (Keys{{1, 0}, {10, 3}, {12, 3}}));
    Command(w, CMD_MUS_CUT);
    EXPECT_EQ(KeysOf(Entry(2)->translate, 0), (Keys{{1, 0}, {10, 3}}));
    w->GoToFrame(5);
    seam.promptAnswers = {"4"};
    Command(w, CMD_MUS_INSERT_FRAMES);
    EXPECT_EQ(KeysOf(Entry(2)->translate, 0), (Keys{{1, 0}, {14, 3}}));
    EXPECT_EQ(seam.BoxIds(), std::vector<int>({kFrameNameRefusedMessage}));
}

// A frame goes into the Muscle folder beside the segment's file. A figure whose segment lies
// outside the figure's and the action's folders has the user asked first, the folder shown:
// No writes nothing and says nothing more; Yes writes the frame there. Save Muscle the same.
TEST_F(MuscleWindowTest, AFrameOfASegmentElsewhereIsAskedAbout) {
    RecordingSeam seam;
    MuscleWindow* w = OpenOnPoint2(seam, 10);
    ASSERT_NE(w, nullptr);
    Type(w, IDC_MUS_POSITION_X, "3");
    ExpectFrameElsewhereAskedAbout(w, CMD_MUS_SAVE_FRAME, seam, "Muscle", "raise", ".muf");
    // Save Muscle of the segment's file alone asks the same, once the action saved there
    // (agreed to) names it: No leaves the file as it was.
    forearm_->name = dir_.File("elsewhere/forearm.seg");
    const std::string mus = dir_.File("elsewhere/Muscle/walk.mus");
    seam.boxes.clear();
    seam.boxAnswers = {1};
    Command(w, CMD_MUS_SAVE_ACTION);
    ASSERT_EQ(seam.boxes.size(), 1u);
    const std::string saved = ReadFileBytes(mus);
    ASSERT_FALSE(saved.empty());
    Type(w, IDC_MUS_POSITION_X, "7");
    seam.boxes.clear();
    seam.boxAnswers = {0};
    Command(w, CMD_MUS_SAVE_MUSCLE);
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].kind, 3);
    EXPECT_EQ(ReadFileBytes(mus), saved);
}

// The scene saved with the Muscle window's state opens it again on the segment, action and
// frame; Revert reads the saved muscle keys again.
TEST_F(MuscleWindowTest, TheWindowStateAndRevert) {
    RecordingSeam seam;
    MuscleWindow* w = OpenOnPoint2(seam, 10);
    ASSERT_NE(w, nullptr);
    Type(w, IDC_MUS_POSITION_Y, "2");
    Command(w, CMD_MUS_SAVE_ACTION);
    Type(w, IDC_MUS_POSITION_Y, "7");
    EXPECT_EQ(KeysOf(Entry(2)->translate, 1), (Keys{{1, 0}, {10, 7}}));
    seam.boxAnswers = {1};
    Command(w, CMD_MUS_REVERT);
    EXPECT_EQ(KeysOf(Entry(2)->translate, 1), (Keys{{1, 0}, {10, 2}}));
    w->GoToFrame(7);
    const std::string cho = dir_.File("show/scene.cho");
    ASSERT_EQ(SaveChoreography(&GetChoreography(), String(cho.c_str())), 1);
    const std::string text = ReadFileBytes(cho);
    EXPECT_NE(text.find("\n7\n0 1 0 "), std::string::npos) << text;
    ASSERT_EQ(OpenDirectionWindow(cho), 0);
    auto* again = dynamic_cast<MuscleWindow*>(FindWindowOfKind(kKindMuscle));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetCurrentFrame(), 7.0f);
    EXPECT_EQ(again->ViewNumber(), 0);
    EXPECT_EQ(again->View().scale, 4.0f);
    EXPECT_EQ(Caption(again->Handle()), "MUSCLE: [Front] forearm walk");
    Segment* forearm = again->Document();
    EXPECT_EQ(KeysOf(FindMuscleEntry(SegmentMotionOf(forearm, false), 2)->translate, 1), (Keys{{1, 0}, {10, 2}}));
    // Written again, the window's state is the same.
    const std::string cho2 = dir_.File("show/again.cho");
    ASSERT_EQ(SaveChoreography(&GetChoreography(), String(cho2.c_str())), 1);
    const std::string text2 = ReadFileBytes(cho2);
    EXPECT_EQ(text2.substr(text2.find("\n7\n0 1 0 ")), text.substr(text.find("\n7\n0 1 0 ")));
}

// Edit > Save Muscle once the action has a file writes the forearm's muscle file alone, the
// <segment folder>\Muscle\<action name>.mus the action's file names: it holds the keys made
// since, while the action's file (the shoulder's skeletal keys) and the forearm's spine file
// keep every byte, and nothing is left beside the muscle file. An action never saved is saved
// whole, its muscle and spine files with it.
TEST_F(MuscleWindowTest, SaveMuscleWritesTheSegmentsMuscleFileAlone) {
    RecordingSeam seam;
    MuscleWindow* w = OpenOnPoint2(seam, 10);
    ASSERT_NE(w, nullptr);
    Action* action = w->GetActionRecord();
    ASSERT_EQ(SetSkeletalChannelKey(0, w->GetFigure()->rootSegment, 10, 5, 0, action), 1);
    SegmentMotion* motion = SegmentMotionOf(forearm_, true);
    ASSERT_EQ(DefineSpine(motion, FindCpByNumber(forearm_->workingSplines, 2), 10), 1);
    ASSERT_EQ(SetSpineKey(kSpineRotateX, motion->spinePoints, 10, 40, motion, action), 1);
    Type(w, IDC_MUS_POSITION_X, "3");
    Command(w, CMD_MUS_SAVE_MUSCLE);  // never saved: the action whole
    const std::string act = dir_.File("show/arm/Action/walk.act");
    const std::string mus = dir_.File("show/arm/Muscle/walk.mus");
    const std::string spi = dir_.File("show/arm/spine/walk.spi");
    const std::string actBytes = ReadFileBytes(act), spiBytes = ReadFileBytes(spi);
    ASSERT_EQ(actBytes.rfind("ACTI 3 ", 0), 0u) << actBytes;
    ASSERT_EQ(spiBytes.rfind("SPIN 2 ", 0), 0u) << spiBytes;
    EXPECT_EQ(SavedKeys(mus, 2, 0), (Keys{{1, 0}, {10, 3}}));

    Type(w, IDC_MUS_POSITION_X, "7");
    ASSERT_EQ(SetSkeletalChannelKey(0, w->GetFigure()->rootSegment, 10, 9, 0, action), 1);
    Command(w, CMD_MUS_SAVE_MUSCLE);
    // Read from a copy: the keys read from the file before are still loaded under its name.
    const std::string again = dir_.File("again.mus");
    ASSERT_TRUE(WriteFileBytes(again, ReadFileBytes(mus)));
    EXPECT_EQ(SavedKeys(again, 2, 0), (Keys{{1, 0}, {10, 7}}));
    EXPECT_EQ(ReadFileBytes(act), actBytes) << "the action's file was written again";
    EXPECT_EQ(ReadFileBytes(spi), spiBytes) << "the spine file was written again";
    std::vector<std::string> beside;
    for (const auto& e : std::filesystem::directory_iterator(dir_.File("show/arm/Muscle")))
        beside.push_back(e.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"walk.mus"});
    EXPECT_TRUE(seam.boxes.empty());
}

// Keys new to the segment since its action was last saved: Save Muscle saves the action
// whole, so that the action's file names the muscle file (written alone, it would never be
// read again).
TEST_F(MuscleWindowTest, SaveMuscleOfKeysNewSinceTheActionWasSavedSavesTheActionWhole) {
    RecordingSeam seam;
    MuscleWindow* w = OpenOnPoint2(seam, 10);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(SetSkeletalChannelKey(0, w->GetFigure()->rootSegment, 10, 5, 0, w->GetActionRecord()), 1);
    Command(w, CMD_MUS_SAVE_ACTION);
    const std::string act = dir_.File("show/arm/Action/walk.act");
    ASSERT_EQ(ReadFileBytes(act).find("walk.mus"), std::string::npos) << ReadFileBytes(act);
    Type(w, IDC_MUS_POSITION_X, "3");
    Command(w, CMD_MUS_SAVE_MUSCLE);
    EXPECT_NE(ReadFileBytes(act).find("walk.mus"), std::string::npos) << ReadFileBytes(act);
    EXPECT_EQ(SavedKeys(dir_.File("show/arm/Muscle/walk.mus"), 2, 0), (Keys{{1, 0}, {10, 3}}));
    // Named now, the next Save Muscle writes the muscle file alone.
    const std::string actBytes = ReadFileBytes(act);
    Type(w, IDC_MUS_POSITION_X, "7");
    ASSERT_EQ(SetSkeletalChannelKey(0, w->GetFigure()->rootSegment, 10, 9, 0, w->GetActionRecord()), 1);
    Command(w, CMD_MUS_SAVE_MUSCLE);
    EXPECT_EQ(ReadFileBytes(act), actBytes);
    EXPECT_TRUE(seam.boxes.empty());
}

// Named groups of the forearm's points from the Tools panel: the selection made a group under
// a name asked for (none made when the name box is cancelled), the group's points chosen again
// from the list and moved together at frame 5, the group saved beside the segment with the
// action, removed, and a Remove with no group chosen says so.
TEST_F(MuscleWindowTest, NamedGroupsAreMadeChosenSavedAndRemoved) {
    RecordingSeam seam;
    MuscleWindow* w = OpenOnPoint2(seam, 5);
    ASSERT_NE(w, nullptr);
    HWND tools = GetPanelWindow(kToolsPanel);
    ASSERT_NE(tools, nullptr);
    Command(w, CMD_MUS_GROUP_CONNECTED);
    ASSERT_EQ(Selected(), (std::vector<unsigned>{1, 2, 3}));
    // The name box cancelled: no group.
    Command(w, IDC_MUS_ADD_GROUP);
    EXPECT_EQ(ComboItems(tools, IDC_MUS_GROUP_LIST), std::vector<std::string>{});
    seam.promptAnswers = {"elbow"};
    Command(w, IDC_MUS_ADD_GROUP);
    EXPECT_EQ(ComboItems(tools, IDC_MUS_GROUP_LIST), std::vector<std::string>{"elbow"});
    // Another selection leaves no group chosen; the list chooses the group's points again.
    Command(w, CMD_MUS_DESELECT_ALL);
    EXPECT_EQ(ComboBoxGetCurSel(tools, IDC_MUS_GROUP_LIST), -1);
    ComboBoxSetCurSel(tools, IDC_MUS_GROUP_LIST, 0);
    Command(w, IDC_MUS_GROUP_LIST, CBN_SELCHANGE);
    EXPECT_EQ(Selected(), (std::vector<unsigned>{1, 2, 3}));
    // The group moves together: each of its points keyed at frame 5.
    Type(w, IDC_MUS_POSITION_Y, "2");
    for (unsigned n : {1u, 2u, 3u}) EXPECT_EQ(KeysOf(Entry(n)->translate, 1), (Keys{{1, 0}, {5, 2}})) << n;
    // Saved with the action: the group file beside the segment names the group's points.
    seam.boxes.clear();
    Command(w, CMD_MUS_SAVE_ACTION);
    GroupRecord* groups = nullptr;
    ASSERT_EQ(ReadGroupFile(dir_.File("show/arm/forearm.grp"), &groups), 1);
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups->name, "elbow");
    std::vector<std::uint32_t> members = groups->members;
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(groups->next, nullptr);
    FreeGroupList(&groups);
    EXPECT_FALSE(forearm_->flags & SEG_GROUPS_CHANGED);
    // Removed from the list; a second Remove has no group to remove.
    Command(w, IDC_MUS_REMOVE_GROUP);
    EXPECT_EQ(ComboItems(tools, IDC_MUS_GROUP_LIST), std::vector<std::string>{});
    EXPECT_EQ(forearm_->groups, nullptr);
    Command(w, IDC_MUS_REMOVE_GROUP);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{IDS_MUS_NO_GROUP});
}

// The Bias channels of the current point: none without a point (51) or without bias keys
// (274); a tangent typed, the Channel button's right click (and Windows > Bias Channel) shows
// the point's Bias set under its caption.
TEST_F(MuscleWindowTest, TheBiasChannelShowsTheCurrentPointsBiasKeys) {
    RecordingSeam seam;
    MuscleWindow* w = OpenMuscle(seam);
    ASSERT_NE(w, nullptr);
    w->GoToFrame(6);
    Command(w, CMD_MUS_BIAS_CHANNEL);
    Front(w);
    ClickPoint(w, 2);
    Command(w, CMD_MUS_BIAS_CHANNEL);
    EXPECT_EQ(seam.BoxIds(), (std::vector<int>{51, IDS_MUS_NO_MUSCLE_FOR_POINT}));
    EXPECT_EQ(FindWindowOfKind(kKindChannel), nullptr);
    Type(w, IDC_MUS_GAMMA, "15");
    Command(w, IDC_MUS_CHANNEL, 1);  // the right button
    auto* channel = dynamic_cast<ChannelWindow*>(FindWindowOfKind(kKindChannel));
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(Caption(channel->Handle()), "Bias Channel");
    EXPECT_EQ(channel->Set(), Entry(2)->bias);
    EXPECT_EQ(channel->SourceKind(), kKindMuscle);
    const short gamma = BiasChannelOf(BiasSetting::kGamma, FindCpByNumber(*forearm_->ModelSplines(), 2), false);
    EXPECT_EQ(KeysOf(channel->Set(), gamma), (Keys{{1, 0}, {6, 15}}));
    EXPECT_EQ(seam.boxes.size(), 2u);
}

// A Channel window or another Muscle window that the platform cannot make is told the user
// as what it is: "Trouble Opening Channel" for the channels, "Can't Open Segment Window"
// for the window; nothing else changes.
TEST_F(MuscleWindowTest, AChannelOrWindowThatCannotBeMadeSaysSo) {
    RecordingSeam seam;
    MuscleWindow* w = OpenOnPoint2(seam, 4);
    ASSERT_NE(w, nullptr);
    Type(w, IDC_MUS_POSITION_Z, "1");
    Type(w, IDC_MUS_ALPHA, "10");
    {
        RefusedWindows refused("walk forearm CHANNEL", "");
        Command(w, IDC_MUS_CHANNEL);
    }
    {
        RefusedWindows refused("Bias Channel", "");
        Command(w, CMD_MUS_BIAS_CHANNEL);
    }
    {
        RefusedWindows refused("", GetActionClassName());
        Command(w, CMD_MUS_NEW_WINDOW);
    }
    EXPECT_EQ(seam.BoxIds(), (std::vector<int>{202, 202, 45}));
    EXPECT_EQ(FindWindowOfKind(kKindChannel), nullptr);
    int muscles = 0;
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (n->window && n->window->Kind() == kKindMuscle) ++muscles;
    EXPECT_EQ(muscles, 1);
}

// A muscle frame written by a newer program: message 204 alone, nothing keyed.
TEST_F(MuscleWindowTest, AFrameOfANewerProgramSaysSoOnce) {
    RecordingSeam seam;
    MuscleWindow* w = OpenOnPoint2(seam, 8);
    ASSERT_NE(w, nullptr);
    const std::string frame = dir_.File("show/arm/Muscle/later.muf");
    ASSERT_TRUE(CreateDirectoryPath(String(frame.c_str())));
    ASSERT_TRUE(WriteFileBytes(frame, "MUSF 3 0 1 0 0 0\n0\n3 2 1 1 1\n"));
    RunWithDialogs([&] { Command(w, CMD_MUS_OPEN_FRAME); },
                   [&](HWND dialog, const std::string&) { ClickDialogButton(dialog, IDOK); });
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{204});
    EXPECT_EQ(Entry(2), nullptr);
}

// The forearm's point 2 dragged at frame 10 in its Muscle window (keys made since the action
// was opened) and the action saved; the forearm then saved under another name by File > Save As
// in its Sculpture window (Edit Segment in the Character window), and the figure saved; the
// program then closed as the user closes it (the frame's close: the figures asked about, then
// the scene, whose changed actions are saved with it, Yes): the action was asked about, and
// read again from the files the renamed segment has its muscle keys. Before, the rename left
// the action unmarked, nothing asked, and the keys were gone. Western and Japanese names.
TEST_F(MuscleWindowTest, MuscleKeysOfASegmentRenamedInItsSculptureWindowAreSavedAsTheProgramClosesWesternAndJapanese) {
    Japanese932Scope japanese;
    const std::string limb = japanese.Active() && IsLeadByte('\x83') ? "limb" KX_SO : "limb";
    RecordingSeam seam;
    MuscleWindow* w = OpenOnPoint2(seam, 10);
    ASSERT_NE(w, nullptr);
    DragPoint(w, 2, 8, -12);  // 2 right, 3 up at zoom 4
    const MuscleEntry* dragged = Entry(2);
    ASSERT_NE(dragged, nullptr);
    const Keys keys = KeysOf(dragged->translate, 0);
    ASSERT_EQ(keys.size(), 2u);
    Command(w, CMD_MUS_SAVE_ACTION);
    ASSERT_FALSE(ActionIsUnsaved(w->GetFigure(), w->GetActionRecord()));
    Figure* heldFigure = w->GetFigure();
    Action* heldAction = w->GetActionRecord();

    auto* character = static_cast<CharacterWindow*>(FindWindowOfKind(kKindCharacter));
    ASSERT_NE(character, nullptr);
    character->SelectSegment(forearm_);
    Command(character, IDC_CHAR_EDIT_SEGMENT);
    auto* sculpture = static_cast<SculptureWindow*>(FindWindowOfKind(kKindSculpture));
    ASSERT_NE(sculpture, nullptr);
    seam.promptAnswers = {limb};
    Command(sculpture, kCmdSaveSegmentAs);
    ASSERT_EQ(FileNameOf(forearm_->name), limb + ".seg");
    sculpture->OnClose();
    Command(character, CMD_CHAR_SAVE);
    EXPECT_TRUE(ActionIsUnsaved(heldFigure, heldAction));

    // The frame's close, as the user closes the program: the documents asked about, then the
    // scene (named, so its save asks no name), Yes to each; then every window closes.
    GetChoreography().filePath = dir_.File("show/scene.cho").c_str();
    seam.boxes.clear();
    seam.boxAnswers = {1, 1, 1, 1};
    ASSERT_TRUE(DocumentsMayClose());
    Window* direction = FindWindowOfKind(kKindDirection);
    ASSERT_NE(direction, nullptr);
    ASSERT_TRUE(direction->CanClose());
    ASSERT_FALSE(seam.boxes.empty()) << "the changed action was not asked about";
    GetChoreography().changed = false;
    CloseDocumentWindows();
    Pump();
    FreeMuscleDefinitions();
    ForgetAllSegmentMotion();
    FreeActionLinkList();

    const std::string act = ReadFileBytes(dir_.File("show/arm/Action/walk.act"));
    EXPECT_NE(act.find(limb + ".seg\n"), std::string::npos) << act;
    Figure* figure = LoadFigure(String(dir_.File("show/arm/arm.fig").c_str()));
    ASSERT_NE(figure, nullptr);
    Action walk;
    walk.path = dir_.File("show/arm/Action/walk.act").c_str();
    ASSERT_TRUE(LoadActionsForFigures(figure, &walk));
    Segment* renamed = FindSegmentByName(String((limb + ".seg").c_str()), figure->rootSegment);
    ASSERT_NE(renamed, nullptr);
    const MuscleEntry* read = FindMuscleEntry(SegmentMotionOf(renamed, false), 2);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(KeysOf(read->translate, 0), keys);
    ClearFigureActionState(figure);
    DestroyFigure(figure);
    GetChoreography().filePath = "";
}

}  // namespace
