// A segment as a document: saved with its companion files, loaded, saved again alike;
// saves that fail say so and keep the window open; loads that fail change nothing; decals
// stay glued to their patches through rebuilds, saves and loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/util/error_log.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/host_files.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/util/pool_faults.h"
#include "imaging/image.h"
#include "imaging/image_cache.h"
#include "imaging/targa.h"
#include "materials/material_list.h"
#include "model/io/export_switches.h"
#include "model/io/skin_file.h"
#include "model/patch/tests/model_builder.h"
#include "model/segment/edit_state.h"
#include "model/segment/group_file.h"
#include "model/segment/segment_commands.h"
#include "model/segment/segment_file.h"
#include "model/spline/spline_edit.h"
#include "testing/editor_forms.h"
#include "testing/failing_reads.h"
#include "testing/japanese_names.h"
#include "testing/pool_refusals.h"
#include "testing/recording_seam.h"
#include "testing/save_fault.h"
#include "testing/temp_dir.h"

namespace {

// Picture coordinates glued to a patch, as a function of the corner ids alone: a corner's
// coordinate follows its id; a side from id a to id b (a < b) has tangents T(a, b) at a and
// U(a, b) at b, and the side run the other way has -U, -T.
void ExpectedVectors(const std::int32_t ids[4], float out[36]) {
    static const int from[4] = {0, 1, 3, 0}, to[4] = {1, 2, 2, 3};
    for (int k = 0; k < 4; ++k) {
        out[3 * k] = 10.0f * ids[k];
        out[3 * k + 1] = 20.0f * ids[k] + 1;
        out[3 * k + 2] = 0.5f;
    }
    for (int s = 0; s < 4; ++s) {
        std::int32_t a = ids[from[s]], b = ids[to[s]];
        std::int32_t lo = a < b ? a : b, hi = a < b ? b : a;
        float t[3] = {float(lo), float(hi), float(lo * hi)};
        float u[3] = {float(-hi), float(lo + hi), 0.25f};
        for (int i = 0; i < 3; ++i) {
            out[12 + 3 * s + i] = a <= b ? t[i] : -u[i];
            out[24 + 3 * s + i] = a <= b ? u[i] : -t[i];
        }
    }
}

constexpr int kMsgDiskFull = 13596;

class SegmentDocuments : public testing::Test {
protected:
    void TearDown() override {
        FreeAllImages();
        ClearMaterialList();
        DisableLog();
        SetLogFileName(String());
    }

    // A 2 x 2 lattice model with a group, a colour on the first patch and a decal glued to
    // every patch, saved as head.seg.
    void MakeDocument(Segment& seg) {
        seg.name = dir.File("head.seg");
        ModelBuilder b;
        ModelBuilder::Lattice(b, 3);
        seg.SetModelRecord(NewEmptyModelRecord());
        *seg.ModelSplines() = b.Release();
        ASSERT_TRUE(CopyModelToWorking(&seg));
        seg.highestNumber = static_cast<std::int32_t>(MaxCpNumber(*seg.ModelSplines()));
        ASSERT_EQ(FindSegmentPatches(&seg, 1), 1);
        ASSERT_EQ(seg.patchCount, 4);

        const float value[3] = {1, 2, 3};
        std::vector<ControlPoint*> members{(*seg.ModelSplines())->first, (*seg.ModelSplines())->first->next};
        NewGroupRecord(members, "brow line", &seg.groups, value);

        auto* colour = new ColorMapNode;
        colour->name = "skin";
        colour->rgb[0] = 0.75f, colour->rgb[1] = 0.5f, colour->rgb[2] = 0.25f;
        ColorMapEntry e{};
        for (int k = 0; k < 4; ++k) e.ids[k] = static_cast<std::int32_t>(seg.patches[0].cornerIds[k]);
        colour->entries.push_back(e);
        seg.colorMap = colour;

        std::unique_ptr<Image> pixels(CreateImage(64, 32, 3, nullptr));
        ASSERT_TRUE(pixels);
        ASSERT_EQ(SaveImageAsTga(*pixels, dir.File("face.tga"), false), 1);
        auto* decal = new Decal;
        decal->kind = 3;
        decal->parameter = 0.75f;
        decal->settings[4] = 7;
        decal->image = GetImage(dir.File("face.tga"), 0, kLoadHeaderOnly | kLoadKeyColor);
        ASSERT_NE(decal->image, nullptr);
        seg.surfaceMap = decal;
        for (int i = 0; i < seg.patchCount; ++i) {
            DecalPatchItem* item = NewDecalPatchItem(decal);
            for (int k = 0; k < 4; ++k) item->ids[k] = static_cast<std::int32_t>(seg.patches[i].cornerIds[k]);
            ExpectedVectors(item->ids, item->vectors);
            AppendPendingItem(decal, item);
        }
        seg.flags |= SEG_PATCHES_STALE | SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED |
                     SEG_GROUPS_CHANGED;
        ASSERT_EQ(FindSegmentPatches(&seg, 1), 1);
        ASSERT_EQ(SaveSegment(&seg), 1);
        EXPECT_EQ(seg.flags & (SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED | SEG_GROUPS_CHANGED),
                  0);
    }

    // Every patch carries exactly one item, whose vectors are those its ids call for.
    void ExpectDecalsInPlace(Segment& seg, int* reordered = nullptr) {
        ASSERT_EQ(FindSegmentPatches(&seg, 1), 1);
        ASSERT_EQ(seg.patchCount, 4);
        for (int i = 0; i < seg.patchCount; ++i) {
            const Patch& p = seg.patches[i];
            ASSERT_NE(p.mapItems, nullptr) << "patch " << i;
            EXPECT_EQ(p.mapItems->next, nullptr);
            float want[36];
            ExpectedVectors(p.mapItems->ids, want);
            for (int k = 0; k < 4; ++k) EXPECT_EQ(p.mapItems->ids[k], static_cast<std::int32_t>(p.cornerIds[k]));
            for (int v = 0; v < 36; ++v) EXPECT_FLOAT_EQ(p.mapItems->vectors[v], want[v]) << "patch " << i << " value " << v;
            if (reordered) *reordered += before_.count(i) && before_[i] != p.cornerIds[0];
        }
    }

    // A lattice of places x places points without decals, colours or groups, saved as name.
    void MakeBare(Segment& seg, const std::string& name = "lone.seg", int places = 3) {
        seg.name = dir.File(name);
        seg.SetModelRecord(NewEmptyModelRecord());
        ModelBuilder b;
        ModelBuilder::Lattice(b, places);
        *seg.ModelSplines() = b.Release();
        ASSERT_TRUE(CopyModelToWorking(&seg));
        seg.flags |= SEG_MODEL_CHANGED;
        ASSERT_EQ(SaveSegment(&seg), 1);
    }

    std::string Bytes(const std::string& name) { return ReadFileBytes(dir.File(name)); }
    // Every file of the test's folder (and below) with its bytes.
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (const std::string& name : FilesBelow(dir.Path())) files[name] = ReadFileBytes(dir.File(name));
        return files;
    }
    // The files of `before` as they are now: the same map when none changed or went.
    std::map<std::string, std::string> Now(const std::map<std::string, std::string>& before) const {
        std::map<std::string, std::string> now;
        for (const auto& kept : before)
            if (std::FILE* f = std::fopen(dir.File(kept.first).c_str(), "rb")) {
                std::fclose(f);
                now[kept.first] = ReadFileBytes(dir.File(kept.first));
            }
        return now;
    }
    // Ids of the string-table boxes shown (texts built on the spot, such as the folder
    // message of a failed save, have id 0).
    std::vector<int> NumberedBoxes() const {
        std::vector<int> ids;
        for (int id : seam.BoxIds())
            if (id) ids.push_back(id);
        return ids;
    }

    RecordingSeam seam;
    TempDir dir;
    std::map<int, std::uint32_t> before_;  // first corner id of each patch before an edit
};

const char* const kCompanions[] = {".seg", ".sur", ".col", ".grp"};

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }
constexpr int kMsgFilesExist = 13462;  // "These files are there already. ... Replace these files?"

}  // namespace

TEST_F(SegmentDocuments, SaveLoadSaveGivesTheSameFiles) {
    Segment a;
    MakeDocument(a);
    for (const char* ext : kCompanions) EXPECT_FALSE(Bytes(std::string("head") + ext).empty()) << ext;
    EXPECT_NE(Bytes("head.sur").find("face.tga\n"), std::string::npos);

    // The figure's skin file travels with its segments.
    a.skins = new SkinRecord{nullptr, 3, 7, nullptr};
    SkinFigure body{String(dir.File("body.fig").c_str()), &a, kFigureSkinChanged};
    ASSERT_EQ(WriteSkinFile(&body), 1);
    FreeSkinList(&a.skins);

    Segment b;
    b.name = dir.File("head.seg");
    ASSERT_EQ(LoadSegmentModel(&b), 1);
    SkinFigure again{String(dir.File("body.fig").c_str()), &b, 0};
    ASSERT_EQ(ReadSkinFile(&again), kSkinRead);
    ASSERT_NE(b.skins, nullptr);
    again.name = dir.File("again.fig").c_str();
    again.flags = kFigureSkinChanged;
    ASSERT_EQ(WriteSkinFile(&again), 1);
    FreeSkinList(&b.skins);
    EXPECT_EQ(Bytes("again.ski"), Bytes("body.ski"));
    EXPECT_NE(std::find(seam.progress.begin(), seam.progress.end(), "Loading [head.seg]"), seam.progress.end());
    ASSERT_NE(b.groups, nullptr);
    EXPECT_EQ(b.groups->name, "brow line");
    ASSERT_NE(b.colorMap, nullptr);
    ASSERT_NE(b.surfaceMap, nullptr);
    ExpectDecalsInPlace(b);
    EXPECT_TRUE(b.patches[0].flags & PATCH_PLAIN_COLOR);

    b.name = dir.File("again.seg");
    b.flags |= SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED | SEG_GROUPS_CHANGED;
    ASSERT_EQ(SaveSegment(&b), 1);
    for (const char* ext : kCompanions)
        EXPECT_EQ(Bytes(std::string("again") + ext), Bytes(std::string("head") + ext)) << ext;
    EXPECT_TRUE(seam.boxes.empty());
}

TEST_F(SegmentDocuments, DecalsKeepTheirPictureWhenARebuildTurnsThePatchCorners) {
    Segment seg;
    MakeDocument(seg);
    for (int i = 0; i < seg.patchCount; ++i) before_[i] = seg.patches[i].cornerIds[0];
    // Reversing the first spline makes the finder start its patches at other corners.
    ReverseSpline(*seg.ModelSplines());
    ReverseSpline(seg.workingSplines);
    UpdateSplines(*seg.ModelSplines());
    UpdateSplines(seg.workingSplines);
    seg.flags |= SEG_PATCHES_STALE | SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED;
    int reordered = 0;
    ExpectDecalsInPlace(seg, &reordered);
    EXPECT_GT(reordered, 0) << "the rebuild should start some patch at another corner";

    ASSERT_EQ(SaveSegment(&seg), 1);
    Segment loaded;
    loaded.name = seg.name;
    ASSERT_EQ(LoadSegmentModel(&loaded), 1);
    ExpectDecalsInPlace(loaded);
}

TEST_F(SegmentDocuments, MovingAPointKeepsTheDecalsDeletingACornerDropsItsItem) {
    Segment seg;
    MakeDocument(seg);
    for (ControlPoint* cp = AttachChainHead(seg.workingSplines->first); cp; cp = cp->attachNext) cp->vectors[2] = 0.5f;
    seg.flags |= SEG_PATCHES_STALE;
    ExpectDecalsInPlace(seg);
    // The last spline's middle point is a corner of two patches.
    SplineNode* last = seg.workingSplines;
    while (last->next) last = last->next;
    DeleteSpline(&seg.workingSplines, last);
    seg.flags |= SEG_PATCHES_STALE;
    ASSERT_EQ(FindSegmentPatches(&seg, 1), 1);
    int items = 0;
    for (int i = 0; i < seg.patchCount; ++i)
        for (DecalPatchItem* it = seg.patches[i].mapItems; it; it = it->next) ++items;
    EXPECT_EQ(items, seg.patchCount);
    EXPECT_LT(seg.patchCount, 4);
}

TEST_F(SegmentDocuments, SaveWritesWhatChangedAndReportsEachFailure) {
    const struct {
        std::uint16_t flag;
        const char* ext;
        int box;
    } cases[] = {{SEG_MODEL_CHANGED, ".seg", 44},
                 {SEG_SURFACE_MAP_CHANGED, ".sur", 81},
                 {SEG_COLOR_MAP_CHANGED, ".col", 91},
                 {SEG_GROUPS_CHANGED, ".grp", 71}};
    Segment seg;
    MakeDocument(seg);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        seg.name = dir.File(std::string("one_") + c.ext + "x.seg");
        seg.flags |= c.flag;
        ASSERT_EQ(SaveSegment(&seg), 1);
        EXPECT_EQ(seg.flags & c.flag, 0);
        for (const char* ext : kCompanions)
            EXPECT_EQ(!ReadFileBytes(CompanionFileName(seg.name, ext)).empty(), std::string(ext) == c.ext) << ext;
    }
    // Nothing changed: nothing written, and that is a success.
    seg.name = dir.File("none.seg");
    EXPECT_EQ(SaveSegment(&seg), 1);
    EXPECT_TRUE(ReadFileBytes(seg.name).empty());

    // A folder that cannot be made (a file has its name): every writer fails, each says
    // so, nothing is cleared.
    ASSERT_TRUE(WriteFileBytes(dir.File("blocker"), "x"));
    seg.name = dir.File("blocker/head.seg");
    std::uint16_t all = SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED | SEG_GROUPS_CHANGED;
    seg.flags |= all;
    EXPECT_EQ(SaveSegment(&seg), 0);
    EXPECT_EQ(NumberedBoxes(), (std::vector<int>{44, 81, 91, 71}));
    EXPECT_EQ(seg.flags & all, all);
    EXPECT_EQ(seam.busyDepth, 0);
}

TEST_F(SegmentDocuments, FailedWriteLeavesTheOldCompanionAsItWas) {
    Segment seg;
    MakeDocument(seg);
    std::string good = Bytes("head.sur");
    seg.flags |= SEG_SURFACE_MAP_CHANGED;
    {
        FailingSave fault(dir.File("head.sur"));
        EXPECT_EQ(SaveSegment(&seg), 0);
    }
#ifdef _WIN32
    // Another program holds the older file: the decals' trouble, which file and why.
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{81});
#else
    // The disk took no file this large: said as a full disk, naming the file.
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(
        seam.boxes[0].text,
        ResStringFormat(kMsgDiskFull, ResolvedFileName(String(dir.File("head.sur").c_str())).Text()).Text());
#endif
    EXPECT_EQ(Bytes("head.sur"), good);
    EXPECT_TRUE(UnfinishedFiles(dir.Path()).empty());
    // The decals are still on their patches.
    ExpectDecalsInPlace(seg);
}

// The model, its decals, colours and groups saved as the disk fills (a disk that takes no file
// past a size, each limit from nothing to past the largest file): a Save that fails says so
// once, as a full disk, naming the file that met it, and no file's own trouble; every file is
// as it was and the model still to be saved. With room again, the same Save writes every file.
TEST_F(SegmentDocuments, ADiskThatFillsIsToldOnceAsAFullDisk) {
#ifdef _WIN32
    GTEST_SKIP() << "a disk that fills under Wine: kx_segment_disk_full";
#else
    Segment seg;
    MakeDocument(seg);
    const char* files[] = {"head.seg", "head.sur", "head.col", "head.grp"};
    std::map<std::string, std::string> before;
    std::set<long> limits = {0, 1};
    for (const char* f : files) {
        before[f] = Bytes(f);
        limits.insert(static_cast<long>(before[f].size()) - 1);
    }
    const std::uint16_t all =
        SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED | SEG_GROUPS_CHANGED;
    for (const long limit : limits) {
        SCOPED_TRACE("files may hold " + std::to_string(limit) + " bytes");
        seg.flags |= all;
        seam.boxes.clear();
        {
            FailingSave full(std::string(), limit);
            EXPECT_EQ(SaveSegment(&seg), 0);
        }
        ASSERT_EQ(seam.boxes.size(), 1u) << seam.boxes.back().text;
        const std::string said = seam.boxes[0].text;
        const std::string words = ResString(kMsgDiskFull).Text();
        EXPECT_NE(said.find(words.substr(words.find("%s") + 2)), std::string::npos) << said;
        EXPECT_NE(said.find("head."), std::string::npos) << said;
        for (const char* f : files) EXPECT_EQ(Bytes(f), before[f]) << f;
        EXPECT_EQ(seg.flags & all, all);
        EXPECT_TRUE(UnfinishedFiles(dir.Path()).empty());
    }
    seam.boxes.clear();
    EXPECT_EQ(SaveSegment(&seg), 1);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    for (const char* f : files) EXPECT_EQ(Bytes(f), before[f]) << f;
#endif
}

TEST_F(SegmentDocuments, ConfirmKeepsTheWindowOpenUnlessTheChangesAreSafeOrDiscarded) {
    const struct {
        const char* what;
        bool changed;
        bool writable;
        std::deque<short> answers;
        int result;
        std::vector<int> boxes;  // numbered boxes after the question
    } cases[] = {
        {"unchanged", false, true, {}, 1, {}},
        {"cancel", true, true, {-1}, 0, {}},
        {"discard", true, true, {0}, 1, {}},
        {"save", true, true, {1}, 1, {}},
        {"save fails", true, false, {1}, 0, {44}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Segment seg;
        MakeDocument(seg);
        seam.boxes.clear();
        seam.boxAnswers = c.answers;
        if (!c.writable) {
            ASSERT_TRUE(WriteFileBytes(dir.File("blocker"), "x"));
            seg.name = dir.File("blocker/head.seg");
        }
        if (c.changed) seg.flags |= SEG_MODEL_CHANGED;
        EXPECT_EQ(ConfirmSegmentChanged(&seg), c.result);
        EXPECT_EQ(NumberedBoxes(), c.boxes);
        EXPECT_EQ(seam.boxes.empty(), !c.changed);
        if (c.changed) {
            EXPECT_EQ(seam.boxes[0].kind, 4);
            EXPECT_EQ(seam.boxes[0].text, "Segment: [head] Has Changed.\n\nDo You Want To Save Changes?");
        }
        EXPECT_EQ((seg.flags & SEG_MODEL_CHANGED) != 0, c.result == 0);
    }
}

// The last group of a segment removed, then Yes to the question on closing: once saved the
// segment is unchanged, so closing again asks nothing, whether a group file stood there
// (removed with the save), none did, or a folder stands at its name (no group file of
// the segment's).
TEST_F(SegmentDocuments, ASegmentSavedWithoutGroupsClosesWithoutAskingAgain) {
    const struct {
        const char* what;
        void (*put)(const std::string& groupFile);
    } cases[] = {
        {"no group file", [](const std::string&) {}},
        {"a group file", [](const std::string& g) { ASSERT_TRUE(WriteFileBytes(g, "GROU 1 0 1 0 0 0\n0\n0\n")); }},
        {"a folder at the group file's name", [](const std::string& g) { std::filesystem::create_directory(g); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir own;
        Segment seg;
        MakeBare(seg);
        seg.name = own.File("lone.seg");
        c.put(own.File("lone.grp"));
        seg.flags |= SEG_GROUPS_CHANGED;  // its last group removed
        seam.boxes.clear();
        seam.boxAnswers = {1};
        EXPECT_EQ(ConfirmSegmentChanged(&seg), 1);
        EXPECT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seg.flags & (SEG_GROUPS_CHANGED | SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED), 0);
        EXPECT_FALSE(std::filesystem::is_regular_file(own.File("lone.grp")));
        seam.boxes.clear();
        EXPECT_EQ(ConfirmSegmentChanged(&seg), 1);
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    }
}

TEST_F(SegmentDocuments, SaveAsNamesTheFileBesideTheOldOne) {
    Segment seg;
    MakeDocument(seg);
    // A name without a dot gets ".seg"; a name in use is asked again.
    seam.promptAnswers = {"taken", "arm"};
    auto used = [this](const std::string& path) { return path == dir.File("taken.seg"); };
    ASSERT_EQ(SaveSegmentAs(&seg, used), 1);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{295});
    ASSERT_EQ(seam.prompts.size(), 2u);
    EXPECT_EQ(seam.prompts[0].offered, "head.seg");
    EXPECT_NE(seg.name.find("arm.seg"), std::string::npos);
    for (const char* ext : kCompanions) EXPECT_FALSE(ReadFileBytes(CompanionFileName(seg.name, ext)).empty()) << ext;

    // A name with a dot keeps it; existing files ask before they are overwritten (the
    // model file with its companions: one question naming them).
    seam.boxes.clear();
    seam.promptAnswers = {"arm.seg"};
    seam.boxAnswers = {-1};
    std::string before = seg.name;
    EXPECT_EQ(SaveSegmentAs(&seg), 0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{kMsgFilesExist});
    EXPECT_EQ(seg.name, before);
    seam.promptAnswers = {"leg.x"};
    ASSERT_EQ(SaveSegmentAs(&seg), 1);
    EXPECT_NE(seg.name.find("leg.x"), std::string::npos);
    EXPECT_FALSE(ReadFileBytes(CompanionFileName(seg.name, ".col")).empty());
    // Cancelled: nothing happens.
    EXPECT_EQ(SaveSegmentAs(&seg), 0);
}

// A Save As that cannot write one of the files leaves everything as it was before it: no
// file under the new name (an older one there stays byte for byte), the old name and
// changed marks, so the next Save still writes the old file.
TEST_F(SegmentDocuments, AFailedSaveAsChangesNoFileAndKeepsTheOldName) {
    namespace fs = std::filesystem;
    for (const char* blocked : {".sur", ".col", ".grp"}) {
        SCOPED_TRACE(blocked);
        Segment seg;
        MakeDocument(seg);
        const std::string oldName = seg.name;
        const std::string older = Bytes("head.seg");
        // The new name's files: an older model file the user agrees to overwrite, and a
        // folder where one companion would go.
        const std::string newName = dir.File("arm.seg");
        ASSERT_TRUE(WriteFileBytes(newName, "older arm"));
        ASSERT_TRUE(fs::create_directory(CompanionFileName(newName, blocked)));
        (*seg.ModelSplines())->first->vectors[0] += 1.0f;
        seg.flags |= SEG_MODEL_CHANGED;
        const std::uint16_t flags = seg.flags;
        seam.boxes.clear();
        seam.promptAnswers = {"arm"};
        seam.boxAnswers = {1};
        EXPECT_EQ(SaveSegmentAs(&seg), 0);
        // Overwrite?, then the folder where the companion would go, named before anything is
        // written.
        EXPECT_EQ(NumberedBoxes(), std::vector<int>{27});
        ASSERT_EQ(seam.boxes.size(), 2u);
        EXPECT_EQ(seam.boxes[1].text,
                  ResStringFormat(13542, CompanionFileName(newName, blocked).c_str()).Text());
        EXPECT_EQ(seg.name, oldName);
        EXPECT_EQ(seg.flags, flags);
        EXPECT_EQ(ReadFileBytes(newName), "older arm");
        for (const char* ext : kCompanions) {
            if (std::string(ext) != blocked && std::string(ext) != ".seg") {
                EXPECT_FALSE(fs::exists(CompanionFileName(newName, ext))) << ext;
            }
        }
        EXPECT_TRUE(fs::is_directory(CompanionFileName(newName, blocked)));
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.Path())) names.insert(entry.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"arm.seg", std::string("arm") + blocked, "face.tga", "head.col",
                                                "head.grp", "head.seg", "head.sur"}));
        // The next Save goes to the old file.
        seam.boxes.clear();
        EXPECT_EQ(SaveSegment(&seg), 1);
        EXPECT_NE(Bytes("head.seg"), older);
        EXPECT_EQ(ReadFileBytes(newName), "older arm");
        fs::remove_all(CompanionFileName(newName, blocked));
        fs::remove(newName);
    }
}

// A Save As refused memory at each pool request in turn, both by the exception a recovery
// point turns the refusal into (the window tells it as Low Memory) and by a request that
// quietly gives nothing: on every way out that is not a save the segment keeps its old name
// and changed marks, so its caption and the next Save name the old file, and no file at the
// new name changed (the older files there stay byte for byte).
TEST_F(SegmentDocuments, ASaveAsRefusedMemoryAtAnyRequestKeepsTheOldNameAndChangesNoFile) {
#ifdef _WIN32
    // A save costs several times as much under Wine: every sixth request there, every one
    // in the native run.
    const long long step = 6;
#else
    const long long step = 1;
#endif
    for (const bool thrown : {true, false}) {
        SCOPED_TRACE(thrown ? "refused by the exception" : "refused by a request that gives nothing");
        int notSaved = 0, threw = 0;
        const bool failedBefore = HasFailure();
        for (long long n = 1;; n += step) {
            SCOPED_TRACE("pool request " + std::to_string(n) + " refused");
            Segment seg;
            MakeDocument(seg);
            (*seg.ModelSplines())->first->vectors[0] += 1.0f;
            seg.flags |= SEG_MODEL_CHANGED;
            const std::string oldName = seg.name;
            const std::uint16_t flags = seg.flags;
            for (const char* ext : kCompanions)
                ASSERT_TRUE(WriteFileBytes(dir.File(std::string("arm") + ext), std::string("older arm") + ext));
            const auto before = Files();
            seam.boxes.clear();
            seam.promptAnswers = {"arm"};
            seam.boxAnswers = {1};
            int saved = 0;
            bool left = false;
            SetPoolFaults(PoolFaultMode::kNth, n);
            try {
                if (thrown) {
                    const OutOfMemoryGuard recovery;
                    saved = SaveSegmentAs(&seg);
                } else {
                    saved = SaveSegmentAs(&seg);
                }
            } catch (const std::bad_alloc&) {
                left = true;
            }
            const long long counted = CountedPoolRequests();
            SetPoolFaults(PoolFaultMode::kOff);
            if (left) ++threw;
            if (!saved) {
                ++notSaved;
                EXPECT_EQ(seg.name, oldName);
                EXPECT_EQ(seg.flags, flags);
                const auto now = Files();
                for (const auto& [file, bytes] : now)
                    EXPECT_TRUE(before.count(file) && before.at(file) == bytes) << file << " changed or came";
                for (const auto& kept : before) EXPECT_TRUE(now.count(kept.first)) << kept.first << " went";
            } else {
                // Saved only where the user agreed to replace the older files.
                EXPECT_EQ(seg.name, dir.File("arm.seg"));
                EXPECT_EQ(seam.BoxIds().empty() ? 0 : seam.BoxIds().front(), kMsgFilesExist);
            }
            if (counted < n || (HasFailure() && !failedBefore)) break;
        }
        EXPECT_GT(notSaved, 0);
        if (thrown) {
            EXPECT_GT(threw, 0) << "no refusal left by the exception";
        }
    }
}

// The Sculpture window's plain Save of a segment whose model, decals, colours and groups all
// changed, memory refused at each of its pool requests in turn, quietly (window commands arm no
// recovery point: a name comes back empty or cut) and with a recovery point armed: each Save
// either wrote every file right, or failed saying Low Memory (left by the exception: said
// where it is caught) with every file as it was, nothing left beside them or in the current
// folder, and the segment still marked changed; the next Save with memory back writes every
// file right. A name of code page 932 whose second byte is "\".
TEST_F(SegmentDocuments, APlainSaveRefusedMemoryAtEachRequestSavesEveryFileRightOrChangesNoneJapanese) {
    namespace fs = std::filesystem;
    Japanese932Scope japanese;
    const std::string stem = japanese.Active() ? std::string(KX_HYO KX_SO "head") : std::string("head\xE9");
    const fs::path cwd = fs::current_path();
    TempDir current;
    fs::current_path(current.Path());
    SetSavesFlushedToDisk(false);
    constexpr std::uint16_t kAll = SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED | SEG_GROUPS_CHANGED;
    Segment seg;
    MakeDocument(seg);
    // Saved under the name of code page 932: the older files.
    seg.name = dir.File(stem + ".seg");
    seg.flags |= kAll;
    ASSERT_EQ(SaveSegment(&seg), 1);
    const auto older = Files();
    // The change every file takes.
    (*seg.ModelSplines())->first->vectors[0] += 1.0f;
    seg.groups->name += "s";
    seg.colorMap->rgb[0] = 0.25f;
    seg.surfaceMap->parameter = 0.5f;
    struct Outcome {
        bool saved = false, threw = false, marked = false, savedAgain = false;
        std::vector<RecordingSeam::Box> boxes, boxesAgain;
        std::map<std::string, std::string> files, filesAgain;
    };
    const auto save = [&](PoolFaultMode mode, long long n, bool armed, long long* requests) {
        Outcome o;
        for (const std::string& name : FilesBelow(dir.Path())) FileDelete(String(dir.File(name).c_str()));
        for (const auto& [name, bytes] : older) EXPECT_TRUE(WriteFileBytes(dir.File(name), bytes)) << name;
        ForgetFileStamps();
        seg.flags |= kAll;
        seam.boxes.clear();
        SetPoolFaults(mode, n);
        try {
            std::unique_ptr<OutOfMemoryGuard> recovery(armed ? new OutOfMemoryGuard : nullptr);
            o.saved = SaveSegment(&seg) == 1;
        } catch (const std::bad_alloc&) {
            o.threw = true;
        }
        if (requests) *requests = CountedPoolRequests();
        SetPoolFaults(PoolFaultMode::kOff);
        o.boxes = seam.boxes;
        o.files = Files();
        o.marked = (seg.flags & kAll) == kAll;
        EXPECT_TRUE(fs::is_empty(current.Path())) << "written in the current folder";
        seam.boxes.clear();
        o.savedAgain = SaveSegment(&seg) == 1;
        o.boxesAgain = seam.boxes;
        o.filesAgain = Files();
        return o;
    };
    long long requests = 0;
    const Outcome whole = save(PoolFaultMode::kCount, 0, false, &requests);
    ASSERT_TRUE(whole.saved);
    const auto clean = whole.files;
    for (const char* ext : kCompanions) EXPECT_NE(clean.at(stem + ext), older.at(stem + ext)) << ext;
    EXPECT_EQ(clean.size(), older.size());
    ASSERT_GT(requests, 20);
#ifdef _WIN32
    // A save costs several times as much under Wine.
    const long long step = 3;
#else
    const long long step = 1;
#endif
    for (const bool armed : {false, true}) {
        SCOPED_TRACE(armed ? "a recovery point armed" : "refused quietly");
        int failed = 0;
        for (long long n = 1; n <= requests && !HasFailure(); n += step) {
            SCOPED_TRACE("request " + std::to_string(n) + " of " + std::to_string(requests) + " refused");
            const Outcome o = save(PoolFaultMode::kNth, n, armed, nullptr);
            EXPECT_FALSE(o.saved && o.threw);
            if (o.saved) {
                EXPECT_TRUE(o.boxes.empty()) << o.boxes.front().text;
                EXPECT_EQ(o.files, clean);
            } else {
                ++failed;
                // Said once, Low Memory (left by the exception: said where it is caught).
                EXPECT_TRUE(SaidLowMemoryOnly(o.boxes, o.threw));
                EXPECT_EQ(o.files, older) << "a failed save changed or left files";
                EXPECT_TRUE(o.marked) << "the segment's marks were cleared";
            }
            EXPECT_TRUE(o.savedAgain);
            EXPECT_TRUE(o.boxesAgain.empty()) << o.boxesAgain.front().text;
            EXPECT_EQ(o.filesAgain, clean);
        }
        EXPECT_GT(failed, 0);
    }
    SetSavesFlushedToDisk(true);
    fs::current_path(cwd);
}

// A Save As under the faults a user meets, with the QTM export on (the model's export form
// and the maps it bakes are saved with it): each move into place refused in turn (a scanner
// holding the file), the disk full at every limit from nothing to past the largest file (on
// Windows: each older file at the new name held open by another program), and memory refused
// at every tenth pool request in turn, quietly (as window commands arm no recovery point) and
// with a recovery point armed. One that reports failure leaves every file as it was and the
// segment its old name and marks; one that reports success wrote every file whole, each
// under the name typed. Nothing lands in the process's current folder, and no question names
// a path that memory refused part of. A Japanese name in code page 932.
TEST_F(SegmentDocuments, ASaveAsUnderEachFaultSavesWholeOrChangesNothingJapanese) {
    namespace fs = std::filesystem;
    Japanese932Scope japanese;
    const std::string typed = japanese.Active() ? std::string(KX_HYO KX_SO "arm") : std::string("arm\xE9");
    const fs::path cwd = fs::current_path();
    TempDir current;
    fs::current_path(current.Path());
    SetSavesFlushedToDisk(false);
    struct ExportOn {
        ExportOn() { SetExportQtm(1); }
        ~ExportOn() { SetExportQtm(0); }
    } qtm;
    struct Outcome {
        bool saved = false, threw = false;
        std::map<std::string, std::string> files;
        std::vector<RecordingSeam::Box> boxes;
    };
    std::map<std::string, std::string> clean;
    // One Save As from a fresh folder: the document head.seg with every companion, and older
    // files at the new name the user agrees to replace.
    const auto saveAs = [&](const std::function<void()>& fault, const std::function<void()>& clear,
                            bool armed) {
        Outcome outcome;
        for (const std::string& name : FilesBelow(dir.Path())) FileDelete(String(dir.File(name).c_str()));
        Segment seg;
        MakeDocument(seg);
        (*seg.ModelSplines())->first->vectors[0] += 1.0f;
        // Opaque decals: the export bakes their maps.
        seg.surfaceMap->kind = 0;
        seg.flags |= SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED;
        for (const char* ext : {".seg", ".sur", ".col", ".grp"})
            EXPECT_TRUE(WriteFileBytes(dir.File(typed + ext), std::string("older ") + ext));
        const std::string oldName = seg.name;
        const std::uint16_t flags = seg.flags;
        const auto before = Files();
        seam.boxes.clear();
        seam.promptAnswers = {typed};
        seam.boxAnswers = {1};
        fault();
        try {
            std::unique_ptr<OutOfMemoryGuard> recovery(armed ? new OutOfMemoryGuard : nullptr);
            outcome.saved = SaveSegmentAs(&seg) == 1;
        } catch (const std::bad_alloc&) {
            outcome.threw = true;
        }
        clear();
        outcome.boxes = seam.boxes;
        outcome.files = Files();
        EXPECT_TRUE(fs::is_empty(current.Path())) << "written in the current folder";
        // The one question names the files whole, as without a fault.
        for (const RecordingSeam::Box& box : outcome.boxes)
            if (box.textId == kMsgFilesExist) {
                EXPECT_NE(
                    box.text.find("[ " + typed + ".seg ] replaces them:\n\n    " + typed + ".seg\n    " +
                                  typed + ".sur\n    " + typed + ".col\n    " + typed + ".grp\n\nReplace"),
                    std::string::npos)
                    << box.text;
            }
        if (outcome.saved) {
            EXPECT_EQ(seg.name, dir.File(typed + ".seg"));
            EXPECT_EQ(NumberedBoxes(), std::vector<int>{kMsgFilesExist});
            if (!clean.empty()) {
                EXPECT_EQ(outcome.files, clean);
            }
        } else {
            EXPECT_EQ(seg.name, oldName);
            EXPECT_EQ(seg.flags, flags);
            EXPECT_EQ(outcome.files, before);
            EXPECT_TRUE(outcome.threw || !outcome.boxes.empty());
        }
        return outcome;
    };
    const auto none = [] {};
    const Outcome first = saveAs(none, none, false);
    ASSERT_TRUE(first.saved);
    clean = first.files;
    for (const char* ext : {".seg", ".sur", ".col", ".grp", ".qtm"})
        EXPECT_NE(clean[typed + ext].substr(0, 4), "olde") << ext;
    bool maps = false;
    for (const auto& [name, bytes] : clean) maps = maps || StartsWith(name, "maps/" + typed + "_");
    EXPECT_TRUE(maps) << "no map was baked";

    // Each move refused in turn, until a save made fewer moves.
    int failed = 0;
    for (int n = 1; n < 100; ++n) {
        SCOPED_TRACE("move " + std::to_string(n) + " refused");
        const Outcome o = saveAs([n] { RefuseMoveIntoPlace(n); }, [] { RefuseMoveIntoPlace(0); }, false);
        if (o.saved) break;
        ++failed;
    }
    // The model, its three companions, its export form and its maps.
    EXPECT_GT(failed, 5);

#ifdef _WIN32
    for (const char* ext : {".seg", ".sur", ".col", ".grp"}) {
        SCOPED_TRACE(std::string("the older ") + ext + " held open");
        std::unique_ptr<FailingSave> held;
        const Outcome o = saveAs([&] { held = std::make_unique<FailingSave>(dir.File(typed + ext)); },
                                 [&] { held.reset(); }, false);
        EXPECT_FALSE(o.saved);
    }
#else
    std::set<long> limits = {0};
    long largest = 0;
    for (const auto& [name, bytes] : clean) {
        const long size = static_cast<long>(bytes.size());
        limits.insert(size);
        if (size > 0) limits.insert(size - 1);
        largest = std::max(largest, size);
    }
    limits.insert(largest + 1);
    for (const long limit : limits) {
        SCOPED_TRACE("files may hold " + std::to_string(limit) + " bytes");
        std::unique_ptr<FailingSave> full;
        const Outcome o = saveAs([&] { full = std::make_unique<FailingSave>(std::string(), limit); },
                                 [&] { full.reset(); }, false);
        EXPECT_EQ(o.saved, limit >= largest);
    }
#endif

    long long requests = 0;
    saveAs([] { SetPoolFaults(PoolFaultMode::kCount); },
           [&] {
               requests = CountedPoolRequests();
               SetPoolFaults(PoolFaultMode::kOff);
           },
           false);
    ASSERT_GT(requests, 100);
#ifdef _WIN32
    // A save costs several times as much under Wine.
    const long long step = 13;
#else
    const long long step = 10;
#endif
    for (const bool armed : {false, true}) {
        SCOPED_TRACE(armed ? "a recovery point armed" : "refused quietly");
        for (long long n = 1; n <= requests && !HasFailure(); n += step) {
            SCOPED_TRACE("request " + std::to_string(n) + " of " + std::to_string(requests) + " refused");
            const Outcome o = saveAs([n] { SetPoolFaults(PoolFaultMode::kNth, n); },
                                     [] { SetPoolFaults(PoolFaultMode::kOff); }, armed);
            // Low Memory, said once, after the question (asked before memory ran out) alone.
            if (!o.saved && !o.threw) {
                ASSERT_FALSE(o.boxes.empty());
                EXPECT_EQ(o.boxes.back().textId, kLowMemoryMessageId) << o.boxes.back().text;
            }
            for (std::size_t i = 0; i + 1 < o.boxes.size(); ++i) EXPECT_EQ(o.boxes[i].textId, kMsgFilesExist);
        }
    }
    SetSavesFlushedToDisk(true);
    fs::current_path(cwd);
}

// A segment without groups saved as another model's name, whose group file stands there: the
// save removes that group file with the commit (its groups would otherwise come back at the
// next load). Each pool request of the save refused in turn, quietly (as window commands arm
// no recovery point) and with a recovery point armed: the Save As either saved, every file at
// the new name new and the other model's group file gone, or failed with every file as it was
// (and quietly said Low Memory last); never saved with the group file still there, as when a
// refused look at it was taken for "gone already". A name of code page 932.
TEST_F(SegmentDocuments, ASaveAsOverAnotherModelsNameRemovesItsGroupFileOrChangesNothingJapanese) {
    Japanese932Scope japanese;
    const std::string typed = japanese.Active() ? std::string(KX_HYO KX_SO "other") : std::string("other\xE9");
    SetSavesFlushedToDisk(false);
    const std::map<std::string, std::string> theirs = {{typed + ".seg", "the other model"},
                                                       {typed + ".grp", "the other model's groups"}};
    // One Save As from a fresh folder: the saved head without groups, the other model there.
    const auto saveAs = [&](PoolFaultMode mode, long long n, bool armed, long long* counted) -> bool {
        for (const std::string& name : FilesBelow(dir.Path())) FileDelete(String(dir.File(name).c_str()));
        Segment seg;
        MakeDocument(seg);
        FreeGroupList(&seg.groups);
        for (const auto& [name, bytes] : theirs) EXPECT_TRUE(WriteFileBytes(dir.File(name), bytes));
        const auto before = Files();
        const std::string oldName = seg.name;
        seam.boxes.clear();
        seam.promptAnswers = {typed};
        seam.boxAnswers = {1};
        bool saved = false, threw = false;
        SetPoolFaults(mode, n);
        try {
            std::unique_ptr<OutOfMemoryGuard> recovery(armed ? new OutOfMemoryGuard : nullptr);
            saved = SaveSegmentAs(&seg) == 1;
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        if (counted) *counted = CountedPoolRequests();
        const long long refused = FailedOnPurpose();
        SetPoolFaults(PoolFaultMode::kOff);
        const auto now = Files();
        if (saved) {
            EXPECT_EQ(refused, 0);
            EXPECT_EQ(seg.name, dir.File(typed + ".seg"));
            EXPECT_EQ(now.count(typed + ".grp"), 0u) << "saved with the other model's group file there";
            for (const char* ext : {".seg", ".sur", ".col"}) {
                EXPECT_TRUE(now.count(typed + ext)) << ext;
                if (now.count(typed + ext) && before.count(typed + ext)) {
                    EXPECT_NE(now.at(typed + ext), before.at(typed + ext)) << ext;
                }
            }
        } else {
            EXPECT_EQ(seg.name, oldName);
            EXPECT_EQ(now, before);
            if (!threw) {
                EXPECT_FALSE(seam.boxes.empty());
                if (!seam.boxes.empty()) {
                    EXPECT_EQ(seam.boxes.back().textId, kLowMemoryMessageId) << seam.boxes.back().text;
                }
            }
        }
        return saved;
    };
    long long requests = 0;
    ASSERT_TRUE(saveAs(PoolFaultMode::kCount, 0, false, &requests));
    ASSERT_GT(requests, 50);
    for (const bool armed : {false, true}) {
        SCOPED_TRACE(armed ? "a recovery point armed" : "refused quietly");
        int failed = 0;
        for (long long n = 1; n <= requests && !HasFailure(); ++n) {
            SCOPED_TRACE("request " + std::to_string(n) + " of " + std::to_string(requests) + " refused");
            if (!saveAs(PoolFaultMode::kNth, n, armed, nullptr)) ++failed;
        }
        EXPECT_GT(failed, 0);
    }
    SetSavesFlushedToDisk(true);
}

// A Save As whose files are written but one cannot take its name: a message names that
// file and says why, and the files at the new name are all as they were (older files byte
// for byte, free names still free, nothing of the save beside them); the segment keeps its
// old name and marks. A segment whose last group was removed removes the older group file at
// the new name with the save, and only with it: refused at any file, that file is there as
// it was too. Once the obstacle is gone the same Save As writes every file.
TEST_F(SegmentDocuments, ASaveAsWhoseFileCannotTakeItsNameSaysWhichAndChangesNoFile) {
    namespace fs = std::filesystem;
    enum Obstacle { kRefusedMove, kReadOnly, kHeldOpen };
    const struct Case {
        const char* what;
        Obstacle obstacle;
        const char* blocked;    // the companion that cannot take its name
        int refusedMove;        // for kRefusedMove: the files move as written: .seg .sur .col .grp
        bool olderFiles;        // a whole older set at the new name, or none
        bool lastGroupRemoved;  // the segment has no group left: the group file at the new name goes
        const char* says;       // after "[ <file> ]"
    } cases[] = {
        {"the second move refused, older files there", kRefusedMove, ".sur", 2, true, false, " could not be replaced: "},
        {"the last move refused, free names", kRefusedMove, ".grp", 4, false, false, " could not be replaced: "},
        {"no groups: the model's move refused", kRefusedMove, ".seg", 1, true, true, " could not be replaced: "},
        {"no groups: the decals' move refused", kRefusedMove, ".sur", 2, true, true, " could not be replaced: "},
        {"no groups: the colours' move refused", kRefusedMove, ".col", 3, true, true, " could not be replaced: "},
        {"no groups: the group file's removal refused", kRefusedMove, ".grp", 4, true, true, " could not be removed: "},
#ifdef _WIN32
        {"read-only colours", kReadOnly, ".col", 0, true, false, " is read-only."},
        {"segment held open by another program", kHeldOpen, ".seg", 0, true, false,
         " is open in another program, which does not let it be replaced."},
        {"no groups: a read-only group file", kReadOnly, ".grp", 0, true, true, " is read-only."},
        {"no groups: the group file held open by another program", kHeldOpen, ".grp", 0, true, true,
         " is open in another program, which does not let it be replaced."},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Segment seg;
        MakeDocument(seg);
        const std::string oldName = seg.name;
        const std::string newName = dir.File("arm.seg");
        std::map<std::string, std::string> before;
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            before[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
        if (c.olderFiles)
            for (const char* ext : kCompanions) {
                const std::string file = CompanionFileName(newName, ext);
                ASSERT_TRUE(WriteFileBytes(file, std::string("older arm") + ext));
                before[fs::path(file).filename().string()] = std::string("older arm") + ext;
            }
        const std::string blocked = CompanionFileName(newName, c.blocked);
        std::unique_ptr<FailingSave> holder;
        if (c.obstacle == kReadOnly) fs::permissions(blocked, fs::perms::owner_read, fs::perm_options::replace);
        if (c.obstacle == kHeldOpen) holder = std::make_unique<FailingSave>(blocked);
        (*seg.ModelSplines())->first->vectors[0] += 1.0f;
        seg.flags |= SEG_MODEL_CHANGED;
        if (c.lastGroupRemoved) {
            FreeGroupList(&seg.groups);
            seg.flags |= SEG_GROUPS_CHANGED;
        }
        const std::uint16_t flags = seg.flags;
        seam.boxes.clear();
        seam.promptAnswers = {"arm"};
        seam.boxAnswers = {1};  // overwrite the older files
        if (c.obstacle == kRefusedMove) RefuseMoveIntoPlace(c.refusedMove);
        EXPECT_EQ(SaveSegmentAs(&seg), 0);
        RefuseMoveIntoPlace(0);
        holder.reset();
        std::error_code ignored;
        fs::permissions(blocked, fs::perms::owner_write, fs::perm_options::add, ignored);
        EXPECT_EQ(NumberedBoxes(), c.olderFiles ? std::vector<int>{kMsgFilesExist} : std::vector<int>{});
        ASSERT_FALSE(seam.boxes.empty());
        const std::string text = seam.boxes.back().text;
        const std::string file = ResolvedFileName(String(blocked.c_str())).Text();
        const std::string head = "The segment was not saved as [ " + newName + " ].\n\n[ " + file + " ]" + c.says;
        const std::string end = "\n\nEvery file at that name is as it was.";
        EXPECT_EQ(text.substr(0, head.size()), head);
        EXPECT_GT(text.size(), end.size());
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), end.size())), end);
        std::map<std::string, std::string> after;
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            after[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
        EXPECT_EQ(after, before);
        EXPECT_EQ(seg.name, oldName);
        EXPECT_EQ(seg.flags, flags);

        // Nothing in the way now: every file of the new name is written (the group file
        // removed where no group is left).
        seam.boxes.clear();
        seam.promptAnswers = {"arm"};
        seam.boxAnswers = {1};
        ASSERT_EQ(SaveSegmentAs(&seg), 1);
        EXPECT_EQ(NumberedBoxes(), c.olderFiles ? std::vector<int>{kMsgFilesExist} : std::vector<int>{});
        EXPECT_EQ(seg.name, newName);
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.Path())) names.insert(entry.path().filename().string());
        std::set<std::string> written = {"arm.col", "arm.grp", "arm.seg", "arm.sur", "face.tga", "head.col",
                                         "head.grp", "head.seg", "head.sur"};
        if (c.lastGroupRemoved) written.erase("arm.grp");
        EXPECT_EQ(names, written);
        for (const char* ext : kCompanions) {
            const std::string companion = CompanionFileName(newName, ext);
            if (!fs::exists(companion)) continue;
            const std::string bytes = ReadFileBytes(companion);
            EXPECT_FALSE(bytes.empty()) << ext;
            EXPECT_NE(bytes, std::string("older arm") + ext) << ext;
            fs::remove(companion);
        }
    }
}

// A Save As over another segment's files by a segment without decals, colours or groups
// leaves nothing of the other's companions to be read back with it: the decal and colour
// files are written empty, the group file goes.
TEST_F(SegmentDocuments, ASaveAsOverAnotherSegmentLeavesNoneOfItsCompanions) {
    namespace fs = std::filesystem;
    Segment seg;
    MakeDocument(seg);
    Segment other;
    MakeBare(other, "arm.seg", 2);
    ASSERT_FALSE(fs::exists(dir.File("arm.grp")));
    // head's companions at the name "arm", as an older arm segment left them.
    for (const std::string ext : {".sur", ".col", ".grp"})
        ASSERT_TRUE(fs::copy_file(dir.File("head" + ext), dir.File("arm" + ext)));
    seam.promptAnswers = {"arm"};
    seam.boxAnswers = {1};
    other.name = dir.File("lone.seg");
    ASSERT_EQ(SaveSegmentAs(&other), 1);
    // One question names every file the save replaces, and the group file it removes.
    EXPECT_EQ(NumberedBoxes(), std::vector<int>{kMsgFilesExist});
    EXPECT_EQ(seam.boxes.back().text, "These files are there already. Saving the segment as [ arm.seg ] replaces "
                                      "them:\n\n    arm.seg\n    arm.sur\n    arm.col\n    arm.grp (removed: the "
                                      "segment has no groups)\n\nReplace these files?");
    EXPECT_EQ(seam.boxes.back().kind, 1);
    EXPECT_FALSE(fs::exists(dir.File("arm.grp")));
    Segment again;
    again.name = dir.File("arm.seg");
    ASSERT_EQ(LoadSegmentModel(&again), 1);
    EXPECT_EQ(again.groups, nullptr);
    EXPECT_EQ(again.surfaceMap, nullptr);
    EXPECT_EQ(again.colorMap, nullptr);
}

// A model named with the extension of a file kept beside a segment would be that file
// itself: saved as "part.grp" its groups would be written over it (or, with none left, an
// older group file's removal would take it away with the commit), "part.sur" and
// "part.col" would get decals or colours written over it, "part.pre" would be its own
// preview picture. Such a name is refused with a message and asked for again: the user's
// files of that name (here another model's, part.dxf's) stay byte for byte, whatever the
// user would have answered, and the name given next is saved and is on the disk.
TEST_F(SegmentDocuments, ASaveAsUnderACompanionsExtensionIsRefusedAndAskedAgain) {
    const struct {
        const char* typed;
        bool groups;  // the segment has groups (else a group file at the name would go)
    } cases[] = {
        {"part.grp", true}, {"part.grp", false}, {"part.sur", true}, {"part.col", true},
        {"part.pre", true}, {"Part.GRP", false},
#ifdef _WIN32
        {"part.grp.", false},  // the system keeps it as "part.grp"
#endif
    };
    for (const char* ext : {".dxf", ".grp", ".sur", ".col", ".pre"})
        ASSERT_TRUE(WriteFileBytes(dir.File(std::string("part") + ext), std::string("part.dxf's ") + ext + "\n"));
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Segment seg;
        MakeDocument(seg);
        if (!c.groups) {
            FreeGroupList(&seg.groups);
            seg.flags |= SEG_GROUPS_CHANGED;
        }
        const auto before = Files();
        const std::string next = "next" + std::to_string(++n);
        seam.boxes.clear();
        seam.prompts.clear();
        seam.promptAnswers = {c.typed, next};
        seam.boxAnswers = {1, 1, 1};  // a user who agrees to every question
        ASSERT_EQ(SaveSegmentAs(&seg), 1);
        ASSERT_EQ(seam.prompts.size(), 2u);
        // Asked again offering a name the save takes: the typed name's stem with ".seg".
        EXPECT_EQ(seam.prompts[1].offered, std::string(c.typed).substr(0, 4) + ".seg");
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].kind, 0);
        EXPECT_TRUE(StartsWith(seam.boxes[0].text, std::string("A segment cannot be saved as [ ") + c.typed + " ]: "))
            << seam.boxes[0].text;
        EXPECT_EQ(Now(before), before);
        EXPECT_EQ(seg.name, dir.File(next + ".seg"));
        EXPECT_EQ(ReadFileBytes(seg.name).substr(0, 7), "SCUL 4 ");
        Segment again;
        again.name = seg.name;
        ASSERT_EQ(LoadSegmentModel(&again), 1);
        EXPECT_EQ(again.groups != nullptr, c.groups);
        EXPECT_NE(again.surfaceMap, nullptr);
    }
}

// A Save As to a name whose model file is not there while another model's decal, colour or
// group files are (arm.dxf's): the save would replace them (and remove a group file the
// segment has no groups for), so one question names every one. Cancel leaves every file
// byte for byte and the segment its name; OK saves the model there with its own decals,
// colours and groups, and nothing of the other model's comes back with it.
TEST_F(SegmentDocuments, ASaveAsBesideAnotherModelsCompanionsAsksAboutEachFile) {
    const struct Case {
        const char* what;
        bool whole;                       // the segment has decals, colours and groups (else none)
        std::vector<const char*> there;   // arm.dxf's companions
        short answer;
        const char* listed;
    } cases[] = {
        {"decals, colours and groups, cancelled", true, {".sur", ".col", ".grp"}, -1,
         "    arm.sur\n    arm.col\n    arm.grp\n"},
        {"decals, colours and groups, replaced", true, {".sur", ".col", ".grp"}, 1,
         "    arm.sur\n    arm.col\n    arm.grp\n"},
        {"a group file the segment has no groups for, cancelled", false, {".grp"}, -1,
         "    arm.grp (removed: the segment has no groups)\n"},
        {"a group file the segment has no groups for, removed", false, {".grp"}, 1,
         "    arm.grp (removed: the segment has no groups)\n"},
        {"decals and colours the segment has none of, emptied", false, {".sur", ".col"}, 1,
         "    arm.sur\n    arm.col\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* ext : kCompanions) std::remove(dir.File(std::string("arm") + ext).c_str());
        Segment seg;
        if (c.whole) {
            MakeDocument(seg);
        } else {
            MakeBare(seg);
        }
        ASSERT_TRUE(WriteFileBytes(dir.File("arm.dxf"), "0\nSECTION\n"));
        for (const char* ext : c.there) ASSERT_TRUE(WriteFileBytes(dir.File(std::string("arm") + ext), "arm.dxf's\n"));
        const std::string oldName = seg.name;
        const auto before = Files();
        seam.boxes.clear();
        seam.promptAnswers = {"arm"};
        seam.boxAnswers = {c.answer};
        EXPECT_EQ(SaveSegmentAs(&seg), c.answer == 1 ? 1 : 0);
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].textId, kMsgFilesExist);
        EXPECT_EQ(seam.boxes[0].kind, 1);
        EXPECT_EQ(seam.boxes[0].text, std::string("These files are there already. Saving the segment as [ arm.seg ] "
                                                  "replaces them:\n\n") +
                                          c.listed + "\nReplace these files?");
        if (c.answer != 1) {
            EXPECT_EQ(Files(), before);
            EXPECT_EQ(seg.name, oldName);
            continue;
        }
        EXPECT_EQ(Bytes("arm.dxf"), "0\nSECTION\n");
        EXPECT_EQ(seg.name, dir.File("arm.seg"));
        EXPECT_EQ(Bytes("arm.seg").substr(0, 7), "SCUL 4 ");
        for (const char* ext : c.there) EXPECT_NE(Bytes(std::string("arm") + ext), "arm.dxf's\n") << ext;
        EXPECT_EQ(std::filesystem::exists(dir.File("arm.grp")), c.whole) << "the other's group file goes";
        Segment again;
        again.name = dir.File("arm.seg");
        ASSERT_EQ(LoadSegmentModel(&again), 1);
        EXPECT_EQ(again.groups != nullptr, c.whole);
        EXPECT_EQ(again.surfaceMap != nullptr, c.whole);
        EXPECT_EQ(again.colorMap != nullptr, c.whole);
    }
}

// The same with Japanese names in code page 932: ソ ends in the byte of "\", so a name cut
// at the last such byte would lose it. "ソ.grp" is refused by its whole name, and the
// question for ソ and 腕 names ソ.grp and 腕.sur, the files of other models there, whole.
TEST_F(SegmentDocuments, JapaneseNamesBesideOtherModelsCompanionsAreRefusedOrAskedAbout) {
    Japanese932Scope japanese;
    if (!japanese.Active()) GTEST_SKIP() << "the system's code page is not 932";
    Segment seg;
    MakeBare(seg);
    ASSERT_TRUE(WriteFileBytes(dir.File(KX_SO ".grp"), "groups of " KX_SO ".dxf\n"));
    ASSERT_TRUE(WriteFileBytes(dir.File(KX_UDE ".sur"), "decals of " KX_UDE ".dxf\n"));
    const auto before = Files();
    seam.promptAnswers = {KX_SO ".grp", KX_SO};
    seam.boxAnswers = {-1};
    EXPECT_EQ(SaveSegmentAs(&seg), 0);
    ASSERT_EQ(seam.boxes.size(), 2u);
    EXPECT_TRUE(StartsWith(seam.boxes[0].text, "A segment cannot be saved as [ " KX_SO ".grp ]: ")) << seam.boxes[0].text;
    // Asked again offering the whole stem with ".seg".
    ASSERT_EQ(seam.prompts.size(), 2u);
    EXPECT_EQ(seam.prompts[1].offered, KX_SO ".seg");
    EXPECT_NE(seam.boxes[1].text.find("[ " KX_SO ".seg ]"), std::string::npos) << seam.boxes[1].text;
    EXPECT_NE(seam.boxes[1].text.find(":\n\n    " KX_SO ".grp (removed: the segment has no groups)\n\nReplace"),
              std::string::npos)
        << seam.boxes[1].text;
    EXPECT_EQ(Files(), before);

    seam.boxes.clear();
    seam.promptAnswers = {KX_UDE};
    seam.boxAnswers = {1};
    ASSERT_EQ(SaveSegmentAs(&seg), 1);
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_NE(seam.boxes[0].text.find(":\n\n    " KX_UDE ".sur\n\nReplace"), std::string::npos) << seam.boxes[0].text;
    EXPECT_EQ(seg.name, dir.File(KX_UDE ".seg"));
    EXPECT_EQ(Bytes(KX_UDE ".seg").substr(0, 7), "SCUL 4 ");
    EXPECT_EQ(Bytes(KX_SO ".grp"), "groups of " KX_SO ".dxf\n");
    Segment again;
    again.name = seg.name;
    ASSERT_EQ(LoadSegmentModel(&again), 1);
    EXPECT_EQ(again.surfaceMap, nullptr);
}

// A model opened under a companion's extension ("part.grp", its own group file's name, and
// the others): Save As offers its stem with ".seg", a name the save takes, and the model is
// saved there, asking first about the file at the companion's name (the old model file).
// The plain Save and Yes on closing, which could not write such a model whole, go the same
// way: its changes can always be saved, and Cancel of the name keeps the window open.
TEST_F(SegmentDocuments, AModelOpenedUnderACompanionsExtensionIsOfferedANameTheSaveTakes) {
    Segment original;
    MakeDocument(original);
    const std::string model = Bytes("head.seg");
    enum Way { kSaveAs, kYesOnClosing, kYesOnClosingCancelled };
    for (const char* ext : {".grp", ".sur", ".col", ".pre"})
        for (const Way way : {kSaveAs, kYesOnClosing, kYesOnClosingCancelled}) {
            SCOPED_TRACE(std::string(ext) + (way == kSaveAs ? " Save As" : way == kYesOnClosing ? " Yes on closing"
                                                                                              : " Yes, then Cancel"));
            for (const char* e : {".seg", ".sur", ".col", ".grp", ".pre"}) std::remove(dir.File(std::string("part") + e).c_str());
            const std::string part = dir.File(std::string("part") + ext);
            ASSERT_TRUE(WriteFileBytes(part, model));
            Segment seg;
            seg.name = part;
            ASSERT_EQ(LoadSegmentModel(&seg), 1);
            EXPECT_TRUE(SaveNeedsNewName(&seg));
            (*seg.ModelSplines())->first->vectors[0] += 1.0f;
            seg.flags |= SEG_MODEL_CHANGED | SEG_GROUPS_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED;
            const std::uint16_t flags = seg.flags;
            seam.boxes.clear();
            seam.prompts.clear();
            int result;
            if (way == kSaveAs) {
                seam.promptAnswers = {"part.seg"};
                seam.boxAnswers = {1};
                result = SaveSegmentAs(&seg);
            } else {
                seam.promptAnswers = {way == kYesOnClosing ? "part.seg" : ""};
                seam.boxAnswers = {1, 1};  // Yes, save; then replace what is at the name
                result = ConfirmSegmentChanged(&seg);
            }
            ASSERT_EQ(seam.prompts.size(), 1u);
            EXPECT_EQ(seam.prompts[0].offered, "part.seg");
            if (way == kYesOnClosingCancelled) {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(seg.name, part);
                EXPECT_EQ(seg.flags, flags);
                EXPECT_EQ(Bytes(std::string("part") + ext), model);
                continue;
            }
            EXPECT_EQ(result, 1);
            EXPECT_EQ(seg.name, dir.File("part.seg"));
            EXPECT_EQ(seg.flags & (SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED), 0);
            Segment again;
            again.name = dir.File("part.seg");
            ASSERT_EQ(LoadSegmentModel(&again), 1);
            EXPECT_EQ(CountSplines(*again.ModelSplines()), CountSplines(*seg.ModelSplines()));
            EXPECT_EQ((*again.ModelSplines())->first->vectors[0], (*seg.ModelSplines())->first->vectors[0]);
        }
}

// A segment file named with a companion's extension (opened as "part.grp", say) keeps its
// model on Save: the companion at its own name is neither written over it nor, with no
// groups left, removed; a message says so and the save reports it, keeping that mark. The
// other companions are saved.
TEST_F(SegmentDocuments, SavingASegmentFileNamedAsACompanionKeepsTheModel) {
    const struct {
        const char* ext;
        std::uint16_t flag;
        bool groups;
    } cases[] = {{".grp", SEG_GROUPS_CHANGED, true},
                 {".grp", SEG_GROUPS_CHANGED, false},
                 {".sur", SEG_SURFACE_MAP_CHANGED, true},
                 {".col", SEG_COLOR_MAP_CHANGED, true}};
    const std::uint16_t all = SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED | SEG_GROUPS_CHANGED;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + (c.groups ? "" : " without groups"));
        Segment seg;
        MakeDocument(seg);
        if (!c.groups) FreeGroupList(&seg.groups);
        const std::string part = dir.File(std::string("part") + c.ext);
        seg.name = part;
        // Saved once already (a group file at the name is the model then).
        seg.flags |= SEG_MODEL_CHANGED;
        ASSERT_EQ(SaveSegment(&seg), 1);
        seam.boxes.clear();
        seg.flags |= all;
        EXPECT_EQ(SaveSegment(&seg), 0);
        EXPECT_EQ(seg.flags & all, c.flag);
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_TRUE(StartsWith(seam.boxes[0].text, "[ " + part + " ] is the segment file itself, so the "))
            << seam.boxes[0].text;
        EXPECT_EQ(ReadFileBytes(part).substr(0, 7), "SCUL 4 ");
        Segment again;
        again.name = part;
        ASSERT_EQ(LoadSegmentModel(&again), 1);
        EXPECT_EQ(CountSplines(*again.ModelSplines()), CountSplines(*seg.ModelSplines()));
        for (const char* ext : {".sur", ".col", ".grp"}) {
            if (std::string(ext) == c.ext) continue;
            const bool written = std::string(ext) != ".grp" || c.groups;
            EXPECT_EQ(ReadFileBytes(CompanionFileName(part, ext)).empty(), !written) << ext;
            std::remove(CompanionFileName(part, ext).c_str());
        }
        std::remove(part.c_str());
    }
}

// Points exported as a new segment beside another model's decal, colour and group files
// (arm.dxf's, in the folder the export makes for arm): one question names them; Cancel
// leaves them byte for byte and writes nothing; OK writes the part with its own decals and
// colours, and the group file goes (the part has no groups).
TEST_F(SegmentDocuments, PointsExportedBesideAnotherModelsCompanionsAskFirst) {
    Segment seg;
    MakeDocument(seg);
    seg.editState = new EditState;
    ForEachListPoint(*seg.ModelSplines(), [&](ControlPoint* cp) {
        if (cp->vectors[1] <= 1.0f)
            AddToSelection(&seg.editState->selection, cp, FindPartnerPoint(*seg.ModelSplines(), seg.workingSplines, cp));
    });
    const std::string figure = dir.Path() + "figure";
    ASSERT_TRUE(std::filesystem::create_directories(figure + "/arm"));
    for (const char* ext : {".dxf", ".sur", ".col", ".grp"})
        ASSERT_TRUE(WriteFileBytes(figure + "/arm/arm" + ext, std::string("arm.dxf's ") + ext + "\n"));
    const auto before = Files();
    for (const short answer : {short(-1), short(1)}) {
        SCOPED_TRACE(answer);
        seam.boxes.clear();
        seam.promptAnswers = {"arm.seg"};
        seam.boxAnswers = {answer};
        EXPECT_EQ(SaveSelectedSegment(&seg, figure), answer == 1 ? 1 : 0);
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].text, "These files are there already. Saving the segment as [ arm.seg ] replaces them:\n\n"
                                      "    arm.sur\n    arm.col\n    arm.grp (removed: the segment has no groups)\n\n"
                                      "Replace these files?");
        if (answer != 1) {
            EXPECT_EQ(Files(), before);
        }
    }
    EXPECT_EQ(ReadFileBytes(figure + "/arm/arm.dxf"), "arm.dxf's .dxf\n");
    EXPECT_FALSE(std::filesystem::exists(figure + "/arm/arm.grp"));
    Segment part;
    part.name = figure + "/arm/arm.seg";
    ASSERT_EQ(LoadSegmentModel(&part), 1);
    ASSERT_EQ(FindSegmentPatches(&part, 1), 1);
    EXPECT_EQ(part.patchCount, 2);
    ASSERT_NE(part.colorMap, nullptr);
    EXPECT_EQ(part.colorMap->entries.size(), 1u);
    EXPECT_NE(part.surfaceMap, nullptr);
    EXPECT_EQ(part.groups, nullptr);
    ExpectDecalsInPlace(seg);
}

// An 8 x 8 picture of one colour, saved as a Targa file.
void OneColourPicture(const std::string& path, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    std::unique_ptr<Image> image(CreateImage(8, 8, 3, nullptr));
    ASSERT_TRUE(image);
    const std::uint8_t colour[3] = {red, green, blue};
    for (int y = 0; y < 8; ++y)
        for (int c = 0; c < 3; ++c) image->rows[static_cast<std::size_t>(y * 3 + c)].assign(8, colour[c]);
    ASSERT_EQ(SaveImageAsTga(*image, path, false), 1);
}

// The colour (red in the low byte) of a baked map's middle pixel; 0 when it does not read.
std::uint32_t MapColour(const std::string& path) {
    // Read from the file as it is now (the decals keep their records).
    ForgetImageFiles();
    Image* map = GetImage(path, 0, 0);
    return map ? GetImagePixel(*map, 4, 4) & 0xFFFFFF : 0;
}

// The QTM export switch on for a test, as a figure saved as .qtm leaves it.
struct QtmExportOn {
    QtmExportOn() { SetExportQtm(1); }
    ~QtmExportOn() { SetExportQtm(0); }
};

// The opaque-map lines of a QTM text: "OPAQUEMAP <path> n n <parameter>" or "NO_OPAQUE_MAP".
std::vector<std::string> OpaqueMapLines(const std::string& text) {
    std::vector<std::string> lines;
    for (const std::string& line : SplitLines(text))
        if (StartsWith(line, "#OPAQUEMAP ") || line == "#NO_OPAQUE_MAP") lines.push_back(line.substr(1));
    return lines;
}

// Two decals of the opaque kind on one patch, with the QTM export on (a figure saved as
// ".qtm" turns it on): every save writes the patch's opaque map once, the later decal's (its
// picture's green, its parameter on the map line), as the plain Save leaves it. Save As and
// Export Selected go through, each with maps of its own name beside its own file.
TEST_F(SegmentDocuments, TwoDecalsOfOneKindOnAPatchAreMappedOnceByEverySave) {
    Segment seg;
    MakeBare(seg);
    ASSERT_EQ(FindSegmentPatches(&seg, 1), 1);
    ASSERT_EQ(seg.patchCount, 4);
    OneColourPicture(dir.File("red.tga"), 255, 0, 0);
    OneColourPicture(dir.File("green.tga"), 0, 255, 0);
    Decal* decals[2] = {new Decal, new Decal};
    const char* pictures[2] = {"red.tga", "green.tga"};
    for (int d = 0; d < 2; ++d) {
        decals[d]->kind = 0;  // opaque
        decals[d]->parameter = d == 0 ? 0.25f : 0.75f;
        decals[d]->image = GetImage(dir.File(pictures[d]), 0, kLoadHeaderOnly | kLoadKeyColor);
        ASSERT_NE(decals[d]->image, nullptr);
        DecalPatchItem* item = NewDecalPatchItem(decals[d]);
        for (int k = 0; k < 4; ++k) item->ids[k] = static_cast<std::int32_t>(seg.patches[0].cornerIds[k]);
        // The picture's corners on the patch's corners: it covers the patch.
        const float corners[4][2] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
        for (int k = 0; k < 4; ++k) item->vectors[3 * k] = corners[k][0], item->vectors[3 * k + 1] = corners[k][1];
        AppendPendingItem(decals[d], item);
    }
    decals[0]->next = decals[1];
    seg.surfaceMap = decals[0];
    seg.flags |= SEG_PATCHES_STALE | SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED;
    ASSERT_EQ(FindSegmentPatches(&seg, 1), 1);
    ASSERT_NE(seg.patches[0].mapItems, nullptr);
    ASSERT_NE(seg.patches[0].mapItems->next, nullptr);
    const QtmExportOn qtm;
    const std::uint32_t green = 0x00FF00;

    // The opaque map lines of an export: one per patch, each naming a map of its own, named
    // after the export and its form; the decals' patch (the first) with the later decal's parameter.
    auto expectMaps = [&](const std::string& qtm, const std::string& name) {
        SCOPED_TRACE(qtm);
        const std::vector<std::string> lines = OpaqueMapLines(ReadFileBytes(qtm));
        ASSERT_EQ(lines.size(), 4u);
        std::set<std::string> named;
        for (const std::string& line : lines) named.insert(line.substr(0, line.find(".tga")));
        EXPECT_EQ(named.size(), 4u);
        EXPECT_NE(lines[0].find(name + "_qtm_opmap_1.tga 32 32 0.750000"), std::string::npos) << lines[0];
        const std::string map =
            String(qtm.c_str()).Directory().Text() + std::string("/maps/") + name + "_qtm_opmap_1.tga";
        EXPECT_EQ(MapColour(map), green) << map;
    };

    // The plain Save.
    ASSERT_EQ(SaveSegment(&seg), 1);
    expectMaps(dir.File("lone.qtm"), "lone");
    // A map's bytes without its image ID: the mark of the export that baked it.
    auto pixelsOf = [](const std::string& bytes) {
        if (bytes.size() < 18) return bytes;
        std::string rest = bytes.substr(0, 18) +
                           bytes.substr(std::min(bytes.size(), 18 + std::size_t(std::uint8_t(bytes[0]))));
        rest[0] = 0;
        return rest;
    };
    const std::string plain = pixelsOf(ReadFileBytes(dir.File("maps/lone_qtm_opmap_1.tga")));

    // Save As: the same maps under the new name, each written once.
    seam.boxes.clear();
    seam.promptAnswers = {"arm"};
    ASSERT_EQ(SaveSegmentAs(&seg), 1);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    EXPECT_EQ(seg.name, dir.File("arm.seg"));
    expectMaps(dir.File("arm.qtm"), "arm");
    EXPECT_EQ(pixelsOf(ReadFileBytes(dir.File("maps/arm_qtm_opmap_1.tga"))), plain);

    // Export Selected of every point: the part with both decals on its first patch.
    seg.editState = new EditState;
    ForEachListPoint(*seg.ModelSplines(), [&](ControlPoint* cp) {
        AddToSelection(&seg.editState->selection, cp, FindPartnerPoint(*seg.ModelSplines(), seg.workingSplines, cp));
    });
    const std::string figure = dir.Path() + "figure";
    seam.promptAnswers = {"part.seg"};
    ASSERT_EQ(SaveSelectedSegment(&seg, figure), 1);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    expectMaps(figure + "/part/part.qtm", "part");
    EXPECT_EQ(pixelsOf(ReadFileBytes(figure + "/part/maps/part_qtm_opmap_1.tga")), plain);

    // The part's export is of the part: the points of the lower rows span two patches.
    ClearSelection(&seg.editState->selection);
    ForEachListPoint(*seg.ModelSplines(), [&](ControlPoint* cp) {
        if (cp->vectors[1] <= 1.0f)
            AddToSelection(&seg.editState->selection, cp, FindPartnerPoint(*seg.ModelSplines(), seg.workingSplines, cp));
    });
    seam.promptAnswers = {"half.seg"};
    ASSERT_EQ(SaveSelectedSegment(&seg, figure), 1);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    const std::string half = ReadFileBytes(figure + "/half/half.qtm");
    EXPECT_NE(half.find("\nQTMS 2\n"), std::string::npos) << half;
    EXPECT_EQ(OpaqueMapLines(half).size(), 2u);
}

// A plain Save with the QTM export on, in a folder so deep (214 bytes) that no map line holds
// its map's path: the line is refused, saying that nothing was saved, before any file is
// written, and it is true: the model, its decal, colour and group files are as they were, no
// export or maps folder came, and the segment keeps its marks. The same save in a short folder
// goes through. In code page 932 the folder's name is of characters whose second byte is "\".
TEST_F(SegmentDocuments, APlainSaveWhoseMapLineIsRefusedChangesNoFileWesternAndJapanese) {
    Japanese932Scope japanese;
    const std::string unit = japanese.Active() ? KX_SO KX_HYO : "deep";
    Segment seg;
    MakeDocument(seg);
    // Its decal opaque: every patch gets a map of it.
    seg.surfaceMap->kind = 0;
    std::string deep = dir.Path();
    while (deep.size() + unit.size() <= 214) deep += unit;
    deep.append(214 - deep.size(), 'd');
    deep += dir.Path().back();
    ASSERT_TRUE(CreateDirectoryPath(String((deep + "head.seg").c_str())));
    for (const char* ext : kCompanions)
        ASSERT_TRUE(WriteFileBytes(deep + "head" + ext, Bytes(std::string("head") + ext))) << ext;
    const std::uint16_t all =
        SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED | SEG_GROUPS_CHANGED;
    const QtmExportOn qtm;
    SetExportSubdivisions(32);
    seg.name = deep + "head.seg";
    seg.flags |= all;
    const auto before = Files();
    seam.boxes.clear();
    EXPECT_EQ(SaveSegment(&seg), 0);
    EXPECT_TRUE(Files() == before) << "a file changed, came or went";
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_NE(seam.boxes[0].text.find("Nothing was saved"), std::string::npos) << seam.boxes[0].text;
    EXPECT_NE(seam.boxes[0].text.find(deep.substr(0, deep.size() - 1)), std::string::npos)
        << seam.boxes[0].text;
    EXPECT_NE(seam.boxes[0].text.find("_qtm_opmap_1.tga ]"), std::string::npos) << seam.boxes[0].text;
    EXPECT_EQ(seg.flags & all, all);
    EXPECT_EQ(seam.busyDepth, 0);

    // The same save in a short folder writes every file, the export and its maps.
    seam.boxes.clear();
    seg.name = dir.File("short/head.seg");
    EXPECT_EQ(SaveSegment(&seg), 1);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    EXPECT_EQ(seg.flags & all, 0);
    for (const char* ext : {".seg", ".sur", ".col", ".grp", ".qtm"})
        EXPECT_NE(Bytes(std::string("short/head") + ext), "") << ext;
    const std::vector<std::string> lines = OpaqueMapLines(Bytes("short/head.qtm"));
    ASSERT_EQ(lines.size(), 4u);
    for (int n = 1; n <= 4; ++n)
        EXPECT_NE(Bytes("short/maps/head_qtm_opmap_" + std::to_string(n) + ".tga"), "") << n;
}

// The maps a save no longer needs (those of patches that have a colour now) go with the
// save's commit, not before it: a Save As whose file cannot take its name leaves every map
// at the new name as it was, and the same Save As once the way is clear removes them.
TEST_F(SegmentDocuments, MapsASaveNoLongerNeedsGoWithItsCommit) {
    Segment seg;
    MakeBare(seg);
    const QtmExportOn qtm;
    seam.promptAnswers = {"arm"};
    ASSERT_EQ(SaveSegmentAs(&seg), 1);
    // Uncoloured patches without decals: a map of their materials each.
    const std::vector<std::string> maps = {"maps/arm_qtm_opmap_1.tga", "maps/arm_qtm_opmap_2.tga",
                                           "maps/arm_qtm_opmap_3.tga", "maps/arm_qtm_opmap_4.tga"};
    for (const std::string& map : maps) ASSERT_FALSE(Bytes(map).empty()) << map;
    const auto before = Files();

    // Every patch coloured: no map is needed any more.
    ASSERT_EQ(FindSegmentPatches(&seg, 1), 1);
    auto* colour = new ColorMapNode;
    colour->name = "skin";
    colour->rgb[0] = 0.75f, colour->rgb[1] = 0.5f, colour->rgb[2] = 0.25f;
    for (int i = 0; i < seg.patchCount; ++i) {
        ColorMapEntry e{};
        for (int k = 0; k < 4; ++k) e.ids[k] = static_cast<std::int32_t>(seg.patches[i].cornerIds[k]);
        colour->entries.push_back(e);
    }
    seg.colorMap = colour;
    seg.flags |= SEG_PATCHES_STALE | SEG_MODEL_CHANGED | SEG_COLOR_MAP_CHANGED;
    ASSERT_EQ(FindSegmentPatches(&seg, 1), 1);
    seg.name = dir.File("lone.seg");
    const std::uint16_t flags = seg.flags;

    // Saved as arm again, over its files, the model's move refused: every file at the name,
    // the maps too, is as it was.
    seam.boxes.clear();
    seam.promptAnswers = {"arm"};
    seam.boxAnswers = {1};
    RefuseMoveIntoPlace(1);
    EXPECT_EQ(SaveSegmentAs(&seg), 0);
    RefuseMoveIntoPlace(0);
    EXPECT_TRUE(Files() == before) << "a file at the new name changed";
    EXPECT_EQ(seg.name, dir.File("lone.seg"));
    EXPECT_EQ(seg.flags, flags);

    // Once the way is clear the save goes through and the maps go with it.
    seam.promptAnswers = {"arm"};
    seam.boxAnswers = {1};
    ASSERT_EQ(SaveSegmentAs(&seg), 1);
    for (const std::string& map : maps) EXPECT_FALSE(std::filesystem::exists(dir.File(map))) << map;
    const std::vector<std::string> lines = OpaqueMapLines(Bytes("arm.qtm"));
    EXPECT_EQ(lines, std::vector<std::string>(4, "NO_OPAQUE_MAP"));
}

TEST_F(SegmentDocuments, LoadThatFailsLeavesTheSegmentAsItWas) {
    Segment original;
    MakeDocument(original);
    std::string good = Bytes("head.seg");
    const struct {
        const char* what;
        std::string text;
        int box;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2), 0},  // cut short: 13541, naming it
        {"newer version", "SCUL 5 0 1 0 0 0\n0\n", 204},
        {"missing", "", 43},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Segment seg;
        seg.name = dir.File("head.seg");
        ASSERT_EQ(LoadSegmentModel(&seg), 1);
        SplineNode* model = *seg.ModelSplines();
        SplineNode* working = seg.workingSplines;
        Decal* decals = seg.surfaceMap;
        std::string path = dir.File(std::string("bad_") + c.what + ".seg");
        if (!c.text.empty()) {
            ASSERT_TRUE(WriteFileBytes(path, c.text));
        }
        seg.name = path;
        seam.boxes.clear();
        EXPECT_EQ(LoadSegmentModel(&seg), 0);
        EXPECT_EQ(seam.BoxIds(), std::vector<int>{c.box});
        if (c.box == 0) {
            EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13541, path.c_str()).Text());
        }
        EXPECT_EQ(*seg.ModelSplines(), model);
        EXPECT_EQ(seg.workingSplines, working);
        EXPECT_EQ(seg.surfaceMap, decals);
        EXPECT_EQ(seam.busyDepth, 0);
    }
}

// A model too large for the memory limit, whether its points do not fit (300 x 300) or only
// its working copy does not (200 x 200): the load says it needs more memory than Max.
// Memory Used allows and keeps nothing; with the limit raised it opens.
TEST_F(SegmentDocuments, AModelOverTheMemoryLimitSaysSoAndOpensWithTheLimitRaised) {
    struct Limit {
        long long saved = GetMemoryLimit();
        ~Limit() { SetMemoryLimit(saved); }
    } limit;
    for (int n : {200, 300}) {
        SCOPED_TRACE(n);
        const std::string path = dir.File("lattice" + std::to_string(n) + ".seg");
        SetMemoryLimit(1LL << 40);
        {
            ModelBuilder b;
            ModelBuilder::Lattice(b, n);
            Segment seg;
            seg.SetModelRecord(NewEmptyModelRecord());
            *seg.ModelSplines() = b.Release();
            ASSERT_EQ(WriteModelFile(&seg, path, *seg.ModelSplines()), 1);
        }
        SetMemoryLimit(kDefaultMemoryLimit);
        const long long held = PoolBytesInUse();
        {
            Segment seg;
            seg.name = path;
            seam.boxes.clear();
            EXPECT_EQ(LoadSegmentModel(&seg), 0);
            EXPECT_EQ(seam.BoxIds(), std::vector<int>{kMsgSegmentNeedsMemory});
            EXPECT_EQ(seg.record, nullptr);
            EXPECT_EQ(seg.workingSplines, nullptr);
        }
        EXPECT_EQ(PoolBytesInUse(), held);
        SetMemoryLimit(256LL << 20);
        Segment seg;
        seg.name = path;
        seam.boxes.clear();
        ASSERT_EQ(LoadSegmentModel(&seg), 1);
        EXPECT_TRUE(seam.boxes.empty());
        int splines = 0;
        for (SplineNode* node = seg.workingSplines; node; node = node->next) ++splines;
        EXPECT_EQ(splines, 2 * n);
    }
}

// A companion that stands beside the model and does not read as its kind (cut short, or
// another kind of file) is told, naming it, and logged: the open fails, never a segment without
// its groups, decals or colours for the next Save to write over the file, and a save asks before
// it writes over it (No leaves it as it is). A missing companion is no fault.
TEST_F(SegmentDocuments, ACompanionThatDoesNotReadIsToldAndRefusesTheOpen) {
    Segment original;
    MakeDocument(original);
    SetLogFileName(String(dir.File("ERROR.LOG").c_str()));
    EnableLog();
    const std::string kept[] = {Bytes("head.sur"), Bytes("head.col"), Bytes("head.grp")};
    // A missing companion is no fault.
    std::remove(dir.File("head.col").c_str());
    {
        Segment seg;
        seg.name = dir.File("head.seg");
        ASSERT_EQ(LoadSegmentModel(&seg), 1);
        EXPECT_EQ(seg.colorMap, nullptr);
        EXPECT_TRUE(Bytes("ERROR.LOG").empty());
        EXPECT_TRUE(seam.boxes.empty());
    }
    ASSERT_TRUE(WriteFileBytes(dir.File("head.col"), kept[1]));
    const struct {
        const char* ext;
        std::string text;
        int box;
        const char* log;
    } cases[] = {
        {".sur", kept[0].substr(0, kept[0].size() - 20), 13541, "Can't Open Decal File: ["},
        {".col", kept[1].substr(0, kept[1].size() - 3), 13541, "Can't Open Color File: ["},
        {".col", kept[2], 13540, "Can't Open Color File: ["},
        {".sur", kept[1], 13540, "Can't Open Decal File: ["},
        {".grp", kept[2].substr(0, kept[2].size() - 1), 13541, nullptr},  // its last line unended
        {".grp", kept[2].substr(0, kept[2].find("brow line")), 13541, nullptr},
        {".grp", kept[0], 13540, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + ": " + c.text.substr(0, 20));
        const std::string file = dir.File(std::string("head") + c.ext);
        ASSERT_TRUE(WriteFileBytes(file, c.text));
        ASSERT_TRUE(WriteFileBytes(dir.File("ERROR.LOG"), ""));
        seam.boxes.clear();
        Segment seg;
        seg.name = dir.File("head.seg");
        EXPECT_EQ(LoadSegmentModel(&seg), 0);
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].text, ResStringFormat(c.box, file.c_str()).Text());
        EXPECT_TRUE(LastLoadSaidWhy());
        EXPECT_EQ(seg.record, nullptr);
        EXPECT_EQ(seg.groups, nullptr);
        EXPECT_EQ(seg.surfaceMap, nullptr);
        EXPECT_EQ(seg.colorMap, nullptr);
        if (c.log) {
            EXPECT_EQ(Bytes("ERROR.LOG").rfind(c.log + file + "]", 0), 0u) << Bytes("ERROR.LOG");
        }
        seam.boxes.clear();
        seam.boxAnswers = {0};
        {
            FileStampOwner document(&seg);
            EXPECT_EQ(ApproveReplacing(String(file.c_str())), 0);
        }
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].text.rfind(ResString(13478).Text(), 0), 0u) << seam.boxes[0].text;
        seam.boxAnswers.clear();
        EXPECT_EQ(ReadFileBytes(file), c.text);
        ASSERT_TRUE(WriteFileBytes(file, kept[c.ext[1] == 's' ? 0 : c.ext[1] == 'c' ? 1 : 2]));
    }
}

// A segment's files as an editor saved them (the byte-order mark, carriage returns alone, both),
// the model and each companion: opened, the segment is the one saved, and saved again each file
// is written as the program writes it, byte for byte as it was, without a word.
TEST_F(SegmentDocuments, FilesAnEditorSavedReadAsWrittenWesternAndJapanese) {
    Japanese932Scope japanese;
    Segment original;
    MakeDocument(original);
    std::map<std::string, std::string> kept;
    for (const char* ext : kCompanions) kept[ext] = Bytes(std::string("head") + ext);
    for (const EditorForm& form : kEditorForms) {
        SCOPED_TRACE(form.what);
        for (const char* ext : kCompanions)
            ASSERT_TRUE(WriteFileBytes(dir.File(std::string("head") + ext), InEditorForm(kept[ext], form)));
        Segment seg;
        seg.name = dir.File("head.seg");
        ASSERT_EQ(LoadSegmentModel(&seg), 1);
        ASSERT_NE(seg.groups, nullptr);
        EXPECT_EQ(seg.groups->name, "brow line");
        ASSERT_NE(seg.colorMap, nullptr);
        EXPECT_EQ(seg.colorMap->name, "skin");
        ExpectDecalsInPlace(seg);
        seg.flags |= SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED | SEG_GROUPS_CHANGED;
        ASSERT_EQ(SaveSegment(&seg), 1);
        for (const char* ext : kCompanions) EXPECT_EQ(Bytes(std::string("head") + ext), kept[ext]) << ext;
    }
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
}

// A folder standing at a companion's name is no companion: the segment opens without it, as
// without the file, without a word. A Save that must write that companion (its decals, colours
// or groups changed) says it cannot, naming it, before it writes anything: every file is as it
// was, and the segment keeps its marks to be saved once the folder is gone.
TEST_F(SegmentDocuments, AFolderAtACompanionsNameIsNoneToTheOpenAndRefusesTheSaveThatWritesItJapanese) {
    Japanese932Scope japanese;
    Segment original;
    MakeDocument(original);
    const struct {
        const char* ext;
        std::uint16_t flag;
    } companions[] = {
        {".sur", SEG_SURFACE_MAP_CHANGED}, {".col", SEG_COLOR_MAP_CHANGED}, {".grp", SEG_GROUPS_CHANGED}};
    for (const auto& c : companions) {
        SCOPED_TRACE(c.ext);
        const std::string file = dir.File(std::string("head") + c.ext);
        const std::string bytes = Bytes(std::string("head") + c.ext);
        ASSERT_EQ(std::remove(file.c_str()), 0);
        ASSERT_TRUE(HostMakeFolder(String(file.c_str())));
        seam.boxes.clear();
        Segment seg;
        seg.name = dir.File("head.seg");
        ASSERT_EQ(LoadSegmentModel(&seg), 1);
        EXPECT_TRUE(seam.boxes.empty());
        EXPECT_EQ(seg.groups == nullptr, c.flag == SEG_GROUPS_CHANGED);
        EXPECT_EQ(seg.surfaceMap == nullptr, c.flag == SEG_SURFACE_MAP_CHANGED);
        EXPECT_EQ(seg.colorMap == nullptr, c.flag == SEG_COLOR_MAP_CHANGED);
        if (c.flag == SEG_GROUPS_CHANGED) {
            const float value[3] = {1, 2, 3};
            NewGroupRecord({*seg.ModelSplines() ? (*seg.ModelSplines())->first : nullptr}, "jaw", &seg.groups,
                           value);
        }
        const auto before = Files();
        seg.flags |= SEG_MODEL_CHANGED | c.flag;
        EXPECT_EQ(SaveSegment(&seg), 0);
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13542, file.c_str()).Text());
        EXPECT_TRUE(Now(before) == before) << "a file changed or went";
        EXPECT_EQ(seg.flags & (SEG_MODEL_CHANGED | c.flag), SEG_MODEL_CHANGED | c.flag);
        std::filesystem::remove_all(file);
        ASSERT_TRUE(WriteFileBytes(file, bytes));
    }
}

TEST_F(SegmentDocuments, RevertReadsTheSavedDocumentAgainOrChangesNothing) {
    Segment seg;
    MakeDocument(seg);
    seg.editState = new EditState;
    seg.editState->currentPoint = (*seg.ModelSplines())->first;
    DeleteSpline(seg.ModelSplines(), *seg.ModelSplines());
    ASSERT_TRUE(CopyModelToWorking(&seg));
    FreeColorMapList(&seg.colorMap);
    seg.flags |= SEG_MODEL_CHANGED | SEG_COLOR_MAP_CHANGED;
    ASSERT_EQ(RevertSegment(&seg), 1);
    EXPECT_EQ(CountSplines(*seg.ModelSplines()), 6);
    EXPECT_EQ(seg.editState->currentPoint, nullptr);
    EXPECT_NE(seg.colorMap, nullptr);
    EXPECT_EQ(seg.flags & (SEG_MODEL_CHANGED | SEG_COLOR_MAP_CHANGED), 0);
    ExpectDecalsInPlace(seg);

    // The file was cut short meanwhile: said so, naming it; the model in memory stays.
    DeleteSpline(seg.ModelSplines(), *seg.ModelSplines());
    ASSERT_TRUE(CopyModelToWorking(&seg));
    std::string good = Bytes("head.seg");
    ASSERT_TRUE(WriteFileBytes(seg.name, good.substr(0, good.size() - 30)));
    EXPECT_EQ(RevertSegment(&seg), 0);
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13541, seg.name.c_str()).Text());
    EXPECT_EQ(CountSplines(*seg.ModelSplines()), 5);
}

TEST_F(SegmentDocuments, ImportAppendsASegmentAndAFailureKeepsTheModel) {
    Segment seg;
    MakeDocument(seg);
    SplineNode* model = *seg.ModelSplines();
    EXPECT_EQ(ImportSegment(&seg, ""), 0);  // cancelled
    EXPECT_TRUE(seam.boxes.empty());
    ASSERT_TRUE(WriteFileBytes(dir.File("junk.dxf"), "not a drawing\n"));
    EXPECT_EQ(ImportSegment(&seg, dir.File("junk.dxf")), 0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{43});
    EXPECT_EQ(*seg.ModelSplines(), model);
    EXPECT_EQ(CountSplines(model), 6);
    ASSERT_EQ(ImportSegment(&seg, dir.File("head.seg")), 1);
    EXPECT_EQ(CountSplines(*seg.ModelSplines()), 12);
    EXPECT_EQ(MaxCpNumber(*seg.ModelSplines()), 36u);  // numbers 1..18 come in as 19..36
    EXPECT_EQ(seam.busyDepth, 0);
}

TEST_F(SegmentDocuments, SelectedPointsAreExportedWithTheMapsOfTheirPatches) {
    Segment seg;
    MakeDocument(seg);
    std::string figure = dir.Path() + "figure";
    EXPECT_EQ(SaveSelectedSegment(&seg, figure), 0);  // nothing selected
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{50});

    // The two lower rows of places: the lower two patches.
    seg.editState = new EditState;
    ForEachListPoint(*seg.ModelSplines(), [&](ControlPoint* cp) {
        if (cp->vectors[1] <= 1.0f)
            AddToSelection(&seg.editState->selection, cp, FindPartnerPoint(*seg.ModelSplines(), seg.workingSplines, cp));
    });
    seg.Pivot()[0] = 1, seg.Pivot()[1] = 1;
    seam.boxes.clear();
    seam.promptAnswers = {"arm.seg"};
    ASSERT_EQ(SaveSelectedSegment(&seg, figure), 1);
    EXPECT_TRUE(seam.boxes.empty());
    EXPECT_EQ(seam.prompts.back().offered, "untitled.seg");
    EXPECT_EQ(seg.flags & SEG_MODEL_CHANGED, 0);
    EXPECT_TRUE(IsSelected((*seg.ModelSplines())->first));
    ExpectDecalsInPlace(seg);  // the segment's own decals are back on its patches

    std::string path = figure + "/arm/arm.seg";
    std::string text = ReadFileBytes(path);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find("\n-1 -1 0 1 0 0\n"), std::string::npos) << "bounds relative to the pivot";
    Segment part;
    part.name = path;
    ASSERT_EQ(LoadSegmentModel(&part), 1);
    ASSERT_EQ(FindSegmentPatches(&part, 1), 1);
    EXPECT_EQ(part.patchCount, 2);
    int items = 0;
    for (int i = 0; i < part.patchCount; ++i)
        for (DecalPatchItem* it = part.patches[i].mapItems; it; it = it->next) ++items;
    EXPECT_EQ(items, 2);
    ASSERT_NE(part.colorMap, nullptr);
    EXPECT_EQ(part.colorMap->entries.size(), 1u);
    EXPECT_EQ(part.groups, nullptr);
}

// A segment whose model file or one of its companions (groups, decals, colours) the system
// fails to read (a drive taken away, a share that went away): at its first read, where a file
// this small is read whole, and natively part way. The open is refused saying which file could
// not be read, and says no trouble besides; the segment takes nothing of what was read, not
// the lines before the failure for the whole file nor a companion for one that is not there;
// and a save over that file asks first. Once the reads go through, the segment opens whole.
// A model or a companion another program holds open sharing nothing (an editor that locks
// what it opened) is a file that cannot be read: the open (and a Revert) says so naming it,
// the message every reader gives (13482), never "Trouble Opening Segment" nor a segment
// without that companion; a save over it asks first, and No leaves it as it is.
TEST_F(SegmentDocuments, AModelOrCompanionHeldByAnotherProgramIsRefusedNamingItJapanese) {
    Japanese932Scope japanese;
    Segment open;
    MakeDocument(open);
    const auto before = Files();
    for (const char* ext : kCompanions) {
        SCOPED_TRACE(ext);
        const std::string file = dir.File(std::string("head") + ext);
        for (const bool revert : {false, true}) {
            if (revert && std::string(ext) != ".seg") continue;
            seam.boxes.clear();
            Segment b;
            b.name = dir.File("head.seg");
            {
                HeldFile held(file);
                if (!held.Held()) GTEST_SKIP() << "no program holds a file from the others here";
                EXPECT_EQ(revert ? RevertSegment(&open) : LoadSegmentModel(&b), 0);
            }
            ASSERT_EQ(seam.boxes.size(), 1u);
            EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13482, file.c_str()).Text());
            EXPECT_EQ(b.record, nullptr);
            seam.boxes.clear();
            seam.boxAnswers = {0};
            {
                FileStampOwner document(revert ? &open : &b);
                EXPECT_EQ(ApproveReplacing(String(file.c_str())), 0);
            }
            ASSERT_EQ(seam.boxes.size(), 1u);
            EXPECT_EQ(seam.boxes[0].text.rfind(ResString(13478).Text(), 0), 0u) << seam.boxes[0].text;
            seam.boxAnswers.clear();
            EXPECT_TRUE(Now(before) == before) << "a file changed or went";
        }
    }
}

TEST_F(SegmentDocuments, AModelOrCompanionWhoseReadsTheSystemFailsRefusesTheOpen) {
    {
        Segment a;
        MakeDocument(a);
    }
    const auto before = Files();
    for (const char* ext : kCompanions) {
        const std::string file = dir.File(std::string("head") + ext);
        const std::string text = Bytes(std::string("head") + ext);
        ASSERT_FALSE(text.empty()) << ext;
        std::vector<std::size_t> goods = {0};
#ifndef _WIN32
        goods.push_back(text.find('\n', text.size() / 2) + 1);
#endif
        for (const std::size_t good : goods) {
            SCOPED_TRACE(std::string(ext) + ", the reads failing from byte " + std::to_string(good));
            seam.boxes.clear();
            Segment b;
            b.name = dir.File("head.seg");
            {
                FailingReads failing(file, good);
                ASSERT_TRUE(failing.Ready());
                EXPECT_EQ(LoadSegmentModel(&b), 0);
            }
            ASSERT_EQ(seam.boxes.size(), 1u);
            EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13482, file.c_str()).Text());
            EXPECT_TRUE(LastLoadSaidWhy());
            EXPECT_EQ(b.record, nullptr);
            EXPECT_EQ(b.groups, nullptr);
            EXPECT_EQ(b.surfaceMap, nullptr);
            EXPECT_EQ(b.colorMap, nullptr);
            seam.boxes.clear();
            seam.boxAnswers = {0};
            {
                FileStampOwner document(&b);
                EXPECT_EQ(ApproveReplacing(String(file.c_str())), 0);
            }
            ASSERT_EQ(seam.boxes.size(), 1u);
            EXPECT_EQ(seam.boxes[0].text.rfind(ResString(13478).Text(), 0), 0u) << seam.boxes[0].text;
            seam.boxAnswers.clear();
            EXPECT_TRUE(Now(before) == before) << "a file changed or went";
        }
    }
    seam.boxes.clear();
    Segment b;
    b.name = dir.File("head.seg");
    ASSERT_EQ(LoadSegmentModel(&b), 1);
    EXPECT_NE(b.groups, nullptr);
    EXPECT_NE(b.surfaceMap, nullptr);
    EXPECT_NE(b.colorMap, nullptr);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
}
