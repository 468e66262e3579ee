// What every kind of document window does alike, under Wine's null driver, on the arm figure
// in its action "walk": one window of each kind open at once (Direction, Character, Skeletal
// in its camera view, Muscle, Spine and Sculpture, the grids on). View numbers that once hung
// a drawing or overflowed its pixels (zooms of 1e8, 1e10, 1e30; pans of 1e11, 1e12, -1e30) are
// drawn at once by each, which a zoom drag then brings back within the view's range; a scene
// saved with every window at such numbers opens with each window within the range and drawn
// at once. Window > Close All in each kind leaves the Direction window alone, maximized.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "choreography/choreography_file.h"
#include "choreography/direction_settings.h"
#include "editors/win32/spine_window.h"
#include "editors/win32/tests/action_model_fixture.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/frame/program_settings.h"
#include "foundation/math/view_limits.h"
#include "foundation/views/edit_window.h"
#include "foundation/windows/window_registry.h"
#include "foundation/frame/settings_words.h"
#include "foundation/util/pool_faults.h"
#include "render/preview/win32/view_redraw.h"
#include "resources/direction_ids.h"
#include "resources/muscle_ids.h"
#include "resources/skeletal_ids.h"
#include "testing/preview_renderers.h"

namespace {

constexpr int kCloseAll = 1988;  // Window > Close All in every kind
constexpr int kZoomTool = 26;

const std::uint16_t kKinds[] = {kKindDirection, kKindCharacter, kKindSkeletal,
                                kKindMuscle,    kKindSpine,     kKindSculpture};

class WindowKindsTest : public ActionModelKindsTest {
protected:
    void SetUp() override {
        ActionModelKindsTest::SetUp();
        sculptFlags_ = GetSculptureSettings().flags;
        directionFlags_ = GetDirectionSettings().flags;
        GetSculptureSettings().flags |= 0x01;
        GetDirectionSettings().flags |= kDirectionGrid;
    }
    void TearDown() override {
        GetSculptureSettings().flags = sculptFlags_;
        GetDirectionSettings().flags = directionFlags_;
        GetChoreography().changed = false;
        ActionModelKindsTest::TearDown();
    }

    // One window of each kind: the Skeletal window's two new windows turned into a Muscle
    // and a Spine window, the Muscle window's F2 the forearm in a Sculpture window.
    std::map<std::uint16_t, EditWindow*> OpenEveryKind() {
        SkeletalWindow* skeletal = OpenSkeletal(seam);
        EXPECT_NE(skeletal, nullptr);
        if (!skeletal) return {};
        for (int mode : {IDC_SKEL_MODE_MUSCLE, IDC_SKEL_MODE_SPINE}) {
            Command(skeletal, CMD_SKEL_NEW_WINDOW);
            Pump();
            Window* added = nullptr;
            for (WindowNode* n = *WindowListHead(); n; n = n->next)
                if (n->window && n->window->Kind() == kKindSkeletal && n->window != skeletal) added = n->window;
            EXPECT_NE(added, nullptr);
            if (!added) return {};
            Command(added, mode);
            Pump();
        }
        Window* muscle = FindWindowOfKind(kKindMuscle);
        EXPECT_NE(muscle, nullptr);
        if (muscle) Key(muscle, VK_F2);
        skeletal->SetFigureViewPoint(kCameraView);
        return Windows();
    }
    static std::map<std::uint16_t, EditWindow*> Windows() {
        std::map<std::uint16_t, EditWindow*> windows;
        for (std::uint16_t kind : kKinds)
            if (Window* w = FindWindowOfKind(kind)) windows[kind] = dynamic_cast<EditWindow*>(w);
        return windows;
    }
    // Redraw(0) of the window, and how long it took.
    static double Draw(EditWindow* w) {
        const auto start = std::chrono::steady_clock::now();
        w->Redraw(0);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // True when the view's numbers lie within the range a view keeps them in.
    static bool InRange(const EditWindow* w) {
        ViewGeometry v = w->View();
        return KeepViewInRange(&v);
    }

    RecordingSeam seam;
    std::uint16_t sculptFlags_ = 0, directionFlags_ = 0;
};

struct ViewNumbers {
    float scale, panX, panY;
};
const ViewNumbers kExtremes[] = {
    {1e8f, 0, 0}, {1e10f, 0, 0}, {1e30f, 0, 0}, {1, 1e11f, 0}, {1, 1e12f, 1e12f}, {1, -1e30f, -1e30f}, {1e10f, 1e12f, -1e11f},
};

TEST_F(WindowKindsTest, ExtremeViewNumbersAreDrawnAtOnceAndTheViewStaysUsable) {
    std::map<std::uint16_t, EditWindow*> windows = OpenEveryKind();
    ASSERT_EQ(windows.size(), std::size(kKinds));
    for (const ViewNumbers& n : kExtremes) {
        for (std::uint16_t kind : kKinds) {
            SCOPED_TRACE(::testing::Message() << "kind " << kind << ", zoom " << n.scale << ", pan " << n.panX << " "
                                              << n.panY);
            EditWindow* w = windows[kind];
            ASSERT_NE(w, nullptr);
            ViewGeometry& v = w->View();
            v.scale = n.scale;
            v.panX = n.panX;
            v.panY = n.panY;
            EXPECT_LT(Draw(w), 2.0);
            // A zoom drag from the middle a little to the right: the view within its range,
            // the mouse turned into view units, drawn at once again.
            SetToolMode(kZoomTool);
            const POINT middle{v.centerX, v.centerY}, right{v.centerX + 30, v.centerY};
            Mouse(w, WM_LBUTTONDOWN, middle, MK_LBUTTON);
            Mouse(w, WM_MOUSEMOVE, right, MK_LBUTTON);
            Mouse(w, WM_LBUTTONUP, right, 0);
            SetToolMode(11);
            EXPECT_TRUE(InRange(w)) << v.scale << " " << v.panX << " " << v.panY;
            float x = 0, y = 0;
            w->MouseToView(&x, &y, 0);
            EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
            EXPECT_LT(Draw(w), 2.0);
        }
    }
}

TEST_F(WindowKindsTest, AChoreographySavedWithExtremeViewsOpensWithEveryViewInRange) {
    ASSERT_EQ(OpenEveryKind().size(), std::size(kKinds));
    const std::string cho = dir_.File("show/extreme.cho");
    for (const ViewNumbers& n : {kExtremes[1], kExtremes[4], kExtremes[5]}) {
        SCOPED_TRACE(::testing::Message() << "zoom " << n.scale << ", pan " << n.panX << " " << n.panY);
        for (auto& [kind, w] : Windows()) {
            w->View().scale = n.scale;
            w->View().panX = n.panX;
            w->View().panY = n.panY;
        }
        ASSERT_EQ(SaveChoreography(&GetChoreography(), String(cho.c_str())), 1);
        const std::string text = ReadFileBytes(cho);
        char number[32];
        std::snprintf(number, sizeof number, " %g ", n.scale != 1 ? n.scale : n.panX);
        EXPECT_NE(text.find(number), std::string::npos) << number;
        seam.boxAnswers.assign(8, 0);  // No: nothing saved again
        ASSERT_EQ(OpenDirectionWindow(cho), 0);
        const std::map<std::uint16_t, EditWindow*> opened = Windows();
        EXPECT_EQ(opened.size(), std::size(kKinds));
        for (auto& [kind, w] : opened) {
            SCOPED_TRACE(::testing::Message() << "kind " << kind);
            EXPECT_TRUE(InRange(w)) << w->View().scale << " " << w->View().panX << " " << w->View().panY;
            EXPECT_LT(Draw(w), 2.0);
        }
    }
}

// The window's view as it shows it now, pixel by pixel.
std::vector<std::uint32_t> ViewPicture(EditWindow* w) {
    const ViewGeometry& v = w->View();
    const int width = v.right - v.left + 1, height = v.bottom - v.top + 1;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(w->DeviceContext());
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<std::uint32_t> picture;
    if (memory && bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, w->DeviceContext(), v.left, v.top, SRCCOPY);
        GdiFlush();
        const auto* p = static_cast<const std::uint32_t*>(bits);
        picture.assign(p, p + std::size_t(width) * std::size_t(height));
        SelectObject(memory, old);
    }
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    return picture;
}

// The window uncovered: its whole client invalidated and painted by its own WM_PAINT.
void Uncover(EditWindow* w) {
    InvalidateRect(w->Handle(), nullptr, FALSE);
    UpdateWindow(w->Handle());
}

// The messages that come once the paints are over (a box waits for them to end): until the
// seam has had `boxes` boxes, and a little longer for any that should not come.
void LetBoxesCome(const RecordingSeam& seam, std::size_t boxes) {
    const DWORD start = GetTickCount();
    while (seam.boxes.size() < boxes && GetTickCount() - start < 3000) {
        Pump();
        Sleep(5);
    }
    const DWORD more = GetTickCount();
    while (GetTickCount() - more < 60) {
        Pump();
        Sleep(5);
    }
}

// Every kind's shaded view (quick lock: every redraw shaded, its paint too) refused memory in
// its own paint, every large block the system refuses: uncovered again and again it shows its
// lines, and "Low Memory" comes once in all, after the paint. With the memory back a paint of
// the same view still shows the lines (it asks for nothing); the view changed (panned) or
// drawn again otherwise (as an edit or a new shade request draws it) is shaded again, and so
// is every paint from then on. The next shortage is told once again.
TEST_F(WindowKindsTest, AShadedViewRefusedMemoryInItsPaintSaysSoOnceAndShowsItsLines) {
    std::map<std::uint16_t, EditWindow*> windows = OpenEveryKind();
    ASSERT_EQ(windows.size(), std::size(kKinds));
    struct Restore {
        std::uint32_t flags;
        ~Restore() {
            SetLargeBlockFaults(PoolFaultMode::kOff);
            QuickRenderFlags = flags;
        }
    } restore{QuickRenderFlags};
    QuickRenderFlags = kFastPreview | kQuickLock;
    const struct {
        const char* name;
        bool pan;  // else drawn again
    } comebacks[] = {{"the view panned", true}, {"drawn again", false}};
    for (std::uint16_t kind : kKinds) {
        EditWindow* w = windows[kind];
        ASSERT_NE(w, nullptr);
        // In front of the others, whose pictures would cover its own.
        SendMessageA(GetMdiClientWindow(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(w->Handle()), 0);
        Pump();
        // The view drawn shaded, as it stands.
        auto shaded = [&] {
            EXPECT_EQ(w->Redraw(0), 1);
            return ViewPicture(w);
        };
        // What the view shows in place of its shaded picture when the memory is refused (its
        // lines); drawn shaded again after.
        auto refusedLines = [&] {
            ReleaseViewPreview();  // its picture is asked for again, and refused
            SetLargeBlockFaults(PoolFaultMode::kFromNth, 1);
            w->Redraw(0);
            SetLargeBlockFaults(PoolFaultMode::kOff);
            const std::vector<std::uint32_t> picture = ViewPicture(w);
            EXPECT_EQ(w->Redraw(0), 1);
            return picture;
        };
        for (const auto& comeback : comebacks) {
            SCOPED_TRACE(::testing::Message() << "kind " << kind << ", " << comeback.name);
            const std::vector<std::uint32_t> lines = refusedLines();
            ASSERT_FALSE(lines.empty());
            ASSERT_NE(shaded(), lines);
            seam.boxes.clear();
            ReleaseViewPreview();
            SetLargeBlockFaults(PoolFaultMode::kFromNth, 1);
            for (int paint = 0; paint < 3; ++paint) {
                Uncover(w);
                EXPECT_EQ(ViewPicture(w), lines) << "paint " << paint;
                // The box comes once the paint is over, and the box's closing uncovers the
                // view again.
                if (paint == 0) {
                    EXPECT_TRUE(seam.boxes.empty()) << "a box inside the paint";
                    LetBoxesCome(seam, 1);
                }
            }
            LetBoxesCome(seam, 1);
            ASSERT_EQ(seam.boxes.size(), 1u);
            EXPECT_EQ(seam.boxes[0].textId, 3);
            SetLargeBlockFaults(PoolFaultMode::kOff);
            Uncover(w);
            EXPECT_EQ(ViewPicture(w), lines) << "a paint of the same view asks for nothing";
            if (comeback.pan) {
                w->View().panX += 2.0f;
                Uncover(w);
            } else {
                ASSERT_EQ(w->Redraw(0), 1);
            }
            const std::vector<std::uint32_t> comeBack = ViewPicture(w);
            Uncover(w);
            EXPECT_EQ(ViewPicture(w), comeBack) << "every paint draws it shaded again";
            EXPECT_EQ(seam.boxes.size(), 1u);
            EXPECT_EQ(comeBack, shaded());
            EXPECT_NE(comeBack, refusedLines());
            if (comeback.pan) w->View().panX -= 2.0f;
        }
    }
}

class CloseAllTest : public WindowKindsTest, public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(CloseAllTest, LeavesTheDirectionWindowAloneMaximized) {
    const std::uint16_t kind = GetParam();
    std::map<std::uint16_t, EditWindow*> windows = OpenEveryKind();
    ASSERT_EQ(windows.size(), std::size(kKinds));
    // From a Direction window, a second one is what it closes besides the others.
    if (kind == kKindDirection) Command(windows[kind], CMD_DIRECTION_NEW_WINDOW);
    Pump();
    Window* direction = kind == kKindDirection ? windows[kind] : FindWindowOfKind(kKindDirection);
    ASSERT_FALSE(IsZoomed(direction->Handle()));
    seam.boxAnswers.assign(8, 0);  // No: nothing saved
    Command(windows[kind], kCloseAll);
    Pump();
    int left = 0;
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (n->window && n->window->UsesGraphicsAssist()) ++left;
    EXPECT_EQ(left, 1);
    ASSERT_EQ(FindWindowOfKind(kKindDirection), direction);
    EXPECT_TRUE(IsZoomed(direction->Handle()));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, CloseAllTest, ::testing::ValuesIn(kKinds));

}  // namespace
