// A document of every kind the program saves over, opened from its files, edited, and its
// file written by another program before the user saves: the save asks, naming the file;
// No leaves the other program's file (and the files saved together with it) as they are
// and the document unsaved; Yes writes the document; the next save, over the program's own
// file, asks nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "character/figure.h"
#include "character/figure_file.h"
#include "character/pose.h"
#include "choreography/choreography.h"
#include "choreography/choreography_file.h"
#include "editors/motion_files.h"
#include "editors/muscle_keys.h"
#include "editors/spine.h"
#include "foundation/util/file_stamps.h"
#include "materials/attribute.h"
#include "materials/material_file.h"
#include "materials/material_list.h"
#include "materials/parameters.h"
#include "materials/procedural_attributes.h"
#include "materials/segment/material_rows.h"
#include "model/channel/channel_set.h"
#include "model/patch/color_map.h"
#include "model/segment/group_file.h"
#include "model/segment/segment.h"
#include "model/segment/segment_commands.h"
#include "skeletal/action.h"
#include "skeletal/action_file.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kSource = KX_SOURCE_DIR;
constexpr int kYesNo = 3, kYes = 1, kNo = 0;

// Copies a fixture (a file or a folder) of the source tree into dir under `as`.
void Copy(const std::string& fixture, const TempDir& dir, const std::string& as) {
    ASSERT_EQ(CopyInto(kSource + "/" + fixture, dir, as), "");
}

// A document as the user has it open: read from its files by the program's reader, edited,
// saved by its Save.
class OpenDocument {
public:
    virtual ~OpenDocument() = default;
    // Puts the document's files into dir (as a session before this one saved them) and
    // reads the document from them.
    virtual void Open(const TempDir& dir) = 0;
    // An edit: the document changes and counts as unsaved.
    virtual void Edit() = 0;
    // The document's Save; true when it reports success.
    virtual bool Save() = 0;
    virtual bool Unsaved() const = 0;
};

// ---- Scene

class SceneDocument : public OpenDocument {
public:
    ~SceneDocument() override { FreeChoreographyObjects(&scene_); }
    void Open(const TempDir& dir) override {
        const String path(dir.File("scene.cho").c_str());
        Choreography made;
        ASSERT_EQ(CreateDefaultChoreographyObjects(&made), 1);
        made.length = 48;
        ASSERT_EQ(SaveChoreography(&made, path), 1);
        FreeChoreographyObjects(&made);
        ForgetFileStamps();
        ASSERT_EQ(OpenChoreography(path, &scene_), 1);
    }
    void Edit() override {
        scene_.length = static_cast<short>(scene_.length + 12);
        scene_.changed = true;
    }
    // As Save Choreography does: the scene counts as saved once its file is.
    bool Save() override {
        const bool saved = SaveChoreography(&scene_, scene_.filePath) == 1;
        if (saved) scene_.changed = false;
        return saved;
    }
    bool Unsaved() const override { return scene_.changed; }

private:
    Choreography scene_;
};

// ---- Figure, segment and its groups

// The tests' figure (a body with an arm) and the muscle and spine files its walk names.
void CopyHero(const TempDir& dir) {
    Copy("character/tests/data/figures/walker6.fig", dir, "Hero/Hero.fig");
    Copy("character/tests/data/figures/parts", dir, "Hero/parts");
    Copy("skeletal/fuzz/seeds/walk.act", dir, "Hero/Action/walk.act");
    Copy("editors/fuzz/seeds/walk.mus", dir, "Hero/parts/muscle/walk.mus");
    Copy("editors/fuzz/seeds/walk.spi", dir, "Hero/parts/spine/walk.spi");
}

class FigureDocument : public OpenDocument {
public:
    ~FigureDocument() override { DestroyFigure(figure_); }
    void Open(const TempDir& dir) override {
        CopyHero(dir);
        figure_ = LoadFigure(String(dir.File("Hero/Hero.fig").c_str()));
        ASSERT_NE(figure_, nullptr);
    }
    void Edit() override {
        figure_->rootSegment->offset.x += 1;
        figure_->figureFlags |= kFigureChanged;
    }
    bool Save() override { return SaveFigure(figure_) == 1; }
    bool Unsaved() const override { return IsFigureModified(figure_); }

private:
    Figure* figure_ = nullptr;
};

class SegmentDocument : public OpenDocument {
public:
    explicit SegmentDocument(bool withGroups) : withGroups_(withGroups) {}
    void Open(const TempDir& dir) override {
        Copy("character/tests/data/figures/parts/body.seg", dir, "body.seg");
        segment_.name = dir.File("body.seg");
        if (withGroups_) {
            // Saved with its groups by an earlier session.
            Segment earlier;
            earlier.name = segment_.name;
            ASSERT_EQ(LoadSegmentModel(&earlier), 1);
            AddGroup(&earlier, "eyes");
            ASSERT_EQ(WriteGroupFile(&earlier), 1);
            ForgetFileStamps();
        }
        ASSERT_EQ(LoadSegmentModel(&segment_), 1);
        ASSERT_EQ(segment_.groups != nullptr, withGroups_);
    }
    void Edit() override {
        (*segment_.ModelSplines())->first->vectors[0] += 0.5f;
        segment_.flags |= SEG_MODEL_CHANGED;
        if (withGroups_) {
            AddGroup(&segment_, ("mouth" + std::to_string(++edits_)).c_str());
            segment_.flags |= SEG_GROUPS_CHANGED;
        }
    }
    bool Save() override { return SaveSegment(&segment_) == 1; }
    bool Unsaved() const override { return (segment_.flags & (SEG_MODEL_CHANGED | SEG_GROUPS_CHANGED)) != 0; }

private:
    static void AddGroup(Segment* segment, const char* name) {
        const float value[3] = {1, 2, 3};
        ASSERT_EQ(NewGroupRecord({(*segment->ModelSplines())->first}, name, &segment->groups, value), 1);
    }
    bool withGroups_;
    int edits_ = 0;
    Segment segment_;
};

// ---- Action, with its muscle and spine files

class ActionDocument : public OpenDocument {
public:
    ~ActionDocument() override {
        if (figure_) ClearFigureActionState(figure_);
        ForgetAllSegmentMotion();
        DestroyFigure(figure_);
        SetMotionFileHooks(nullptr);
        FreeMuscleDefinitions();
        FreeSpineDefinitions();
        FreeActionLinkList();
    }
    void Open(const TempDir& dir) override {
        CopyHero(dir);
        InstallMotionFileHooks();
        figure_ = LoadFigure(String(dir.File("Hero/Hero.fig").c_str()));
        ASSERT_NE(figure_, nullptr);
        UpdateSegmentBounds(figure_->rootSegment);  // the models, which spines bind to
        action_.path = dir.File("Hero/Action/walk.act").c_str();
        ASSERT_TRUE(LoadActionsForFigures(figure_, &action_));
        body_ = figure_->rootSegment;
        ASSERT_NE(SkeletalChannelsOf(body_), nullptr) << "the walk keys the body";
    }
    // A key set in the Skeletal window.
    void Edit() override {
        ASSERT_EQ(SetChannelKey(SkeletalChannelsOf(body_), 0, float(3 + ++edits_), 2.5f), 1);
        body_->flags |= 0x04;
    }
    bool Save() override { return SaveActionIfChanged(figure_, &action_) == 1; }
    bool Unsaved() const override { return ActionIsUnsaved(figure_, &action_); }

private:
    Figure* figure_ = nullptr;
    Segment* body_ = nullptr;
    Action action_;
    int edits_ = 0;
};

// ---- Material

class MaterialDocument : public OpenDocument {
public:
    ~MaterialDocument() override { delete material_; }
    void Open(const TempDir& dir) override {
        const String path(dir.File("skin.mat").c_str());
        Attribute* made = CreateAttribute(kAttrBasic);
        made->name = path;
        ASSERT_TRUE(SetParameterKey(made->parameters, 0, 1.0f, 128));
        made->flags |= kAttrModified;
        ASSERT_EQ(WriteMaterialFile(made), 1);
        delete made;
        ForgetFileStamps();
        material_ = ReadMaterialRef(path);
        ASSERT_NE(material_, nullptr);
    }
    void Edit() override {
        ASSERT_TRUE(SetParameterKey(material_->parameters, 1, 1.0f, float(64 + ++edits_)));
        material_->flags |= kAttrModified;
    }
    bool Save() override { return WriteMaterialFile(material_) == 1; }
    bool Unsaved() const override { return (material_->flags & kAttrModified) != 0; }

private:
    Attribute* material_ = nullptr;
    int edits_ = 0;
};

struct Kind {
    const char* name;
    std::function<std::unique_ptr<OpenDocument>()> make;
    // The file the other program writes, and the files saved together with it (which a
    // No must leave as they are too), relative to the test's folder.
    std::string changed;
    std::vector<std::string> together;
};

const Kind kKinds[] = {
    {"scene", [] { return std::make_unique<SceneDocument>(); }, "scene.cho", {}},
    {"figure", [] { return std::make_unique<FigureDocument>(); }, "Hero/Hero.fig", {}},
    {"segment", [] { return std::make_unique<SegmentDocument>(false); }, "body.seg", {}},
    // The model and its groups are saved as one: No to either leaves both.
    {"segment groups", [] { return std::make_unique<SegmentDocument>(true); }, "body.grp", {"body.seg"}},
    {"segment model with groups", [] { return std::make_unique<SegmentDocument>(true); }, "body.seg", {"body.grp"}},
    {"action", [] { return std::make_unique<ActionDocument>(); }, "Hero/Action/walk.act",
     {"Hero/parts/muscle/walk.mus", "Hero/parts/spine/walk.spi"}},
    {"muscle file", [] { return std::make_unique<ActionDocument>(); }, "Hero/parts/muscle/walk.mus",
     {"Hero/Action/walk.act", "Hero/parts/spine/walk.spi"}},
    {"spine file", [] { return std::make_unique<ActionDocument>(); }, "Hero/parts/spine/walk.spi",
     {"Hero/Action/walk.act", "Hero/parts/muscle/walk.mus"}},
    {"material", [] { return std::make_unique<MaterialDocument>(); }, "skin.mat", {}},
};

// After a save answered No: the one box shown was the question about the changed file, and
// the file is as the other program wrote it. False (a failure added) when not one box came.
bool AskedOnceKeepingTheirs(const RecordingSeam& seam, const std::string& changed, const std::string& theirs) {
    if (seam.boxes.size() != 1u) {
        ADD_FAILURE() << seam.boxes.size() << " boxes"
                      << (seam.boxes.empty() ? "" : ", the last " + seam.boxes.back().text);
        return false;
    }
    EXPECT_EQ(seam.boxes[0].kind, kYesNo);
    EXPECT_NE(seam.boxes[0].text.find("was changed by another program"), std::string::npos) << seam.boxes[0].text;
    EXPECT_NE(seam.boxes[0].text.find(fs::path(changed).filename().string() + "]"), std::string::npos)
        << seam.boxes[0].text;
    EXPECT_EQ(ReadFileBytes(changed), theirs) << "the other program's file was written over";
    return true;
}

// The figure's body segment open in a Sculpture window; with its colours (saved by an
// earlier session) when asked.
class FigureSegmentDocument : public OpenDocument {
public:
    explicit FigureSegmentDocument(bool colours) : colours_(colours) {}
    void Open(const TempDir& dir) override {
        CopyHero(dir);
        segment_.name = dir.File("Hero/parts/body.seg");
        if (colours_) {
            Segment earlier;
            earlier.name = segment_.name;
            ASSERT_EQ(LoadSegmentModel(&earlier), 1);
            earlier.colorMap = new ColorMapNode;
            earlier.colorMap->name = "skin";
            earlier.colorMap->rgb[0] = 0.5f;
            ASSERT_EQ(WritePatchColors(&earlier), 1);
            ForgetFileStamps();
        }
        ASSERT_EQ(LoadSegmentModel(&segment_), 1);
        ASSERT_EQ(segment_.colorMap != nullptr, colours_);
    }
    void Edit() override {
        (*segment_.ModelSplines())->first->vectors[0] += 0.5f;
        segment_.flags |= SEG_MODEL_CHANGED;
        if (colours_) {
            segment_.colorMap->rgb[1] += 0.125f;
            segment_.flags |= SEG_COLOR_MAP_CHANGED;
        }
    }
    bool Save() override { return SaveSegment(&segment_) == 1; }
    bool Unsaved() const override { return (segment_.flags & (SEG_MODEL_CHANGED | SEG_COLOR_MAP_CHANGED)) != 0; }

private:
    bool colours_;
    Segment segment_;
};

struct FigureDeleter {
    void operator()(Figure* f) const { DestroyFigure(f); }
};

// A document open with unsaved edits; another program writes its file; then a second
// document of the program reads the same file: a figure posed with the segment, the Material
// window listing the segment's colours, a second window on the segment, the scene's own copy
// of the figure. The second reading is its own: the first document's save still asks, No
// keeps the other program's file, Yes writes.
TEST(ChangedOnDisk, ASecondDocumentReadingTheFileLeavesTheFirstItsQuestion) {
    const struct Reader {
        const char* what;
        std::function<std::unique_ptr<OpenDocument>()> first;
        std::string changed;
        std::function<void(const TempDir&)> second;
    } readers[] = {
        {"a figure posed with the segment", [] { return std::make_unique<FigureSegmentDocument>(false); },
         "Hero/parts/body.seg",
         [](const TempDir& dir) {
             std::unique_ptr<Figure, FigureDeleter> figure(LoadFigure(String(dir.File("Hero/Hero.fig").c_str())));
             ASSERT_TRUE(figure);
             UpdateSegmentBounds(figure->rootSegment);
             ASSERT_NE(figure->rootSegment->record, nullptr) << "the body's model was not read";
         }},
        {"the Material window's rows of the segment", [] { return std::make_unique<FigureSegmentDocument>(true); },
         "Hero/parts/body.col",
         [](const TempDir& dir) {
             Segment listed;  // a figure's segment whose model is not read
             listed.name = dir.File("Hero/parts/body.seg");
             BuildMaterialRows(&listed);
         }},
        {"a second window on the segment", [] { return std::make_unique<FigureSegmentDocument>(false); },
         "Hero/parts/body.seg",
         [](const TempDir& dir) {
             Segment other;
             other.name = dir.File("Hero/parts/body.seg");
             ASSERT_EQ(LoadSegmentModel(&other), 1);
         }},
        {"the scene's copy of the figure", [] { return std::make_unique<FigureDocument>(); }, "Hero/Hero.fig",
         [](const TempDir& dir) {
             std::unique_ptr<Figure, FigureDeleter> copy(LoadFigure(String(dir.File("Hero/Hero.fig").c_str())));
             ASSERT_TRUE(copy);
         }},
    };
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.what);
        RecordingSeam seam;
        TempDir dir;
        ForgetFileStamps();
        std::unique_ptr<OpenDocument> document = r.first();
        document->Open(dir);
        if (::testing::Test::HasFatalFailure()) return;
        document->Edit();
        const std::string changed = dir.File(r.changed);
        const std::string theirs = ReadFileBytes(changed) + "another program's line\n";
        ASSERT_TRUE(WriteFileBytes(changed, theirs));
        r.second(dir);
        if (::testing::Test::HasFatalFailure()) return;
        seam.boxes.clear();  // whatever the second reading said of the other program's line

        seam.boxAnswers = {kNo};
        EXPECT_FALSE(document->Save());
        if (!AskedOnceKeepingTheirs(seam, changed, theirs)) continue;
        EXPECT_TRUE(document->Unsaved());

        seam.boxes.clear();
        seam.boxAnswers = {kYes};
        EXPECT_TRUE(document->Save());
        EXPECT_EQ(seam.boxes.size(), 1u);
        EXPECT_NE(ReadFileBytes(changed), theirs);
        EXPECT_FALSE(document->Unsaved());
    }
}

TEST(ChangedOnDisk, EveryDocumentAsksBeforeReplacingAFileAnotherProgramWrote) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        RecordingSeam seam;
        TempDir dir;
        ForgetFileStamps();
        std::unique_ptr<OpenDocument> document = kind.make();
        document->Open(dir);
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
        const std::string changed = dir.File(kind.changed);
        const std::string magic = ReadFileBytes(changed).substr(0, 4);
        ASSERT_EQ(magic.size(), 4u);

        // Another program writes the file while the document is open, and the user edits.
        const std::string theirs = ReadFileBytes(changed) + "another program's line\n";
        ASSERT_TRUE(WriteFileBytes(changed, theirs));
        std::vector<std::string> together;
        for (const std::string& f : kind.together) together.push_back(ReadFileBytes(dir.File(f)));
        document->Edit();

        // No: nothing of the save is written, the document still unsaved, no failure shown.
        seam.boxAnswers = {kNo};
        EXPECT_FALSE(document->Save());
        if (!AskedOnceKeepingTheirs(seam, changed, theirs)) continue;
        for (std::size_t i = 0; i < together.size(); ++i)
            EXPECT_EQ(ReadFileBytes(dir.File(kind.together[i])), together[i]) << kind.together[i];
        EXPECT_TRUE(document->Unsaved());

        // Yes: the document is written over the other program's file.
        seam.boxes.clear();
        seam.boxAnswers = {kYes};
        EXPECT_TRUE(document->Save());
        EXPECT_EQ(seam.boxes.size(), 1u);
        const std::string saved = ReadFileBytes(changed);
        EXPECT_NE(saved, theirs);
        EXPECT_EQ(saved.substr(0, 4), magic);
        EXPECT_FALSE(document->Unsaved());

        // The program's own file is replaced again without a question.
        seam.boxes.clear();
        document->Edit();
        EXPECT_TRUE(document->Save());
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
        EXPECT_EQ(ReadFileBytes(changed).substr(0, 4), magic);
        EXPECT_FALSE(document->Unsaved());
    }
}

}  // namespace
