// The camera views under Wine's null driver, on the parade: the Skeletal window's camera view
// of the walker in his action and the Direction window's camera view of the scene at the
// same frame put his pivots on the same pixels, with the perspective the camera's Focal
// Length gives (0: -1, 100: -600); the Skeletal camera view draws the ground's grid and the
// picture's safe frames, and its Zoom button's right click fits the picture's frame, not the
// figure. In the Direction window's camera view a guide marker reads its place in output
// pixels, and the angles typed into View Settings key the camera (a typed whole number too,
// where the field left alone keeps the camera's fraction).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "character/win32/scene_figures.h"
#include "choreography/direction_settings.h"
#include "choreography/scene_editors.h"
#include "choreography/win32/tests/parade_scene.h"
#include "foundation/frame/view_dialogs.h"
#include "foundation/views/view_window.h"
#include "foundation/windows/window_registry.h"
#include "model/channel/channel_eval.h"
#include "model/channel/channel_set.h"
#include "resources/skeletal_ids.h"
#include "skeletal/win32/skeletal_scene.h"
#include "skeletal/win32/skeletal_window.h"

namespace {

// The camera's channels.
enum : short { kFocal = 1, kRoll = 3, kPan = 4, kTilt = 5 };

std::vector<std::string> g_status;

class CameraViewsTest : public ParadeTest {
protected:
    void SetUp() override {
        ParadeTest::SetUp();
        InstallCharacterWindows();
        InstallSkeletalWindows();
        g_status.clear();
        SetViewStatusHook([](const std::string& text) { g_status.push_back(text); });
    }
    void TearDown() override {
        SetViewStatusHook(nullptr);
        SetInputStateWord(0);
        ParadeTest::TearDown();
    }
    DirectionWindow* D() { return FindDirectionWindow(); }
    // The walker's walk in a Skeletal window, as the Script dialog's Edit opens it.
    SkeletalWindow* OpenWalker() {
        FigureNode* walker = c.figures;
        if (!walker || !GetScriptEditHook()) return nullptr;
        GetScriptEditHook()(walker, walker->script);
        return static_cast<SkeletalWindow*>(FindWindowOfKind(kKindSkeletal));
    }
    // Both windows restored to one client size, so that their camera frames are the same.
    static void SameSize(Window* a, Window* b) {
        for (Window* w : {a, b}) {
            ShowWindow(w->Handle(), SW_RESTORE);
            SetWindowPos(w->Handle(), nullptr, 0, 0, 420, 330, SWP_NOZORDER | SWP_NOMOVE);
        }
    }
};

TEST_F(CameraViewsTest, TheSkeletalAndDirectionCameraViewsPutTheFiguresPivotsOnTheSamePixels) {
    SkeletalWindow* s = OpenWalker();
    ASSERT_NE(s, nullptr);
    SameSize(s, D());
    RECT a, b;
    GetClientRect(s->Handle(), &a);
    GetClientRect(D()->Handle(), &b);
    ASSERT_EQ(a.right, b.right);
    ASSERT_EQ(a.bottom, b.bottom);
    D()->SetViewPoint(kCameraView);
    s->SetFigureViewPoint(kCameraView);
    for (float frame : {1.0f, 10.0f, 25.0f}) {
        SCOPED_TRACE(::testing::Message() << "frame " << frame);
        s->GoToFrame(frame);
        ASSERT_EQ(s->Redraw(0), 1);
        std::vector<POINT> seen;
        ForEachPosedSegment(s->GetFigure()->rootSegment, nullptr, [&](Segment* segment, Segment*) {
            int x = 0, y = 0;
            EXPECT_TRUE(s->ProjectFigurePoint(segment->posePosition, &x, &y));
            seen.push_back(POINT{x, y});
        });
        ASSERT_GE(seen.size(), 2u);
        // The focal length 100 of the parade's camera: the perspective -600 in both.
        EXPECT_EQ(s->View().perspective, -600.0f);
        D()->SetCurrentFrame(frame);
        ASSERT_EQ(D()->Redraw(0), 1);
        EXPECT_EQ(D()->View().perspective, -600.0f);
        EXPECT_EQ(D()->View().scale, s->View().scale);
        // The scene's own copy of the walker, posed where the scene places him.
        ASSERT_NE(c.figures->figure, nullptr);
        std::size_t i = 0;
        ForEachPosedSegment(c.figures->figure->rootSegment, nullptr, [&](Segment* segment, Segment*) {
            Vec3 p = segment->posePosition;
            TransformPoint(D()->OwnViewTransform(), &p);
            int x = 0, y = 0;
            EXPECT_TRUE(ProjectViewPoint(D()->View(), p, &x, &y));
            ASSERT_LT(i, seen.size());
            EXPECT_NEAR(x, seen[i].x, 1) << "pivot " << i;
            EXPECT_NEAR(y, seen[i].y, 1) << "pivot " << i;
            ++i;
        });
        EXPECT_EQ(i, seen.size());
    }

    // The camera's Focal Length sets the perspective: 0 the flattest allowed, -1.
    ASSERT_NE(SetChannelKey(c.camera, kFocal, 25, 0), 0);
    ASSERT_EQ(s->Redraw(0), 1);
    EXPECT_EQ(s->View().perspective, -1.0f);
    ASSERT_EQ(D()->Redraw(0), 1);
    EXPECT_EQ(D()->View().perspective, -1.0f);
}

// The ground's grid (grey, while the Direction grid is on and its lines lie 5 pixels apart
// or more) and the picture's frame in the Skeletal camera view; the Zoom button's right
// click there brings the frame's own zoom back and the pan to none.
TEST_F(CameraViewsTest, TheSkeletalCameraViewShowsTheGroundsGridAndFitsThePicturesFrame) {
    SkeletalWindow* s = OpenWalker();
    ASSERT_NE(s, nullptr);
    s->SetFigureViewPoint(kCameraView);
    ASSERT_EQ(s->Redraw(0), 1);
    const float frameZoom = s->View().scale;
    const CameraFrame frame = s->CameraFrameRect();
    ASSERT_GT(frame.width, 0);
    const ViewGeometry& v = s->View();
    auto colours = [&](std::uint32_t colour) {
        int n = 0;
        for (int y = v.top; y <= v.bottom; ++y)
            for (int x = v.left; x <= v.right; ++x)
                n += static_cast<std::uint32_t>(GetPixel(s->DeviceContext(), x, y) & 0xFFFFFF) == colour;
        return n;
    };
    GetDirectionSettings().flags |= kDirectionGrid;
    ASSERT_EQ(s->Redraw(0), 1);
    EXPECT_GT(colours(0x808080), 100);
    GetDirectionSettings().flags &= ~kDirectionGrid;
    ASSERT_EQ(s->Redraw(0), 1);
    EXPECT_EQ(colours(0x808080), 0);

    // Zoomed and panned by hand, then the Zoom button's right click: the frame's own zoom.
    s->View().scale = frameZoom * 3;
    s->View().panX = 50;
    s->View().panY = -20;
    ASSERT_EQ(s->Redraw(0), 1);
    EXPECT_NEAR(s->CameraFrameRect().width, frame.width * 3, 1.0f);
    SetInputStateWord(kInputRight);
    SendMessageA(s->Handle(), WM_COMMAND, IDC_SKEL_ZOOM, 0);
    SetInputStateWord(0);
    EXPECT_EQ(s->View().scale, frameZoom);
    EXPECT_EQ(s->View().panX, 0.0f);
    EXPECT_EQ(s->View().panY, 0.0f);
    EXPECT_EQ(s->CameraFrameRect().width, frame.width);
    EXPECT_EQ(s->CameraFrameRect().left, frame.left);
    EXPECT_EQ(s->ViewNumber(), kCameraView);
}

// A guide marker in the Direction window's camera view: its place as a pixel of the 320 x 240
// output picture, counted from the picture's frame.
TEST_F(CameraViewsTest, AMarkerInTheCameraViewReadsItsPlaceInOutputPixels) {
    D()->SetViewPoint(kCameraView);
    ASSERT_EQ(D()->Redraw(0), 1);
    const CameraFrame f = D()->CameraFrameRect();
    ASSERT_GT(f.width, 0);
    struct Case {
        int x, y;  // client pixel of the press
        int pixel, size;
    } cases[] = {
        {static_cast<int>(f.left), 2, 0, 320},
        {static_cast<int>(f.left + f.width / 2), 2, 160, 320},
        {static_cast<int>(f.left + f.width / 4), 1, 80, 320},
        {1, static_cast<int>(f.top + f.height / 2), 120, 240},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.pixel << " of " << k.size);
        g_status.clear();
        SendMessageA(D()->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(k.x, k.y));
        SendMessageA(D()->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(k.x, k.y));
        ASSERT_GE(g_status.size(), 1u);
        int pixel = -1, size = -1;
        ASSERT_EQ(std::sscanf(g_status.front().c_str(), "Position: %d of %d pixels", &pixel, &size), 2)
            << g_status.front();
        // The marker lies where the mouse was, to the screen pixel (here about an output
        // pixel).
        EXPECT_NEAR(pixel, k.pixel, 1);
        EXPECT_EQ(size, k.size);
    }
}

// View Settings in the camera view: the typed angles key the camera at the window's frame.
TEST_F(CameraViewsTest, TypedAnglesKeyTheCameraAndAFieldLeftAloneKeepsItsFraction) {
    D()->SetViewPoint(kCameraView);
    D()->SetCurrentFrame(5);
    ASSERT_NE(SetChannelKey(c.camera, kRoll, 5, 10.6f), 0);
    ASSERT_NE(SetChannelKey(c.camera, kTilt, 5, -7.25f), 0);
    ASSERT_NE(SetChannelKey(c.camera, kPan, 5, 3.5f), 0);
    c.changed = false;
    SetSettingsDialogWindow(D());
    auto open = [] {
        return CreateDialogParamA(GetModuleHandleA(nullptr), "DlgViewSettings", nullptr, ViewSettingsDlgProc, 0);
    };
    HWND dialog = open();
    ASSERT_NE(dialog, nullptr);
    char text[32] = {};
    GetDlgItemTextA(dialog, IDC_VS_ROLL, text, sizeof text);
    EXPECT_STREQ(text, "10");
    GetDlgItemTextA(dialog, IDC_VS_TILT, text, sizeof text);
    EXPECT_STREQ(text, "-7");
    // 10 typed over the 10 shown for 10.6: the roll becomes 10; the tilt left alone keeps its
    // quarter; the swivel typed turns the camera's pan.
    SetDlgItemTextA(dialog, IDC_VS_ROLL, "10");
    SetDlgItemTextA(dialog, IDC_VS_SWIVEL, "45");
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    DestroyWindow(dialog);
    const auto expectCamera = [&] {
        EXPECT_EQ(GetChannelValue(c.camera, kRoll, 5), 10.0f);
        EXPECT_EQ(GetChannelValue(c.camera, kTilt, 5), -7.25f);
        EXPECT_EQ(GetChannelValue(c.camera, kPan, 5), 45.0f);
    };
    expectCamera();
    EXPECT_TRUE(c.changed);
    EXPECT_EQ(D()->ViewNumber(), kCameraView);

    // OK with nothing typed, and Cancel with a typed angle: the camera as it was.
    c.changed = false;
    dialog = open();
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    DestroyWindow(dialog);
    dialog = open();
    SetDlgItemTextA(dialog, IDC_VS_TILT, "30");
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    DestroyWindow(dialog);
    expectCamera();
    EXPECT_FALSE(c.changed);
    SetSettingsDialogWindow(nullptr);
}

}  // namespace
