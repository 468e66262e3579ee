// The Direction window's Info and Attributes panels as a user works them: the program
// started on the parade choreography, the panels opened with Ctrl+R and Ctrl+I. In the Attributes panel the
// item type list chooses Light and the item list the Fill light; at frame 10 (the keypad's
// + key) the Set button's colour chooser gives the light orange, typed into its Red, Green
// and Blue boxes, and the swatch shows it; the Intensity is typed; a second chooser is
// cancelled and changes nothing. In the Info panel the current path is renamed by typing,
// once to a free name and once to a taken one ("Duplicate Path Name", a 0 appended).
// Ctrl+S saves the scene (equal to a golden file), and a fresh run on it shows the light's
// colour and the path's new name again. There, with the walker's body made a ring of four
// points, the Figure bar's Curved button draws the walker's pieces as curves bulging out of
// the ring and its Vector button as the straight lines between the points.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "choreography/journeys/top_view.h"
#include "resources/direction_ids.h"
#include "resources/direction_panel_ids.h"
#include "testing/journey/dialog_steps.h"
#include "testing/journey/journey.h"

namespace {

using journey::Point;

constexpr journey::Rgb kCyan{0, 255, 255};  // the figures' lines

const char* const kParade[] = {"parade.cho",          "walker/walker.fig", "walker/body.seg",
                               "walker/arm.seg",      "walker/action/walk.act", "robot/robot.fig",
                               "robot/hull.seg",      "robot/mast.seg",   "robot/action/march.act"};

// The colour chooser's Red, Green and Blue boxes.
constexpr int kChooserRed = 706, kChooserGreen = 707, kChooserBlue = 708;

journey::Options PanelsPlaced() {
    journey::Options options;
    // The Attributes panel left of the Info panel, both at the top right of the screen,
    // closed until the keys open them.
    options.settings = "[STATE]\r\nToolPanel=0 884 72\r\nInfoPanel=0 880 40\r\nAttributesPanel=0 650 40\r\n";
    return options;
}

// Ctrl+R and Ctrl+I open the Attributes and the Info panel.
void OpenPanels(journey::Session& session, journey::Window* attributes, journey::Window* info) {
    session.Key("ctrl+r");
    *attributes = session.WaitForWindow("WndClass", "Attributes");
    session.Key("ctrl+i");
    *info = session.WaitForWindow("WndClass", "Info");
    session.Sync();
}

// Chooses item `index` of a drop-down list of `count` items by the mouse.
void ChooseFromList(journey::Session& session, const journey::Window& combo, int index, int count) {
    session.Click(combo.client.Center());
    const journey::Window dropped = session.WaitForWindow("ComboLBox");
    const int itemHeight = dropped.client.Height() / count;
    session.Click(dropped.ClientPoint(dropped.client.Width() / 2, index * itemHeight + itemHeight / 2));
    session.Sync();
}

// Replaces a field's text by typing, then Return hands it to the program.
void TypeInto(journey::Session& session, const journey::Window& field, const std::string& text) {
    session.Click(field.client.Center());
    session.Key("End shift+Home BackSpace");
    session.Type(text);
    session.Key("Return");
    session.Sync();
}

TEST(DirectionPanelsJourney, ALightsColourChosenAndAPathRenamedInThePanels) {
    journey::Session session(PanelsPlaced());
    for (const char* f : kParade) session.CopyToWork(std::string(KX_TEST_DATA) + "/parade/" + f, f);
    session.StartProgram({"C:\\work\\parade.cho"});
    const journey::Window direction = session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] parade");
    journey::Window attributes, info;
    OpenPanels(session, &attributes, &info);

    // Light, then the second light, Fill, from the two lists.
    ChooseFromList(session, session.Control(attributes, IDC_DIR_ITEM_TYPE), 2, 6);
    EXPECT_EQ("Light", session.Text(session.Control(attributes, IDC_DIR_ITEM_TYPE)));
    ChooseFromList(session, session.Control(attributes, IDC_DIR_ITEM), 1, 3);
    EXPECT_EQ("Fill", session.Text(session.Control(attributes, IDC_DIR_ITEM)));
    attributes = session.Refresh(attributes);
    const journey::Window name = session.Control(attributes, IDC_DIR_LIGHT_NAME);
    ASSERT_TRUE(name.visible);
    EXPECT_EQ("Fill", session.Text(name));

    // Frame 10: the window takes the keypad's + nine times.
    session.Click(direction.ClientPoint(direction.client.Width() / 3, 40));
    for (int i = 0; i < 9; ++i) session.Key("KP_Add");
    session.Sync();

    // Set: the colour chooser, orange typed into its boxes.
    session.Click(session.Control(attributes, IDC_DIR_LIGHT_SET_COLOR).client.Center());
    journey::Window chooser = session.WaitForDialog("Color");
    const int boxes[3] = {kChooserRed, kChooserGreen, kChooserBlue};
    const char* const orange[3] = {"255", "128", "0"};
    for (int k = 0; k < 3; ++k) {
        session.Click(session.Control(chooser, boxes[k]).client.Center());
        session.Key("End shift+Home BackSpace");
        session.Type(orange[k]);
        session.Sync();
    }
    session.ClickButton(chooser, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(chooser, 5000));
    EXPECT_EQ("255.00", session.Text(session.Control(attributes, IDC_DIR_LIGHT_RED)));
    EXPECT_EQ("128.00", session.Text(session.Control(attributes, IDC_DIR_LIGHT_GREEN)));
    EXPECT_EQ("0.00", session.Text(session.Control(attributes, IDC_DIR_LIGHT_BLUE)));
    const journey::Window swatch = session.Control(attributes, IDC_DIR_LIGHT_SWATCH);
    journey::Image shot = session.SettledScreenshot("orange");
    EXPECT_EQ((journey::Rgb{255, 128, 0}), shot.At(swatch.client.Center())) << shot.Describe(swatch.client.Center());

    // The Intensity typed.
    TypeInto(session, session.Control(attributes, IDC_DIR_LIGHT_INTENSITY), "400");
    EXPECT_EQ("400.0", session.Text(session.Control(attributes, IDC_DIR_LIGHT_INTENSITY)));

    // At frame 11 a chooser is cancelled: no key there, the colour stays.
    session.Click(direction.ClientPoint(direction.client.Width() / 3, 40));
    session.Key("KP_Add");
    session.Click(session.Control(attributes, IDC_DIR_LIGHT_SET_COLOR).client.Center());
    chooser = session.WaitForDialog("Color");
    session.Click(session.Control(chooser, kChooserRed).client.Center());
    session.Key("End shift+Home BackSpace");
    session.Type("1");
    session.ClickButton(chooser, "Cancel");
    EXPECT_TRUE(session.WaitForWindowGone(chooser, 5000));
    shot = session.SettledScreenshot("cancelled");
    EXPECT_EQ((journey::Rgb{255, 128, 0}), shot.At(swatch.client.Center()));

    // The current path (the walker's) renamed in the Info panel; then to the robot's
    // path's name, which is taken: the program says so and appends a 0.
    const journey::Window pathName = session.Control(info, IDC_DIR_PATH_NAME);
    EXPECT_EQ("walkpath", session.Text(pathName));
    TypeInto(session, pathName, "stroll");
    EXPECT_EQ("stroll", session.Text(pathName));
    // (Clicked away from the first click's spot: two clicks there would make a double click.)
    session.Click(Point{pathName.client.left + 8, pathName.client.Center().y});
    session.Key("End shift+Home BackSpace");
    session.Type("robotpath");
    session.Key("Return");
    EXPECT_TRUE(journey::AnswerMessage(session, "Duplicate Path Name", "OK"));
    EXPECT_EQ("robotpath0", session.Text(pathName));

    // Saved with Ctrl+S over the file it came from.
    session.Click(direction.ClientPoint(direction.client.Width() / 3, 40));
    session.Key("ctrl+s");
    session.Sync();
    EXPECT_TRUE(journey::WaitUntil(
        [&] { return ReadFileBytes(session.WorkFile("parade.cho")).find("robotpath0") != std::string::npos; },
        10000));
    EXPECT_EQ(ReadFileBytes(session.WorkFile("parade.cho")),
              ReadFileBytes(std::string(KX_TEST_DATA) + "/parade/golden/light_colour.cho"));
    session.ChooseMenuByKeys({"File", "Exit"});
    ASSERT_TRUE(session.WaitForProgramExit());

    // A fresh run: the path keeps its name, the Fill light its colour at frame 11. (The
    // panels are placed closed again, so the run opens them as a user would.) The walker's
    // body is a ring now.
    session.WriteSettings(PanelsPlaced().settings);
    session.CopyToWork(std::string(KX_TEST_DATA) + "/parade/walker/ring.seg", "walker/body.seg");
    session.StartProgram({"C:\\work\\parade.cho"});
    const TopView top = Top(session, "DIRECTION: [Top] parade");
    OpenPanels(session, &attributes, &info);
    EXPECT_EQ("robotpath0", session.Text(session.Control(info, IDC_DIR_PATH_NAME)));
    ChooseFromList(session, session.Control(attributes, IDC_DIR_ITEM_TYPE), 2, 6);
    ChooseFromList(session, session.Control(attributes, IDC_DIR_ITEM), 1, 3);
    EXPECT_EQ("400.0", session.Text(session.Control(attributes, IDC_DIR_LIGHT_INTENSITY)));
    shot = session.SettledScreenshot("reopened");
    const journey::Window swatchAgain = session.Control(attributes, IDC_DIR_LIGHT_SWATCH);
    EXPECT_EQ((journey::Rgb{255, 128, 0}), shot.At(swatchAgain.client.Center()));

    // The walker chosen in the lists; his ring's piece from (-200, 0, 0) to (0, 0, -200)
    // about his place at frame 11: the chord's middle lies 141 units out along the diagonal,
    // the curve bulges farther out on it.
    ChooseFromList(session, session.Control(attributes, IDC_DIR_ITEM_TYPE), 4, 6);
    ChooseFromList(session, session.Control(attributes, IDC_DIR_ITEM), 0, 2);
    EXPECT_EQ("walker.fig", session.Text(session.Control(attributes, IDC_DIR_ITEM)));
    attributes = session.Refresh(attributes);
    const float x11 = -400.0f + 800.0f * 10.0f / 29.0f;
    const Point chord = top.At(x11 - 100, -100);
    // Cyan on the diagonal beyond the chord, where only the curve passes.
    auto bulge = [&](const journey::Image& image) {
        int n = 0;
        for (float r = 165; r <= 240; r += 2) n += CountNear(image, top.At(x11 - r / std::sqrt(2.0f), -r / std::sqrt(2.0f)), 0, kCyan);
        return n;
    };
    const struct {
        const char* name;
        int button;
        bool curves;
    } kModes[] = {{"curved", IDC_DIRECTION_DRAW_CURVED, true}, {"vector", IDC_DIRECTION_DRAW_VECTOR, false},
                  {"curved_again", IDC_DIRECTION_DRAW_CURVED, true}};
    for (const auto& m : kModes) {
        session.Click(session.Control(attributes, m.button).client.Center());
        shot = session.SettledScreenshot(m.name);
        if (m.curves) {
            EXPECT_EQ(CountNear(shot, chord, 1, kCyan), 0) << m.name << shot.Describe(chord, 4);
            EXPECT_GT(bulge(shot), 0) << m.name;
        } else {
            EXPECT_GT(CountNear(shot, chord, 1, kCyan), 0) << m.name << shot.Describe(chord, 4);
            EXPECT_EQ(bulge(shot), 0) << m.name;
        }
    }
    // The scene changed: its question on leaving is answered No.
    session.Click(top.window.ClientPoint(top.window.client.Width() / 3, 40));
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(journey::AnswerMessage(session, "", "&No"));
    EXPECT_TRUE(session.WaitForProgramExit());
}

}  // namespace
