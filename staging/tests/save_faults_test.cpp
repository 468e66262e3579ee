// A user's bad day at saving, for every writer of the program: the write fails part way (a
// full disk: a file-size limit with SIGXFSZ ignored), the folder is read-only (the file
// itself writable), a directory stands at the file's name, an empty one does. Each save
// reports its failure, the older file (or the directory) is left exactly as it was, and no
// file of the save's own is left behind. And the user's files at every name a save may try
// for its unfinished file stay as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "character/attribute_file.h"
#include "character/figure.h"
#include "character/figure_file.h"
#include "character/tests/figure_fixtures.h"
#include "choreography/choreography.h"
#include "choreography/choreography_file.h"
#include "editors/motion_files.h"
#include "editors/muscle_keys.h"
#include "editors/spine.h"
#include "editors/tests/motion_fixtures.h"
#include "foundation/util/file_io.h"
#include "imaging/image.h"
#include "imaging/targa.h"
#include "materials/attribute.h"
#include "materials/material_file.h"
#include "materials/parameters.h"
#include "materials/procedural_attributes.h"
#include "model/io/skin_file.h"
#include "model/patch/tests/model_builder.h"
#include "model/segment/group_file.h"
#include "model/segment/segment_file.h"
#include "render/frame_driver.h"
#include "render/tests/render_fixtures.h"
#include "skeletal/action_file.h"
#include "testing/recording_seam.h"
#include "testing/save_fault.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// One document of one writer: made and saved once (the older file), then changed so that
// its next save writes other bytes, and saved again under a fault.
class Document {
public:
    virtual ~Document() = default;
    // Makes the document in dir and saves it; the file the next save replaces.
    virtual std::string Make(const TempDir& dir) = 0;
    // Changes the document and saves it: true when the save reports success.
    virtual bool ChangeAndSave() = 0;
    // A folder of the program's scratch files, which a save may empty ("" for none).
    virtual std::string Scratch() const { return ""; }
};

// A 3 x 3 lattice saved as a segment file; the change moves a point.
class SegmentDocument : public Document {
public:
    std::string Make(const TempDir& dir) override {
        ModelBuilder b;
        ModelBuilder::Lattice(b, 3);
        segment_.name = dir.File("head.seg");
        segment_.SetModelRecord(NewEmptyModelRecord());
        *segment_.ModelSplines() = b.Release();
        EXPECT_TRUE(CopyModelToWorking(&segment_));
        EXPECT_EQ(Save(), 1);
        return segment_.name;
    }
    bool ChangeAndSave() override {
        (*segment_.ModelSplines())->first->vectors[0] += 0.5f;
        return Save() == 1;
    }

protected:
    virtual int Save() { return WriteModelFile(&segment_, segment_.name, *segment_.ModelSplines()); }
    Segment segment_;
};

// The lattice's groups; the change adds one.
class GroupDocument : public SegmentDocument {
public:
    std::string Make(const TempDir& dir) override {
        SegmentDocument::Make(dir);
        AddGroup("eyes");
        EXPECT_EQ(Save(), 1);
        return GroupFileName(segment_.name);
    }
    bool ChangeAndSave() override {
        AddGroup("mouth");
        return Save() == 1;
    }

private:
    void AddGroup(const char* name) {
        const float value[3] = {1, 2, 3};
        EXPECT_EQ(NewGroupRecord({(*segment_.ModelSplines())->first}, name, &segment_.groups, value), 1);
    }
    int Save() override { return WriteGroupFile(&segment_); }
};

// A figure of one segment, with its attribute and skin companions.
class FigureDocument : public Document {
public:
    enum Part { kFigureFile, kAttributes, kSkin };
    explicit FigureDocument(Part part) : part_(part) {}
    ~FigureDocument() override { DestroyFigure(figure_); }
    std::string Make(const TempDir& dir) override {
        dir_ = &dir;
        figure_ = new Figure(MakeSegment(dir.File("parts/body.seg")), String(dir.File("walker.fig").c_str()));
        figure_->rootSegment->skins = new SkinRecord{nullptr, 1, 2, nullptr};
        EXPECT_TRUE(Save());
        switch (part_) {
            case kFigureFile: return figure_->path.Text();
            case kAttributes: return AttributeFileName(figure_).Text();
            default: return SkinFileName(SkinFigure{figure_->path, figure_->rootSegment, 0}).Text();
        }
    }
    bool ChangeAndSave() override {
        figure_->rootSegment->offset[0] += 1;
        AppendChildSegment(figure_->rootSegment, MakeSegment(dir_->File("parts/arm.seg")));
        figure_->rootSegment->skins->second = 3;
        return Save();
    }

private:
    bool Save() {
        if (part_ == kFigureFile) {
            figure_->figureFlags = kFigureChanged;
            return WriteFigureFile(figure_) == 1;
        }
        if (part_ == kAttributes) {
            figure_->figureFlags = kFigureAttributesChanged;
            return WriteAttributeFile(figure_) == 1;
        }
        SkinFigure skin{figure_->path, figure_->rootSegment, kFigureSkinChanged};
        return WriteSkinFile(&skin) == 1;
    }
    Part part_;
    const TempDir* dir_ = nullptr;
    Figure* figure_ = nullptr;
};

// An 8 x 6 picture saved as Targa; the change makes it wider.
class TargaDocument : public Document {
public:
    std::string Make(const TempDir& dir) override {
        path_ = dir.File("picture.tga");
        EXPECT_TRUE(Save(8));
        return path_;
    }
    bool ChangeAndSave() override { return Save(9); }

private:
    bool Save(int width) {
        std::unique_ptr<Image> image(CreateImage(width, 6, 3, nullptr));
        if (!image) return false;
        const bool ok = SaveImageAsTga(*image, path_, false) == 1;
        FreeImageContents(*image);
        return ok;
    }
    std::string path_;
};

// An action with muscle and spine keys: its action, muscle and spine files are saved
// together, and a save that fails keeps all three.
class ActionDocument : public Document {
public:
    enum Part { kActionFile, kMuscleFile, kSpineFile };
    explicit ActionDocument(Part part) : part_(part) {}
    ~ActionDocument() override {
        ForgetAllSegmentMotion();
        arm_.reset();
        SetMotionFileHooks(nullptr);
        FreeMuscleDefinitions();
        FreeSpineDefinitions();
        FreeActionLinkList();
    }
    std::string Make(const TempDir& dir) override {
        InstallMotionFileHooks();
        action_ = MakeAction(dir);
        base_ = (dir.Path() + "Action/walk").c_str();
        arm_ = std::make_unique<MotionSegment>(dir.File("arm.seg"));
        SegmentMotion* m = SegmentMotionOf(&arm_->segment, true);
        EXPECT_EQ(SetTranslateKey(m, 1, arm_->Base(2), 4, 11, 0, action_.get()), 1);
        EXPECT_EQ(MakeSpine(m, *arm_->segment.ModelSplines(), 1), 1);
        EXPECT_EQ(SetSpineKey(4, m->spinePoints->next, 10, 200, m, action_.get()), 1);
        EXPECT_TRUE(Save());
        return dir.File(part_ == kActionFile ? "Action/walk.act" : part_ == kMuscleFile ? "muscle/walk.mus"
                                                                                          : "spine/walk.spi");
    }
    bool ChangeAndSave() override {
        SegmentMotion* m = SegmentMotionOf(&arm_->segment, true);
        action_->length = static_cast<short>(action_->length + 10);
        EXPECT_EQ(SetTranslateKey(m, 1, arm_->Base(2), 6, 15, 0, action_.get()), 1);
        EXPECT_EQ(SetSpineKey(4, m->spinePoints->next, 14, 120, m, action_.get()), 1);
        return Save();
    }

private:
    bool Save() { return WriteActionFile(base_, &arm_->segment, action_.get()) == 1; }
    Part part_;
    MotionRegistries registries_;
    std::unique_ptr<Action> action_;
    std::unique_ptr<MotionSegment> arm_;
    String base_;
};

// A material of one node; the change keys another channel.
class MaterialDocument : public Document {
public:
    ~MaterialDocument() override { delete material_; }
    std::string Make(const TempDir& dir) override {
        material_ = CreateAttribute(kAttrBasic);
        material_->name = dir.File("skin.mat").c_str();
        EXPECT_TRUE(SetParameterKey(material_->parameters, 0, 1.0f, 128));
        EXPECT_TRUE(Save());
        return material_->name.Text();
    }
    bool ChangeAndSave() override {
        EXPECT_TRUE(SetParameterKey(material_->parameters, 1, 1.0f, 64));
        return Save();
    }

private:
    bool Save() {
        material_->flags |= kAttrModified;
        return WriteMaterialFile(material_) == 1;
    }
    Attribute* material_ = nullptr;
};

// The disk is full while the save under test runs (its writes fail as on a full disk).
bool g_diskFull = false;

// The default scene; the change makes it longer. Its save reports a failure by a message.
class ChoreographyDocument : public Document {
public:
    ~ChoreographyDocument() override { FreeChoreographyObjects(&scene_); }
    std::string Make(const TempDir& dir) override {
        path_ = dir.File("scene.cho").c_str();
        EXPECT_EQ(CreateDefaultChoreographyObjects(&scene_), 1);
        scene_.length = 48;
        EXPECT_TRUE(Save());
        return path_.Text();
    }
    bool ChangeAndSave() override {
        scene_.length = 60;
        return Save();
    }

private:
    bool Save() {
        RecordingSeam seam;
        const bool ok = SaveChoreography(&scene_, path_) == 1;
        if (ok || !g_diskFull) {
            EXPECT_EQ(seam.BoxIds(), ok ? std::vector<int>{} : std::vector<int>{193});
        } else {
            // A full disk is said once, as a full disk, naming the scene.
            EXPECT_EQ(seam.boxes.size(), 1u);
            const std::string said = seam.boxes.empty() ? std::string() : seam.boxes[0].text;
            EXPECT_NE(said.find("the disk is full"), std::string::npos) << said;
            EXPECT_NE(said.find("scene.cho"), std::string::npos) << said;
        }
        return ok;
    }
    Choreography scene_;
    String path_;
};

// A numbered frame ray traced from a small lit scene; the change gives the frame another
// background colour (the picture's key colour).
class RenderFrameDocument : public Document {
public:
    std::string Make(const TempDir& dir) override {
        EXPECT_EQ(lit_.Build(), 0);
        lit_.rc.renderFlags = 0;
        request_.tempDirectory = dir.File("temp");
        request_.outputName = dir.File("out") + "/walk0000.tga";
        request_.x0 = -4, request_.x1 = 3, request_.y0 = -3, request_.y1 = 2;
        request_.frame = 12;
        EXPECT_TRUE(Save());
        scratch_ = dir.File("temp");
        return NumberedFrameFiles(request_.outputName, 12).picture;
    }
    bool ChangeAndSave() override {
        request_.background = Vec3(0.5f, 0.25f, 0.75f);
        return Save();
    }
    std::string Scratch() const override { return scratch_; }

private:
    bool Save() { return RenderFrameRayTraced(&lit_.rc, request_, lit_.camera, nullptr) == 0; }
    LitFloorAndBall lit_;
    FrameRequest request_;
    std::string scratch_;
};

struct WriterCase {
    const char* name;
    std::function<std::unique_ptr<Document>()> make;
};

const WriterCase kWriters[] = {
    {"Segment", [] { return std::make_unique<SegmentDocument>(); }},
    {"Group", [] { return std::make_unique<GroupDocument>(); }},
    {"Figure", [] { return std::make_unique<FigureDocument>(FigureDocument::kFigureFile); }},
    {"Attribute", [] { return std::make_unique<FigureDocument>(FigureDocument::kAttributes); }},
    {"Skin", [] { return std::make_unique<FigureDocument>(FigureDocument::kSkin); }},
    {"Targa", [] { return std::make_unique<TargaDocument>(); }},
    {"Action", [] { return std::make_unique<ActionDocument>(ActionDocument::kActionFile); }},
    {"Muscle", [] { return std::make_unique<ActionDocument>(ActionDocument::kMuscleFile); }},
    {"Spine", [] { return std::make_unique<ActionDocument>(ActionDocument::kSpineFile); }},
    {"Material", [] { return std::make_unique<MaterialDocument>(); }},
    {"Choreography", [] { return std::make_unique<ChoreographyDocument>(); }},
    {"RenderFrame", [] { return std::make_unique<RenderFrameDocument>(); }},
};

void PrintTo(const WriterCase& writer, std::ostream* out) { *out << writer.name; }

enum Fault { kWriteFailsPartWay, kReadOnlyFolder, kDirectoryAtTheName, kEmptyDirectoryAtTheName };

const char* FaultName(Fault fault) {
    switch (fault) {
        case kWriteFailsPartWay: return "WriteFailsPartWay";
        case kReadOnlyFolder: return "ReadOnlyFolder";
        case kDirectoryAtTheName: return "DirectoryAtTheName";
        default: return "EmptyDirectoryAtTheName";
    }
}

// Every file and folder under root but the scratch folder, by path.
std::set<std::string> Tree(const std::string& root, const std::string& scratch) {
    std::set<std::string> names;
    std::error_code ec;
    const fs::path skip = scratch.empty() ? fs::path() : fs::path(scratch).lexically_normal();
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!skip.empty() && it->path().lexically_normal() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        names.insert(it->path().lexically_normal().string());
    }
    return names;
}

#ifndef _WIN32
// The folder is read-only while it lasts. The superuser writes anywhere, so a test run as
// root works as "nobody" meanwhile; every other folder of the test is opened to it first.
class ReadOnlyFolder {
public:
    ReadOnlyFolder(const std::string& root, const std::string& folder) : folder_(folder) {
        std::error_code ec;
        ::chmod(root.c_str(), 0777);
        for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
             it.increment(ec))
            ::chmod(it->path().c_str(), it->is_directory() ? 0777 : 0666);
        ::chmod(folder.c_str(), 0555);
        if (::geteuid() == 0) asNobody_ = ::seteuid(65534) == 0;
    }
    ~ReadOnlyFolder() {
        if (asNobody_) (void)::seteuid(0);
        ::chmod(folder_.c_str(), 0755);
    }
    // Whether a new file can be made in the folder now (the fault is in force when not).
    bool Writable() const { return ::faccessat(AT_FDCWD, folder_.c_str(), W_OK, AT_EACCESS) == 0; }

private:
    std::string folder_;
    bool asNobody_ = false;
};
#endif

using FaultCase = std::tuple<WriterCase, Fault>;

class SaveFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SaveFaults, TheFailureIsReportedTheOlderFileKeptAndNothingLeftBehind) {
    const WriterCase& writer = std::get<0>(GetParam());
    const Fault fault = std::get<1>(GetParam());
#ifdef _WIN32
    if (fault == kWriteFailsPartWay || fault == kReadOnlyFolder)
        GTEST_SKIP() << "a file-size limit and folder permissions are the native run's";
#endif
    RecordingSeam seam;
    TempDir dir;
    std::unique_ptr<Document> document = writer.make();
    const std::string target = document->Make(dir);
    ASSERT_FALSE(::testing::Test::HasFailure()) << "the first save";
    const std::string older = ReadFileBytes(target);
    ASSERT_FALSE(older.empty()) << target;
    const std::string folder = fs::path(target).parent_path().string();
    std::error_code ec;
    if (fault == kDirectoryAtTheName || fault == kEmptyDirectoryAtTheName) {
        ASSERT_TRUE(fs::remove(target, ec));
        ASSERT_TRUE(fs::create_directory(target, ec));
        if (fault == kDirectoryAtTheName) {
            ASSERT_TRUE(WriteFileBytes((fs::path(target) / "keep.txt").string(), "mine"));
        }
    }
    const std::set<std::string> before = Tree(dir.Path(), document->Scratch());
    bool saved = true;
    switch (fault) {
#ifndef _WIN32
        case kWriteFailsPartWay: {
            FailingSave limit(target, 16);  // a full disk
            g_diskFull = true;
            saved = document->ChangeAndSave();
            g_diskFull = false;
            break;
        }
        case kReadOnlyFolder: {
            ReadOnlyFolder readOnly(dir.Path(), folder);
            ASSERT_FALSE(readOnly.Writable()) << "the folder could not be made read-only";
            ASSERT_EQ(::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS), 0) << "the file stays writable";
            saved = document->ChangeAndSave();
            break;
        }
#endif
        default:
            saved = document->ChangeAndSave();
    }
    EXPECT_FALSE(saved) << "the save did not report its failure";
    if (fault == kDirectoryAtTheName || fault == kEmptyDirectoryAtTheName) {
        EXPECT_TRUE(fs::is_directory(target, ec)) << "the directory went";
        if (fault == kDirectoryAtTheName)
            EXPECT_EQ(ReadFileBytes((fs::path(target) / "keep.txt").string()), "mine");
        else
            EXPECT_TRUE(fs::is_empty(target, ec));
    } else {
        EXPECT_EQ(ReadFileBytes(target), older) << "the older file changed";
    }
    EXPECT_EQ(Tree(dir.Path(), document->Scratch()), before) << "files came or went";
}

INSTANTIATE_TEST_SUITE_P(
    Writers, SaveFaults,
    ::testing::Combine(::testing::ValuesIn(kWriters),
                       ::testing::Values(kWriteFailsPartWay, kReadOnlyFolder, kDirectoryAtTheName,
                                         kEmptyDirectoryAtTheName)),
    [](const ::testing::TestParamInfo<FaultCase>& i) {
        return std::string(std::get<0>(i.param).name) + "_" + FaultName(std::get<1>(i.param));
    });

// With no fault each writer replaces its file, and leaves nothing else beside it.
TEST(SaveFaults, WithoutAFaultEveryWriterReplacesItsFile) {
    for (const WriterCase& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        RecordingSeam seam;
        TempDir dir;
        std::unique_ptr<Document> document = writer.make();
        const std::string target = document->Make(dir);
        const std::string older = ReadFileBytes(target);
        const std::set<std::string> before = Tree(dir.Path(), document->Scratch());
        EXPECT_TRUE(document->ChangeAndSave());
        EXPECT_NE(ReadFileBytes(target), older);
        EXPECT_EQ(Tree(dir.Path(), document->Scratch()), before);
    }
}

// An action save whose files were written but one could not take its place (the system
// refused its move): one message names that file and why, and every file of the action is
// as it was. When putting back a file that had already moved is refused too, the message
// names where its older file is kept, and it stays there through the next save.
TEST(SaveFaults, AnActionSaveRefusedAtAMoveSaysWhichFileAndWhy) {
    // The files move as the action writes them: its muscle file, its spine file, its own.
    const struct Case {
        const char* what;
        int refusedMove;
        const char* refused;
        const char* notBack;  // the file whose putting back is refused, or none
    } cases[] = {
        {"the muscle file's move", 1, "muscle/walk.mus", nullptr},
        {"the action file's move", 3, "Action/walk.act", nullptr},
        {"the action file's move, the spine file not put back", 3, "Action/walk.act", "spine/walk.spi"},
    };
    const char* const files[] = {"Action/walk.act", "muscle/walk.mus", "spine/walk.spi"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSeam seam;
        TempDir dir;
        ActionDocument document(ActionDocument::kActionFile);
        document.Make(dir);
        ASSERT_FALSE(::testing::Test::HasFailure()) << "the first save";
        std::map<std::string, std::string> older;
        for (const char* f : files) older[f] = ReadFileBytes(dir.File(f));
        std::set<std::string> before = Tree(dir.Path(), "");
        RefuseMoveIntoPlace(c.refusedMove);
        RefusePutBack(c.notBack ? 1 : 0);
        EXPECT_FALSE(document.ChangeAndSave());
        RefuseMoveIntoPlace(0);
        RefusePutBack(0);
        ASSERT_EQ(seam.boxes.size(), 1u);
        // Names as the host spells them, one kind of slash (the action names its muscle and
        // spine files with backslashes).
        auto spelt = [&](const std::string& f) {
            std::string name = ResolvedFileName(String(dir.File(f).c_str())).Text();
            for (char& ch : name)
                if (ch == '\\') ch = '/';
            return name;
        };
        std::string text = seam.boxes[0].text;
        for (char& ch : text)
            if (ch == '\\') ch = '/';
        const std::string head = "The action was not saved as [ " + spelt("Action/walk.act") + " ].\n\n[ " +
                                 spelt(c.refused) + " ] could not be replaced: ";
        ASSERT_EQ(text.rfind(head, 0), 0u) << text;
        const std::size_t why = text.find("\n\n", head.size());
        ASSERT_NE(why, std::string::npos) << text;
        EXPECT_GT(why, head.size()) << "no reason given: " << text;
        if (!c.notBack) {
            EXPECT_EQ(text.substr(why), "\n\nEvery file at that name is as it was.");
            for (const char* f : files) EXPECT_EQ(ReadFileBytes(dir.File(f)), older[f]) << f;
            EXPECT_EQ(Tree(dir.Path(), ""), before) << "files came or went";
            continue;
        }
        const std::string kept = dir.File(std::string(c.notBack) + ".older");
        EXPECT_EQ(text.substr(why), "\n\n[ " + spelt(c.notBack) +
                                        " ] could not be put back: it holds the new file. The older file is kept as [ " +
                                        spelt(std::string(c.notBack) + ".older") + " ].");
        EXPECT_EQ(ReadFileBytes(kept), older[c.notBack]);
        before.insert(fs::path(kept).lexically_normal().string());
        EXPECT_EQ(Tree(dir.Path(), ""), before) << "files came or went";
        for (const char* f : files) {
            if (std::string(f) == c.notBack) continue;
            EXPECT_EQ(ReadFileBytes(dir.File(f)), older[f]) << f;
        }
        // The next save goes through and leaves the kept copy where the message said.
        seam.boxes.clear();
        EXPECT_TRUE(document.ChangeAndSave());
        EXPECT_TRUE(seam.boxes.empty());
        EXPECT_EQ(ReadFileBytes(kept), older[c.notBack]);
    }
}

// Every writer makes its unfinished file under a name nothing has: the user's files beside
// each file it writes, at "<file>.new" (the name older versions wrote over), at the names
// older versions set the older file aside under, and at the next names this process's
// saves take, stay byte for byte while the save goes through.
TEST(SaveFaults, FilesOfTheUsersAtEveryNameAWriterMayTryStay) {
    for (const WriterCase& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        RecordingSeam seam;
        TempDir dir;
        std::unique_ptr<Document> document = writer.make();
        const std::string target = document->Make(dir);
        const std::set<std::string> written = Tree(dir.Path(), document->Scratch());
        // The names this process's next saves take: "<file>.~<id>-<mark>-<n>.new" for the
        // numbers after the one a save takes now.
        std::string probe;
        {
            ReplacingFile file;
            ASSERT_TRUE(file.Open(String(dir.File("probe").c_str())));
            probe = fs::path(file.Unfinished().Text()).filename().string().substr(std::strlen("probe"));
        }
        const std::size_t dash = probe.rfind('-');
        const unsigned next = static_cast<unsigned>(std::stoul(probe.substr(dash + 1))) + 1;
        std::map<std::string, std::string> mine;
        for (const std::string& path : written) {
            std::error_code ec;
            if (!fs::is_regular_file(path, ec)) continue;
            for (const char* suffix : {".new", ".old", ".old2", ".tmp"}) mine[path + suffix] = "user's " + path + suffix;
            for (unsigned n = next; n < next + 40; ++n)
                mine[path + probe.substr(0, dash + 1) + std::to_string(n) + ".new"] = "user's " + std::to_string(n);
        }
        for (const auto& m : mine) ASSERT_TRUE(WriteFileBytes(m.first, m.second));
        const std::string older = ReadFileBytes(target);
        EXPECT_TRUE(document->ChangeAndSave());
        EXPECT_NE(ReadFileBytes(target), older);
        for (const auto& m : mine) {
            EXPECT_EQ(ReadFileBytes(m.first), m.second) << m.first;
        }
        std::set<std::string> expected = written;
        for (const auto& m : mine) expected.insert(fs::path(m.first).lexically_normal().string());
        std::set<std::string> now = Tree(dir.Path(), document->Scratch());
        // A save may add a file of its own kind (the figure's second segment): nothing else.
        for (const std::string& path : now) {
            if (!expected.count(path)) {
                EXPECT_EQ(path.find(".~"), std::string::npos) << "left behind: " << path;
            }
        }
    }
}

}  // namespace
