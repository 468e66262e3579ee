// How the Direction window draws a figure by its draw mode, under Wine's null driver, on the
// parade with the walker's body made a ring of four points (a clearly curved spline): in
// Curved mode the pieces are curves, in every other mode the straight lines between their
// points, and a hidden figure is not drawn; a key pressed during a quick redraw stays for the
// window; Escape pressed before a long redraw of the figures stops it, and the next redraw
// draws the whole scene again.
#include "choreography/win32/direction_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "character/figure.h"
#include "choreography/win32/tests/parade_scene.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/poll_clock.h"
#include "imaging/abort_poll.h"
#include "imaging/win32/abort_poll_win32.h"
#include "model/segment/segment.h"
#include "model/spline/spline_draw.h"

namespace {

constexpr std::uint32_t kCyan = 0xFFFF00;  // the figures' colour in the frame buffer

// A segment file of `splines` open splines of `points` points each: the ring's layout with
// other positions.
std::string SegmentText(int splines, int points, float half) {
    std::string text = "SCUL 4 0 1 0 0 0\n0\n-" + std::to_string(half) + " 0 -" + std::to_string(half) + " " +
                       std::to_string(half) + " 0 " + std::to_string(half) + "\n0 0 0\nNOMARKERS\nNOROTOSCOPES\n" +
                       std::to_string(splines) + "\n";
    int id = 1;
    for (int i = 0; i < splines; ++i) {
        text += std::to_string(points) + "\n";
        for (int j = 0; j < points; ++j) {
            const float x = -half + 2 * half * float(j) / float(points - 1);
            const float z = -half + 2 * half * float(i) / float(splines - 1);
            text += "0 0 " + std::to_string(id++) + "\n" + std::to_string(x) + " 0 " + std::to_string(z) + "\n0\n0\n";
        }
    }
    return text;
}

class DirectionDrawModes : public ParadeTest {
protected:
    void SetUp() override {
        CopyParade(dir);
        std::filesystem::copy_file(ParadeFolder() + "walker/ring.seg", dir.File("walker/body.seg"),
                                   std::filesystem::copy_options::overwrite_existing);
        OpenParade(dir);
        w = FindDirectionWindow();
        ASSERT_EQ(w->Redraw(0), 1);
        walker = c.figures;
        ASSERT_TRUE(walker && walker->figure && walker->figure->rootSegment);
    }
    // Cyan anywhere in the 3 x 3 pixels about a point of the frame buffer.
    bool CyanAt(int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if ((w->Frame().GetFrameBufferPixel(x + dx, y + dy) & 0xFFFFFF) == kCyan) return true;
        return false;
    }
    int CyanPixels() {
        int n = 0;
        const ViewGeometry& v = w->View();
        for (int y = v.top; y <= v.bottom; ++y)
            for (int x = v.left; x <= v.right; ++x) n += (w->Frame().GetFrameBufferPixel(x, y) & 0xFFFFFF) == kCyan;
        return n;
    }
    DirectionWindow* w = nullptr;
    FigureNode* walker = nullptr;
};

TEST_F(DirectionDrawModes, OnlyACurvedFigureIsDrawnInCurves) {
    // The ring's piece from its second point (0, 0, 200) to its third (-200, 0, 0) as the view
    // shows the posed body: the middle of its chord, and the middle of its curve, bulging out.
    Segment* body = walker->figure->rootSegment;
    ASSERT_TRUE(body->workingSplines && body->workingSplines->first);
    const ControlPoint* from = body->workingSplines->first->next;
    ASSERT_TRUE(from && from->next);
    Transform drawing;
    MultiplyTransforms(w->OwnViewTransform(), body->modelTransform, &drawing);
    Vec3 chord = (from->Position() + from->next->Position()) * 0.5f;
    TransformPoint(drawing, &chord);
    Vec3 curve[kSegmentPieces + 1];
    SegmentPiecePoints(drawing, from, curve);
    int chordX, chordY, bulgeX, bulgeY;
    ASSERT_TRUE(ProjectViewPoint(w->View(), chord, &chordX, &chordY));
    ASSERT_TRUE(ProjectViewPoint(w->View(), curve[kSegmentPieces / 2], &bulgeX, &bulgeY));
    ASSERT_GT(std::abs(chordX - bulgeX) + std::abs(chordY - bulgeY), 8)
        << "the curve is not clearly curved";

    const struct {
        const char* name;
        std::uint8_t mode;
        bool chordDrawn, bulgeDrawn;
    } kModes[] = {
        {"Curved", 3, false, true}, {"Vector", 1, true, false},  {"mode 0", 0, true, false},
        {"Bound", 2, true, false},  {"mode 5", 5, true, false},  {"hidden", kDrawHidden, false, false},
        {"Curved again", 3, false, true},
    };
    for (const auto& m : kModes) {
        walker->drawMode = m.mode;
        ASSERT_EQ(w->Redraw(0), 1) << m.name;
        EXPECT_EQ(CyanAt(chordX, chordY), m.chordDrawn) << m.name;
        EXPECT_EQ(CyanAt(bulgeX, bulgeY), m.bulgeDrawn) << m.name;
    }
    // A quick redraw never asks the queue: a key pressed meanwhile (the next frame's, say)
    // is still there for the window afterwards.
    InstallWin32AbortPolling(nullptr, nullptr);
    PostMessageA(w->Handle(), WM_KEYDOWN, VK_ADD, 0);
    ASSERT_EQ(w->Redraw(0), 1);
    MSG m;
    EXPECT_TRUE(PeekMessageA(&m, w->Handle(), WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    SetAbortPoller(nullptr);
    SetAbortWatch(0);
    EXPECT_TRUE(seam.boxes.empty());
}

TEST_F(DirectionDrawModes, EscapeStopsALongRedrawOfTheFigures) {
    // The walker's body made a grid of 300 curved lines of 300 points over the view, under a
    // memory limit it fits in.
    struct LimitKept {
        long long saved = GetMemoryLimit();
        ~LimitKept() { SetMemoryLimit(saved); }
    } limit;
    SetMemoryLimit(256LL << 20);
    c.changed = false;
    CloseParade();
    ASSERT_TRUE(WriteFileBytes(dir.File("walker/body.seg"), SegmentText(300, 300, 900)));
    OpenParade(dir);
    c.figures->drawMode = kDrawCurved;
    w = FindDirectionWindow();
    ASSERT_EQ(w->Redraw(0), 1);  // posed and drawn once
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(w->Redraw(0), 1);
    const auto took = std::chrono::steady_clock::now() - start;
    const int whole = CyanPixels();
    ASSERT_GT(whole, 10000);
    // The program's own poll of the message queue, and Escape pressed.
    InstallWin32AbortPolling(nullptr, nullptr);
    PostMessageA(w->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_EQ(w->Redraw(0), 1);
    // The queue is first asked a poll interval into the drawing: what was drawn by then stays.
    EXPECT_LT(CyanPixels(), whole * 3 / 4) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                                       << " ms for the whole drawing";
    // The Escape stays for the window, which takes it as the Edit tool's key; drawn again, the
    // whole scene is there.
    PumpMessages();
    ASSERT_EQ(w->Redraw(0), 1);
    EXPECT_EQ(CyanPixels(), whole);
    SetAbortPoller(nullptr);
    SetAbortWatch(0);
    EXPECT_TRUE(seam.boxes.empty());
}

}  // namespace
