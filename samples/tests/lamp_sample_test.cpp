// The lamp sample as it is kept beside the program: the maker still writes it byte for byte;
// every document of it, opened and saved again as the program opens and saves it, is the
// same; and the scene opens without a single message, its lamp standing on the floor at
// frame 1, up in the air in the middle of a hop, and further along its path at the end.
#include "samples/lamp_sample.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "character/figure.h"
#include "character/figure_file.h"
#include "choreography/choreography_file.h"
#include "choreography/scene_posing.h"
#include "imaging/image_cache.h"
#include "materials/material_list.h"
#include "model/segment/segment.h"
#include "model/segment/segment_file.h"
#include "foundation/util/messages.h"
#include "skeletal/action.h"
#include "skeletal/skeletal_channels.h"
#include "staging/posed_scene.h"
#include "testing/failing_reads.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kKept = KX_TEST_DATA;

// The files under a folder, relative to it, "/" between parts (frames rendered there aside).
std::set<std::string> FilesUnder(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        const std::string relative = fs::relative(e.path(), folder).generic_string();
        if (relative.rfind("frames/", 0) != 0) files.insert(relative);
    }
    return files;
}

// The kept sample copied into a fresh folder.
class LampSample : public ::testing::Test {
protected:
    TempDir dir;
    RecordingSeam seam;

    void SetUp() override {
        for (const std::string& f : LampSampleFiles()) {
            fs::create_directories(fs::path(dir.File(f)).parent_path());
            fs::copy_file(kKept + "/" + f, dir.File(f));
        }
    }
    void TearDown() override {
        FreeActionLinkList();
        ClearMaterialList();
        FreeAllImages();
        ClearModelRecords();
        // Nothing along the way asked the user anything.
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        EXPECT_TRUE(seam.prompts.empty()) << seam.prompts.front().prompt;
    }
    String Path(const std::string& name) const { return String(dir.File(name).c_str()); }
};

TEST_F(LampSample, TheMakerWritesTheSampleAsKept) {
    // The kept folder holds the sample's documents and nothing else.
    const std::set<std::string> listed(LampSampleFiles().begin(), LampSampleFiles().end());
    EXPECT_EQ(FilesUnder(kKept), listed);

    TempDir made;
    ASSERT_TRUE(MakeLampSample(made.Path() + "sample"));
    EXPECT_EQ(FilesUnder(made.Path() + "sample"), listed);
    for (const std::string& f : LampSampleFiles())
        EXPECT_EQ(ReadFileBytes(made.File("sample/" + f)), ReadFileBytes(kKept + "/" + f))
            << f << ": build/native/samples/kx_make_samples samples/lamp writes the sample again";
}

// A segment as its Sculpture window opens and saves it.
bool OpenAndSaveSegment(const String& path) {
    Segment s;
    return LoadSegmentModel(&s, path.Text()) == 1 && WriteModelFile(&s, path.Text(), *s.ModelSplines()) == 1;
}

// A figure as its Character window opens and saves it: the figure file and its attributes
// (its segments' models, unchanged, are left alone).
bool OpenAndSaveFigure(const String& path) {
    Figure* figure = LoadFigure(path);
    if (!figure) return false;
    figure->figureFlags |= kFigureChanged | kFigureAttributesChanged;
    const bool ok = WriteFigureFile(figure) == 1;
    DestroyFigure(figure);
    return ok;
}

// Each kind of document opened and saved again in place, as the program's windows do.
TEST_F(LampSample, EveryDocumentOpenedAndSavedAgainIsTheSame) {
    const struct {
        const char* file;
        std::function<bool(const String&)> openAndSave;
    } kDocuments[] = {
        {"lamp/base.seg", OpenAndSaveSegment},
        {"lamp/arm.seg", OpenAndSaveSegment},
        {"lamp/shade.seg", OpenAndSaveSegment},
        {"room/room.seg", OpenAndSaveSegment},
        // The figures with their attributes.
        {"lamp/lamp.fig", OpenAndSaveFigure},
        {"room/room.fig", OpenAndSaveFigure},
        // The action, read for the lamp as its Skeletal window reads it.
        {"lamp/action/hop.act",
         [](const String& path) {
             Figure* figure = LoadFigure(path.Directory().Directory() + "/lamp.fig");
             if (!figure) return false;
             Action action;
             action.path = path;
             LoadAction(figure, &action);
             const bool ok = action.length == 30 && SaveActionUnder(figure, &action, path) == 1;
             DestroyFigure(figure);
             return ok;
         }},
        // The scene with its figures read, as File > Open Choreography... reads it.
        {"lamp.cho",
         [](const String& path) {
             Choreography c;
             bool ok = OpenChoreography(path, &c) == 1 && LoadChoreographyFigures(&c, true) == 0 &&
                       SaveChoreography(&c, path) == 1;
             FreeChoreographyObjects(&c);
             return ok;
         }},
    };
    for (const auto& d : kDocuments) {
        const std::string before = ReadFileBytes(dir.File(d.file));
        ASSERT_FALSE(before.empty()) << d.file;
        EXPECT_TRUE(d.openAndSave(Path(d.file))) << d.file;
        EXPECT_EQ(ReadFileBytes(dir.File(d.file)), before) << d.file;
    }
    // Every document was written again, and each the same.
    for (const std::string& f : LampSampleFiles())
        EXPECT_EQ(ReadFileBytes(dir.File(f)), ReadFileBytes(kKept + "/" + f)) << f;
}

// The lamp's action read while the system fails its reads (a drive taken away, a share that
// went away): at its first read, where the whole of a file this small is read at once, and
// natively part way too. The read is refused saying which file could not be read, and nothing
// of it is taken: not an empty action, not the keys read before the failure. A later Save asks
// before it writes over the file, and No leaves every one of its 1,416 bytes. Once the reads go
// through again, the action reads whole.
TEST_F(LampSample, TheActionWhoseReadsTheSystemFailsIsRefusedAndNotSavedOverUnasked) {
    const std::string hop = dir.File("lamp/action/hop.act");
    const std::string bytes = ReadFileBytes(hop);
    ASSERT_EQ(bytes.size(), 1416u);
    std::vector<std::size_t> goods = {0};
#ifndef _WIN32
    goods.push_back(bytes.find('\n', bytes.size() / 2) + 1);
#endif
    Figure* figure = LoadFigure(Path("lamp/lamp.fig"));
    ASSERT_NE(figure, nullptr);
    const auto keyed = [&] {
        int n = 0;
        ForEachFigureSegment(&n, figure, 0, nullptr, [](void* count, Segment* s, short, void*) {
            if (SkeletalChannelsOf(s)) ++*static_cast<int*>(count);
        });
        return n;
    };
    for (const std::size_t good : goods) {
        SCOPED_TRACE("the reads failing from byte " + std::to_string(good));
        Action action;
        action.path = Path("lamp/action/hop.act");
        {
            FailingReads failing(hop, good);
            ASSERT_TRUE(failing.Ready());
            EXPECT_FALSE(LoadActionsForFigures(figure, &action));
        }
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13482, action.path.Text()).Text());
        EXPECT_EQ(keyed(), 0);
        EXPECT_EQ(GetActionLinkList(), nullptr);
        EXPECT_EQ(action.length, 0);
        seam.boxes.clear();
        seam.boxAnswers = {0};
        action.flags |= ACTION_CHANGED;
        EXPECT_EQ(SaveAction(figure, &action), 0);
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].text.rfind(ResString(13478).Text(), 0), 0u) << seam.boxes[0].text;
        seam.boxAnswers.clear();
        seam.boxes.clear();
        EXPECT_TRUE(ReadFileBytes(hop) == bytes) << "the action was written over";
        ClearFigureActionState(figure);
        FreeActionLinkList();
    }
    Action action;
    action.path = Path("lamp/action/hop.act");
    EXPECT_TRUE(LoadActionsForFigures(figure, &action));
    EXPECT_EQ(action.length, 30);
    EXPECT_GT(keyed(), 0);
    ClearFigureActionState(figure);
    FreeActionLinkList();
    DestroyFigure(figure);
}

TEST_F(LampSample, TheSceneOpensQuietlyAndTheLampHopsAlongItsPath) {
    Choreography c;
    ASSERT_EQ(OpenChoreography(Path(kLampSceneFile), &c), 1);
    EXPECT_EQ(c.length, 30);
    EXPECT_EQ(c.renderStart, 1);
    EXPECT_EQ(c.renderEnd, 30);
    // The frames go beside the scene.
    EXPECT_EQ(String(c.outputFile.c_str()).Directory().Directory(), String(dir.Path().c_str()).Directory());
    EXPECT_EQ(String(c.outputFile.c_str()).FileName(), String("lamp0000.tga"));
    // Where the lamp's base stands at a frame, in the world.
    PosedScene scene;
    auto baseAt = [&](float frame) {
        EXPECT_EQ(scene.PoseAtFrame(&c, frame), 0) << frame;
        for (const PosedSegment& p : scene.Segments())
            if (p.segment->name.find("base.seg") != std::string::npos) return p.placement.t;
        ADD_FAILURE() << "no base at frame " << frame;
        return Vec3();
    };
    const Vec3 start = baseAt(1), hop = baseAt(8), end = baseAt(30);
    // Standing on the floor at the path's first point, 30 up in the middle of the first hop,
    // at the path's last point at the end.
    EXPECT_NEAR(start.y, 0, 0.01);
    EXPECT_NEAR(start.x, -100, 0.5);
    EXPECT_NEAR(hop.y, 30, 0.5);
    EXPECT_GT(hop.x, start.x + 30);
    EXPECT_NEAR(end.y, 0, 0.01);
    EXPECT_NEAR(end.x, 100, 0.5);
    // Every part of both figures is there: four of the lamp's (the bulb a sphere) and the floor.
    EXPECT_EQ(scene.Segments().size(), 5u);
    scene.Clear();
    FreeChoreographyObjects(&c);
}

}  // namespace
