// The Character window as a user meets it: a figure opened from the File menu shows its
// segments with their pivot crosses and the current segment in red where the fitted front
// view puts them; a segment chosen by clicking its pivot, turned by a drag of the Rotate
// tool, scaled by a value typed into the Info panel, a segment added from a file through
// the Add Segment dialog's Browse button; the figure saved and opened again in a fresh run,
// drawn as it was left; its window kept in a choreography and opened again with it. The
// Material window's preview in a Character view follows the colour typed; a template
// sequence behind a Skeletal view follows the frame. A segment named "sphere.prm" is drawn
// as a sphere; the COG tool's click in a Sculpture window moves its segment's origin, drawn
// so in the figure and saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "modelling/win32/sculpt_ids.h"
#include "resources/character_ids.h"
#include "resources/material_ids.h"
#include "testing/journey/dialog_steps.h"
#include "testing/journey/journey.h"
#include "testing/journey/program_exit.h"

namespace {

using journey::ReadFileBytes;

using journey::Point;

// The pens of the figure windows: segments cyan, the current one red, its subtree magenta,
// pivot crosses white.
constexpr journey::Rgb kCyan{0, 255, 255};
constexpr journey::Rgb kMagenta{255, 0, 255};

// Three ghosts (boxes from -10 to 10 about their pivots): the body at the origin, the arm
// 100 to its left, the leg 150 below; the figure is tall and narrow, so the fitted view
// leaves the panels at the screen's right edge clear of it.
const char kWalkerFigure[] =
    "FIGU 6 0 1 0 0 0\n0\nNOMARKERS\nNOROTOSCOPES\n"
    "ghost0\n2\n0 0 0\n1 1 1\n0 0 0\n0 0 0\n0 360 0 180 0 0\n0 1\n"
    "ghost1\n2\n-100 0 0\n1 1 1\n0 0 0\n0 0 0\n0 360 0 180 0 0\n1 0\n"
    "ghost2\n2\n0 -150 0\n1 1 1\n0 0 0\n0 0 0\n0 360 0 180 0 0\n0 0\n";

// A segment of one straight spline from (-20, 0, 0) to (20, 0, 0).
const char kHandSegment[] =
    "SCUL 4 0 1 0 0 0\n0\n-20 0 0 20 0 0\n0 0 0\nNOMARKERS\nNOROTOSCOPES\n"
    "1\n2\n1 0 1\n-20 0 0\n0\n0\n0 0 2\n20 0 0\n0\n0\n";

// One segment record of a figure file as written: its name, draw mode, offset, scale, the
// angles (roll, longitude, latitude), the COG angles, the limits, and whether a sibling
// and children follow.
struct SegmentRecord {
    std::string name;
    float offset[3] = {}, scale[3] = {}, angles[3] = {};
    int sibling = 0, child = 0;
};

// Reads the segment records of a figure file here, from its text: after the header, the
// number line and the empty marker and template blocks, eight lines a segment.
std::vector<SegmentRecord> ReadFigureRecords(const std::string& path, std::string* error) {
    const std::vector<std::string> lines = journey::ReadFileLines(path);
    std::vector<SegmentRecord> records;
    if (lines.size() < 4 || lines[0].rfind("FIGU 6 ", 0) != 0 || lines[2] != "NOMARKERS" ||
        lines[3] != "NOROTOSCOPES") {
        *error = "not a figure file without guides: " + path;
        return records;
    }
    for (size_t at = 4; at + 8 <= lines.size(); at += 8) {
        SegmentRecord r;
        r.name = lines[at];
        std::sscanf(lines[at + 2].c_str(), "%f %f %f", &r.offset[0], &r.offset[1], &r.offset[2]);
        std::sscanf(lines[at + 3].c_str(), "%f %f %f", &r.scale[0], &r.scale[1], &r.scale[2]);
        std::sscanf(lines[at + 4].c_str(), "%f %f %f", &r.angles[0], &r.angles[1], &r.angles[2]);
        std::sscanf(lines[at + 7].c_str(), "%d %d", &r.sibling, &r.child);
        records.push_back(r);
    }
    return records;
}

// The window states at the end of a choreography file: from the first
// state of a Character window (kind 4) on.
std::string CharacterWindowStates(const std::string& choreography) {
    // The Direction window's state (kind 3) may come first; the Character window's is kind 4.
    const size_t at = choreography.find("\n4\n0 ");
    return at == std::string::npos ? std::string() : choreography.substr(at);
}

// True when a pixel of the colour lies within `slack` pixels of p (lines are drawn with
// the view's own rounding, which may differ from the test's by a pixel).
::testing::AssertionResult ColourNear(const journey::Image& shot, Point p, journey::Rgb colour, int slack = 1) {
    for (int dy = -slack; dy <= slack; ++dy)
        for (int dx = -slack; dx <= slack; ++dx)
            if (shot.At(p.x + dx, p.y + dy) == colour) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no " << journey::ToString(colour) << " near " << p.x << "," << p.y
                                         << ":\n" << shot.Describe(p);
}

// The white cross the view draws on a pivot: two pixels out on each side.
::testing::AssertionResult PivotCrossNear(const journey::Image& shot, Point p) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const Point c{p.x + dx, p.y + dy};
            if (shot.At(c) == journey::kWhite && shot.At(c.x - 2, c.y) == journey::kWhite &&
                shot.At(c.x + 2, c.y) == journey::kWhite && shot.At(c.x, c.y - 2) == journey::kWhite &&
                shot.At(c.x, c.y + 2) == journey::kWhite)
                return ::testing::AssertionSuccess();
        }
    return ::testing::AssertionFailure() << "no pivot cross near " << p.x << "," << p.y << ":\n" << shot.Describe(p);
}

// Opens C:\work\<name>\<name>.fig from the File menu and answers its Character window once
// the screen has settled.
journey::Window OpenFigure(journey::Session& session, const std::string& name) {
    session.ChooseMenuByMouse({"File", "Open Figure..."});
    session.AnswerFileDialog("Open Figure", "C:\\work\\" + name + "\\" + name + ".fig");
    const journey::Window w = session.WaitForWindow("MdiCharactClass", "CHARACTER: [Front] " + name);
    session.SettledScreenshot();
    return session.Refresh(w);
}

// The front view fitted to a box, as the window fits a figure it opens.
journey::ViewProjection FittedView(const journey::Window& w, float minX, float minY, float maxX, float maxY) {
    journey::ViewProjection view = journey::ViewProjection::ForClient(w.client.Width(), w.client.Height(), true);
    view.FitBox(minX, minY, maxX, maxY);
    return view;
}

// Clicks into a text box, replaces its text and leaves it with Return.
void ReplaceText(journey::Session& session, const journey::Window& box, const std::string& text) {
    session.Click(Point{box.rect.left + 4, (box.rect.top + box.rect.bottom) / 2});
    session.Key("End shift+Home BackSpace");
    session.Type(text);
    session.Key("Return");
}

// The file dialog the Add Segment dialog opens: the dialog of that caption with a file
// name box.
journey::Window WaitForFileDialog(journey::Session& session, const std::string& caption) {
    journey::Window found;
    journey::WaitUntil(
        [&] {
            for (const journey::Window& w : session.Windows())
                if (w.className == "#32770" && w.text.find(caption) != std::string::npos &&
                    session.Control(w, 1152).Valid()) {
                    found = w;
                    return true;
                }
            return false;
        },
        10000, 100);
    return found;
}

TEST(CharacterJourney, AFigureIsPickedTurnedScaledGivenASegmentFromAFileSavedAndReopened) {
    journey::Options options;
    options.files["walker/walker.fig"] = kWalkerFigure;
    options.files["walker/hand.seg"] = kHandSegment;
    journey::Session session(options);
    session.StartProgram();

    const journey::Window w = OpenFigure(session, "walker");
    // Fitted to every pivot and box corner: x from -110 to 10, y from -160 to 10.
    const journey::ViewProjection view = FittedView(w, -110, -160, 10, 10);
    auto at = [&](float x, float y) { return view.ToScreen(w, x, y); };
    // The body, the root, is current: red, the arm and the leg below it magenta, with
    // their pivot crosses.
    const journey::Image opened = session.SettledScreenshot("opened");
    EXPECT_TRUE(ColourNear(opened, at(-10, 5), journey::kRed)) << "body's left side";
    EXPECT_TRUE(ColourNear(opened, at(10, 5), journey::kRed)) << "body's right side";
    EXPECT_TRUE(ColourNear(opened, at(-110, 5), kMagenta)) << "arm's left side";
    EXPECT_TRUE(ColourNear(opened, at(10, -145), kMagenta)) << "leg's right side";
    EXPECT_TRUE(PivotCrossNear(opened, at(-100, 0))) << "arm's pivot";
    EXPECT_TRUE(PivotCrossNear(opened, at(0, -150))) << "leg's pivot";

    // A click near the arm's pivot makes it current: red; the body and the leg (not below
    // the arm) go back to cyan, the body shows its pivot cross.
    session.Click(at(-98, 2));
    const journey::Image picked = session.SettledScreenshot("arm_picked");
    EXPECT_TRUE(ColourNear(picked, at(-110, 5), journey::kRed)) << "arm's left side";
    EXPECT_TRUE(ColourNear(picked, at(-10, 5), kCyan)) << "body's left side";
    EXPECT_TRUE(ColourNear(picked, at(10, -145), kCyan)) << "leg's right side";
    EXPECT_TRUE(PivotCrossNear(picked, at(0, 0))) << "body's pivot";
    EXPECT_TRUE(PivotCrossNear(picked, at(0, -150))) << "leg's pivot";

    // R, then a drag 40 pixels up: half a degree a pixel raises the latitude by 20, a turn
    // about x. Seen from the front the box's top and bottom edges go from +-10 to
    // +-(10 cos 20 + 10 sin 20) and +-(10 cos 20 - 10 sin 20); its sides stay at x -110, -90.
    session.Key("r");
    const Point pivot = at(-100, 0);
    session.Drag(pivot, Point{pivot.x, pivot.y - 40}, 1, 10);
    const float rad = 20 * 3.14159265f / 180;
    const float outer = 10 * (std::cos(rad) + std::sin(rad)), inner = 10 * (std::cos(rad) - std::sin(rad));
    const journey::Image turned = session.SettledScreenshot("arm_turned");
    EXPECT_TRUE(ColourNear(turned, at(-95, outer), journey::kRed)) << "outer top edge";
    EXPECT_TRUE(ColourNear(turned, at(-95, inner), journey::kRed)) << "inner top edge";
    EXPECT_TRUE(ColourNear(turned, at(-95, -outer), journey::kRed)) << "outer bottom edge";
    EXPECT_FALSE(ColourNear(turned, at(-95, 10), journey::kRed, 0)) << "the top edge is no longer at 10";
    EXPECT_TRUE(ColourNear(turned, at(-110, 2), journey::kRed)) << "left side";

    // 150 typed into the Info panel's X scale: the arm's box reaches from -115 to -85.
    session.Key("ctrl+i");
    const journey::Window info = session.WaitForWindow("WndClass", "Info");
    const journey::Window scaleX = session.Control(info, 10543);
    ASSERT_TRUE(scaleX.Valid());
    ReplaceText(session, scaleX, "150");
    session.Sync();
    EXPECT_EQ("150.00", session.Text(scaleX));
    const journey::Image scaled = session.SettledScreenshot("arm_scaled");
    EXPECT_TRUE(ColourNear(scaled, at(-115, 2), journey::kRed)) << "left side after the scale";
    EXPECT_TRUE(ColourNear(scaled, at(-85, 2), journey::kRed)) << "right side after the scale";
    EXPECT_FALSE(ColourNear(scaled, at(-110, 2), journey::kRed, 0)) << "the left side is no longer at -110";

    // The leg picked by a click, then A: the Add Segment dialog; Browse... asks for a file,
    // and the segment it names hangs under the leg, 100 to its left, current.
    session.Click(at(1, -151));
    session.Key("a");
    const journey::Window add = session.WaitForDialog("Add Segment");
    session.ClickButton(add, "Browse...");
    const journey::Window browse = WaitForFileDialog(session, "Add Segment");
    ASSERT_TRUE(browse.Valid()) << "no file dialog after Browse...";
    const journey::Window nameBox = session.Control(browse, 1152);
    ReplaceText(session, nameBox, "C:\\work\\walker\\hand.seg");
    ASSERT_TRUE(session.WaitForWindowGone(browse));
    ASSERT_TRUE(session.WaitForWindowGone(add));
    // The hand's line runs from (-120, -150) to (-80, -150), red.
    const journey::Image added = session.SettledScreenshot("hand_added");
    EXPECT_TRUE(ColourNear(added, at(-115, -150), journey::kRed)) << "the hand";
    EXPECT_TRUE(ColourNear(added, at(-85, -150), journey::kRed)) << "the hand";
    EXPECT_TRUE(ColourNear(added, at(10, -145), kCyan)) << "leg's right side";

    // File > Save Figure writes the figure file: the arm turned and scaled, the hand under
    // the leg.
    session.ChooseMenuByMouse({"File", "Save Figure"});
    session.Sync();
    std::string error;
    const std::vector<SegmentRecord> saved = ReadFigureRecords(session.WorkFile("walker/walker.fig"), &error);
    ASSERT_EQ("", error);
    ASSERT_EQ(4u, saved.size());
    EXPECT_EQ("ghost1", saved[1].name);
    EXPECT_FLOAT_EQ(20, saved[1].angles[2]) << "latitude";
    EXPECT_FLOAT_EQ(0, saved[1].angles[1]) << "longitude";
    EXPECT_FLOAT_EQ(1.5f, saved[1].scale[0]);
    EXPECT_FLOAT_EQ(1, saved[1].scale[1]);
    EXPECT_FLOAT_EQ(1, saved[1].scale[2]);
    EXPECT_EQ("ghost2", saved[2].name);
    EXPECT_EQ(1, saved[2].child) << "the leg has the hand below it";
    EXPECT_NE(std::string::npos, saved[3].name.find("hand.seg")) << saved[3].name;
    EXPECT_FLOAT_EQ(-100, saved[3].offset[0]);
    journey::ExitWithoutSaving(session);

    // A fresh run opens the figure as it was saved, fitted now to x -120 .. 10 (the hand's
    // line) and y -160 .. the turned arm's top; the body is current again.
    session.StartProgram();
    const journey::Window again = OpenFigure(session, "walker");
    const journey::ViewProjection refit = FittedView(again, -120, -160, 10, outer);
    auto at2 = [&](float x, float y) { return refit.ToScreen(again, x, y); };
    const journey::Image reopened = session.SettledScreenshot("reopened");
    EXPECT_TRUE(ColourNear(reopened, at2(-10, 5), journey::kRed)) << "body";
    EXPECT_TRUE(ColourNear(reopened, at2(-115, 2), kMagenta)) << "arm's left side, scaled";
    EXPECT_TRUE(ColourNear(reopened, at2(-95, outer), kMagenta)) << "arm's top edge, turned";
    EXPECT_TRUE(ColourNear(reopened, at2(-115, -150), kMagenta)) << "the hand";
    EXPECT_TRUE(PivotCrossNear(reopened, at2(-100, 0))) << "arm's pivot";
    EXPECT_TRUE(PivotCrossNear(reopened, at2(0, -150))) << "leg's pivot";
    EXPECT_TRUE(PivotCrossNear(reopened, at2(-100, -150))) << "hand's pivot";

    // Keypad 5 shows the top view, at its own zoom (1) and pan (none); Ctrl+S saves the
    // choreography, which keeps the window's state.
    session.Key("KP_5");
    const journey::Window top = session.WaitForWindow("MdiCharactClass", "CHARACTER: [Top] walker");
    session.Key("ctrl+s");
    session.AnswerFileDialog("Save Choreography", "C:\\work\\scene.cho");
    const std::string states = CharacterWindowStates(ReadFileBytes(session.WorkFile("scene.cho")));
    ASSERT_NE("", states) << "no Character window state in the choreography";
    journey::ExitWithoutSaving(session);

    // A third run opens the choreography: the Character window comes back on the top view
    // with its zoom, drawn as before. From above the body (current, red) covers the leg;
    // the arm's sides (magenta) stand at x -115 and -85 across its turned depth.
    session.StartProgram();
    session.Key("ctrl+o");
    session.AnswerFileDialog("Open Choreography", "C:\\work\\scene.cho");
    const journey::Window restored = session.WaitForWindow("MdiCharactClass", "CHARACTER: [Top] walker");
    // The TopBar's view list names the view shown.
    journey::Window viewList;
    for (const journey::Window& c : session.Windows())
        if (c.id == 10514 && c.className == "ComboBox") viewList = c;
    ASSERT_TRUE(viewList.Valid()) << "no view list in the TopBar";
    EXPECT_EQ("Top", session.Text(viewList));
    EXPECT_EQ(top.client.Width(), restored.client.Width());
    EXPECT_EQ(top.client.Height(), restored.client.Height());
    const journey::ViewProjection unit =
        journey::ViewProjection::ForClient(restored.client.Width(), restored.client.Height(), true);
    auto at3 = [&](float x, float y) { return unit.ToScreen(restored, x, y); };
    const journey::Image fromAbove = session.SettledScreenshot("restored_top");
    EXPECT_TRUE(ColourNear(fromAbove, at3(-10, 5), journey::kRed)) << "body's left side";
    EXPECT_TRUE(ColourNear(fromAbove, at3(10, 5), journey::kRed)) << "body's right side";
    EXPECT_TRUE(ColourNear(fromAbove, at3(-115, 5), kMagenta)) << "arm's left side";
    EXPECT_TRUE(ColourNear(fromAbove, at3(-85, 5), kMagenta)) << "arm's right side";
    // Saved again, the window's state is written as it was read.
    session.Key("ctrl+s");
    session.Sync();
    EXPECT_EQ(states, CharacterWindowStates(ReadFileBytes(session.WorkFile("scene.cho"))));
    journey::ExitWithoutSaving(session);
}

// A figure of one segment, quad.seg's patch (0, 0)-(40, 30) drawn as curves, its patch
// coloured plain white by its colour map.
const char kQuadFigure[] =
    "FIGU 6 0 1 0 0 0\n0\nNOMARKERS\nNOROTOSCOPES\n"
    "quad.seg\n3\n0 0 0\n1 1 1\n0 0 0\n0 0 0\n0 360 0 180 0 0\n0 0\n";
const char kQuadSegment[] =
    "SCUL 4 0 1 0 0 0\n0\n0 0 0 40 30 0\n0 0 0\nNOMARKERS\nNOROTOSCOPES\n"
    "2\n3\n1 0 1\n0 0 0\n0\n0\n1 0 2\n40 0 0\n0\n0\n1 0 3\n40 30 0\n0\n0\n"
    "3\n1 1 4\n1\n0\n0\n1 0 5\n0 30 0\n0\n0\n1 1 6\n3\n0\n0\n";
const char kQuadWhite[] = "COLO 4 0 1 0 0 0\n0\n1\n1\n0\nwhite\n1 1 1\n1 2 3 5\n";

// The pictures of a template sequence, one colour each.
constexpr journey::Rgb kSequence[3] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}};

// A draw button of the Material window: its id carries its picture number in the high half.
journey::Window MaterialButton(journey::Session& session, const journey::Window& panel, int id, int picture) {
    return session.Control(panel, id | (picture << 16));
}

// An uncompressed 24-bit Targa picture of one colour.
std::string PlainTarga(int width, int height, journey::Rgb c) {
    std::string t(18, '\0');
    t[2] = 2;
    t[12] = char(width & 0xFF), t[13] = char(width >> 8);
    t[14] = char(height & 0xFF), t[15] = char(height >> 8);
    t[16] = 24;
    t[17] = 0x20;  // rows from the top
    for (int i = 0; i < width * height; ++i) {
        t += char(c.b);
        t += char(c.g);
        t += char(c.r);
    }
    return t;
}

// The frame box (control 10633) of the Skeletal window's TopBar; invalid when no bar shows one.
journey::Window FindFrameBox(journey::Session& session) {
    for (const journey::Window& candidate : session.Windows())
        if (candidate.className.rfind("WndClass", 0) == 0 && session.Control(candidate, 10633).Valid())
            return session.Control(candidate, 10633);
    return journey::Window();
}

// The Material window's preview in a Character view. The quad figure opened, the Material
// window open beside it as the last run left it; its picker finds the segment under the
// mouse in the Character view; the window's Preview, then a click on the patch, draws the
// view shaded grey, and each colour typed into the window draws it again in that colour;
// Escape in the view brings the lines back. Then a template sequence behind the Skeletal
// view of a new action follows the frame.
TEST(CharacterJourney, TheMaterialPreviewFollowsTheColourTypedAndATemplateSequenceTheFrame) {
    journey::Options options;
    options.files["quad/quad.fig"] = kQuadFigure;
    options.files["quad/quad.seg"] = kQuadSegment;
    options.files["quad/quad.col"] = kQuadWhite;
    for (int i = 0; i < 3; ++i) options.files["seq" + std::to_string(i + 1) + ".tga"] = PlainTarga(40, 30, kSequence[i]);
    // The Material window was open when the last run ended, at the screen's lower left.
    options.settings += "MaterialPanel=1 10 330\r\n";
    journey::Session session(options);
    session.StartProgram();
    const journey::Window w = OpenFigure(session, "quad");
    const journey::ViewProjection view = FittedView(w, 0, 0, 40, 30);
    const Point sample = view.ToScreen(w, 28, 15);

    // The Material window comes with the figure's window; its picker, clicked on the patch,
    // finds the segment under the mouse and shows its materials.
    journey::Window panel = session.WaitForWindow("WndClass", "Materials");
    ASSERT_FALSE(panel.rect.Contains(sample)) << "the Material window covers the patch";
    session.Click(MaterialButton(session, panel, IDC_MAT_PICKER, BMP_PICKER).client.Center());
    session.Click(sample);
    session.Sync();
    panel = session.Refresh(panel);
    EXPECT_EQ("quad", session.Text(session.Control(panel, IDC_MAT_SEGMENT)));
    const journey::Rgb background = session.SettledScreenshot("picked").At(sample);

    // Preview, then a click on the patch: shaded grey.
    session.Click(MaterialButton(session, panel, IDC_MAT_PREVIEW, BMP_PREVIEW).client.Center());
    session.Click(sample);
    const journey::Rgb lit = session.SettledScreenshot("preview_white").At(sample);
    EXPECT_NE(background, lit);
    EXPECT_TRUE(lit.r == lit.g && lit.g == lit.b && lit.r > 20) << journey::ToString(lit);
    // Each colour typed: the view drawn again, the patch in that colour (its channels in the
    // same order).
    const int colours[2][3] = {{200, 100, 50}, {40, 90, 230}};
    const int boxes[3] = {IDC_MAT_RED, IDC_MAT_GREEN, IDC_MAT_BLUE};
    for (const auto& colour : colours) {
        for (int c = 0; c < 3; ++c) {
            ReplaceText(session, session.Control(panel, boxes[c]), std::to_string(colour[c]));
            session.Sync();
        }
        const journey::Rgb shaded = session.SettledScreenshot("preview_coloured").At(sample);
        const int got[3] = {shaded.r, shaded.g, shaded.b};
        for (int c = 0; c < 3; ++c) {
            for (int d = 0; d < 3; ++d) {
                if (colour[c] > colour[d]) {
                    EXPECT_GT(got[c], got[d]) << journey::ToString(shaded);
                }
            }
        }
    }
    // Escape ends the preview (only the Material window takes input while it runs): the
    // lines again.
    session.Key("Escape");
    session.Sync();
    EXPECT_EQ(background, session.SettledScreenshot("escaped").At(sample));

    // A new action of the figure; its Skeletal view given a template sequence of three
    // pictures (seq1.tga .. seq3.tga, red, green, blue) in Template List, the sequence's End
    // typed as 3. The picture behind the wireframe view follows the frame typed into the
    // frame box, and holds the last one after the sequence's end.
    session.ChooseMenuByMouse({"File", "New Action..."});
    session.AnswerFileDialog(journey::kProgramCaption, "walk");
    session.WaitForWindow("MdiActionClass", "SKELETAL: [Front] quad walk");
    session.SettledScreenshot();
    const journey::Window skeletal = session.WaitForWindow("MdiActionClass", "SKELETAL: [Front] quad walk");
    // Within the picture (40 x 30 units about the view's origin) and the patch, clear of
    // its lines.
    const Point behind = FittedView(skeletal, 0, 0, 40, 30).ToScreen(skeletal, 12, 8);
    ASSERT_FALSE(session.Refresh(panel).rect.Contains(behind)) << "the Material window covers the template";
    session.ChooseMenuByMouse({"Windows", "Template List..."});
    const journey::Window templates = session.WaitForDialog("Template Settings");
    session.ClickButton(templates, "&Browse...");
    session.AnswerFileDialog("Open Template", session.WorkFileWindows("seq1.tga"));
    // End (13392): typed, then left with Tab (Return would close the dialog first).
    const journey::Window end = session.Control(templates, 13392);
    session.Click(Point{end.rect.left + 4, (end.rect.top + end.rect.bottom) / 2});
    session.Key("End shift+Home BackSpace");
    session.Type("3");
    session.Key("Tab");
    session.Sync();
    EXPECT_EQ("3", session.Text(end));
    session.ClickButton(templates, "&Close");
    ASSERT_TRUE(session.WaitForWindowGone(templates, 5000));
    const journey::Window frameBox = FindFrameBox(session);
    ASSERT_TRUE(frameBox.Valid()) << "no frame box in the TopBar";
    EXPECT_EQ(kSequence[0], session.SettledScreenshot("frame1").At(behind));
    for (int frame : {2, 3, 5, 1}) {
        ReplaceText(session, frameBox, std::to_string(frame));
        session.Sync();
        const journey::Rgb shown = session.SettledScreenshot("frame" + std::to_string(frame)).At(behind);
        EXPECT_EQ(kSequence[std::min(frame, 3) - 1], shown) << "frame " << frame << ": " << journey::ToString(shown);
    }
    journey::ExitWithoutSaving(session);
}

// A figure of a ghost (a box from -10 to 10) at the origin with the quad segment's patch
// (0, 0)-(40, 30) hanging 150 below it, both drawn as their boxes.
const char kPropFigure[] =
    "FIGU 6 0 1 0 0 0\n0\nNOMARKERS\nNOROTOSCOPES\n"
    "ghost0\n2\n0 0 0\n1 1 1\n0 0 0\n0 0 0\n0 360 0 180 0 0\n0 1\n"
    "quad.seg\n2\n0 -150 0\n1 1 1\n0 0 0\n0 0 0\n0 360 0 180 0 0\n0 0\n";

// The control points of a segment file (the points not attached to another), read here from
// its text: after the rotoscope block, the spline count, per spline its point count, per
// point "flags attached number", its position and two settings lines.
std::vector<std::vector<float>> SavedPoints(const std::string& path) {
    const std::vector<std::string> lines = journey::ReadFileLines(path);
    std::vector<std::vector<float>> points;
    std::size_t at = 0;
    while (at < lines.size() && lines[at] != "NOROTOSCOPES") ++at;
    if (++at >= lines.size()) return points;
    const int splines = std::atoi(lines[at++].c_str());
    for (int s = 0; s < splines && at < lines.size(); ++s) {
        const int count = std::atoi(lines[at++].c_str());
        for (int i = 0; i < count && at + 3 < lines.size(); ++i, at += 4) {
            int flags = 0, attached = 0, number = 0;
            std::sscanf(lines[at].c_str(), "%d %d %d", &flags, &attached, &number);
            if (attached) continue;
            float x = 0, y = 0, z = 0;
            std::sscanf(lines[at + 1].c_str(), "%f %f %f", &x, &y, &z);
            points.push_back({x, y, z});
        }
    }
    return points;
}

// Two decals of the opaque kind on the quad's patch, red.tga then green.tga (its parameter
// 0.5), each covering the whole patch.
const char kQuadTwoDecals[] =
    "SURF 5 0 1 0 0 0\n0\n2\n"
    "red.tga\n0 0 0\n0 0 1 1\n0 1 1 1 1 0\n1\n1 2 3 5\n"
    "0 0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0 0\n1 1 0 0 0 0 0 0 0\n0 1 0 0 0 0 0 0 0\n"
    "green.tga\n0 0 0\n0 0 0.5 1\n0 1 1 1 1 0\n1\n1 2 3 5\n"
    "0 0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0 0\n1 1 0 0 0 0 0 0 0\n0 1 0 0 0 0 0 0 0\n";

// What a user makes of a figure in the Character window beside the segments of files: a
// segment named "sphere.prm" in the Add Segment dialog, drawn as its box while its parent's
// box style holds and as a sphere once C draws it in curves; and the quad segment's centre of
// gravity placed by a click of the Sculpture window's COG tool (Edit Segment, then Shift+P):
// the patch is drawn about the point clicked, in the Sculpture view and in the figure, and
// the figure saved holds the segment so moved; the quad, whose model the figure read alone,
// shows its decals and colour in that window all the same. Then the figure saved as "Hero.qtm"
// (which turns the QTM export on, and writes the quad's QTM form beside its new place, with
// its colour and decal map, and its decal file naming the figure's own copies of the
// pictures) and a
// segment carrying two decals of one kind on its patch opened and saved as "part": the save
// goes through, and the patch's opaque map is written once, the later decal's, named after
// the new file and its form; pictures of the user's named like its maps stay.
TEST(CharacterJourney, ASpherePrimitiveIsDrawnAsASphereAndACentreOfGravityClickedIsSaved) {
    journey::Options options;
    options.files["prop/prop.fig"] = kPropFigure;
    options.files["prop/quad.seg"] = kQuadSegment;
    // The quad's decals (pictures beside it), its colour and a group, which the Character
    // window does not read to pose it.
    options.files["prop/quad.sur"] = kQuadTwoDecals;
    options.files["prop/quad.col"] = kQuadWhite;
    options.files["prop/quad.grp"] = "GROU 1 0 1 0 0 0\n0\n1\n0 0 0\nedge\n2\n1\n2\n";
    options.files["prop/red.tga"] = PlainTarga(8, 8, journey::kRed);
    options.files["prop/green.tga"] = PlainTarga(8, 8, journey::Rgb{0, 255, 0});
    options.files["deco.seg"] = kQuadSegment;
    options.files["deco.sur"] = kQuadTwoDecals;
    options.files["red.tga"] = PlainTarga(8, 8, journey::kRed);
    options.files["green.tga"] = PlainTarga(8, 8, journey::Rgb{0, 255, 0});
    // Pictures of the user's named as maps of "part" are named: its saves bake none of these
    // kinds, and remove none of them (the program never wrote them).
    const std::vector<std::string> usersMaps = {"maps/part_trmap_1.tga", "maps/part_qtm_trmap_1.tga",
                                                "maps/trmap_1.tga", "maps/part_qtm_ccmap_1.tga"};
    for (const std::string& name : usersMaps) options.files[name] = PlainTarga(2, 2, journey::kRed);
    journey::Session session(options);
    session.StartProgram();
    const journey::Window w = OpenFigure(session, "prop");
    // Fitted to the ghost's box and the quad's patch: x from -10 to 40, y from -150 to 10.
    const journey::ViewProjection view = FittedView(w, -10, -150, 40, 10);
    auto at = [&](float x, float y) { return view.ToScreen(w, x, y); };

    // A, "sphere.prm" typed as the segment's name: it hangs under the ghost, 100 to its left,
    // current, in the ghost's style: its box, from -110 to -90.
    session.Key("a");
    const journey::Window add = session.WaitForDialog("Add Segment");
    ReplaceText(session, session.Control(add, IDC_ADD_SEGMENT_NAME), "sphere.prm");
    ASSERT_TRUE(session.WaitForWindowGone(add));
    // A segment added by name opens in a Sculpture window to be modelled; a primitive has
    // nothing to model, and its window is closed.
    const journey::Window sphere = session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] sphere");
    session.SettledScreenshot("sphere_sculpture");
    session.ChooseMenuByMouse({"File", "Close"});
    EXPECT_TRUE(journey::AnswerMessage(session, "Segment: [sphere] Has Changed.", "&No"));
    ASSERT_TRUE(session.WaitForWindowGone(sphere));
    const journey::Image boxed = session.SettledScreenshot("sphere_boxed");
    EXPECT_TRUE(ColourNear(boxed, at(-110, 5), journey::kRed)) << "box's left side";
    EXPECT_TRUE(ColourNear(boxed, at(-95, 10), journey::kRed)) << "box's top edge";
    // C draws it in curves: a sphere of radius 10 about its pivot, its outline through the
    // ends of its axes and halfway round, the box's sides and corners dark.
    session.Key("c");
    const journey::Image ball = session.SettledScreenshot("sphere_curved");
    const float d = 10 / std::sqrt(2.0f);
    for (const auto& p : {std::pair<float, float>{-110, 0}, {-90, 0}, {-100, 10}, {-100, -10}, {-100 + d, d},
                          {-100 - d, -d}})
        EXPECT_TRUE(ColourNear(ball, at(p.first, p.second), journey::kRed)) << p.first << "," << p.second;
    for (const auto& p : {std::pair<float, float>{-110, 6}, {-90, -6}, {-95, 10}, {-105, -10}, {-109.5f, 9.5f},
                          {-90.5f, -9.5f}})
        EXPECT_FALSE(ColourNear(ball, at(p.first, p.second), journey::kRed)) << p.first << "," << p.second;

    // The quad picked by its pivot and opened in a Sculpture window by Edit Segment.
    session.Click(at(1, -149));
    session.Click(journey::ControlById(session, "DrawButtonClass", IDC_CHAR_EDIT_SEGMENT).client.Center());
    session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] quad");
    session.SettledScreenshot();
    const journey::Window sculpt = session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] quad");
    // The figure had read the quad's model alone; its window shows its decals and colour all
    // the same, in the TopBar's lists.
    EXPECT_EQ("red", session.Text(journey::ControlById(session, "ComboBox", kSculptDecalList)));
    EXPECT_EQ("white", session.Text(journey::ControlById(session, "ComboBox", kSculptMaterialList)));
    const journey::ViewProjection fitted = journey::ViewProjection::Fitted(sculpt, 0, 0, 40, 30);
    // Shift+P, the COG tool, and a click on the patch at (24, 15) (clear of the Tools panel):
    // where the mouse fell is the model's origin, and the view, centred on it, draws the
    // patch's corners about it.
    const Point clicked = fitted.ToScreen(sculpt, 24, 15);
    float originX = 0, originY = 0;
    fitted.ToView(Point{clicked.x - sculpt.client.left, clicked.y - sculpt.client.top}, &originX, &originY);
    session.Key("shift+p");
    session.Click(clicked);
    journey::ViewProjection centred = fitted;
    centred.panX = centred.panY = 0;
    const journey::Image moved = session.SettledScreenshot("origin_moved");
    const float corners[4][2] = {{0, 0}, {40, 0}, {40, 30}, {0, 30}};
    for (const auto& c : corners)
        EXPECT_TRUE(journey::PointBoxNear(moved, centred.ToScreen(sculpt, c[0] - originX, c[1] - originY)))
            << c[0] << "," << c[1];

    // Closed, its question answered Yes: the segment's file is written.
    session.ChooseMenuByMouse({"File", "Close"});
    EXPECT_TRUE(journey::AnswerMessage(session, "Segment: [quad] Has Changed.", "&Yes"));
    ASSERT_TRUE(session.WaitForWindowGone(sculpt));
    // The figure's view draws the quad's box about its pivot (0, -150) as the model now
    // lies: x from -24 to 16, y from -165 to -135; nothing where it was.
    const journey::Image refigured = session.SettledScreenshot("figure_after_cog");
    EXPECT_TRUE(ColourNear(refigured, at(-24, -142), journey::kRed)) << "box's left side";
    EXPECT_TRUE(ColourNear(refigured, at(16, -142), journey::kRed)) << "box's right side";
    EXPECT_TRUE(ColourNear(refigured, at(-10, -135), journey::kRed)) << "box's top edge";
    EXPECT_FALSE(ColourNear(refigured, at(40, -140), journey::kRed)) << "the box's old right side";
    EXPECT_FALSE(ColourNear(refigured, at(30, -120), journey::kRed)) << "the box's old top edge";
    // File > Save Figure: the figure's file names the segment, whose file holds every point
    // moved by the point clicked; the figure's view draws the patch about the quad's pivot.
    session.ChooseMenuByMouse({"File", "Save Figure"});
    session.Sync();
    std::string error;
    const std::vector<SegmentRecord> records = ReadFigureRecords(session.WorkFile("prop/prop.fig"), &error);
    ASSERT_EQ("", error);
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ("quad.seg", records[1].name);
    EXPECT_EQ("sphere\\sphere.prm", records[2].name);
    EXPECT_FLOAT_EQ(-100, records[2].offset[0]);
    const std::vector<std::vector<float>> saved = SavedPoints(session.WorkFile("prop/quad.seg"));
    ASSERT_EQ(4u, saved.size());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        bool found = false;
        for (const auto& c : corners)
            found = found || (std::fabs(saved[i][0] - (c[0] - originX)) < 0.01f &&
                              std::fabs(saved[i][1] - (c[1] - originY)) < 0.01f && std::fabs(saved[i][2]) < 0.01f);
        EXPECT_TRUE(found) << "point " << i << ": " << saved[i][0] << " " << saved[i][1] << " " << saved[i][2];
    }

    // The scene saved, then the figure saved as Hero.qtm while another program holds the
    // quad's group file open, sharing nothing (an editor that locks what it opened): the
    // group file cannot be copied to the figure's new folder, and one message says which file,
    // to where, why in the system's words, and the way out. Nothing is saved: the window keeps
    // the figure's name, and nothing is left in C:\work\Hero.
    session.ChooseMenuByMouse({"File", "Save Choreography"});
    session.AnswerFileDialog("Save Choreography", "C:\\work\\scene.cho");
    session.HoldFile("C:\\work\\prop\\quad.grp");
    session.ChooseMenuByMouse({"File", "Save As.."});
    session.AnswerFileDialog(journey::kProgramCaption, "Hero.qtm");
    {
        const journey::Window box = session.WaitForDialog(journey::kProgramCaption);
        const std::string said = session.Text(session.ChildWindow(box, "Static", "could not be copied"));
        session.SettledScreenshot("copy_held");
        EXPECT_EQ(0u, said.rfind("The figure was not saved as [ C:\\work\\Hero\\Hero.fig ].\n\n", 0)) << said;
        const std::string copied =
            "[ C:\\work\\prop\\quad.grp ] could not be copied to [ C:\\work\\Hero\\quad\\quad.grp ]: ";
        const std::size_t at = said.find(copied);
        ASSERT_NE(std::string::npos, at) << said;
        // The system's words for why, then the way out.
        const std::size_t why = at + copied.size(), end = said.find("\n\n", why);
        ASSERT_NE(std::string::npos, end) << said;
        EXPECT_LT(why + 3, end) << said;
        EXPECT_NE(std::string::npos, said.substr(why, end - why).find_first_not_of("0123456789")) << said;
        EXPECT_EQ("Nothing was saved, and the figure keeps its name and files. Close the program that holds the "
                  "file, or make room on the disk, and choose Save As again.",
                  said.substr(end + 2));
        session.ClickButton(box, "OK");
        ASSERT_TRUE(session.WaitForWindowGone(box));
    }
    session.ReleaseFiles();
    session.WaitForWindow("MdiCharactClass", "CHARACTER: [Front] prop");
    EXPECT_FALSE(std::filesystem::exists(session.WorkFile("Hero"))) << "the failed Save As left its folder";
    // Let go, the same Save As goes through: the figure goes to C:\work\Hero, beside the scene,
    // with its QTM form, and the QTM export is on for the saves that follow.
    session.ChooseMenuByMouse({"File", "Save As.."});
    session.AnswerFileDialog(journey::kProgramCaption, "Hero.qtm");
    const journey::Window hero = session.WaitForWindow("MdiCharactClass", "CHARACTER: [Front] Hero");
    const std::string quadQtm = ReadFileBytes(session.WorkFile("Hero/quad/quad.qtm"));
    EXPECT_EQ(0u, quadQtm.rfind("#QTM 3 ", 0));
    // The quad, saved from its window, keeps its colour and decals: its QTM form has the
    // patch white and the later decal's map.
    EXPECT_NE(std::string::npos, quadQtm.find("\n#COLOR 1.000000 1.000000 1.000000\n")) << quadQtm;
    EXPECT_NE(std::string::npos, quadQtm.find("\\maps\\quad_qtm_opmap_1.tga 32 32 0.500000\n")) << quadQtm;
    // Its decal and colour files at the new place name the figure's own copies of the
    // pictures, beside it.
    const std::vector<std::string> sur = journey::ReadFileLines(session.WorkFile("Hero/quad/quad.sur"));
    ASSERT_LT(13u, sur.size());
    EXPECT_EQ("maps\\red.tga", sur[3]);
    EXPECT_EQ("maps\\green.tga", sur[13]);
    EXPECT_EQ(ReadFileBytes(session.WorkFile("prop/green.tga")), ReadFileBytes(session.WorkFile("Hero/quad/maps/green.tga")));
    EXPECT_EQ(kQuadWhite, ReadFileBytes(session.WorkFile("Hero/quad/quad.col")));
    EXPECT_EQ(0u, ReadFileBytes(session.WorkFile("Hero/Hero.qtm")).rfind("FIGU 6 ", 0));
    // The segment with the decals opened and saved as "part": its window takes the name.
    session.ChooseMenuByMouse({"File", "Close"});
    ASSERT_TRUE(session.WaitForWindowGone(hero));
    journey::OpenSegmentByKeys(session, "deco.seg");
    session.ChooseMenuByKeys({"File", "Save As..."});
    session.AnswerFileDialog(journey::kProgramCaption, "part");
    session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] part");
    std::vector<std::string> opaque;
    for (const std::string& line : journey::ReadFileLines(session.WorkFile("part.qtm")))
        if (line.rfind("#OPAQUEMAP ", 0) == 0) opaque.push_back(line);
    ASSERT_EQ(1u, opaque.size());
    EXPECT_NE(std::string::npos, opaque[0].find("\\maps\\part_qtm_opmap_1.tga 32 32 0.500000")) << opaque[0];
    EXPECT_NE("", ReadFileBytes(session.WorkFile("maps/part_qtm_opmap_1.tga")));
    EXPECT_NE("", ReadFileBytes(session.WorkFile("part.sur")));
    // Saved again under a name of 230 characters, too long to stand whole in its map's line
    // ("C:\work\maps\" and the name): the save goes through without a word, and its QTM form
    // names a map whose name is the name's start, "~" and a digest of the whole name.
    std::string longName;
    while (longName.size() < 230) longName += "LongName";
    longName.resize(230);
    session.ChooseMenuByKeys({"File", "Save As..."});
    session.AnswerFileDialog(journey::kProgramCaption, longName);
    session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] " + longName.substr(0, 40));
    EXPECT_FALSE(session.FindWindow("#32770").Valid()) << "a message instead of the save";
    opaque.clear();
    for (const std::string& line : journey::ReadFileLines(session.WorkFile(longName + ".qtm")))
        if (line.rfind("#OPAQUEMAP ", 0) == 0) opaque.push_back(line);
    ASSERT_EQ(1u, opaque.size());
    EXPECT_GE(256u, opaque[0].size()) << opaque[0];
    const std::size_t mapStart = opaque[0].find("\\maps\\"),
                      mapEnd = opaque[0].find("_qtm_opmap_1.tga 32 32 0.500000");
    ASSERT_NE(std::string::npos, mapStart) << opaque[0];
    ASSERT_NE(std::string::npos, mapEnd) << opaque[0];
    const std::string stem = opaque[0].substr(mapStart + 6, mapEnd - mapStart - 6);
    ASSERT_LT(9u, stem.size()) << opaque[0];
    EXPECT_EQ(0u, longName.rfind(stem.substr(0, stem.size() - 9), 0)) << stem;
    EXPECT_EQ('~', stem[stem.size() - 9]) << stem;
    EXPECT_NE("", ReadFileBytes(session.WorkFile("maps/" + stem + "_qtm_opmap_1.tga")));
    for (const std::string& name : usersMaps)
        EXPECT_EQ(PlainTarga(2, 2, journey::kRed), ReadFileBytes(session.WorkFile(name))) << name;
    journey::ExitWithoutSaving(session);
}

}  // namespace
