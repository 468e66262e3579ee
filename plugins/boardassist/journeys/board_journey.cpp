// Journey through the board plug-in: a dome of four patches opened from the File menu, the
// board chosen in Global Preferences > Graphics Assistance, and the Sculpture view drawn by
// the board shaded; the view turned with the Turn tool and moved with the Move tool by the
// mouse (the board drawing again the patches it keeps), each screenshot showing the shaded
// patches where the test's own projection of the model puts them; and the board, made the
// default, drawing the view again in a fresh run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/journey/graphics_assist_steps.h"
#include "testing/journey/journey.h"
#include "testing/journey/shaded_checks.h"

namespace {

using journey::BlackAt;
using journey::P3;
using journey::Point;
using journey::ShadedAt;

// The dome of dome.seg: a 3 x 3 lattice 30 units apart, the middle 20 up, the middles of
// the edges 10 up, the corners on z = 0.
const P3 kLattice[9] = {{0, 0, 0},   {30, 0, 10},  {60, 0, 0},   {0, 30, 10}, {30, 30, 20},
                        {60, 30, 10}, {0, 60, 0},  {30, 60, 10}, {60, 60, 0}};
const P3 kMiddle = {30, 30, 20};

// The middle and points 70% of the way from it to each lattice point.
std::vector<P3> InsidePoints() {
    std::vector<P3> out = {kMiddle};
    for (const P3& l : kLattice) {
        if (l.x == kMiddle.x && l.y == kMiddle.y) continue;
        out.push_back({kMiddle.x + 0.7f * (l.x - kMiddle.x), kMiddle.y + 0.7f * (l.y - kMiddle.y),
                       kMiddle.z + 0.7f * (l.z - kMiddle.z)});
    }
    return out;
}

// The box of what is not black within `area`.
journey::Rect Drawn(const journey::Image& shot, const journey::Rect& area) {
    journey::Rect box{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            if (shot.At(x, y) == journey::kBlack) continue;
            box.left = std::min(box.left, x), box.right = std::max(box.right, x);
            box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
        }
    return box;
}

journey::Window OpenDome(journey::Session& session) {
    session.WaitForWindow("MdiDirectClass");
    session.ChooseMenuByMouse({"File", "Open Segment..."});
    session.AnswerFileDialog("Open Segment", "C:\\work\\dome.seg");
    return session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] dome");
}

TEST(BoardJourney, TheBoardDrawsTheDomeShadedAndRedrawsItTurnedAndMoved) {
    journey::Session session;
    session.CopyToWork(std::string(KX_TEST_DATA) + "/dome.seg", "dome.seg");
    session.StartProgram();
    const journey::Window sculpt = OpenDome(session);
    journey::ViewProjection front =
        journey::ViewProjection::ForClient(sculpt.client.Width(), sculpt.client.Height(), true);
    front.FitBox(0, 0, 60, 60);
    auto frontPixel = [&](float x, float y) { return front.ToScreen(sculpt, x, y); };

    // The program's own lines: nothing inside a patch.
    EXPECT_TRUE(BlackAt(session.SettledScreenshot("lines"), frontPixel(15, 15), "lines"));

    // The board draws the patches shaded, and nothing around them.
    journey::ChooseGraphicsAssistance(session, "boardassist",
                                      {journey::kGraphicsAssistUseBox, journey::kGraphicsAssistPatchesBox}, true);
    const journey::Image board = session.SettledScreenshot("board_front");
    for (const P3& p : InsidePoints()) EXPECT_TRUE(ShadedAt(board, frontPixel(p.x, p.y), "board, front"));
    for (const Point out : {frontPixel(-3, 30), frontPixel(63, 30), frontPixel(30, -3)})
        EXPECT_TRUE(BlackAt(board, out, "board, outside the dome"));

    // T, then a drag 30 pixels down: the bird's eye view turned about the mean depth of the
    // points it shows; the board draws the patches it keeps, turned.
    session.Key("t");
    const Point from = frontPixel(30, 30);
    session.Drag(from, Point{from.x, from.y + 30});
    const journey::Image turned = session.SettledScreenshot("board_turned");
    const journey::TurnedFrontView turnedView(front, std::vector<P3>(std::begin(kLattice), std::end(kLattice)), 30);
    ASSERT_TRUE(turnedView.Valid());
    auto turnedPixel = [&](const P3& p) { return turnedView.ToScreen(sculpt, p); };
    for (const P3& p : InsidePoints()) EXPECT_TRUE(ShadedAt(turned, turnedPixel(p), "board, turned"));
    int left = 1 << 20, right = -(1 << 20), top = 1 << 20, bottom = -(1 << 20);
    for (const P3& l : kLattice) {
        const Point q = turnedPixel(l);
        left = std::min(left, q.x), right = std::max(right, q.x);
        top = std::min(top, q.y), bottom = std::max(bottom, q.y);
    }
    int gone = 0;
    for (const Point e : {frontPixel(3, 30), frontPixel(57, 30), frontPixel(30, 3), frontPixel(30, 57)}) {
        if (e.x >= left - 6 && e.x <= right + 6 && e.y >= top - 6 && e.y <= bottom + 6) continue;
        EXPECT_TRUE(BlackAt(turned, e, "board, turned, where an edge was"));
        ++gone;
    }
    EXPECT_GT(gone, 0) << "the turn should have moved an edge out of the dome's way";
    const int midY = (top + bottom) / 2;

    // M, then a drag 40 pixels to the right: the turned dome moves with the mouse (the Move
    // tool starts from the whole units of the pan, so within a few pixels), drawn as it was.
    session.Key("m");
    const Point middle = turnedPixel(kMiddle);
    session.Drag(middle, Point{middle.x + 40, middle.y});
    const journey::Image moved = session.SettledScreenshot("board_moved");
    // Left of the Tools panel, inside the view (the dome runs past the view's top edge).
    const journey::Rect area{sculpt.client.left + 6, sculpt.client.top + 6, sculpt.client.left + 870,
                             sculpt.client.bottom - 6};
    const journey::Rect was = Drawn(turned, area), now = Drawn(moved, area);
    EXPECT_NEAR(was.left + 40, now.left, 12);
    EXPECT_NEAR(was.right + 40, now.right, 12);
    EXPECT_NEAR(was.top, now.top, 12);
    EXPECT_NEAR(was.bottom, now.bottom, 12);
    EXPECT_NEAR(was.right - was.left, now.right - now.left, 2);
    EXPECT_TRUE(ShadedAt(moved, Point{middle.x + 40, middle.y}, "board, moved, the middle"));
    EXPECT_TRUE(BlackAt(moved, Point{left + 3, midY}, "board, moved, where the left edge was"));
    session.ChooseMenuByKeys({"File", "Exit"});
    ASSERT_TRUE(session.WaitForProgramExit());

    // A fresh run keeps the board: the dome opens shaded by it.
    session.StartProgram();
    const journey::Window again = OpenDome(session);
    const journey::Image reopened = session.SettledScreenshot("board_reopened");
    for (const P3& p : InsidePoints())
        EXPECT_TRUE(ShadedAt(reopened, front.ToScreen(again, p.x, p.y), "board, fresh run"));
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

}  // namespace
