// Journey through the board plug-in: a dome of four patches opened from the File menu, the
// board chosen in Global Preferences > Graphics Assistance, and the Sculpture view drawn by
// the board shaded; the Preview tool's quick render drawn by the board too (the board's
// picture, not the program's own shaded preview); the view turned with the Turn tool and
// moved with the Move tool by the mouse (the board drawing again the patches it keeps),
// each screenshot showing the shaded patches where the test's own projection of the model
// puts them; the board, made the default, drawing the view again in a fresh run; and in a
// third run the Direction window's Preview tool showing the stage scene's dome as the board
// draws it, where its lines were, unlike the program's own preview of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "modelling/journeys/dome_points.h"
#include "testing/journey/graphics_assist_steps.h"
#include "testing/journey/journey.h"
#include "testing/journey/program_exit.h"
#include "testing/journey/shaded_checks.h"

namespace {

using journey::BlackAt;
using journey::Point;
using journey::ShadedAt;
using P3 = journey::P3;

constexpr journey::Rgb kCyan{0, 255, 255};  // a figure's lines in the Direction window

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

    // Q and a click: the Preview tool's quick render by the program's own shaded preview.
    session.Key("q");
    session.Click(frontPixel(30, 30));
    const journey::Image ownPreview = session.SettledScreenshot("own_preview");
    for (const P3& p : journey::DomeInsidePoints())
        EXPECT_TRUE(ShadedAt(ownPreview, frontPixel(p.x, p.y), "own preview"));
    session.Key("Escape");

    // The board draws the patches shaded, and nothing around them.
    journey::ChooseGraphicsAssistance(session, "boardassist",
                                      {journey::kGraphicsAssistUseBox, journey::kGraphicsAssistPatchesBox}, true);
    const journey::Image board = session.SettledScreenshot("board_front");
    for (const P3& p : journey::DomeInsidePoints()) EXPECT_TRUE(ShadedAt(board, frontPixel(p.x, p.y), "board, front"));
    for (const Point out : {frontPixel(-3, 30), frontPixel(63, 30), frontPixel(30, -3)})
        EXPECT_TRUE(BlackAt(board, out, "board, outside the dome"));

    // The Preview tool's quick render with the board chosen: the board draws the dome's
    // patches, so the view shows the board's picture of them (as the Edit tool's view
    // showed it), not the program's shaded preview, whose shading differs.
    session.Key("q");
    session.Click(frontPixel(30, 30));
    const journey::Image boardPreview = session.SettledScreenshot("board_preview");
    int unlikeOwn = 0;
    for (const P3& p : journey::DomeInsidePoints()) {
        const Point at = frontPixel(p.x, p.y);
        EXPECT_TRUE(ShadedAt(boardPreview, at, "board preview"));
        EXPECT_TRUE(board.At(at) == boardPreview.At(at))
            << at.x << ", " << at.y << ": " << journey::ToString(board.At(at)) << " in the Edit tool, "
            << journey::ToString(boardPreview.At(at)) << " previewed";
        unlikeOwn += ownPreview.At(at) != boardPreview.At(at);
    }
    EXPECT_GT(unlikeOwn, 0) << "the board's picture is the program's own";
    for (const Point out : {frontPixel(-3, 30), frontPixel(63, 30), frontPixel(30, -3)})
        EXPECT_TRUE(BlackAt(boardPreview, out, "board preview, outside the dome"));
    session.Key("Escape");

    // T, then a drag 30 pixels down: the bird's eye view turned about the mean depth of the
    // points it shows; the board draws the patches it keeps, turned.
    session.Key("t");
    const Point from = frontPixel(30, 30);
    session.Drag(from, Point{from.x, from.y + 30});
    const journey::Image turned = session.SettledScreenshot("board_turned");
    const journey::TurnedFrontView turnedView(front, std::vector<P3>(std::begin(journey::kDomeLattice), std::end(journey::kDomeLattice)), 30);
    ASSERT_TRUE(turnedView.Valid());
    auto turnedPixel = [&](const P3& p) { return turnedView.ToScreen(sculpt, p); };
    // Black where the front view showed an edge that the turn moved out of the way.
    const journey::Rect box = journey::CheckTurnedDome(turned, front, turnedView, sculpt, "board, turned");
    const int left = box.left, midY = (box.top + box.bottom) / 2;

    // M, then a drag 40 pixels to the right: the turned dome moves with the mouse (the Move
    // tool starts from the whole units of the pan, so within a few pixels), drawn as it was.
    session.Key("m");
    const Point middle = turnedPixel(journey::kDomeMiddle);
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
    for (const P3& p : journey::DomeInsidePoints())
        EXPECT_TRUE(ShadedAt(reopened, front.ToScreen(again, p.x, p.y), "board, fresh run"));
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());

    // The stage scene (its dome figure walking a path under a sphere) in the Direction
    // window: the Preview tool's quick render draws the posed scene by the program's own
    // preview while the plug-in is not used, and by the board when it is.
    for (const char* f : {"stage.cho", "stage.fig", "stage.att", "dome.seg", "checker.tga"})
        session.CopyToWork(std::string(KX_TEST_DATA) + "/../../../render/tests/data/stage/" + f,
                           std::string("stage/") + f);
    session.StartProgram({"C:\\work\\stage\\stage.cho"});
    const journey::Window scene = session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] stage");
    // Around the middle of the Top view, where the dome stands on its path.
    const Point near = scene.ClientPoint(scene.client.Width() / 2 - 100, scene.client.Height() / 2 - 100);
    const Point far = scene.ClientPoint(scene.client.Width() / 2 + 100, scene.client.Height() / 2 + 100);
    const journey::Image sceneLines = session.SettledScreenshot("stage_lines");
    std::vector<Point> domeLines;
    for (int y = near.y; y <= far.y; ++y)
        for (int x = near.x; x <= far.x; ++x)
            if (sceneLines.At(x, y) == kCyan) domeLines.push_back(Point{x, y});
    ASSERT_GT(domeLines.size(), 20u) << "the dome's lines around the middle of the Top view";
    auto preview = [&](const char* name) {
        session.Key("q");
        session.Click(scene.ClientPoint(scene.client.Width() / 2, scene.client.Height() / 2));
        const journey::Image shot = session.SettledScreenshot(name);
        session.Key("Escape");
        return shot;
    };
    // Picking the board again in the list (the list passes "None" on the way) leaves the
    // plug-in unused until its boxes are checked once more.
    journey::ChooseGraphicsAssistance(session, "boardassist", {});
    const journey::Image ownScene = preview("stage_own_preview");
    journey::ChooseGraphicsAssistance(session, "boardassist",
                                      {journey::kGraphicsAssistUseBox, journey::kGraphicsAssistPatchesBox});
    const journey::Image boardScene = preview("stage_board_preview");
    // Both draw the dome shaded where its lines were, and no line; the board's picture is
    // its own, shaded by its light, not the program's.
    // (The lines run along the dome's edges: its shading may stop a pixel short of them.)
    auto shadedNear = [](const journey::Image& shot, Point p) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const journey::Rgb c = shot.At(p.x + dx, p.y + dy);
                if (c != journey::kBlack && c != kCyan) return true;
            }
        return false;
    };
    std::size_t ownDome = 0, boardDome = 0, unlike = 0;
    for (const Point& p : domeLines) {
        ownDome += shadedNear(ownScene, p);
        boardDome += shadedNear(boardScene, p);
        unlike += ownScene.At(p) != boardScene.At(p);
    }
    EXPECT_GE(ownDome * 10, domeLines.size() * 9) << ownDome << " of " << domeLines.size();
    EXPECT_GE(boardDome * 10, domeLines.size() * 9) << boardDome << " of " << domeLines.size();
    EXPECT_GE(unlike * 2, domeLines.size()) << unlike << " of " << domeLines.size();
    journey::ExitWithoutSaving(session);
}

}  // namespace
