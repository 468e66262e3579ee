// The Sculpture window as a user meets it: a new segment, a closed four-point spline drawn
// with the mouse in Add mode, Ctrl+S with the name asked for, the program ended, and the
// segment opened again in a fresh run, its points where they were clicked. On the way,
// Ctrl+S in the Direction window saves the choreography instead. Then the modelling tools:
// a ring extruded into a tube, undone and redone, saved, exported as OBJ (read back by
// assimp) and reopened; a selection rotated and scaled by typed values and by drags, a
// spline copied and pasted at the mouse, a group made, saved, saved as (a group file's name
// refused with a message, then a name of its own) and chosen again after a fresh run;
// points chosen with the lasso, their alpha dragged with the Alpha tool, flipped from the
// Edit menu, undone and redone; a ring swept along a path spline from the top view; a
// patch's normals shown, flipped, undone, redone, saved and shown flipped after a fresh run;
// points hidden (H) and shown again, a point deleted (Delete) with its spline, a ring broken
// open (X), each undone; a figure's segment opened from the Character window (F2) and the
// window turned to another segment of the figure from the Info panel's segment list. A
// lattice too large for the memory limit says so when opened, and opens once Max. Memory
// Used is raised in Global Preferences. The COG tool's click moves the origin the file keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/journey/dialog_steps.h"
#include "testing/journey/journey.h"

namespace {

using journey::ReadFileBytes;

using journey::Point;

struct SavedPoint {
    float x = 0, y = 0, z = 0;
};

struct SavedSpline {
    std::vector<SavedPoint> points;
    bool closed = false;
};

// Reads the splines of a segment file here, from its text, without the program's reader:
// "SCUL" header line, the pivot and bounds lines, the marker and rotoscope blocks, the
// spline count, then per spline its point count and per point four lines: "flags attached
// number", the position (or, for a point attached to another, that point's number), and
// the two tangent lines. A closed spline's last point carries the loop-end flag 4.
std::vector<SavedSpline> ReadSegmentSplines(const std::string& path, std::string* error) {
    const std::vector<std::string> lines = journey::ReadFileLines(path);
    std::vector<SavedSpline> splines;
    if (lines.empty() || lines[0].rfind("SCUL ", 0) != 0) {
        *error = "not a segment file: " + path;
        return splines;
    }
    // The spline count follows the rotoscope block.
    size_t at = 0;
    while (at < lines.size() && lines[at] != "NOROTOSCOPES") ++at;
    if (++at >= lines.size()) {
        *error = "no spline count after the rotoscope block";
        return splines;
    }
    std::map<long, SavedPoint> byNumber;
    std::vector<std::pair<SavedPoint*, long>> attached;
    const int count = std::atoi(lines[at++].c_str());
    splines.resize(static_cast<size_t>(std::max(count, 0)));
    for (int s = 0; s < count && at < lines.size(); ++s) {
        SavedSpline& spline = splines[static_cast<size_t>(s)];
        const int points = std::atoi(lines[at++].c_str());
        spline.points.resize(static_cast<size_t>(std::max(points, 0)));
        for (int p = 0; p < points && at + 3 < lines.size(); ++p) {
            int flags = 0, isAttached = 0;
            long number = 0;
            std::sscanf(lines[at].c_str(), "%d %d %ld", &flags, &isAttached, &number);
            SavedPoint& point = spline.points[static_cast<size_t>(p)];
            if (isAttached) {
                attached.push_back({&point, std::atol(lines[at + 1].c_str())});
            } else {
                std::sscanf(lines[at + 1].c_str(), "%f %f %f", &point.x, &point.y, &point.z);
                byNumber[number] = point;
            }
            if (flags & 4) spline.closed = true;
            at += 4;
        }
    }
    // An attached point sits where the point it is attached to does.
    for (auto& [point, to] : attached) {
        if (!byNumber.count(to)) *error = "attached to an unknown point " + std::to_string(to);
        *point = byNumber[to];
    }
    return splines;
}

using journey::PointBoxNear;

// A screenshot finds every saved point's box where the view, fitted to the saved points,
// puts it.
void ExpectBoxesWhereFitted(journey::Session& session, const journey::Window& window,
                            const std::vector<SavedSpline>& splines, const std::string& shotName) {
    journey::ViewProjection fitted =
        journey::ViewProjection::ForClient(window.client.Width(), window.client.Height(), true);
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (const SavedSpline& s : splines)
        for (const SavedPoint& p : s.points) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
    fitted.FitBox(minX, minY, maxX, maxY);
    const journey::Image shot = session.SettledScreenshot(shotName);
    for (const SavedSpline& s : splines)
        for (const SavedPoint& p : s.points) {
            const Point at = fitted.ToPixel(p.x, p.y);
            EXPECT_TRUE(PointBoxNear(shot, window.ClientPoint(at.x, at.y))) << shotName << " " << p.x << "," << p.y;
        }
}

TEST(SculptureJourney, ClosedSplineDrawnInANewSegmentIsSavedWithCtrlSAndReopened) {
    journey::Session session;
    session.StartProgram();

    // Ctrl+S saves what the active window shows: in the Direction window the program
    // opens on, the choreography, asked for its name the first time.
    session.WaitForWindow("MdiDirectClass");
    session.Key("ctrl+s");
    session.AnswerFileDialog("Save Choreography", "C:\\work\\scene.cho");
    EXPECT_NE("", ReadFileBytes(session.WorkFile("scene.cho")));

    // File > New Segment opens an untitled Sculpture window on the front view.
    session.ChooseMenuByMouse({"File", "New Segment"});
    const journey::Window sculpt = session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] untitled");
    // The view as the test works it out: the client area less the ruler strips (markers
    // are shown by default); an empty model has nothing to fit, so the view keeps zoom 1
    // and no pan.
    const journey::ViewProjection view =
        journey::ViewProjection::ForClient(sculpt.client.Width(), sculpt.client.Height(), true);

    // A square around the middle of the view, in screen pixels.
    const Point middle = sculpt.ClientPoint(view.CenterX(), view.CenterY());
    const int half = std::min(sculpt.client.Width(), sculpt.client.Height()) / 5;
    const std::vector<Point> corners = {{middle.x - half, middle.y + half},
                                        {middle.x + half, middle.y + half},
                                        {middle.x + half, middle.y - half},
                                        {middle.x - half, middle.y - half}};

    // Shift+A: Add mode that stays; over the view the status bar says what a click does.
    session.Key("shift+a");
    session.MoveTo(middle);
    session.Sync();
    EXPECT_EQ("L-Click to Add a Control Point.", session.StatusText());
    // The first side is drawn out of the first corner, then a click at each other corner,
    // and back on the first corner Return drops the new point there: the spline closes.
    session.Drag(corners[0], corners[1]);
    session.Click(corners[2]);
    session.Click(corners[3]);
    session.MouseDown(corners[0]);
    session.Key("Return");
    session.MouseUp();
    const journey::Image drawn = session.SettledScreenshot("drawn");
    for (const Point& c : corners) EXPECT_TRUE(PointBoxNear(drawn, c)) << "drawn";
    // The closed curve runs round through them (it bulges out between the corners), and
    // nowhere near the middle.
    const journey::Rect around{middle.x - 2 * half, middle.y - 2 * half, middle.x + 2 * half, middle.y + 2 * half};
    const journey::Rect inside{middle.x - half / 2, middle.y - half / 2, middle.x + half / 2, middle.y + half / 2};
    EXPECT_GT(drawn.Count(around, journey::kWhite), 6 * half);
    EXPECT_EQ(0, drawn.Count(inside, journey::kWhite));

    // Ctrl+S: a new segment has no file yet, so its name is asked for first.
    session.Key("ctrl+s");
    session.AnswerFileDialog(journey::kProgramCaption, "square");
    session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] square");
    // The segment was named in the folder the program was working in when it was made:
    // the one the choreography was just saved in.
    const std::string saved = session.WorkFile("square.seg");
    std::string error;
    const std::vector<SavedSpline> splines = ReadSegmentSplines(saved, &error);
    ASSERT_EQ("", error);
    // One closed spline of four points, at the clicked pixels taken into the view.
    ASSERT_EQ(1u, splines.size());
    EXPECT_TRUE(splines[0].closed);
    ASSERT_EQ(4u, splines[0].points.size());
    for (size_t i = 0; i < corners.size(); ++i) {
        float x = 0, y = 0;
        view.ToView(Point{corners[i].x - sculpt.client.left, corners[i].y - sculpt.client.top}, &x, &y);
        EXPECT_NEAR(x, splines[0].points[i].x, 1.5f / view.scale) << "point " << i;
        EXPECT_NEAR(y, splines[0].points[i].y, 1.5f / view.scale) << "point " << i;
        EXPECT_EQ(0.0f, splines[0].points[i].z) << "point " << i;
    }

    // The program ends from its menu with nothing left to ask.
    session.ChooseMenuByKeys({"File", "Exit"});
    ASSERT_TRUE(session.WaitForProgramExit());

    // A fresh run opens the segment again from the File menu, by its keys this time.
    session.StartProgram();
    session.ChooseMenuByKeys({"File", "Open Segment..."});
    session.AnswerFileDialog("Open Segment", "C:\\work\\square.seg");
    const journey::Window reopened = session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] square");
    // It opens zoomed to fit its points: the test fits the view to the saved positions.
    ExpectBoxesWhereFitted(session, reopened, splines, "reopened");
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

// --- The modelling tools as a user works them ---------------------------------------------

// The number of faces `assimp info` reads from a file (-1 when it says none).
int AssimpFaces(const std::string& path) {
    std::string out;
    if (std::FILE* pipe = popen(("assimp info '" + path + "' 2>&1").c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    const size_t at = out.find("Faces:");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
}

// A control of the program's windows by its class and id (an invalid Window when none).
Point Middle(const journey::Window& w) {
    return Point{(w.rect.left + w.rect.right) / 2, (w.rect.top + w.rect.bottom) / 2};
}

TEST(SculptureJourney, ATubeExtrudedFromARingIsUndoneRedoneSavedExportedAsObjAndReopened) {
    journey::Session session;
    session.StartProgram();
    session.ChooseMenuByMouse({"File", "New Segment"});
    const journey::Window sculpt = session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] untitled");
    // An empty model keeps zoom 1 and no pan: a pixel is a model unit.
    const journey::ViewProjection view =
        journey::ViewProjection::ForClient(sculpt.client.Width(), sculpt.client.Height(), true);
    auto at = [&](float x, float y) {
        const Point p = view.ToPixel(x, y);
        return sculpt.ClientPoint(p.x, p.y);
    };
    // A ring of four points in permanent add mode, its last point dropped on the first with
    // Return while the button is down: the ring closes, its ends attached.
    const float ring[4][2] = {{-120, -60}, {-40, -60}, {-40, 20}, {-120, 20}};
    session.Key("shift+a");
    session.Drag(at(ring[0][0], ring[0][1]), at(ring[1][0], ring[1][1]));
    session.Click(at(ring[2][0], ring[2][1]));
    session.Click(at(ring[3][0], ring[3][1]));
    session.MouseDown(at(ring[0][0], ring[0][1]));
    session.Key("Return");
    session.MouseUp();
    // Escape ends adding; Ctrl+A selects the ring; E is Extrude mode, waiting for the mouse.
    session.Key("Escape");
    session.Key("ctrl+a");
    session.Key("e");
    session.MoveTo(at(0, 0));
    session.Sync();
    EXPECT_EQ("L-Click and drag to Extrude the selected Control Points.", session.StatusText());
    // Pressed on the ring's first point and dragged 100 right and 60 up: the copy follows.
    const float dx = 100, dy = 60;
    session.Drag(at(ring[0][0], ring[0][1]), at(ring[0][0] + dx, ring[0][1] + dy), 1, 10);
    const journey::Image tube = session.SettledScreenshot("tube");
    for (const auto& p : ring) {
        EXPECT_TRUE(PointBoxNear(tube, at(p[0], p[1]))) << "ring " << p[0] << "," << p[1];
        EXPECT_TRUE(tube.HasBoxNear(at(p[0] + dx, p[1] + dy), journey::kGreen, 1, 1)) << "copy " << p[0] << "," << p[1];
    }
    // Ctrl+Z takes the extrusion back, Ctrl+Y brings it again.
    session.Key("ctrl+z");
    const journey::Image undone = session.SettledScreenshot("undone");
    for (const auto& p : ring) {
        EXPECT_TRUE(PointBoxNear(undone, at(p[0], p[1]))) << "ring after undo";
        EXPECT_FALSE(PointBoxNear(undone, at(p[0] + dx, p[1] + dy))) << "no copy after undo";
    }
    session.Key("ctrl+y");
    const journey::Image redone = session.SettledScreenshot("redone");
    for (const auto& p : ring) EXPECT_TRUE(PointBoxNear(redone, at(p[0] + dx, p[1] + dy))) << "copy after redo";

    // Saved under a name, in the folder the program worked in when the segment was made
    // (its own): the two rings (closed) and the four splines between them.
    session.Key("ctrl+s");
    session.AnswerFileDialog(journey::kProgramCaption, "tube");
    session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] tube");
    std::string error;
    const std::vector<SavedSpline> splines = ReadSegmentSplines(session.ProgramDir() + "/tube.seg", &error);
    ASSERT_EQ("", error);
    ASSERT_EQ(6u, splines.size());
    EXPECT_TRUE(splines[0].closed);
    EXPECT_TRUE(splines[1].closed);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(ring[i][0] + dx, splines[1].points[i].x, 0.01f) << i;
        EXPECT_NEAR(ring[i][1] + dy, splines[1].points[i].y, 0.01f) << i;
    }
    // Exported as OBJ: the renderer tessellates each of the four patches (the tube's sides)
    // into a grid of 2 x 2 quadrilaterals; assimp reads two triangles from each.
    // File > Export > All... by its letters (the submenu opens under its item).
    session.Key("alt+f");
    session.Sync();
    session.Key("e");
    session.Sync();
    session.Key("a");
    session.AnswerFileDialog("Export", "C:\\work\\tube.obj");
    ASSERT_TRUE(
        journey::WaitUntil([&] { return !ReadFileBytes(session.WorkFile("tube.obj")).empty(); }, 10000));
    int quads = 0;
    std::istringstream obj(ReadFileBytes(session.WorkFile("tube.obj")));
    for (std::string line; std::getline(obj, line);)
        if (line.rfind("f ", 0) == 0) ++quads;
    const int patches = 4, perPatch = 2 * 2;
    EXPECT_EQ(patches * perPatch, quads);
    EXPECT_EQ(patches * perPatch * 2, AssimpFaces(session.WorkFile("tube.obj")));

    session.ChooseMenuByKeys({"File", "Exit"});
    ASSERT_TRUE(session.WaitForProgramExit());
    // A fresh run opens it again: every point where the fitted view puts it.
    session.StartProgram();
    session.ChooseMenuByKeys({"File", "Open Segment..."});
    session.AnswerFileDialog("Open Segment", "C:\\kx\\program\\tube.seg");
    const journey::Window reopened = session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] tube");
    // The fitted view reaches under the Tools panel: Ctrl+T puts the panel away.
    session.Key("ctrl+t");
    ExpectBoxesWhereFitted(session, reopened, splines, "reopened");
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

// The table model (splines A and B and the ring, its box (0, 0)-(80, 100)) copied in as
// `name` and opened from the File menu of a fresh run: its window, whose view opens fitted
// to that box.
struct OpenedTable {
    journey::Window window;
    journey::ViewProjection view;
    // The screen pixel of a model point.
    Point At(float x, float y) const { return view.ToScreen(window, x, y); }
};

// A segment of the tests' data copied in as `name` and opened from the File menu of a fresh
// run; its Sculpture window.
journey::Window OpenCopiedSegment(journey::Session& session, const std::string& fixture, const std::string& name) {
    session.CopyToWork(std::string(KX_TEST_DATA) + "/" + fixture, name);
    session.StartProgram();
    return journey::OpenSegmentByKeys(session, name);
}

OpenedTable OpenTableModel(journey::Session& session, const std::string& name) {
    OpenedTable table;
    table.window = OpenCopiedSegment(session, "table_model.seg", name);
    table.view = journey::ViewProjection::Fitted(table.window, 0, 0, 80, 100);
    return table;
}

// The name the program's name box offers (its edit box's text), once the box is up.
std::string NameOffered(journey::Session& session) {
    const journey::Window box = session.WaitForDialog(journey::kProgramCaption);
    return session.Text(session.ChildWindow(box, "Edit"));
}

// Opens the TopBar's group list and clicks its first entry.
void ChooseFirstGroup(journey::Session& session) {
    const journey::Window groups = ControlById(session, "ComboBox", 10222);
    ASSERT_TRUE(groups.Valid());
    session.Click(Middle(groups));
    const journey::Window list = session.WaitForWindow("ComboLBox");
    session.Click(Point{(list.rect.left + list.rect.right) / 2, list.rect.top + 6});
    session.Sync();
}

// Replaces the text of a panel field by `text` and leaves it with Return.
void TypeInField(journey::Session& session, const journey::Window& field, const std::string& text) {
    session.Click(Point{field.rect.left + 4, (field.rect.top + field.rect.bottom) / 2});
    session.Key("End");
    for (int i = 0; i < 10; ++i) session.Key("BackSpace");
    session.Type(text);
    session.Key("Return");
    session.Sync();
}

TEST(SculptureJourney, ASelectionRotatedScaledCopiedPastedAndGroupedWithKeysMouseAndPanels) {
    journey::Session session;
    const OpenedTable table = OpenTableModel(session, "table.seg");
    auto at = [&](float x, float y) { return table.At(x, y); };
    using Points = std::vector<std::pair<float, float>>;
    // A green box (the selection) or any box at a model position, worked out here.
    auto boxAt = [&](const journey::Image& image, const std::pair<float, float>& p, bool selected) {
        const Point pixel = at(p.first, p.second);
        return selected ? image.HasBoxNear(pixel, journey::kGreen, 1, 1) : bool(PointBoxNear(image, pixel));
    };
    auto boxesShown = [&](const journey::Image& image, const Points& points, bool selected) {
        for (const auto& p : points)
            if (!boxAt(image, p, selected)) return false;
        return true;
    };
    // Green boxes (the selection) or any box at model positions, worked out here. Under load
    // the view is drawn well after the input went: a redraw's poll takes the sync key off the
    // queue with the keys it drops, ahead of a drag's last moves, and a picture that stood
    // still a moment was not yet the last. So a step waits until the view shows what it
    // checks (and `done` holds, read after the picture), or a generous time has passed.
    auto expectBoxes = [&](const char* shot, const Points& points, bool selected,
                           const std::function<bool()>& done = nullptr) {
        auto shown = [&] { return boxesShown(session.Screenshot(), points, selected) && (!done || done()); };
        journey::WaitUntil(shown, 30000, 50);
        const journey::Image image = session.SettledScreenshot(shot);
        for (const auto& p : points) {
            const Point pixel = at(p.first, p.second);
            if (selected) {
                EXPECT_TRUE(image.HasBoxNear(pixel, journey::kGreen, 1, 1)) << shot << " " << p.first << "," << p.second;
            } else {
                EXPECT_TRUE(PointBoxNear(image, pixel)) << shot << " " << p.first << "," << p.second;
            }
        }
    };
    // Spline A lies along (0, 0), (40, 0), (80, 0); the pivot is (10, 10). G and a band
    // around it select it.
    const std::vector<std::pair<float, float>> splineA = {{0, 0}, {40, 0}, {80, 0}};
    session.Key("g");
    session.Drag(at(-8, -4), at(88, 6));
    expectBoxes("band", splineA, true);

    // Typed into the Info panel: 90 in Z rotation turns A about the pivot, (x, y) to
    // (20 - y, x); the field shows 0 again, ready for the next step.
    session.Key("ctrl+i");
    const journey::Window info = session.WaitForWindow("WndClass", "Info");
    TypeInField(session, session.Control(info, 10300), "90");
    const std::vector<std::pair<float, float>> turned = {{20, 0}, {20, 40}, {20, 80}};
    expectBoxes("rotated_typed", turned, true);
    EXPECT_EQ("0.00", session.Text(session.Control(info, 10300)));
    session.Key("ctrl+z");
    expectBoxes("rotation_undone", splineA, true);
    session.Key("ctrl+y");
    expectBoxes("rotation_redone", turned, true);
    session.Key("ctrl+z");
    // 50 in X scale halves A along x about the pivot: x to 10 + (x - 10) / 2.
    TypeInField(session, session.Control(info, 10291), "50");
    expectBoxes("scaled_typed", {{5, 0}, {25, 0}, {45, 0}}, true);
    EXPECT_EQ("100.00", session.Text(session.Control(info, 10291)));
    session.Key("ctrl+z");
    expectBoxes("scale_undone", splineA, true);

    // By drags: S, then 50 pixels left make every factor 0.5 about the pivot. While a drag
    // goes on the Info panel shows its factor or angle; the button's release sets it back, so
    // the drag is over once the field reads so again.
    auto fieldReads = [&](int id, const char* text) {
        return [&session, &info, id, text] { return session.Text(session.Control(info, id)) == text; };
    };
    session.Key("s");
    const Point from = at(40, 60);
    session.Drag(from, Point{from.x - 50, from.y}, 1, 10);
    expectBoxes("scaled_drag", {{5, 5}, {25, 5}, {45, 5}}, true, fieldReads(10291, "100.00"));
    session.Key("ctrl+z");
    // R, then 60 pixels down turn about X by 30 degrees (half a degree a pixel): in this
    // view y goes to 10 + (y - 10) cos 30.
    session.Key("r");
    session.Drag(from, Point{from.x, from.y + 60}, 1, 10);
    const float y30 = 10 - 10 * std::cos(30 * 3.14159265f / 180);
    expectBoxes("rotated_drag", {{0, y30}, {40, y30}, {80, y30}}, true, fieldReads(10298, "0.00"));
    session.Key("ctrl+z");
    expectBoxes("rotate_drag_undone", splineA, true);

    // Copied and pasted: Ctrl+C, Ctrl+V, then a click puts the copy at the mouse, its
    // points where they were from the pivot.
    session.Key("ctrl+c");
    session.Key("ctrl+v");
    session.MoveTo(at(0, 60));
    session.Sync();
    EXPECT_EQ("L-Click to Paste the contents of the Paste Buffer.", session.StatusText());
    session.Click(at(0, 60));
    const std::vector<std::pair<float, float>> pasted = {{-10, 50}, {30, 50}, {70, 50}};
    expectBoxes("pasted", pasted, true);
    expectBoxes("original_kept", splineA, false);
    session.Key("ctrl+z");
    // Boxes that must go, waited for as those that must show.
    auto boxesGone = [&](const journey::Image& image, const Points& points, bool selected) {
        for (const auto& p : points)
            if (boxAt(image, p, selected)) return false;
        return true;
    };
    journey::WaitUntil([&] { return boxesGone(session.Screenshot(), pasted, false); }, 30000, 50);
    {
        const journey::Image image = session.SettledScreenshot("paste_undone");
        for (const auto& p : pasted) EXPECT_FALSE(PointBoxNear(image, at(p.first, p.second))) << "paste undone";
    }
    session.Key("ctrl+y");
    // Redo puts the pasted spline back (the selection is not part of the model).
    expectBoxes("paste_redone", pasted, false);

    // The pasted spline, chosen again with a band, becomes a group: +Grp asks for its name.
    // Return deselects; choosing the group in the TopBar's list selects it again.
    session.Key("g");
    session.Drag(at(-16, 44), at(76, 56));
    expectBoxes("pasted_chosen", pasted, true);
    session.Click(Middle(ControlById(session, "DrawButtonClass", 10220)));
    session.AnswerFileDialog(journey::kProgramCaption, "copy");
    session.Key("Return");
    journey::WaitUntil([&] { return boxesGone(session.Screenshot(), pasted, true); }, 30000, 50);
    {
        const journey::Image image = session.SettledScreenshot("deselected");
        for (const auto& p : pasted)
            EXPECT_FALSE(image.HasBoxNear(at(p.first, p.second), journey::kGreen, 1, 1)) << "deselected";
    }
    ChooseFirstGroup(session);
    expectBoxes("group_chosen", pasted, true);
    // Saved with Ctrl+S: the group file beside the segment names the group and its three
    // points.
    session.Key("ctrl+s");
    ASSERT_TRUE(
        journey::WaitUntil([&] { return !ReadFileBytes(session.WorkFile("table.grp")).empty(); }, 10000));
    std::istringstream grp(ReadFileBytes(session.WorkFile("table.grp")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(grp, line);) lines.push_back(line);
    ASSERT_EQ(9u, lines.size());  // header, a reserved 0, the count, then the group: vector, name, count, 3 numbers
    EXPECT_EQ(0u, lines[0].rfind("GROU 1", 0));
    EXPECT_EQ("1", lines[2]);      // one group
    EXPECT_EQ("copy", lines[4]);   // its name, after its vector
    EXPECT_EQ("3", lines[5]);      // three points

    // Save As typed "table.grp", the name of the group file just saved: the model would be
    // its own group file, so a message says why it is not saved there and the name is asked
    // for again; both files stay as they were. "part" then saves the model and its group.
    const std::string model = ReadFileBytes(session.WorkFile("table.seg"));
    const std::string groups = ReadFileBytes(session.WorkFile("table.grp"));
    session.ChooseMenuByKeys({"File", "Save As..."});
    session.AnswerFileDialog(journey::kProgramCaption, "table.grp");
    EXPECT_TRUE(journey::AnswerMessage(session, "A segment cannot be saved as [ table.grp ]", "OK"));
    // Asked again, offering a name the save takes.
    EXPECT_EQ("table.seg", NameOffered(session));
    session.AnswerFileDialog(journey::kProgramCaption, "part");
    session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] part");
    EXPECT_EQ(model, ReadFileBytes(session.WorkFile("table.seg")));
    EXPECT_EQ(groups, ReadFileBytes(session.WorkFile("table.grp")));
    EXPECT_EQ(model, ReadFileBytes(session.WorkFile("part.seg")));
    EXPECT_EQ(groups, ReadFileBytes(session.WorkFile("part.grp")));

    session.ChooseMenuByKeys({"File", "Exit"});
    ASSERT_TRUE(session.WaitForProgramExit());
    // A fresh run: the group comes back with the segment and selects the pasted points.
    session.StartProgram();
    const journey::Window reopened = journey::OpenSegmentByKeys(session, "table.seg");
    std::string error;
    const std::vector<SavedSpline> saved = ReadSegmentSplines(session.WorkFile("table.seg"), &error);
    ASSERT_EQ("", error);
    ASSERT_EQ(4u, saved.size());
    ChooseFirstGroup(session);
    journey::ViewProjection fitted =
        journey::ViewProjection::ForClient(reopened.client.Width(), reopened.client.Height(), true);
    fitted.FitBox(-10, 0, 80, 100);
    const journey::Image image = session.SettledScreenshot("group_after_reopening");
    for (const SavedPoint& p : saved[3].points) {
        const Point pixel = fitted.ToPixel(p.x, p.y);
        EXPECT_TRUE(image.HasBoxNear(reopened.ClientPoint(pixel.x, pixel.y), journey::kGreen, 1, 1))
            << "group point " << p.x << "," << p.y;
    }

    // A model kept under a group file's name, old.grp, opened: Ctrl+S cannot write it there
    // whole, so it asks for a name, offering old.seg; Return takes it, and the question names
    // old.grp, the file at the new name's group file (the model itself), which goes with the
    // save. The model is then old.seg.
    session.CopyToWork(std::string(KX_TEST_DATA) + "/table_model.seg", "old.grp");
    journey::OpenSegmentByKeys(session, "old.grp");
    session.Key("ctrl+s");
    EXPECT_EQ("old.seg", NameOffered(session));
    session.Key("Return");
    EXPECT_TRUE(journey::AnswerMessage(session, "old.grp (removed: the segment has no groups)", "OK"));
    ASSERT_TRUE(journey::WaitUntil([&] { return !ReadFileBytes(session.WorkFile("old.seg")).empty(); }, 10000));
    EXPECT_EQ(0u, ReadFileBytes(session.WorkFile("old.seg")).rfind("SCUL 4 ", 0));
    EXPECT_EQ("", ReadFileBytes(session.WorkFile("old.grp")));
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

TEST(SculptureJourney, ALassoAnAlphaDragAndAFlipFromTheMenuWithUndoAndRedo) {
    journey::Session session;
    const OpenedTable table = OpenTableModel(session, "lasso.seg");
    auto at = [&](float x, float y) { return table.At(x, y); };
    auto green = [&](const journey::Image& image, float x, float y) {
        return image.HasBoxNear(at(x, y), journey::kGreen, 1, 1);
    };
    // The ring: (0, 80), (20, 100), (40, 80), (20, 60), closed; the pivot is (10, 10).
    // Shift+G is the lasso: a triangle clicked round the ring's three lower points, closed by
    // a click on its first corner, chooses them and leaves the top one out.
    session.Key("shift+g");
    for (const auto& corner : std::vector<std::pair<float, float>>{{-12, 90}, {52, 90}, {20, 40}, {-12, 90}}) {
        session.Click(at(corner.first, corner.second));
        session.Sync();
    }
    const std::vector<std::pair<float, float>> lower = {{0, 80}, {40, 80}, {20, 60}};
    {
        const journey::Image image = session.SettledScreenshot("lasso");
        for (const auto& p : lower) EXPECT_TRUE(green(image, p.first, p.second)) << "lassoed " << p.first << "," << p.second;
        EXPECT_FALSE(green(image, 20, 100)) << "outside the lasso";
        EXPECT_TRUE(PointBoxNear(image, at(20, 100)));
        EXPECT_FALSE(green(image, 40, 40)) << "outside the lasso";
    }

    // The Alpha tool of the Tools panel, then a drag 20 pixels to the right: one degree a
    // pixel on both sides of every chosen (smooth) point. Ctrl+S writes them.
    const journey::Window alpha = ControlById(session, "DrawButtonClass", 10280);
    ASSERT_TRUE(alpha.Valid());
    session.Click(Middle(alpha));
    // The tool is taken before the drag starts, and the drag is done before the save.
    session.Sync();
    const Point from = at(60, 60);
    session.Drag(from, Point{from.x + 20, from.y}, 1, 10);
    session.Sync();
    session.Key("ctrl+s");
    const std::string saved = session.WorkFile("lasso.seg");
    auto sideLines = [&](const std::string& text) {
        const std::vector<std::string> lines = journey::ReadFileLines(saved);
        return static_cast<int>(std::count(lines.begin(), lines.end(), text));
    };
    ASSERT_TRUE(journey::WaitUntil([&] { return sideLines("20 0 1") > 0; }, 10000)) << ReadFileBytes(saved);
    EXPECT_EQ(6, sideLines("20 0 1")) << ReadFileBytes(saved);

    // Edit > Flip > X-Axis mirrors the chosen points through the pivot: x to 20 - x.
    const std::vector<std::pair<float, float>> flipped = {{20, 80}, {-20, 80}, {0, 60}};
    auto expectGreenAt = [&](const char* shot, const std::vector<std::pair<float, float>>& points) {
        const journey::Image image = session.SettledScreenshot(shot);
        for (const auto& p : points) EXPECT_TRUE(green(image, p.first, p.second)) << shot << " " << p.first << "," << p.second;
        return image;
    };
    // By its letters: the submenu opens under its item.
    session.Key("alt+e");
    session.Sync();
    session.Key("f");
    session.Sync();
    session.Key("x");
    session.Sync();
    {
        const journey::Image image = expectGreenAt("flipped", flipped);
        EXPECT_FALSE(PointBoxNear(image, at(40, 80))) << "nothing left at (40, 80)";
    }
    // Ctrl+Z puts them back, Ctrl+Y flips them again.
    session.Key("ctrl+z");
    {
        const journey::Image image = expectGreenAt("flip_undone", lower);
        EXPECT_FALSE(PointBoxNear(image, at(-20, 80))) << "nothing left at (-20, 80)";
    }
    session.Key("ctrl+y");
    expectGreenAt("flip_redone", flipped);

    // Saved again: the ring's points where the flip put them, the top one where it was.
    session.Key("ctrl+s");
    ASSERT_TRUE(journey::WaitUntil(
        [&] {
            std::string error;
            const std::vector<SavedSpline> splines = ReadSegmentSplines(saved, &error);
            return splines.size() == 3 && splines[2].points.size() == 4 && splines[2].points[0].x == 20;
        },
        10000))
        << ReadFileBytes(saved);
    std::string error;
    const std::vector<SavedSpline> splines = ReadSegmentSplines(saved, &error);
    ASSERT_EQ("", error);
    const std::vector<std::pair<float, float>> ring = {{20, 80}, {20, 100}, {-20, 80}, {0, 60}};
    for (size_t i = 0; i < ring.size(); ++i) {
        EXPECT_FLOAT_EQ(ring[i].first, splines[2].points[i].x) << i;
        EXPECT_FLOAT_EQ(ring[i].second, splines[2].points[i].y) << i;
    }
    EXPECT_TRUE(splines[2].closed);
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

// Keypad 5 turns the segment's window to the top view, and Shift+Z fits the model in it.
void ShowTopViewFitted(journey::Session& session, const std::string& segment) {
    session.Key("KP_5");
    ASSERT_TRUE(journey::WaitUntil(
        [&] { return session.FindWindow("MdiSculptClass", "SCULPTURE: [Top] " + segment).Valid(); }, 10000));
    session.Key("shift+z");
}

TEST(SculptureJourney, ARingSweptAlongASplineFromTheTopViewIsUndoneRedoneAndSaved) {
    journey::Session session;
    const journey::Window sculpt = OpenCopiedSegment(session, "sweep.seg", "sweep.seg");
    // A ring of four points round the origin in the ground plane, (10, 0, 0), (0, 0, 10),
    // (-10, 0, 0), (0, 0, -10), and a path along x through (40, 0, 0), (80, 0, 0) and
    // (120, 0, 0); the pivot is the origin. The keypad's 5 shows the top view and Shift+Z
    // fits it: there the model's x runs across and its z up or down (all symmetric here).
    ShowTopViewFitted(session, "sweep");
    // The fitted view reaches under the Tools panel: Ctrl+T puts the panel away.
    session.Key("ctrl+t");
    const journey::ViewProjection view = journey::ViewProjection::Fitted(sculpt, -10, -10, 120, 10);
    auto at = [&](float x, float z) { return view.ToScreen(sculpt, x, z); };
    const std::vector<std::pair<float, float>> ring = {{10, 0}, {0, 10}, {-10, 0}, {0, -10}};
    {
        const journey::Image image = session.SettledScreenshot("top_view");
        for (const auto& p : ring) EXPECT_TRUE(PointBoxNear(image, at(p.first, p.second))) << p.first << "," << p.second;
    }
    // G and a band round the ring choose it; Shift+E is Extrude Along, which asks for the path
    // spline; a click on the path's first point sweeps the ring along it.
    session.Key("g");
    session.Drag(at(-16, -16), at(16, 16));
    session.Key("shift+e");
    ASSERT_TRUE(journey::AnswerMessage(session, "Select Spline", "", 10000));
    session.Click(at(40, 0));
    // A copy of the ring at each point of the path, stood across it: each lies in the plane
    // x = the path point's, its points 10 from the path above, below and to either side. Seen
    // from the top: boxes at (x, 10), (x, 0) and (x, -10). The ring is no longer round the
    // origin: it became the first copy.
    const std::vector<float> pathX = {40, 80, 120};
    auto expectSwept = [&](const char* shot) {
        const journey::Image image = session.SettledScreenshot(shot);
        for (float x : pathX)
            for (float z : {-10.0f, 0.0f, 10.0f}) EXPECT_TRUE(PointBoxNear(image, at(x, z))) << shot << " " << x << "," << z;
        EXPECT_FALSE(PointBoxNear(image, at(-10, 0))) << shot << ": the ring left the origin";
        EXPECT_FALSE(PointBoxNear(image, at(0, 10))) << shot << ": the ring left the origin";
    };
    expectSwept("swept");
    session.Key("ctrl+z");
    {
        const journey::Image image = session.SettledScreenshot("sweep_undone");
        for (const auto& p : ring) EXPECT_TRUE(PointBoxNear(image, at(p.first, p.second))) << "undone " << p.first;
        EXPECT_FALSE(PointBoxNear(image, at(80, 10))) << "no copy after undo";
    }
    session.Key("ctrl+y");
    expectSwept("sweep_redone");

    // Saved: the path's points, and round each of them the four points of a copy.
    session.Key("ctrl+s");
    const std::string saved = session.WorkFile("sweep.seg");
    ASSERT_TRUE(journey::WaitUntil(
        [&] {
            std::string error;
            return ReadSegmentSplines(saved, &error).size() > 2;
        },
        10000))
        << ReadFileBytes(saved);
    std::string error;
    const std::vector<SavedSpline> splines = ReadSegmentSplines(saved, &error);
    ASSERT_EQ("", error);
    std::vector<std::vector<float>> expected;
    for (float x : pathX) {
        expected.push_back({x, 0, 0});
        for (const auto& yz : std::vector<std::pair<float, float>>{{10, 0}, {-10, 0}, {0, 10}, {0, -10}})
            expected.push_back({x, yz.first, yz.second});
    }
    std::vector<std::vector<float>> found;
    for (const SavedSpline& s : splines)
        for (const SavedPoint& p : s.points) {
            bool known = false;
            for (size_t i = 0; i < found.size(); ++i)
                known = known || (std::fabs(found[i][0] - p.x) < 1e-3f && std::fabs(found[i][1] - p.y) < 1e-3f &&
                                  std::fabs(found[i][2] - p.z) < 1e-3f);
            if (!known) found.push_back({p.x, p.y, p.z});
        }
    EXPECT_EQ(expected.size(), found.size()) << ReadFileBytes(saved);
    for (const std::vector<float>& e : expected) {
        bool there = false;
        for (const std::vector<float>& f : found)
            there = there || (std::fabs(f[0] - e[0]) < 1e-3f && std::fabs(f[1] - e[1]) < 1e-3f && std::fabs(f[2] - e[2]) < 1e-3f);
        EXPECT_TRUE(there) << e[0] << "," << e[1] << "," << e[2] << "\n" << ReadFileBytes(saved);
    }
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

TEST(SculptureJourney, ThePatchNormalsShownFlippedUndoneAndSaved) {
    journey::Session session;
    const journey::Window sculpt = OpenCopiedSegment(session, "one_patch.seg", "normals.seg");
    // One flat patch from (0, 0) to (10, 10) in the z = 0 plane. From the top (keypad 5, fitted
    // with Shift+Z) it is a line along x, and its normals stand across it, up or down the
    // screen.
    ShowTopViewFitted(session, "normals");
    const Point corner = journey::ViewProjection::Fitted(sculpt, 0, 0, 10, 0).ToScreen(sculpt, 0, 0);
    {
        const journey::Image image = session.SettledScreenshot("top");
        EXPECT_TRUE(PointBoxNear(image, corner));
    }
    // Lit pixels in the column of the corner, 20 to 100 pixels above it (+1) or below it (-1).
    auto litAlong = [&](const journey::Image& image, int side) {
        int lit = 0;
        for (int d = 20; d <= 100; ++d) lit += image.At(corner.x, corner.y - side * d) != journey::kBlack;
        return lit;
    };
    // Which side the normal stands on, from a screenshot: +1, -1, or 0 for none or both.
    auto normalSide = [&](const char* shot) {
        const journey::Image image = session.SettledScreenshot(shot);
        const int up = litAlong(image, 1), down = litAlong(image, -1);
        EXPECT_TRUE((up > 60) != (down > 60)) << shot << ": up " << up << ", down " << down;
        return up > 60 ? 1 : down > 60 ? -1 : 0;
    };
    // A click on the corner makes it the current point; the Normals tool draws the patch's
    // normal there.
    session.Click(corner);
    const journey::Window normals = ControlById(session, "DrawButtonClass", 10259);
    ASSERT_TRUE(normals.Valid());
    session.Click(Middle(normals));
    const int first = normalSide("normal");
    ASSERT_NE(0, first);
    // The right button on the tool flips the normals: the line stands on the other side.
    session.Click(Middle(normals), 3);
    EXPECT_EQ(-first, normalSide("flipped"));
    // Ctrl+Z takes the flip back: the tool shows the normal where it was.
    session.Key("ctrl+z");
    session.Click(Middle(normals));
    EXPECT_EQ(first, normalSide("flip_undone"));
    // Ctrl+Y flips them again (the patch's corners are chains of two points, each chain
    // turned once), and Ctrl+S keeps it: after a fresh run the tool shows them flipped.
    session.Key("ctrl+y");
    session.Click(Middle(normals));
    EXPECT_EQ(-first, normalSide("flip_redone"));
    session.Key("ctrl+s");
    const std::string saved = session.WorkFile("normals.seg");
    const std::string original = ReadFileBytes(std::string(KX_TEST_DATA) + "/one_patch.seg");
    EXPECT_TRUE(journey::WaitUntil([&] { return ReadFileBytes(saved) != original; }, 10000)) << "saved";
    // The Tools panel has the keyboard now: the menu is chosen with the mouse. Nothing is
    // left to ask about, so the program ends at once.
    session.ChooseMenuByMouse({"File", "Exit"});
    ASSERT_TRUE(session.WaitForProgramExit());
    session.StartProgram();
    journey::OpenSegmentByKeys(session, "normals.seg");
    ShowTopViewFitted(session, "normals");
    session.Click(corner);
    session.Click(Middle(ControlById(session, "DrawButtonClass", 10259)));
    EXPECT_EQ(-first, normalSide("flipped_after_reopening"));
    session.ChooseMenuByMouse({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

TEST(SculptureJourney, PointsHiddenDeletedAndARingBrokenByTheirKeysThenUndone) {
    journey::Session session;
    const OpenedTable table = OpenTableModel(session, "keys.seg");
    auto at = [&](float x, float y) { return table.At(x, y); };
    // Spline A (0, 0), (40, 0), (80, 0); spline B from A's middle point up to (40, 40); the
    // ring (0, 80), (20, 100), (40, 80), (20, 60), closed.
    const std::vector<std::pair<float, float>> all = {{0, 0},   {40, 0},   {80, 0},  {40, 40},
                                                      {0, 80}, {20, 100}, {40, 80}, {20, 60}};
    auto boxes = [&](const journey::Image& image, const std::vector<std::pair<float, float>>& points) {
        int shown = 0;
        for (const auto& p : points) shown += PointBoxNear(image, at(p.first, p.second)) ? 1 : 0;
        return shown;
    };
    // G and a band round B's top point choose it.
    session.Key("g");
    session.Drag(at(34, 34), at(46, 46));
    {
        const journey::Image image = session.SettledScreenshot("picked");
        EXPECT_TRUE(image.HasBoxNear(at(40, 40), journey::kGreen, 1, 1));
        EXPECT_EQ(8, boxes(image, all));
    }
    // H hides every point outside the chosen points' attach chains; H again shows them.
    session.Key("h");
    {
        // Hiding leaves nothing chosen: the point that stays shows red.
        const journey::Image image = session.SettledScreenshot("hidden");
        EXPECT_TRUE(image.HasBoxNear(at(40, 40), journey::kRed, 1, 1));
        EXPECT_EQ(0, boxes(image, {{0, 0}, {80, 0}, {0, 80}, {20, 60}})) << "hidden points";
    }
    session.Key("h");
    EXPECT_EQ(8, boxes(session.SettledScreenshot("shown_again"), all));

    // Chosen again, Delete takes the point away, and with it spline B, left with one point;
    // Ctrl+Z brings them back.
    session.Key("g");
    session.Drag(at(34, 34), at(46, 46));
    session.Key("Delete");
    {
        const journey::Image image = session.SettledScreenshot("deleted");
        EXPECT_FALSE(PointBoxNear(image, at(40, 40))) << "deleted";
        EXPECT_EQ(7, boxes(image, all));
    }
    session.Key("ctrl+z");
    EXPECT_EQ(8, boxes(session.SettledScreenshot("delete_undone"), all));

    // A click on the ring's top point and X break the ring open there; saved, the ring is
    // no longer closed. Ctrl+Z closes it again.
    session.Click(at(20, 100));
    session.Key("x");
    session.Key("ctrl+s");
    const std::string saved = session.WorkFile("keys.seg");
    auto ringClosed = [&](bool* closed) {
        std::string error;
        const std::vector<SavedSpline> splines = ReadSegmentSplines(saved, &error);
        for (const SavedSpline& spline : splines)
            for (const SavedPoint& p : spline.points)
                if (p.x == 20 && p.y == 100) {
                    *closed = spline.closed;
                    return true;
                }
        return false;
    };
    bool closed = true;
    ASSERT_TRUE(journey::WaitUntil([&] { return ringClosed(&closed) && !closed; }, 10000))
        << ReadFileBytes(saved);
    EXPECT_EQ(8, boxes(session.SettledScreenshot("broken"), all));
    session.Key("ctrl+z");
    session.Key("ctrl+s");
    EXPECT_TRUE(journey::WaitUntil([&] { return ringClosed(&closed) && closed; }, 10000))
        << ReadFileBytes(saved);
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

// A figure of two segments: the body, a line from (-20, 0) to (20, 0), and below it the
// arm, a line from (0, -30) to (0, 30).
const char kPairFigure[] =
    "FIGU 6 0 1 0 0 0\n0\nNOMARKERS\nNOROTOSCOPES\n"
    "body.seg\n2\n0 0 0\n1 1 1\n0 0 0\n0 0 0\n0 360 0 180 0 0\n0 1\n"
    "arm.seg\n2\n0 0 0\n1 1 1\n0 0 0\n0 0 0\n0 360 0 180 0 0\n0 0\n";
const char kBodySegment[] =
    "SCUL 4 0 1 0 0 0\n0\n-20 0 0 20 0 0\n0 0 0\nNOMARKERS\nNOROTOSCOPES\n"
    "1\n2\n1 0 1\n-20 0 0\n0\n0\n1 0 2\n20 0 0\n0\n0\n";
const char kArmSegment[] =
    "SCUL 4 0 1 0 0 0\n0\n0 -30 0 0 30 0\n0 0 0\nNOMARKERS\nNOROTOSCOPES\n"
    "1\n2\n1 0 1\n0 -30 0\n0\n0\n1 0 2\n0 30 0\n0\n0\n";

TEST(SculptureJourney, TheInfoPanelsSegmentListTurnsTheWindowToAnotherSegmentOfTheFigure) {
    journey::Options options;
    options.files["pair/pair.fig"] = kPairFigure;
    options.files["pair/body.seg"] = kBodySegment;
    options.files["pair/arm.seg"] = kArmSegment;
    journey::Session session(options);
    session.StartProgram();
    session.ChooseMenuByMouse({"File", "Open Figure..."});
    session.AnswerFileDialog("Open Figure", "C:\\work\\pair\\pair.fig");
    session.WaitForWindow("MdiCharactClass", "CHARACTER: [Front] pair");
    session.SettledScreenshot();
    // F2 opens the current segment, the body, in a Sculpture window.
    session.Key("F2");
    const journey::Window body = session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] body");
    journey::ViewProjection view =
        journey::ViewProjection::ForClient(body.client.Width(), body.client.Height(), true);
    view.FitBox(-20, 0, 20, 0);
    auto expectBoxes = [&](const journey::Window& w, const journey::ViewProjection& v, const char* shot,
                           const std::vector<std::pair<float, float>>& points) {
        const journey::Image image = session.SettledScreenshot(shot);
        for (const auto& p : points) {
            const Point pixel = v.ToPixel(p.first, p.second);
            EXPECT_TRUE(PointBoxNear(image, w.ClientPoint(pixel.x, pixel.y))) << shot << " " << p.first << "," << p.second;
        }
    };
    expectBoxes(body, view, "body", {{-20, 0}, {20, 0}});

    // Ctrl+I: the Info panel's segment list holds the figure's two segments, the body
    // chosen; choosing the arm, the second row of the opened list, turns the window to it.
    session.Key("ctrl+i");
    const journey::Window info = session.WaitForWindow("WndClass", "Info");
    const journey::Window list = session.Control(info, 10301);
    ASSERT_TRUE(list.Valid());
    EXPECT_EQ("body", session.Text(list));
    session.Click(Middle(list));
    session.Sync();
    journey::Window rows;
    ASSERT_TRUE(journey::WaitUntil(
        [&] {
            for (const journey::Window& w : session.Windows())
                if (w.className == "ComboLBox" && w.rect.left == list.rect.left && w.rect.top >= list.rect.bottom - 2)
                    rows = w;
            return rows.Valid();
        },
        10000));
    // Two rows of equal height inside a one-pixel border.
    const int rowHeight = (rows.rect.bottom - rows.rect.top - 2) / 2;
    ASSERT_GT(rowHeight, 4);
    session.Click(Point{Middle(rows).x, rows.rect.top + 1 + rowHeight + rowHeight / 2});
    const journey::Window arm = session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] arm");
    EXPECT_EQ(" arm", session.Text(session.Control(info, 10301)));
    journey::ViewProjection armView =
        journey::ViewProjection::ForClient(arm.client.Width(), arm.client.Height(), true);
    armView.FitBox(0, -30, 0, 30);
    expectBoxes(arm, armView, "arm", {{0, -30}, {0, 30}});
    {
        const journey::Image image = session.SettledScreenshot("body_gone");
        const Point left = armView.ToPixel(-20, 0);
        EXPECT_FALSE(PointBoxNear(image, arm.ClientPoint(left.x, left.y))) << "the body is no longer shown";
    }
}

// An n x n lattice as a segment file: n rows of n points, then n columns whose points are
// attached to the rows' points.
std::string LatticeText(int n) {
    std::string text = "SCUL 4 0 1 0 0 0\n0\n0 0 0 " + std::to_string(n - 1) + " " + std::to_string(n - 1) +
                       " 0\n0 0 0\nNOMARKERS\nNOROTOSCOPES\n" + std::to_string(2 * n) + "\n";
    for (int row = 0; row < n; ++row) {
        text += std::to_string(n) + "\n";
        for (int col = 0; col < n; ++col)
            text += "0 0 " + std::to_string(row * n + col + 1) + "\n" + std::to_string(col) + " " +
                    std::to_string(row) + " 0\n0\n0\n";
    }
    for (int col = 0; col < n; ++col) {
        text += std::to_string(n) + "\n";
        for (int row = 0; row < n; ++row)
            text += "0 1 " + std::to_string(n * n + col * n + row + 1) + "\n" + std::to_string(row * n + col + 1) +
                    "\n0\n0\n";
    }
    return text;
}

// Opens a document of C:\work from File > Open Segment... by the mouse; the milliseconds
// from the file dialog's answer until the Sculpture window is there (-1 when it is not).
long OpenLattice(journey::Session& session, const std::string& name, bool expectWindow) {
    session.ChooseMenuByMouse({"File", "Open Segment..."});
    const auto start = std::chrono::steady_clock::now();
    session.AnswerFileDialog("Open Segment", session.WorkFileWindows(name));
    if (!expectWindow) return -1;
    const journey::Window window =
        session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] " + name.substr(0, name.rfind('.')), 60000);
    if (!window.Valid()) return -1;
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

TEST(SculptureJourney, ALatticeOverTheMemoryLimitSaysSoAndOpensOnceMaxMemoryUsedIsRaised) {
    journey::Options options;
    options.files["lattice200.seg"] = LatticeText(200);
    options.files["lattice400.seg"] = LatticeText(400);
    journey::Session session(options);
    session.StartProgram();

    // Under the default limit (24,000 K) the 200 x 200 lattice (80,000 points) reads but its
    // working copy does not fit: the box says so, names the setting, and no window opens.
    OpenLattice(session, "lattice200.seg", false);
    const journey::Window box = session.WaitForDialog(journey::kProgramCaption);
    session.SettledScreenshot("needs_memory");
    EXPECT_TRUE(session.ChildWindow(box, "Static", "Raise Max. Memory Used in File > Global Preferences").Valid());
    EXPECT_TRUE(journey::AnswerMessage(session, "This Segment Needs More Memory Than Max. Memory Used Allows.", "OK"));
    for (const journey::Window& w : session.Windows()) EXPECT_NE(w.className, "MdiSculptClass") << w.text;

    // Max. Memory Used raised to 200,000 K in Global Preferences, by the keyboard in its field.
    session.ChooseMenuByMouse({"File", "Global Preferences..."});
    const journey::Window dialog = session.WaitForDialog("Global Preferences");
    const journey::Window field = session.Control(dialog, 14100);
    ASSERT_TRUE(field.Valid());
    EXPECT_EQ(session.Text(field), "24000");
    session.Click(field.client.Center());
    session.Key("End shift+Home BackSpace");
    session.Type("200000");
    session.ClickButton(dialog, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(dialog, 5000));

    // Now both lattices open; what the user waits for is logged (the 400 x 400 one holds
    // 320,000 points).
    for (const char* name : {"lattice200.seg", "lattice400.seg"}) {
        const long ms = OpenLattice(session, name, true);
        EXPECT_GE(ms, 0) << name << " did not open";
        ::testing::Test::RecordProperty(std::string(name) + "_open_ms", static_cast<int>(ms));
        std::printf("%s opened in %ld ms\n", name, ms);
        EXPECT_LT(ms, 20000) << name;
        session.SettledScreenshot(std::string(name).substr(0, std::string(name).rfind('.')));
    }
    for (const journey::Window& w : session.Windows())
        EXPECT_FALSE(w.className == "#32770" && w.text == journey::kProgramCaption) << "a message box is open";
    session.ChooseMenuByMouse({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

// The COG tool (Shift+P, the Pivot button's other use): a click on quad.seg's patch makes the
// point clicked the model's origin. The view centres on it at once, Ctrl+S keeps it: the file
// saved holds every corner moved by the point clicked. Ctrl+Z puts the corners back, shown
// about the same middle, and the file saved then holds them where they were.
TEST(SculptureJourney, TheCogToolMakesThePointClickedTheSavedOrigin) {
    journey::Session session;
    const journey::Window sculpt = OpenCopiedSegment(session, "quad.seg", "quad.seg");
    const journey::ViewProjection view = journey::ViewProjection::Fitted(sculpt, 0, 0, 40, 30);
    const std::vector<SavedPoint> corners = {{0, 0, 0}, {40, 0, 0}, {40, 30, 0}, {0, 30, 0}};
    auto savedCorners = [&] {
        std::string error;
        const std::vector<SavedSpline> splines = ReadSegmentSplines(session.WorkFile("quad.seg"), &error);
        EXPECT_EQ("", error);
        std::vector<SavedPoint> points;
        for (const SavedSpline& s : splines) points.insert(points.end(), s.points.begin(), s.points.end());
        return points;
    };
    // Every point saved lies on one of the corners moved by `by` (within the pixel clicked).
    auto expectCornersMovedBy = [&](float byX, float byY, const char* what) {
        const std::vector<SavedPoint> saved = savedCorners();
        ASSERT_EQ(6u, saved.size()) << what;
        std::vector<bool> met(corners.size(), false);
        const float slack = 1.0f / view.scale + 0.01f;
        for (const SavedPoint& p : saved) {
            bool found = false;
            for (std::size_t c = 0; c < corners.size(); ++c)
                if (std::fabs(corners[c].x - byX - p.x) <= slack && std::fabs(corners[c].y - byY - p.y) <= slack &&
                    std::fabs(p.z) <= 0.01f)
                    found = met[c] = true;
            EXPECT_TRUE(found) << what << ": " << p.x << "," << p.y << "," << p.z;
        }
        EXPECT_EQ(std::vector<bool>(corners.size(), true), met) << what;
    };

    // Shift+P, then a click at (10, 10) on the patch, clear of the Tools panel.
    const Point clicked = view.ToScreen(sculpt, 10, 10);
    float originX = 0, originY = 0;
    view.ToView(Point{clicked.x - sculpt.client.left, clicked.y - sculpt.client.top}, &originX, &originY);
    session.Key("shift+p");
    session.Click(clicked);
    // The view is centred on the new origin: the corners' boxes stand where the same zoom
    // without pan puts them, the point clicked in the middle.
    journey::ViewProjection centred = view;
    centred.panX = centred.panY = 0;
    {
        const journey::Image shot = session.SettledScreenshot("origin_moved");
        int seen = 0;
        for (const SavedPoint& c : corners) {
            const Point at = centred.ToScreen(sculpt, c.x - originX, c.y - originY);
            if (at.x < sculpt.client.left + 8 || at.x > sculpt.client.right - 8 || at.y < sculpt.client.top + 8 ||
                at.y > sculpt.client.bottom - 8 || (at.x >= 870 && at.y <= 350))
                continue;  // outside the view, or under the Tools panel
            ++seen;
            EXPECT_TRUE(PointBoxNear(shot, at, 2)) << "corner " << c.x << "," << c.y;
        }
        EXPECT_GE(seen, 1);
    }
    const std::string original = ReadFileBytes(session.WorkFile("quad.seg"));
    session.Key("ctrl+s");
    ASSERT_TRUE(journey::WaitUntil([&] { return ReadFileBytes(session.WorkFile("quad.seg")) != original; }, 10000));
    expectCornersMovedBy(originX, originY, "saved");

    // Ctrl+Z puts the corners back; the view stays where it is, so the corner at the old
    // origin stands in its middle.
    session.Sync();
    const std::string moved = ReadFileBytes(session.WorkFile("quad.seg"));
    session.Key("ctrl+z");
    EXPECT_TRUE(PointBoxNear(session.SettledScreenshot("undone"), centred.ToScreen(sculpt, 0, 0), 2));
    session.Key("ctrl+s");
    ASSERT_TRUE(journey::WaitUntil([&] { return ReadFileBytes(session.WorkFile("quad.seg")) != moved; }, 10000));
    expectCornersMovedBy(0, 0, "undone");
    session.ChooseMenuByMouse({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

}  // namespace
