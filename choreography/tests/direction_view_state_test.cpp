// The Direction window's state lines and the view snapshots as a choreography file keeps
// them: written, read back the same, and refused when cut short or out of range.
#include "choreography/direction_view_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "choreography/choreography_file.h"
#include "choreography/tests/scene_helpers.h"
#include "foundation/math/view_limits.h"
#include "foundation/util/file_io.h"
#include "foundation/util/stored_path.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

DirectionViewState Sample() {
    DirectionViewState s;
    const std::int32_t placement[10] = {0, 3, -1, -1, -4, -23, 10, 20, 610, 420};
    std::copy(placement, placement + 10, s.placement);
    s.frame = 12.5f;
    s.viewNumber = 6;
    s.zoom = 0.4f;
    s.panX = -35;
    s.panY = 12.25f;
    s.eyeDistance = -600;
    s.perspective = -600;
    s.userAngles[0] = 30;
    s.birdsEyeAngles[0] = 15;
    s.birdsEyeAngles[2] = 45;
    s.zooms[6] = 0.4f;
    return s;
}

TEST(DirectionViewStateText, LinesReadBackAsWritten) {
    const DirectionViewState s = Sample();
    const std::vector<std::string> lines = DirectionViewStateLines(s);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "0 3 -1 -1 -4 -23 10 20 610 420");
    EXPECT_EQ(lines[1], "12.5 6 0.4 -35 12.25 -600 1 -600");
    // The bird's-eye angles go third angle first.
    EXPECT_EQ(lines[2], "30 0 0 0 1000 1000 45 0 15");
    DirectionViewState back;
    ASSERT_TRUE(ReadDirectionViewState(lines, &back));
    EXPECT_EQ(DirectionViewStateLines(back), lines);
    EXPECT_EQ(back.birdsEyeAngles[0], 15.0f);
}

TEST(DirectionViewStateText, DamagedStatesAreRefused) {
    struct Case {
        const char* what;
        int line;
        const char* text;
        bool reads;
    } cases[] = {
        {"seven values of the view", 1, "12.5 6 0.4 -35 12.25 -600 1", false},
        {"no such view point", 1, "12.5 9 0.4 -35 12.25 -600 1 -600", false},
        {"no zoom", 1, "12.5 4 0 -35 12.25 -600 1 -600", false},
        {"a zoom that is no number", 5, "nan", false},
        {"a placement cut short", 0, "0 3 -1 -1", false},
        {"angles cut short", 2, "30 0 0", false},
        {"a frame before the first", 1, "-3 4 0.4 -35 12.25 -600 1 -600", true},
    };
    for (const Case& k : cases) {
        std::vector<std::string> lines = DirectionViewStateLines(Sample());
        lines[k.line] = k.text;
        DirectionViewState s;
        s.frame = 99;
        EXPECT_EQ(ReadDirectionViewState(lines, &s), k.reads) << k.what;
        // A refused state leaves the state untouched.
        EXPECT_EQ(s.frame, k.reads ? 1.0f : 99.0f) << k.what;
    }
    std::vector<std::string> eleven = DirectionViewStateLines(Sample());
    eleven.pop_back();
    DirectionViewState s;
    EXPECT_FALSE(ReadDirectionViewState(eleven, &s));
}

// A zoom or pan past what a view draws exactly (the numbers that once hung the window's
// grid) reads as the nearest the view can show, in a window's state and in a snapshot's
// record; a snapshot's zoom of 0 stays, for the window to pass over.
TEST(DirectionViewStateText, ZoomsAndPansPastTheViewsRangeReadAsItsNearest) {
    const struct {
        const char* line;  // frame, view, zoom, pan x, pan y, eye, aspect, perspective
        float zoom, panX, panY;
    } cases[] = {
        {"1 4 1e8 0 0 0 1 0", kMaxViewScale, 0, 0},
        {"1 4 1e+30 0 0 0 1 0", kMaxViewScale, 0, 0},
        {"1 4 1 1e12 -1e11 0 1 0", 1, kMaxViewPanPixels, -kMaxViewPanPixels},
        {"1 4 0.25 -1e30 0 0 1 0", 0.25f, -kMaxViewPan, 0},
        {"1 4 0.25 -35 12.5 0 1 0", 0.25f, -35, 12.5f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.line);
        std::vector<std::string> lines = DirectionViewStateLines(Sample());
        lines[1] = k.line;
        lines[3] = "1e10";  // the front view's zoom
        DirectionViewState s;
        ASSERT_TRUE(ReadDirectionViewState(lines, &s));
        EXPECT_EQ(s.zoom, k.zoom);
        EXPECT_EQ(s.panX, k.panX);
        EXPECT_EQ(s.panY, k.panY);
        EXPECT_EQ(s.zooms[0], kMaxViewScale);
    }
    const std::vector<std::string> record = {"", "", "", "5 0 0 0 0", "0 1 -1 -1 -1 -1 0 0 400 300",
                                             "1 1e12 0 1e10 0 1 0", "1e30 0 1 1 1 1 1 1 1", "0 0 0 0 0 0 0 0 0"};
    SnapshotText r;
    ASSERT_TRUE(ReadSnapshotRecord(record, &r));
    EXPECT_EQ(r.viewFloats[2], kMaxViewScale);
    EXPECT_EQ(r.viewFloats[0], kMaxViewPanPixels / kMaxViewScale);
    EXPECT_EQ(r.zooms[0], kMaxViewScale);
    EXPECT_EQ(r.zooms[1], 0.0f);
}

// A snapshot keeps the file names of its segment, figure and action: in code page 932 the
// name after the last separator, never after a second byte "\" (表, ソ).
TEST(DirectionViewStateText, SnapshotNamesAreCutAtTheirLastSeparator) {
    Japanese932Scope japanese;
    if (!japanese.Active()) GTEST_SKIP() << "the system's code page is not 932";
    const std::vector<std::string> record = {"C:\\work\\" KX_HYO "\\" KX_HYO ".seg",
                                             "Data:" KX_SOFA ".fig",
                                             "C:\\" KX_UDE "\\Action\\" KX_SO KX_HYO ".act",
                                             "5 0 0 0 0",
                                             "0 1 -1 -1 -1 -1 0 0 400 300",
                                             "1 1 0 1 0 1 0",
                                             "1 0 1 1 1 1 1 1 1",
                                             "0 0 0 0 0 0 0 0 0"};
    SnapshotText r;
    ASSERT_TRUE(ReadSnapshotRecord(record, &r));
    EXPECT_EQ(r.segmentName, KX_HYO ".seg");
    EXPECT_EQ(r.figureName, KX_SOFA ".fig");
    EXPECT_EQ(r.actionName, KX_SO KX_HYO ".act");
}

// Snapshots ride in the trailing block and read back to the same records and file.
TEST(DirectionViewStateText, SnapshotsReadBackFromTheFile) {
    RecordingSeam seam;
    TempDir dir;
    Choreography c;
    SceneGuard guard{&c};
    SetBaseDirectory(String(dir.Path().c_str()));
    ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
    SnapshotSet layout;
    layout.name = "two views";
    SnapshotText top;
    top.kind = 3;
    top.viewNumber = 4;
    top.figureIndex = -1;
    top.placement[8] = 400;
    top.placement[9] = 300;
    top.zooms[4] = 0.25f;
    top.birdsEyeAngles[0] = 30;
    SnapshotText sculpt = top;
    sculpt.kind = 5;
    sculpt.figureIndex = 0;
    sculpt.segmentIndex = 2;
    sculpt.segmentName = "C:\\work\\walker\\arm.seg";
    sculpt.figureName = "walker.fig";
    layout.records = {top, sculpt};
    c.snapshots = {layout, SnapshotSet{"empty", {}}};
    const String path(dir.File("snap.cho").c_str());
    ASSERT_EQ(SaveChoreography(&c, path), 1);
    const std::string first = ReadFileBytes(dir.File("snap.cho"));
    EXPECT_NE(first.find("two views\n2\n\n\n\n3 4 -1 0 0\n"), std::string::npos);
    Choreography read;
    SceneGuard readGuard{&read};
    ASSERT_EQ(OpenChoreography(path, &read), 1);
    ASSERT_EQ(read.snapshots.size(), 2u);
    ASSERT_EQ(read.snapshots[0].records.size(), 2u);
    EXPECT_EQ(read.snapshots[0].records[1].segmentName, "arm.seg");
    EXPECT_EQ(read.snapshots[0].records[1].segmentIndex, 2);
    EXPECT_EQ(read.snapshots[0].records[0].birdsEyeAngles[0], 30.0f);
    EXPECT_EQ(read.snapshots[1].name, "empty");
    const String again(dir.File("again.cho").c_str());
    ASSERT_EQ(SaveChoreography(&read, again), 1);
    EXPECT_EQ(ReadFileBytes(dir.File("again.cho")), first);
    // A record cut short fails the read, and the open scene stays as it was.
    std::string cut = first;
    cut.replace(cut.find("3 4 -1 0 0\n"), 11, "3 4 -1\n");
    WriteFileBytes(dir.File("cut.cho"), cut);
    EXPECT_EQ(OpenChoreography(String(dir.File("cut.cho").c_str()), &read), 0);
    EXPECT_EQ(read.snapshots.size(), 2u);
}

}  // namespace
