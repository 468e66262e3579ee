// Every reader of the program with each of the tests' fixtures, loaded again and again with
// the n-th pool request failing and with every request from the n-th on, for every n the
// load needs (a seeded sample where it needs many): a load that fails says "Low Memory" (a
// segment its own message) and leaves nothing visible, the older document untouched; a load
// that reports success saves the document the load without failures saves; the pools come
// back to where they were; the base folder of stored paths stays (testing/memory_sweep.h).
// The frames and previews of the stage scene, on one thread and on eight, are made with each
// of their large-block requests failing in turn: each is the frame made without failures or
// answers out of memory, no exception leaves it, and nothing it made stays. The long
// operations that show the busy cursor end it whichever of their requests is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "character/figure.h"
#include "character/figure_file.h"
#include "character/pose.h"
#include "choreography/choreography.h"
#include "choreography/choreography_file.h"
#include "choreography/dynamics.h"
#include "choreography/scene_posing.h"
#include "editors/motion_files.h"
#include "editors/motion_records.h"
#include "editors/muscle_file.h"
#include "editors/muscle_frame.h"
#include "editors/muscle_keys.h"
#include "editors/spine.h"
#include "editors/spine_file.h"
#include "editors/spine_frame.h"
#include "foundation/util/file_utils.h"
#include "foundation/util/logical_drives.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/stored_path.h"
#include "foundation/util/load_scope.h"
#include "imaging/image_cache.h"
#include "imaging/targa.h"
#include "materials/attribute.h"
#include "materials/material_file.h"
#include "materials/material_list.h"
#include "model/io/dxf_export.h"
#include "model/io/model_import.h"
#include "model/patch/decal.h"
#include "model/segment/segment.h"
#include "model/segment/segment_commands.h"
#include "model/segment/segment_file.h"
#include "render/frame_driver.h"
#include "render/preview/preview_session.h"
#include "render/preview/ray_preview.h"
#include "render/render_scene.h"
#include "skeletal/action.h"
#include "skeletal/action_file.h"
#include "skeletal/capture.h"
#include "skeletal/capture_map.h"
#include "skeletal/skeletal_frame.h"
#include "staging/blobby_advance.h"
#include "staging/dynamics_scene.h"
#include "staging/posed_preview.h"
#include "staging/posed_scene.h"
#include "testing/memory_sweep.h"
#include "testing/pool_refusals.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kSource = KX_SOURCE_DIR;

// Copies a fixture (a file or a folder) of the source tree into dir under `as`.
void Copy(const std::string& fixture, const TempDir& dir, const std::string& as) {
    ASSERT_EQ(CopyInto(kSource + "/" + fixture, dir, as), "");
}

// The lists of loaded things the program keeps, as text.
std::string ProgramLists() {
    std::string text = "models " + std::to_string(CountModelRecords()) + "\nmaterials:";
    for (MaterialListNode* m = GetMaterialList(); m; m = m->next)
        text += std::string(" ") + (m->attribute ? m->attribute->name.Text() : "-") + "/" + std::to_string(m->useCount);
    text += "\nimages:";
    for (Image* i = FirstCachedImage(); i; i = i->next) text += " " + i->fileName;
    text += "\nactions:";
    for (ActionLink* a = GetActionLinkList(); a; a = a->next) text += std::string(" ") + a->path.Text();
    text += "\nprojects:";
    for (LogicalDrive* d = GetLogicalDriveList(); d; d = d->next)
        text += std::string(" ") + d->name.Text() + "=" + d->directory.Text();
    return text + "\n";
}

// What every load lets go of when it closes: the lists the program fills as it reads.
void ClearProgramLists() {
    ForgetAllSegmentMotion();
    FreeMuscleDefinitions();
    FreeSpineDefinitions();
    FreeActionLinkList();
    ClearMaterialList();
    FreeAllImages();
    ClearModelRecords();
}

// The bytes of the files one after the other, each behind its name ("-" for a missing one).
std::string FilesBytes(const TempDir& dir, const std::vector<std::string>& names) {
    std::string bytes;
    for (const std::string& name : names) {
        const std::string path = dir.File(name);
        bytes += "== " + name + "\n" + (fs::exists(path) ? ReadFileBytes(path) : std::string("-")) + "\n";
    }
    return bytes;
}

// ---- Segments ---------------------------------------------------------------------------------

// The Sculpture window's open: the segment file and its companions into a new segment.
class SegmentLoad : public memory_sweep::Load {
public:
    // fixture: a segment file; companions: fixtures copied beside it under its name.
    SegmentLoad(const std::string& fixture, const std::vector<std::string>& companions) {
        Copy(fixture, dir_, "in.seg");
        for (const std::string& c : companions) Copy(c, dir_, "in" + c.substr(c.rfind('.')));
    }
    bool Read() override {
        segment_ = std::make_unique<Segment>();
        segment_->name = dir_.File("in.seg");
        return LoadSegmentModel(segment_.get()) == 1;
    }
    std::string Saved() override {
        segment_->name = dir_.File("out/saved.seg");
        segment_->flags |= SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED | SEG_GROUPS_CHANGED;
        EXPECT_EQ(SaveSegment(segment_.get()), 1);
        return FilesBytes(dir_, {"out/saved.seg", "out/saved.col", "out/saved.sur", "out/saved.grp"});
    }
    std::string Visible() override { return ProgramLists(); }
    void Close() override {
        segment_.reset();
        ClearProgramLists();
    }

private:
    TempDir dir_;
    std::unique_ptr<Segment> segment_;
};

// The Import command: a model file appended to (a segment file) or put in place of (a mesh)
// the open segment's model, which is the older document.
class ImportLoad : public memory_sweep::Load {
public:
    explicit ImportLoad(const std::string& fixture)
        : path_(dir_.File("in" + fixture.substr(fixture.rfind('.'))).c_str()) {
        Copy("modelling/tests/data/two_splines.seg", dir_, "older.seg");
        Copy(fixture, dir_, path_.FileName().Text());
        Open();
    }
    bool Read() override { return ImportIntoSegment(segment_.get(), path_) == 1; }
    std::string Saved() override { return Save("out/saved.seg"); }
    std::string Visible() override { return ProgramLists() + Save("out/older.seg"); }
    void Close() override {
        segment_.reset();
        ClearProgramLists();
        Open();
    }

private:
    void Open() {
        segment_ = std::make_unique<Segment>();
        segment_->name = dir_.File("older.seg");
        ASSERT_EQ(LoadSegmentModel(segment_.get()), 1);
    }
    std::string Save(const std::string& name) {
        const std::string was = segment_->name;
        segment_->name = dir_.File(name);
        EXPECT_EQ(WriteModelFile(segment_.get(), segment_->name, *segment_->ModelSplines()), 1);
        segment_->name = was;
        return FilesBytes(dir_, {name});
    }
    TempDir dir_;
    String path_;
    std::unique_ptr<Segment> segment_;
};

// ---- Figures and materials ----------------------------------------------------------------------

// The Character window's open: the figure with its attribute, skin and segment files and the
// figures attached to it.
class FigureLoad : public memory_sweep::Load {
public:
    // folder: a fixture folder copied whole; figure: the figure file in it.
    FigureLoad(const std::string& folder, const std::string& figure) : path_(dir_.File("in/" + figure).c_str()) {
        Copy(folder, dir_, "in");
    }
    bool Read() override {
        loaded_ = LoadFigure(path_);
        return loaded_ != nullptr;
    }
    std::string Saved() override {
        loaded_->path = dir_.File("out/saved.fig").c_str();
        loaded_->figureFlags |= kFigureChanged | kFigureAttributesChanged | kFigureSkinsChanged;
        EXPECT_EQ(WriteFigureFile(loaded_), 1);
        return FilesBytes(dir_, {"out/saved.fig", "out/saved.att", "out/saved.ski"});
    }
    std::string Visible() override { return ProgramLists(); }
    void Close() override {
        DestroyFigure(loaded_);
        loaded_ = nullptr;
        ClearProgramLists();
    }

private:
    TempDir dir_;
    String path_;
    Figure* loaded_ = nullptr;
};

// A material as a segment or a patch names it.
class MaterialLoad : public memory_sweep::Load {
public:
    explicit MaterialLoad(const std::string& fixture) : path_(dir_.File("in.mat").c_str()) {
        Copy(fixture, dir_, "in.mat");
    }
    bool Read() override {
        root_ = ReadMaterialRef(path_);
        return root_ != nullptr;
    }
    std::string Saved() override {
        root_->name = dir_.File("out/saved.mat").c_str();
        root_->flags |= kAttrModified;
        EXPECT_EQ(WriteMaterialFile(root_), 1);
        return FilesBytes(dir_, {"out/saved.mat"});
    }
    std::string Visible() override { return ProgramLists(); }
    void Close() override {
        DestroyMaterial(root_);
        root_ = nullptr;
        ClearProgramLists();
    }

private:
    TempDir dir_;
    String path_;
    Attribute* root_ = nullptr;
};

// ---- Choreographies ------------------------------------------------------------------------------

// The Direction window's open: the scene file read into a scene of its own that replaces the
// open one (the older document, a default scene), or imported into it.
class ChoreographyLoad : public memory_sweep::Load {
public:
    ChoreographyLoad(const std::string& folder, const std::string& file, bool import)
        : path_(dir_.File("in/" + file).c_str()), import_(import) {
        Copy(folder, dir_, "in");
        Older();
    }
    ~ChoreographyLoad() override { FreeChoreographyObjects(&scene_); }
    bool Read() override {
        return (import_ ? ImportChoreography(&scene_, path_) : OpenChoreography(path_, &scene_)) == 1;
    }
    std::string Saved() override { return Save("saved.cho"); }
    std::string Visible() override { return ProgramLists() + Save("shown.cho"); }
    void Close() override {
        FreeChoreographyObjects(&scene_);
        ClearProgramLists();
        Older();
    }

private:
    void Older() {
        scene_ = Choreography();
        ASSERT_EQ(CreateDefaultChoreographyObjects(&scene_), 1);
        scene_.filePath = dir_.File("older.cho").c_str();
    }
    std::string Save(const std::string& name) {
        const String was = scene_.filePath;
        EXPECT_EQ(SaveChoreography(&scene_, String(dir_.File(name).c_str())), 1);
        scene_.filePath = was;
        return FilesBytes(dir_, {name});
    }
    TempDir dir_;
    String path_;
    bool import_;
    Choreography scene_;
};

// ---- Actions, muscles and spines -------------------------------------------------------------------

// The tests' figure (a body with an arm) as the action loads see it: copied with the muscle
// and spine files its walk names for the arm, and read once (the older document).
class HeroFigure {
public:
    HeroFigure() {
        const std::string figures = "character/tests/data/figures/";
        Copy(figures + "walker6.fig", dir_, "Hero/Hero.fig");
        Copy(figures + "parts", dir_, "Hero/parts");
        Copy("editors/fuzz/seeds/walk.mus", dir_, "Hero/parts/muscle/walk.mus");
        Copy("editors/fuzz/seeds/walk.spi", dir_, "Hero/parts/spine/walk.spi");
        InstallMotionFileHooks();
        Open();
    }
    ~HeroFigure() {
        Close();
        SetMotionFileHooks(nullptr);
    }
    void Open() {
        figure_ = LoadFigure(String(dir_.File("Hero/Hero.fig").c_str()));
        ASSERT_NE(figure_, nullptr);
        UpdateSegmentBounds(figure_->rootSegment);  // the models, which spines bind to
    }
    void Close() {
        if (figure_) ClearFigureActionState(figure_);
        ForgetAllSegmentMotion();
        DestroyFigure(figure_);
        figure_ = nullptr;
        ClearProgramLists();
    }
    Figure* figure() const { return figure_; }
    const TempDir& dir() const { return dir_; }
    // The action's files as its Save writes them from the figure: the action, muscle and spine files.
    std::string SaveAction(Action* action, const std::string& name) {
        std::error_code ec;
        for (const char* f : {"Hero/Action/%.act", "Hero/parts/muscle/%.mus", "Hero/parts/spine/%.spi"}) {
            std::string file = f;
            file.replace(file.find('%'), 1, name);
            fs::remove(dir_.File(file), ec);
        }
        const String was = action->path;
        action->path = dir_.File("Hero/Action/" + name + ".act").c_str();
        EXPECT_EQ(WriteActionFile(action->path.WithoutExtension(), figure_->rootSegment, action), 1);
        action->path = was;
        return FilesBytes(dir_, {"Hero/Action/" + name + ".act", "Hero/parts/muscle/" + name + ".mus",
                                 "Hero/parts/spine/" + name + ".spi"});
    }

private:
    TempDir dir_;
    Figure* figure_ = nullptr;
};

// The Skeletal window's Open Action: an action file (or an old skeletal or morph file) read
// for the figure, with the muscle and spine files it names.
class ActionLoad : public memory_sweep::Load {
public:
    explicit ActionLoad(const std::string& fixture)
        : file_(std::string("Hero/Action/in") + fixture.substr(fixture.rfind('.'))) {
        Copy(fixture, hero_.dir(), file_);
        path_ = hero_.dir().File(file_).c_str();
        action_.path = path_;
    }
    bool Read() override { return LoadActionsForFigures(hero_.figure(), &action_); }
    std::string Saved() override { return hero_.SaveAction(&action_, "saved"); }
    std::string Visible() override {
        return ProgramLists() + hero_.SaveAction(&action_, "shown") + "length " + std::to_string(action_.length);
    }
    void Close() override {
        hero_.Close();
        action_ = Action();
        action_.path = path_;
        hero_.Open();
    }

private:
    HeroFigure hero_;
    std::string file_;
    String path_;
    Action action_;
};

// The Skeletal window's Open Frame: a skeletal frame keyed into the action the figure plays
// (the older document: the action as loaded from its file).
class SkeletalFrameLoad : public memory_sweep::Load {
public:
    explicit SkeletalFrameLoad(const std::string& fixture) : path_(hero_.dir().File("Hero/Action/in.skf").c_str()) {
        Copy(fixture, hero_.dir(), "Hero/Action/in.skf");
        Copy("skeletal/fuzz/seeds/walk.act", hero_.dir(), "Hero/Action/walk.act");
        Older();
    }
    bool Read() override { return ReadSkeletalFrameFile(path_, hero_.figure()->rootSegment, 5.0f, &action_) == 1; }
    std::string Saved() override { return hero_.SaveAction(&action_, "saved"); }
    std::string Visible() override { return ProgramLists() + hero_.SaveAction(&action_, "shown"); }
    void Close() override {
        hero_.Close();
        hero_.Open();
        Older();
    }

private:
    void Older() {
        action_ = Action();
        action_.path = hero_.dir().File("Hero/Action/walk.act").c_str();
        ASSERT_TRUE(LoadActionsForFigures(hero_.figure(), &action_));
    }
    HeroFigure hero_;
    String path_;
    Action action_;
};

// A capture's map, read for the figure before a capture runs: which sensor drives which
// segment ("Hero.ca2" of Polhemus sensors, "Hero.ca3" of Acti ones).
class CaptureMapLoad : public memory_sweep::Load {
public:
    CaptureMapLoad(const std::string& map, const char* extension, int groupSize)
        : extension_(extension), groupSize_(groupSize) {
        EXPECT_TRUE(WriteFileBytes(hero_.dir().File(std::string("Hero/Hero") + extension), map));
        session_.figure = hero_.figure();
    }
    ~CaptureMapLoad() override { FreeCaptureMap(&sensors_.input.map); }
    bool Read() override { return OpenCaptureMap(&session_, extension_, &sensors_.input, groupSize_) == 1; }
    std::string Saved() override {
        std::string text;
        for (const CaptureMapEntry* e = sensors_.input.map; e; e = e->next)
            text += std::to_string(e->kind) + " " + std::to_string(e->sensor) + " " +
                    std::to_string(e->secondSensor) + " " + std::to_string(e->value) + " " +
                    std::to_string(e->scale) + " " + (e->segment ? e->segment->name : std::string("-")) + "\n";
        for (int i = 0; i < sensors_.input.sensorCount; ++i) text += std::to_string(sensors_.sensors[i].usage) + " ";
        return text + "\nscale " + std::to_string(session_.standardScale);
    }
    std::string Visible() override { return ProgramLists() + (sensors_.input.map ? "a map" : "no map"); }
    void Close() override {
        FreeCaptureMap(&sensors_.input.map);
        session_.standardScale = 1.0f;  // (the figure and what it holds stay)
    }

private:
    HeroFigure hero_;
    const char* extension_;
    int groupSize_;
    CaptureSession session_;
    TrackerSensors sensors_;
};

// The Muscle and Spine windows' file reads for the arm segment of a two-spline model: the
// keys go to the segment's motion record.
class MotionFileLoad : public memory_sweep::Load {
public:
    MotionFileLoad(const std::string& fixture, bool spine)
        : spine_(spine), path_(dir_.File(spine ? "Hero/Action/in.spi" : "Hero/Action/in.mus").c_str()) {
        Copy("modelling/tests/data/two_splines.seg", dir_, "Hero/arm.seg");
        Copy(fixture, dir_, path_.Text() + dir_.Path().size());
        action_.path = dir_.File("Hero/Action/walk.act").c_str();
        Open();
    }
    ~MotionFileLoad() override { Drop(); }
    bool Read() override {
        return (spine_ ? ReadSpineFile(path_, motion_, &action_) : ReadMuscleFile(path_, motion_, &action_)) == 1;
    }
    std::string Saved() override { return Save("out/saved"); }
    std::string Visible() override { return ProgramLists() + Save("out/shown"); }
    void Close() override {
        Drop();
        Open();
    }

private:
    void Open() {
        segment_ = std::make_unique<Segment>();
        segment_->name = dir_.File("Hero/arm.seg");
        ASSERT_EQ(LoadSegmentModel(segment_.get()), 1);
        motion_ = SegmentMotionOf(segment_.get(), true);
        ASSERT_NE(motion_, nullptr);
    }
    void Drop() {
        ForgetAllSegmentMotion();
        segment_.reset();
        motion_ = nullptr;
        ClearProgramLists();
    }
    std::string Save(const std::string& name) {
        const std::string file = name + (spine_ ? ".spi" : ".mus");
        const String path(dir_.File(file).c_str());
        if (spine_) {
            if (motion_->spinePoints) {
                EXPECT_EQ(WriteSpineFile(path, 1, motion_->spinePoints, 30, segment_->boundsMin, segment_->boundsMax),
                          1);
            }
        } else if (motion_->muscleLinks && motion_->muscleLinks->keys) {
            EXPECT_EQ(WriteMuscleFile(path, motion_->muscleLinks->keys->entries, 30, segment_->boundsMin,
                                      segment_->boundsMax),
                      1);
        }
        std::string bytes = FilesBytes(dir_, {file});
        std::error_code ec;
        fs::remove(dir_.File(file), ec);
        return bytes;
    }
    bool spine_;
    TempDir dir_;
    String path_;
    Action action_;
    std::unique_ptr<Segment> segment_;
    SegmentMotion* motion_ = nullptr;
};

// ---- Pictures and the project list ----------------------------------------------------------------

// A picture as a rotoscope, a decal or a map asks for it: through the image cache.
class PictureLoad : public memory_sweep::Load {
public:
    explicit PictureLoad(const std::string& fixture) : path_(dir_.File("in" + fixture.substr(fixture.rfind('.')))) {
        Copy(fixture, dir_, path_.substr(dir_.Path().size()));
    }
    bool Read() override {
        image_ = GetImage(path_, 0, 0);
        return image_ != nullptr;
    }
    // The picture as saved, after its developer block (which a saved picture does not hold).
    std::string Saved() override {
        std::string text = "values";
        for (uint32_t v : image_->developerValues) text += " " + std::to_string(v);
        for (const DeveloperItem& item : image_->developerItems) {
            text += "\nitem";
            for (float v : item.first) text += " " + std::to_string(v);
            for (float v : item.second) text += " " + std::to_string(v);
            for (uint32_t v : item.raw) text += " " + std::to_string(v);
        }
        EXPECT_EQ(SaveImageAsTga(*image_, dir_.File("saved.tga"), true), 1);
        return text + "\n" + FilesBytes(dir_, {"saved.tga"});
    }
    std::string Visible() override { return ProgramLists(); }
    void Close() override {
        image_ = nullptr;
        ClearProgramLists();
    }

private:
    TempDir dir_;
    std::string path_;
    Image* image_ = nullptr;
};

// The project list read again (the file dialog's Projects): the drives it names replace the
// list, which a failed read leaves as it was.
class ProjectListLoad : public memory_sweep::Load {
public:
    explicit ProjectListLoad(const std::string& fixture) : path_(dir_.File("PROJECTS.QPX").c_str()) {
        Copy(fixture, dir_, "PROJECTS.QPX");
        Older();
    }
    ~ProjectListLoad() override { ClearLogicalDrives(); }
    bool Read() override {
        LoadLogicalDrivesFrom(path_);
        return !LastLoadRanOutOfMemory();
    }
    std::string Saved() override { return ProgramLists() + GetProjectListPath().Text(); }
    std::string Visible() override { return ProgramLists() + GetProjectListPath().Text(); }
    void Close() override { Older(); }

private:
    void Older() {
        ClearLogicalDrives();
        SetProjectListPath(String(dir_.File("older.qpx").c_str()));
        ASSERT_NE(AddLogicalDrive(String("Older:"), String("C:\\older")), nullptr);
    }
    TempDir dir_;
    String path_;
};

// ---- The table ----------------------------------------------------------------------------------

struct ReaderCase {
    const char* name;
    std::function<std::unique_ptr<memory_sweep::Load>()> make;
    std::vector<int> messages = {3};
    // A read the system refuses memory fails with one of the messages. The picture cache
    // answers the system's refusal with its code alone (107), and whoever asked for the
    // picture tells it: a frame says once that it ran out.
    bool refusalSaysSo = true;
};

void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }

template <class T, class... Args>
std::function<std::unique_ptr<memory_sweep::Load>()> Make(Args... args) {
    return [=] { return std::make_unique<T>(args...); };
}

const std::string kSegs = "model/segment/tests/data/";
const std::string kMaps = "model/patch/tests/data/";
const std::string kIo = "model/io/tests/data/";

const ReaderCase kReaders[] = {
    {"SegmentVersion1", Make<SegmentLoad>(kSegs + "version1.seg", std::vector<std::string>{}), {811}},
    {"SegmentVersion3", Make<SegmentLoad>(kSegs + "version3.seg", std::vector<std::string>{}), {811}},
    {"SegmentVersion4Blocks", Make<SegmentLoad>(kSegs + "version4_blocks.seg", std::vector<std::string>{}), {811}},
    {"SegmentWithColours", Make<SegmentLoad>("modelling/tests/data/colour_square.seg",
                                              std::vector<std::string>{"modelling/tests/data/colour_square.col"}),
     {811}},
    {"SegmentWithDecals", Make<SegmentLoad>("model/segment/fuzz/seeds/patch.seg",
                                             std::vector<std::string>{kMaps + "decals_v4.sur", kMaps + "colors_v4.col"}),
     {811}},
    {"ImportSegment", Make<ImportLoad>("modelling/tests/data/quad.seg")},
    {"ImportObj", Make<ImportLoad>(kIo + "grid2x2.obj")},
    {"ImportDxf", Make<ImportLoad>(kIo + "faces_shared.dxf")},
    {"ImportQtm", Make<ImportLoad>(kIo + "two_blocks.qtm")},
    {"FigureWalker3", Make<FigureLoad>("character/tests/data/figures", "walker3.fig")},
    {"FigureWalker6", Make<FigureLoad>("character/tests/data/figures", "walker6.fig")},
    {"FigurePlates", Make<FigureLoad>("character/tests/data/figures", "plates.fig")},
    {"FigureParadeWalker", Make<FigureLoad>("choreography/tests/data/parade/walker", "walker.fig")},
    {"MaterialChecker", Make<MaterialLoad>("materials/tests/data/checker_v1.mat")},
    {"MaterialCheckerToGradient", Make<MaterialLoad>("materials/tests/data/checker_to_gradient.mat")},
    {"MaterialBlobby", Make<MaterialLoad>("materials/win32/tests/data/table_blobby.mat")},
    {"MaterialWave", Make<MaterialLoad>("materials/win32/tests/data/table_wave.mat")},
    {"ChoreographyParade", Make<ChoreographyLoad>("choreography/tests/data/parade", "parade.cho", false)},
    {"ChoreographyTween", Make<ChoreographyLoad>("choreography/tests/data/parade", "tween.cho", false)},
    {"ChoreographySpotbox", Make<ChoreographyLoad>("choreography/tests/data/spotbox", "spotbox.cho", false)},
    {"ChoreographyDirection", Make<ChoreographyLoad>("choreography/tests/data", "direction.cho", false)},
    {"ChoreographyImport", Make<ChoreographyLoad>("choreography/tests/data/parade", "parade.cho", true)},
    {"ActionWithMuscleAndSpine", Make<ActionLoad>("skeletal/fuzz/seeds/walk.act")},
    {"ActionOldSkeletal3", Make<ActionLoad>("skeletal/fuzz/seeds/v3.ske")},
    {"ActionOldSkeletal6", Make<ActionLoad>("skeletal/fuzz/seeds/v6.ske")},
    {"ActionMorph", Make<ActionLoad>("skeletal/fuzz/seeds/walk.mor")},
    {"SkeletalFrame", Make<SkeletalFrameLoad>("skeletal/fuzz/seeds/pose.skf")},
    {"CaptureMapPolhemus",
     Make<CaptureMapLoad>(std::string("/ the arm follows unit 1\ntransmitoffset 1 2.5\n"
                                      "quaternion 1-1 n y 15 parts\\arm.seg\nendposition 1-3 parts\\arm.seg\n"
                                      "rolldata2 1-3 1-4 5 parts\\arm.seg\n"),
                          ".ca2", kCaptureGroupSize)},
    {"CaptureMapActi",
     Make<CaptureMapLoad>(std::string("quaternion 1 n y 15 parts\\arm.seg\nendposition 3 parts\\body.seg\n"), ".ca3",
                          0)},
    {"MuscleWalk", Make<MotionFileLoad>("editors/fuzz/seeds/walk.mus", false)},
    {"MuscleOldZ", Make<MotionFileLoad>("editors/tests/data/old_z.mus", false)},
    {"SpineWalk", Make<MotionFileLoad>("editors/fuzz/seeds/walk.spi", true)},
    {"SpineTenChannels", Make<MotionFileLoad>("editors/tests/data/ten_channels.spi", true)},
    {"PictureTarga", Make<PictureLoad>("imaging/tests/data/tga_type10.tga"), {3}, false},
    {"PictureTargaDeveloperBlock", Make<PictureLoad>("imaging/tests/data/tga_developer.tga"), {3}, false},
    {"PicturePcx", Make<PictureLoad>("imaging/tests/data/pcx_8.pcx"), {3}, false},
    {"PictureIlbm", Make<PictureLoad>("imaging/tests/data/ilbm_cmap.iff"), {3}, false},
    {"PicturePict", Make<PictureLoad>("imaging/tests/data/pict_8.pict"), {3}, false},
    {"ProjectList", Make<ProjectListLoad>("foundation/util/tests/data/projects_by_hand.qpx")},
};

// Every n a load needs natively, where the sanitizers watch each load. Under Wine a load costs
// several times as much, so the Windows tests try a seeded sample of each load's requests (its
// first and last among them) unless KX_FULL_MEMORY_SWEEP=1 asks for every n there too.
int FailurePointsPerMode() {
    const char* full = std::getenv("KX_FULL_MEMORY_SWEEP");
    if (full && std::string(full) == "1") return 1 << 20;
#ifdef _WIN32
    return 40;
#else
    return memory_sweep::Options().mostPerMode;
#endif
}

// As the program runs: the renderer's scratch memory goes first when memory runs out.
template <class Case>
class WithRenderRelease : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { InstallRenderMemoryRelease(); }
    void TearDown() override { SetMemoryReleaseHook(nullptr); }
};

using MemoryFaults = WithRenderRelease<ReaderCase>;

// A sweep that found nothing, and met failures on the way; its summary and time printed.
void ExpectNoFindings(const char* name, const memory_sweep::Result& result,
                      std::chrono::steady_clock::time_point start) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(result.findings.empty()) << memory_sweep::Describe(result);
    EXPECT_GT(result.failedLoads, 0) << memory_sweep::Describe(result);
    std::printf("%s: %s in %.1f s\n", name, memory_sweep::Describe(result).c_str(), seconds);
}

TEST_P(MemoryFaults, EveryLoadFailsWholeOrLoadsWhole) {
    const ReaderCase& c = GetParam();
    SetBaseDirectory(String(fs::temp_directory_path().string().c_str()));
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<memory_sweep::Load> load = c.make();
    memory_sweep::Options options;
    options.outOfMemoryMessages = c.messages;
    options.mostPerMode = FailurePointsPerMode();
    const memory_sweep::Result result = memory_sweep::Sweep(*load, options);
    load.reset();
    SetBaseDirectory(String());
    ExpectNoFindings(c.name, result, start);
}

INSTANTIATE_TEST_SUITE_P(Readers, MemoryFaults, ::testing::ValuesIn(kReaders),
                         [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

// ---- A container's refusal answered as the system's ----------------------------------------

// The program's own new for this test program: the n-th request of the thread that armed it
// throws, as a container's request the system refuses (std::bad_alloc) or one past what the
// container holds (std::length_error, which the 32-bit program's vectors meet past 2 GB, the
// 64-bit program's never) throws. What it hands out is the C library's, as the deletes below
// give it back.
thread_local long t_newsToCount = 0;  // counts down while armed; the request reaching 0 throws
thread_local long t_newsCounted = 0;
thread_local bool t_newThrowsLengthError = false;
thread_local bool t_countingNews = false;
thread_local bool t_nothrowNewsToo = false;  // the nothrow requests are counted and refused too

void* CountedNew(std::size_t bytes) {
    if (t_countingNews) ++t_newsCounted;
    if (t_newsToCount > 0 && --t_newsToCount == 0) {
        if (t_newThrowsLengthError) throw std::length_error("vector::reserve");
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(bytes ? bytes : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t bytes) { return CountedNew(bytes); }
void* operator new[](std::size_t bytes) { return CountedNew(bytes); }
namespace {
// A nothrow request: refused as the system refuses it, with null, where the test asks.
void* CountedNothrowNew(std::size_t bytes) noexcept {
    if (!t_nothrowNewsToo) return std::malloc(bytes ? bytes : 1);
    try {
        return CountedNew(bytes);
    } catch (...) {
        return nullptr;
    }
}
}  // namespace

void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    return CountedNothrowNew(bytes);
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    return CountedNothrowNew(bytes);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// While it lives, this thread's requests through new are counted, and the n-th throws when
// n is given.
class NewRequests {
public:
    explicit NewRequests(long refused = 0, bool lengthError = false, bool nothrowToo = false) {
        t_newsCounted = 0;
        t_newsToCount = refused;
        t_newThrowsLengthError = lengthError;
        t_nothrowNewsToo = nothrowToo;
        t_countingNews = true;
    }
    ~NewRequests() {
        t_newsToCount = 0;
        t_nothrowNewsToo = false;
        t_countingNews = false;
    }
    long Counted() const { return t_newsCounted; }
    NewRequests(const NewRequests&) = delete;
    NewRequests& operator=(const NewRequests&) = delete;
};

// The text with the marks of the tests' own folders left out: each load has a folder of its
// own ("kx3d-test-<stamp>-<count>").
std::string WithoutFolderMarks(std::string text) {
    const std::string mark = "kx3d-test-";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + mark.size())) {
        std::size_t end = at + mark.size();
        while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
        text.erase(at + mark.size(), end - at - mark.size());
    }
    return text;
}

// Every reader, each with its fixtures, with its first, middle and last request through new
// refused by the system (std::bad_alloc) and then refused as past what a container holds
// (std::length_error): the two end alike, in what the read answers (or that the refusal left
// it for the window procedure's "Low Memory"), the messages shown and what stays visible, and
// a read that fails says so with its out-of-memory message.
// The picture cache and the scene's open caught std::bad_alloc alone: std::length_error left
// them, and the 32-bit program, which meets it where the 64-bit one meets neither, ended. The
// scene's open then said "Trouble Opening Choreography" of memory the system refused.
TEST(AllocationRefusals, EveryReaderAnswersLengthErrorAsItAnswersBadAlloc) {
    SetBaseDirectory(String(fs::temp_directory_path().string().c_str()));
    for (const ReaderCase& c : kReaders) {
        long requests = 0;
        {
            std::unique_ptr<memory_sweep::Load> load = c.make();
            RecordingSeam seam;
            {
                NewRequests count;
                ASSERT_TRUE(load->Read()) << c.name;
                requests = count.Counted();
            }
            load->Close();
        }
        ClearProgramLists();
        std::vector<long> points = {1, (requests + 1) / 2, requests};
        points.erase(std::unique(points.begin(), points.end()), points.end());
        for (long at : points) {
            if (at < 1 || at > requests) continue;
            std::string outcome[2];
            for (bool lengthError : {false, true}) {
                std::unique_ptr<memory_sweep::Load> load = c.make();
                // What the read shows is recorded in room kept beforehand: the recording is no
                // request of the read's (the program's status bar asks for no memory).
                RecordingSeam seam;
                seam.boxes.reserve(64);
                seam.prompts.reserve(64);
                seam.progress.reserve(1024);
                std::string read;
                {
                    NewRequests refused(at, lengthError);
                    try {
                        read = load->Read() ? "read" : "failed";
                    } catch (const std::bad_alloc&) {
                        read = "left as memory refused";
                    } catch (const std::length_error&) {
                        read = "left as memory refused";
                    }
                }
                std::string boxes;
                for (const auto& box : seam.boxes) boxes += " " + std::to_string(box.textId);
                // A read that fails says memory ran out, with the reader's own message for it.
                if (read == "failed" && c.refusalSaysSo) {
                    EXPECT_TRUE(!seam.boxes.empty() && std::count(c.messages.begin(), c.messages.end(),
                                                                  seam.boxes.back().textId))
                        << c.name << ", request " << at << " of " << requests
                        << (lengthError ? " (length error)" : " (bad_alloc)") << ": boxes" << boxes;
                }
                outcome[lengthError] = WithoutFolderMarks(read + "; boxes:" + boxes + "\n" + load->Visible());
                load->Close();
                load.reset();
                ClearProgramLists();
            }
            EXPECT_EQ(outcome[1], outcome[0]) << c.name << ", request " << at << " of " << requests;
        }
    }
    SetBaseDirectory(String());
}

// A scene opened while the system refuses one request through new, each in turn, the nothrow
// ones among them (the scene's records: its paths, lights, figures, script entries and keys):
// the open fails saying Low Memory alone, or the refusal leaves it for the window procedure's
// "Low Memory", and the open scene stays as it was; or the open reads the scene whole. A
// nothrow request refused failed the open as a damaged file, saying "Trouble Opening
// Choreography".
TEST(AllocationRefusals, ASceneOpenSaysLowMemoryWhicheverRequestTheSystemRefuses) {
    SetBaseDirectory(String(fs::temp_directory_path().string().c_str()));
    const ReaderCase scenes[] = {
        {"ChoreographyParade", Make<ChoreographyLoad>("choreography/tests/data/parade", "parade.cho", false)},
        {"ChoreographyDirection", Make<ChoreographyLoad>("choreography/tests/data", "direction.cho", false)},
        {"ChoreographySpotbox",
         Make<ChoreographyLoad>("choreography/tests/data/spotbox", "spotbox.cho", false)},
    };
    for (const ReaderCase& c : scenes) {
        long requests = 0;
        std::string whole;
        {
            std::unique_ptr<memory_sweep::Load> load = c.make();
            RecordingSeam seam;
            {
                NewRequests count(0, false, true);
                ASSERT_TRUE(load->Read()) << c.name;
                requests = count.Counted();
            }
            whole = WithoutFolderMarks(load->Saved());
            load->Close();
        }
        ClearProgramLists();
        int failed = 0;
        for (long at = 1; at <= requests; ++at) {
            SCOPED_TRACE(std::string(c.name) + ", request " + std::to_string(at) + " of " +
                         std::to_string(requests));
            std::unique_ptr<memory_sweep::Load> load = c.make();
            const std::string older = load->Visible();
            RecordingSeam seam;
            seam.boxes.reserve(64);
            seam.prompts.reserve(64);
            seam.progress.reserve(1024);
            std::string read;
            {
                NewRequests refused(at, false, true);
                try {
                    read = load->Read() ? "read" : "failed";
                } catch (const std::bad_alloc&) {
                    read = "left as memory refused";
                }
            }
            const std::vector<int> boxes = seam.BoxIds();
            if (read == "read") {
                EXPECT_EQ(WithoutFolderMarks(load->Saved()), whole);
                EXPECT_TRUE(boxes.empty()) << testing::PrintToString(boxes);
            } else {
                ++failed;
                EXPECT_EQ(boxes, read == "failed" ? std::vector<int>{3} : std::vector<int>{}) << read;
                EXPECT_EQ(load->Visible(), older) << read;
            }
            load->Close();
            load.reset();
            ClearProgramLists();
        }
        EXPECT_GT(failed, 0) << c.name;
        std::printf("%s: %ld requests through new, %d refusals failed the open\n", c.name, requests, failed);
    }
    SetBaseDirectory(String());
}

// ---- Frames and previews with large blocks refused ------------------------------------------

// The stage scene (a figure of patches with a material and a checker map, a sphere primitive,
// two lights) opened as the Direction window opens it, made at frame 2 on `threads` threads.
class StageFrame : public memory_sweep::Frame {
public:
    explicit StageFrame(int threads) {
        for (const char* f : {"stage.cho", "stage.fig", "stage.att", "dome.seg", "checker.tga"})
            Copy(std::string("render/tests/data/stage/") + f, dir_, f);
        opened_ = OpenChoreography(String(dir_.File("stage.cho").c_str()), &c_) == 1;
        c_.renderThreads = static_cast<std::int16_t>(threads);
        c_.outputWidth = 80;
        c_.outputHeight = 60;
        c_.outputFile = dir_.File("out") + "/stage.tga";
    }
    ~StageFrame() override {
        scene_.Clear();
        FreeChoreographyObjects(&c_);
        ClearProgramLists();
    }
    bool Opened() const { return opened_; }
    void Close() override {
        scene_.Clear();
        ResetRenderScene();
    }

protected:
    static constexpr float kFrame = 2;
    // The picture's pixels, row by row.
    static std::string CanvasBytes(const PreviewCanvas& canvas) {
        std::string bytes;
        for (int y = canvas.Top(); y <= canvas.Bottom(); ++y)
            for (int x = canvas.Left(); x <= canvas.Right(); ++x) {
                const std::uint32_t p = canvas.Pixel(x, y);
                bytes.append(reinterpret_cast<const char*>(&p), sizeof p);
            }
        return bytes;
    }
    TempDir dir_;
    Choreography c_;
    PosedScene scene_;
    bool opened_ = false;
};

// Render Frames' ray-traced frame, written as its numbered Targa file.
class RayTracedFrame : public StageFrame {
public:
    using StageFrame::StageFrame;
    int Make() override {
        return RenderChoreographyFrame(&scene_, &c_, kFrame, 2, kFrameNumbered, dir_.File("temp"), nullptr);
    }
    std::string Picture() override { return ReadFileBytes(NumberedFrameFiles(c_.outputFile, 2).picture); }
};

// Render Frames' Fast frame (the shaded preview of the z-buffer mode). Each frame asks for its
// picture afresh.
class ShadedFrame : public StageFrame {
public:
    using StageFrame::StageFrame;
    int Make() override { return DrawChoreographyFrameShaded(&scene_, &c_, kFrame, 120, 90, 4, 1, &session_); }
    std::string Picture() override { return CanvasBytes(session_.Canvas()); }
    void Close() override {
        session_.Release();
        StageFrame::Close();
    }

private:
    PreviewSession session_;
};

// Render Frames' wireframe frame.
class WireframeFrame : public StageFrame {
public:
    using StageFrame::StageFrame;
    int Make() override { return DrawChoreographyFrameWireframe(&scene_, &c_, kFrame, 120, 90, 0xFFFFFF, &canvas_); }
    std::string Picture() override { return CanvasBytes(canvas_); }
    void Close() override {
        canvas_.Release();
        StageFrame::Close();
    }

private:
    PreviewCanvas canvas_;
};

// The Direction window's photo preview: every shown segment handed to the ray preview where
// the pose puts it, traced through the camera lit by the scene's lights.
class RayPreviewFrame : public StageFrame {
public:
    explicit RayPreviewFrame(int threads) : StageFrame(threads), threads_(threads) {}
    int Make() override {
        rays_ = std::make_unique<RayPreviewScene>();
        rays_->SetThreads(threads_);
        SceneFrameRequest request;
        request.frame = kFrame;
        request.visit = [&](FigureNode*, Segment* s) {
            return (s->drawMode & kSegmentHidden) ? 0 : rays_->AddSegment(s, s->modelTransform);
        };
        LoadChoreographyFigures(&c_, false);
        if (ApplyActionsAtFrame(Transform(), c_.figures, true, &c_, request)) return rays_->Failure();
        if (int code = scene_.PoseAtFrame(&c_, kFrame)) return code;
        ResetRenderScene();
        RenderContext lights;
        scene_.FillContext(&c_, kFrame, &lights);
        const SceneView view = SceneCameraView(&c_, kFrame, 100, 75);
        return rays_->Trace(view.PreviewGeometry(), view.transform, lights, true, true, 0, &canvas_);
    }
    std::string Picture() override { return CanvasBytes(canvas_); }
    void Close() override {
        rays_.reset();
        canvas_.Release();
        StageFrame::Close();
    }

private:
    int threads_;
    std::unique_ptr<RayPreviewScene> rays_;
    PreviewCanvas canvas_;
};

struct FrameCase {
    const char* name;
    std::function<std::unique_ptr<StageFrame>()> make;
};

void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.name; }

template <class T>
std::function<std::unique_ptr<StageFrame>()> MakeFrame(int threads) {
    return [=] { return std::make_unique<T>(threads); };
}

const FrameCase kFrames[] = {
    {"RayTracedOneThread", MakeFrame<RayTracedFrame>(1)},
    {"RayTracedEightThreads", MakeFrame<RayTracedFrame>(8)},
    {"ShadedOneThread", MakeFrame<ShadedFrame>(1)},
    {"ShadedEightThreads", MakeFrame<ShadedFrame>(8)},
    {"Wireframe", MakeFrame<WireframeFrame>(1)},
    {"RayPreviewOneThread", MakeFrame<RayPreviewFrame>(1)},
    {"RayPreviewEightThreads", MakeFrame<RayPreviewFrame>(8)},
};

using LargeBlockFaults = WithRenderRelease<FrameCase>;

TEST_P(LargeBlockFaults, EveryFrameIsWholeOrSaysMemoryRanOut) {
    const FrameCase& c = GetParam();
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<StageFrame> frame = c.make();
    ASSERT_TRUE(frame->Opened());
    const memory_sweep::Result result = memory_sweep::SweepLargeBlocks(*frame);
    frame.reset();
    ExpectNoFindings(c.name, result, start);
}

INSTANTIATE_TEST_SUITE_P(Frames, LargeBlockFaults, ::testing::ValuesIn(kFrames),
                         [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

// ---- Pictures with large blocks refused -------------------------------------------------------

// A picture loaded through the image cache, as a decal or a map asks for it, whose developer
// items (their count the file's) are a large block the system may refuse: the load then fails
// whole with 107, nothing of it kept, and the next request reads it again.
class PictureLoadFrame : public memory_sweep::Frame {
public:
    explicit PictureLoadFrame(const std::string& fixture) : load_(fixture) {}
    int Make() override { return load_.Read() ? 0 : GetImageLoadStatus(); }
    std::string Picture() override { return load_.Saved(); }
    void Close() override { load_.Close(); }

private:
    PictureLoad load_;
};

TEST(PictureLargeBlockFaults, ATargaDeveloperBlockLoadsWholeOrFailsWhole) {
    const auto start = std::chrono::steady_clock::now();
    PictureLoadFrame picture("imaging/tests/data/tga_developer.tga");
    memory_sweep::FrameOptions options;
    options.outOfMemoryCodes = {kImageBadData};
    const memory_sweep::Result result = memory_sweep::SweepLargeBlocks(picture, options);
    EXPECT_EQ(result.requests, 1) << "the items are asked for at once";
    ExpectNoFindings("PictureTargaDeveloperBlock", result, start);
}

// ---- Busy spells ------------------------------------------------------------------------------

// A long operation refused memory part way (the n-th pool request failing while a recovery
// point is armed, so that the refusal leaves by an exception as one of the system does) ends
// its busy spell and takes down the progress text it showed, whichever request was refused:
// a spell left open keeps every later one's end from showing the arrow.
struct SpellCase {
    const char* what;
    std::function<void()> run;
};

TEST(BusySpells, EndWhicheverRequestIsRefused) {
    TempDir dir;
    HeroFigure hero;
    Copy("skeletal/fuzz/seeds/walk.act", hero.dir(), "Hero/Action/walk.act");
    for (const char* f : {"spray.cho", "spray.fig", "dome.seg"})
        Copy("render/tests/data/blobby/" + std::string(f), dir, f);
    Copy("materials/tests/data/checker_v1.mat", dir, "checker.mat");
    Copy("modelling/tests/data/quad.seg", dir, "quad.seg");
    RecordingSeam seam;
    seam.promptAnswers.assign(1000, "pose");  // the skeletal frame's name, each time it is asked

    Choreography scene;
    ASSERT_EQ(OpenChoreography(String(dir.File("spray.cho").c_str()), &scene), 1);
    DynamicsBlock* dynamics = CreateDynamics(scene.figures);
    ASSERT_NE(dynamics, nullptr);
    SetDynamicsMass(dynamics, 1000);
    AddFrameRange(dynamics, -1, scene.length);
    Attribute* material = ReadMaterialRef(String(dir.File("checker.mat").c_str()));
    ASSERT_NE(material, nullptr);
    Action action;
    action.path = hero.dir().File("Hero/Action/walk.act").c_str();
    ASSERT_TRUE(LoadActionsForFigures(hero.figure(), &action));
    // A segment with a decal glued to its patch: finding the patches binds the decal and
    // aligns the normals, both under the search's progress text.
    Segment quad;
    quad.name = dir.File("quad.seg");
    ASSERT_EQ(LoadSegmentModel(&quad), 1);
    ASSERT_EQ(FindSegmentPatches(&quad, 1), 1);
    ASSERT_GT(quad.patchCount, 0);
    quad.surfaceMap = new Decal;
    quad.surfaceMap->kind = 3;
    DecalPatchItem* glued = NewDecalPatchItem(quad.surfaceMap);
    ASSERT_NE(glued, nullptr);
    for (int k = 0; k < 4; ++k) glued->ids[k] = static_cast<std::int32_t>(quad.patches[0].cornerIds[k]);
    AppendPendingItem(quad.surfaceMap, glued);

    const SpellCase cases[] = {
        {"a scene opened",
         [&] {
             Choreography opened;
             OpenChoreography(String(dir.File("spray.cho").c_str()), &opened);
             FreeChoreographyObjects(&opened);
         }},
        {"a scene saved", [&] { SaveChoreography(&scene, String(dir.File("saved.cho").c_str())); }},
        {"the scene's dynamics run", [&] { RunSceneDynamics(&scene); }},
        {"blobbies advanced to a frame",
         [&] {
             PosedScene posed;
             UpdateBlobbyObjectsAtFrame(&scene, &posed, 3, true);
         }},
        {"a material saved",
         [&] {
             material->name = dir.File("saved.mat").c_str();
             WriteMaterialFile(material);
         }},
        {"a file copied",
         [&] {
             std::error_code ec;
             fs::remove(dir.File("copied.seg"), ec);
             CopyFileWithStatus(String(dir.File("quad.seg").c_str()), String(dir.File("copied.seg").c_str()));
         }},
        {"an action read", [&] { LoadActionsForFigures(hero.figure(), &action); }},
        {"an action saved under a name",
         [&] {
             SaveActionUnder(hero.figure(), &action,
                             String(hero.dir().File("Hero/Action/saved.act").c_str()));
         }},
        {"a segment exported as DXF, its patches found first",
         [&] {
             FreePatchArray(&quad);
             ExportSegmentDxf(&quad, String(dir.File("quad.dxf").c_str()));
         }},
        {"a skeletal frame saved",
         [&] {
             std::error_code ec;
             fs::remove(hero.dir().File("Hero/Action/pose.skf"), ec);
             SaveSkeletalFrame(hero.figure()->rootSegment, 1);
         }},
    };
    for (const SpellCase& t : cases) {
        SCOPED_TRACE(t.what);
        SetPoolFaults(PoolFaultMode::kCount);
        t.run();
        const long long requests = CountedPoolRequests();
        SetPoolFaults(PoolFaultMode::kOff);
        ASSERT_EQ(seam.busyDepth, 0);
        ASSERT_GT(seam.busyCalls, 0);
        int refused = 0;
        // Every request of a short operation; twenty spread over a long one's run, whose spell
        // holds all of its requests.
        const long long step = requests <= 250 ? 1 : requests / 20;
        for (long long n = 1; n <= requests; n += step) {
            seam.progress.clear();
            seam.busyCalls = 0;
            const bool thrown = LeftByRefusal(PoolFaultMode::kNth, n, [&] {
                t.run();
            });
            if (seam.busyCalls == 0) continue;
            refused += thrown;
            ASSERT_EQ(seam.busyDepth, 0) << "request " << n << " of " << requests;
            // A return leaves its last text to the caller, which says how the work ended.
            if (thrown && !seam.progress.empty()) {
                EXPECT_EQ(seam.progress.back().find_first_not_of(' '), std::string::npos)
                    << "request " << n << ": " << seam.progress.back();
            }
        }
        EXPECT_GT(refused, 0);
        seam.busyCalls = 0;
    }
    ClearFigureActionState(hero.figure());
    DestroyMaterial(material);
    FreeChoreographyObjects(&scene);
}

}  // namespace
