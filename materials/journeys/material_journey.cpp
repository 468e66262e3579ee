// The Material window as a user meets it: a segment opened from the File menu, the Material
// window opened from the Windows menu, the material of a patch picked with the picker in
// the view, its type changed to Checker and the colour of its first operand typed in, the
// material saved under a new name and the segment saved; then a fresh run opens the window
// where it was, the segment again, and the operand's swatch shows the colour. And the
// preview: a band of a white patch traced in the view, then again in the colour typed in.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "resources/material_ids.h"
#include "testing/journey/journey.h"

namespace {

using journey::ReadFileBytes;

using journey::Point;

constexpr int kRowHeight = 18;  // every list row
constexpr int kEditToolButton = 10251;  // the Sculpture window's Tools panel: the Edit tool

// A draw button of the window: its control id carries its picture number in the high half.
journey::Window DrawButton(journey::Session& session, const journey::Window& panel, int id, int picture) {
    return session.Control(panel, id | (picture << 16));
}

// The middle of list row `index` of the Material window's list.
Point RowPoint(const journey::Window& list, int index) {
    return list.ClientPoint(list.client.Width() / 2, index * kRowHeight + kRowHeight / 2);
}

// A colour typed into the Material window's R, G and B boxes, each left with Return (the
// box takes its value then) and checked to hold it.
void TypeColour(journey::Session& session, const journey::Window& panel, const int (&colour)[3]) {
    const int boxes[3] = {IDC_MAT_RED, IDC_MAT_GREEN, IDC_MAT_BLUE};
    for (int c = 0; c < 3; ++c) {
        session.Click(session.Control(panel, boxes[c]).client.Center());
        session.Key("End shift+Home BackSpace");
        session.Type(std::to_string(colour[c]));
        session.Key("Return");
        session.Sync();
        EXPECT_EQ(std::to_string(colour[c]), session.Text(session.Control(panel, boxes[c])));
    }
}

// Milliseconds since a moment.
long long MillisecondsSince(std::chrono::steady_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - at).count();
}

// The item at `index` of the Type box's dropped list, clicked. The list holds Attribute,
// Checker, Gradient, Noise, Spherical, Blobby, Wave, Simple Color.
void ClickTypeItem(journey::Session& session, const journey::Window& dropped, int index) {
    const int items = 8;
    const int itemHeight = dropped.client.Height() / items;
    session.Click(dropped.ClientPoint(dropped.client.Width() / 2, index * itemHeight + itemHeight / 2));
}

// A type chosen in the Material window's Type box (its list dropped by a click).
void ChooseType(journey::Session& session, const journey::Window& panel, int index) {
    session.Click(session.Control(panel, IDC_MAT_TYPE).client.Center());
    ClickTypeItem(session, session.WaitForWindow("ComboLBox"), index);
    session.Sync();
}

// The quad segment (one four-sided patch, 40 by 30) opened from the File menu, the Material
// window shown from the Windows menu, and its picker clicked on the patch at model point
// (x, y) (the view opens fitted to the segment's points). Returns the Material window, and
// the screen pixel the picker clicked in `picked` when asked.
journey::Window PickInQuad(journey::Session& session, float x, float y, Point* picked = nullptr) {
    session.ChooseMenuByMouse({"File", "Open Segment..."});
    session.AnswerFileDialog("Open Segment", "C:\\work\\quad.seg");
    const journey::Window sculpt = session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] quad");
    session.ChooseMenuByMouse({"Windows", "Show Material Panel"});
    const journey::Window panel = session.WaitForWindow("WndClass", "Materials");
    session.Click(DrawButton(session, panel, IDC_MAT_PICKER, BMP_PICKER).client.Center());
    const Point at = journey::ViewProjection::Fitted(sculpt, 0, 0, 40, 30).ToScreen(sculpt, x, y);
    session.Click(at);
    if (picked) *picked = at;
    session.Sync();
    return panel;
}

TEST(MaterialJourney, PickedPatchMaterialBecomesACheckerWithAColourSavedAndReopened) {
    journey::Session session;
    session.CopyToWork(KX_SEGMENT_DATA "/quad.seg", "quad.seg");
    session.CopyToWork(KX_SEGMENT_DATA "/quad.col", "quad.col");
    session.CopyToWork(KX_TEST_DATA "/red.mat", "Material/red.mat");
    session.StartProgram();

    // The segment's patch (red) picked in its middle in the Material window.
    journey::Window panel = PickInQuad(session, 20, 15);
    EXPECT_EQ(218, panel.client.Width());
    // The patch's material is selected: a plain "Attribute" of red 255.
    panel = session.Refresh(panel);
    EXPECT_EQ("Attribute", session.Text(session.Control(panel, IDC_MAT_TYPE)));
    EXPECT_EQ("255", session.Text(session.Control(panel, IDC_MAT_RED)));
    session.SettledScreenshot("picked");

    // Type: Checker, chosen in the Type box's list.
    const journey::Window typeBox = session.Control(panel, IDC_MAT_TYPE);
    session.Click(typeBox.client.Center());
    const journey::Window dropped = session.WaitForWindow("ComboLBox");
    session.SettledScreenshot("type_list");
    ClickTypeItem(session, dropped, 1);
    session.Sync();
    panel = session.Refresh(panel);
    EXPECT_EQ("Checker", session.Text(session.Control(panel, IDC_MAT_TYPE)));

    // The list: the heading, the Checker and its two new operands. The first operand's
    // colour, typed into R, G and B (each box takes its value when Return leaves it).
    const journey::Window list = session.Control(panel, IDC_MAT_LIST);
    session.Click(RowPoint(list, 2));
    session.Sync();
    const int colour[3] = {0, 160, 255};
    TypeColour(session, panel, colour);
    const journey::Window swatch = session.Control(panel, IDC_MAT_SWATCH);
    const journey::Image coloured = session.SettledScreenshot("coloured");
    EXPECT_EQ((journey::Rgb{0, 160, 255}), coloured.At(swatch.client.Center()));

    // The window is moved by its caption.
    const journey::Rect before = panel.rect;
    const Point grip{panel.rect.left + 60, panel.rect.top + 8};
    session.Drag(grip, Point{grip.x - 100, grip.y + 40});
    session.Sync();
    panel = session.Refresh(panel);
    EXPECT_EQ(before.left - 100, panel.rect.left);
    EXPECT_EQ(before.top + 40, panel.rect.top);

    // Saved from its root under a new name, then the segment, whose colour map now names it.
    const journey::Window movedList = session.Control(panel, IDC_MAT_LIST);
    session.Click(RowPoint(movedList, 1));
    session.Click(DrawButton(session, panel, IDC_MAT_SAVE, BMP_SAVE_MATERIAL).client.Center());
    session.AnswerFileDialog("Save Material", "C:\\work\\Material\\blue.mat");
    const std::string saved = ReadFileBytes(session.WorkFile("Material/blue.mat"));
    EXPECT_EQ(0u, saved.find("MATE 2 0 1 0 0 0\n84\n")) << saved.substr(0, 40);
    session.ChooseMenuByMouse({"File", "Save"});
    EXPECT_NE(std::string::npos, ReadFileBytes(session.WorkFile("quad.col")).find("Material\\blue.mat"));

    // The program ends with the window open.
    session.ChooseMenuByMouse({"File", "Exit"});
    ASSERT_TRUE(session.WaitForProgramExit());
    EXPECT_NE(std::string::npos, session.ReadSettings().find("MaterialPanel=1 " + std::to_string(panel.rect.left) +
                                                              " " + std::to_string(panel.rect.top)))
        << session.ReadSettings();

    // A fresh run: the window opens at once where it was, and shows (its empty list is white).
    session.StartProgram();
    journey::Window again = session.WaitForWindow("WndClass", "Materials");
    EXPECT_EQ(panel.rect.left, again.rect.left);
    EXPECT_EQ(panel.rect.top, again.rect.top);
    const journey::Image restarted = session.SettledScreenshot("restarted");
    const journey::Window emptyList = session.Control(again, IDC_MAT_LIST);
    EXPECT_EQ(journey::kWhite, restarted.At(emptyList.client.Center()));

    // The segment again, from the File menu. In Wine's virtual desktop the frame, active again
    // once the file dialog has closed, is raised over the windows it owns; the user brings the
    // Material window forward from the Windows menu, and it opens where it was.
    session.ChooseMenuByMouse({"File", "Open Segment..."});
    session.AnswerFileDialog("Open Segment", "C:\\work\\quad.seg");
    session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] quad");
    session.ChooseMenuByMouse({"Windows", "Hide Material Panel"});
    session.ChooseMenuByMouse({"Windows", "Show Material Panel"});
    again = session.WaitForWindow("WndClass", "Materials");
    EXPECT_EQ(panel.rect.left, again.rect.left);
    EXPECT_EQ(panel.rect.top, again.rect.top);
    const journey::Window list2 = session.Control(again, IDC_MAT_LIST);
    session.Click(RowPoint(list2, 1));
    session.Sync();
    EXPECT_EQ("Checker", session.Text(session.Control(again, IDC_MAT_TYPE)));
    session.Click(RowPoint(list2, 2));
    session.Sync();
    const journey::Image reopened = session.SettledScreenshot("reopened");
    EXPECT_EQ((journey::Rgb{0, 160, 255}), reopened.At(session.Control(again, IDC_MAT_SWATCH).client.Center()));
    // The list row's own swatch too: its box starts 2 + 14 pixels in, one level down.
    const Point rowSwatch = list2.ClientPoint(14 + 2 + 7, 2 * kRowHeight + kRowHeight / 2 - 1);
    EXPECT_EQ((journey::Rgb{0, 160, 255}), reopened.At(rowSwatch));
    session.ChooseMenuByMouse({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

// The material preview: a segment whose one patch is plain white, its colour picked in the
// view; the Material window's Preview button, then a band dragged with the right button over
// a part of the patch runs the preview there. The band is ray traced (the patch lit white)
// and the rest of the view keeps its lines; while the preview runs the frame, the view and
// the Material window's Picker take no input. Each colour typed into the window traces the
// band again in that colour under the same light (the white patch's grey times the colour),
// and nothing outside the band changes. Escape ends the preview: every window takes input
// again. Then the whole view previewed in a material that takes its time to trace: the
// Type box, clicked while the view is being traced again, answers at once, and the type
// chosen from it is traced in its place; a cancelled Add leaves the Tools panel, the view
// and the frame without input until Escape ends the preview.
TEST(MaterialJourney, PreviewTracesTheBandAgainInTheTypedColour) {
    journey::Session session;
    session.CopyToWork(KX_SEGMENT_DATA "/quad.seg", "quad.seg");
    session.CopyToWork(KX_SEGMENT_DATA "/quad_white.col", "quad.col");
    // The material the patch's colour "white" becomes: a checker under turbulence.
    session.CopyToWork(KX_TEST_DATA "/checker_v1.mat", "Material/white.mat");
    session.StartProgram();
    // The patch picked at a point left of its middle, which the Material window covers.
    Point middle;
    journey::Window panel = PickInQuad(session, 10, 22, &middle);
    panel = session.Refresh(panel);
    EXPECT_EQ("255", session.Text(session.Control(panel, IDC_MAT_RED)));
    const journey::Window sculpt = session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] quad");
    const journey::ViewProjection view = journey::ViewProjection::Fitted(sculpt, 0, 0, 40, 30);
    // Before the preview the view shows lines: the patch's middle is the background. Points
    // of the view outside the band: on the patch, on its lower edge, beside it.
    const journey::Image lines = session.SettledScreenshot("lines");
    const journey::Rgb background = lines.At(middle);
    const std::vector<Point> outside = {view.ToScreen(sculpt, 10, 8), view.ToScreen(sculpt, 3, 3),
                                        view.ToScreen(sculpt, 10, 0), view.ToScreen(sculpt, -4, 22)};

    const journey::Window preview = DrawButton(session, panel, IDC_MAT_PREVIEW, BMP_PREVIEW);
    session.Click(preview.client.Center());
    session.Drag(view.ToScreen(sculpt, 4, 27), view.ToScreen(sculpt, 16, 16), 3, 8);
    const journey::Image traced = session.SettledScreenshot("preview_white");
    const journey::Rgb lit = traced.At(middle);
    EXPECT_NE(background, lit);
    EXPECT_TRUE(lit.r == lit.g && lit.g == lit.b && lit.r > 20) << journey::ToString(lit);
    for (const Point& p : outside) EXPECT_EQ(lines.At(p), traced.At(p)) << p.x << "," << p.y;
    // Only the Material window takes input, its Picker grayed.
    EXPECT_FALSE(session.Frame().enabled);
    EXPECT_FALSE(session.Refresh(sculpt).enabled);
    EXPECT_TRUE(session.Refresh(panel).enabled);
    EXPECT_FALSE(DrawButton(session, panel, IDC_MAT_PICKER, BMP_PICKER).enabled);

    const int colour[3] = {200, 100, 50};
    TypeColour(session, panel, colour);
    const journey::Image coloured = session.SettledScreenshot("preview_coloured");
    const journey::Rgb shaded = coloured.At(middle);
    const int got[3] = {shaded.r, shaded.g, shaded.b};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], colour[c] * lit.r / 255, 8) << journey::ToString(shaded);
    for (const Point& p : outside) EXPECT_EQ(lines.At(p), coloured.At(p)) << p.x << "," << p.y;

    // Escape: every window takes input again, the Picker too.
    session.Key("Escape");
    session.Sync();
    EXPECT_TRUE(session.Frame().enabled);
    EXPECT_TRUE(session.Refresh(sculpt).enabled);
    EXPECT_TRUE(DrawButton(session, panel, IDC_MAT_PICKER, BMP_PICKER).enabled);

    // The colour becomes the material of its file, a checker under turbulence (Type: Checker).
    ChooseType(session, panel, 1);
    EXPECT_EQ("Checker", session.Text(session.Control(panel, IDC_MAT_TYPE)));
    // The whole view previewed (a click in it): points of the patch the Material window
    // leaves in sight show lines until its picture is there.
    const std::vector<Point> onPatch = {view.ToScreen(sculpt, 10, 8), view.ToScreen(sculpt, 3, 3), middle,
                                        view.ToScreen(sculpt, 6, 26)};
    session.Click(preview.client.Center());
    const auto clicked = std::chrono::steady_clock::now();
    session.Click(view.ToScreen(sculpt, 6, 14));
    ASSERT_TRUE(journey::WaitUntil([&] { return session.Screenshot().At(onPatch[0]) != lines.At(onPatch[0]); },
                                   60000))
        << "the view was never traced";
    const long long traceMs = MillisecondsSince(clicked);
    const journey::Image checker = session.SettledScreenshot("preview_checker");
    // The next material frame traces the view again; the Type box, clicked at once, drops its
    // list while that trace would still be running, and Noise is traced in the checker's place.
    const Point nextFrame = DrawButton(session, panel, IDC_MAT_NEXT_FRAME, BMP_NEXT_FRAME).client.Center();
    const journey::Window typeBox = session.Control(panel, IDC_MAT_TYPE);
    session.Click(nextFrame);
    const auto retraced = std::chrono::steady_clock::now();
    session.Click(typeBox.client.Center());
    const long long clickMs = MillisecondsSince(retraced);
    const journey::Window dropped = session.AwaitTopWindow("ComboLBox", {""}, 20000);
    ASSERT_TRUE(dropped.Valid()) << "the Type box never dropped its list";
    const long long answerMs = MillisecondsSince(retraced);
    std::printf("the view traced in %lld ms; the Type box clicked after %lld ms, answered in %lld ms\n", traceMs,
                clickMs, answerMs);
    // Within half a trace of the click (a second on a machine that traces faster).
    EXPECT_LT(answerMs - clickMs, std::max(traceMs / 2, 1000LL));
    ClickTypeItem(session, dropped, 3);  // Noise
    const auto changed = [&](const journey::Image& shot) {
        for (const Point& p : onPatch)
            if (shot.At(p) != checker.At(p)) return true;
        return false;
    };
    EXPECT_TRUE(journey::WaitUntil([&] { return changed(session.Screenshot()); }, 60000))
        << "the noise was never traced";
    const journey::Image noise = session.SettledScreenshot("preview_noise");
    EXPECT_TRUE(changed(noise));
    EXPECT_EQ("Noise", session.Text(typeBox));
    EXPECT_FALSE(session.Frame().enabled);

    // Add, on a patch material: the Material Type dialog, cancelled. The Tools panel, the view
    // and the frame still take no input: the Edit tool clicked in the panel stays as it was.
    session.Click(DrawButton(session, panel, IDC_MAT_ADD, BMP_ADD_ENTRY).client.Center());
    const journey::Window kind = session.WaitForDialog("Type Of Material To Add");
    session.ClickButton(kind, "Cancel");
    EXPECT_TRUE(session.WaitForWindowGone(kind));
    session.Sync();
    const journey::Window tools = session.WaitForWindow("WndClass", "Tools");
    EXPECT_FALSE(tools.enabled);
    EXPECT_FALSE(session.Refresh(sculpt).enabled);
    EXPECT_FALSE(session.Frame().enabled);
    const journey::Window editTool = session.Control(tools, kEditToolButton);
    ASSERT_TRUE(editTool.Valid());
    const journey::Image beforeClick = session.SettledScreenshot("tools_held");
    session.Click(editTool.client.Center());
    const journey::Image afterClick = session.SettledScreenshot("tools_clicked");
    for (int y = editTool.client.top; y < editTool.client.bottom; ++y)
        for (int x = editTool.client.left; x < editTool.client.right; ++x)
            ASSERT_EQ(beforeClick.At(Point{x, y}), afterClick.At(Point{x, y})) << "the Edit tool took the click";
    EXPECT_FALSE(session.Refresh(tools).enabled);
    // The preview still runs in the Material window: Escape, typed there, ends it.
    session.Click(Point{panel.rect.left + 60, panel.rect.top + 8});
    session.Key("Escape");
    session.Sync();
    EXPECT_TRUE(session.Refresh(tools).enabled);
    EXPECT_TRUE(session.Frame().enabled);
    EXPECT_TRUE(session.Refresh(sculpt).enabled);
}

}  // namespace

