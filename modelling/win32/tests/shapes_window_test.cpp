// The shape makers in the Sculpture window under Wine's null driver: the flattened view of a
// fixture segment drawn where its unrolled positions fall, Flatten Segment and what it
// refuses, the lathe from its button with undo, and a decal placed in glue and size mode and
// glued onto the patch under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/frame/program_settings.h"
#include "foundation/gassist/graphics_assist.h"
#include "foundation/gassist/graphics_assist_dialog.h"
#include "foundation/gassist/tests/fake_log.h"
#include "foundation/windows/app_handles.h"
#include "imaging/image_cache.h"
#include "modelling/decal_list.h"
#include "modelling/win32/decal_overlay.h"
#include "resources/shape_ids.h"
#include "testing/gui/test_windows.h"
#include "foundation/math/view_transform.h"
#include "foundation/windows/input_state.h"
#include "model/segment/edit_state.h"
#include "model/spline/spline_list.h"
#include "modelling/flatten.h"
#include "modelling/win32/sculpture_window.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"
#include "testing/test_pictures.h"
#include "modelling/win32/tests/sculpture_fixture.h"

namespace {

constexpr float kPi = 3.14159265f;

class ShapesWindowTest : public SculptureFixture {
protected:
    static bool Inside(SculptureWindow* w, POINT p) {
        const ViewGeometry& v = w->View();
        return p.x - 2 >= v.left && p.x + 2 <= v.right && p.y - 2 >= v.top && p.y + 2 <= v.bottom;
    }
    static void Click(SculptureWindow* w, POINT p) {
        Mouse(w, WM_LBUTTONDOWN, p, MK_LBUTTON);
        Mouse(w, WM_LBUTTONUP, p, 0);
    }
    static std::string MenuText(int id) {
        char text[64] = {};
        GetMenuStringA(GetMenu(GetFrameWindow()), id, text, sizeof text, MF_BYCOMMAND);
        return text;
    }

    RecordingSeam seam_;
};

TEST_F(ShapesWindowTest, FlattenedViewDrawsTheUnrolledPointsAndKeepsTheModel) {
    SculptureWindow* w = Open("flatten_ring.seg");
    ASSERT_NE(nullptr, w);
    Segment* s = w->Document();
    ASSERT_TRUE(s->editState);
    // Zoomed out enough to hold a half turn each side of the middle.
    SculptViewState view = w->ViewState();
    view.scale /= 3;
    view.offsetX = view.offsetY = 0;
    w->ApplyViewState(view);
    s->editState->flags |= EDIT_FLATTENED;
    ASSERT_EQ(1, w->Redraw(0));
    // Every point lies 2 from the origin: unrolled at that radius, the front view shows x
    // as the arc from +z and y as it was (worked out by hand).
    const float shown[][2] = {{0, 0}, {kPi, 0}, {-kPi, 0}, {kPi, 2}, {2 * 0.6435011f, 0}};
    int checked = 0;
    for (const auto& pt : shown) {
        const POINT p = FrontPixel(w, pt[0], pt[1]);
        if (!Inside(w, p)) continue;
        ++checked;
        EXPECT_EQ(0x0000FFu, w->Frame().GetFrameBufferPixel(p.x - 1, p.y - 1)) << pt[0] << "," << pt[1];
        EXPECT_EQ(0x0000FFu, w->Frame().GetFrameBufferPixel(p.x + 1, p.y + 1)) << pt[0] << "," << pt[1];
    }
    EXPECT_EQ(5, checked);
    // The model's own place of the +x point, (2, 0), shows nothing in the flattened view.
    const POINT model = FrontPixel(w, 2, 0);
    EXPECT_NE(0x0000FFu, w->Frame().GetFrameBufferPixel(model.x - 1, model.y - 1));
    // The working splines are the model again after the drawing.
    const std::vector<Vec3> work = Positions(s->workingSplines), kept = Positions(*s->ModelSplines());
    ASSERT_EQ(kept.size(), work.size());
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i].x, work[i].x) << i;
    EXPECT_FALSE(s->editState->flags & EDIT_UNROLLED);
    // Unflattened, the +x point is back where the model has it.
    s->editState->flags &= ~EDIT_FLATTENED;
    ASSERT_EQ(1, w->Redraw(0));
    EXPECT_EQ(0x0000FFu, w->Frame().GetFrameBufferPixel(model.x - 1, model.y - 1));
}

// While a plug-in draws the view, a flattened segment goes to it unrolled as the program's
// own flattened drawing shows it: the ring of radius 2 is opened out well past its radius,
// every point at its unrolled place; the model is left as it was.
TEST_F(ShapesWindowTest, ThePlugInDrawsAFlattenedSegmentUnrolled) {
    SetDllDirectoryA(KX_FAKE_GAS_DIR);
    ASSERT_EQ(1, LoadGraphicsAssistDriver(String("fakevalid.gas")));
    ASSERT_EQ(1, InitGraphicsAssist());
    SculptureWindow* w = Open("flatten_ring.seg");
    ASSERT_NE(nullptr, w);
    Segment* s = w->Document();
    SetGraphicsAssistFlags(GA_USE | GA_USE_3DLINES);
    ResetGraphicsAssistContext(w, nullptr);
    ASSERT_NE(nullptr, w->AssistContext());
    // The points the plug-in was given, as x values.
    auto drawnX = [&] {
        ClearFakeLog();
        EXPECT_EQ(1, w->Redraw(0));
        std::vector<float> xs;
        for (const std::string& line : FakeArguments(14)) xs.push_back(std::stof(line));
        return xs;
    };
    const std::vector<Vec3> model = Positions(*s->ModelSplines());
    const std::vector<float> whole = drawnX();
    ASSERT_EQ(whole.size(), model.size());
    for (float x : whole) EXPECT_LE(std::fabs(x), 2.001f);
    // Where the flattened view puts the points.
    UnrollWorkingSplines(s, w->OwnViewTransform());
    std::vector<float> unrolled;
    for (const Vec3& p : Positions(s->workingSplines)) unrolled.push_back(p.x);
    RestoreUnrolledSplines(s);
    s->editState->flags |= EDIT_FLATTENED;
    std::vector<float> flat = drawnX();
    ASSERT_EQ(flat.size(), model.size());
    std::sort(flat.begin(), flat.end());
    std::sort(unrolled.begin(), unrolled.end());
    for (std::size_t i = 0; i < flat.size(); ++i) EXPECT_NEAR(flat[i], unrolled[i], 1e-3f) << i;
    EXPECT_GT(std::max(std::fabs(flat.front()), std::fabs(flat.back())), 3.0f);  // past the ring
    const std::vector<Vec3> after = Positions(s->workingSplines);
    ASSERT_EQ(after.size(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) EXPECT_TRUE(after[i] == model[i]) << i;
    EXPECT_FALSE(s->editState->flags & EDIT_UNROLLED);
    s->editState->flags &= ~EDIT_FLATTENED;
    w->DeleteAssistContext();
    ShutdownGraphicsAssist();
    UnloadGraphicsAssistDriver();
    SetGraphicsAssistFlags(0);
    SetDllDirectoryA(nullptr);
}

TEST_F(ShapesWindowTest, FlattenSegmentTogglesItsItemAndRefusesEditing) {
    SculptureWindow* w = Open("flatten_ring.seg");
    ASSERT_NE(nullptr, w);
    Segment* s = w->Document();
    Click(w, FrontPixel(w, 2, 0));
    ASSERT_NE(nullptr, s->editState->selection);
    Command(w, kCmdFlattenSegment);
    EXPECT_TRUE(s->editState->flags & EDIT_FLATTENED);
    EXPECT_EQ(nullptr, s->editState->selection);  // flattening deselects
    EXPECT_EQ("Unflatten Segment", MenuText(kCmdFlattenSegment));
    // Editing waits until the segment is unflattened: Delete is refused with message 289.
    Command(w, kCmdSculptDelete);
    ASSERT_EQ(1u, seam_.boxes.size());
    EXPECT_EQ(289, seam_.boxes[0].textId);
    EXPECT_EQ(7, CountSplinePoints((*s->ModelSplines())->first).count + CountSplinePoints((*s->ModelSplines())->next->first).count);
    Command(w, kCmdFlattenSegment);
    EXPECT_FALSE(s->editState->flags & EDIT_FLATTENED);
    EXPECT_EQ("Flatten Segment", MenuText(kCmdFlattenSegment));
}

TEST_F(ShapesWindowTest, LatheFromItsButtonTurnsTheProfileAndUndoBringsItBack) {
    SculptureWindow* w = Open("lathe_profile.seg");
    ASSERT_NE(nullptr, w);
    Segment* s = w->Document();
    // Without a current point: "No Control Point Selected".
    Command(w, kCmdToolLathe);
    ASSERT_EQ(1u, seam_.boxes.size());
    EXPECT_EQ(51, seam_.boxes[0].textId);
    // The middle point picked, then L's button: eight rings' worth of sections.
    GetSculptureSettings().latheCrossSections = 6;
    Click(w, FrontPixel(w, 40, 20));
    ASSERT_NE(nullptr, s->editState->currentPoint);
    Command(w, kCmdToolLathe);
    EXPECT_EQ(3 + 6, CountSplines(*s->ModelSplines()));
    EXPECT_EQ(3 + 6, CountSplines(s->workingSplines));
    EXPECT_TRUE(s->flags & SEG_MODEL_CHANGED);
    EXPECT_EQ(kToolEdit, GetToolMode());
    // The undo item names the lathe, and undoing it brings the profile back.
    EXPECT_EQ("Undo Lathe\tCtrl-Z", MenuText(kCmdSculptUndo));
    Command(w, kCmdSculptUndo);
    EXPECT_EQ(1, CountSplines(*s->ModelSplines()));
    EXPECT_EQ(3, CountSplinePoints((*s->ModelSplines())->first).count);
    GetSculptureSettings().latheCrossSections = 8;
}

class DecalModeTest : public ShapesWindowTest {
protected:
    SculptureWindow* OpenWithDecal() {
        SculptureWindow* w = Open("one_patch.seg");
        if (!w) return nullptr;
        // White (the key colour of a picture that names none) round a red square.
        const auto mark = [](int x, int y) {
            return x >= 5 && x < 15 && y >= 5 && y < 15 ? TestRgb{255, 0, 0} : TestRgb{255, 255, 255};
        };
        EXPECT_TRUE(WriteFileBytes(dir_.File("mark.tga"), TestTarga(20, 20, mark)));
        Segment* s = w->Document();
        s->editState->currentDecal = AddDecal(s, nullptr, dir_.File("mark.tga"));
        EXPECT_NE(nullptr, s->editState->currentDecal);
        return w;
    }
    void TearDown() override {
        ShapesWindowTest::TearDown();
        FreeAllImages();
    }
};

TEST_F(DecalModeTest, GlueModeWithoutADecalOffersTheList) {
    SculptureWindow* w = Open("one_patch.seg");
    ASSERT_NE(nullptr, w);
    seam_.boxAnswers.push_back(0);  // No: the list is not wanted now
    Command(w, kCmdToolGlue);
    ASSERT_EQ(1u, seam_.boxes.size());
    EXPECT_EQ(IDS_NO_DECAL_SELECTED, seam_.boxes[0].textId);
    EXPECT_NE(kToolGlue, GetToolMode());
}

TEST_F(DecalModeTest, DecalGluedWhereTheSpriteLiesOntoThePatchUnderIt) {
    SculptureWindow* w = OpenWithDecal();
    ASSERT_NE(nullptr, w);
    Segment* s = w->Document();
    Decal* decal = s->editState->currentDecal;
    Command(w, kCmdToolGlue);
    EXPECT_EQ(kToolGlue, GetToolMode());
    EXPECT_EQ(w->Handle(), TheDecalOverlay().Window());
    // Shown first at the picture's own size, its middle on the mouse.
    const POINT middle = FrontPixel(w, 5, 5);
    Mouse(w, WM_MOUSEMOVE, middle, 0);
    EXPECT_EQ(1.0f, decal->scale);
    EXPECT_EQ(20, decal->screenWidth);
    EXPECT_EQ(w->Handle(), TheDecalOverlay().ShownIn());
    Click(w, middle);
    EXPECT_EQ(kToolEdit, GetToolMode());
    EXPECT_TRUE(s->flags & SEG_SURFACE_MAP_CHANGED);
    ASSERT_EQ(1, s->patchCount);
    const DecalPatchItem* item = s->patches[0].mapItems;
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(decal, item->owner);
    // Each corner lies in the picture where the view shows it, seen from the picture's
    // top left at the mouse less half its size.
    const ViewGeometry& v = w->View();
    for (int k = 0; k < 4; ++k) {
        const float* p = s->patches[0].cornerPos[k];
        const float x = v.centerX + (p[0] + v.panX) * v.scale - (middle.x - 10);
        const float y = v.centerY - (p[1] + v.panY) * v.scale * v.aspect - (middle.y - 10);
        EXPECT_NEAR(x, item->vectors[3 * k], 0.01f) << k;
        EXPECT_NEAR(y, item->vectors[3 * k + 1], 0.01f) << k;
    }
    // Saved with the segment: its surface map holds the decal and the patch's item.
    Command(w, kCmdSaveSegment);
    const std::string sur = ReadFileBytes(dir_.File("one_patch.sur"));
    EXPECT_EQ(0u, sur.find("SURF 5"));
    EXPECT_NE(std::string::npos, sur.find("mark.tga"));
}

TEST_F(DecalModeTest, SizeDragScalesFromItsMiddleThenGluingFollows) {
    SculptureWindow* w = OpenWithDecal();
    ASSERT_NE(nullptr, w);
    Segment* s = w->Document();
    Decal* decal = s->editState->currentDecal;
    Command(w, kCmdToolSizeDecal);
    EXPECT_EQ(kToolSizeDecal, GetToolMode());
    const POINT start = FrontPixel(w, 5, 5);
    Mouse(w, WM_LBUTTONDOWN, start, MK_LBUTTON);
    Mouse(w, WM_MOUSEMOVE, POINT{start.x + 50, start.y}, MK_LBUTTON);
    EXPECT_FLOAT_EQ(1.5f, decal->scale);
    EXPECT_EQ(30, decal->screenWidth);
    Mouse(w, WM_LBUTTONUP, POINT{start.x + 50, start.y}, 0);
    // A left-button size drag ends in glue mode, the decal where it was sized.
    EXPECT_EQ(kToolGlue, GetToolMode());
    // "-" shrinks it a pixel of its picture's width.
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_SUBTRACT, 0);
    EXPECT_FLOAT_EQ(29.0f / 20, decal->scale);
    Click(w, POINT{start.x + 50, start.y});
    EXPECT_EQ(kToolEdit, GetToolMode());
    EXPECT_NE(nullptr, s->patches[0].mapItems);
}

}  // namespace

