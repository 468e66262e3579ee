// Journey through the OpenGL plug-in: a segment opened from the File menu, the plug-in
// chosen in Global Preferences > Graphics Assistance, and the Sculpture view on the screen
// drawn by OpenGL (the patch filled and lit, which the program's own drawing never does);
// "None" chosen again, and the view shows the program's own outline and point boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/journey/graphics_assist_steps.h"
#include "testing/journey/journey.h"

namespace {

using journey::Point;

using journey::ChooseGraphicsAssistance;
constexpr int kUseBox = journey::kGraphicsAssistUseBox;
constexpr int kPatchesBox = journey::kGraphicsAssistPatchesBox;

// A lit grey: the three channels alike and well above black.
::testing::AssertionResult LitGrey(const journey::Image& shot, Point p) {
    const journey::Rgb c = shot.At(p);
    const int low = std::min({c.r, c.g, c.b}), high = std::max({c.r, c.g, c.b});
    if (low > 40 && high - low <= 4) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no lit grey at " << p.x << "," << p.y << ":\n" << shot.Describe(p);
}

TEST(OpenGlJourney, SculptureViewDrawnThroughOpenGlThenByTheProgramAgain) {
    journey::Session session;
    // One square patch from (0, 0) to (10, 10), spanned by four splines.
    session.CopyToWork(std::string(KX_TEST_DATA) + "/one_patch.seg", "one_patch.seg");
    session.StartProgram();
    const journey::Window sculpt = journey::OpenSegmentByKeys(session, "one_patch.seg");
    const journey::ViewProjection view = journey::ViewProjection::Fitted(sculpt, 0, 0, 10, 10);
    auto screen = [&](float x, float y) { return view.ToScreen(sculpt, x, y); };
    const float step = 3.0f / view.scale;  // three pixels in model units
    const std::vector<Point> corners = {screen(0, 0), screen(10, 0), screen(0, 10), screen(10, 10)};
    const std::vector<Point> inside = {screen(5, 5), screen(2, 8), screen(8, 2), screen(step, 5), screen(10 - step, 5),
                                       screen(5, step), screen(5, 10 - step)};
    const std::vector<Point> outside = {screen(-step, 5), screen(10 + step, 5), screen(5, -step), screen(5, 10 + step),
                                        screen(-2, 5), screen(12, 5)};

    // The program's own drawing: the four splines as white lines, the points as red boxes,
    // nothing inside the patch.
    const journey::Image own = session.SettledScreenshot("own_drawing");
    for (const Point& c : corners) EXPECT_TRUE(journey::BoxNear(own, c, journey::kRed)) << "own drawing";
    EXPECT_EQ(journey::kWhite, own.At(screen(5, 10))) << own.Describe(screen(5, 10));
    EXPECT_EQ(journey::kBlack, own.At(screen(5, 5))) << own.Describe(screen(5, 5));

    // OpenGL draws the patch: filled and lit evenly (a flat patch under a directional
    // light), its edges where the view puts them, black around it, no point boxes.
    ChooseGraphicsAssistance(session, "opengl", {kUseBox, kPatchesBox});
    const journey::Image gl = session.SettledScreenshot("opengl");
    for (const Point& p : inside) {
        EXPECT_TRUE(LitGrey(gl, p));
        EXPECT_EQ(gl.At(screen(5, 5)), gl.At(p)) << gl.Describe(p);
    }
    for (const Point& p : outside) EXPECT_EQ(journey::kBlack, gl.At(p)) << gl.Describe(p);
    for (const Point& c : corners) EXPECT_FALSE(gl.HasBoxNear(c, journey::kRed, 1, 1)) << c.x << "," << c.y;

    // "None": the program draws the view itself again, as before.
    ChooseGraphicsAssistance(session, "None", {});
    const journey::Image back = session.SettledScreenshot("none_again");
    for (const Point& c : corners) EXPECT_TRUE(journey::BoxNear(back, c, journey::kRed)) << "after None";
    EXPECT_EQ(journey::kWhite, back.At(screen(5, 10))) << back.Describe(screen(5, 10));
    for (const Point& p : inside) EXPECT_EQ(journey::kBlack, back.At(p)) << back.Describe(p);
}

}  // namespace
