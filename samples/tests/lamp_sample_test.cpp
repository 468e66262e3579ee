// The lamp sample as it is kept beside the program: the maker still writes it byte for byte;
// every document of it, opened and saved again as the program opens and saves it, is the
// same; and the scene opens without a single message, its lamp standing on the floor at
// frame 1, up in the air in the middle of a hop, and further along its path at the end.
#include "samples/lamp_sample.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "character/figure.h"
#include "character/figure_file.h"
#include "choreography/choreography_file.h"
#include "choreography/scene_posing.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/logical_drives.h"
#include "foundation/util/messages.h"
#include "imaging/image_cache.h"
#include "materials/material_list.h"
#include "model/channel/channel_set.h"
#include "model/io/skin_file.h"
#include "model/segment/segment.h"
#include "model/segment/segment_commands.h"
#include "model/segment/segment_file.h"
#include "skeletal/action.h"
#include "skeletal/skeletal_channels.h"
#include "staging/posed_scene.h"
#include "testing/editor_forms.h"
#include "testing/failing_reads.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"
#include "testing/save_fault.h"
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

// The lamp's action and its attribute file as a text editor saved them: with the UTF-8
// byte-order mark, with carriage returns alone ending their lines, and with both. Opened as the
// program opens them (the action for the lamp as its Skeletal window reads it, the lamp with
// its attributes as its Character window reads it), each reads as the sample does, without a
// word: the hop is 30 frames long and keyed as kept, every segment has its colour. Keyed (the
// base's roll at frame 20) and saved, or saved with its attributes, each writes what the sample
// itself writes so: nothing of the original is lost, and nothing is asked.
TEST_F(LampSample, ItsActionAndAttributesAsAnEditorSavedThemReadAsKeptAndSaveWhole) {
    std::vector<EditorForm> forms = {{"as kept", "", "\n"}};
    forms.insert(forms.end(), std::begin(kEditorForms), std::end(kEditorForms));
    // Opened, keyed and saved: the figure's keys as read, and the bytes saved.
    const auto hop = [&](std::string* read) {
        Figure* figure = LoadFigure(Path("lamp/lamp.fig"));
        if (!figure) return false;
        Action action;
        action.path = Path("lamp/action/hop.act");
        bool ok = LoadActionsForFigures(figure, &action) && action.length == 30;
        *read = std::to_string(action.length);
        ForEachFigureSegment(read, figure, 0, nullptr, [](void* text, Segment* s, short, void*) {
            const ChannelSet* set = SkeletalChannelsOf(s);
            for (int c = 0; set && c < set->count; ++c)
                for (const ControlPoint* k = set->channels[c].first; k;
                     k = k->next == set->channels[c].first ? nullptr : k->next)
                    *static_cast<std::string*>(text) += " " + std::to_string(c) + ":" +
                                                        std::to_string(k->vectors[0]) + "=" +
                                                        std::to_string(k->vectors[1]);
        });
        Segment* base = figure->rootSegment;
        ok = ok && SetSkeletalChannelKey(SKEL_ROLL, base, 20, 15, 0, &action) == 1;
        action.flags |= ACTION_CHANGED;
        ok = ok && SaveAction(figure, &action) == 1;
        ClearFigureActionState(figure);
        FreeActionLinkList();
        DestroyFigure(figure);
        return ok;
    };
    const auto attributes = [&](std::string* read) {
        Figure* figure = LoadFigure(Path("lamp/lamp.fig"));
        if (!figure) return false;
        ForEachFigureSegment(read, figure, 0, nullptr, [](void* text, Segment* s, short, void*) {
            *static_cast<std::string*>(text) += s->name + ":";
            for (AttrRef* r = s->attributes; r; r = r->next)
                *static_cast<std::string*>(text) += std::to_string(r->weight) + ",";
        });
        figure->figureFlags |= kFigureAttributesChanged;
        const bool ok = WriteFigureFile(figure) == 1;
        DestroyFigure(figure);
        return ok;
    };
    const struct Document {
        const char* file;
        std::function<bool(std::string*)> openAndSave;
    } documents[] = {{"lamp/action/hop.act", hop}, {"lamp/lamp.att", attributes}};
    for (const Document& d : documents) {
        const std::string kept = ReadFileBytes(dir.File(d.file));
        std::string readKept, savedKept;
        for (const EditorForm& form : forms) {
            SCOPED_TRACE(std::string(d.file) + ", " + form.what);
            ASSERT_TRUE(WriteFileBytes(dir.File(d.file), InEditorForm(kept, form)));
            std::string read;
            ASSERT_TRUE(d.openAndSave(&read));
            const std::string saved = ReadFileBytes(dir.File(d.file));
            if (readKept.empty()) {
                readKept = read;
                savedKept = saved;
                EXPECT_GT(read.size(), 8u);
            }
            EXPECT_EQ(read, readKept);
            EXPECT_EQ(saved, savedKept);
        }
        // The attributes saved as kept; the action with its one key more.
        if (std::string(d.file).find(".att") != std::string::npos)
            EXPECT_EQ(savedKept, kept);
        else
            EXPECT_GT(savedKept.size(), kept.size());
    }
}

// A folder standing at the lamp's attribute or skin file's name is no such file: the lamp
// opens as without it, without a word. A save that must write that file there (its attributes
// or its skins changed) says it cannot, naming it, before it writes anything: every file is
// as it was. A skin file the save would only remove stays a folder, and the save goes on.
TEST_F(LampSample, AFolderAtItsAttributeOrSkinFilesNameIsNoneAndASaveThatMustWriteItSaysSo) {
    const std::string att = dir.File("lamp/lamp.att"), ski = dir.File("lamp/lamp.ski");
    const std::string attributes = ReadFileBytes(att);
    ASSERT_TRUE(fs::remove(att));
    for (const std::string& folder : {att, ski}) {
        SCOPED_TRACE(folder);
        ASSERT_TRUE(fs::create_directory(folder));
        Figure* figure = LoadFigure(Path("lamp/lamp.fig"));
        ASSERT_NE(figure, nullptr);
        EXPECT_TRUE(seam.boxes.empty());
        // Every segment has its default material.
        ForEachFigureSegment(nullptr, figure, 0, nullptr, [](void*, Segment* s, short, void*) {
            EXPECT_NE(s->attributes, nullptr) << s->name;
        });
        const std::set<std::string> files = FilesUnder(dir.Path());
        std::map<std::string, std::string> bytes;
        for (const std::string& f : files) bytes[f] = ReadFileBytes(dir.File(f));
        if (folder == ski) {
            // Nothing to keep: a skin file would only be removed, and a folder is none.
            figure->figureFlags |= kFigureSkinChanged;
            EXPECT_EQ(WriteFigureFile(figure), 1);
            EXPECT_TRUE(seam.boxes.empty());
            // A skin to keep: the file must be written.
            figure->rootSegment->skins = new SkinRecord{nullptr, 1, 2, nullptr};
            figure->figureFlags |= kFigureSkinChanged;
        } else {
            figure->figureFlags |= kFigureAttributesChanged;
        }
        figure->figureFlags |= kFigureChanged;
        EXPECT_EQ(WriteFigureFile(figure), 0);
        ASSERT_EQ(seam.boxes.size(), 1u);
        const String named = folder == att ? Path("lamp/lamp.att") : Path("lamp/lamp.ski");
        EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13542, named.Text()).Text());
        seam.boxes.clear();
        EXPECT_EQ(FilesUnder(dir.Path()), files);
        for (const std::string& f : files) EXPECT_EQ(ReadFileBytes(dir.File(f)), bytes[f]) << f;
        DestroyFigure(figure);
        fs::remove_all(folder);
    }
    ASSERT_TRUE(WriteFileBytes(att, attributes));
}

// Each kind of document another program holds open sharing nothing (an editor that locks what
// it opened): opened as the program opens it, it is refused with the message every reader
// gives, naming the file (13482), never taken for a document without it (an empty action, a
// figure without attributes or skins, a segment without its groups, decals or colours, an
// empty project list); once the other program lets it go, a save over it asks first, and No
// leaves it as it is.
TEST_F(LampSample, EveryKindOfDocumentHeldByAnotherProgramIsRefusedNamingItWesternAndJapanese) {
    {
        HeldFile probe(dir.File("lamp.cho"));
        if (!probe.Held()) GTEST_SKIP() << "no program holds a file from the others here";
    }
    // On a Japanese system the sample stands in a folder of a Japanese name, whose characters'
    // second bytes are "\" and letters.
    Japanese932Scope japanese;
    const std::string in = japanese.Active() ? KX_SOFA KX_YAMA "/" : "";
    for (const std::string& f : LampSampleFiles()) {
        if (in.empty()) break;
        ASSERT_TRUE(CreateDirectoryPath(String(dir.File(in + f).c_str())));
        ASSERT_TRUE(WriteFileBytes(dir.File(in + f), ReadFileBytes(dir.File(f))));
    }
    const auto Path = [&](const std::string& name) { return String(dir.File(in + name).c_str()); };
    // Companions the sample has none of, made here: skins, an older action's skeletal and
    // morph files, the base's groups, colours and decals, and a project list.
    const std::pair<const char*, const char*> made[] = {
        {"lamp/lamp.ski", "SKIN 2 0 1 0 0 0\n0\narm.seg\n1\n1 2\n"},
        {"lamp/skeletal/hop.ske", "ACTI 6 0 1 0 0 0\n0\n30\n0 0 0 0 0 0 0 0 0\n12\n"},
        {"lamp/morph/hop.mor", "MORP 6 0 1 0 0 0\n0\n30\n0 0 0 0 0 0 0 0 0\n"},
        {"lamp/base.grp", "GROU 1 0 1 0 0 0\n0\n0\n"},
        {"lamp/base.col", "COLO 4 0 1 0 0 0\n0\n0\n"},
        {"lamp/base.sur", "SURF 5 0 1 0 0 0\n0\n0\n"},
        {"PROJECTS.QPX", "Lamp:\tC:\\lamp\n\n"},
    };
    for (const auto& [file, text] : made) {
        ASSERT_TRUE(CreateDirectoryPath(Path(file)));
        ASSERT_TRUE(WriteFileBytes(Path(file).Text(), text));
    }
    const auto openFigure = [&](const char* action) {
        Figure* figure = LoadFigure(Path("lamp/lamp.fig"));
        if (figure && action) {
            Action a;
            a.path = Path(action);
            EXPECT_FALSE(LoadActionsForFigures(figure, &a));
            ClearFigureActionState(figure);
            FreeActionLinkList();
        }
        if (figure) DestroyFigure(figure);
        return figure != nullptr;
    };
    const auto openSegment = [&] {
        Segment s;
        s.name = Path("lamp/base.seg").Text();
        return LoadSegmentModel(&s) == 1;
    };
    const struct Kind {
        const char* file;
        std::function<bool()> open;  // true when the document opened
        bool opens;                  // whether it opens without the file (its action does)
    } kinds[] = {
        {"lamp/base.seg", openSegment, false},
        {"lamp/base.grp", openSegment, false},
        {"lamp/base.col", openSegment, false},
        {"lamp/base.sur", openSegment, false},
        {"lamp/lamp.fig", [&] { return openFigure(nullptr); }, false},
        {"lamp/lamp.att", [&] { return openFigure(nullptr); }, false},
        {"lamp/lamp.ski", [&] { return openFigure(nullptr); }, false},
        {"lamp/action/hop.act", [&] { return openFigure("lamp/action/hop.act"); }, true},
        {"lamp/skeletal/hop.ske", [&] { return openFigure("lamp/skeletal/hop.ske"); }, true},
        {"lamp/morph/hop.mor", [&] { return openFigure("lamp/morph/hop.mor"); }, true},
        {"lamp.cho",
         [&] {
             Choreography c;
             const bool opened = OpenChoreography(Path("lamp.cho"), &c) == 1;
             FreeChoreographyObjects(&c);
             return opened;
         },
         false},
        {"PROJECTS.QPX",
         [&] {
             ClearLogicalDrives();
             LoadLogicalDrivesFrom(Path("PROJECTS.QPX"));
             return GetLogicalDriveList() != nullptr;
         },
         false},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.file);
        const std::string file = Path(k.file).Text();
        const std::string bytes = ReadFileBytes(file);
        ASSERT_FALSE(bytes.empty());
        seam.boxes.clear();
        {
            HeldFile held(file);
            ASSERT_TRUE(held.Held());
            EXPECT_EQ(k.open(), k.opens);
        }
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13482, Path(k.file).Text()).Text());
        seam.boxes.clear();
        seam.boxAnswers = {0};
        EXPECT_EQ(ApproveReplacing(Path(k.file)), 0);
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].text.rfind(ResString(13478).Text(), 0), 0u) << seam.boxes[0].text;
        seam.boxAnswers.clear();
        seam.boxes.clear();
        EXPECT_EQ(ReadFileBytes(file), bytes);
    }
    ClearLogicalDrives();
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
