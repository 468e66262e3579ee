// Every document of the shipped sample and of the tests' data, as a user's editor may have
// saved it (testing/editor_forms.h: every line end, blank lines, a line of blanks and a Ctrl-Z
// after the last line, the last line's end dropped, each with a byte-order mark, and UTF-16),
// opened as the program opens it: each reads exactly as its form of line feeds does, or, its
// last line's end dropped where that line could be cut, is refused naming the file; a refused
// file is left byte for byte. And every document the program writes, cut at every line start
// and inside every line: each read is the whole file, or a refusal naming it, and a save over
// a refused file asks first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "character/attribute_file.h"
#include "character/base_directory_scope.h"
#include "character/figure.h"
#include "character/figure_edit.h"
#include "character/figure_file.h"
#include "choreography/choreography.h"
#include "choreography/choreography_file.h"
#include "editors/muscle_file.h"
#include "editors/muscle_frame.h"
#include "editors/muscle_keys.h"
#include "editors/spine.h"
#include "editors/spine_file.h"
#include "editors/spine_frame.h"
#include "editors/tests/motion_fixtures.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/logical_drives.h"
#include "foundation/util/messages.h"
#include "foundation/util/stored_path.h"
#include "foundation/util/windows_system.h"
#include "imaging/image.h"
#include "imaging/image_cache.h"
#include "imaging/targa.h"
#include "materials/attribute.h"
#include "materials/material_file.h"
#include "materials/material_list.h"
#include "materials/material_lookup.h"
#include "materials/segment/material_rows.h"
#include "model/channel/channel_record.h"
#include "model/io/model_import.h"
#include "model/io/skin_file.h"
#include "model/patch/color_map.h"
#include "model/patch/color_map_file.h"
#include "model/patch/decal.h"
#include "model/patch/surface_map_file.h"
#include "model/segment/group_file.h"
#include "model/segment/segment.h"
#include "model/segment/segment_commands.h"
#include "model/segment/segment_file.h"
#include "model/spline/spline_list.h"
#include "skeletal/action.h"
#include "skeletal/action_file.h"
#include "skeletal/copy_keys_index.h"
#include "skeletal/skeletal_channels.h"
#include "testing/editor_forms.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The project's source tree (the shipped sample and the tests' data folders).
const std::string kRoot = KX_TEST_DATA;

// What a reader took of a file: the program's own text of what it read (its writers' text,
// or what was read line by line where a document has no writer of its own), or the refusal's
// messages; and every question it asked.
struct Taken {
    bool read = false;
    std::string text;
    std::vector<std::string> boxes, prompts;
    bool operator==(const Taken& o) const {
        return read == o.read && text == o.text && boxes == o.boxes && prompts == o.prompts;
    }
};

std::ostream& operator<<(std::ostream& out, const Taken& t) {
    out << (t.read ? "read" : "refused") << "\n" << t.text.substr(0, 600);
    for (const std::string& b : t.boxes) out << "\n[box] " << b;
    for (const std::string& p : t.prompts) out << "\n[asked] " << p;
    return out;
}

// What `write` writes into a scratch stream.
std::string Written(const std::function<bool(std::FILE*)>& write) {
    std::FILE* f = OpenScratchFile();
    if (!f) return "<no scratch stream>";
    const bool ok = write(f);
    std::fflush(f);
    std::rewind(f);
    std::string text = ok ? "" : "<not written>";
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    return text;
}

std::string Number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
}

// The segments of a tree and of the figures attached to it, in pre-order.
void Walk(Segment* first, const std::function<void(Segment*)>& visit) {
    for (Segment* s = first; s; s = s->nextSibling) {
        visit(s);
        if (s->attachedRoot) Walk(s->attachedRoot, visit);
        Walk(s->firstChild, visit);
    }
}

// A figure as it was read: its file's text as the program writes it, its attributes', each
// segment's skins and copy identity, and its attached figures alike.
std::string FigureText(Figure* figure) {
    BaseDirectoryScope base(figure->path.Directory());
    std::string text = Written([&](std::FILE* f) { return WriteFigureBody(f, figure); });
    text += Written([&](std::FILE* f) { return WriteSegmentAttributes(f, figure->rootSegment); });
    Walk(figure->rootSegment, [&](Segment* s) {
        text += "segment " + s->name + " copy " + std::to_string(s->copyIdentity) + " skins";
        for (SkinRecord* r = s->skins; r; r = r->next) text += " " + std::to_string(r->first) + "-" + std::to_string(r->second);
        text += "\n";
    });
    for (Figure* a = figure->firstAttached; a; a = a->nextAttached) text += "attached\n" + FigureText(a);
    return text;
}

// The keys every segment of the figure reads in its action, as the action's file holds them.
std::string KeysText(Figure* figure, const Action& action) {
    std::string text = "length " + std::to_string(action.length) + " height " + Number(action.referenceHeight) + "\n";
    Walk(figure->rootSegment, [&](Segment* s) {
        text += s->name + "\n";
        if (const ChannelSet* set = SkeletalChannelsOf(s)) text += Written([&](std::FILE* f) { return WriteChannelSet(f, set) == 1; });
    });
    return text;
}

// The figure a figure's action, attribute, skin or identities file belongs to: "<stem>.fig"
// beside it, or (an action in its figure's "action" folder) the figure file of the folder above.
std::string FigureOf(const std::string& file) {
    const fs::path path(file);
    const fs::path beside = fs::path(path).replace_extension(".fig");
    if (path.extension() != ".act" && fs::exists(beside)) return beside.string();
    if (path.extension() != ".act") return std::string();
    const fs::path above = path.parent_path().parent_path();
    if (!fs::is_directory(above)) return std::string();
    const fs::path named = above / (above.filename().string() + ".fig");
    if (fs::exists(named)) return named.string();
    for (const auto& e : fs::directory_iterator(above))
        if (e.path().extension() == ".fig") return e.path().string();
    return std::string();
}

// The program's state a read leaves (the lists of materials, pictures, models and actions, the
// stamps of what was read) is let go, so the next read reads afresh.
void LetGoOfReads() {
    FreeActionLinkList();
    FreeMuscleDefinitions();
    FreeSpineDefinitions();
    ClearMaterialList();
    FreeAllImages();
    ClearModelRecords();
    ForgetFileStamps();
}

using Reader = std::function<Taken(const std::string& path)>;

// Each kind of document, read as the program's windows read it.
Taken ReadFigureOf(const std::string& path) {
    Taken t;
    const std::string fig = path.size() > 4 && path.substr(path.size() - 4) == ".fig" ? path : FigureOf(path);
    if (fig.empty()) {
        // A figure's file with no figure beside it: read for a figure of no segments.
        Figure* figure = NewEmptyFigure(String(fs::path(path).replace_extension(".fig").string().c_str()));
        if (!figure) return t;
        if (fs::path(path).extension() == ".ski") {
            SkinFigure skin{figure->path, figure->rootSegment, figure->figureFlags};
            t.read = !SkinRefused(ReadSkinFile(&skin));
        } else {
            t.read = !AttributesRefused(ReadAttributeFile(figure));
        }
        DestroyFigure(figure);
        return t;
    }
    Figure* figure = LoadFigure(String(fig.c_str()));
    t.read = figure != nullptr;
    if (figure) t.text = FigureText(figure);
    DestroyFigure(figure);
    return t;
}

Taken ReadAction(const std::string& path) {
    Taken t;
    Action action;
    action.path = path.c_str();
    const std::string fig = FigureOf(path);
    Figure* figure = fig.empty() ? nullptr : LoadFigure(String(fig.c_str()));
    if (figure) {
        t.read = LoadActionsForFigures(figure, &action);
        if (t.read) t.text = KeysText(figure, action);
        ClearFigureActionState(figure);
        DestroyFigure(figure);
        return t;
    }
    // An action with no figure found for it: read for a figure of one segment, whose keys it
    // reads past.
    Segment root;
    root.name = (fs::path(path).parent_path() / "none.seg").string();
    t.read = ReadActionFile(String(path.c_str()), &root, &action, String()) == 1;
    t.text = "length " + std::to_string(action.length);
    ClearSegmentActionState(&root);
    return t;
}

// An action's keys index (copies.idx), each entry as read.
Taken ReadKeysIndexOf(const std::string& path) {
    Taken t;
    KeysIndex index;
    t.read = ReadKeysIndex(String(path.c_str()), &index) == KeysIndexRead::kRead;
    for (const KeysIndexEntry& e : index.entries) {
        t.text += e.name + " " + std::to_string(e.rank);
        for (const std::uint64_t id : e.identity) t.text += " " + std::to_string(id);
        for (const std::string& s : e.chain) t.text += " " + s;
        t.text += " " + e.file + "\n";
    }
    return t;
}

Taken ReadModel(const std::string& path) {
    Taken t;
    Segment s;
    s.name = path;
    t.read = LoadSegmentModel(&s) == 1;
    if (!t.read) return t;
    BaseDirectoryScope base(String(path.c_str()).Directory());
    t.text = Written([&](std::FILE* f) { return WriteModelText(f, &s, path, s.record ? s.record->splines : nullptr); }) +
             Written([&](std::FILE* f) { return WriteGroupText(f, s.groups); }) +
             Written([&](std::FILE* f) { return WriteColorMapBody(f, s.colorMap) == 1; }) +
             Written([&](std::FILE* f) { return WriteSurfaceMapBody(f, s.surfaceMap) == 1; });
    return t;
}

// A model's groups, colours and decals, as a window that edits a figure's segment reads them.
Taken ReadCompanions(const std::string& path) {
    Taken t;
    Segment s;
    s.name = fs::path(path).replace_extension(".seg").string();
    s.companionsUnread = true;
    t.read = LoadSegmentCompanions(&s) == 1;
    if (!t.read) return t;
    BaseDirectoryScope base(String(s.name.c_str()).Directory());
    t.text = Written([&](std::FILE* f) { return WriteGroupText(f, s.groups); }) +
             Written([&](std::FILE* f) { return WriteColorMapBody(f, s.colorMap) == 1; }) +
             Written([&](std::FILE* f) { return WriteSurfaceMapBody(f, s.surfaceMap) == 1; });
    return t;
}

Taken ReadImport(const std::string& path) {
    Taken t;
    SplineNode* splines = nullptr;
    t.read = ReadMeshFile(String(path.c_str()), &splines) == 1;
    if (t.read) t.text = Written([&](std::FILE* f) { return WriteModelText(f, nullptr, "import.seg", splines); });
    FreeSplines(&splines);
    return t;
}

Taken ReadScene(const std::string& path) {
    Taken t;
    Choreography c;
    t.read = OpenChoreography(String(path.c_str()), &c) == 1;
    if (t.read) {
        BaseDirectoryScope base(String(path.c_str()).Directory());
        t.text = Written([&](std::FILE* f) { return WriteChoreography(f, &c) == 1; });
    }
    FreeChoreographyObjects(&c);
    return t;
}

Taken ReadMaterial(const std::string& path) {
    Taken t;
    bool said;
    Attribute* root;
    {
        const LoadScope scope;
        root = ReadMaterialRef(String(path.c_str()));
        said = scope.Failed();
    }
    t.read = root != nullptr;
    // A material that does not read and said nothing is named to the user as a document's
    // lookup of it names it (and stands in as a plain material, unmarked, which no save writes).
    if (!root && !said) delete FindOrLoadMaterial(String(path.c_str()), nullptr, 1);
    if (root) {
        // Written again where the test keeps what it read.
        const std::string again = (fs::path(path).parent_path() / "~again.mat").string();
        root->name = again.c_str();
        t.text = WriteMaterialFile(root) == 1 ? ReadFileBytes(again) : "<not written>";
        std::remove(again.c_str());
        DestroyMaterial(root);
    }
    return t;
}

Taken ReadProjects(const std::string& path) {
    Taken t;
    ClearLogicalDrives();
    SetProjectListPath(String());
    LoadLogicalDrivesFrom(String(path.c_str()));
    t.read = SameFilePath(GetProjectListPath().Text(), path.c_str());
    for (LogicalDrive* d = GetLogicalDriveList(); d; d = d->next)
        t.text += std::string(d->name.Text()) + "\t" + d->directory.Text() + "\n";
    ClearLogicalDrives();
    return t;
}

// A frame file read from a copy of its own (a frame is read from its segment's Muscle or
// Spine folder): the copy, and the file it stands for in what is said.
std::pair<std::string, std::string> g_frameCopy;

// Where a segment's frame of that name stands, as the program names it.
std::string FramePath(const Segment& segment, const char* folder, const char* name) {
    String path = String(segment.name.c_str()).Directory();
    path.AppendPathPart(folder);
    path.AppendPathPart(name);
    return path.Text();
}

// Muscle and spine files, and their frames, read for the arm of the muscle and spine tests.
Taken ReadMotion(const std::string& path) {
    Taken t;
    const fs::path file(path);
    const fs::path folder = file.parent_path() / "~motion";
    fs::create_directories(folder / "Muscle");
    fs::create_directories(folder / "Spine");
    MotionRegistries registries;
    MotionSegment arm((folder / "arm.seg").string());
    Action action;
    action.path = (folder / "Action" / "walk.act").string().c_str();
    const std::string ext = file.extension().string();
    const std::string again = (folder / ("again" + ext)).string();
    if (ext == ".mus" || ext == ".muf") {
        if (ext == ".mus") {
            t.read = ReadMuscleFile(String(path.c_str()), &arm.motion, &action) == 1;
        } else {
            fs::copy_file(file, folder / "Muscle" / "frame.muf", fs::copy_options::overwrite_existing);
            g_frameCopy = {FramePath(arm.segment, "Muscle", "frame.muf"), path};
            t.read = ReadMuscleFrameFile("frame.muf", &arm.motion, 5, &action) == 1;
        }
        if (t.read && arm.motion.muscleLinks && arm.motion.muscleLinks->keys)
            t.text = WriteMuscleFile(String(again.c_str()), arm.motion.muscleLinks->keys->entries, 30,
                                     arm.segment.boundsMin, arm.segment.boundsMax) == 1
                         ? ReadFileBytes(again)
                         : "<not written>";
    } else {
        if (ext == ".spi") {
            t.read = ReadSpineFile(String(path.c_str()), &arm.motion, &action) == 1;
        } else {
            MakeSpine(&arm.motion, *arm.segment.ModelSplines(), 1);
            fs::copy_file(file, folder / "Spine" / "frame.spf", fs::copy_options::overwrite_existing);
            g_frameCopy = {FramePath(arm.segment, "Spine", "frame.spf"), path};
            t.read = ReadSpineFrame("frame.spf", &arm.motion, 5, &action) == 1;
        }
        if (t.read && arm.motion.spinePoints)
            t.text = WriteSpineFile(String(again.c_str()), 1, arm.motion.spinePoints, 30, arm.segment.boundsMin,
                                    arm.segment.boundsMax) == 1
                         ? ReadFileBytes(again)
                         : "<not written>";
    }
    FreeMuscleData(&arm.motion);
    FreeSegmentSpine(&arm.motion);
    ClearSegmentActionState(&arm.segment);
    std::error_code ec;
    fs::remove_all(folder, ec);
    return t;
}

const std::map<std::string, Reader>& Readers() {
    static const std::map<std::string, Reader> readers = {
        {".seg", ReadModel},       {".grp", ReadCompanions}, {".col", ReadCompanions}, {".sur", ReadCompanions},
        {".fig", ReadFigureOf},    {".att", ReadFigureOf},   {".ski", ReadFigureOf},   {".cid", ReadFigureOf},
        {".act", ReadAction},      {".cho", ReadScene},      {".mat", ReadMaterial},   {".qpx", ReadProjects},
        {".obj", ReadImport},      {".dxf", ReadImport},     {".qtm", ReadImport},     {".mus", ReadMotion},
        {".spi", ReadMotion},      {".muf", ReadMotion},     {".spf", ReadMotion},     {".idx", ReadKeysIndexOf},
    };
    return readers;
}

// Files of the data folders that are no text document the program opens, and why.
const std::map<std::string, const char*>& NotDocuments() {
    static const std::map<std::string, const char*> others = {
        {".tga", "a picture"}, {".ppm", "a picture"}, {".pgm", "a picture"}, {".pcx", "a picture"},
        {".iff", "a picture"}, {".pict", "a picture"}, {".avi", "a movie"},
        {".ini", "the settings, read as the system's profile functions read them"},
        {".ca2", "a capture's map of commands, read line by line as the capture starts (skeletal tests)"},
        {".ca3", "a capture's map of commands, read line by line as the capture starts (skeletal tests)"},
        {".akt", "a capture device's recording"}, {".dat", "a capture device's recording"},
        {".txt", "a channel set as documents hold it, or a test's expected text"},
        {".script", "a test's script of the Channel window"}, {".golden", "a test's expected text"},
        {".kup", "an export the program writes and never reads"}, {".sh", "a script making test pictures"},
    };
    return others;
}

// The file's text with its lines ended by line feeds, its last line's included, no mark.
std::string InLineFeeds(const std::string& bytes) {
    std::string text = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? bytes.substr(3) : bytes;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

class EditedDocuments : public ::testing::Test {
protected:
    TempDir dir;
    RecordingSeam seam;
    String projects = GetProjectListPath();

    void TearDown() override {
        LetGoOfReads();
        ClearLogicalDrives();
        SetProjectListPath(projects);
    }

    // The file read by its kind's reader, with what was said and asked on the way.
    Taken Read(const Reader& reader, const std::string& path) {
        seam.boxes.clear();
        seam.prompts.clear();
        g_frameCopy = {};
        Taken t = reader(path);
        for (const RecordingSeam::Box& b : seam.boxes) {
            std::string text = b.text;
            const std::size_t copy = g_frameCopy.first.empty() ? std::string::npos : text.find(g_frameCopy.first);
            if (copy != std::string::npos) text.replace(copy, g_frameCopy.first.size(), g_frameCopy.second);
            t.boxes.push_back(text);
        }
        for (const RecordingSeam::Prompt& p : seam.prompts) t.prompts.push_back(p.kind + ": " + p.prompt);
        LetGoOfReads();
        return t;
    }
};

// Every document of the sample and of the tests' data folders, copied as they are, read in
// every form an editor saves; each is held to what its form of line feeds reads (a read, or
// the same refusal for a file damaged on purpose). A form whose last line lost its line end
// reads so too, or is refused as cut short, naming the file (where that line could be cut).
// A refused file is left byte for byte.
TEST_F(EditedDocuments, EveryDocumentReadsInEveryEditorFormAsItsLineFeedsOrIsRefusedNamingIt) {
    std::vector<std::string> folders = {"samples/lamp"};
    for (auto it = fs::recursive_directory_iterator(kRoot); it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_directory()) continue;
        const std::string relative = fs::relative(it->path(), kRoot).generic_string();
        const std::string name = it->path().filename().string();
        if (it.depth() == 0 && (name == "build" || name[0] == '.')) {
            it.disable_recursion_pending();
            continue;
        }
        if (name == "data" && it->path().parent_path().filename() == "tests") {
            folders.push_back(relative);
            it.disable_recursion_pending();
        }
    }
    for (const std::string& folder : folders) {
        fs::create_directories(fs::path(dir.File(folder)).parent_path());
        fs::copy(kRoot + "/" + folder, dir.File(folder), fs::copy_options::recursive);
    }
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir.Path()))
        if (e.is_regular_file()) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    int documents = 0, forms = 0;
    std::map<std::string, int> kinds;
    for (const std::string& file : files) {
        const std::string ext = fs::path(file).extension().string();
        const auto reader = Readers().find(ext);
        if (reader == Readers().end()) {
            EXPECT_TRUE(NotDocuments().count(ext)) << file << ": a file of a kind the test does not know";
            continue;
        }
        SCOPED_TRACE(file);
        const std::string original = ReadFileBytes(file);
        const std::string lines = InLineFeeds(original);
        ASSERT_TRUE(WriteFileBytes(file, lines));
        const Taken asWritten = Read(reader->second, file);
        ++documents;
        ++kinds[ext];
        for (const EditorForm& form : kEditorForms) {
            if (!EditorFormHolds(lines, form)) continue;
            SCOPED_TRACE(form.what);
            const std::string bytes = InEditorForm(lines, form);
            ASSERT_TRUE(WriteFileBytes(file, bytes));
            EXPECT_EQ(Read(reader->second, file), asWritten);
            EXPECT_EQ(ReadFileBytes(file), bytes);
            ++forms;
        }
        for (const EditorForm& form : kFormsWithoutFinalLineEnd) {
            if (!EditorFormHolds(lines, form)) continue;
            SCOPED_TRACE(form.what);
            const std::string bytes = InEditorForm(lines, form);
            ASSERT_TRUE(WriteFileBytes(file, bytes));
            const Taken taken = Read(reader->second, file);
            EXPECT_EQ(ReadFileBytes(file), bytes);
            if (taken == asWritten) continue;
            // Refused as cut short, naming the file, and nothing else said.
            EXPECT_FALSE(taken.read) << taken;
            EXPECT_EQ(taken.boxes, std::vector<std::string>{ResStringFormat(13541, file.c_str()).Text()}) << taken;
        }
        ASSERT_TRUE(WriteFileBytes(file, original));
    }
    std::printf("%d documents read in %d forms:", documents, forms);
    for (const auto& [ext, n] : kinds) std::printf(" %s %d", ext.c_str(), n);
    std::printf("\n");
    for (const auto& [ext, reader] : Readers()) EXPECT_GT(kinds[ext] + (ext == ".grp" || ext == ".cid"), 0) << ext;
}

void NameTheLampsParts(const std::string& folder, const std::string& base, const std::string& arm);

// The lamp sample copied into `folder`, with what the sample has none of made by the program's
// own saves: skins of the lamp (lamp.ski), groups, colours and a decal of its base (base.grp,
// base.col, base.sur, its picture base.tga), and the room holding a copy of the lamp (the
// room's identities file, room.cid) keyed in an action of its own (room\action\sway.act, the
// copy's keys in sway.keys with their index, copies.idx). With names given, the base's and the
// arm's model files are named so (`base`.seg, `arm`.seg), and so are the base's group (`base`),
// colour (`arm`) and decal picture (`base`.tga).
void MakeLampDocuments(const std::string& folder, const std::string& baseName = "base",
                       const std::string& armName = "arm") {
    fs::copy(kRoot + "/samples/lamp", folder, fs::copy_options::recursive);
    const bool named = baseName != "base" || armName != "arm";
    if (named) {
        ASSERT_NO_FATAL_FAILURE(NameTheLampsParts(folder, baseName, armName));
    }
    const auto at = [&](const std::string& name) { return String((folder + "/" + name).c_str()); };
    Figure* lamp = LoadFigure(at("lamp/lamp.fig"));
    ASSERT_NE(lamp, nullptr);
    for (Segment* s = lamp->rootSegment, *n = nullptr; s; s = n) {
        n = s->firstChild;
        s->skins = new SkinRecord{nullptr, 1, 2, nullptr};
        s->skins->next = new SkinRecord{nullptr, 12, 40, nullptr};
    }
    lamp->figureFlags |= kFigureSkinChanged;
    ASSERT_EQ(WriteFigureFile(lamp), 1);
    DestroyFigure(lamp);
    LetGoOfReads();
    // The base as its Sculpture window edits it.
    {
        Segment sculpted;
        Segment* base = &sculpted;
        base->name = folder + "/lamp/" + baseName + ".seg";
        ASSERT_EQ(LoadSegmentModel(base), 1);
        ASSERT_EQ(FindSegmentPatches(base, 1), 1);
        ASSERT_GT(base->patchCount, 1);
        const float value[3] = {1, 2, 3};
        std::vector<ControlPoint*> members{(*base->ModelSplines())->first, (*base->ModelSplines())->first->next};
        NewGroupRecord(members, named ? baseName.c_str() : "rim", &base->groups, value);
        auto* colour = new ColorMapNode;
        colour->name = named ? armName : "brass";
        colour->rgb[0] = 0.75f, colour->rgb[1] = 0.5f, colour->rgb[2] = 0.25f;
        ColorMapEntry e{};
        for (int k = 0; k < 4; ++k) e.ids[k] = static_cast<std::int32_t>(base->patches[0].cornerIds[k]);
        colour->entries.push_back(e);
        base->colorMap = colour;
        std::unique_ptr<Image> pixels(CreateImage(16, 8, 3, nullptr));
        ASSERT_TRUE(pixels);
        ASSERT_EQ(SaveImageAsTga(*pixels, (folder + "/lamp/" + baseName + ".tga"), false), 1);
        auto* decal = new Decal;
        decal->kind = 3;
        decal->parameter = 0.75f;
        decal->image = GetImage(folder + "/lamp/" + baseName + ".tga", 0, kLoadHeaderOnly | kLoadKeyColor);
        ASSERT_NE(decal->image, nullptr);
        base->surfaceMap = decal;
        DecalPatchItem* item = NewDecalPatchItem(decal);
        for (int k = 0; k < 4; ++k) item->ids[k] = static_cast<std::int32_t>(base->patches[1].cornerIds[k]);
        AppendPendingItem(decal, item);
        base->flags |= SEG_PATCHES_STALE | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED | SEG_GROUPS_CHANGED;
        ASSERT_EQ(SaveSegment(base), 1);
    }
    LetGoOfReads();

    Figure* room = LoadFigure(at("room/room.fig"));
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(AddSegmentFromFile(room, room->rootSegment, at("lamp/lamp.fig"), nullptr), 1);
    room->figureFlags |= kFigureChanged;
    ASSERT_EQ(WriteFigureFile(room), 1);
    Action sway;
    sway.path = at("room/action/sway.act");
    ASSERT_TRUE(LoadActionsForFigures(room, &sway));
    ASSERT_NE(room->firstAttached, nullptr);
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, room->firstAttached->rootSegment, 10, 30, 0, &sway), 1);
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, room->rootSegment, 12, 5, 0, &sway), 1);
    sway.flags |= ACTION_CHANGED;
    ASSERT_EQ(SaveActionIfChanged(room, &sway), 1);
    ClearFigureActionState(room);
    DestroyFigure(room);
    LetGoOfReads();
    for (const std::string& made :
         std::vector<std::string>{"lamp/lamp.ski", "lamp/" + baseName + ".grp", "lamp/" + baseName + ".col",
                                  "lamp/" + baseName + ".sur", "room/room.cid", "room/action/sway.act",
                                  "room/action/sway.keys/copies.idx"})
        ASSERT_FALSE(ReadFileBytes(folder + "/" + made).empty()) << made;
}

// The lamp (or the room) opened as its Character window opens it, with the base's groups,
// colours and decals as a window that edits the base reads them, and (for the room) its
// action's keys: the text of what was read.
Taken OpenLamp(const std::string& folder, bool room) {
    Taken t;
    Figure* figure = LoadFigure(String((folder + (room ? "/room/room.fig" : "/lamp/lamp.fig")).c_str()));
    t.read = figure != nullptr;
    if (!figure) return t;
    t.text = FigureText(figure);
    Segment* base = room ? figure->firstAttached->rootSegment : figure->rootSegment;
    if (LoadSegmentCompanions(base) == 1) {
        BaseDirectoryScope scope(String(base->name.c_str()).Directory());
        t.text += Written([&](std::FILE* f) { return WriteGroupText(f, base->groups); }) +
                  Written([&](std::FILE* f) { return WriteColorMapBody(f, base->colorMap) == 1; }) +
                  Written([&](std::FILE* f) { return WriteSurfaceMapBody(f, base->surfaceMap) == 1; });
    } else {
        t.read = false;
    }
    if (room) {
        Action sway;
        sway.path = (folder + "/room/action/sway.act").c_str();
        if (LoadActionsForFigures(figure, &sway))
            t.text += KeysText(figure, sway);
        else
            t.read = false;
        ClearFigureActionState(figure);
    }
    DestroyFigure(figure);
    return t;
}

// The lamp's and the room's attribute files, the lamp's skin file, the base's group, colour and
// decal files, the room's identities file and its action's keys index, each in every form an
// editor saves (one and two blank lines, a line of blanks, a Ctrl-Z after a line feed or after
// CR LF, a byte-order mark, UTF-16 among them): the figure opens as it does with the file as
// the program wrote it, reading every one of them, without a word. So does an identities file
// or an index whose closing END lost its line end: END read whole says the file is whole.
TEST_F(EditedDocuments, TheLampsFilesInEveryEditorFormReadAsWrittenAndTheFigureOpens) {
    const std::string folder = dir.File("sample");
    ASSERT_NO_FATAL_FAILURE(MakeLampDocuments(folder));
    const struct File {
        const char* name;
        bool room;    // opened with the room (the lamp a copy in it), else the lamp
        bool closed;  // ends with a closing END, whole without its line end
    } files[] = {
        {"lamp/lamp.att", false, false}, {"room/room.att", true, false},  {"lamp/lamp.ski", false, false},
        {"lamp/base.grp", false, false}, {"lamp/base.col", false, false},  {"lamp/base.sur", false, false},
        {"room/room.cid", true, true},   {"room/action/sway.keys/copies.idx", true, true},
    };
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = folder + "/" + f.name;
        const std::string lines = ReadFileBytes(path);
        ASSERT_EQ(lines, InLineFeeds(lines));
        const Taken asWritten = Read([&](const std::string&) { return OpenLamp(folder, f.room); }, path);
        ASSERT_TRUE(asWritten.read) << asWritten;
        EXPECT_TRUE(asWritten.boxes.empty()) << asWritten;
        std::vector<EditorForm> forms(std::begin(kEditorForms), std::end(kEditorForms));
        if (f.closed) forms.insert(forms.end(), std::begin(kFormsWithoutFinalLineEnd), std::end(kFormsWithoutFinalLineEnd));
        for (const EditorForm& form : forms) {
            SCOPED_TRACE(form.what);
            ASSERT_TRUE(WriteFileBytes(path, InEditorForm(lines, form)));
            EXPECT_EQ(Read([&](const std::string&) { return OpenLamp(folder, f.room); }, path), asWritten);
        }
        ASSERT_TRUE(WriteFileBytes(path, lines));
    }
}

// Where a file may be cut: at every line's start, inside every line of two characters or
// more (at its middle), and just before every line's end (the line whole, its end lost).
std::vector<std::size_t> Cuts(const std::string& text) {
    std::vector<std::size_t> cuts;
    for (std::size_t start = 0; start < text.size();) {
        cuts.push_back(start);
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end - start >= 2) cuts.push_back(start + (end - start) / 2);
        if (end > start) cuts.push_back(end);
        start = end + 1;
    }
    return cuts;
}

bool AtLineStart(const std::string& text, std::size_t cut) { return cut == 0 || text[cut - 1] == '\n'; }

// Whether one of the boxes names the file (its folders parted by "\\" or "/").
bool Named(const Taken& t, const std::string& path) {
    const auto slashed = [](std::string text) {
        std::replace(text.begin(), text.end(), '\\', '/');
        return text;
    };
    for (const std::string& b : t.boxes)
        if (slashed(b).find(slashed(path)) != std::string::npos) return true;
    return false;
}

// The lamp's action cut at every line start, inside every line and before every line's end:
// each read is the whole of what the cut file holds (cut between two blocks, saved again it is
// the very file), or is refused naming it, its keys not taken, and a later Save asks before it
// writes over the file; No leaves it byte for byte. Before, 388 of 395 such cuts were read as
// a shorter action, and the next Save wrote over the file.
TEST_F(EditedDocuments, TheLampsActionCutAnywhereIsReadWholeOrRefusedNamingItAndNeverSavedOverUnasked) {
    const std::string folder = dir.File("sample");
    fs::copy(kRoot + "/samples/lamp", folder, fs::copy_options::recursive);
    const std::string hop = folder + "/lamp/action/hop.act";
    const std::string whole = ReadFileBytes(hop);
    Figure* figure = LoadFigure(String((folder + "/lamp/lamp.fig").c_str()));
    ASSERT_NE(figure, nullptr);
    int refused = 0, read = 0;
    for (const std::size_t cut : Cuts(whole)) {
        const std::string bytes = whole.substr(0, cut);
        SCOPED_TRACE("cut at " + std::to_string(cut) + " after \"" + bytes.substr(bytes.size() > 24 ? bytes.size() - 24 : 0) + "\"");
        ASSERT_TRUE(WriteFileBytes(hop, bytes));
        seam.boxes.clear();
        Action action;
        action.path = hop.c_str();
        if (LoadActionsForFigures(figure, &action)) {
            ++read;
            // Cut between two blocks, or after a block's last line whole ("nospine" read
            // whole closes it, whatever its line end).
            const bool closed = bytes.size() > 8 && bytes.substr(bytes.size() - 8) == "\nnospine";
            EXPECT_TRUE(AtLineStart(whole, cut) || closed);
            EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
            // Everything the cut file holds was read: saved again, it is the very file (its
            // last line given its end).
            action.flags |= ACTION_CHANGED;
            EXPECT_EQ(SaveAction(figure, &action), 1);
            EXPECT_EQ(ReadFileBytes(hop), closed ? bytes + "\n" : bytes);
        } else {
            ++refused;
            ASSERT_EQ(seam.boxes.size(), 1u);
            // (Cut inside its first line, it is no action file at all.)
            const bool header = cut < whole.find('\n');
            EXPECT_EQ(seam.boxes[0].text, ResStringFormat(header ? 13540 : 13541, hop.c_str()).Text());
            EXPECT_EQ(GetActionLinkList(), nullptr);
            // A save asks first; No leaves the file as it is.
            seam.boxes.clear();
            seam.boxAnswers = {0};
            action.flags |= ACTION_CHANGED;
            EXPECT_EQ(SaveAction(figure, &action), 0);
            ASSERT_EQ(seam.boxes.size(), 1u);
            EXPECT_EQ(seam.boxes[0].text.rfind(ResString(13478).Text(), 0), 0u) << seam.boxes[0].text;
            seam.boxAnswers.clear();
            EXPECT_EQ(ReadFileBytes(hop), bytes);
        }
        ClearFigureActionState(figure);
        FreeActionLinkList();
    }
    std::printf("%d cuts read whole, %d refused\n", read, refused);
    EXPECT_GT(refused, 300);
    DestroyFigure(figure);
}

// Every other kind of document the program writes, cut at every line start, inside every line
// and before every line's end, read as the program reads it: each cut is refused, naming the
// file, left byte for byte, a save over it asking first; or it is a whole document itself: cut
// just before a line's end, it reads as with that line's end (the line a closing one, read
// whole: "0 0" closing a figure's tree, END), and cut at a line's start it ends where its kind
// may end (between an attribute, skin or project list's records, a figure of no segments yet).
TEST_F(EditedDocuments, EveryKindOfDocumentCutAnywhereIsReadWholeOrRefusedNamingIt) {
    const std::string folder = dir.File("sample");
    ASSERT_NO_FATAL_FAILURE(MakeLampDocuments(folder));
    fs::copy_file(kRoot + "/materials/tests/data/checker_to_gradient.mat", folder + "/lamp/checker.mat");
    {
        ClearLogicalDrives();
        SetProjectListPath(String((folder + "/PROJECTS.QPX").c_str()));
        ASSERT_NE(AddLogicalDrive(String("Lamp:"), String((folder + "/lamp").c_str())), nullptr);
        ASSERT_NE(AddLogicalDrive(String("Room:"), String((folder + "/room").c_str())), nullptr);
        ASSERT_EQ(SaveLogicalDrives(), 1);
        ClearLogicalDrives();
    }
    const Reader idx = [&](const std::string&) { return OpenLamp(folder, true); };
    const auto never = [](const std::string&) { return false; };
    const auto betweenRecords = [](const std::string&) { return true; };
    const auto noSegmentsYet = [](const std::string& cut) {
        return cut.size() >= 13 && cut.substr(cut.size() - 13) == "NOROTOSCOPES\n";
    };
    const struct Kind {
        const char* file;
        Reader read;
        std::function<bool(const std::string&)> mayEndThere;  // a cut at a line start
        bool stamped = true;  // a save asks through the file's stamp (the index's save, the
                              // project list's and a material's refuse otherwise: their own
                              // tests show it)
        bool named = true;    // a refusal names the file (a frame's header that does not
                              // read is said by the command that opened it, the file chosen)
    } kinds[] = {
        {"lamp/lamp.fig", ReadFigureOf, noSegmentsYet},   {"lamp/lamp.att", ReadFigureOf, betweenRecords},
        {"lamp/lamp.ski", ReadFigureOf, betweenRecords},  {"lamp/base.seg", ReadModel, never},
        {"lamp/base.grp", ReadCompanions, never},         {"lamp/base.col", ReadCompanions, never},
        {"lamp/base.sur", ReadCompanions, never},         {"room/room.cid", ReadFigureOf, never},
        {"room/action/sway.keys/copies.idx", idx, never, false},
        {"lamp.cho", ReadScene, never},                   {"lamp/checker.mat", ReadMaterial, never, false},
        {"PROJECTS.QPX", ReadProjects, betweenRecords, false},
        // (A spine's nodes, and a frame's, are not counted: they may end at any node.)
        {"motion/moved_and_bent.mus", ReadMotion, never, false},  {"motion/old_z.mus", ReadMotion, never, false},
        {"motion/raise.muf", ReadMotion, betweenRecords, false, false},
        {"motion/bent_arm.spi", ReadMotion, betweenRecords, false},
        {"motion/raised.spf", ReadMotion, betweenRecords, false, false},
    };
    fs::create_directories(folder + "/motion");
    for (const char* file : {"edits/moved_and_bent.mus", "old_z.mus", "edits/raise.muf", "bent_arm.spi", "raised.spf"})
        fs::copy_file(kRoot + "/editors/tests/data/" + file, folder + "/motion/" + fs::path(file).filename().string());
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.file);
        const std::string path = folder + "/" + k.file;
        const std::string whole = ReadFileBytes(path);
        ASSERT_FALSE(whole.empty());
        ASSERT_TRUE(Read(k.read, path).read);
        int refused = 0, read = 0;
        for (const std::size_t cut : Cuts(whole)) {
            const std::string bytes = whole.substr(0, cut);
            SCOPED_TRACE("cut at " + std::to_string(cut));
            ASSERT_TRUE(WriteFileBytes(path, bytes));
            seam.boxes.clear();
            seam.prompts.clear();
            g_frameCopy = {};
            Taken t = k.read(path);
            for (const RecordingSeam::Box& b : seam.boxes) {
                std::string text = b.text;  // (a frame is read from a copy: named as the file)
                const std::size_t copy = g_frameCopy.first.empty() ? std::string::npos : text.find(g_frameCopy.first);
                if (copy != std::string::npos) text.replace(copy, g_frameCopy.first.size(), g_frameCopy.second);
                t.boxes.push_back(text);
            }
            if (t.read) {
                ++read;
                LetGoOfReads();
                if (AtLineStart(whole, cut)) {
                    EXPECT_TRUE(k.mayEndThere(bytes)) << t;
                } else if (whole.find_first_not_of(" \t", cut) < whole.find('\n', cut)) {
                    // Cut inside a line, before what it holds: it reads as another line.
                    ADD_FAILURE() << "a line cut inside was read whole\n" << t;
                } else {
                    ASSERT_TRUE(WriteFileBytes(path, bytes + "\n"));
                    EXPECT_EQ(Read(k.read, path), t);
                    ASSERT_TRUE(WriteFileBytes(path, bytes));
                }
            } else {
                ++refused;
                EXPECT_TRUE(!k.named || Named(t, path)) << t;
                if (k.stamped) {
                    seam.boxes.clear();
                    seam.boxAnswers = {0};
                    EXPECT_EQ(ApproveReplacing(String(path.c_str())), 0);
                    ASSERT_EQ(seam.boxes.size(), 1u);
                    EXPECT_NE(seam.boxes[0].text.find(path), std::string::npos) << seam.boxes[0].text;
                    seam.boxAnswers.clear();
                }
            }
            EXPECT_EQ(ReadFileBytes(path), bytes);
            LetGoOfReads();
            ClearLogicalDrives();
        }
        std::printf("%s: %d cuts read whole, %d refused\n", k.file, read, refused);
        EXPECT_GT(refused, read);
        ASSERT_TRUE(WriteFileBytes(path, whole));
    }
}

// A name of the code page's own beyond ASCII: Japanese where it is 932 (second bytes "\\" and
// letters), Western letters where it is 1252; Japanese in UTF-8 in native builds, whose code
// page that is.
std::string OwnName() {
#ifdef _WIN32
    return GetACP() == 932 ? KX_SO KX_HYO KX_UDE : "d\xE9j\xE0";
#else
    return "\xE3\x82\xBD\xE8\xA1\xA8\xE8\x85\x95";
#endif
}

// The lamp with its base's model file named `base`.seg and its arm's `arm`.seg (the figure,
// its attributes, its action and the scene naming them so).
void NameTheLampsParts(const std::string& folder, const std::string& base, const std::string& arm) {
    for (const auto& [was, stem] : {std::pair<std::string, std::string>{"base", base}, {"arm", arm}}) {
        if (was == stem) continue;
        ASSERT_TRUE(WriteFileBytes(folder + "/lamp/" + stem + ".seg",
                                   ReadFileBytes(folder + "/lamp/" + was + ".seg")));
        ASSERT_EQ(std::remove((folder + "/lamp/" + was + ".seg").c_str()), 0);
        for (const char* file : {"lamp/lamp.fig", "lamp/lamp.att", "lamp/action/hop.act", "lamp.cho"}) {
            std::string text = ReadFileBytes(folder + "/" + file);
            for (std::size_t at; (at = text.find(was + ".seg")) != std::string::npos;)
                text.replace(at, was.size(), stem);
            ASSERT_TRUE(WriteFileBytes(folder + "/" + file, text));
        }
    }
}

// The lamp with its base's model file named `stem`.seg.
void NameTheLampsBase(const std::string& folder, const std::string& stem) {
    NameTheLampsParts(folder, stem, "arm");
}

// The lamp whose base has a name of the code page (Japanese on a Japanese system, its second
// bytes "\\" and letters), its figure and attribute files in every form an editor saves, UTF-16
// among them, and its attribute file saved as UTF-8 with its mark and without: the figure opens
// as with its files as the program wrote them, every segment with its materials, without a
// word. An attribute file in UTF-8 with its mark naming a segment with a character the code
// page has no place for is refused naming it (the figure does not open), and left as it is.
TEST_F(EditedDocuments, TheLampAndItsAttributesInEveryEditorFormReadAsWrittenWithNamesOfTheCodePageJapanese) {
    const std::string folder = dir.File("sample");
    fs::copy(kRoot + "/samples/lamp", folder, fs::copy_options::recursive);
    const std::string stem = OwnName();
    ASSERT_NO_FATAL_FAILURE(NameTheLampsBase(folder, stem));
    const Reader open = [&](const std::string&) {
        Taken t;
        Figure* figure = LoadFigure(String((folder + "/lamp/lamp.fig").c_str()));
        t.read = figure != nullptr;
        if (figure) t.text = FigureText(figure);
        DestroyFigure(figure);
        return t;
    };
    const Taken asWritten = Read(open, folder);
    ASSERT_TRUE(asWritten.read) << asWritten;
    ASSERT_TRUE(asWritten.boxes.empty()) << asWritten;
    ASSERT_NE(asWritten.text.find(stem + ".seg\n1 0 "), std::string::npos) << asWritten;
    for (const char* name : {"lamp/lamp.fig", "lamp/lamp.att"}) {
        SCOPED_TRACE(name);
        const std::string path = folder + "/" + name;
        const std::string lines = ReadFileBytes(path);
        std::vector<std::pair<std::string, std::string>> forms;
        for (const EditorForm& form : kEditorForms)
            if (EditorFormHolds(lines, form)) forms.emplace_back(form.what, InEditorForm(lines, form));
        const std::string utf8 = TextAsUtf8(lines);
        if (!utf8.empty()) {
            forms.emplace_back("UTF-8, its mark", "\xEF\xBB\xBF" + utf8);
            forms.emplace_back("UTF-8, no mark", utf8);
        }
        for (const auto& [what, bytes] : forms) {
            SCOPED_TRACE(what);
            ASSERT_TRUE(WriteFileBytes(path, bytes));
            EXPECT_EQ(Read(open, path), asWritten);
            EXPECT_EQ(ReadFileBytes(path), bytes);
        }
        ASSERT_TRUE(WriteFileBytes(path, lines));
    }
#ifdef _WIN32
    // A character of no code page the tests run in (Thai) in a segment's name, with the UTF-8
    // mark; and without it, in a record of its own beside the segments' (a record left by an
    // editor; under 932 also "café.seg", or an emoji): never read as the code page's bytes,
    // the segments' materials dropped, but refused naming the file, and a save over it asks.
    const std::string att = folder + "/lamp/lamp.att";
    const std::string utf8 = TextAsUtf8(ReadFileBytes(att));
    std::string marked = utf8;
    marked.replace(marked.find(".seg"), 0, "\xE0\xB8\x81");
    std::vector<std::string> beyond = {"\xEF\xBB\xBF" + marked};
    std::vector<std::string> records = {"\xE0\xB8\x81.seg"};
    if (GetACP() == 932) records.insert(records.end(), {"caf\xC3\xA9.seg", "\xF0\x9F\x98\x80.seg"});
    for (const std::string& name : records)
        beyond.push_back(utf8 + name + "\n1 0 1\n0 0 0.3 1 1 0\n0 0 0 0 0 0 0.2 0.2 0.2\n1 0\nnosurface\n");
    for (const std::string& bytes : beyond) {
        SCOPED_TRACE(bytes.substr(bytes.size() > 120 ? bytes.size() - 120 : 0));
        ASSERT_TRUE(WriteFileBytes(att, bytes));
        const Taken refused = Read(open, att);
        EXPECT_FALSE(refused.read);
        EXPECT_EQ(refused.boxes, std::vector<std::string>{ResStringFormat(13543, att.c_str()).Text()});
        EXPECT_EQ(ReadFileBytes(att), bytes);
        // Opened again (the read above let go of what it noted), then a save over it.
        Figure* figure = LoadFigure(String((folder + "/lamp/lamp.fig").c_str()));
        EXPECT_EQ(figure, nullptr);
        DestroyFigure(figure);
        seam.boxes.clear();
        seam.boxAnswers = {0};
        EXPECT_EQ(ApproveReplacing(String(att.c_str())), 0);
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_NE(seam.boxes[0].text.find(att), std::string::npos) << seam.boxes[0].text;
        seam.boxAnswers.clear();
        LetGoOfReads();
        EXPECT_EQ(ReadFileBytes(att), bytes);
    }
#endif
}

// Names whose bytes are well-formed UTF-8 too: half-width katakana pairs in code page 932 (ﾐｸ
// is D0 B8, "и" in UTF-8; ﾎｼ is CE BC, "μ"), and apart a kanji that is not (腕) beside one
// such pair; "CafÃ©" and "NÃ¤he" in 1252 ("Café" and "Nähe" in UTF-8), and "déjà", which is
// not, beside one. (Native builds: the same bytes, UTF-8 names of their own code page.)
std::vector<std::pair<std::string, std::string>> NamesAlsoUtf8() {
#ifdef _WIN32
    if (GetACP() == 932) return {{"\xD0\xB8", "\xCE\xBC"}, {KX_UDE, "\xD0\xB8"}};
    return {{"Caf\xC3\xA9", "N\xC3\xA4he"}, {"d\xE9j\xE0", "Caf\xC3\xA9"}};
#else
    return {{"Caf\xC3\xA9", "N\xC3\xA4he"}};
#endif
}

// The files of a folder's tree and their bytes.
std::map<std::string, std::string> FilesAndBytes(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& f : FilesBelow(folder)) files[f] = ReadFileBytes(folder + "/" + f);
    return files;
}

// Every kind of document the program writes, written by its own writers with names whose bytes
// are UTF-8 too (the lamp's base and arm, the base's group, colour and decal picture, a light
// of the scene, two projects of the project list, a material): each opens without a word or a
// question, every name, option, skin and key as saved (the arm's keys in the lamp's hop.act
// kept through Save Action), and saved again by its own save it is byte for byte the same.
// Before, under code page 932 the figure asked to locate "и.seg", its skins and an action's
// keys of the part went without a word, and names of groups, lights and projects came back as
// Cyrillic or Greek letters and were saved so.
TEST_F(EditedDocuments,
       EveryKindOfDocumentWithNamesThatAreUtf8TooReadsBackAsSavedAndSavesAgainTheSameJapanese) {
    const std::string material = kRoot + "/materials/tests/data/checker_to_gradient.mat";
    int round = 0;
    for (const auto& [base, arm] : NamesAlsoUtf8()) {
        SCOPED_TRACE("the base " + base + ", the arm " + arm);
        const std::string folder = dir.File("names" + std::to_string(++round));
        ASSERT_NO_FATAL_FAILURE(MakeLampDocuments(folder, base, arm));
        const auto at = [&](const std::string& name) { return String((folder + "/" + name).c_str()); };
        // What the sample has none of, written by the program: the lamp's action keying the
        // renamed parts, the scene with a light named so, a project list, a material.
        {
            Figure* lamp = LoadFigure(at("lamp/lamp.fig"));
            ASSERT_NE(lamp, nullptr);
            Action hop;
            hop.path = at("lamp/action/hop.act");
            ASSERT_TRUE(LoadActionsForFigures(lamp, &hop));
            hop.flags |= ACTION_CHANGED;
            ASSERT_EQ(SaveAction(lamp, &hop), 1);
            ClearFigureActionState(lamp);
            DestroyFigure(lamp);
            LetGoOfReads();
            std::string scene = ReadFileBytes(folder + "/lamp.cho");
            const std::size_t key = scene.find("\nkey\n");
            ASSERT_NE(key, std::string::npos);
            scene.replace(key + 1, 3, base);
            ASSERT_TRUE(WriteFileBytes(folder + "/lamp.cho", scene));
            Choreography c;
            ASSERT_EQ(OpenChoreography(at("lamp.cho"), &c), 1);
            ASSERT_EQ(SaveChoreography(&c, at("lamp.cho")), 1);
            FreeChoreographyObjects(&c);
            LetGoOfReads();
            ClearLogicalDrives();
            SetProjectListPath(at("PROJECTS.QPX"));
            ASSERT_NE(AddLogicalDrive(String((base + ":").c_str()), at("lamp")), nullptr);
            ASSERT_NE(AddLogicalDrive(String((arm + ":").c_str()), at("room")), nullptr);
            ASSERT_EQ(SaveLogicalDrives(), 1);
            ClearLogicalDrives();
            ASSERT_TRUE(WriteFileBytes(folder + "/lamp/" + arm + ".mat", ReadFileBytes(material)));
            Attribute* root = ReadMaterialRef(at("lamp/" + arm + ".mat"));
            ASSERT_NE(root, nullptr);
            ASSERT_EQ(WriteMaterialFile(root), 1);
            DestroyMaterial(root);
        }
        const std::map<std::string, std::string> saved = FilesAndBytes(folder);
        // Each document opened as the program opens it, what it read checked, and saved again.
        const struct Kind {
            const char* what;
            std::function<void()> openAndSave;
        } kinds[] = {
            {"the lamp's figure, attributes and skins",
             [&] {
                 Figure* lamp = LoadFigure(at("lamp/lamp.fig"));
                 ASSERT_NE(lamp, nullptr);
                 const std::string text = FigureText(lamp);
                 for (const std::string& part : {base, arm}) {
                     EXPECT_NE(text.find("\n" + part + ".seg\n"), std::string::npos) << text;
                     EXPECT_NE(text.find(part + ".seg copy 0 skins 1-2 12-40\n"), std::string::npos) << text;
                 }
                 lamp->figureFlags |= kFigureChanged | kFigureSkinChanged;
                 EXPECT_EQ(WriteFigureFile(lamp), 1);
                 DestroyFigure(lamp);
             }},
            {"the base's model, groups, colours and decals",
             [&] {
                 Segment model;
                 model.name = folder + "/lamp/" + base + ".seg";
                 ASSERT_EQ(LoadSegmentModel(&model), 1);
                 ASSERT_EQ(LoadSegmentCompanions(&model), 1);
                 ASSERT_NE(model.groups, nullptr);
                 ASSERT_NE(model.colorMap, nullptr);
                 EXPECT_EQ(model.colorMap->name, arm);
                 ASSERT_NE(model.surfaceMap, nullptr);
                 ASSERT_NE(model.surfaceMap->image, nullptr);
                 EXPECT_TRUE(SameFilePath(model.surfaceMap->image->fileName.c_str(),
                                          (folder + "/lamp/" + base + ".tga").c_str()))
                     << model.surfaceMap->image->fileName;
                 model.flags |=
                     SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED | SEG_GROUPS_CHANGED;
                 EXPECT_EQ(SaveSegment(&model), 1);
             }},
            {"the lamp's action, its arm's keys among them",
             [&] {
                 Figure* lamp = LoadFigure(at("lamp/lamp.fig"));
                 ASSERT_NE(lamp, nullptr);
                 Action hop;
                 hop.path = at("lamp/action/hop.act");
                 ASSERT_TRUE(LoadActionsForFigures(lamp, &hop));
                 Segment* keyed = nullptr;
                 Walk(lamp->rootSegment, [&](Segment* s) {
                     if (String(s->name.c_str()).FileName() == String((arm + ".seg").c_str())) keyed = s;
                 });
                 ASSERT_NE(keyed, nullptr);
                 const ChannelSet* keys = SkeletalChannelsOf(keyed);
                 ASSERT_NE(keys, nullptr);
                 const std::string text =
                     Written([&](std::FILE* f) { return WriteChannelSet(f, keys) == 1; });
                 EXPECT_NE(text.find("\n" + arm + ".seg\n"), std::string::npos) << text;
                 EXPECT_NE(text.find("\n0 -100\n"), std::string::npos) << text;
                 hop.flags |= ACTION_CHANGED;
                 EXPECT_EQ(SaveAction(lamp, &hop), 1);
                 ClearFigureActionState(lamp);
                 DestroyFigure(lamp);
             }},
            {"the room's figure, identities, action, copy's keys and their index",
             [&] {
                 Figure* room = LoadFigure(at("room/room.fig"));
                 ASSERT_NE(room, nullptr);
                 ASSERT_NE(room->firstAttached, nullptr);
                 Action sway;
                 sway.path = at("room/action/sway.act");
                 ASSERT_TRUE(LoadActionsForFigures(room, &sway));
                 EXPECT_NE(KeysText(room, sway).find("\n" + base + ".seg\n"), std::string::npos);
                 room->figureFlags |= kFigureChanged;
                 EXPECT_EQ(WriteFigureFile(room), 1);
                 sway.flags |= ACTION_CHANGED;
                 EXPECT_EQ(SaveActionIfChanged(room, &sway), 1);
                 ClearFigureActionState(room);
                 DestroyFigure(room);
             }},
            {"the scene and its light",
             [&] {
                 Choreography c;
                 ASSERT_EQ(OpenChoreography(at("lamp.cho"), &c), 1);
                 const std::string text = Written([&](std::FILE* f) {
                     BaseDirectoryScope scope(String(folder.c_str()));
                     return WriteChoreography(f, &c) == 1;
                 });
                 EXPECT_NE(text.find("\n" + base + "\n"), std::string::npos) << text;
                 EXPECT_EQ(SaveChoreography(&c, at("lamp.cho")), 1);
                 FreeChoreographyObjects(&c);
             }},
            {"the project list",
             [&] {
                 ClearLogicalDrives();
                 LoadLogicalDrivesFrom(at("PROJECTS.QPX"));
                 EXPECT_NE(FindLogicalDrive(String((base + ":").c_str())), nullptr);
                 EXPECT_NE(FindLogicalDrive(String((arm + ":").c_str())), nullptr);
                 EXPECT_EQ(SaveLogicalDrives(), 1);
                 ClearLogicalDrives();
             }},
            {"a material",
             [&] {
                 Attribute* root = ReadMaterialRef(at("lamp/" + arm + ".mat"));
                 ASSERT_NE(root, nullptr);
                 EXPECT_EQ(WriteMaterialFile(root), 1);
                 DestroyMaterial(root);
             }},
        };
        for (const Kind& k : kinds) {
            SCOPED_TRACE(k.what);
            seam.boxes.clear();
            seam.prompts.clear();
            k.openAndSave();
            EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
            EXPECT_TRUE(seam.prompts.empty()) << seam.prompts.front().prompt;
            LetGoOfReads();
        }
        EXPECT_EQ(FilesAndBytes(folder), saved);
    }
}

// A project list saved as Unicode (UTF-16 in either byte order, with its mark or without)
// naming folders of the code page's names reads its projects, and the next project added keeps
// them all (the list written again as the program writes it). A list the program cannot read
// whole (its last project's line cut; on Windows, UTF-16 holding a character the code page has
// no place for) is refused naming it, never read as no projects: adding a project then writes
// nothing over it, saying so, and the file is left byte for byte.
TEST_F(EditedDocuments, AProjectListSavedAsUnicodeReadsItsProjectsAndAddingOneKeepsThemJapanese) {
    const std::string list = dir.File("PROJECTS.QPX");
    const std::string own = dir.File(OwnName());
    ClearLogicalDrives();
    SetProjectListPath(String(list.c_str()));
    ASSERT_NE(AddLogicalDrive(String("Lamp:"), String((own + "\\lamp").c_str())), nullptr);
    ASSERT_NE(AddLogicalDrive(String("Room:"), String((own + "\\room").c_str())), nullptr);
    ASSERT_EQ(SaveLogicalDrives(), 1);
    const std::string lines = ReadFileBytes(list);
    const auto drives = [] {
        std::string text;
        for (LogicalDrive* d = GetLogicalDriveList(); d; d = d->next)
            text += std::string(d->name.Text()) + "=" + d->directory.Text() + ";";
        return text;
    };
    const std::string two = drives();
    // The program's start: the list read from where it stands.
    const auto start = [&] {
        ClearLogicalDrives();
        SetProjectListPath(String(list.c_str()));
        LoadLogicalDrives();
    };
    int unicode = 0;
    for (const EditorForm& form : kEditorForms) {
        if (form.encoding == EditorForm::kCodePage || !EditorFormHolds(lines, form)) continue;
        SCOPED_TRACE(form.what);
        ++unicode;
        ASSERT_TRUE(WriteFileBytes(list, InEditorForm(lines, form)));
        seam.boxes.clear();
        start();
        EXPECT_EQ(drives(), two);
        ASSERT_NE(AddLogicalDriveAndSave(String("Extra:"), String((own + "\\extra").c_str())), nullptr);
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        const std::string three = drives();
        start();
        EXPECT_EQ(drives(), three);
        EXPECT_NE(three.find("Lamp:"), std::string::npos);
        EXPECT_NE(three.find("Room:"), std::string::npos);
    }
    EXPECT_EQ(unicode, std::count_if(std::begin(kEditorForms), std::end(kEditorForms), [](const EditorForm& f) {
                  return f.encoding != EditorForm::kCodePage;
              }));
    std::vector<std::pair<std::string, int>> refused = {{lines.substr(0, lines.find('\n')), 13541}};
#ifdef _WIN32
    std::u16string units;
    ASSERT_TRUE(editor_forms_detail::Utf16Units(lines, &units));
    units.insert(units.begin() + 2, char16_t(0x0E01));
    std::string bytes = "\xFF\xFE";
    for (char16_t u : units) bytes += char(u & 0xFF), bytes += char(u >> 8);
    refused.emplace_back(bytes, 13543);
#endif
    for (const auto& [bytes, message] : refused) {
        SCOPED_TRACE(message);
        ASSERT_TRUE(WriteFileBytes(list, bytes));
        seam.boxes.clear();
        start();
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].text, ResStringFormat(message, list.c_str()).Text());
        seam.boxes.clear();
        AddLogicalDriveAndSave(String("Extra:"), String((own + "\\extra").c_str()));
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13479, list.c_str()).Text());
        EXPECT_EQ(ReadFileBytes(list), bytes);
    }
}

}  // namespace
