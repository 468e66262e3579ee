// Journeys through the Sculpture view's guides, templates and plug-ins: a guide marker
// dragged out of the ruler lands where the mouse let go; the Graphics Assistance dialog
// offers the two plug-ins that lie beside the program; a template picture chosen in
// Template List shows behind the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/journey/journey.h"

namespace {

constexpr int kRuler = 5;  // the ruler strips along the view's top and left edges

TEST(ViewsJourney, GuideMarkerDraggedFromTheRulerAndThePlugInsOffered) {
    journey::Session session;
    session.StartProgram();
    session.ChooseMenuByMouse({"File", "New Segment"});
    const journey::Window view = session.WaitForWindow("MdiSculptClass");

    // Pressed in the top ruler at column 60, let go at column 140: one vertical guide, an
    // XOR line over the black view at column 140 and none at 60.
    session.Drag(view.ClientPoint(60, 2), view.ClientPoint(140, 2));
    const journey::Image shot = session.SettledScreenshot("marker");
    const int midRow = (view.client.bottom - view.client.top) / 2;
    const journey::Point line = view.ClientPoint(140, midRow);
    EXPECT_EQ(journey::kWhite, shot.At(line)) << shot.Describe(line);
    const journey::Point before = view.ClientPoint(60, midRow);
    EXPECT_NE(journey::kWhite, shot.At(before)) << shot.Describe(before);
    // The ruler itself is drawn in the button face colour beside the tick.
    const journey::Point ruler = view.ClientPoint(300, 1);
    EXPECT_NE(journey::kBlack, shot.At(ruler)) << shot.Describe(ruler);
    EXPECT_LT(ruler.y, view.client.top + kRuler);

    // Global Preferences, then Graphics Assistance: after "None" the list holds the two
    // plug-ins of the program's folder.
    session.Key("ctrl+g");
    const journey::Window global = session.WaitForDialog("Global Preferences");
    session.ClickButton(global, "&Graphics Assistance...");
    const journey::Window assist = session.WaitForDialog("Graphics Assistance");
    const journey::Window drivers = session.Control(assist, 11296);
    ASSERT_TRUE(drivers.Valid());
    session.Click(journey::Point{drivers.rect.left + 10, drivers.rect.top + (drivers.rect.bottom - drivers.rect.top) / 2});
    session.Key("Escape");
    std::vector<std::string> offered;
    for (int i = 0; i < 3; ++i) {
        offered.push_back(session.Text(drivers));
        session.Key("Down");
        session.Sync();
    }
    EXPECT_EQ((std::vector<std::string>{"None", "boardassist", "opengl"}), offered);
    session.SettledScreenshot("graphics_assistance");
    session.ClickButton(assist, "Cancel");
    EXPECT_TRUE(session.WaitForWindowGone(assist, 5000));
    session.ClickButton(global, "Cancel");
    EXPECT_TRUE(session.WaitForWindowGone(global, 5000));
}

TEST(ViewsJourney, TemplatePictureChosenInTemplateListShowsBehindTheView) {
    journey::Session session;
    session.CopyToWork(std::string(KX_TEST_DATA) + "/red_green.tga", "red_green.tga");
    // One square patch from (0, 0) to (10, 10), spanned by four splines.
    session.CopyToWork(std::string(KX_TEST_DATA) + "/one_patch.seg", "one_patch.seg");
    session.StartProgram();
    const journey::Window sculpt = journey::OpenSegmentByKeys(session, "one_patch.seg");
    const journey::ViewProjection view = journey::ViewProjection::Fitted(sculpt, 0, 0, 10, 10);
    auto screen = [&](float x, float y) { return view.ToScreen(sculpt, x, y); };

    // Windows > Template List..., Browse to the picture, Close: the 8 x 4 picture, red on
    // the left and green on the right, lies behind the front view, centred on the model's
    // origin, each of its pixels `scale` window pixels wide.
    EXPECT_TRUE(journey::ChooseTemplateByMenu(session, "red_green.tga"));
    const journey::Image shot = session.SettledScreenshot("template");
    const journey::Point origin = screen(0, 0);
    const int quarter = static_cast<int>(8 * view.scale) / 4;
    const journey::Point red{origin.x - quarter, origin.y - quarter / 2};
    const journey::Point green{origin.x + quarter, origin.y - quarter / 2};
    EXPECT_EQ(journey::kRed, shot.At(red)) << shot.Describe(red);
    EXPECT_EQ(journey::kGreen, shot.At(green)) << shot.Describe(green);
    const journey::Point beside{origin.x - 2 * quarter - 4, origin.y};
    EXPECT_EQ(journey::kBlack, shot.At(beside)) << shot.Describe(beside);
}

}  // namespace
