// The Direction window's File > Export Choreography... under Wine's null driver: the save
// dialog's type box picks the format and the typed name takes its extension; Cancel writes
// nothing. And a new scene takes the dynamics settings that KX3D.ini gives.
#include <gtest/gtest.h>

#include "testing/gui/test_windows.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "choreography/choreography_file.h"
#include "character/figure.h"
#include "choreography/direction_settings.h"
#include "choreography/scene_evaluation.h"
#include "choreography/win32/direction_window.h"
#include "choreography/win32/tests/direction_scene_test.h"
#include "foundation/frame/frame_commands.h"
#include "testing/gui/dialog_driver.h"
#include "testing/gui/settings_file.h"
#include "foundation/math/view_transform.h"
#include "testing/gui/test_windows.h"
#include "foundation/util/file_io.h"
#include "foundation/windows/app_handles.h"
#include "model/segment/segment.h"
#include "model/spline/control_point.h"
#include "model/spline/spline_list.h"
#include "resources/resource_ids.h"
#include "staging/posed_scene.h"
#include "choreography/scene_posing.h"
#include "testing/failing_reads.h"
#include "foundation/util/messages.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

const std::string kExport = std::string(KX_TEST_DATA) + "/export/";
constexpr int kFileNameBox = 1152, kFileTypeBox = 1136;

// The export scene (a dome on a curved path, the camera on a straight one over frames 1 to
// 3) open in a Direction window.
class DirectionExport : public DirectionSceneTest {
protected:
    void SetUp() override { OpenScene(kExport, {"export.cho", "dome.fig", "dome.seg"}); }
    std::string WindowsPath(const std::string& name) {
        std::string path = dir.File(name);
        for (char& ch : path)
            if (ch == '/') ch = '\\';
        return path;
    }
    // The command from the frame's menu, the dialog answered: a name typed, a type picked.
    void Export(const std::string& name, int type, int button) {
        DriveDialogs({{"Export Choreography",
                       [&](HWND d) {
                           // The type first: choosing it shows its pattern in the name box.
                           SendDlgItemMessageA(d, kFileTypeBox, CB_SETCURSEL, type, 0);
                           DialogCommand(d, kFileTypeBox, CBN_SELCHANGE);
                           SetDlgItemTextA(d, kFileNameBox, WindowsPath(name).c_str());
                           DialogCommand(d, button);
                       }}},
                     [] { SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_EXPORT_CHOREOGRAPHY, 0); });
    }
};

TEST_F(DirectionExport, TheChosenTypeIsWrittenUnderTheTypedName) {
    c.drawnFrame = 3;  // the window's frame: the geometry files carry its number
    struct {
        const char* typed;
        int type;
        const char* written;
        const char* firstLine;
    } const rows[] = {
        {"scene.txt", 0, "scene3.dxf", "0"},
        {"scene", 2, "scene3.obj", "# color"},
        {"frame.dxf", 1, "frame3.rib", "##RenderMan"},
        {"camera.dxf", 3, "camera.kup", "  "},
        {"scene.obj", 4, "scene3.qtm", ""},
    };
    for (const auto& row : rows) {
        Export(row.typed, row.type, IDOK);
        const std::string text = ReadFileBytes(dir.File(row.written));
        EXPECT_FALSE(text.empty()) << row.written;
        EXPECT_EQ(text.compare(0, std::string(row.firstLine).size(), row.firstLine), 0) << row.written << ":\n" << text;
    }
    // The camera's way over the render range, as the engine's golden file has it.
    EXPECT_EQ(ReadFileBytes(dir.File("camera.kup")), ReadFileBytes(kExport + "camera.kup"));
    EXPECT_TRUE(seam.boxes.empty());
    // Cancel: nothing more.
    Export("cancelled", 0, IDCANCEL);
    EXPECT_FALSE(std::filesystem::exists(dir.File("cancelled3.dxf")));
    EXPECT_TRUE(seam.boxes.empty());
}

// The dynamics settings of the DIRECTION section reach a new scene, not only the dialog.
TEST_F(DirectionExport, ANewSceneTakesTheDynamicsSettingsOfTheSettingsFile) {
    WriteFileBytes(settings.Path(),
                   "[DIRECTION]\r\nGravityStrength=42\r\nDefaultBounce=30\r\nReduceDynamicsChannels=2\r\n"
                   "Viscosity=0.5\r\nTimeSamples=6\r\n");
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, "KX3D.ini");
    FindDirectionWindow()->LoadDirectionSettings();
    // New names the new scene first: the name its dialog offers is taken.
    RunWithDialogs([] { SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_NEW_CHOREOGRAPHY, 0); },
                   [](HWND dialog, const std::string&) { ClickDialogButton(dialog, IDOK); });
    EXPECT_EQ(c.gravity, 42.0f);
    EXPECT_EQ(c.bounce, 30.0f);
    EXPECT_EQ(c.reduceDynamics, 2.0f);
    EXPECT_EQ(c.viscosity, 0.5f * 1e8f);
    EXPECT_EQ(c.timeSamples, 6);
    EXPECT_FALSE(c.changed);
}

// The figures' cyan pixels in the 5 x 5 about where the window's view shows a scene point.
int DrawnNear(DirectionWindow* window, const Vec3& world) {
    Vec3 p = world;
    TransformPoint(window->OwnViewTransform(), &p);
    int x, y;
    if (!ProjectViewPoint(window->View(), p, &x, &y)) return 0;
    int cyan = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) cyan += window->Frame().GetFrameBufferPixel(x + dx, y + dy) == 0xFFFF00;
    return cyan;
}

// A figure tracking Bend-Along-Path is drawn bent in the view: at frame 2 the dome's base
// corner (60, 0, 60) lies across the curved path 60 units on from the figure's point, not 60
// units straight ahead of it as the figure stands.
TEST_F(DirectionExport, AFigureBentAlongItsPathIsDrawnBent) {
    DirectionWindow* window = FindDirectionWindow();
    c.drawnFrame = 2;
    auto drawnNear = [&](const Vec3& world) { return DrawnNear(window, world); };
    ASSERT_NE(c.figures, nullptr);
    ASSERT_NE(c.figures->set, nullptr);
    ASSERT_NE(c.figures->set->path, nullptr);
    const ControlPoint* path = c.figures->set->path->spline;
    const float length = GetPathLength(path);
    Vec3 middle, heading, at, ignored;
    GetPathPointAtDistance(path, length / 2, &middle, &ignored);
    GetPathPointAtDistance(path, length / 2 + 60, &at, &heading);
    heading.Normalize();
    const Vec3 bent = at + Vec3(heading.z, 0, -heading.x) * 60.0f;
    const Vec3 straight = middle + Vec3(60, 0, 60);
    c.figures->tracking = kTrackNone;
    window->RedrawAll(0);
    EXPECT_GT(drawnNear(straight), 0);
    EXPECT_EQ(drawnNear(bent), 0);
    c.figures->tracking = kTrackBend;
    window->RedrawAll(0);
    EXPECT_GT(drawnNear(bent), 0);
    EXPECT_EQ(drawnNear(straight), 0);
    // The model itself is not bent.
    ASSERT_NE(c.figures->figure, nullptr);
    const Segment* dome = c.figures->figure->rootSegment;
    ASSERT_TRUE(dome && dome->workingSplines && dome->workingSplines->first);
    EXPECT_EQ(dome->workingSplines->first->Position(), Vec3(-60, 0, -60));
}

// A Bound figure, or one of mode 5, tracking Bend-Along-Path is drawn whole in the view, turned
// as its path heads (a quick look), where a rendered frame bends it: on a straight path the two
// are one, a diagonal path among them. Every corner of the rendered dome's patches at frame 2
// is drawn in the view.
TEST_F(DirectionExport, ABoundFigureOnADiagonalPathIsDrawnWhereItIsRendered) {
    DirectionWindow* window = FindDirectionWindow();
    c.drawnFrame = 2;
    ASSERT_TRUE(c.figures && c.figures->set && c.figures->set->path);
    const Vec3 diagonal[3] = {Vec3(-200, 0, 200), Vec3(0, 0, 0), Vec3(200, 0, -200)};
    int i = 0;
    for (ControlPoint* p = c.figures->set->path->spline; p && i < 3; p = p->next) p->SetPosition(diagonal[i++]);
    ASSERT_EQ(i, 3);
    for (ControlPoint* p = c.figures->set->path->spline; p; p = p->next) UpdateTangentsAround(p);
    c.figures->tracking = kTrackBend;
    for (std::uint8_t mode : {std::uint8_t(2), std::uint8_t(5)}) {
        SCOPED_TRACE(int(mode));
        c.figures->drawMode = mode;
        window->RedrawAll(0);
        PosedScene rendered;
        ASSERT_EQ(rendered.PoseAtFrame(&c, 2), 0);
        int corners = 0, drawn = 0;
        for (const PosedSegment& s : rendered.Segments())
            for (const Patch& patch : s.patches ? *s.patches : std::vector<Patch>())
                for (const float* corner : patch.cornerPos) {
                    ++corners;
                    drawn += DrawnNear(window, Vec3(corner[0], corner[1], corner[2])) > 0;
                }
        EXPECT_GT(corners, 0);
        EXPECT_EQ(drawn, corners);
    }
}


// A scene whose figure's file the system fails to read (a drive taken away, a share that went
// away) is opened: the drawing that first reads the figure says which file could not be read,
// once; the drawings after it leave the figure out quietly, however often the view is drawn
// again, rather than stop the user with the same box at each one.
class DirectionUnreadableFigure : public DirectionSceneTest {};

TEST_F(DirectionUnreadableFigure, IsToldOnceNotAtEveryDrawing) {
    for (const char* f : {"export.cho", "dome.fig", "dome.seg"})
        std::filesystem::copy_file(kExport + f, dir.File(f));
    const std::string fig = dir.File("dome.fig");
    {
        FailingReads failing(fig, 0);
        ASSERT_TRUE(failing.Ready());
        ASSERT_EQ(OpenDirectionWindow(dir.File("export.cho")), 0);
        DirectionWindow* window = FindDirectionWindow();
        ASSERT_NE(window, nullptr);
        for (int again = 0; again < 4; ++again) window->RedrawAll(0);
        EXPECT_GT(failing.Opened(), 0);
    }
    int told = 0;
    for (const RecordingSeam::Box& box : seam.boxes) {
        EXPECT_NE(box.text.find("dome.fig"), std::string::npos) << box.text;
        ++told;
    }
    EXPECT_EQ(told, 1);
    ASSERT_NE(c.figures, nullptr);
    EXPECT_EQ(c.figures->figure, nullptr);
    // The reads going through again, the figure is read once the scene lets go of its
    // figures (as a save of the figure has it do), quietly, and drawn.
    seam.boxes.clear();
    ForgetSceneFigureCopies(&c, {String(fig.c_str())});
    FindDirectionWindow()->RedrawAll(0);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    EXPECT_NE(c.figures->figure, nullptr);
}

// File > Open Choreography... of a scene whose reads the system fails: one box names the file,
// and the scene open before stays open with its figures, its window and its name.
TEST_F(DirectionUnreadableFigure, ASceneWhoseReadsFailIsToldOnceAndTheSceneBeforeStays) {
    for (const char* f : {"export.cho", "dome.fig", "dome.seg"})
        std::filesystem::copy_file(kExport + f, dir.File(f));
    std::filesystem::copy_file(kExport + std::string("export.cho"), dir.File("other.cho"));
    ASSERT_EQ(OpenDirectionWindow(dir.File("export.cho")), 0);
    DirectionWindow* window = FindDirectionWindow();
    ASSERT_NE(window, nullptr);
    const std::string before = c.filePath.Text();
    FigureNode* figures = c.figures;
    ASSERT_NE(figures, nullptr);
    seam.boxes.clear();
    {
        FailingReads failing(dir.File("other.cho"), 0);
        RunWithDialogs([] { SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_OPEN_CHOREOGRAPHY, 0); },
                       [&](HWND dialog, const std::string&) {
                           SetDlgItemTextA(dialog, kFileNameBox, dir.File("other.cho").c_str());
                           ClickDialogButton(dialog, IDOK);
                       });
        Pump();
        EXPECT_GT(failing.Opened(), 0);
    }
    ASSERT_EQ(seam.boxes.size(), 1u) << seam.boxes.back().text;
    EXPECT_NE(seam.boxes[0].text.find("other.cho ]"), std::string::npos) << seam.boxes[0].text;
    EXPECT_EQ(c.filePath.Text(), before);
    EXPECT_EQ(c.figures, figures);
    EXPECT_EQ(FindDirectionWindow(), window);
}

}  // namespace
