#include "model/segment/segment_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "foundation/util/file_name_checks.h"
#include "model/patch/tests/model_builder.h"
#include "model/segment/edit_state.h"
#include "model/spline/cubic_segment.h"
#include "model/spline/spline_edit.h"
#include "testing/crafted_names.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

std::string Data(const char* name) { return std::string(KX_TEST_DATA) + "/" + name; }

Vec3 V(float x, float y, float z = 0) { return Vec3(x, y, z); }

// A segment whose model is the builder's list, with a working copy.
void Adopt(Segment& seg, ModelBuilder& b) {
    seg.SetModelRecord(NewEmptyModelRecord());
    *seg.ModelSplines() = b.Release();
    ASSERT_TRUE(CopyModelToWorking(&seg));
}

// A model that uses every kind of line: a closed spline, attached points, a hook, a
// point with settings, one with negative zeros, a hidden and selected point, and
// unnumbered points.
void RichModel(ModelBuilder& b) {
    auto row = b.AddSpline({V(0, 0), V(1, 0), V(2, 0.5f, 1.25f)});
    auto ring = b.AddSpline({V(0, 0), V(0, 1), V(-1, 1), V(-1, 0.25f, 3e-7f)}, true);
    b.AddSpline({V(2, 0.5f, 1.25f), V(3, 3, 3)});
    b.AttachCoincident();
    row[1]->alphaIn = 12.5f;
    row[1]->gammaOut = -30;
    row[1]->magnitudeOut = 1.5f;
    ring[1]->alphaIn = -0.0f;
    ring[1]->gammaIn = -0.0f;
    ring[2]->flags |= CP_HIDDEN | CP_SELECTED;
    // A hook riding on the segment row[0] -> row[1].
    ControlPoint* hook = NewHookControlPoint();
    hook->flags = CP_HOOK;
    hook->magnitudeIn = hook->magnitudeOut = 1;
    SetHookParameter(hook, 0.25f);
    auto hs = b.AddSpline({V(0.5f, 2), V(0.5f, 3)});
    // Replace the first point of that spline by the hook.
    SplineNode* node = FindSplineOfCp(b.List(), hs[0]);
    hook->next = hs[1];
    hs[1]->prev = hook;
    node->first = hook;
    FreeControlPoint(hs[0]);
    InsertHookByParameter(row[0], hook);
    ring[3]->number = kUnassignedNumber;
    // Tangents with the new settings, then the hook on its segment as drawn.
    ForEachListPoint(b.List(), [](ControlPoint* cp) { ComputeTangents(cp); });
    UpdateSplines(b.List());
}

TEST(SegmentFile, WriteReadWriteIsByteIdentical) {
    RecordingSeam seam;
    TempDir dir;
    ModelBuilder b;
    RichModel(b);
    Segment seg;
    Adopt(seg, b);
    seg.Pivot()[0] = 0.5f;
    seg.Pivot()[2] = -2;
    seg.highestNumber = static_cast<std::int32_t>(MaxCpNumber(*seg.ModelSplines()));
    seg.flags |= SEG_MODEL_CHANGED;
    ASSERT_EQ(WriteModelFile(&seg, dir.File("a.seg"), *seg.ModelSplines()), 1);
    EXPECT_FALSE(seg.flags & SEG_MODEL_CHANGED);
    std::string first = ReadFileBytes(dir.File("a.seg"));
    // Hidden and selected marks never reach the file; default sides are a single "0".
    EXPECT_EQ(first.find("\n97 "), std::string::npos);
    EXPECT_EQ(first.rfind("SCUL 4 0 1 0 0 0\n0\n", 0), 0u);
    EXPECT_NE(first.find("NOMARKERS\nNOROTOSCOPES\n4\n"), std::string::npos);
    EXPECT_NE(first.find("\n12.5 0 1\n0 -30 1.5\n"), std::string::npos);
    EXPECT_NE(first.find("\n16 1 "), std::string::npos);  // the hook's line
    EXPECT_NE(first.find(" 0.250000\n"), std::string::npos);

    Segment back;
    ASSERT_EQ(LoadSegmentModel(&back, dir.File("a.seg")), 1);
    ASSERT_EQ(WriteModelFile(&back, dir.File("b.seg"), *back.ModelSplines()), 1);
    EXPECT_EQ(ReadFileBytes(dir.File("b.seg")), first);
    EXPECT_TRUE(seam.boxes.empty());

    // The unnumbered point got the next number; a second save writes the same numbers.
    ASSERT_EQ(WriteModelFile(&seg, dir.File("c.seg"), *seg.ModelSplines()), 1);
    EXPECT_EQ(ReadFileBytes(dir.File("c.seg")), first);
}

struct LoadedPoint {
    std::uint32_t number;
    Vec3 position;
    std::uint32_t attachedTo;  // number of the chain predecessor, 0 for none
};

std::vector<LoadedPoint> Points(SplineNode* list) {
    std::vector<LoadedPoint> out;
    ForEachListPoint(list, [&](ControlPoint* cp) {
        out.push_back({cp->number, cp->Position(), cp->attachPrev ? cp->attachPrev->number : 0});
    });
    return out;
}

void ExpectPoints(SplineNode* list, const std::vector<LoadedPoint>& expected) {
    std::vector<LoadedPoint> got = Points(list);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].number, expected[i].number) << i;
        EXPECT_EQ(got[i].position, expected[i].position) << i;
        EXPECT_EQ(got[i].attachedTo, expected[i].attachedTo) << i;
    }
}

TEST(SegmentFile, OlderVersionsRead) {
    RecordingSeam seam;
    {
        Segment seg;
        ASSERT_EQ(LoadSegmentModel(&seg, Data("version3.seg")), 1);
        ExpectPoints(*seg.ModelSplines(), {{7, V(0, 0, 2), 0}, {8, V(1, 1, -2), 0}, {9, V(0, 0, 2), 0},
                                           {10, V(1, 1, -2), 8}});
        ControlPoint* p8 = FindCpByNumber(*seg.ModelSplines(), 8);
        EXPECT_EQ(p8->alphaIn, 10);
        EXPECT_EQ(p8->gammaIn, 20);
        EXPECT_EQ(p8->magnitudeIn, 1.5f);
        ControlPoint* p10 = FindCpByNumber(*seg.ModelSplines(), 10);
        EXPECT_EQ(p10->gammaOut, 5);
        EXPECT_EQ(p10->magnitudeOut, 2);
        EXPECT_EQ(seg.highestNumber, 10);
        EXPECT_EQ(seg.Pivot()[2], 1.0f);
        EXPECT_EQ(seg.editState, nullptr);
        EXPECT_TRUE(seg.flags & SEG_ALIGN_NORMALS);
    }
    {
        // Version 2: z the other way round; the bounds' z limits change places.
        Segment seg;
        ASSERT_EQ(LoadSegmentModel(&seg, Data("version2.seg")), 1);
        ExpectPoints(*seg.ModelSplines(), {{7, V(0, 0, -2), 0}, {8, V(1, 1, 2), 0}});
        EXPECT_EQ(seg.Pivot()[2], -1.0f);
        EXPECT_EQ(seg.boundsMin[2], -2.0f);
        EXPECT_EQ(seg.boundsMax[2], 3.0f);
    }
    {
        // Version 1 (written with CRLF here): numbered by position, z negated.
        Segment seg;
        ASSERT_EQ(LoadSegmentModel(&seg, Data("version1.seg")), 1);
        ExpectPoints(*seg.ModelSplines(), {{1, V(0, 0, -3), 0}, {2, V(1, 1, -3), 0}, {3, V(1, 1, -3), 0},
                                           {4, V(0, 0, -3), 1}});
    }
    EXPECT_TRUE(seam.boxes.empty());
}

// The template's picture is named relative to the segment's own folder: read as that
// folder's file, written so again beside it, and from another folder named by the way there.
TEST(SegmentFile, MarkersAndRotoscopesRoundTrip) {
    RecordingSeam seam;
    TempDir dir;
    const std::string fixture = ReadFileBytes(Data("version4_blocks.seg"));
    ASSERT_TRUE(WriteFileBytes(dir.File("blocks.seg"), fixture));
    Segment seg;
    ASSERT_EQ(LoadSegmentModel(&seg, dir.File("blocks.seg")), 1);
    ASSERT_NE(seg.editState, nullptr);
    ASSERT_EQ(CountMarkers(seg.editState->markers.heads[2]), 2);
    EXPECT_EQ(seg.editState->markers.heads[2]->position, -3.0f);  // file order is kept
    const std::string picture = seg.editState->rotoscopes[1].picture;
    EXPECT_STREQ(NormalPath(picture.c_str()).Text(), NormalPath(dir.File("back.tga").c_str()).Text());
    EXPECT_EQ(seg.editState->rotoscopes[1].frames[2], 30);
    ASSERT_EQ(WriteModelFile(&seg, dir.File("again.seg"), *seg.ModelSplines()), 1);
    EXPECT_EQ(ReadFileBytes(dir.File("again.seg")), fixture);

    ASSERT_EQ(WriteModelFile(&seg, dir.File("moved/again.seg"), *seg.ModelSplines()), 1);
    EXPECT_NE(ReadFileBytes(dir.File("moved/again.seg")).find("\nnorotoscope\n..\\back.tga\n"), std::string::npos);
    Segment moved;
    ASSERT_EQ(LoadSegmentModel(&moved, dir.File("moved/again.seg")), 1);
    ASSERT_NE(moved.editState, nullptr);
    EXPECT_STREQ(NormalPath(moved.editState->rotoscopes[1].picture.c_str()).Text(), NormalPath(picture.c_str()).Text());
    EXPECT_TRUE(seam.boxes.empty());
}

// A segment file keeps its template picture's path on a line of its own, which a reader took
// at most 255 bytes of, and a longer line made the whole file unreadable: a segment many
// folders deep whose picture lies elsewhere (a "..\" for each folder) was saved as a file that
// never opened again. The picture's line is read whole.
TEST(SegmentFile, ATemplatePicturePastALineReadsBackWithItsSegment) {
    RecordingSeam seam;
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("blocks.seg"), ReadFileBytes(Data("version4_blocks.seg"))));
    Segment seg;
    ASSERT_EQ(LoadSegmentModel(&seg, dir.File("blocks.seg")), 1);
    ASSERT_NE(seg.editState, nullptr);
    std::string deep;
    for (int i = 0; i < 60; ++i) deep += "d/";
    const std::string picture = dir.File("M" + std::string(150, 'm') + "/back.tga");
    seg.editState->rotoscopes[1].picture = picture;
    ASSERT_EQ(WriteModelFile(&seg, dir.File(deep + "deep.seg"), *seg.ModelSplines()), 1);
    std::size_t longest = 0;
    for (const std::string& line : SplitLines(ReadFileBytes(dir.File(deep + "deep.seg"))))
        longest = std::max(longest, line.size());
    EXPECT_GT(longest, 255u);
    Segment again;
    ASSERT_EQ(LoadSegmentModel(&again, dir.File(deep + "deep.seg")), 1);
    ASSERT_NE(again.editState, nullptr);
    EXPECT_STREQ(NormalPath(again.editState->rotoscopes[1].picture.c_str()).Text(), NormalPath(picture.c_str()).Text());
    EXPECT_TRUE(seam.boxes.empty());
}

// The shared table's names as a template's picture in a segment file of the document's
// folder, resolved and checked as the segment is read (testing/crafted_names.h says what
// each gives): the segment opens whatever the name, and nothing is made in its folder.
TEST(SegmentFile, TemplatePicturesAreResolvedAndCheckedAsTheDocumentsOtherFiles) {
    ForEachCraftedAnswer(
        [&](const CraftedName& name, short answer) {
            CraftedNamesFolder folder;
            RecordingSeam seam;
            ASSERT_TRUE(std::filesystem::create_directories(folder.Doc()));
            const std::string path = folder.Doc() + "/t.seg";
            ASSERT_TRUE(WriteFileBytes(path, "SCUL 4 0 1 0 0 0\n0\n0 0 0 0 0 0\n0 0 0\nNOMARKERS\n" +
                                                 CraftedRotoscopeBlock(CraftedStored(name, folder.Path())) + "0\n"));
            seam.boxAnswers = {answer};
            Segment seg;
            ASSERT_EQ(LoadSegmentModel(&seg, path), 1);
            ASSERT_NE(seg.editState, nullptr);
            const std::vector<RecordingSeam::Box> boxes = seam.boxes;
            ExpectCraftedTemplate(folder, name, answer, boxes, seg.editState->rotoscopes[1].picture);
            EXPECT_EQ(FilesBelow(folder.Doc()), std::vector<std::string>{"t.seg"});
            // A segment read for its splines alone (an import) looks at no picture.
            seam.boxes.clear();
            Segment imported;
            ASSERT_EQ(ImportSegmentModel(&imported, path), 1);
            EXPECT_TRUE(seam.boxes.empty());
        },
        {}, {CraftedKind::kNetwork});
}

TEST(SegmentFile, NewerVersionAsksForNewerSoftwareAndKeepsTheModel) {
    RecordingSeam seam;
    Segment seg;
    ASSERT_EQ(LoadSegmentModel(&seg, Data("version3.seg")), 1);
    ModelRecord* record = seg.record;
    SplineNode* working = seg.workingSplines;
    EXPECT_EQ(LoadSegmentModel(&seg, Data("version5.seg")), 0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{kMsgRequiresNewerSoftware});
    EXPECT_EQ(seg.record, record);
    EXPECT_EQ(seg.workingSplines, working);
    EXPECT_EQ(Points(*seg.ModelSplines()).size(), 4u);
}

TEST(SegmentFile, MissingFileFailsWithoutAMessage) {
    RecordingSeam seam;
    Segment seg;
    EXPECT_EQ(LoadSegmentModel(&seg, Data("no-such-file.seg")), 0);
    EXPECT_TRUE(seam.boxes.empty());
    EXPECT_EQ(seg.record, nullptr);
}

// Every malformed file fails as a whole: message 43, the model in memory as it was. One that
// ends before its model is whole (cut short at any line, empty) is told so, naming it (13541).
TEST(SegmentFile, MalformedFilesFailAndLeaveTheModelAlone) {
    TempDir dir;
    const std::string good = ReadFileBytes(Data("version4_blocks.seg"));
    std::vector<std::pair<std::string, std::string>> cases;
    // (Counts past the lines that follow them are files cut short too.)
    std::set<std::string> cut = {"empty file", "huge spline count", "huge point count", "marker count short"};
    // Truncated at every line.
    for (std::size_t at = good.find('\n'); at + 1 < good.size(); at = good.find('\n', at + 1)) {
        cases.push_back({"truncated after byte " + std::to_string(at), good.substr(0, at + 1)});
        cut.insert(cases.back().first);
    }
    const std::string head = "SCUL 4 0 1 0 0 0\n0\n0 0 0 1 1 1\n0 0 0\nNOMARKERS\nNOROTOSCOPES\n";
    auto point = [](const char* line, const char* pos) { return std::string(line) + "\n" + pos + "\n0\n0\n"; };
    cases.push_back({"wrong magic", "SCUX 4 0 1 0 0 0\n0\n0 0 0 1 1 1\n0 0 0\n0\n"});
    cases.push_back({"short header", "SCUL 4 0 1\n0\n0 0 0 1 1 1\n0 0 0\n0\n"});
    cases.push_back({"long magic", std::string(300, 'S') + " 4 0 1 0 0 0\n"});
    cases.push_back({"version 0", "SCUL 0 0 1 0 0 0\n0\n0 0 0 1 1 1\n0 0 0\n0\n"});
    cases.push_back({"huge spline count", head + "2000000000\n1\n" + point("0 0 1", "0 0 0")});
    cases.push_back({"huge point count", head + "1\n2000000000\n" + point("0 0 1", "0 0 0")});
    cases.push_back({"negative point count", head + "1\n-3\n"});
    cases.push_back({"attached to itself", head + "1\n1\n" + point("0 1 1", "1")});
    cases.push_back({"attach cycle", head + "1\n2\n" + point("0 1 1", "2") + point("0 1 2", "1")});
    cases.push_back({"attach cycle of three",
                     head + "1\n3\n" + point("0 1 1", "3") + point("0 1 2", "1") + point("0 1 3", "2")});
    cases.push_back({"attached to a missing point", head + "1\n1\n" + point("0 1 1", "9")});
    cases.push_back({"negative number", head + "1\n1\n" + point("0 0 -5", "0 0 0")});
    cases.push_back({"number out of range", head + "1\n1\n" + point("0 0 100000000", "0 0 0")});
    cases.push_back({"attached flag 2", head + "1\n1\n" + point("0 2 1", "0 0 0")});
    cases.push_back({"hook without parameter", head + "1\n1\n" + point("16 0 1", "0 0 0")});
    cases.push_back({"not a number", head + "1\n1\n" + point("0 0 1", "0 nan 0")});
    cases.push_back({"bounds not a number", "SCUL 4 0 1 0 0 0\n0\nnan() -1 -1 1 1 1\n0 0 0\nNOMARKERS\nNOROTOSCOPES\n0\n"});
    cases.push_back({"pivot not a number", "SCUL 4 0 1 0 0 0\n0\n-1 -1 -1 1 1 1\n0 nan(7) 0\nNOMARKERS\nNOROTOSCOPES\n0\n"});
    cases.push_back({"infinite bounds", "SCUL 4 0 1 0 0 0\n0\n-inf -1 -1 1 1 1\n0 0 0\nNOMARKERS\nNOROTOSCOPES\n0\n"});
    cases.push_back({"short position", head + "1\n1\n" + point("0 0 1", "0 0")});
    cases.push_back({"side of two values", head + "1\n1\n0 0 1\n0 0 0\n1 2\n0\n"});
    cases.push_back({"overlong line", head + "1\n1\n0 0 1\n0 0 " + std::string(400, '1') + "\n0\n0\n"});
    cases.push_back({"loop end in the middle", head + "1\n3\n" + point("0 0 1", "0 0 0") +
                                                   point("4 0 2", "1 0 0") + point("0 0 3", "2 0 0")});
    cases.push_back({"marker count short", "SCUL 4 0 1 0 0 0\n0\n0 0 0 1 1 1\n0 0 0\n1\n1 2\n0\n"});
    cases.push_back({"rotoscope record short",
                     "SCUL 4 0 1 0 0 0\n0\n0 0 0 1 1 1\n0 0 0\nNOMARKERS\nROTOSCOPES\nfront.tga\n1 2\n"});
    cases.push_back({"empty file", ""});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        RecordingSeam seam;
        Segment seg;
        ASSERT_EQ(LoadSegmentModel(&seg, Data("version3.seg")), 1);
        seg.flags = 0;
        ModelRecord* record = seg.record;
        SplineNode* working = seg.workingSplines;
        const std::string path = dir.File("bad.seg");
        ASSERT_TRUE(WriteFileBytes(path, c.second));
        EXPECT_EQ(LoadSegmentModel(&seg, path), 0);
        if (cut.count(c.first)) {
            ASSERT_EQ(seam.boxes.size(), 1u);
            EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13541, path.c_str()).Text());
        } else {
            EXPECT_EQ(seam.BoxIds(), std::vector<int>{kMsgTroubleOpeningSegment});
        }
        EXPECT_EQ(seg.record, record);
        EXPECT_EQ(seg.workingSplines, working);
        EXPECT_EQ(seg.highestNumber, 10);
        EXPECT_EQ(seg.flags, 0);
        EXPECT_EQ(Points(*seg.ModelSplines()).size(), 4u);
        // An import of the same file leaves the model alone as well.
        seam.boxes.clear();
        EXPECT_EQ(ImportSegmentModel(&seg, path), 0);
        EXPECT_EQ(Points(*seg.ModelSplines()).size(), 4u);
        EXPECT_EQ(seg.workingSplines, working);
    }
}

TEST(SegmentFile, DuplicateNumbersInAFileAreRenumbered) {
    RecordingSeam seam;
    TempDir dir;
    const std::string text =
        "SCUL 4 0 1 0 0 0\n0\n0 0 0 1 1 1\n0 0 0\nNOMARKERS\nNOROTOSCOPES\n2\n"
        "2\n0 0 5\n0 0 0\n0\n0\n0 0 6\n1 0 0\n0\n0\n"
        "2\n0 0 5\n2 2 2\n0\n0\n0 1 6\n5\n0\n0\n";
    ASSERT_TRUE(WriteFileBytes(dir.File("dup.seg"), text));
    Segment seg;
    ASSERT_EQ(LoadSegmentModel(&seg, dir.File("dup.seg")), 1);
    // The second 5 becomes 7; the attach link names the first point numbered 5.
    ExpectPoints(*seg.ModelSplines(), {{5, V(0, 0, 0), 0}, {6, V(1, 0, 0), 0}, {7, V(2, 2, 2), 0},
                                       {8, V(0, 0, 0), 5}});
}

TEST(SegmentFile, ImportShiftsNumbersPastTheHighestAndKeepsChainsInEachCopy) {
    RecordingSeam seam;
    TempDir dir;
    ModelBuilder tri;
    tri.AddSpline({V(0, 0), V(2, 0)});
    tri.AddSpline({V(2, 0), V(0, 2)});
    tri.AddSpline({V(0, 2), V(0, 0)});
    tri.AttachCoincident();
    Segment source;
    Adopt(source, tri);
    ASSERT_EQ(WriteModelFile(&source, dir.File("tri.seg"), *source.ModelSplines()), 1);

    ModelBuilder lat;
    ModelBuilder::Lattice(lat, 3);
    Segment seg;
    Adopt(seg, lat);
    seg.highestNumber = 18;
    seg.Pivot()[0] = 100;
    ASSERT_EQ(ImportSegmentModel(&seg, dir.File("tri.seg")), 1);
    ASSERT_EQ(ImportSegmentModel(&seg, dir.File("tri.seg")), 1);
    std::vector<LoadedPoint> points = Points(*seg.ModelSplines());
    ASSERT_EQ(points.size(), 18u + 12u);
    std::set<std::uint32_t> numbers;
    for (const LoadedPoint& p : points) EXPECT_TRUE(numbers.insert(p.number).second) << p.number;
    EXPECT_EQ(*numbers.rbegin(), 30u);
    // Each copy's chains stay among its own numbers: 19..24 and 25..30.
    for (std::size_t i = 18; i < points.size(); ++i) {
        if (!points[i].attachedTo) continue;
        bool firstCopy = points[i].number <= 24;
        EXPECT_EQ(points[i].attachedTo <= 24, firstCopy) << points[i].number;
        EXPECT_GE(points[i].attachedTo, 19u);
        EXPECT_EQ(points[i].position.x >= 100, true);  // moved by the pivot
    }
    EXPECT_EQ(seg.highestNumber, 30);
    EXPECT_TRUE(seg.flags & SEG_PATCHES_STALE);
    ASSERT_EQ(FindSegmentPatches(&seg, 1), 1);
    EXPECT_EQ(seg.patchCount, 4 + 1 + 1);
}

TEST(SegmentFile, EmptyModelAndSplineCountZero) {
    RecordingSeam seam;
    TempDir dir;
    Segment seg;
    seg.SetModelRecord(NewEmptyModelRecord());
    ASSERT_EQ(WriteModelFile(&seg, dir.File("empty.seg"), nullptr), 1);
    EXPECT_EQ(ReadFileBytes(dir.File("empty.seg")),
              "SCUL 4 0 1 0 0 0\n0\n-10 -10 -10 10 10 10\n0 0 0\nNOMARKERS\nNOROTOSCOPES\n0\n");
    Segment back;
    ASSERT_EQ(LoadSegmentModel(&back, dir.File("empty.seg")), 1);
    EXPECT_EQ(*back.ModelSplines(), nullptr);
    // A one-point spline flagged as a loop end reads back open.
    ASSERT_TRUE(WriteFileBytes(dir.File("one.seg"),
                               "SCUL 4 0 1 0 0 0\n0\n0 0 0 1 1 1\n0 0 0\nNOMARKERS\nNOROTOSCOPES\n1\n1\n5 0 1\n"
                               "1 2 3\n0\n0\n"));
    Segment one;
    ASSERT_EQ(LoadSegmentModel(&one, dir.File("one.seg")), 1);
    ControlPoint* cp = (*one.ModelSplines())->first;
    EXPECT_FALSE(cp->flags & CP_LOOP_END);
    EXPECT_EQ(cp->next, nullptr);
    EXPECT_EQ(cp->prev, nullptr);
    EXPECT_TRUE(seam.boxes.empty());
}

}  // namespace

#include <random>

#include "model/patch/patch_eval.h"

namespace {

// Damaged copies of a rich file (lines dropped, doubled or swapped, digits changed) either
// fail cleanly or load a model that the patch finder, patch evaluation and the writer take.
TEST(SegmentFile, DamagedFilesNeverCrashTheModel) {
    TempDir dir;
    ModelBuilder b;
    RichModel(b);
    ModelBuilder::Lattice(b, 3);
    Segment seg;
    Adopt(seg, b);
    ASSERT_EQ(WriteModelFile(&seg, dir.File("good.seg"), *seg.ModelSplines()), 1);
    std::vector<std::string> lines;
    {
        std::string text = ReadFileBytes(dir.File("good.seg")), line;
        for (char c : text) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
    }
    std::mt19937 random(12345);
    int loaded = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> damaged = lines;
        int edits = 1 + static_cast<int>(random() % 3);
        for (int k = 0; k < edits; ++k) {
            std::size_t at = 1 + random() % (damaged.size() - 1);
            switch (random() % 4) {
                case 0: damaged.erase(damaged.begin() + at); break;
                case 1: damaged.insert(damaged.begin() + at, damaged[at]); break;
                case 2: std::swap(damaged[at], damaged[1 + random() % (damaged.size() - 1)]); break;
                default:
                    if (!damaged[at].empty()) damaged[at][random() % damaged[at].size()] = "0123456789-"[random() % 11];
            }
        }
        std::string text;
        for (const std::string& l : damaged) text += l + "\n";
        ASSERT_TRUE(WriteFileBytes(dir.File("damaged.seg"), text));
        RecordingSeam seam;
        Segment back;
        if (!LoadSegmentModel(&back, dir.File("damaged.seg"))) {
            EXPECT_EQ(back.record, nullptr);
            continue;
        }
        ++loaded;
        ASSERT_EQ(FindSegmentPatches(&back, 1), 1);
        PatchGrid grid;
        for (int i = 0; i < back.patchCount; ++i) EvaluatePatchInto(back.patches[i], &grid);
        EXPECT_EQ(WriteModelFile(&back, dir.File("again.seg"), *back.ModelSplines()), 1);
    }
    EXPECT_GT(loaded, 0);
}

// Files carrying damaged attach structures beside a sound 3 x 3 lattice: one spline whose
// points are welded into one chain, each also its neighbour's, many two-point splines sharing
// both ends, and many from one place whose other ends take turns between two places. Each
// opens, patches found, in well under a second, and four thousand splines in under one: a
// finder whose time grew with the square of the file took three seconds and more there.
TEST(SegmentFile, DamagedAttachStructuresOpenInWellUnderASecond) {
    struct Shape {
        const char* name;
        void (*build)(ModelBuilder&, int);
    };
    const Shape shapes[] = {
        {"welded chain", [](ModelBuilder& b, int n) { b.AddSpline(std::vector<Vec3>(n, V(9, 9))); }},
        {"shared ends",
         [](ModelBuilder& b, int n) {
             for (int i = 0; i < n; ++i) b.AddSpline({V(9, 0), V(9, 3)});
         }},
        {"ends taking turns",
         [](ModelBuilder& b, int n) {
             for (int i = 0; i < n; ++i) b.AddSpline({V(9, 0), i % 2 ? V(9, 3) : V(12, 0)});
         }},
    };
    TempDir dir;
    for (const Shape& shape : shapes)
        for (int size : {60, 240, 1000, 4000}) {
            SCOPED_TRACE(std::string(shape.name) + " of " + std::to_string(size));
            {
                ModelBuilder b;
                shape.build(b, size);
                ModelBuilder::Lattice(b, 3);
                Segment seg;
                Adopt(seg, b);
                ASSERT_EQ(WriteModelFile(&seg, dir.File("damaged.seg"), *seg.ModelSplines()), 1);
            }
            RecordingSeam seam;
            const std::clock_t start = std::clock();
            Segment seg;
            ASSERT_EQ(LoadSegmentModel(&seg, dir.File("damaged.seg")), 1);
            ASSERT_EQ(FindSegmentPatches(&seg, 1), 1);
            EXPECT_LT(double(std::clock() - start) / CLOCKS_PER_SEC, size > 1000 ? 1.0 : 0.5);
            EXPECT_EQ(seg.patchCount, 4);
            EXPECT_TRUE(seam.boxes.empty());
        }
}

}  // namespace
