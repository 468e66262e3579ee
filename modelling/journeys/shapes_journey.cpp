// The Sculpture window's shape makers as a user meets them. A new segment: a Targa picture
// chosen as the front view's template, its bar traced with three points, the profile
// lathed (L), a decal added in the Decal List (Ctrl+D) and glued onto the patch facing the
// viewer (V, a click), the segment saved and shown flattened; a fresh run opens it with its
// template and decal. And text: the letter O in Liberation Sans from the font dialog (F).
// And patch colours chosen in the TopBar, applied with C, saved, reopened and cleared; saved
// as a name whose colour file is read-only, which says so and changes no file, and again
// once it may be written. And a decal glued to the selected patch in the Decal List, copied
// and pasted into a new segment.
// Every expected place is worked out here from the view's projection and the saved files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "modelling/win32/sculpt_ids.h"
#include "testing/journey/dialog_steps.h"
#include "testing/journey/journey.h"
#include "testing/journey/program_exit.h"
#include "testing/test_pictures.h"

namespace {

using journey::Point;
using journey::Rgb;

constexpr Rgb kTemplateBlue{0, 0, 160};
constexpr Rgb kBarCyan{0, 255, 255};
constexpr Rgb kDecalYellow{255, 255, 0};
constexpr Rgb kDecalKey{255, 0, 255};  // magenta: the decal's transparent colour

TestRgb Pixel(Rgb c) { return TestRgb{c.r, c.g, c.b}; }

// The template: 120 x 160, dark blue with a cyan bar at columns 86-89 to trace.
std::string TemplatePicture() {
    return TestTarga(120, 160, [](int x, int) { return Pixel(x >= 86 && x <= 89 ? kBarCyan : kTemplateBlue); });
}
// The decal: 24 x 24, magenta (its key colour) round a yellow square of 12.
std::string DecalPicture() {
    const TestRgb key = Pixel(kDecalKey);
    return TestTarga(
        24, 24, [](int x, int y) { return Pixel(x >= 6 && x < 18 && y >= 6 && y < 18 ? kDecalYellow : kDecalKey); },
        &key);
}

using journey::ReadFileLines;

struct SavedPoint {
    int number = 0, attachedTo = 0;  // attachedTo: the number of the point it sits on, or 0
    float x = 0, y = 0, z = 0;
    bool loopEnd = false;
};
struct SavedModel {
    std::vector<std::vector<SavedPoint>> splines;
    std::map<int, SavedPoint> byNumber;
    // The place (the position of the chain's head) of a point.
    SavedPoint Place(int number) const {
        SavedPoint p = byNumber.at(number);
        while (p.attachedTo) p = byNumber.at(p.attachedTo);
        return p;
    }
};

// A segment file read here, from its text: after the rotoscope block ("NOROTOSCOPES", or
// "ROTOSCOPES" and six views, each "norotoscope" or three lines of a template) the spline
// count, per spline its point count, per point "flags attached number", then the position
// or the number of the point it is attached to, and two settings lines.
SavedModel ReadModel(const std::string& path, std::string* error) {
    const std::vector<std::string> lines = ReadFileLines(path);
    SavedModel m;
    if (lines.empty() || lines[0].rfind("SCUL ", 0) != 0) {
        *error = "not a segment file: " + path;
        return m;
    }
    std::size_t at = 0;
    while (at < lines.size() && lines[at] != "NOROTOSCOPES" && lines[at] != "ROTOSCOPES") ++at;
    if (at >= lines.size()) {
        *error = "no rotoscope block";
        return m;
    }
    if (lines[at++] == "ROTOSCOPES")
        for (int view = 0; view < 6 && at < lines.size(); ++view) at += lines[at] == "norotoscope" ? 1 : 3;
    const int count = std::atoi(lines[at++].c_str());
    for (int s = 0; s < count && at < lines.size(); ++s) {
        std::vector<SavedPoint> spline;
        const int points = std::atoi(lines[at++].c_str());
        for (int i = 0; i < points && at + 3 < lines.size(); ++i, at += 4) {
            SavedPoint p;
            int flags = 0, attached = 0;
            std::sscanf(lines[at].c_str(), "%d %d %d", &flags, &attached, &p.number);
            p.loopEnd = (flags & 4) != 0;
            if (attached) {
                p.attachedTo = std::atoi(lines[at + 1].c_str());
            } else {
                std::sscanf(lines[at + 1].c_str(), "%f %f %f", &p.x, &p.y, &p.z);
            }
            spline.push_back(p);
            m.byNumber[p.number] = p;
        }
        m.splines.push_back(spline);
    }
    return m;
}

using journey::PointBoxNear;

TEST(ShapesJourney, TemplateTracedLathedAndADecalGluedAreSavedAndReopened) {
    journey::Options options;
    options.files["profile.tga"] = TemplatePicture();
    options.files["mark.tga"] = DecalPicture();
    journey::Session session(options);
    session.StartProgram();
    session.ChooseMenuByMouse({"File", "New Segment"});
    journey::Window sculpt = session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] untitled");
    session.SettledScreenshot();
    sculpt = session.Refresh(sculpt);
    const journey::ViewProjection view =
        journey::ViewProjection::ForClient(sculpt.client.Width(), sculpt.client.Height(), true);
    auto screen = [&](float x, float y) {
        const Point p = view.ToPixel(x, y);
        return sculpt.ClientPoint(p.x, p.y);
    };

    // Windows > Template List...: the picture lies behind the front view at its own size,
    // centred on the view's middle (an empty model keeps zoom 1 and no pan).
    ASSERT_TRUE(journey::ChooseTemplateByMenu(session, "profile.tga"));
    const journey::Image shownTemplate = session.SettledScreenshot("template");
    // Picture pixel (px, py) at about (middle - 60 + px, middle - 80 + py).
    const Point middle = sculpt.ClientPoint(view.CenterX(), view.CenterY());
    auto picture = [&](int px, int py) { return Point{middle.x - 60 + px, middle.y - 80 + py}; };
    EXPECT_EQ(kTemplateBlue, shownTemplate.At(picture(30, 40))) << shownTemplate.Describe(picture(30, 40));
    EXPECT_EQ(kBarCyan, shownTemplate.At(picture(87, 100))) << shownTemplate.Describe(picture(87, 100));
    EXPECT_EQ(journey::kBlack, shownTemplate.At(picture(-20, 80))) << shownTemplate.Describe(picture(-20, 80));

    // The bar traced with three points (Shift+A: add mode that stays), then Escape.
    const std::vector<Point> traced = {picture(87, 30), picture(87, 80), picture(87, 130)};
    session.Key("shift+a");
    session.Drag(traced[0], traced[1]);
    session.Click(traced[2]);
    session.Key("Escape");
    const journey::Image tracedShot = session.SettledScreenshot("traced");
    for (const Point& p : traced) EXPECT_TRUE(PointBoxNear(tracedShot, p)) << "traced";
    float profileX = 0, topY = 0;
    view.ToView(Point{traced[0].x - sculpt.client.left, traced[0].y - sculpt.client.top}, &profileX, &topY);

    // L: the profile turned about the vertical axis through the pivot (the origin) in eight
    // sections: rings at the three heights, each starting on the +x side.
    session.Key("l");
    const journey::Image lathed = session.SettledScreenshot("lathed");
    for (const Point& p : traced) {
        float x = 0, y = 0;
        view.ToView(Point{p.x - sculpt.client.left, p.y - sculpt.client.top}, &x, &y);
        for (int k : {0, 1, 2, 3, 4}) {
            const float a = static_cast<float>(k) * 0.78539816f;
            EXPECT_TRUE(PointBoxNear(lathed, screen(profileX * std::cos(a), y))) << "ring point " << k;
        }
    }

    // Ctrl+D, the Decal List: the picture added, then closed.
    session.Key("ctrl+d");
    const journey::Window decals = session.WaitForDialog("Decal List");
    session.ClickButton(decals, "&Add");
    session.AnswerFileDialog("Open Decal Image", session.WorkFileWindows("mark.tga"));
    session.ClickButton(decals, "&Close");
    ASSERT_TRUE(session.WaitForWindowGone(decals, 5000));

    // V: glue mode. The decal follows the mouse at its own size; its magenta is
    // transparent, its yellow middle covers the view.
    const Point target = screen(0.35f * profileX, 0.5f * topY);
    session.MoveTo(target);
    const journey::Image before = session.SettledScreenshot("before_decal");
    session.Key("v");
    session.MoveTo(Point{target.x + 1, target.y});
    session.MoveTo(target);
    const journey::Image sprite = session.SettledScreenshot("decal");
    EXPECT_EQ(kDecalYellow, sprite.At(target)) << sprite.Describe(target);
    EXPECT_EQ(kDecalYellow, sprite.At(Point{target.x - 5, target.y + 5})) << sprite.Describe(target);
    for (const Point& o : {Point{-10, -10}, Point{9, -9}, Point{-9, 10}, Point{10, 0}}) {
        const Point p{target.x + o.x, target.y + o.y};
        EXPECT_EQ(before.At(p), sprite.At(p)) << "the key colour shows the view at " << sprite.Describe(p);
    }
    // A click glues it onto the patch the view shows there.
    session.Click(target);

    // Ctrl+S with the name asked for: the model and its surface map.
    session.Key("ctrl+s");
    session.AnswerFileDialog(journey::kProgramCaption, "vase");
    sculpt = session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] vase");
    std::string error;
    // A new segment is named in the folder the program works in: its own.
    const std::string saved = session.ProgramDir() + "/vase.seg";
    const SavedModel model = ReadModel(saved, &error);
    ASSERT_EQ("", error);
    ASSERT_EQ(11u, model.splines.size());
    for (int i = 0; i < 11; ++i) EXPECT_EQ(i < 3 ? 8u : 3u, model.splines[i].size()) << i;
    const std::vector<std::string> sur = ReadFileLines(session.ProgramDir() + "/vase.sur");
    ASSERT_GE(sur.size(), 12u);
    EXPECT_EQ(0u, sur[0].rfind("SURF 5", 0));
    EXPECT_EQ("1", sur[2]);  // one decal
    EXPECT_NE(std::string::npos, sur[3].find("mark.tga"));
    // Its items name patches by their corners' places; the one under the decal's middle faces
    // the viewer (z above 0) between the rings the middle lies between.
    std::size_t at = 4;
    while (at < sur.size() && sur[at].find(' ') != std::string::npos) ++at;  // colour, kind, settings lines
    const int items = std::atoi(sur[at++].c_str());
    ASSERT_GE(items, 1);
    float middleX = 0, middleY = 0;
    view.ToView(Point{target.x - sculpt.client.left, target.y - sculpt.client.top}, &middleX, &middleY);
    bool underMiddle = false;
    for (int i = 0; i < items && at + 4 < sur.size(); ++i, at += 5) {
        int ids[4] = {0, 0, 0, 0};
        std::sscanf(sur[at].c_str(), "%d %d %d %d", &ids[0], &ids[1], &ids[2], &ids[3]);
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f, minZ = 1e9f;
        for (int id : ids) {
            const SavedPoint p = model.Place(id);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
            minZ = std::min(minZ, p.z);
        }
        EXPECT_GE(minZ, -0.01f) << "a glued patch faces the viewer";
        if (middleX >= minX && middleX <= maxX && middleY >= minY && middleY <= maxY) underMiddle = true;
    }
    EXPECT_TRUE(underMiddle);

    // Edit > Flatten Segment: the rings unrolled around the vertical axis at the points'
    // mean distance from the origin; a point at angle a from +z goes to x = a R.
    double sum = 0;
    int count = 0;
    for (const auto& spline : model.splines)
        for (const SavedPoint& p : spline) {
            const SavedPoint place = model.Place(p.number);
            sum += std::sqrt(place.x * place.x + place.y * place.y + place.z * place.z);
            ++count;
        }
    const float radius = static_cast<float>(sum / count);
    const auto unrolled = [&](const SavedPoint& p) {
        const float length = std::sqrt(p.x * p.x + p.z * p.z);
        const float a = std::acos(std::max(-1.0f, std::min(1.0f, p.z / length)));
        return screen(p.x < 0 ? -a * radius : a * radius, p.y);
    };
    session.ChooseMenuByMouse({"Edit", "Flatten Segment"});
    // A busy machine can leave the view erased for a moment after the program goes idle:
    // wait for the first unrolled box before the settled picture is taken.
    journey::WaitUntil([&] { return PointBoxNear(session.Screenshot(), unrolled(model.splines[0][0])); }, 10000, 100);
    const journey::Image flat = session.SettledScreenshot("flattened");
    for (int ring = 0; ring < 3; ++ring) {
        for (const SavedPoint& p : {model.splines[ring][0], model.splines[ring][2], model.splines[ring][4]})
            EXPECT_TRUE(PointBoxNear(flat, unrolled(p))) << "unrolled " << p.number;
    }
    session.ChooseMenuByMouse({"Edit", "Unflatten Segment"});
    session.ChooseMenuByKeys({"File", "Exit"});
    ASSERT_TRUE(session.WaitForProgramExit());

    // A fresh run: the segment opens fitted to its model, its template behind it, and glue
    // mode shows its decal again.
    session.StartProgram();
    session.ChooseMenuByKeys({"File", "Open Segment..."});
    session.AnswerFileDialog("Open Segment", journey::Session::WindowsPath(saved));
    session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] vase");
    session.SettledScreenshot();
    const journey::Window reopened = session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] vase");
    journey::ViewProjection fitted =
        journey::ViewProjection::ForClient(reopened.client.Width(), reopened.client.Height(), true);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const auto& entry : model.byNumber) {
        const SavedPoint p = model.Place(entry.first);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    fitted.FitBox(minX, minY, maxX, maxY);
    auto again = [&](float x, float y) {
        const Point p = fitted.ToPixel(x, y);
        return reopened.ClientPoint(p.x, p.y);
    };
    const journey::Image opened = session.SettledScreenshot("reopened");
    // The template's dark blue, beside the model (picture pixel (15, 80) is 45 units left of
    // the middle at the view's zoom).
    const Point blue = again(-45.0f - fitted.panX, -fitted.panY);
    EXPECT_EQ(kTemplateBlue, opened.At(blue)) << opened.Describe(blue);
    EXPECT_TRUE(PointBoxNear(opened, again(model.splines[0][0].x, model.splines[0][0].y)));
    session.MoveTo(again(0.35f * profileX, 0.5f * topY));
    session.Key("v");
    const Point middle2 = again(0.35f * profileX, 0.5f * topY);
    session.MoveTo(Point{middle2.x + 1, middle2.y});
    session.MoveTo(middle2);
    const journey::Image decalAgain = session.SettledScreenshot("decal_again");
    EXPECT_EQ(kDecalYellow, decalAgain.At(middle2)) << decalAgain.Describe(middle2);
    session.Key("Escape");
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

TEST(ShapesJourney, LetterOFromTheFontDialogBecomesTwoClosedSplines) {
    journey::Session session;
    session.StartProgram();
    session.ChooseMenuByMouse({"File", "New Segment"});
    session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] untitled");
    // F: the font dialog, the text box first; the face typed into the font box.
    session.Key("f");
    const journey::Window font = session.WaitForDialog("Font");
    session.Type("O");
    const journey::Window face = session.Control(font, 1136);
    ASSERT_TRUE(face.Valid());
    session.Key("alt+f");
    session.Key("ctrl+a");
    session.Type("Liberation Sans");
    session.SettledScreenshot("font_dialog");
    session.ClickButton(font, "OK");
    ASSERT_TRUE(session.WaitForWindowGone(font, 5000));
    // Shift+Z fits the view to the letter; its boxes lie round its middle.
    session.Key("shift+z");
    session.SettledScreenshot("letter");
    session.Key("ctrl+s");
    session.AnswerFileDialog(journey::kProgramCaption, "letter");
    session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] letter");
    std::string error;
    const SavedModel model = ReadModel(session.ProgramDir() + "/letter.seg", &error);
    ASSERT_EQ("", error);
    ASSERT_EQ(2u, model.splines.size());
    for (const auto& spline : model.splines) {
        ASSERT_FALSE(spline.empty());
        EXPECT_TRUE(spline.back().loopEnd);
    }
    // The outer contour is taller than it is wide, like Liberation Sans's O (1398 x 1450
    // units); the inner one lies inside it.
    auto box = [](const std::vector<SavedPoint>& s, float* w, float* h, float* left) {
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (const SavedPoint& p : s) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        *w = x1 - x0;
        *h = y1 - y0;
        *left = x0;
    };
    float w0, h0, l0, w1, h1, l1;
    box(model.splines[0], &w0, &h0, &l0);
    box(model.splines[1], &w1, &h1, &l1);
    EXPECT_NEAR(1450.0f / 1398.0f, h0 / w0, 0.02f);
    EXPECT_LT(w1, w0);
    EXPECT_GT(l1, l0);
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

// The colour map file read here: after its header, the colour count, then per colour its
// entry count, its kind, its name, its colour and one line of corner numbers per patch.
std::map<std::string, std::set<std::set<int>>> SavedPatchColours(const std::string& path) {
    const std::vector<std::string> lines = ReadFileLines(path);
    std::map<std::string, std::set<std::set<int>>> colours;
    if (lines.size() < 3 || lines[0].rfind("COLO ", 0) != 0) return colours;
    std::size_t at = 2;
    const int count = std::atoi(lines[at++].c_str());
    for (int c = 0; c < count && at + 3 < lines.size(); ++c) {
        const int entries = std::atoi(lines[at].c_str());
        std::set<std::set<int>>& patches = colours[lines[at + 2]];
        at += 4;
        for (int e = 0; e < entries && at < lines.size(); ++e, ++at) {
            int ids[4] = {0, 0, 0, 0};
            std::sscanf(lines[at].c_str(), "%d %d %d %d", &ids[0], &ids[1], &ids[2], &ids[3]);
            patches.insert(std::set<int>(ids, ids + 4));
        }
    }
    return colours;
}

// Patch colours: "sky" chosen in the TopBar's material list, the whole square of four
// patches selected (Ctrl+A) and coloured with C, saved; a fresh run opens the segment with
// its colours, and Shift+C takes them off again.
TEST(ShapesJourney, PatchColourChosenInTheTopBarAppliedSavedReopenedAndCleared) {
    journey::Session session;
    session.CopyToWork(std::string(KX_TEST_DATA) + "/colour_square.seg", "square.seg");
    session.CopyToWork(std::string(KX_TEST_DATA) + "/colour_square.col", "square.col");
    const std::set<std::set<int>> square = {{1, 2, 4, 5}, {2, 3, 5, 6}, {4, 5, 7, 8}, {5, 6, 8, 9}};
    // The fixture: "skin" on none, "sky" on the upper right patch.
    ASSERT_EQ((std::set<std::set<int>>{{5, 6, 8, 9}}), SavedPatchColours(session.WorkFile("square.col"))["sky"]);
    session.StartProgram();
    journey::OpenSegmentByKeys(session, "square.seg");
    // The list holds the segment's colours in their order: "skin", then "sky".
    const journey::Window materials = journey::ControlById(session, "ComboBox", kSculptMaterialList);
    ASSERT_TRUE(materials.Valid());
    session.Click(Point{(materials.rect.left + materials.rect.right) / 2, (materials.rect.top + materials.rect.bottom) / 2});
    const journey::Window dropped = session.WaitForWindow("ComboLBox");
    const int itemHeight = dropped.client.Height() / 2;
    session.Click(dropped.ClientPoint(dropped.client.Width() / 2, itemHeight + itemHeight / 2));
    session.Sync();
    session.Key("ctrl+a");
    session.Key("c");
    session.Key("ctrl+s");
    ASSERT_TRUE(journey::WaitUntil(
        [&] { return SavedPatchColours(session.WorkFile("square.col"))["sky"] == square; }, 10000))
        << "every patch saved as sky";
    EXPECT_TRUE(SavedPatchColours(session.WorkFile("square.col"))["skin"].empty()) << "a patch has one colour";
    session.ChooseMenuByKeys({"File", "Exit"});
    ASSERT_TRUE(session.WaitForProgramExit());

    // A fresh run: the colours read back are the ones taken off; the file keeps both colours.
    session.StartProgram();
    journey::OpenSegmentByKeys(session, "square.seg");
    session.Key("ctrl+a");
    session.Key("shift+c");
    session.Key("ctrl+s");
    ASSERT_TRUE(journey::WaitUntil(
        [&] { return SavedPatchColours(session.WorkFile("square.col"))["sky"].empty(); }, 10000))
        << "the colours cleared";
    const auto cleared = SavedPatchColours(session.WorkFile("square.col"));
    EXPECT_EQ(2u, cleared.size());
    EXPECT_TRUE(cleared.count("skin") && cleared.at("skin").empty());

    // Save As onto copy.seg, whose colour file is read-only (one question names both files):
    // the model and its colours take the name together or not at all, so the message names
    // the colour file and why, and both older files stay as they were, with nothing of the
    // save beside them.
    auto copyFiles = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(session.WorkFile("")))
            if (entry.path().filename().string().rfind("copy.", 0) == 0)
                files[entry.path().filename().string()] = journey::ReadFileBytes(entry.path().string());
        return files;
    };
    const std::map<std::string, std::string> older = {{"copy.col", "older colours\n"}, {"copy.seg", "older model\n"}};
    for (const auto& [name, bytes] : older) std::ofstream(session.WorkFile(name), std::ios::binary) << bytes;
    std::filesystem::permissions(session.WorkFile("copy.col"), std::filesystem::perms::owner_read |
                                                                   std::filesystem::perms::group_read |
                                                                   std::filesystem::perms::others_read);
    session.ChooseMenuByKeys({"File", "Save As..."});
    session.AnswerFileDialog(journey::kProgramCaption, "copy");
    EXPECT_TRUE(journey::AnswerMessage(session, "Saving the segment as [ copy.seg ] replaces them:", "OK"));
    EXPECT_TRUE(journey::AnswerMessage(session, "copy.col ] is read-only.", "OK"));
    EXPECT_EQ(older, copyFiles());
    EXPECT_TRUE(session.FindWindow("MdiSculptClass", "SCULPTURE: [Front] square").Valid()) << "the window keeps its name";
    // Writable again: the same Save As writes both files and the window takes the name.
    std::filesystem::permissions(session.WorkFile("copy.col"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    session.ChooseMenuByKeys({"File", "Save As..."});
    session.AnswerFileDialog(journey::kProgramCaption, "copy");
    EXPECT_TRUE(journey::AnswerMessage(session, "Saving the segment as [ copy.seg ] replaces them:", "OK"));
    session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] copy");
    EXPECT_EQ(cleared, SavedPatchColours(session.WorkFile("copy.col")));
    const auto copied = copyFiles();
    EXPECT_EQ(2u, copied.size()) << "nothing of the saves beside the files";
    EXPECT_NE(older.at("copy.seg"), copied.count("copy.seg") ? copied.at("copy.seg") : "");
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

// The Decal List's Glue To Selected: quad.seg's patch selected whole (Ctrl+A), the decal
// added and glued to it in the dialog; the points copied (Ctrl+C) and pasted (Ctrl+V, Return:
// at the pivot) into a new segment, which brings the decal with them and is saved with its
// surface map; a fresh run opens the copy, and the Preview tool shows the decal's yellow
// middle on the middle of the patch.
TEST(ShapesJourney, ADecalGluedToTheSelectedPatchIsCopiedPastedIntoANewSegmentSavedAndReopened) {
    journey::Options options;
    options.files["mark.tga"] = DecalPicture();
    journey::Session session(options);
    session.CopyToWork(std::string(KX_TEST_DATA) + "/quad.seg", "quad.seg");
    session.StartProgram();
    const journey::Window quad = journey::OpenSegmentByKeys(session, "quad.seg");
    session.Key("ctrl+a");
    {
        // Every corner selected: green boxes (the one under the Tools panel aside).
        const journey::ViewProjection view = journey::ViewProjection::Fitted(quad, 0, 0, 40, 30);
        const journey::Image selected = session.SettledScreenshot("selected");
        for (const auto& [x, y] : {std::pair<float, float>{0, 0}, {40, 0}, {0, 30}})
            EXPECT_TRUE(selected.HasBoxNear(view.ToScreen(quad, x, y), journey::kGreen, 1, 1)) << x << "," << y;
    }
    session.Key("ctrl+d");
    const journey::Window decals = session.WaitForDialog("Decal List");
    session.ClickButton(decals, "&Add");
    session.AnswerFileDialog("Open Decal Image", session.WorkFileWindows("mark.tga"));
    session.ClickButton(decals, "&Glue To Selected");
    session.Sync();
    session.SettledScreenshot("glued");
    EXPECT_FALSE(session.FindWindow("#32770", journey::kProgramCaption).Valid()) << "no message: a patch was glued";
    session.ClickButton(decals, "&Close");
    ASSERT_TRUE(session.WaitForWindowGone(decals, 5000));

    // Copied, and pasted into a new segment at its pivot.
    session.Key("ctrl+c");
    session.ChooseMenuByMouse({"File", "New Segment"});
    session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] untitled");
    session.SettledScreenshot();
    session.Key("ctrl+v");
    session.Key("Return");
    session.SettledScreenshot("pasted");
    session.Key("ctrl+s");
    session.AnswerFileDialog(journey::kProgramCaption, "copy");
    session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] copy");
    // A name without a folder is saved in the folder the program last used.
    std::string folder;
    ASSERT_TRUE(journey::WaitUntil(
        [&] {
            for (const std::string& f : {session.WorkDir(), session.ProgramDir()})
                if (!ReadFileLines(f + "/copy.sur").empty()) folder = f;
            return !folder.empty();
        },
        10000))
        << "copy.sur written";
    // The copy's points kept quad's numbers (1, 2, 3, 5 are the patch's corners), and its
    // surface map holds the decal with one item on that patch.
    std::string error;
    const SavedModel model = ReadModel(folder + "/copy.seg", &error);
    ASSERT_EQ("", error);
    EXPECT_EQ(2u, model.splines.size());
    const std::vector<std::string> sur = ReadFileLines(folder + "/copy.sur");
    ASSERT_GE(sur.size(), 6u);
    EXPECT_EQ(0u, sur[0].rfind("SURF 5", 0));
    EXPECT_EQ("1", sur[2]);  // one decal
    EXPECT_NE(std::string::npos, sur[3].find("mark.tga"));
    std::size_t at = 4;
    while (at < sur.size() && sur[at].find(' ') != std::string::npos) ++at;  // colour, kind, settings lines
    ASSERT_LT(at + 1, sur.size());
    EXPECT_EQ("1", sur[at]);  // one item
    int ids[4] = {0, 0, 0, 0};
    std::sscanf(sur[at + 1].c_str(), "%d %d %d %d", &ids[0], &ids[1], &ids[2], &ids[3]);
    std::set<std::pair<float, float>> places;
    for (int id : ids)
        if (model.byNumber.count(id)) places.insert({model.Place(id).x, model.Place(id).y});
    EXPECT_EQ((std::set<std::pair<float, float>>{{0, 0}, {40, 0}, {40, 30}, {0, 30}}), places);
    // quad.seg was changed by the gluing and is not kept.
    journey::ExitWithoutSaving(session);
    ASSERT_TRUE(session.WaitForProgramExit(0));

    // A fresh run: the copy opens fitted to its patch; the Preview tool's click shows the
    // decal's yellow square on the patch's middle, the plain patch beside it grey.
    session.StartProgram();
    session.ChooseMenuByKeys({"File", "Open Segment..."});
    session.AnswerFileDialog("Open Segment", journey::Session::WindowsPath(folder + "/copy.seg"));
    session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] copy");
    session.SettledScreenshot();
    const journey::Window copy = session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] copy");
    const journey::ViewProjection view = journey::ViewProjection::Fitted(copy, 0, 0, 40, 30);
    const Point middle = view.ToScreen(copy, 20, 15), nearCorner = view.ToScreen(copy, 3, 3);
    session.Key("q");
    session.Click(middle);
    const journey::Image shaded = session.SettledScreenshot("decal_previewed");
    const Rgb inMiddle = shaded.At(middle), inCorner = shaded.At(nearCorner);
    EXPECT_TRUE(inMiddle.r > 60 && inMiddle.g > 60 && inMiddle.b < inMiddle.r / 2) << shaded.Describe(middle);
    EXPECT_TRUE(inCorner.r == inCorner.g && inCorner.g == inCorner.b && inCorner.r > 20) << shaded.Describe(nearCorner);
    session.Key("Escape");
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

}  // namespace
