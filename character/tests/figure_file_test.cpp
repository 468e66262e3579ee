// Figure files: every version read, writing and reading back byte for byte with the
// attribute and skin files, export forms, saving failures, attached figures, moves of a
// whole figure folder, and malformed files that change nothing.
#include "character/figure_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "character/attribute_file.h"
#include "character/figure_save_as.h"
#include "character/pose.h"
#include "character/projection_map.h"
#include "character/tests/figure_fixtures.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_name_checks.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/util/pool_faults.h"
#include "foundation/util/stored_line.h"
#include "imaging/image.h"
#include "imaging/image_cache.h"
#include "materials/attribute.h"
#include "materials/material_file.h"
#include "materials/material_list.h"
#include "materials/material_lookup.h"
#include "materials/parameters.h"
#include "model/io/export_switches.h"
#include "model/io/skin_file.h"
#include "model/segment/group_file.h"
#include "model/segment/segment_commands.h"
#include "model/segment/segment_file.h"
#include "model/patch/color_map.h"
#include "model/patch/decal.h"
#include "testing/crafted_names.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"
#include "testing/refused_sizes.h"
#include "testing/save_fault.h"
#include "testing/test_pictures.h"

// Under AddressSanitizer a test can ask whether anything was left unreachable.
#if defined(__SANITIZE_ADDRESS__)
#define KX_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

const std::vector<std::string> kParts = {"parts/body.seg", "parts/arm.seg", "parts/old.seg"};

std::vector<std::string> With(std::vector<std::string> names, const std::string& more) {
    names.push_back(more);
    return names;
}

bool EndsWith(const std::string& text, const std::string& end) {
    std::string a = Slashed(text);
    return a.size() >= end.size() && a.compare(a.size() - end.size(), end.size(), end) == 0;
}

struct FigureDeleter {
    void operator()(Figure* f) const { DestroyFigure(f); }
};
using FigurePtr = std::unique_ptr<Figure, FigureDeleter>;

FigurePtr Load(const std::string& path) {
    return FigurePtr(LoadFigure(String(path.c_str())));
}

class FigureFileTest : public ::testing::Test {
protected:
    ~FigureFileTest() override {
        SetExportQtm(0);
        SetExportCtm(0);
        SetExportObj(0);
        ClearMaterialList();
    }
    RecordingSeam seam;
    TempDir dir;
};

struct ExpectedSegment {
    const char* nameEnd;
    int drawMode;
    Vec3 offset, scale, orientation, cogRotation;
    float limits[4];
    int fileFlag;
    float boundsMin[3], boundsMax[3];
};

void ExpectSegment(const Segment* s, const ExpectedSegment& e) {
    SCOPED_TRACE(e.nameEnd);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(EndsWith(s->name, e.nameEnd)) << s->name;
    EXPECT_EQ(s->drawMode, e.drawMode);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(s->offset[i], e.offset[i]) << i;
        EXPECT_FLOAT_EQ(s->scale[i], e.scale[i]) << i;
        EXPECT_NEAR(s->orientation[i], e.orientation[i], 1e-3) << i;
        EXPECT_FLOAT_EQ(s->cogRotation[i], e.cogRotation[i]) << i;
        EXPECT_FLOAT_EQ(s->boundsMin[i], e.boundsMin[i]) << i;
        EXPECT_FLOAT_EQ(s->boundsMax[i], e.boundsMax[i]) << i;
    }
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(s->limits[i], e.limits[i]) << i;
    EXPECT_EQ(s->fileFlag, e.fileFlag);
}

const ExpectedSegment kBody = {"parts/body.seg", 2, {0, 0, 0},    {1, 1, 1}, {0, 0, 0}, {0, 0, 0},
                               {0, 360, 0, 180}, 0, {-1, -2, -3}, {1, 2, 3}};

TEST_F(FigureFileTest, ReadsVersionSix) {
    CopyFigureFixtures(dir, With(kParts, "walker6.fig"));
    FigurePtr f = Load(dir.File("walker6.fig"));
    ASSERT_TRUE(f);
    Segment* body = f->rootSegment;
    ExpectSegment(body, kBody);
    ExpectSegment(body->firstChild, {"parts/arm.seg",
                                     3,
                                     {-100, 5, 2.5f},
                                     {1, 2, 1},
                                     {10, 20, 30},
                                     {90, 0, 0},
                                     {-90, 90, 10, 170},
                                     64,
                                     {0, 0, 0},
                                     {3, 4, 0}});
    ExpectSegment(body->nextSibling, {"ghost0",
                                      129,
                                      {1, 2, 3},
                                      {1, 1, 1},
                                      {0, 0, 0},
                                      {0, 0, 0},
                                      {0, 360, 0, 180},
                                      0,
                                      {-10, -10, -10},
                                      {10, 10, 10}});
    EXPECT_FLOAT_EQ(body->firstChild->modelSize, 5.0f);
    EXPECT_EQ(body->firstChild->owner, f.get());
    ASSERT_TRUE(f->viewGuides);
    EXPECT_EQ(f->viewGuides->currentSegment, body);
    EXPECT_EQ(CountMarkers(f->viewGuides->markers.heads[0]), 1);
    EXPECT_EQ(CountMarkers(f->viewGuides->markers.heads[3]), 2);
    // The template's picture is the figure folder's file.
    EXPECT_EQ(Slashed(NormalPath(f->viewGuides->rotoscopes[1].picture.c_str()).Text()),
              Slashed(NormalPath(dir.File("back.tga").c_str()).Text()));
    EXPECT_FLOAT_EQ(f->viewGuides->rotoscopes[1].scale, 1.5f);
    EXPECT_EQ(f->figureFlags & kFigureChanged, 0);
    // The COG transform follows the COG rotation: a tilt of 90 degrees about x.
    EXPECT_NEAR(body->firstChild->cogTransform.m[1][2], -1, 1e-5);
    EXPECT_NEAR(body->firstChild->cogTransform.m[2][1], 1, 1e-5);
    EXPECT_TRUE(seam.boxes.empty());
    EXPECT_TRUE(seam.prompts.empty());
}

TEST_F(FigureFileTest, ReadsOlderVersions) {
    CopyFigureFixtures(dir, {"parts/body.seg", "parts/arm.seg", "parts/old.seg", "walker5.fig", "walker4.fig",
                             "walker3.fig", "walker1.fig"});
    {
        FigurePtr f = Load(dir.File("walker5.fig"));
        ASSERT_TRUE(f);
        ExpectSegment(f->rootSegment, {"parts/body.seg",
                                       1,
                                       {0, 0, 7},
                                       {1, 1, 1},
                                       {0, 0, 0},
                                       {0, 0, 0},
                                       {0, 360, 0, 180},
                                       0,
                                       {-1, -2, -3},
                                       {1, 2, 3}});
        ExpectSegment(f->rootSegment->firstChild, {"ghost",
                                                   2,
                                                   {1, 2, 3},
                                                   {2, 2, 2},
                                                   {7, 6, 5},
                                                   {1, 2, 3},
                                                   {-10, 10, 20, 30},
                                                   0,
                                                   {-10, -10, -10},
                                                   {10, 10, 10}});
        EXPECT_EQ(f->rootSegment->nextSibling, nullptr);
    }
    {
        // Offsets of version 4 keep z with the other sign; a version 2 model has its z box mirrored.
        FigurePtr f = Load(dir.File("walker4.fig"));
        ASSERT_TRUE(f);
        ExpectSegment(f->rootSegment, {"parts/old.seg",
                                       2,
                                       {1, 2, -3},
                                       {1, 1, 1},
                                       {0, 0, 0},
                                       {0, 0, 0},
                                       {0, 360, 0, 180},
                                       0,
                                       {0, 0, -5},
                                       {2, 2, -1}});
    }
    {
        FigurePtr f = Load(dir.File("walker3.fig"));
        ASSERT_TRUE(f);
        ExpectSegment(f->rootSegment, {"parts/arm.seg",
                                       3,
                                       {4, 5, -6},
                                       {1, 1, 1},
                                       {0, 0, 0},
                                       {0, 0, 0},
                                       {0, 360, 0, 180},
                                       0,
                                       {0, 0, 0},
                                       {3, 4, 0}});
        Segment* second = f->rootSegment->nextSibling;
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->drawMode, 2);
    }
    {
        // Euler angles (roll 15, then 90 about x) aim the segment 90 degrees away from its rest axis.
        FigurePtr f = Load(dir.File("walker1.fig"));
        ASSERT_TRUE(f);
        ExpectSegment(f->rootSegment, {"parts/body.seg",
                                       2,
                                       {0, 0, -8},
                                       {1, 1, 1},
                                       {90, 0, 15},
                                       {0, 0, 0},
                                       {0, 360, 0, 180},
                                       0,
                                       {-1, -2, -3},
                                       {1, 2, 3}});
    }
    EXPECT_TRUE(seam.boxes.empty());
}

// Writes the figure with every companion marked changed; the three files' bytes.
struct Written {
    std::string fig, att, ski;
};
Written WriteAll(Figure* f) {
    f->figureFlags |= kFigureChanged | kFigureAttributesChanged | kFigureSkinsChanged;
    EXPECT_EQ(WriteFigureFile(f), 1);
    EXPECT_EQ(f->figureFlags & (kFigureChanged | kFigureAttributesChanged | kFigureSkinsChanged), 0);
    std::string base = f->path.WithoutExtension().Text();
    return {ReadFileBytes(f->path.Text()), ReadFileBytes(base + ".att"), ReadFileBytes(base + ".ski")};
}

TEST_F(FigureFileTest, WritesVersionSixAndReadsBackByteIdentical) {
    for (const char* fixture : {"walker6.fig", "walker5.fig", "walker4.fig", "walker3.fig", "walker1.fig"}) {
        SCOPED_TRACE(fixture);
        TempDir d;
        CopyFigureFixtures(d, With(kParts, fixture));
        FigurePtr f = Load(d.File(fixture));
        ASSERT_TRUE(f);
        // A skin pair and a projection map, so the companions have content.
        f->rootSegment->skins = new SkinRecord{nullptr, 1, 2, nullptr};
        ASSERT_TRUE(PutFile(d.File("parts/skin.tga"), "picture"));
        ASSERT_TRUE(AddProjectionMap(f.get(), f->rootSegment, String(d.File("parts/skin.tga").c_str())));
        // The models are written with the figure too.
        ASSERT_EQ(UpdateSegmentBounds(f->rootSegment), 1);
        for (Segment* s = f->rootSegment; s; s = s->firstChild) s->flags |= SEG_MODEL_CHANGED;
        Written first = WriteAll(f.get());
        std::string model = ReadFileBytes(f->rootSegment->name);
        EXPECT_EQ(model.compare(0, 17, "SCUL 4 0 1 0 0 0\n"), 0) << model;
        EXPECT_EQ(first.fig.compare(0, 17, "FIGU 6 0 1 0 0 0\n"), 0) << first.fig;
        EXPECT_NE(first.ski.find(".seg\n1\n1 2\n"), std::string::npos) << first.ski;
        EXPECT_NE(first.att.find("parts\\skin.tga\n"), std::string::npos) << first.att;

        FigurePtr again = Load(f->path.Text());
        ASSERT_TRUE(again);
        EXPECT_EQ(SegmentNames(again.get()), SegmentNames(f.get()));
        ASSERT_TRUE(again->rootSegment->skins);
        ASSERT_TRUE(again->rootSegment->projectionMaps);
        ASSERT_EQ(UpdateSegmentBounds(again->rootSegment), 1);
        for (Segment* s = again->rootSegment; s; s = s->firstChild) s->flags |= SEG_MODEL_CHANGED;
        Written second = WriteAll(again.get());
        EXPECT_EQ(ReadFileBytes(again->rootSegment->name), model);
        EXPECT_EQ(second.fig, first.fig);
        EXPECT_EQ(second.att, first.att);
        EXPECT_EQ(second.ski, first.ski);
    }
    EXPECT_TRUE(seam.boxes.empty());
}

TEST_F(FigureFileTest, VersionSixRecordsAsWritten) {
    auto* f = new Figure(MakeSegment(dir.File("arm/arm.seg"), Vec3(1234.567f, -2, 0)),
                         String(dir.File("f.fig").c_str()));
    FigurePtr owner(f);
    Segment* root = f->rootSegment;
    root->drawMode = 0x83;
    root->scale = Vec3(1, 2, 3);
    root->orientation = Vec3(10, 20, 30);  // latitude, longitude, roll
    root->cogRotation = Vec3(4, 5, 6.000123f);  // six digits would give 6.00012
    root->limits[0] = -45;
    root->fileFlag = 0x40;
    AppendChildSegment(root, MakeSegment("ghost0"));
    f->figureFlags = kFigureChanged;
    ASSERT_EQ(WriteFigureFile(f), 1);
    EXPECT_EQ(ReadFileBytes(dir.File("f.fig")),
              "FIGU 6 0 1 0 0 0\n0\nNOMARKERS\nNOROTOSCOPES\n"
              "arm\\arm.seg\n131\n1234.567 -2 0\n1 2 3\n30 20 10\n4 5 6.000123\n-45 360 0 180 0 64\n0 1\n"
              "ghost0\n2\n0 0 0\n1 1 1\n0 0 0\n0 0 0\n0 360 0 180 0 0\n0 0\n");
}

TEST_F(FigureFileTest, UnchangedFigureWritesNoFigureFileButSavesItsSegments) {
    int saved = 0;
    static int* counter;
    counter = &saved;
    SegmentSaver previous = SetSegmentSaver([](Segment*) { return ++*counter, 1; });
    FigurePtr f(new Figure(MakeSegment("a.seg"), String(dir.File("f.fig").c_str())));
    AppendChildSegment(f->rootSegment, MakeSegment("b.seg"));
    EXPECT_EQ(WriteFigureFile(f.get()), 1);
    SetSegmentSaver(previous);
    EXPECT_EQ(saved, 2);
    EXPECT_FALSE(FileExists(String(dir.File("f.fig").c_str())));
}

TEST_F(FigureFileTest, ExportWritesTheFigureFileToo) {
    // An export form goes beside the figure file; the figure is only marked saved once its
    // own file is written.
    struct Case {
        void (*set)(int);
        const char* extension;
    };
    for (Case c : {Case{SetExportQtm, ".qtm"}, Case{SetExportCtm, ".ctm"}, Case{SetExportObj, ".obj"}}) {
        TempDir d;
        FigurePtr f(new Figure(MakeSegment("ghost0"), String(d.File("Hero.fig").c_str())));
        f->figureFlags = kFigureChanged;
        c.set(1);
        EXPECT_EQ(WriteFigureFile(f.get()), 1);
        c.set(0);
        std::string fig = ReadFileBytes(d.File("Hero.fig"));
        EXPECT_FALSE(fig.empty()) << c.extension;
        EXPECT_EQ(ReadFileBytes(d.File(std::string("Hero") + c.extension)), fig) << c.extension;
        EXPECT_EQ(f->figureFlags & kFigureChanged, 0);
    }
    g_displayDetailLevel = 3;
    SetExportObj(1);
    SetExportSubdivisions(7);
    FigurePtr f(new Figure(MakeSegment("ghost0"), String(dir.File("x.fig").c_str())));
    WriteFigureFile(f.get());
    EXPECT_EQ(ExportSubdivisions(), 7);  // OBJ alone leaves the subdivisions
    SetExportQtm(1);
    WriteFigureFile(f.get());
    EXPECT_EQ(ExportSubdivisions(), 8);
    g_displayDetailLevel = 0;
    WriteFigureFile(f.get());
    EXPECT_EQ(ExportSubdivisions(), 32);
}

TEST_F(FigureFileTest, SaveFailuresAreReported) {
    // The figure's folder is a file: nothing can be written there.
    ASSERT_TRUE(PutFile(dir.File("blocked"), "x"));
    FigurePtr f(new Figure(MakeSegment("ghost0"), String(dir.File("blocked/f.fig").c_str())));
    f->figureFlags = kFigureChanged | kFigureAttributesChanged;
    EXPECT_EQ(SaveFigure(f.get()), 0);
    EXPECT_NE(f->figureFlags & kFigureChanged, 0);  // still to be written
    std::vector<int> ids = seam.BoxIds();
    EXPECT_NE(std::find(ids.begin(), ids.end(), kMsgTroubleSavingAttributes), ids.end());
    EXPECT_EQ(ids.back(), kMsgTroubleSavingFigure);

    // A segment that cannot be saved fails the tree and the figure; the others are still saved.
    static std::vector<std::string>* saved;
    std::vector<std::string> names;
    saved = &names;
    SegmentSaver previous = SetSegmentSaver([](Segment* s) {
        saved->push_back(s->name);
        return s->name == "bad.seg" ? 0 : 1;
    });
    FigurePtr g(new Figure(MakeSegment("a.seg"), String(dir.File("g.fig").c_str())));
    AppendChildSegment(g->rootSegment, MakeSegment("bad.seg"));
    g->rootSegment->nextSibling = MakeSegment("c.seg");
    EXPECT_EQ(SaveSegmentTree(g->rootSegment), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"a.seg", "bad.seg", "c.seg"}));
    g->figureFlags = kFigureChanged;
    EXPECT_EQ(SaveFigure(g.get()), 0);
    EXPECT_TRUE(FileExists(String(dir.File("g.fig").c_str())));  // the figure file is still written

    // Placeholders, ghosts and primitives never reach the saver, and the segment save
    // itself writes nothing for them: a placeholder would be written over the figure file
    // it names.
    for (const char* name : {"sub.fig", "ghost3", "sphere.prm"}) {
        Segment s;
        s.name = dir.File(name);
        s.SetModelRecord(NewEmptyModelRecord());
        s.flags = SEG_MODEL_CHANGED;
        names.clear();
        EXPECT_EQ(SaveSegmentTree(&s), 1) << name;
        EXPECT_TRUE(names.empty()) << name;
        EXPECT_EQ(SaveSegment(&s), 1) << name;
        EXPECT_FALSE(FileExists(String(s.name.c_str()))) << name;
    }
    SetSegmentSaver(previous);

    // The default saver reports a model it cannot write.
    Segment model;
    model.name = dir.File("blocked/m.seg");
    model.SetModelRecord(NewEmptyModelRecord());
    model.flags = SEG_MODEL_CHANGED;
    EXPECT_EQ(SaveSegment(&model), 0);
}

// The shared table's names where a figure in the document's folder keeps its segments:
// saving the figure writes each changed segment where the figure names it, asking first
// about a folder outside the figure's (the folder shown); declined, that segment stays
// unwritten and the save fails. (Device and stream names are refused when the figure is
// read.)
TEST_F(FigureFileTest, SegmentsElsewhereAreAskedAboutBeforeTheyAreWritten) {
    ForEachCraftedAnswer(
        [&](const CraftedName& name, short answer) {
            CraftedNamesFolder folder;
            const std::string path = folder.Resolve(name) + ".seg";
            Segment* segment = MakeSegment(path);
            segment->SetModelRecord(NewEmptyModelRecord());
            segment->flags = SEG_MODEL_CHANGED;
            FigurePtr f(new Figure(segment, String((folder.Doc() + "/robot.fig").c_str())));
            f->figureFlags = kFigureChanged;
            seam.boxes.clear();
            seam.boxAnswers = {answer};
            const bool bare = name.kind == CraftedKind::kBare;
            EXPECT_EQ(SaveFigure(f.get()), bare || answer ? 1 : 0);
            EXPECT_EQ(FileExists(String(path.c_str())), bare || answer ? 1 : 0);
            EXPECT_EQ(FileExists(String((folder.Doc() + "/robot.fig").c_str())), 1);
            std::vector<RecordingSeam::Box> questions;
            for (const auto& box : seam.boxes)
                if (box.kind == 3) questions.push_back(box);
            ASSERT_EQ(questions.size(), bare ? 0u : 1u);
            if (!bare) {
                EXPECT_NE(
                    questions[0].text.find(std::string("[") +
                                           NormalFolder(String(path.c_str()).Directory().Text()).Text() + "]"),
                    std::string::npos)
                    << questions[0].text;
            }
        },
        {CraftedKind::kDevice, CraftedKind::kStream});
}

// The shared table's names as a template's picture in a figure file of the document's
// folder, resolved and checked as the figure is read (testing/crafted_names.h says what each
// gives): the figure opens whatever the name, and nothing is made in its folder.
TEST_F(FigureFileTest, TemplatePicturesAreResolvedAndCheckedAsTheDocumentsOtherFiles) {
    ForEachCraftedAnswer(
        [&](const CraftedName& name, short answer) {
            CraftedNamesFolder folder;
            const std::string path = folder.Doc() + "/robot.fig";
            ASSERT_TRUE(PutFile(path, "FIGU 6 0 1 0 0 0\n0\nNOMARKERS\n" +
                                          CraftedRotoscopeBlock(CraftedStored(name, folder.Path()))));
            seam.boxes.clear();
            seam.boxAnswers = {answer};
            FigurePtr f = Load(path);
            ASSERT_TRUE(f);
            ASSERT_TRUE(f->viewGuides);
            const std::vector<RecordingSeam::Box> boxes = seam.boxes;
            ExpectCraftedTemplate(folder, name, answer, boxes, f->viewGuides->rotoscopes[1].picture);
            EXPECT_EQ(FilesBelow(folder.Doc()), std::vector<std::string>{"robot.fig"});
        },
        {}, {CraftedKind::kNetwork});
}

// A figure file of the document's folder with one segment, its model file the stored name.
std::string OneSegmentFigure(const std::string& stored) {
    return "FIGU 6 0 1 0 0 0\n0\nNOMARKERS\nNOROTOSCOPES\n" + stored +
           "\n2\n0 0 0\n1 1 1\n0 0 0\n0 0 0\n0 360 0 180\n0 0\n";
}

const char kEmptySegment[] = "SCUL 4 0 1 0 0 0\n0\n0 0 0 0 0 0\n0 0 0\nNOMARKERS\nNOROTOSCOPES\n0\n";

// The shared table's names (with ".seg" after them) as a segment's model file in a figure
// file of the document's folder (testing/crafted_names.h says what each gives): the model
// file is looked for only once it is known to be a file of the folder or elsewhere, or a
// share the user agreed to. One refused, declined or not there is asked for as a file
// that moved; cancelled, the figure is not read.
TEST_F(FigureFileTest, SegmentFilesAreCheckedBeforeTheyAreLookedFor) {
    ForEachCraftedAnswer(
        [&](const CraftedName& name, short answer) {
            CraftedNamesFolder folder;
            const std::string path = folder.Doc() + "/robot.fig";
            ASSERT_TRUE(PutFile(path, OneSegmentFigure(CraftedStored(name, folder.Path()) + ".seg")));
            if (*name.file) {
                ASSERT_TRUE(PutFile(folder.File(std::string(name.file) + ".seg"), kEmptySegment));
            }
            folder.MakeFolderClimbedThrough(name);
            seam.boxes.clear();
            seam.prompts.clear();
            seam.boxAnswers = {answer};
            Segment* head = nullptr;
            const int read = ReadFigureFile(nullptr, String(path.c_str()), &head);
            CraftedName asSegment = name;
            const std::string stored = std::string(name.stored) + ".seg";
            asSegment.stored = stored.c_str();
            const bool taken =
                ExpectCraftedBoxes(folder, asSegment, answer, kMsgSegmentOnNetwork, seam.boxes);
            const bool found = taken && name.kind != CraftedKind::kNetwork;
            EXPECT_EQ(read, found ? 1 : 0);
            EXPECT_EQ(seam.prompts.size(), found ? 0u : 1u);
            if (found && head) {
                EXPECT_STREQ(
                    NormalPath(head->name.c_str()).Text(),
                    NormalPath(HostPath(String(folder.File(std::string(name.file) + ".seg").c_str())).Text())
                        .Text());
            }
            DeleteSegmentTree(head);
        },
        {}, {CraftedKind::kNetwork});
}

// On a share the test can put files on (under Wine), the segment's model file is put there
// only when the question comes: agreed, the figure's segment is the share's file; declined,
// it is asked for as a file that moved, and a copy in the figure's folder is taken.
TEST_F(FigureFileTest, ASegmentOnAShareIsLookedForOnlyOnceTheUserAgreed) {
    CraftedShare share;
    if (!share.Available()) GTEST_SKIP() << "no share to put files on here";
    for (const short answer : {0, 1}) {
        SCOPED_TRACE(answer ? "agreed" : "declined");
        CraftedNamesFolder folder;
        const std::string file = "arm" + std::to_string(answer) + ".seg";
        const std::string path = folder.Doc() + "/robot.fig";
        const std::string copy = folder.Doc() + "/copy.seg";
        ASSERT_TRUE(PutFile(path, OneSegmentFigure(share.Name(file))));
        ASSERT_TRUE(PutFile(copy, kEmptySegment));
        seam.boxes.clear();
        seam.prompts.clear();
        seam.boxAnswers = {answer};
        seam.promptAnswers = {copy};
        int asked;
        share.PutWhenAsked(&seam, file, kEmptySegment, &asked);
        Segment* head = nullptr;
        ASSERT_EQ(ReadFigureFile(nullptr, String(path.c_str()), &head), 1);
        seam.beforeAnswer = nullptr;
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(seam.prompts.size(), answer ? 0u : 1u);
        ASSERT_NE(head, nullptr);
        EXPECT_STREQ(NormalPath(head->name.c_str()).Text(),
                     NormalPath(answer ? share.Name(file).c_str() : copy.c_str()).Text());
        DeleteSegmentTree(head);
    }
}

// The table's names where a figure in the document's folder keeps a segment whose last
// group went: saving the figure removes the segment's group file, and one outside the
// figure's folder only once the user agreed, the question naming the file; declined, the
// file stays and the segment's groups are still to save. (A share holds no file here.)
TEST_F(FigureFileTest, AGroupFileElsewhereIsAskedAboutBeforeItIsRemoved) {
    ForEachCraftedAnswer(
        [&](const CraftedName& name, short answer) {
            CraftedNamesFolder folder;
            const std::string segmentPath = folder.Resolve(name) + ".seg";
            const std::string groups = GroupFileName(segmentPath);
            ASSERT_TRUE(CreateDirectoryPath(String(groups.c_str())));
            ASSERT_TRUE(WriteFileBytes(HostPath(String(groups.c_str())).Text(), "GROU 1 0 1 0 0 0\n0\n0\n"));
            Segment* segment = MakeSegment(segmentPath);
            segment->flags = SEG_GROUPS_CHANGED;
            FigurePtr f(new Figure(segment, String((folder.Doc() + "/robot.fig").c_str())));
            seam.boxes.clear();
            seam.boxAnswers = {answer};
            const bool bare = name.kind == CraftedKind::kBare;
            EXPECT_EQ(SaveFigure(f.get()), bare || answer ? 1 : 0);
            EXPECT_EQ(FileExists(String(groups.c_str())), bare || answer ? 0 : 1);
            EXPECT_EQ(segment->flags & SEG_GROUPS_CHANGED, bare || answer ? 0 : SEG_GROUPS_CHANGED);
            // One question or none, and no message that the groups failed: the answer said it.
            std::vector<RecordingSeam::Box> questions;
            for (const auto& box : seam.boxes)
                if (box.kind == 3) questions.push_back(box);
            ASSERT_EQ(questions.size(), bare ? 0u : 1u);
            if (!bare) {
                EXPECT_NE(questions[0].text.find("[" + std::string(NormalPath(groups.c_str()).Text())),
                          std::string::npos)
                    << questions[0].text;
            }
            for (int id : seam.BoxIds()) EXPECT_NE(id, kMsgTroubleSavingGroups);
        },
        {CraftedKind::kDevice, CraftedKind::kStream, CraftedKind::kNetwork});
}

// A figure of two attached figures side by side under its root, each with a segment.
void BuildAttachedFigures(const TempDir& d) {
    for (const char* sub : {"left", "right"}) {
        std::string folder = std::string(sub) + "/";
        FigurePtr f(new Figure(MakeSegment(d.File(folder + "part.seg")),
                               String(d.File(folder + sub + ".fig").c_str())));
        f->figureFlags = kFigureChanged;
        ASSERT_TRUE(PutFile(d.File(folder + "part.seg"), ReadFileBytes(FigureData("parts/arm.seg"))));
        ASSERT_EQ(WriteFigureFile(f.get()), 1);
    }
    FigurePtr top(new Figure(MakeSegment(d.File("parts/body.seg")), String(d.File("top.fig").c_str())));
    ASSERT_TRUE(PutFile(d.File("parts/body.seg"), ReadFileBytes(FigureData("parts/body.seg"))));
    for (const char* sub : {"left", "right"})
        ASSERT_EQ(AttachFigureFile(top.get(), top->rootSegment,
                                   String(d.File(std::string(sub) + "/" + sub + ".fig").c_str())),
                  1);
    ASSERT_EQ(WriteFigureFile(top.get()), 1);
}

TEST_F(FigureFileTest, EveryAttachedFigureIsLoadedAndWritten) {
    BuildAttachedFigures(dir);
    FigurePtr top = Load(dir.File("top.fig"));
    ASSERT_TRUE(top);
    ASSERT_TRUE(top->firstAttached && top->firstAttached->nextAttached);
    std::vector<std::string> names = SegmentNames(top.get());
    ASSERT_EQ(names.size(), 5u);
    EXPECT_TRUE(EndsWith(names[1], "left/left.fig"));
    EXPECT_TRUE(EndsWith(names[3], "left/part.seg"));
    EXPECT_TRUE(EndsWith(names[4], "right/part.seg"));
    Segment* placeholder = top->rootSegment->firstChild;
    EXPECT_EQ(placeholder->attachedRoot, top->firstAttached->rootSegment);
    EXPECT_TRUE(placeholder->drawMode & 0x80);
    EXPECT_EQ(top->firstAttached->rootSegment->owner, top->firstAttached);

    // Both attached figures are written by one save of the top figure.
    for (Figure* sub = top->firstAttached; sub; sub = sub->nextAttached) {
        sub->rootSegment->offset = Vec3(9, 9, 9);
        sub->figureFlags |= kFigureChanged;
        FileDelete(sub->path);
    }
    EXPECT_EQ(SaveFigure(top.get()), 1);
    for (const char* sub : {"left/left.fig", "right/right.fig"})
        EXPECT_NE(ReadFileBytes(dir.File(sub)).find("9 9 9\n"), std::string::npos) << sub;
}

TEST_F(FigureFileTest, AttachingRefusesCyclesAndBadFilesWithoutChangingTheFigure) {
    BuildAttachedFigures(dir);
    FigurePtr top = Load(dir.File("top.fig"));
    ASSERT_TRUE(top);
    Figure* left = top->firstAttached;
    ASSERT_TRUE(
        PutFile(dir.File("broken.fig"), "FIGU 6 0 1 0 0 0\n0\nNOMARKERS\nNOROTOSCOPES\narm.seg\n2\n1 2\n"));
    struct Case {
        Figure* figure;
        std::string path;
        int message;
    };
    for (const Case& c : {Case{top.get(), dir.File("top.fig"), kMsgTroubleOpeningFigure},
                          Case{left, dir.File("top.fig"), kMsgTroubleOpeningFigure},
                          Case{left, dir.File("left/left.fig"), kMsgTroubleOpeningFigure},
                          Case{top.get(), dir.File("broken.fig"), kMsgTroubleOpeningFigure},
                          Case{top.get(), dir.File("none.fig"), kMsgFigureDoesNotExist}}) {
        SCOPED_TRACE(c.path);
        seam.boxes.clear();
        std::vector<std::string> before = SegmentNames(top.get());
        std::uint8_t flags = c.figure->figureFlags;
        EXPECT_EQ(AttachFigureFile(c.figure, c.figure->rootSegment, String(c.path.c_str())), 0);
        EXPECT_EQ(SegmentNames(top.get()), before);
        EXPECT_EQ(c.figure->figureFlags, flags);
        EXPECT_EQ(seam.BoxIds(), std::vector<int>{c.message});
    }
    EXPECT_EQ(left->nextAttached->nextAttached, nullptr);
    EXPECT_EQ(left->firstAttached, nullptr);
}

std::string Truncated(const std::string& text, std::size_t lines) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < lines; ++i) at = text.find('\n', at) + 1;
    return text.substr(0, at);
}

TEST_F(FigureFileTest, MalformedFilesFailAndLeaveTheFigureInMemoryAsItWas) {
    CopyFigureFixtures(dir, With(kParts, "walker6.fig"));
    std::string good = ReadFileBytes(dir.File("walker6.fig"));
    FigurePtr f = Load(dir.File("walker6.fig"));
    ASSERT_TRUE(f);
    f->rootSegment->offset = Vec3(42, 0, 0);
    f->figureFlags |= kFigureChanged;
    Segment* root = f->rootSegment;
    std::vector<std::string> names = SegmentNames(f.get());

    std::string deep = "FIGU 6 0 1 0 0 0\n0\nNOMARKERS\nNOROTOSCOPES\n";
    for (int i = 0; i < 400; ++i) deep += "ghost\n2\n0 0 0\n1 1 1\n0 0 0\n0 0 0\n0 360 0 180 0 0\n0 1\n";
    std::string missing = good;
    missing.replace(missing.find("parts\\arm.seg"), 13, "parts\\gone.seg");
    struct Case {
        const char* what;
        std::string text;
        std::vector<int> boxes;
        std::size_t prompts;
        // Ends before the figure is whole (its last line short or cut): told so, naming it, in
        // place of the window's Trouble Opening.
        bool cut = false;
    };
    std::vector<Case> cases = {
        {"self attached",
         "FIGU 6 0 1 0 0 0\n0\nNOMARKERS\nNOROTOSCOPES\nwalker6.fig\n2\n0 0 0\n1 1 1\n0 0 0\n0 0 0\n0 360 0 "
         "180 0 0\n0 0\n",
         {},
         0},
        {"missing model, locate cancelled", missing, {}, 1},
        {"newer version", "FIGU 7 0 1 0 0 0\n0\n", {kMsgFigureRequiresNewer}, 0},
        {"bad magic", "FIGX 6 0 1 0 0 0\n0\n", {}, 0},
        {"short header", "FIGU 6 0 1\n0\n", {}, 0},
        {"too deep", deep, {}, 0},
        {"bad number", Truncated(good, 28) + "1 x 3\n", {}, 0, true},
        {"empty", "", {}, 0, true},
    };
    // Every cut of the file at a line end ends a record too soon, except the cut right after
    // the guides: that is the file of a figure with no segments yet (read below).
    std::size_t lineCount = 0, guideLines = 0;
    for (char c : good) lineCount += c == '\n';
    for (std::size_t at = 0; at < good.find("parts\\body.seg"); ++at) guideLines += good[at] == '\n';
    for (std::size_t n = 1; n < lineCount; ++n)
        if (n != guideLines) cases.push_back({"truncated", Truncated(good, n), {}, 0, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + std::string(" ") + std::to_string(c.text.size()));
        seam.boxes.clear();
        seam.prompts.clear();
        ASSERT_TRUE(PutFile(dir.File("walker6.fig"), c.text));
        EXPECT_EQ(ReloadFigure(f.get()), 0);
        std::vector<int> expected = c.boxes;
        expected.push_back(c.cut ? 0 : kMsgTroubleOpeningFigure);
        EXPECT_EQ(seam.BoxIds(), expected);
        if (c.cut && !seam.boxes.empty()) {
            EXPECT_EQ(seam.boxes.back().text, ResStringFormat(13541, dir.File("walker6.fig").c_str()).Text());
        }
        EXPECT_EQ(seam.prompts.size(), c.prompts);
        EXPECT_EQ(f->rootSegment, root);
        EXPECT_EQ(SegmentNames(f.get()), names);
        EXPECT_EQ(f->rootSegment->offset.x, 42);
        EXPECT_NE(f->figureFlags & kFigureChanged, 0);
    }
    // Nothing after the guides: a figure with no segments, as a new figure is first saved.
    seam.boxes.clear();
    ASSERT_TRUE(PutFile(dir.File("walker6.fig"), Truncated(good, guideLines)));
    ASSERT_EQ(ReloadFigure(f.get()), 1);
    EXPECT_EQ(f->rootSegment, nullptr);
    EXPECT_TRUE(seam.boxes.empty());
    // A located model file is taken from where the user found it, and remembered at the next save.
    ASSERT_TRUE(PutFile(dir.File("walker6.fig"), missing));
    EXPECT_EQ(seam.prompts.size(), 0u);
    seam.promptAnswers.push_back(dir.File("parts/arm.seg"));
    seam.boxes.clear();
    ASSERT_EQ(ReloadFigure(f.get()), 1);
    ASSERT_EQ(seam.prompts.size(), 1u);
    EXPECT_EQ(seam.prompts[0].kind, "locate");
    EXPECT_NE(seam.prompts[0].prompt.find("gone.seg"), std::string::npos);
    EXPECT_TRUE(EndsWith(f->rootSegment->firstChild->name, "parts/arm.seg"));
    EXPECT_EQ(f->rootSegment->offset.x, 0);
    EXPECT_NE(f->figureFlags & kFigureChanged, 0);
    EXPECT_TRUE(seam.boxes.empty());
}

TEST_F(FigureFileTest, CorruptedBytesNeverCrashTheReader) {
    CopyFigureFixtures(dir, With(kParts, "walker6.fig"));
    const std::string good = ReadFileBytes(dir.File("walker6.fig"));
    const char replacements[] = {'\n', '9', '-', 'x', ' ', '.', '\\', '\r'};
    int read = 0;
    for (std::size_t i = 0; i < 240; ++i) {
        std::string bad = good;
        bad[(i * 37) % bad.size()] = replacements[i % sizeof replacements];
        ASSERT_TRUE(PutFile(dir.File("walker6.fig"), bad));
        FigurePtr f = Load(dir.File("walker6.fig"));
        read += f != nullptr;
    }
    EXPECT_GT(read, 0);  // many single-byte changes still make a figure
}

TEST_F(FigureFileTest, ReadWithoutFigureSkipsGuidesAndNewerModelsKeepDefaultBounds) {
    CopyFigureFixtures(dir, With(kParts, "walker6.fig"));
    Segment* list = nullptr;
    ASSERT_EQ(ReadFigureFile(nullptr, String(dir.File("walker6.fig").c_str()), &list), 1);
    int count = 0;
    ForEachSegmentInList(&count, list, 0, nullptr,
                         [](void* c, Segment*, short, void*) { ++*static_cast<int*>(c); });
    EXPECT_EQ(count, 3);
    FreeSegmentTree(&list);

    CopyFigureFixtures(dir, {"parts/newer.seg"});
    Segment s;
    s.name = dir.File("parts/newer.seg");
    EXPECT_EQ(ReadSegmentBounds(&s), 0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{kMsgFigureRequiresNewer});
}

TEST_F(FigureFileTest, RevertAsksFirstAndKeepsTheFigureWhenTheFileIsBroken) {
    CopyFigureFixtures(dir, With(kParts, "walker6.fig"));
    FigurePtr f = Load(dir.File("walker6.fig"));
    ASSERT_TRUE(f);
    EXPECT_EQ(RevertFigure(f.get()), 0);  // unchanged: nothing asked
    EXPECT_TRUE(seam.boxes.empty());
    f->rootSegment->offset = Vec3(5, 5, 5);
    f->figureFlags |= kFigureAttributesChanged;
    seam.boxAnswers = {0};  // No
    EXPECT_EQ(RevertFigure(f.get()), 0);
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].text, "Character: [walker6] has Changed.\nAbandon Changes?");
    EXPECT_EQ(seam.boxes[0].kind, 3);
    ASSERT_TRUE(PutFile(dir.File("walker6.fig"), "FIGU 6 0 1 0 0 0\n0\nNOMARKERS\n"));
    seam.boxAnswers = {1};  // Yes, but the file is broken now: cut short, told so naming it
    Segment* root = f->rootSegment;
    EXPECT_EQ(RevertFigure(f.get()), 0);
    EXPECT_EQ(seam.BoxIds(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(seam.boxes.back().text, ResStringFormat(13541, dir.File("walker6.fig").c_str()).Text());
    EXPECT_EQ(f->rootSegment, root);
    EXPECT_EQ(f->rootSegment->offset, Vec3(5, 5, 5));
    EXPECT_EQ(SegmentNames(f.get()).size(), 3u);
}

TEST_F(FigureFileTest, RevertReplacesTheTreeOnlyOnSuccess) {
    CopyFigureFixtures(dir, With(kParts, "walker6.fig"));
    FigurePtr f = Load(dir.File("walker6.fig"));
    ASSERT_TRUE(f);
    f->rootSegment->firstChild->offset = Vec3(1, 1, 1);
    f->figureFlags |= kFigureChanged;
    seam.boxAnswers = {1};
    ASSERT_EQ(RevertFigure(f.get()), 1);
    EXPECT_FLOAT_EQ(f->rootSegment->firstChild->offset.x, -100);
    EXPECT_EQ(f->figureFlags & kFigureChanged, 0);
    EXPECT_EQ(f->rootSegment->firstChild->owner, f.get());
}

// Copies every file below from into to (same names), then removes from's files.
void MoveFiles(const std::string& from, const std::string& to, const std::vector<std::string>& names) {
    for (const std::string& n : names) {
        std::string bytes = ReadFileBytes(from + n);
        ASSERT_TRUE(CreateDirectoryPath(String((to + n).c_str())));
        ASSERT_TRUE(PutFile(to + n, bytes)) << n;
        FileDelete(String((from + n).c_str()));
    }
}

TEST_F(FigureFileTest, AFigureFolderCanBeMovedAsAWhole) {
    TempDir first;
    BuildAttachedFigures(first);
    FigurePtr top = Load(first.File("top.fig"));
    ASSERT_TRUE(top);
    top->rootSegment->skins = new SkinRecord{nullptr, 3, 4, nullptr};
    top->figureFlags |= kFigureSkinsChanged | kFigureAttributesChanged;
    ASSERT_EQ(SaveFigure(top.get()), 1);
    top.reset();
    std::vector<std::string> files = {"top.fig",       "top.ski",       "top.att",         "parts/body.seg",
                                      "left/left.fig", "left/part.seg", "right/right.fig", "right/part.seg"};
    MoveFiles(first.Path(), dir.Path(), files);

    FigurePtr moved = Load(dir.File("top.fig"));
    ASSERT_TRUE(moved);
    for (const std::string& name : SegmentNames(moved.get()))
        EXPECT_EQ(Slashed(name).find(Slashed(dir.Path())), 0u) << name;
    EXPECT_EQ(SegmentNames(moved.get()).size(), 5u);
    ASSERT_TRUE(moved->rootSegment->skins);
    EXPECT_EQ(moved->rootSegment->skins->second, 4);
    EXPECT_TRUE(seam.prompts.empty());
}

TEST_F(FigureFileTest, SaveAsRelocatesAndRenumbersSoTheNewFolderMovesAsAWhole) {
    // Models scattered over other folders, two of them with the same base name; the second
    // arm numbers its points 7 and 3.
    TempDir elsewhere;
    CopyFigureFixtures(elsewhere, {"parts/body.seg", "parts/arm.seg"});
    std::string arm = ReadFileBytes(FigureData("parts/arm.seg"));
    arm.replace(arm.find("1 0 1\n"), 6, "1 0 7\n");
    arm.replace(arm.find("0 0 2\n"), 6, "0 0 3\n");
    ASSERT_TRUE(CreateDirectoryPath(String(elsewhere.File("more/arm.seg").c_str())));
    ASSERT_TRUE(PutFile(elsewhere.File("more/arm.seg"), arm));
    FigurePtr f(
        new Figure(MakeSegment(elsewhere.File("parts/body.seg")), String(elsewhere.File("old.fig").c_str())));
    AppendChildSegment(f->rootSegment, MakeSegment(elsewhere.File("parts/arm.seg")));
    AppendChildSegment(f->rootSegment, MakeSegment(elsewhere.File("more/arm.seg")));
    SetSegmentOwners(f.get());
    ASSERT_TRUE(PutFile(elsewhere.File("old.pre"), "preview"));
    // Body's point 2 joined to the second arm's point 7.
    f->rootSegment->firstChild->nextSibling->skins = new SkinRecord{nullptr, 2, 7, nullptr};

    TempDir show;
    ASSERT_EQ(SaveFigureAs(f.get(), String(show.File("Hero/Hero.fig").c_str()), true), 1);
    std::vector<std::string> names = SegmentNames(f.get());
    ASSERT_EQ(names.size(), 3u);
    EXPECT_TRUE(EndsWith(names[0], "Hero/body/body.seg")) << names[0];
    EXPECT_TRUE(EndsWith(names[1], "Hero/arm/arm.seg")) << names[1];
    EXPECT_TRUE(EndsWith(names[2], "Hero/arm1/arm1.seg")) << names[2];
    EXPECT_EQ(ReadFileBytes(show.File("Hero/Hero.pre")), "preview");
    EXPECT_EQ(ReadFileBytes(elsewhere.File("more/arm.seg")), arm);  // the original stays as it was
    f.reset();

    MoveFiles(show.Path(), dir.Path(),
              {"Hero/Hero.fig", "Hero/Hero.ski", "Hero/Hero.att", "Hero/Hero.pre", "Hero/body/body.seg",
               "Hero/arm/arm.seg", "Hero/arm1/arm1.seg"});
    FigurePtr moved = Load(dir.File("Hero/Hero.fig"));
    ASSERT_TRUE(moved);
    EXPECT_TRUE(seam.prompts.empty());
    ASSERT_EQ(UpdateSegmentBounds(moved->rootSegment), 1);
    // Every model is numbered from 1 in spline order, and the skin pair follows.
    for (Segment* s :
         {moved->rootSegment, moved->rootSegment->firstChild, moved->rootSegment->firstChild->nextSibling}) {
        ASSERT_TRUE(s->record) << s->name;
        std::vector<std::uint32_t> numbers;
        ForEachListPoint(s->record->splines, [&](ControlPoint* cp) { numbers.push_back(cp->number); });
        EXPECT_EQ(numbers, (std::vector<std::uint32_t>{1, 2})) << s->name;
    }
    SkinRecord* skin = moved->rootSegment->firstChild->nextSibling->skins;
    ASSERT_TRUE(skin);
    EXPECT_EQ(skin->first, 2);
    EXPECT_EQ(skin->second, 1);
}

// Code page 932 bytes of the names below.
#define KX_UE "\x8F\xE3"     // 上
#define KX_BU "\x95\x94"     // 部
#define KX_NI "\x93\xF1"     // 二
#define KX_ATAMA "\x93\xAA"  // 頭
#define KX_SUJI "\x8B\xD8"   // 筋

// Writes and reads a file through the program's own opens, which take names in the code page.
bool PutModel(const std::string& path, const std::string& bytes) {
    if (!CreateDirectoryPath(String(path.c_str()))) return false;
    std::FILE* f = FileOpenStream(String(path.c_str()), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

std::string ModelBytes(const std::string& path) {
    std::string bytes;
    if (std::FILE* f = FileOpenStream(String(path.c_str()), "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;) bytes += char(c);
        std::fclose(f);
    }
    return bytes;
}

// Each segment's model lands in a folder of its own, named by the start of the model's name
// that fits in eight bytes, cut on whole characters and without the blanks a folder's name
// loses, a number added where two such names are one folder on the disk. A Japanese name cut
// inside a character would take the "\" after it as its second byte (部 95 94 cut after 95
// makes 95 5C, 表) and land the model in the figure's folder under another name; É and é
// are one folder on Windows.
TEST_F(FigureFileTest, SaveAsPutsEachModelInItsOwnFolderUnderItsWholeNameWesternAndJapanese) {
    Japanese932Scope japanese;
    struct Case {
        const char* model;   // below the old folders
        const char* folder;  // its folder and name in the new figure's folder
    };
    std::vector<Case> cases = {
        {"parts/Big toe  left.seg", "Big toe"},
        {"more/Big toe.seg", "Big toe1"},
        {"parts/Thumb.. left.seg", "Thumb"},
        {"parts/ .seg", "segment"},  // a name the folder would lose whole
    };
    if (japanese.Active()) {
        cases.push_back({"parts/Arm" KX_UE KX_UDE KX_BU ".seg", "Arm" KX_UE KX_UDE});
        cases.push_back({"parts/" KX_UE KX_UDE KX_NI KX_ATAMA KX_SUJI ".seg", KX_UE KX_UDE KX_NI KX_ATAMA});
        cases.push_back({"more/" KX_UE KX_UDE KX_NI KX_ATAMA KX_BU ".seg", KX_UE KX_UDE KX_NI "1"});
        cases.push_back({"parts/a" KX_SOFA KX_SOFA ".seg", "a" KX_SOFA});
        cases.push_back({"parts/" KX_SOFA ".seg", KX_SOFA});
    } else {
        // Windows in a Western code page (1252): É and é are one folder there.
        cases.push_back({"a/\xC9paule.seg", "\xC9paule"});
        cases.push_back({"b/\xE9paule.seg", "\xE9paule1"});
    }
    TempDir elsewhere;
    FigurePtr f(new Figure(MakeSegment("ghost0"), String(elsewhere.File("old.fig").c_str())));
    std::vector<std::string> models;
    for (const Case& c : cases) {
        const std::string path = elsewhere.File(c.model);
        models.push_back(std::string("the model ") + c.model + "\n");
        ASSERT_TRUE(PutModel(path, models.back())) << c.model;
        AppendChildSegment(f->rootSegment, MakeSegment(path));
    }
    SetSegmentOwners(f.get());

    TempDir show;
    ASSERT_EQ(SaveFigureAs(f.get(), String(show.File("Hero/Hero.fig").c_str()), false), 1);
    const std::vector<std::string> names = SegmentNames(f.get());
    ASSERT_EQ(names.size(), cases.size() + 1);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].model);
        const String name(names[i + 1].c_str());
        EXPECT_EQ(std::string(name.FileName().Text()), std::string(cases[i].folder) + ".seg");
        EXPECT_EQ(std::string(name.Directory().FileName().Text()), cases[i].folder);
        EXPECT_TRUE(SameFilePath(name.Directory().Directory().Text(), show.File("Hero").c_str())) << names[i + 1];
        EXPECT_EQ(ModelBytes(names[i + 1]), models[i]);
        expected.push_back(std::string(cases[i].folder) + "/" + cases[i].folder + ".seg");
    }
    // Nothing else landed in the figure's folder.
    std::vector<std::string> written;
    for (const std::string& file : FilesBelow(show.File("Hero")))
        if (file.size() > 4 && file.compare(file.size() - 4, 4, ".seg") == 0) written.push_back(file);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);
    f.reset();

    // The figure reads back naming each model where it is.
    FigurePtr again = Load(show.File("Hero/Hero.fig"));
    ASSERT_TRUE(again);
    EXPECT_EQ(SegmentNames(again.get()), names);
    EXPECT_TRUE(seam.prompts.empty());
}

// A figure holding a model opened under a companion's extension (part.grp, its own group
// file's name) is saved as a whole: the model goes to a name a save takes, part\part.seg, and
// no copy of it lands at the group file's name; loaded and renumbered (so written anew), or
// copied as it is.
TEST_F(FigureFileTest, SaveAsGivesAModelNamedAsACompanionANameTheSaveTakes) {
    for (const bool renumber : {false, true}) {
        SCOPED_TRACE(renumber ? "models loaded and renumbered" : "models copied as they are");
        TempDir elsewhere, show;
        CopyFigureFixtures(elsewhere, {"parts/body.seg"});
        ASSERT_TRUE(PutFile(elsewhere.File("parts/part.grp"), ReadFileBytes(FigureData("parts/arm.seg"))));
        FigurePtr f(new Figure(MakeSegment(elsewhere.File("parts/body.seg")),
                               String(elsewhere.File("old.fig").c_str())));
        AppendChildSegment(f->rootSegment, MakeSegment(elsewhere.File("parts/part.grp")));
        SetSegmentOwners(f.get());
        ASSERT_EQ(SaveFigureAs(f.get(), String(show.File("Hero/Hero.fig").c_str()), renumber), 1);
        EXPECT_TRUE(seam.BoxIds().empty()) << seam.boxes.front().text;
        const std::vector<std::string> names = SegmentNames(f.get());
        ASSERT_EQ(names.size(), 2u);
        EXPECT_TRUE(EndsWith(names[1], "Hero/part/part.seg")) << names[1];
        std::vector<std::string> models;
        for (const std::string& file : FilesBelow(show.File("Hero/part"))) models.push_back(file);
        EXPECT_EQ(models, std::vector<std::string>{"part.seg"});
        f.reset();
        FigurePtr again = Load(show.File("Hero/Hero.fig"));
        ASSERT_TRUE(again);
        ASSERT_EQ(UpdateSegmentBounds(again->rootSegment), 1);
        ASSERT_TRUE(again->rootSegment->firstChild->record);
        EXPECT_GT(CountSplines(again->rootSegment->firstChild->record->splines), 0);
    }
}

// A figure whose model (sword.seg, with a preview) and attached figure (sword.fig, without)
// share a name, Saved As Hero.qtm: the attached figure keeps Hero\sword\sword.fig and the
// model goes to a numbered place of its own, so each keeps its own QTM export (the model's
// patches beside it, the attached figure's text beside it) and the attached figure is given
// no preview of the model's. Read back, the figure finds both.
TEST_F(FigureFileTest, SaveAsGivesAModelAndAnAttachedFigureOfOneNameAPlaceEach) {
    TempDir elsewhere, show;
    CopyFigureFixtures(elsewhere, {"parts/body.seg"});
    ASSERT_TRUE(PutFile(elsewhere.File("parts/sword.seg"), ReadFileBytes(FigureData("parts/arm.seg"))));
    ASSERT_TRUE(PutFile(elsewhere.File("parts/sword.pre"), "the model's preview"));
    {
        FigurePtr sub(new Figure(MakeSegment(elsewhere.File("lib/blade.seg")), String(elsewhere.File("lib/sword.fig").c_str())));
        ASSERT_TRUE(PutFile(elsewhere.File("lib/blade.seg"), ReadFileBytes(FigureData("parts/arm.seg"))));
        sub->figureFlags = kFigureChanged;
        ASSERT_EQ(WriteFigureFile(sub.get()), 1);
    }
    FigurePtr f(new Figure(MakeSegment(elsewhere.File("parts/body.seg")), String(elsewhere.File("old.fig").c_str())));
    AppendChildSegment(f->rootSegment, MakeSegment(elsewhere.File("parts/sword.seg")));
    SetSegmentOwners(f.get());
    ASSERT_EQ(AttachFigureFile(f.get(), f->rootSegment, String(elsewhere.File("lib/sword.fig").c_str())), 1);
    ASSERT_TRUE(f->firstAttached);
    // Renumbered: every model is read and written anew, with its QTM export.
    ASSERT_EQ(SaveFigureAsNamed(f.get(), String(show.Path().c_str()), String("Hero.qtm"), true), 1);
    EXPECT_TRUE(seam.BoxIds().empty()) << seam.boxes.front().text;
    const std::string figure = f->firstAttached->path.Text();
    const std::string model = SegmentNames(f.get())[1];
    EXPECT_TRUE(EndsWith(figure, "Hero/sword/sword.fig")) << figure;
    EXPECT_TRUE(EndsWith(model, "Hero/sword1/sword1.seg")) << model;
    auto beside = [](const std::string& path, const char* extension) {
        return std::string(String(path.c_str()).WithoutExtension().Text()) + extension;
    };
    EXPECT_FALSE(FileExists(String(beside(figure, ".pre").c_str())));
    EXPECT_EQ(ModelBytes(beside(model, ".pre")), "the model's preview");
    EXPECT_EQ(ModelBytes(beside(figure, ".qtm")).rfind("FIGU 6 ", 0), 0u);
    EXPECT_EQ(ModelBytes(beside(model, ".qtm")).rfind("#QTM 3 ", 0), 0u);
    f.reset();
    FigurePtr again = Load(show.File("Hero/Hero.fig"));
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->firstAttached);
    EXPECT_TRUE(EndsWith(again->firstAttached->path.Text(), "Hero/sword/sword.fig"));
    EXPECT_TRUE(EndsWith(SegmentNames(again.get())[1], "Hero/sword1/sword1.seg"));
}

// A figure file attached while the figure is open, on a segment before the one that holds an
// attached figure already (the body's first child, the sword hanging from its second): it is
// listed before the sword, where its placeholder stands, as the figure's file read again lists
// it; saved and read again, the same order. (It was appended at the end: the open figure and its
// file listed the two the other way round, and whatever went by that place traded them.)
TEST_F(FigureFileTest, AFigureAttachedOnAnEarlierSegmentIsListedAsItsFileReadAgainListsIt) {
    TempDir place;
    CopyFigureFixtures(place, {"parts/body.seg", "parts/arm.seg"});
    for (const char* prop : {"sword", "shield"}) {
        const std::string seg = std::string("lib/") + prop + ".seg";
        ASSERT_TRUE(PutFile(place.File(seg), ReadFileBytes(FigureData("parts/arm.seg"))));
        FigurePtr sub(new Figure(MakeSegment(place.File(seg)), String(place.File(std::string("lib/") + prop + ".fig").c_str())));
        sub->figureFlags = kFigureChanged;
        ASSERT_EQ(WriteFigureFile(sub.get()), 1);
    }
    ASSERT_TRUE(PutFile(place.File("parts/leg.seg"), ReadFileBytes(FigureData("parts/arm.seg"))));
    FigurePtr f(new Figure(MakeSegment(place.File("parts/body.seg")), String(place.File("hero.fig").c_str())));
    Segment* leg = MakeSegment(place.File("parts/leg.seg"));
    Segment* arm = MakeSegment(place.File("parts/arm.seg"));
    AppendChildSegment(f->rootSegment, leg);
    AppendChildSegment(f->rootSegment, arm);
    SetSegmentOwners(f.get());
    auto order = [](const Figure* figure) {
        std::string names;
        for (const Figure* a = figure->firstAttached; a; a = a->nextAttached) names += std::string(a->path.FileName().Text()) + " ";
        return names;
    };
    ASSERT_EQ(AttachFigureFile(f.get(), arm, String(place.File("lib/sword.fig").c_str())), 1);
    ASSERT_EQ(AttachFigureFile(f.get(), leg, String(place.File("lib/shield.fig").c_str())), 1);
    EXPECT_EQ(order(f.get()), "shield.fig sword.fig ");
    ASSERT_EQ(WriteFigureFile(f.get()), 1);
    f.reset();
    FigurePtr again = Load(place.File("hero.fig"));
    ASSERT_TRUE(again);
    EXPECT_EQ(order(again.get()), "shield.fig sword.fig ");
}

// A model read only to be posed (the Character window reads no group file for it) keeps its
// groups through a Save As: the group file copied to its new place stays there (it did not
// go as if the model's last group had), and with renumbering its members follow the new
// numbers.
TEST_F(FigureFileTest, SaveAsKeepsTheGroupsOfAModelReadOnlyToBePosed) {
    const std::string groups = "GROU 1 0 1 0 0 0\n0\n1\n0 0 0\nbrow\n1\n2\n";
    for (const bool renumber : {false, true}) {
        SCOPED_TRACE(renumber ? "renumbered" : "as they are");
        TempDir elsewhere, show;
        CopyFigureFixtures(elsewhere, {"parts/body.seg", "parts/arm.seg"});
        ASSERT_TRUE(PutFile(elsewhere.File("parts/arm.grp"), groups));
        FigurePtr f(new Figure(MakeSegment(elsewhere.File("parts/body.seg")),
                               String(elsewhere.File("old.fig").c_str())));
        AppendChildSegment(f->rootSegment, MakeSegment(elsewhere.File("parts/arm.seg")));
        SetSegmentOwners(f.get());
        ASSERT_EQ(UpdateSegmentBounds(f->rootSegment), 1);
        ASSERT_EQ(f->rootSegment->firstChild->groups, nullptr);
        ASSERT_EQ(SaveFigureAs(f.get(), String(show.File("Hero/Hero.fig").c_str()), renumber), 1);
        const std::string moved = show.File("Hero/arm/arm.grp");
        GroupRecord* read = nullptr;
        ASSERT_EQ(ReadGroupFile(moved, &read), 1) << ReadFileBytes(moved);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->name, "brow");
        ASSERT_EQ(read->members.size(), 1u);
        // The member is the arm's point that held number 2, whatever its number now.
        const Segment* arm = f->rootSegment->firstChild;
        std::uint32_t expected = 2;
        if (renumber) {
            ASSERT_TRUE(arm->record);
            std::uint32_t n = 0, at = 0;
            ForEachListPoint(arm->record->splines, [&](ControlPoint* cp) {
                ++n;
                if (n == 2) at = cp->number;
            });
            expected = at;
        }
        EXPECT_EQ(read->members[0], expected);
        FreeGroupList(&read);
    }
}

// A group file that does not read (its member count passes its members) is told, naming it, and
// is neither written anew without its groups nor removed by a renumbering Save As, where the
// model goes or, for
// a model at its place already, where it stands: the file stays as it was, and the model keeps
// the numbers its members name (as a model that does not read keeps them), the skin pair with
// them.
TEST_F(FigureFileTest, SaveAsKeepsAGroupFileThatDoesNotReadAndTheNumbersItNames) {
    const std::string broken = "GROU 1 0 1 0 0 0\n0\n1\n0 0 0\nbrow\n2\n7\n";
    for (const bool atItsPlace : {false, true}) {
        SCOPED_TRACE(atItsPlace ? "the model at its place in the new folder" : "the model elsewhere");
        TempDir elsewhere, show;
        CopyFigureFixtures(elsewhere, {"parts/body.seg"});
        // The arm numbers its points 7 and 3.
        std::string arm = ReadFileBytes(FigureData("parts/arm.seg"));
        arm.replace(arm.find("1 0 1\n"), 6, "1 0 7\n");
        arm.replace(arm.find("0 0 2\n"), 6, "0 0 3\n");
        const std::string model =
            atItsPlace ? show.File("Hero/arm/arm.seg") : elsewhere.File("parts/arm.seg");
        const std::string groups = String(model.c_str()).WithoutExtension().Text() + std::string(".grp");
        ASSERT_TRUE(PutFile(model, arm));
        ASSERT_TRUE(PutFile(groups, broken));
        FigurePtr f(new Figure(MakeSegment(elsewhere.File("parts/body.seg")),
                               String(elsewhere.File("old.fig").c_str())));
        AppendChildSegment(f->rootSegment, MakeSegment(model));
        SetSegmentOwners(f.get());
        // Body's point 2 joined to the arm's point 7.
        f->rootSegment->firstChild->skins = new SkinRecord{nullptr, 2, 7, nullptr};
        ASSERT_EQ(SaveFigureAs(f.get(), String(show.File("Hero/Hero.fig").c_str()), true), 1);
        // The group file that does not read is told, naming it.
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13541, groups.c_str()).Text());
        seam.boxes.clear();
        EXPECT_TRUE(EndsWith(SegmentNames(f.get())[1], "Hero/arm/arm.seg")) << SegmentNames(f.get())[1];
        EXPECT_EQ(ReadFileBytes(show.File("Hero/arm/arm.grp")), broken);
        EXPECT_EQ(ReadFileBytes(groups), broken);
        EXPECT_EQ(ReadFileBytes(model), arm);
        f.reset();

        FigurePtr again = Load(show.File("Hero/Hero.fig"));
        ASSERT_TRUE(again);
        ASSERT_EQ(UpdateSegmentBounds(again->rootSegment), 1);
        Segment* moved = again->rootSegment->firstChild;
        ASSERT_TRUE(moved && moved->record);
        std::vector<std::uint32_t> numbers;
        ForEachListPoint(moved->record->splines, [&](ControlPoint* cp) { numbers.push_back(cp->number); });
        EXPECT_EQ(numbers, (std::vector<std::uint32_t>{7, 3}));
        ASSERT_TRUE(moved->skins);
        EXPECT_EQ(moved->skins->first, 2);
        EXPECT_EQ(moved->skins->second, 7);
    }
}

TEST_F(FigureFileTest, SaveAsGivesTheFigureItsOwnMaterialsAndMaps) {
    // Two figures share a material file; a default material has no file.
    std::string red = dir.File("lib/red.mat");
    BasicAttribute* plain = BasicAttribute::CreatePlain(String(red.c_str()));
    ASSERT_TRUE(CreateDirectoryPath(String(red.c_str())));
    ASSERT_EQ(WriteMaterialFile(plain), 1);
    DestroyMaterial(plain);
    ASSERT_TRUE(PutFile(dir.File("lib/skin.tga"), "picture"));
    FigurePtr a(new Figure(MakeSegment("ghost0"), String(dir.File("a/a.fig").c_str())));
    FigurePtr b(new Figure(MakeSegment("ghost0"), String(dir.File("b/b.fig").c_str())));
    SurfaceAttrValues fresh;
    a->rootSegment->attributes = FindOrLoadMaterial(String("default"), &fresh, 1.0f);
    a->rootSegment->attributes->next = FindOrLoadMaterial(String(red.c_str()), nullptr, 1.0f);
    b->rootSegment->attributes = FindOrLoadMaterial(String(red.c_str()), nullptr, 1.0f);
    ASSERT_TRUE(AddProjectionMap(a.get(), a->rootSegment, String(dir.File("lib/skin.tga").c_str())));

    ASSERT_EQ(SaveFigureAs(a.get(), String(dir.File("Hero/Hero.fig").c_str()), false), 1);
    Attribute* mine = a->rootSegment->attributes->next->material->attribute;
    EXPECT_TRUE(EndsWith(mine->name.Text(), "Hero/Material/red.mat")) << mine->name.Text();
    EXPECT_TRUE(EndsWith(b->rootSegment->attributes->material->attribute->name.Text(), "lib/red.mat"));
    EXPECT_EQ(ReadFileBytes(dir.File("Hero/Material/red.mat")), ReadFileBytes(red));
    EXPECT_FALSE(FileExists(String(dir.File("Hero/Material/default").c_str())));
    EXPECT_TRUE(EndsWith(a->rootSegment->projectionMaps->image.Text(), "Hero/maps/skin.tga"));
    EXPECT_EQ(ReadFileBytes(dir.File("Hero/maps/skin.tga")), "picture");
    std::string att = ReadFileBytes(dir.File("Hero/Hero.att"));
    EXPECT_NE(att.find("80 \nMaterial\\red.mat\n"), std::string::npos) << att;
    EXPECT_NE(att.find("maps\\skin.tga\n"), std::string::npos) << att;
}

// Two materials of one file name from two folders (one in another case) keep a copy each in
// the new figure's Material folder, the second's name numbered, and each segment its own
// material: the second copy neither lands on the first nor takes the first's material.
TEST_F(FigureFileTest, SaveAsKeepsTwoMaterialsOfOneFileNameApart) {
    const std::vector<std::pair<std::string, float>> sources = {
        {"lib/red.mat", 10}, {"more/red.mat", 20}, {"else/RED.mat", 30}};
    FigurePtr f(new Figure(MakeSegment("ghost0"), String(dir.File("a/a.fig").c_str())));
    std::vector<std::string> bytes;
    for (const auto& [name, value] : sources) {
        BasicAttribute* plain = BasicAttribute::CreatePlain(String(dir.File(name).c_str()));
        ASSERT_TRUE(SetParameterKey(plain->parameters, 3, 1, value));
        ASSERT_TRUE(CreateDirectoryPath(String(dir.File(name).c_str())));
        ASSERT_EQ(WriteMaterialFile(plain), 1);
        DestroyMaterial(plain);
        bytes.push_back(ReadFileBytes(dir.File(name)));
        Segment* s = MakeSegment("ghost" + std::to_string(bytes.size()));
        s->attributes = FindOrLoadMaterial(String(dir.File(name).c_str()), nullptr, 1.0f);
        AppendChildSegment(f->rootSegment, s);
    }
    ASSERT_NE(bytes[0], bytes[1]);
    SetSegmentOwners(f.get());

    ASSERT_EQ(SaveFigureAs(f.get(), String(dir.File("Hero/Hero.fig").c_str()), false), 1);
    const char* const placed[] = {"Hero/Material/red.mat", "Hero/Material/red1.mat", "Hero/Material/RED2.mat"};
    Segment* s = f->rootSegment->firstChild;
    for (std::size_t i = 0; i < sources.size(); ++i, s = s->nextSibling) {
        SCOPED_TRACE(sources[i].first);
        ASSERT_TRUE(s && s->attributes && s->attributes->material);
        EXPECT_TRUE(EndsWith(s->attributes->material->attribute->name.Text(), placed[i]))
            << s->attributes->material->attribute->name.Text();
        EXPECT_EQ(ReadFileBytes(dir.File(placed[i])), bytes[i]);
        EXPECT_EQ(ReadFileBytes(dir.File(sources[i].first)), bytes[i]);  // the original as it was
    }
}

// Pictures of projection maps of one file name from several folders (one in another case),
// on one segment and on two segments whose maps share a folder (ghosts, which have no model
// folder of their own): each map keeps its own picture in the new figure's maps folder, a
// later one's name numbered, never the picture of another that took the name first.
TEST_F(FigureFileTest, SaveAsKeepsMapPicturesOfOneFileNameApart) {
    FigurePtr f(new Figure(MakeSegment("ghost0"), String(dir.File("a/a.fig").c_str())));
    Segment* other = MakeSegment("ghost1");
    AppendChildSegment(f->rootSegment, other);
    SetSegmentOwners(f.get());
    const struct {
        const char* picture;
        bool onRoot;
    } sources[] = {
        {"lib/skin.tga", true}, {"more/skin.tga", true}, {"else/SKIN.tga", true}, {"side/skin.tga", false}};
    std::vector<std::pair<const ProjectionMap*, std::string>> maps;
    for (const auto& m : sources) {
        const std::string picture = std::string("the picture of ") + m.picture;
        ASSERT_TRUE(PutFile(dir.File(m.picture), picture));
        const ProjectionMap* map =
            AddProjectionMap(f.get(), m.onRoot ? f->rootSegment : other, String(dir.File(m.picture).c_str()));
        ASSERT_NE(map, nullptr);
        maps.emplace_back(map, picture);
    }

    ASSERT_EQ(SaveFigureAs(f.get(), String(dir.File("Hero/Hero.fig").c_str()), false), 1);
    for (const auto& [map, picture] : maps) {
        SCOPED_TRACE(picture);
        EXPECT_TRUE(SameFilePath(map->image.Directory().Text(), dir.File("Hero/maps").c_str()))
            << map->image.Text();
        EXPECT_EQ(ReadFileBytes(map->image.Text()), picture) << map->image.Text();
    }
    for (const auto& m : sources)
        EXPECT_EQ(ReadFileBytes(dir.File(m.picture)), std::string("the picture of ") + m.picture);
}

// The new figure's folder may hold files already: an earlier figure's that the user agreed
// to replace (its models, materials and pictures stay), or the user's own. A Save As writes
// over none of them and takes none of them for its own: a model, material, picture or
// attached figure whose place is taken goes to a numbered one. Neither a model loaded (and
// written again) nor one copied as it is, nor a group file a model without groups would
// remove, nor two attached figures of one file name from two folders. A Japanese model's
// place (腕) is taken the same way in code page 932; in 1252 É's place is é's folder.
TEST_F(FigureFileTest, SaveAsWritesOverNoFileInTheNewFolderAndTakesNoneForItsOwnWesternAndJapanese) {
    Japanese932Scope japanese;
    const std::string own = japanese.Active() ? KX_UDE : "\xC9", taken = japanese.Active() ? KX_UDE : "\xE9";
    for (const bool renumber : {false, true}) {
        SCOPED_TRACE(renumber ? "models loaded and renumbered" : "models copied as they are");
        TempDir elsewhere, show;
        CopyFigureFixtures(elsewhere, {"parts/body.seg", "parts/arm.seg"});
        const std::string red = elsewhere.File("lib/red.mat");
        BasicAttribute* plain = BasicAttribute::CreatePlain(String(red.c_str()));
        ASSERT_TRUE(CreateDirectoryPath(String(red.c_str())));
        ASSERT_EQ(WriteMaterialFile(plain), 1);
        DestroyMaterial(plain);
        const std::string redBytes = ReadFileBytes(red);
        ASSERT_TRUE(PutFile(elsewhere.File("lib/skin.tga"), "our picture"));
        // Two attached figures of one file name, each with a model of its own.
        std::string blade = ReadFileBytes(FigureData("parts/arm.seg"));
        for (const char* sub : {"a", "b"}) {
            const std::string folder = elsewhere.File(std::string(sub) + "/");
            FigurePtr s(new Figure(MakeSegment(folder + "part.seg"), String((folder + "sword.fig").c_str())));
            s->figureFlags = kFigureChanged;
            ASSERT_TRUE(PutFile(folder + "part.seg", blade));
            ASSERT_EQ(WriteFigureFile(s.get()), 1);
            if (*sub == 'a') blade.replace(blade.find("\n1 0 0\n"), 7, "\n1 5 0\n");
        }
        FigurePtr f(new Figure(MakeSegment(elsewhere.File("parts/body.seg")),
                               String(elsewhere.File("old.fig").c_str())));
        AppendChildSegment(f->rootSegment, MakeSegment(elsewhere.File("parts/arm.seg")));
        const std::string named = elsewhere.File("more/" + own + ".seg");
        ASSERT_TRUE(PutModel(named, ReadFileBytes(FigureData("parts/body.seg"))));
        AppendChildSegment(f->rootSegment, MakeSegment(named));
        Segment* ghost = MakeSegment("ghost0");
        AppendChildSegment(f->rootSegment, ghost);
        SetSegmentOwners(f.get());
        f->rootSegment->attributes = FindOrLoadMaterial(String(red.c_str()), nullptr, 1.0f);
        ASSERT_TRUE(AddProjectionMap(f.get(), ghost, String(elsewhere.File("lib/skin.tga").c_str())));
        for (const char* sub : {"a", "b"})
            ASSERT_EQ(AttachFigureFile(f.get(), f->rootSegment,
                                       String(elsewhere.File(std::string(sub) + "/sword.fig").c_str())),
                      1);
        ASSERT_TRUE(f->firstAttached && f->firstAttached->nextAttached);

        // What the folder holds before: every file at a place the Save As would choose.
        const std::vector<std::pair<std::string, std::string>> there = {
            {"Hero/arm/arm.seg", "someone's arm\n"},
            {"Hero/body/body.grp", "someone's groups\n"},
            {"Hero/Material/red.mat", "someone's material\n"},
            {"Hero/maps/skin.tga", "someone's picture"},
            {"Hero/sword/sword.fig", "someone's figure\n"},
            {"Hero/" + taken + "/" + taken + ".seg", "someone's\n"},
        };
        for (const auto& [name, bytes] : there) ASSERT_TRUE(PutModel(show.File(name), bytes)) << name;

        ASSERT_EQ(SaveFigureAs(f.get(), String(show.File("Hero/Hero.fig").c_str()), renumber), 1);
        for (const auto& [name, bytes] : there) EXPECT_EQ(ModelBytes(show.File(name)), bytes) << name;
        // Each model, material, picture and attached figure is its own, in the new folder.
        std::vector<std::string> models;
        for (const std::string& name : SegmentNames(f.get())) {
            EXPECT_EQ(Slashed(name).find(Slashed(show.File("Hero/"))), 0u) << name;
            if (EndsWith(name, ".seg")) models.push_back(name);
        }
        const std::vector<std::string> sources = {elsewhere.File("parts/body.seg"),
                                                  elsewhere.File("parts/arm.seg"), named,
                                                  elsewhere.File("a/part.seg"), elsewhere.File("b/part.seg")};
        ASSERT_EQ(models.size(), sources.size());
        for (std::size_t i = 0; i < models.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_FALSE(SameFilePath(models[i].c_str(), models[j].c_str()));
            // A model written again reads back the same: its points and splines.
            if (!renumber) {
                EXPECT_EQ(ModelBytes(models[i]), ModelBytes(sources[i])) << models[i];
            }
            EXPECT_NE(ModelBytes(models[i]).find("SCUL"), std::string::npos) << models[i];
        }
        Attribute* material = f->rootSegment->attributes->material->attribute;
        EXPECT_EQ(ModelBytes(material->name.Text()), redBytes) << material->name.Text();
        EXPECT_EQ(Slashed(material->name.Text()).find(Slashed(show.File("Hero/Material/"))), 0u);
        EXPECT_EQ(ModelBytes(ghost->projectionMaps->image.Text()), "our picture");
        const Figure* first = f->firstAttached;
        const Figure* second = first->nextAttached;
        EXPECT_FALSE(SameFilePath(first->path.Text(), second->path.Text())) << first->path.Text();
        f.reset();

        // The figure reads back whole: each attached figure with its own model.
        FigurePtr again = Load(show.File("Hero/Hero.fig"));
        ASSERT_TRUE(again);
        ASSERT_TRUE(again->firstAttached && again->firstAttached->nextAttached);
        const std::string firstBlade = ReadFileBytes(again->firstAttached->rootSegment->name),
                          secondBlade = ReadFileBytes(again->firstAttached->nextAttached->rootSegment->name);
        EXPECT_NE(firstBlade, secondBlade);
        if (!renumber) {
            EXPECT_EQ(firstBlade, ReadFileBytes(sources[3]));
            EXPECT_EQ(secondBlade, ReadFileBytes(sources[4]));
        }
        EXPECT_TRUE(seam.prompts.empty());
        again.reset();
        ClearMaterialList();
    }
}

// A model's decal and colour files name pictures and materials from the model's folder (a
// picture beside it, one in a folder beside that, a material in a library). Saved as a new
// figure, the copies at the model's new place name the figure's own copies of them from
// there (the pictures in the maps folder beside the model, the material in the figure's
// Material folder, as the Save As places a projection map's picture and a segment's
// material), so the new folder holds all it needs: read back once the originals are gone,
// every decal finds its picture and the colour its material. A material the file names that is
// not there ("default") keeps its line. A Japanese picture name whose second byte is "\" (表)
// stays whole in code page 932.
TEST_F(FigureFileTest, SaveAsGivesTheDecalsAndColoursOfItsModelsTheFiguresOwnPicturesAndMaterialsWesternAndJapanese) {
    Japanese932Scope japanese;
    const std::string second = japanese.Active() ? std::string(KX_HYO ".tga") : std::string("gr\xFCn.tga");
    TempDir elsewhere, show;
    CopyFigureFixtures(elsewhere, {"parts/plate.seg"});
    const std::string red = SolidTestTarga(8, 8, TestRgb{255, 0, 0}), green = SolidTestTarga(8, 8, TestRgb{0, 255, 0});
    ASSERT_TRUE(PutModel(elsewhere.File("parts/red.tga"), red));
    ASSERT_TRUE(PutModel(elsewhere.File("pics/" + second), green));
    const std::string skin = elsewhere.File("lib/skin.mat");
    {
        BasicAttribute* plain = BasicAttribute::CreatePlain(String(skin.c_str()));
        ASSERT_TRUE(CreateDirectoryPath(String(skin.c_str())));
        ASSERT_EQ(WriteMaterialFile(plain), 1);
        DestroyMaterial(plain);
    }
    const std::string skinBytes = ReadFileBytes(skin);
    const std::string item = "1\n1 2 3 5\n0 0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0 0\n1 1 0 0 0 0 0 0 0\n0 1 0 0 0 0 0 0 0\n";
    auto decals = [&](const std::string& first, const std::string& other) {
        return "SURF 5 0 1 0 0 0\n0\n2\n" + first + "\n0 0 0\n0 0 1 1\n0 1 1 1 1 0\n" + item + other +
               "\n0 0 0\n1 0 1 1\n0 1 1 1 1 0\n" + item;
    };
    auto colours = [](const std::string& material) {
        return "COLO 4 0 1 0 0 0\n0\n2\n1\n1\n" + material + "\n1 2 3 5\n0\n1\ndefault\n";
    };
    ASSERT_TRUE(PutModel(elsewhere.File("parts/plate.sur"), decals("red.tga", "..\\pics\\" + second)));
    ASSERT_TRUE(PutModel(elsewhere.File("parts/plate.col"), colours("..\\lib\\skin.mat")));
    FigurePtr f(new Figure(MakeSegment(elsewhere.File("parts/plate.seg")), String(elsewhere.File("old.fig").c_str())));
    SetSegmentOwners(f.get());

    ASSERT_EQ(SaveFigureAs(f.get(), String(show.File("Hero/Hero.fig").c_str()), false), 1);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    EXPECT_EQ(ModelBytes(show.File("Hero/plate/plate.sur")), decals("maps\\red.tga", "maps\\" + second));
    EXPECT_EQ(ModelBytes(show.File("Hero/plate/plate.col")), colours("..\\Material\\skin.mat"));
    EXPECT_EQ(ModelBytes(show.File("Hero/plate/maps/red.tga")), red);
    EXPECT_EQ(ModelBytes(show.File("Hero/plate/maps/" + second)), green);
    EXPECT_EQ(ModelBytes(show.File("Hero/Material/skin.mat")), skinBytes);
    // The originals stay as they were.
    EXPECT_EQ(ModelBytes(elsewhere.File("parts/plate.sur")), decals("red.tga", "..\\pics\\" + second));
    f.reset();
    ClearMaterialList();
    FreeAllImages();

    // The new figure's folder alone: its model reads back with both decals' pictures and the
    // colour's material.
    for (const std::string& gone : {std::string("parts/red.tga"), "pics/" + second, std::string("lib/skin.mat")})
        ASSERT_EQ(FileDelete(String(elsewhere.File(gone).c_str())), 1) << gone;
    Segment back;
    back.name = show.File("Hero/plate/plate.seg");
    ASSERT_EQ(LoadSegmentModel(&back), 1);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    ASSERT_TRUE(back.surfaceMap && back.surfaceMap->next);
    const std::string maps = show.File("Hero/plate/maps/");
    for (const auto& [decal, picture] : {std::pair<const Decal*, std::string>{back.surfaceMap, "red.tga"},
                                         {back.surfaceMap->next, second}}) {
        ASSERT_NE(decal->image, nullptr) << picture;
        EXPECT_TRUE(SameFilePath(decal->image->fileName.c_str(), (maps + picture).c_str())) << decal->image->fileName;
    }
    ASSERT_NE(back.colorMap, nullptr);
    EXPECT_TRUE(back.colorMap->materialResolved);
    EXPECT_TRUE(SameFilePath(back.colorMap->materialPath.c_str(), show.File("Hero/Material/skin.mat").c_str()))
        << back.colorMap->materialPath;
    FreePatchMapList(&back.surfaceMap);
    FreeColorMapList(&back.colorMap);
    FreeAllImages();
}

// A decal picture and a colour material whose lines are longer than the decal and colour
// files' other lines (over 255 bytes: a long name in a long folder) go with the figure as the
// shorter ones do: the copies' lines name the figure's own copies, whole, and the new folder
// reads back alone. Natively the new lines are longer than 255 bytes too ("maps\" and a name of
// 251 bytes or more); a Unix disk under Wine keeps no name that long (a Japanese character takes
// three bytes there, and a Western path's bytes are its characters, which the system's limit
// of 259 bounds), so there the old lines alone are long, and in code page 1252 none is.
TEST_F(FigureFileTest, SaveAsGivesDecalsAndColoursOfLongPathLinesTheFiguresOwnCopiesWesternAndJapanese) {
    Japanese932Scope japanese;
    const std::string jp = KX_HYO KX_SO KX_UDE KX_YAMA;  // second bytes "\", "\", "r", "R"
    const auto repeat = [](const std::string& unit, std::size_t bytes) {
        std::string text;
        while (text.size() + unit.size() <= bytes) text += unit;
        return text;
    };
#ifdef _WIN32
    const std::string folder = japanese.Active() ? repeat(jp, 100) : repeat("\xFC", 60);
    const std::string stem = japanese.Active() ? repeat(jp, 160) : repeat("gr\xFCn", 100);
    const bool longLines = japanese.Active();
#else
    const std::string folder = "pics";
    const std::string stem = japanese.Active() ? repeat(jp, 248) : repeat("gr\xFCn", 244) + "abc";
    const bool longLines = true;
    EXPECT_GE(("maps\\" + stem + ".tga").size(), std::size_t(kLineSize));
#endif
    const std::string picture = stem + ".tga", material = stem + ".mat";
    TempDir elsewhere, show;
    CopyFigureFixtures(elsewhere, {"parts/plate.seg"});
    const std::string green = SolidTestTarga(8, 8, TestRgb{0, 255, 0});
    ASSERT_TRUE(PutModel(elsewhere.File(folder + "/" + picture), green));
    const std::string skin = elsewhere.File(folder + "/" + material);
    {
        BasicAttribute* plain = BasicAttribute::CreatePlain(String(skin.c_str()));
        ASSERT_EQ(WriteMaterialFile(plain), 1);
        DestroyMaterial(plain);
    }
    const std::string skinBytes = ModelBytes(skin);
    ASSERT_FALSE(skinBytes.empty());
    const std::string item = "1\n1 2 3 5\n0 0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0 0\n1 1 0 0 0 0 0 0 0\n0 1 0 0 0 0 0 0 0\n";
    auto decals = [&](const std::string& line) {
        return "SURF 5 0 1 0 0 0\n0\n1\n" + line + "\n0 0 0\n0 0 1 1\n0 1 1 1 1 0\n" + item;
    };
    auto colours = [](const std::string& line) { return "COLO 4 0 1 0 0 0\n0\n1\n1\n1\n" + line + "\n1 2 3 5\n"; };
    const std::string oldPicture = "..\\" + folder + "\\" + picture, oldMaterial = "..\\" + folder + "\\" + material;
    if (longLines) {
        EXPECT_GT(oldPicture.size(), kLineTextBytes);
        EXPECT_GT(oldMaterial.size(), kLineTextBytes);
    }
    ASSERT_TRUE(PutModel(elsewhere.File("parts/plate.sur"), decals(oldPicture)));
    ASSERT_TRUE(PutModel(elsewhere.File("parts/plate.col"), colours(oldMaterial)));
    FigurePtr f(new Figure(MakeSegment(elsewhere.File("parts/plate.seg")), String(elsewhere.File("old.fig").c_str())));
    SetSegmentOwners(f.get());

    ASSERT_EQ(SaveFigureAs(f.get(), String(show.File("Hero/Hero.fig").c_str()), false), 1);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    EXPECT_EQ(ModelBytes(show.File("Hero/plate/plate.sur")), decals("maps\\" + picture));
    EXPECT_EQ(ModelBytes(show.File("Hero/plate/plate.col")), colours("..\\Material\\" + material));
    EXPECT_EQ(ModelBytes(show.File("Hero/plate/maps/" + picture)), green);
    EXPECT_EQ(ModelBytes(show.File("Hero/Material/" + material)), skinBytes);
    EXPECT_EQ(ModelBytes(elsewhere.File("parts/plate.sur")), decals(oldPicture));
    f.reset();
    ClearMaterialList();
    FreeAllImages();

    // The new figure's folder alone reads back with the decal's picture and the colour's
    // material.
    for (const std::string& gone : {folder + "/" + picture, folder + "/" + material})
        ASSERT_EQ(FileDelete(String(elsewhere.File(gone).c_str())), 1) << gone;
    Segment back;
    back.name = show.File("Hero/plate/plate.seg");
    ASSERT_EQ(LoadSegmentModel(&back), 1);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    ASSERT_NE(back.surfaceMap, nullptr);
    ASSERT_NE(back.surfaceMap->image, nullptr);
    EXPECT_TRUE(SameFilePath(back.surfaceMap->image->fileName.c_str(), show.File("Hero/plate/maps/" + picture).c_str()))
        << back.surfaceMap->image->fileName;
    ASSERT_NE(back.colorMap, nullptr);
    EXPECT_TRUE(back.colorMap->materialResolved);
    EXPECT_TRUE(SameFilePath(back.colorMap->materialPath.c_str(), show.File("Hero/Material/" + material).c_str()))
        << back.colorMap->materialPath;
    FreePatchMapList(&back.surfaceMap);
    FreeColorMapList(&back.colorMap);
    FreeAllImages();
}

TEST_F(FigureFileTest, SaveAsWithAnExportNameStillWritesTheFigureFile) {
    FigurePtr f(new Figure(MakeSegment("ghost0"), String(dir.File("old/old.fig").c_str())));
    ASSERT_EQ(SaveFigureAsNamed(f.get(), String(dir.Path().c_str()), String("Hero.qtm"), false), 1);
    EXPECT_TRUE(GetExportQtm());
    EXPECT_TRUE(EndsWith(f->path.Text(), "Hero/Hero.fig"));
    std::string fig = ReadFileBytes(dir.File("Hero/Hero.fig"));
    EXPECT_EQ(fig.compare(0, 7, "FIGU 6 "), 0);
    EXPECT_EQ(ReadFileBytes(dir.File("Hero/Hero.qtm")), fig);
    EXPECT_EQ(f->figureFlags & kFigureChanged, 0);
    // The case is taken as typed: "Hero.QTM" exports nothing.
    ASSERT_EQ(SaveFigureAsNamed(f.get(), String(dir.Path().c_str()), String("Villain.QTM"), false), 1);
    EXPECT_FALSE(GetExportQtm());
    EXPECT_TRUE(FileExists(String(dir.File("Villain/Villain.fig").c_str())));
    EXPECT_FALSE(FileExists(String(dir.File("Villain/Villain.qtm").c_str())));
}

// A Save As whose figure cannot be written (a file stands where its folder would go) says
// so and leaves the figure as it was: its name, the segments' files and numbers, the skin
// pair, the materials and maps it uses, its flags and the export switches.
TEST_F(FigureFileTest, SaveAsThatCannotWriteChangesNothing) {
    TempDir elsewhere;
    CopyFigureFixtures(elsewhere, {"parts/body.seg", "parts/arm.seg"});
    std::string arm = ReadFileBytes(FigureData("parts/arm.seg"));
    arm.replace(arm.find("1 0 1\n"), 6, "1 0 7\n");
    ASSERT_TRUE(PutFile(elsewhere.File("parts/arm.seg"), arm));
    const std::string red = elsewhere.File("lib/red.mat");
    BasicAttribute* plain = BasicAttribute::CreatePlain(String(red.c_str()));
    ASSERT_TRUE(CreateDirectoryPath(String(red.c_str())));
    ASSERT_EQ(WriteMaterialFile(plain), 1);
    DestroyMaterial(plain);
    ASSERT_TRUE(PutFile(elsewhere.File("lib/skin.tga"), "picture"));
    FigurePtr f(
        new Figure(MakeSegment(elsewhere.File("parts/body.seg")), String(elsewhere.File("old.fig").c_str())));
    AppendChildSegment(f->rootSegment, MakeSegment(elsewhere.File("parts/arm.seg")));
    SetSegmentOwners(f.get());
    Segment* limb = f->rootSegment->firstChild;
    limb->skins = new SkinRecord{nullptr, 2, 7, nullptr};
    f->rootSegment->attributes = FindOrLoadMaterial(String(red.c_str()), nullptr, 1.0f);
    MaterialListNode* material = f->rootSegment->attributes->material;
    ASSERT_TRUE(AddProjectionMap(f.get(), limb, String(elsewhere.File("lib/skin.tga").c_str())));
    ASSERT_EQ(UpdateSegmentBounds(f->rootSegment), 1);
    f->figureFlags = 0;
    auto numbers = [](Segment* s) {
        std::vector<std::uint32_t> n;
        ForEachListPoint(s->record->splines, [&](ControlPoint* cp) { n.push_back(cp->number); });
        ForEachListPoint(s->workingSplines, [&](ControlPoint* cp) { n.push_back(cp->number); });
        return n;
    };
    const std::vector<std::string> names = SegmentNames(f.get());
    const std::vector<std::uint32_t> limbNumbers = numbers(limb);
    const std::uint16_t limbFlags = limb->flags;
    SetExportQtm(0);
    SetExportCtm(0);
    SetExportObj(0);

    TempDir show;
    ASSERT_TRUE(PutFile(show.File("Hero"), "a file where the folder would go"));
    EXPECT_EQ(SaveFigureAsNamed(f.get(), String(show.Path().c_str()), String("Hero.qtm"), true), 0);
    // Said once for the figure, after what the folder's making said: which file could not be
    // copied into it.
    ASSERT_FALSE(seam.boxes.empty());
    const std::string said = "The figure was not saved as [ " + show.File("Hero/Hero.fig") + " ].\n\n[ " +
                             elsewhere.File("parts/body.seg") + " ] could not be copied to [ ";
    // (The native build joins "\\" to the folder's "/".)
    const auto plainText = [](const std::string& text) {
        std::string out;
        for (char c : Slashed(text))
            if (c != '/' || out.empty() || out.back() != '/') out += c;
        return out;
    };
    EXPECT_EQ(plainText(seam.boxes.back().text).rfind(plainText(said), 0), 0u) << seam.boxes.back().text;
    EXPECT_EQ(f->path, String(elsewhere.File("old.fig").c_str()));
    EXPECT_EQ(SegmentNames(f.get()), names);
    EXPECT_EQ(numbers(limb), limbNumbers);
    EXPECT_EQ(limb->flags, limbFlags);
    EXPECT_EQ(limb->skins->first, 2);
    EXPECT_EQ(limb->skins->second, 7);
    EXPECT_EQ(f->rootSegment->attributes->material, material);
    EXPECT_EQ(material->useCount, 1);
    EXPECT_EQ(limb->projectionMaps->image, String(elsewhere.File("lib/skin.tga").c_str()));
    EXPECT_EQ(f->figureFlags, 0);
    EXPECT_FALSE(GetExportQtm());
    EXPECT_EQ(ReadFileBytes(show.File("Hero")), "a file where the folder would go");

    // The same Save As once the way is clear goes through.
    ASSERT_EQ(std::remove(show.File("Hero").c_str()), 0);
    EXPECT_EQ(SaveFigureAsNamed(f.get(), String(show.Path().c_str()), String("Hero"), true), 1);
    EXPECT_TRUE(EndsWith(f->path.Text(), "Hero/Hero.fig")) << f->path.Text();
    EXPECT_TRUE(FileExists(String(show.File("Hero/Hero.fig").c_str())));
}

// A figure with a model, two models of one name from two folders (the second's place
// numbered), a material and a map picture, each to be copied by a Save As; the first arm's
// decal and colour files name the picture and the material too, so their copies are made
// anew naming the figure's own copies.
struct FigureToCopy {
    explicit FigureToCopy(const TempDir& elsewhere) {
        CopyFigureFixtures(elsewhere, {"parts/body.seg", "parts/arm.seg"});
        EXPECT_TRUE(PutFile(elsewhere.File("parts/arm.sur"),
                            "SURF 5 0 1 0 0 0\n0\n1\n..\\lib\\skin.tga\n0 0 0\n0 0 1 1\n0 1 1 1 1 0\n0\n"));
        EXPECT_TRUE(PutFile(elsewhere.File("parts/arm.col"), "COLO 4 0 1 0 0 0\n0\n1\n0\n1\n..\\lib\\red.mat\n"));
        EXPECT_TRUE(PutModel(elsewhere.File("more/arm.seg"), ReadFileBytes(elsewhere.File("parts/arm.seg"))));
        const std::string red = elsewhere.File("lib/red.mat");
        BasicAttribute* plain = BasicAttribute::CreatePlain(String(red.c_str()));
        EXPECT_TRUE(CreateDirectoryPath(String(red.c_str())));
        EXPECT_EQ(WriteMaterialFile(plain), 1);
        DestroyMaterial(plain);
        EXPECT_TRUE(PutFile(elsewhere.File("lib/skin.tga"), "picture"));
        figure.reset(new Figure(MakeSegment(elsewhere.File("parts/body.seg")),
                                String(elsewhere.File("old.fig").c_str())));
        AppendChildSegment(figure->rootSegment, MakeSegment(elsewhere.File("parts/arm.seg")));
        AppendChildSegment(figure->rootSegment, MakeSegment(elsewhere.File("more/arm.seg")));
        SetSegmentOwners(figure.get());
        figure->rootSegment->attributes = FindOrLoadMaterial(String(red.c_str()), nullptr, 1.0f);
        EXPECT_TRUE(AddProjectionMap(figure.get(), figure->rootSegment->firstChild,
                                     String(elsewhere.File("lib/skin.tga").c_str())));
        path = figure->path.Text();
        names = SegmentNames(figure.get());
    }
    FigurePtr figure;
    std::string path;
    std::vector<std::string> names;
};

// A Save As that fails once its copies are made (the figure's own file cannot take its name)
// takes back every file it made in the new folders: none was the user's. The try once the
// way is clear then puts each file where the first try would have, not at a numbered place
// beside a copy the first one left, and asks nothing about them: a model the failed try wrote
// as its own document and took back is no other program's file.
TEST_F(FigureFileTest, SaveAsThatFailsTakesBackItsCopiesAndTheNextTryTakesTheSamePlaces) {
    TempDir elsewhere, show;
    FigureToCopy copy(elsewhere);
    Figure* f = copy.figure.get();
    // The models are read, so each is written at its new place as its own document.
    ASSERT_EQ(UpdateSegmentBounds(f->rootSegment), 1);
    ASSERT_TRUE(CreateDirectoryPath(String(show.File("Hero/Hero.fig/in the way").c_str())));
    ASSERT_TRUE(PutFile(show.File("Hero/Hero.fig/in the way"), "a folder at the figure's name"));
    EXPECT_EQ(SaveFigureAs(f, String(show.File("Hero/Hero.fig").c_str()), false), 0);
    EXPECT_EQ(f->path, String(copy.path.c_str()));
    EXPECT_EQ(SegmentNames(f), copy.names);
    EXPECT_EQ(FilesBelow(show.File("Hero")), std::vector<std::string>{"Hero.fig/in the way"});

    // While the failure is told, the user puts files of their own at names the save would
    // have written (an export form it was not asked for, a model's group file): taking the
    // try back takes only what the program wrote, never a file that came after its look.
    seam.beforeAnswer = [&](const RecordingSeam::Box&) {
        EXPECT_TRUE(PutFile(show.File("Hero/Hero.obj"), "the user's own"));
        EXPECT_TRUE(PutFile(show.File("Hero/arm/arm.grp"), "the user's own"));
    };
    EXPECT_EQ(SaveFigureAs(f, String(show.File("Hero/Hero.fig").c_str()), false), 0);
    seam.beforeAnswer = nullptr;
    EXPECT_EQ(f->path, String(copy.path.c_str()));
    EXPECT_EQ(ReadFileBytes(show.File("Hero/Hero.obj")), "the user's own");
    EXPECT_EQ(ReadFileBytes(show.File("Hero/arm/arm.grp")), "the user's own");
    ASSERT_EQ(std::remove(show.File("Hero/Hero.obj").c_str()), 0);
    ASSERT_EQ(std::remove(show.File("Hero/arm/arm.grp").c_str()), 0);
    EXPECT_EQ(FilesBelow(show.File("Hero")), std::vector<std::string>{"Hero.fig/in the way"});

    ASSERT_EQ(std::remove(show.File("Hero/Hero.fig/in the way").c_str()), 0);
    std::error_code gone;
    ASSERT_TRUE(std::filesystem::remove(show.File("Hero/Hero.fig"), gone)) << gone.message();
    seam.boxes.clear();
    ASSERT_EQ(SaveFigureAs(f, String(show.File("Hero/Hero.fig").c_str()), false), 1);
    // The files the failed tries wrote and took back are no other program's: the save asks
    // nothing about the files it writes at their places now.
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    const std::vector<std::string> names = SegmentNames(f);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_TRUE(EndsWith(names[0], "Hero/body/body.seg")) << names[0];
    EXPECT_TRUE(EndsWith(names[1], "Hero/arm/arm.seg")) << names[1];
    EXPECT_TRUE(EndsWith(names[2], "Hero/arm1/arm1.seg")) << names[2];
    EXPECT_TRUE(
        EndsWith(f->rootSegment->attributes->material->attribute->name.Text(), "Hero/Material/red.mat"));
    EXPECT_TRUE(EndsWith(f->rootSegment->firstChild->projectionMaps->image.Text(), "Hero/arm/maps/skin.tga"));
    // The arm's decal and colour files name the same copies of the picture and the material.
    EXPECT_NE(ReadFileBytes(show.File("Hero/arm/arm.sur")).find("\n1\nmaps\\skin.tga\n"), std::string::npos);
    EXPECT_NE(ReadFileBytes(show.File("Hero/arm/arm.col")).find("\n1\n..\\Material\\red.mat\n"), std::string::npos);
    for (const std::string& file : FilesBelow(show.File("Hero")))
        EXPECT_EQ(file.find("arm2"), std::string::npos) << file;
}

// A figure saved as Hero.qtm bakes the maps of its models' QTM forms (plate's patch has no
// colour: a map of its materials), named only as they are written. A Save As that fails at
// the figure's own file takes them back with the rest of what it made, but never a map the
// user put in its place while the failure was told; the try once the way is clear bakes them
// again at the same names and asks nothing.
TEST_F(FigureFileTest, AFailedSaveAsTakesBackTheMapsItsExportsBaked) {
    TempDir elsewhere, show;
    CopyFigureFixtures(elsewhere, {"parts/plate.seg"});
    FigurePtr f(new Figure(MakeSegment(elsewhere.File("parts/plate.seg")), String(elsewhere.File("old.fig").c_str())));
    SetSegmentOwners(f.get());
    // Read, so the model is written at its new place with its QTM form.
    ASSERT_EQ(UpdateSegmentBounds(f->rootSegment), 1);
    const std::string map = "Hero/plate/maps/plate_qtm_opmap_1.tga";
    ASSERT_TRUE(PutFile(show.File("Hero/Hero.fig/in the way"), "a folder at the figure's name"));
    // The map is baked beside its name, where it waits for the figure's other files: none
    // takes its name before every one was written.
    bool baked = false, placed = false;
    seam.beforeAnswer = [&](const RecordingSeam::Box&) {
        baked = baked || !UnfinishedFiles(show.File("Hero/plate/maps")).empty();
        placed = placed || FileExists(String(show.File(map).c_str()));
    };
    EXPECT_EQ(SaveFigureAsNamed(f.get(), String(show.Path().c_str()), String("Hero.qtm"), false), 0);
    EXPECT_TRUE(baked) << "no map was baked before the failure was told";
    EXPECT_FALSE(placed);
    EXPECT_EQ(FilesBelow(show.File("Hero")), std::vector<std::string>{"Hero.fig/in the way"});

    // The user's own file put at the map's name while the failure is told stays.
    seam.beforeAnswer = [&](const RecordingSeam::Box&) { EXPECT_TRUE(WriteFileBytes(show.File(map), "the user's own")); };
    EXPECT_EQ(SaveFigureAsNamed(f.get(), String(show.Path().c_str()), String("Hero.qtm"), false), 0);
    seam.beforeAnswer = nullptr;
    EXPECT_EQ(ReadFileBytes(show.File(map)), "the user's own");
    ASSERT_EQ(std::remove(show.File(map).c_str()), 0);

    ASSERT_EQ(std::remove(show.File("Hero/Hero.fig/in the way").c_str()), 0);
    std::error_code gone;
    ASSERT_TRUE(std::filesystem::remove(show.File("Hero/Hero.fig"), gone)) << gone.message();
    seam.boxes.clear();
    ASSERT_EQ(SaveFigureAsNamed(f.get(), String(show.Path().c_str()), String("Hero.qtm"), false), 1);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    EXPECT_NE(ReadFileBytes(show.File(map)), "");
    EXPECT_NE(ReadFileBytes(show.File("Hero/plate/plate.qtm")).find("plate_qtm_opmap_1.tga"),
              std::string::npos);
}

// The new figure's folder may hold a model's export form or the maps its export bakes where
// no model file stands (an earlier figure's whose model went, the user's own). A Save As with
// the QTM export on writes over none of them: the model goes to a numbered place, whose
// export form and maps take its own name.
TEST_F(FigureFileTest, SaveAsWritesOverNoExportFormOrMapInTheNewFolder) {
    for (const char* there : {"Hero/plate/plate.qtm", "Hero/plate/plate.obj", "Hero/plate/maps/plate_opmap_1.tga",
                              "Hero/plate/maps/plate_trmap_7.tga"}) {
        SCOPED_TRACE(there);
        TempDir elsewhere, show;
        CopyFigureFixtures(elsewhere, {"parts/plate.seg"});
        FigurePtr f(new Figure(MakeSegment(elsewhere.File("parts/plate.seg")), String(elsewhere.File("old.fig").c_str())));
        SetSegmentOwners(f.get());
        ASSERT_EQ(UpdateSegmentBounds(f->rootSegment), 1);
        ASSERT_TRUE(PutFile(show.File(there), "someone's"));
        ASSERT_EQ(SaveFigureAsNamed(f.get(), String(show.Path().c_str()), String("Hero.qtm"), false), 1);
        EXPECT_EQ(ReadFileBytes(show.File(there)), "someone's");
        EXPECT_TRUE(EndsWith(SegmentNames(f.get())[0], "Hero/plate1/plate1.seg")) << SegmentNames(f.get())[0];
        EXPECT_NE(ReadFileBytes(show.File("Hero/plate1/maps/plate1_qtm_opmap_1.tga")), "");
    }
}

// So does an attached figure: a place with an export of its name beside it (the QTM, CTM or OBJ
// form of another figure, which the save's own export would write over, or the maps such an
// export bakes) is passed by for a numbered one, and the other export stays as it was. A
// Japanese name whose second byte is "\" (表) is looked for whole in code page 932.
TEST_F(FigureFileTest, SaveAsWritesOverNoExportFormOrMapOfAnAttachedFigureWesternAndJapanese) {
    Japanese932Scope japanese;
    const std::string other = japanese.Active() ? KX_HYO : "gr\xFCn";
    const struct {
        std::string name, there, typed;
    } cases[] = {
        {"left", ".qtm", "Hero.qtm"}, {"left", ".ctm", "Hero.ctm"}, {"left", ".obj", "Hero.obj"},
        {"left", "maps", "Hero.qtm"}, {other, ".qtm", "Hero.qtm"},  {other, "maps", "Hero.qtm"},
    };
    for (const auto& c : cases) {
        const std::string folder = "Hero/" + c.name + "/";
        const std::string there =
            c.there == "maps" ? folder + "maps/" + c.name + "_opmap_1.tga" : folder + c.name + c.there;
        SCOPED_TRACE(there);
        // Materials go after the figures that hold them.
        struct Materials {
            ~Materials() { ClearMaterialList(); }
        } materials;
        TempDir elsewhere, show;
        CopyFigureFixtures(elsewhere, {"parts/body.seg"});
        const std::string subFile = elsewhere.File("lib/" + c.name + ".fig");
        {
            FigurePtr sub(new Figure(MakeSegment(elsewhere.File("lib/part.seg")), String(subFile.c_str())));
            ASSERT_TRUE(PutFile(elsewhere.File("lib/part.seg"), ReadFileBytes(FigureData("parts/arm.seg"))));
            sub->figureFlags = kFigureChanged;
            ASSERT_EQ(WriteFigureFile(sub.get()), 1);
        }
        FigurePtr top(new Figure(MakeSegment(elsewhere.File("parts/body.seg")),
                                 String(elsewhere.File("top.fig").c_str())));
        SetSegmentOwners(top.get());
        ASSERT_EQ(AttachFigureFile(top.get(), top->rootSegment, String(subFile.c_str())), 1);
        ASSERT_TRUE(top->firstAttached);
        ASSERT_TRUE(PutModel(show.File(there), "someone's"));
        ASSERT_EQ(SaveFigureAsNamed(top.get(), String(show.Path().c_str()), String(c.typed.c_str()), false),
                  1);
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        EXPECT_EQ(ModelBytes(show.File(there)), "someone's");
        const std::string placed = show.File("Hero/" + c.name + "1/" + c.name + "1.fig");
        // (Both sides' "\" bytes made "/" alike, a second byte of 表 with them.)
        const std::string place = Slashed("Hero/" + c.name + "1/" + c.name + "1.fig");
        EXPECT_TRUE(EndsWith(top->firstAttached->path.Text(), place)) << top->firstAttached->path.Text();
        const std::string exported =
            placed.substr(0, placed.size() - 3) + String(c.typed.c_str()).Extension().Text();
        EXPECT_EQ(ModelBytes(exported).rfind("FIGU 6 ", 0), 0u) << exported;
        top.reset();
        SetExportQtm(0), SetExportCtm(0), SetExportObj(0);
        FigurePtr again = Load(show.File("Hero/Hero.fig"));
        ASSERT_TRUE(again);
        ASSERT_TRUE(again->firstAttached);
        EXPECT_TRUE(EndsWith(again->firstAttached->path.Text(), place)) << again->firstAttached->path.Text();
        // Its model, in its own folder beside it.
        EXPECT_EQ(ModelBytes(again->firstAttached->rootSegment->name).rfind("SCUL", 0), 0u)
            << again->firstAttached->rootSegment->name;
    }
}

// A Save As refused memory part way (the pool cannot hold a numbered name) leaves by an
// exception, which the window that gave the command tells as Low Memory. The figure is then
// what it was, under its old name, no file the try made stays, and a later Save As is a save
// of its own (it keeps no note of the one that failed).
namespace {

struct PartWay {
    const char* way;
    int (*save)(Figure*, const TempDir&);
    PoolFaultMode faults;
    long long step;  // the requests refused in turn: every one, or one in `step`
};
const PartWay kPartWays[] = {
    {"SaveFigureAs",
     [](Figure* f, const TempDir& show) {
         return SaveFigureAs(f, String(show.File("Hero/Hero.fig").c_str()), false);
     },
     PoolFaultMode::kNth, 1},
    // Every refusal leaves by OutOfMemory, also those in the writing of the material's
    // unsaved edits into the figure's copy: the material keeps its name and its edits.
    // Given as the window gives it, with an export form typed as the name's extension:
    // the export switches are as they were, so the next save exports nothing unasked.
    {"SaveFigureAsNamed typed Hero.obj, a recovery point armed, the material edited",
     [](Figure* f, const TempDir& show) {
         f->rootSegment->attributes->material->attribute->flags |= kAttrModified;
         const OutOfMemoryGuard recovery;
         return SaveFigureAsNamed(f, String(show.Path().c_str()), String("Hero.obj"), false);
     },
     PoolFaultMode::kNth, 7},
    // Memory that stays refused reaches the putting back too, which must not end the
    // program: the figure is put back all the same (a copy may then stay).
    {"SaveFigureAs, a recovery point armed, every later request refused",
     [](Figure* f, const TempDir& show) {
         const OutOfMemoryGuard recovery;
         return SaveFigureAs(f, String(show.File("Hero/Hero.fig").c_str()), false);
     },
     PoolFaultMode::kFromNth, 41},
};

// The way's requests `first`, `first` + `parts` steps, ... refused in turn, each in a Save As
// of a figure of its own (a sweep in `parts` parts, which run as tests of their own and so
// side by side); how many tries left by the exception.
int RefusePartWay(RecordingSeam& seam, const PartWay& way, long long first, long long parts) {
    SCOPED_TRACE(way.way);
    int thrown = 0;
    for (long long n = first;; n += way.step * parts) {
        SCOPED_TRACE("pool request " + std::to_string(n) + " refused");
        long long counted = 0;
        {
            TempDir elsewhere, show;
            FigureToCopy copy(elsewhere);
            Figure* f = copy.figure.get();
            SetExportQtm(0), SetExportCtm(0), SetExportObj(0);
            SetPoolFaults(way.faults, n);
            bool threw = false;
            try {
                way.save(f, show);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            counted = CountedPoolRequests();
            SetPoolFaults(PoolFaultMode::kOff);
            if (threw) {
                ++thrown;
                EXPECT_EQ(GetExportQtm() + GetExportCtm() + GetExportObj(), 0);
                const Attribute* red = f->rootSegment->attributes->material->attribute;
                EXPECT_EQ(red->flags & kAttrModified,
                          std::string(way.way).find("edited") != std::string::npos ? kAttrModified : 0);
                EXPECT_EQ(f->path, String(copy.path.c_str()));
                EXPECT_EQ(SegmentNames(f), copy.names);
                EXPECT_TRUE(EndsWith(f->rootSegment->attributes->material->attribute->name.Text(),
                                     "lib/red.mat"));
                const std::vector<std::string> left = FilesBelow(show.Path());
                if (way.faults == PoolFaultMode::kNth) {
                    EXPECT_TRUE(left.empty()) << left.front();
                }
                for (const std::string& file : left) std::filesystem::remove(show.File(file.c_str()));
                // No note of the failed one is left for a figure renumbered later.
                EXPECT_EQ(RenumberSegmentTree(f->rootSegment), 1);
                // Asked nothing: the save that failed left no save standing.
                seam.boxes.clear();
                EXPECT_EQ(SaveFigureAs(f, String(show.File("Hero/Hero.fig").c_str()), false), 1);
                EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
                EXPECT_TRUE(EndsWith(SegmentNames(f)[2], "Hero/arm1/arm1.seg")) << SegmentNames(f)[2];
            }
        }
        ClearMaterialList();
        if (counted < n || ::testing::Test::HasFailure()) break;
    }
    return thrown;
}

}  // namespace

// The Save As whose every request is refused in turn runs in three parts, each a test of its
// own, so that they run side by side (under Wine the whole sweep took as long as a test
// program may take); each part meets refusals that leave by the exception.
TEST_F(FigureFileTest, SaveAsRefusedMemoryPartWayLeavesTheFigureAsItWas) {
    EXPECT_GT(RefusePartWay(seam, kPartWays[0], 1, 3), 0) << "no refusal reached the numbering";
}
TEST_F(FigureFileTest, SaveAsRefusedMemoryPartWayLeavesTheFigureAsItWasSecondPart) {
    EXPECT_GT(RefusePartWay(seam, kPartWays[0], 2, 3), 0) << "no refusal reached the numbering";
}
TEST_F(FigureFileTest, SaveAsRefusedMemoryPartWayLeavesTheFigureAsItWasThirdPart) {
    EXPECT_GT(RefusePartWay(seam, kPartWays[0], 3, 3), 0) << "no refusal reached the numbering";
}
TEST_F(FigureFileTest, SaveAsRefusedMemoryPartWayWithARecoveryPointLeavesTheFigureAsItWas) {
    for (const PartWay& way : {kPartWays[1], kPartWays[2]})
        EXPECT_GT(RefusePartWay(seam, way, 1, 1), 0) << "no refusal reached the numbering";
}

// Memory refused quietly (no recovery point armed: a name the pool cannot hold comes back
// empty) to a failed Save As as it takes its try back never takes a file of the user's that
// came at a place the try noted while the failure was told: a look that cannot tell the file
// is the program's own leaves it. The take-back names its places before the save writes, so
// it asks the pools for nothing at all: no refusal can reach it (the sweep would find each
// request it made).
TEST_F(FigureFileTest, SaveAsTakeBackRefusedMemoryQuietlyLeavesTheUsersFiles) {
    int put = 0;
    long long takeBackRequests = -1;
    for (long long n = 1;; ++n) {
        SCOPED_TRACE("pool request " + std::to_string(n) + " after the failure was told refused");
        long long counted = 0;
        {
            TempDir elsewhere, show;
            FigureToCopy copy(elsewhere);
            ASSERT_TRUE(CreateDirectoryPath(String(show.File("Hero/Hero.fig/in the way").c_str())));
            ASSERT_TRUE(PutFile(show.File("Hero/Hero.fig/in the way"), "a folder at the figure's name"));
            bool told = false;
            seam.beforeAnswer = [&](const RecordingSeam::Box&) {
                if (told) return;
                told = true;
                for (const char* name : {"Hero/Hero.obj", "Hero/arm/arm.grp"})
                    EXPECT_TRUE(WriteFileBytes(show.File(name), "the user's own"));
                SetPoolFaults(PoolFaultMode::kNth, n);
            };
            EXPECT_EQ(SaveFigureAs(copy.figure.get(), String(show.File("Hero/Hero.fig").c_str()), false), 0);
            counted = CountedPoolRequests();
            SetPoolFaults(PoolFaultMode::kOff);
            seam.beforeAnswer = nullptr;
            seam.boxes.clear();
            ASSERT_TRUE(told);
            for (const char* name : {"Hero/Hero.obj", "Hero/arm/arm.grp"})
                EXPECT_EQ(ReadFileBytes(show.File(name)), "the user's own") << name;
            ++put;
            if (takeBackRequests < 0) takeBackRequests = counted;
        }
        ClearMaterialList();
        if (counted < n || HasFailure()) break;
    }
    EXPECT_GE(put, 1);
    EXPECT_EQ(takeBackRequests, 0) << "the take-back asked the pools for memory";
}

// A seam that also hands each progress text to the test: it acts while the save works.
struct ProgressSeam : RecordingSeam {
    std::function<void(const std::string&)> onProgress;
    void ProgressText(const std::string& text) override {
        RecordingSeam::ProgressText(text);
        if (onProgress) onProgress(text);
    }
};

// While a Save As writes its models, another program puts a file at the name the save noted
// as free for the figure's own file (Hero/Hero.fig). The save asks whether to replace it;
// then the write fails (the move refused by the system, or the disk full). Whatever the user
// answered, the failed Save As takes back only what it wrote: the other program's file is
// there afterwards as that program wrote it, and every file the try wrote is gone.
TEST_F(FigureFileTest, AFailedSaveAsKeepsAFileAnotherProgramPutAtItsNameWhateverTheAnswer) {
    enum Failure { kMoveRefused, kDiskFull };
    const struct {
        const char* what;
        short answer;
        Failure failure;
    } cases[] = {
        {"Yes, the move refused", 1, kMoveRefused},
        {"Yes, the disk full", 1, kDiskFull},
        {"No, the move refused", 0, kMoveRefused},
        {"No, the disk full", 0, kDiskFull},
    };
    const std::string theirs = "FIGU 6 the other program's figure\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The figure goes before the materials it holds.
        struct Materials {
            ~Materials() { ClearMaterialList(); }
        } materials;
        TempDir elsewhere, show;
        FigureToCopy copy(elsewhere);
        Figure* f = copy.figure.get();
        // The models are read, so each is written at its new place as its own document.
        ASSERT_EQ(UpdateSegmentBounds(f->rootSegment), 1);
        const std::string figureFile = show.File("Hero/Hero.fig");
        ProgressSeam hooked;
        bool put = false;
        hooked.onProgress = [&](const std::string& text) {
            if (put || text.rfind("Saving Segment", 0) != 0) return;
            put = true;
            EXPECT_TRUE(PutFile(figureFile, theirs));
        };
        std::unique_ptr<FailingSave> full;
        hooked.beforeAnswer = [&](const RecordingSeam::Box& box) {
            if (box.text.find("changed by another program") == std::string::npos) return;
            if (c.failure == kMoveRefused) {
                RefuseMoveIntoPlace(1);
            } else {
                full = std::make_unique<FailingSave>(figureFile);
            }
        };
        hooked.boxAnswers = {c.answer};
        EXPECT_EQ(SaveFigureAs(f, String(figureFile.c_str()), false), 0);
        RefuseMoveIntoPlace(0);
        full.reset();
        ASSERT_TRUE(put);
        // Asked once, about the figure's file.
        ASSERT_FALSE(hooked.boxes.empty());
        EXPECT_NE(hooked.boxes[0].text.find("Hero.fig"), std::string::npos) << hooked.boxes[0].text;
        EXPECT_EQ(ReadFileBytes(figureFile), theirs);
        EXPECT_EQ(FilesBelow(show.File("Hero")), std::vector<std::string>{"Hero.fig"});
        EXPECT_EQ(f->path, String(copy.path.c_str()));
        EXPECT_EQ(SegmentNames(f), copy.names);
    }
}

// A figure keeps its models' paths on lines of their own, which a reader took at most 255
// bytes of: a model in a folder whose stored path passes that (in code page 932 a Japanese
// folder of characters whose second byte is "\"; in any code page a figure many folders deep
// whose models lie elsewhere, stored with a "..\" for each) read back cut, without its model
// and, the cut name matching no segment, without its attributes and skins. Each reads back
// whole.
TEST_F(FigureFileTest, JapaneseModelPathsPastALineReadBackWithTheirModels) {
    Japanese932Scope japanese;
    struct Case {
        std::string figure, model, material;
    };
    std::vector<Case> cases;
    std::string deep;
    for (int i = 0; i < 60; ++i) deep += "f/";
    // (A folder's name takes at most 255 bytes on the disk: in UTF-8 there under Wine.)
    const std::string western = "M" + std::string(150, 'm');
    cases.push_back({deep + "Hero.fig", western + "/m.seg", western + "/red.mat"});
    if (japanese.Active()) {
        std::string so, hon;
        for (int i = 0; i < 80; ++i) so += KX_SO, hon += KX_HYO;
        cases.push_back({"Hero/Hero.fig", so + "/" + hon + "/m.seg", so + "/" + hon + "/red.mat"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model.substr(0, 8));
        TempDir place;
        const std::string model = place.File(c.model), material = place.File(c.material);
        ASSERT_TRUE(PutModel(model, "SCUL 4 0 1 0 0 0\n0\n-1 -2 -3 1 2 3\n")) << model;
        BasicAttribute* plain = BasicAttribute::CreatePlain(String(material.c_str()));
        ASSERT_EQ(WriteMaterialFile(plain), 1);
        DestroyMaterial(plain);
        {
            FigurePtr f(new Figure(MakeSegment("ghost0"), String(place.File(c.figure).c_str())));
            Segment* arm = MakeSegment(model);
            arm->attributeByte = 7;
            arm->attributes = FindOrLoadMaterial(String(material.c_str()), nullptr, 1.0f);
            arm->skins = new SkinRecord{nullptr, 2, 7, nullptr};
            AppendChildSegment(f->rootSegment, arm);
            SetSegmentOwners(f.get());
            f->figureFlags |= kFigureChanged | kFigureAttributesChanged | kFigureSkinsChanged;
            ASSERT_EQ(SaveFigure(f.get()), 1);
        }
        ClearMaterialList();
        // The model's line passes 255 bytes and is written whole.
        std::size_t longest = 0;
        for (const std::string& line : SplitLines(ReadFileBytes(place.File(c.figure))))
            longest = std::max(longest, line.size());
        EXPECT_GT(longest, 255u);

        FigurePtr again = Load(place.File(c.figure));
        ASSERT_TRUE(again);
        Segment* arm = again->rootSegment->firstChild;
        ASSERT_TRUE(arm);
        EXPECT_TRUE(SameFilePath(arm->name.c_str(), model.c_str())) << arm->name;
        EXPECT_FLOAT_EQ(arm->boundsMin[1], -2.0f);  // read from the model
        EXPECT_EQ(arm->attributeByte, 7);
        ASSERT_TRUE(arm->skins);
        EXPECT_EQ(arm->skins->second, 7);
        // The material read from its file, after the default every segment starts with.
        bool found = false;
        for (AttrRef* r = arm->attributes; r; r = r->next)
            found = found || (r->material && r->material->attribute &&
                              SameFilePath(r->material->attribute->name.Text(), material.c_str()));
        EXPECT_TRUE(found) << ReadFileBytes(place.File(c.figure.substr(0, c.figure.size() - 4) + ".att"));
        EXPECT_TRUE(seam.prompts.empty());
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
        again.reset();
        ClearMaterialList();
    }
}

// A plain Save of a figure with the QTM export on, whose second model is in a folder so deep
// (214 bytes) that no map line of its export holds its map's path: the line is refused before
// any file of the save is written, so the message's "Nothing was saved" is true: the figure
// file, the first model (whose export would go through) and the second are as they were, no
// export or maps came, and every mark stays. With the second model in a short folder the same
// save goes through. In code page 932 the deep folder's name is of characters whose second
// byte is "\".
TEST_F(FigureFileTest, APlainSaveWhoseMapLineIsRefusedChangesNoFileWesternAndJapanese) {
    Japanese932Scope japanese;
    const std::string unit = japanese.Active() ? KX_SO KX_HYO : "deep";
    CopyFigureFixtures(dir, {"parts/plate.seg"});
    std::string deep = dir.Path();
    while (deep.size() + unit.size() <= 214) deep += unit;
    deep.append(214 - deep.size(), 'd');
    deep += dir.Path().back();
    ASSERT_TRUE(PutFile(deep + "plate2.seg", ReadFileBytes(dir.File("parts/plate.seg"))));
    FigurePtr f(new Figure(MakeSegment(dir.File("parts/plate.seg")), String(dir.File("Hero.fig").c_str())));
    Segment* second = MakeSegment(deep + "plate2.seg");
    AppendChildSegment(f->rootSegment, second);
    SetSegmentOwners(f.get());
    for (Segment* s : {f->rootSegment, second}) ASSERT_EQ(LoadSegmentModel(s), 1) << s->name;
    f->figureFlags |= kFigureChanged | kFigureAttributesChanged;
    ASSERT_EQ(SaveFigure(f.get()), 1);

    SetExportQtm(1);
    g_displayDetailLevel = 0;  // maps of 32 pixels
    for (Segment* s : {f->rootSegment, second}) s->flags |= SEG_MODEL_CHANGED;
    f->figureFlags |= kFigureChanged | kFigureAttributesChanged;
    const std::uint8_t marks = f->figureFlags;
    auto files = [&] {
        std::map<std::string, std::string> all;
        for (const std::string& name : FilesBelow(dir.Path())) all[name] = ReadFileBytes(dir.File(name));
        return all;
    };
    const auto before = files();
    seam.boxes.clear();
    EXPECT_EQ(SaveFigure(f.get()), 0);
    EXPECT_TRUE(files() == before) << "a file changed, came or went";
    ASSERT_EQ(seam.boxes.size(), 1u);  // not "Trouble Saving Figure"
    EXPECT_NE(seam.boxes[0].text.find("Nothing was saved"), std::string::npos) << seam.boxes[0].text;
    EXPECT_NE(seam.boxes[0].text.find(deep.substr(0, deep.size() - 1)), std::string::npos)
        << seam.boxes[0].text;
    EXPECT_NE(seam.boxes[0].text.find("_qtm_opmap_1.tga ]"), std::string::npos) << seam.boxes[0].text;
    EXPECT_EQ(f->figureFlags, marks);
    for (Segment* s : {f->rootSegment, second}) EXPECT_NE(s->flags & SEG_MODEL_CHANGED, 0) << s->name;

    // The second model in a short folder: everything is written.
    ASSERT_TRUE(PutFile(dir.File("short/plate2.seg"), ReadFileBytes(deep + "plate2.seg")));
    second->name = dir.File("short/plate2.seg");
    seam.boxes.clear();
    EXPECT_EQ(SaveFigure(f.get()), 1);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    for (const char* made : {"Hero.qtm", "parts/plate.qtm", "parts/maps/plate_qtm_opmap_1.tga",
                             "short/plate2.qtm", "short/maps/plate2_qtm_opmap_1.tga"})
        EXPECT_NE(ReadFileBytes(dir.File(made)), "") << made;
    EXPECT_NE(ReadFileBytes(dir.File("Hero.fig")), before.at("Hero.fig"));
    EXPECT_EQ(f->figureFlags & kFigureChanged, 0);
    SetExportQtm(0);
}

// A line longer than any path (5,000 bytes, of a character whose second byte is "\" in code
// page 932) before the records a figure's attribute or skin file goes on with is no end of the
// file: the figure is refused, naming the file, which stays byte for byte as it was, where the
// read took the line for the end, kept the records before it alone, and the next save wrote
// the file without the rest. The same line in the figure file names it too. A line of 300 bytes
// is a path like any other: a segment's the figure lacks, and the records after it are read.
TEST_F(FigureFileTest, JapaneseAndWesternFilesWithALineLongerThanAPathRefuseTheFigureNamingThem) {
    Japanese932Scope japanese;
    const std::string unit = japanese.Active() ? KX_SO : "s\\";
    const auto lineOf = [&](std::size_t bytes) {
        std::string line = "parts\\";
        while (line.size() + unit.size() <= bytes) line += unit;
        return line;
    };
    const std::string name = japanese.Active() ? "Hero" KX_SO : "Hero";
    // A line of 300 bytes reads whole. On Windows a path of 300 characters passes what the
    // system takes (and is refused as such), so there a Western line is 180 bytes long.
#ifdef _WIN32
    const std::size_t readable = japanese.Active() ? 300 : 180;
#else
    const std::size_t readable = 300;
#endif
    const std::string figurePath = dir.File(name + "/" + name + ".fig");
    const std::string arm = dir.File(name + "/parts/arm.seg"), leg = dir.File(name + "/parts/leg.seg");
    const std::string red = dir.File(name + "/red.mat");
    for (const std::string& model : {arm, leg})
        ASSERT_TRUE(PutModel(model, "SCUL 4 0 1 0 0 0\n0\n-1 -2 -3 1 2 3\n"));
    BasicAttribute* plain = BasicAttribute::CreatePlain(String(red.c_str()));
    ASSERT_EQ(WriteMaterialFile(plain), 1);
    DestroyMaterial(plain);
    {
        FigurePtr f(new Figure(MakeSegment(arm), String(figurePath.c_str())));
        f->rootSegment->nextSibling = MakeSegment(leg);
        for (Segment* s : {f->rootSegment, f->rootSegment->nextSibling}) {
            s->attributeByte = 7;
            s->attributes = FindOrLoadMaterial(String(red.c_str()), nullptr, 1.0f);
            s->skins = new SkinRecord{nullptr, 2, 7, nullptr};
        }
        SetSegmentOwners(f.get());
        f->figureFlags |= kFigureChanged | kFigureAttributesChanged | kFigureSkinsChanged;
        ASSERT_EQ(SaveFigure(f.get()), 1);
    }
    ClearMaterialList();
    const std::string stem = figurePath.substr(0, figurePath.size() - 4);
    // The file with a record of `line` before the leg's: a copy of the leg's record.
    const auto recordBefore = [](const std::string& text, const std::string& line) {
        const std::size_t at = text.find("leg.seg\n");
        const std::size_t start = text.rfind('\n', at) + 1, body = at + 8;
        return text.substr(0, start) + line + "\n" + text.substr(body) + text.substr(start);
    };
    struct Case {
        const char* what;
        std::string file;
        std::function<std::string(const std::string& text, const std::string& line)> damage;
        bool readOn;  // a line of 300 bytes leaves a figure that reads
    };
    const std::vector<Case> cases = {
        {"attribute file", stem + ".att", recordBefore, true},
        {"skin file", stem + ".ski", recordBefore, true},
        {"figure file", figurePath,
         [](const std::string& text, const std::string& line) {
             const std::size_t at = text.find("leg.seg\n"), start = text.rfind('\n', at) + 1;
             return text.substr(0, start) + line + text.substr(at + 7);
         },
         false},
    };
    for (const Case& c : cases) {
        const std::string good = ReadFileBytes(c.file);
        ASSERT_FALSE(good.empty()) << c.file;
        for (const std::size_t bytes : {readable, std::size_t(5000)}) {
            SCOPED_TRACE(std::string(c.what) + ", a line of " + std::to_string(bytes) + " bytes");
            const std::string text = c.damage(good, lineOf(bytes));
            ASSERT_TRUE(PutModel(c.file, text));
            seam.boxes.clear();
            seam.prompts.clear();
            FigurePtr read = Load(figurePath);
            if (bytes > kPathLineBytes) {
                EXPECT_FALSE(read);
                ASSERT_EQ(seam.boxes.size(), 1u);
                EXPECT_EQ(seam.boxes[0].text,
                          ResStringFormat(13476, c.file.c_str(), static_cast<int>(kPathLineBytes)).Text());
                EXPECT_TRUE(LastLoadSaidWhy());
                EXPECT_EQ(ReadFileBytes(c.file), text);
            } else if (c.readOn) {
                ASSERT_TRUE(read);
                EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
                Segment* legRead = read->rootSegment->nextSibling;
                ASSERT_TRUE(legRead);
                EXPECT_EQ(legRead->attributeByte, 7);
                ASSERT_TRUE(legRead->skins);
                EXPECT_EQ(legRead->skins->second, 7);
            }
            read.reset();
            ClearMaterialList();
        }
        ASSERT_TRUE(PutModel(c.file, good));
    }
}

// A figure file refused as damaged after the segments before its long line were read, whose
// refusal the system refuses memory (its message, the note that the file was not read): the
// refusal leaves the read as any other, and the segments read so far go with it.
TEST_F(FigureFileTest, ADamagedFigureFileWhoseRefusalIsRefusedMemoryKeepsNoSegments) {
    const std::string figurePath = dir.File("Hero/Hero.fig");
    const std::string arm = dir.File("Hero/parts/arm.seg"), leg = dir.File("Hero/parts/leg.seg");
    for (const std::string& model : {arm, leg})
        ASSERT_TRUE(PutModel(model, "SCUL 4 0 1 0 0 0\n0\n-1 -2 -3 1 2 3\n"));
    {
        FigurePtr f(new Figure(MakeSegment(arm), String(figurePath.c_str())));
        f->rootSegment->nextSibling = MakeSegment(leg);
        SetSegmentOwners(f.get());
        f->figureFlags |= kFigureChanged;
        ASSERT_EQ(SaveFigure(f.get()), 1);
    }
    const std::string text = ReadFileBytes(figurePath);
    const std::size_t at = text.find("leg.seg\n"), start = text.rfind('\n', at) + 1;
    ASSERT_NE(at, std::string::npos);
    ASSERT_TRUE(PutModel(figurePath, text.substr(0, start) + std::string(5000, 's') + text.substr(at + 7)));
    int refusals = 0;
    for (long n = 1; n < 2000; ++n) {
        Segment* head = nullptr;
        long requests = 0;
        int read = -1;
        try {
            RefuseRequests refuse(n, false);
            read = ReadFigureFile(nullptr, String(figurePath.c_str()), &head);
            requests = refuse.Requests();
        } catch (const std::bad_alloc&) {
            ++refusals;
            continue;
        }
        EXPECT_EQ(read, 0);
        EXPECT_EQ(head, nullptr);
        if (requests < n) break;
        ++refusals;
    }
    EXPECT_GT(refusals, 0);
#ifdef KX_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "a refused read left its segments behind";
#endif
}

// A path no line of the figure could hold whole (none the system takes comes near it) refuses
// the save before anything is written: the message names it, and no file of the figure, nor
// of its attached figure, is made.
TEST_F(FigureFileTest, SaveRefusesAPathNoLineHoldsBeforeWritingAnything) {
    const std::string far = dir.File(std::string(kPathLineBytes, 'x') + "/arm.seg");
    FigurePtr f(new Figure(MakeSegment("ghost0"), String(dir.File("Hero/Hero.fig").c_str())));
    AppendChildSegment(f->rootSegment, MakeSegment(far));
    Figure* sub = new Figure(MakeSegment("ghost0"), String(dir.File("Hero/Sub/Sub.fig").c_str()));
    sub->figureFlags |= kFigureChanged | kFigureAttributesChanged;
    f->firstAttached = sub;
    SetSegmentOwners(f.get());
    f->figureFlags |= kFigureChanged | kFigureAttributesChanged;
    EXPECT_EQ(SaveFigure(f.get()), 0);
    EXPECT_EQ(FilesBelow(dir.Path()), std::vector<std::string>{});
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_NE(seam.boxes[0].text.find("[ " + far + " ]"), std::string::npos) << seam.boxes[0].text.substr(0, 80);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{0});  // not "Trouble Saving Figure"
    EXPECT_NE(f->figureFlags & kFigureChanged, 0);
}

// A figure read whose request for a record of its own (its segments, the figure, its view
// guides, each asked for without an exception) the system refuses: Revert, and an open, say
// Low Memory, as every other read refused memory says it, never that the file is damaged, and
// the figure open before stays as it was.
TEST_F(FigureFileTest, AFigureReadWhoseRecordIsRefusedSaysLowMemoryAndKeepsTheFigure) {
    const std::string figurePath = dir.File("Hero/Hero.fig");
    const std::string arm = dir.File("Hero/parts/arm.seg"), leg = dir.File("Hero/parts/leg.seg");
    for (const std::string& model : {arm, leg})
        ASSERT_TRUE(PutModel(model, "SCUL 4 0 1 0 0 0\n0\n-1 -2 -3 1 2 3\n"));
    {
        FigurePtr f(new Figure(MakeSegment(arm), String(figurePath.c_str())));
        f->rootSegment->nextSibling = MakeSegment(leg);
        SetSegmentOwners(f.get());
        f->figureFlags |= kFigureChanged;
        ASSERT_EQ(SaveFigure(f.get()), 1);
    }
    FigurePtr open(LoadFigure(String(figurePath.c_str())));
    ASSERT_NE(open, nullptr);
    Segment* const first = open->rootSegment;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->nextSibling, nullptr);
    const std::string firstName = first->name, secondName = first->nextSibling->name;
    const struct {
        const char* what;
        std::size_t bytes;
        long nth;
    } cases[] = {
        {"the first segment", sizeof(Segment), 1},
        {"the second segment", sizeof(Segment), 2},
        {"the figure", sizeof(Figure), 1},
        {"its view guides", sizeof(FigureViewGuides), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        seam.boxes.clear();
        {
            RefuseRequestsOfSize refuse(c.bytes, c.nth);
            open->figureFlags |= kFigureChanged;
            seam.boxAnswers = {1};  // abandon the changes
            EXPECT_EQ(RevertFigure(open.get()), 0);
        }
        seam.boxAnswers.clear();
        EXPECT_EQ(seam.BoxIds(), (std::vector<int>{0, kLowMemoryMessageId}));
        EXPECT_TRUE(LastLoadRanOutOfMemory());
        EXPECT_EQ(open->rootSegment, first);
        EXPECT_EQ(first->name, firstName);
        EXPECT_EQ(first->nextSibling->name, secondName);
        seam.boxes.clear();
        {
            RefuseRequestsOfSize refuse(c.bytes, c.nth);
            EXPECT_EQ(LoadFigure(String(figurePath.c_str())), nullptr);
        }
        EXPECT_EQ(seam.BoxIds(), std::vector<int>{kLowMemoryMessageId});
    }
    seam.boxes.clear();
    open->figureFlags &= std::uint8_t(~kFigureChanged);
}

}  // namespace
