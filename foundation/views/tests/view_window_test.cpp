/*
 * Drives a view window through its markers, rubber band, painting, transforms and closing. The
 * Views tests run on the fixture's memory bitmap, where a snapshot of the pixels shows what was
 * drawn or undone; the RealViews tests open popup windows, since sizes and closing need window
 * messages. Marker visibility, the input state word, the tool mode and the camera's marker list
 * are shared by the whole program, so a test that changes them puts them back for the next one.
 * Mouse positions are set by hand before each drag call, which reads the latest one.
 */
#include "foundation/views/view_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/util/file_io.h"
#include "foundation/views/tests/memory_view.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/window_procs.h"
#include "foundation/windows/window_registry.h"

namespace {

using Views = MemoryViewTest;

// MemoryView overrides none of the methods asked here, so the answers are those of ViewWindow
// itself.
TEST_F(Views, TemporaryViewAnswersNeutrally) {
    EXPECT_FLOAT_EQ(1.0f, view_->GetCurrentFrame());
    EXPECT_FLOAT_EQ(0.0f, view_->GetRenderStartFrame());
    EXPECT_FLOAT_EQ(0.0f, view_->GetRenderEndFrame());
    EXPECT_EQ(nullptr, view_->GetAction());
    EXPECT_EQ(nullptr, view_->GetRotoscope());
    EXPECT_EQ(0, view_->ViewNumber());
    EXPECT_EQ(1, view_->ReservedOperation());
    EXPECT_EQ(0, view_->SaveUndoState(1));
    EXPECT_TRUE(view_->UsesGraphicsAssist());
    EXPECT_TRUE(view_->ShowsToolHint());
    ViewWindow plain;
    // MemoryView has marker lists of its own; only a plain view shows the base answer, which is no
    // list at all rather than an empty one.
    EXPECT_EQ(nullptr, plain.GetMarkerList(0));
}

TEST_F(Views, GuideMarkerDragRemoveAndXorLines) {
    // The fixture gave each pixel a different value, so comparing whole snapshots finds any pixel
    // that is not restored exactly.
    const std::vector<std::uint32_t> clean = view_->Pixels();
    // A marker line drawn twice is gone.
    GuideMarker* m = view_->AddMarker(false);
    ASSERT_NE(nullptr, m);
    view_->DrawMarker(m, 1);
    EXPECT_NE(clean, view_->Pixels());
    view_->DrawMarker(m, 2);
    EXPECT_EQ(clean, view_->Pixels());
    view_->RemoveMarker(m);
    // This is the address of the list's head, not the first marker, so *list stays current while
    // markers come and go below.
    GuideMarker** list = view_->GetMarkerList(0);
    ASSERT_EQ(nullptr, *list);

    // A plain click in the top strip makes a vertical marker under the mouse and drags it.
    view_->SetMousePosition(40, 2);
    view_->BeginMarkerDrag();
    ASSERT_NE(nullptr, *list);
    GuideMarker* dragged = *list;
    EXPECT_EQ(dragged, GetActiveMarker());
    EXPECT_EQ(0, dragged->flags);
    // A marker stores its place in model units; it is turned back into window pixels to compare it
    // with the mouse.
    EXPECT_EQ(40, MarkerScreenPosition(view_->View(), *dragged));
    view_->SetMousePosition(50, 2);
    view_->TrackMarkerDrag();
    EXPECT_EQ(50, MarkerScreenPosition(view_->View(), *dragged));
    ASSERT_FALSE(StatusTexts().empty());
    char expected[64];
    // The text is built from the marker's own position, so the check covers the wording and not
    // how pixels are rounded to units.
    std::snprintf(expected, sizeof expected, "Position: %g units", static_cast<double>(dragged->position));
    EXPECT_EQ(expected, StatusTexts().back());
    view_->EndMarkerDrag();
    EXPECT_EQ(nullptr, GetActiveMarker());
    EXPECT_EQ("", StatusTexts().back());

    // A click two pixels beside the line picks the same marker (which jumps under the
    // mouse); three pixels beside makes a new one.
    view_->SetMousePosition(52, 1);
    view_->BeginMarkerDrag();
    view_->EndMarkerDrag();
    EXPECT_EQ(1, CountMarkers(*list));
    EXPECT_EQ(52, MarkerScreenPosition(view_->View(), *dragged));
    // The marker now stands at 52, not 50, so 55 is three pixels away and out of reach.
    view_->SetMousePosition(55, 1);
    view_->BeginMarkerDrag();
    view_->EndMarkerDrag();
    EXPECT_EQ(2, CountMarkers(*list));

    // The left strip makes horizontal markers.
    view_->SetMousePosition(1, 30);
    view_->BeginMarkerDrag();
    view_->EndMarkerDrag();
    // The newest marker is found at the head of the list, in front of the two vertical ones.
    EXPECT_EQ(kMarkerHorizontal, (*list)->flags);
    EXPECT_EQ(30, MarkerScreenPosition(view_->View(), **list));

    // Shift-click on a tick removes that marker only.
    SetInputStateWord(0x04);
    // 51 is one pixel from the dragged marker at 52 and four from the one at 55, so only the first
    // is in reach and three markers become two.
    view_->SetMousePosition(51, 3);
    view_->BeginMarkerDrag();
    EXPECT_EQ(2, CountMarkers(*list));
    for (GuideMarker* g = *list; g; g = g->next) EXPECT_NE(dragged, g);
    SetInputStateWord(0);

    // With markers hidden nothing is added or removed.
    SetShowMarkers(false);
    EXPECT_EQ(nullptr, view_->AddMarker(true));
    view_->RemoveMarker(*list);
    EXPECT_EQ(2, CountMarkers(*list));
    SetShowMarkers(true);

    // Clearing empties every view, the camera view's too.
    view_->SetViewNumber(7);
    ASSERT_NE(nullptr, view_->AddMarker(true));
    // Clearing starts from a view that has no markers, to show that it reaches the others and
    // leaves the view number as it was.
    view_->SetViewNumber(3);
    view_->ClearAllMarkers();
    EXPECT_EQ(3, view_->ViewNumber());
    EXPECT_EQ(nullptr, *view_->GetMarkerList(0));
    EXPECT_EQ(nullptr, *CameraMarkerList());
}

TEST_F(Views, ViewMarkerBlockRoundTripThroughTheWindow) {
    view_->SetViewNumber(2);
    view_->AddMarker(true)->position = 1.5f;
    view_->SetViewNumber(7);
    view_->AddMarker(false)->position = -4;
    // The current view is neither of the two with markers, so writing and reading must cover all
    // views and still come back to number 1.
    view_->SetViewNumber(1);
    std::FILE* f = OpenScratchFile();
    ASSERT_NE(nullptr, f);
    view_->WriteViewMarkers(f);
    EXPECT_EQ(1, view_->ViewNumber());
    // Memory is emptied before reading, so the markers found afterwards can only have come from
    // the file.
    view_->ClearAllMarkers();
    std::rewind(f);
    EXPECT_EQ(1, view_->ReadViewMarkers(f));
    EXPECT_EQ(1, view_->ViewNumber());
    ASSERT_NE(nullptr, *view_->GetMarkerList(2));
    EXPECT_EQ(1.5f, (*view_->GetMarkerList(2))->position);
    ASSERT_NE(nullptr, *view_->GetMarkerList(7));
    EXPECT_EQ(0, (*view_->GetMarkerList(7))->flags);
    // With markers hidden the block is refused.
    std::rewind(f);
    // The file is at its start again, so the 0 comes from the hidden markers and not from the end
    // of the file.
    SetShowMarkers(false);
    EXPECT_EQ(0, view_->ReadViewMarkers(f));
    SetShowMarkers(true);
    std::fclose(f);
}

TEST_F(Views, RubberBandSizeRedrawsTheRegionAndErasesItsOutline) {
    const std::vector<std::uint32_t> clean = view_->Pixels();
    SetInputStateWord(0x01);
    view_->SetMousePosition(10, 20);
    view_->BeginRubberBand();
    view_->SetMousePosition(5, 40);
    view_->TrackRubberBand();
    // Both ends count and the direction does not matter: 10 to 5 is 6 pixels wide, 20 to 40 is 21
    // high.
    EXPECT_EQ("Width: 6, Height: 21", StatusTexts().back());
    view_->EndRubberBand();
    // Redraw only records its mode here, so nothing paints over the outline; equal pixels mean
    // that the band erased it itself.
    EXPECT_EQ(clean, view_->Pixels());
    EXPECT_EQ(std::vector<int>{0}, view_->redraws);
    // The view rectangle is the client rectangle less the strips afterwards.
    EXPECT_EQ(kRulerStrip, view_->View().left);
    EXPECT_EQ(kRulerStrip, view_->View().top);
}

// A paint with the Render or Preview tool shows the renderer's last picture again; without
// one (a window just opened or resized with the tool chosen) the view draws itself, as with
// any other tool, instead of staying black.
TEST_F(Views, PaintShowsTheLastPictureOnlyWithTheRenderToolsAndOnlyWhenThereIsOne) {
    struct Case {
        int tool;
        bool picture;
        bool redraws;
    };
    // 19 and 20 are the two render tools; 11 stands for the other tools, which redraw even when
    // there is a picture.
    const Case cases[] = {{11, false, true}, {11, true, true},  {19, false, true},
                          {19, true, false}, {20, false, true}, {20, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("tool " + std::to_string(c.tool) + (c.picture ? " with" : " without") + " a picture");
        FrameBuffer& frame = view_->Frame();
        const ViewGeometry& v = view_->View();
        frame.SetRect(v.left, v.top, v.right, v.bottom);
        // Drops the picture of the case before, so that a case without one really starts with
        // none.
        frame.FreeFrameBuffer();
        if (c.picture) {
            ASSERT_TRUE(frame.AllocFrameBuffer());
            frame.ClearFrameBuffer();
            // The frame buffer keeps red in the low byte and the bitmap keeps it in the third, so
            // 0x0000FF is read back below as 0xFF0000.
            frame.SetFrameBufferPixel(20, 30, 0x0000FFu);  // red
        }
        view_->redraws.clear();
        SetToolMode(c.tool);
        view_->OnPaint();
        EXPECT_EQ(c.redraws ? std::vector<int>{0} : std::vector<int>{}, view_->redraws);
        if (!c.redraws) {
            EXPECT_EQ(0xFF0000u, view_->Pixel(20, 30) & 0xFFFFFFu);  // the bitmap is BGR
        }
    }
    SetToolMode(0);
}

TEST_F(Views, SetObjectTransformComposesWithTheOwnViewTransform) {
    view_->OwnViewTransform().t = Vec3(0, 0, -10);
    view_->SetViewTransform(&view_->OwnViewTransform());
    Transform object;
    object.t = Vec3(1, 2, 3);
    view_->SetObjectTransform(object);
    // The second call must start from the view transform again: z is -10 + 3 = -7 both times,
    // where adding to the last result would give -4.
    view_->SetObjectTransform(object);
    EXPECT_FLOAT_EQ(-7, CurrentDrawingTransform().t.z);
    EXPECT_FLOAT_EQ(2, CurrentDrawingTransform().t.y);
}

const char* PopupClass() {
    // The static initializer runs once, so the class is registered by the first call only;
    // registering the same name again would fail.
    static const char* name = [] {
        WNDCLASSA c{};
        c.style = CS_OWNDC;
        c.lpfnWndProc = WindowProc;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = "KxViewsTestPopup";
        RegisterClassA(&c);
        return "KxViewsTestPopup";
    }();
    return name;
}

// A real view window that counts its redraws and may refuse to close.
class CountingView : public ViewWindow {
public:
    int Redraw(int mode) override {
        redraws.push_back(mode);
        return 1;
    }
    int CanClose() override { return closable; }
    // Differs from the default of 1, so the frame 1 expected in the last test cannot be the answer
    // of one of these views.
    float GetCurrentFrame() override { return 12.0f; }
    std::vector<int> redraws;
    int closable = 1;
};

// Opens a popup whose client area is width x height, or gives null when no window was made. The
// tests end a view by destroying its window and do not delete it themselves.
CountingView* OpenPopup(int width, int height) {
    auto* view = new CountingView;
    const HWND hwnd = CreateWindowObject(view, kKindSculpture, nullptr, [&] {
        RECT r{0, 0, width, height};
        // Grows the rectangle by caption and borders, which moves left and top below zero; the
        // outer size is therefore taken as a difference.
        AdjustWindowRect(&r, WS_POPUP | WS_CAPTION, FALSE);
        return CreateWindowExA(0, PopupClass(), "view", WS_POPUP | WS_CAPTION, 0, 0, r.right - r.left,
                               r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    });
    return hwnd ? view : nullptr;
}

TEST(RealViews, DrawingRectangleLeavesRoomForTheRulers) {
    SetShowMarkers(true);
    CountingView* view = OpenPopup(120, 90);
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(kRulerStrip, view->View().left);
    EXPECT_EQ(kRulerStrip, view->View().top);
    // The edges are inclusive, so a client area 120 wide ends at pixel 119.
    EXPECT_EQ(119, view->View().right);
    EXPECT_EQ(89, view->View().bottom);
    EXPECT_EQ(115, view->View().width);
    // The centre is measured from the right edge with whole-number division: 119 - 57 = 62.
    EXPECT_EQ(119 - 115 / 2, view->View().centerX);
    SetShowMarkers(false);
    // Hiding the markers is followed by a resize, which makes the view work out its rectangle
    // anew. 300 x 200 is the outer size here, so only left and top are checked.
    SetWindowPos(view->Handle(), nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(0, view->View().left);
    EXPECT_EQ(0, view->View().top);
    SetShowMarkers(true);
    DestroyWindow(view->Handle());
}

TEST(RealViews, RedrawAllViewsAndClosing) {
    CountingView* a = OpenPopup(80, 60);
    CountingView* b = OpenPopup(80, 60);
    ASSERT_TRUE(a && b);
    // Opening the windows may already have caused redraws; only those of the call below should
    // count.
    a->redraws.clear();
    b->redraws.clear();
    a->RedrawAllViews(nullptr);
    // The view that asks redraws in mode 0, the other one in mode 1, and the asking view's
    // transform is current afterwards.
    EXPECT_EQ(std::vector<int>{0}, a->redraws);
    EXPECT_EQ(std::vector<int>{1}, b->redraws);
    EXPECT_EQ(&a->OwnViewTransform(), &CurrentViewTransform());

    // No document window active: frame 1.
    EXPECT_FLOAT_EQ(1.0f, GetCurrentFrame());

    // A view that may not close stays open.
    const HWND ha = a->Handle();
    a->closable = 0;
    SendMessageA(ha, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(ha));
    // DestroyWindow sends no WM_CLOSE, so it ends even a view that refuses to close.
    DestroyWindow(ha);
    DestroyWindow(b->Handle());
}

}  // namespace
