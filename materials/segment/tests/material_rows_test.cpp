// The Material window's rules over a segment: the rows of its list (segment materials node
// by node, the heading, patch colours and patch materials, the colour map read from its
// file when the model is not loaded), the texts and type choices of rows, the Material
// folder's files in sorted order, names of new materials, and what the commands do to the
// segment's references and colour map.
#include <cstdio>
#include <filesystem>
#include <string>

#include "foundation/util/error_log.h"
#include "foundation/util/file_io.h"
#include "materials/material_editor.h"
#include "materials/material_file.h"
#include "materials/material_lookup.h"
#include "materials/material_tree_edit.h"
#include "materials/segment/segment_materials.h"
#include "materials/tests/material_test_util.h"
#include "model/patch/color_map.h"
#include "model/patch/color_map_file.h"
#include "model/segment/segment.h"
#include "model/segment/segment_commands.h"
#include "resources/material_ids.h"
#include "testing/editor_forms.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

class MaterialRowsTest : public MaterialTest {
protected:
    void TearDown() override {
        FreeAttrRefList(&segment_.attributes);
        FreeColorMapList(&segment_.colorMap);
        MaterialTest::TearDown();
    }

    // A material of the list under that name, referenced by the segment.
    AttrRef* Reference(Attribute* root, const char* name) {
        root->name = name;
        AttrRef* ref = AcquireMaterial(root);
        AttrRef** slot = &segment_.attributes;
        while (*slot) slot = &(*slot)->next;
        *slot = ref;
        return ref;
    }
    ColorMapNode* PlainColor(const char* name, float r, float g, float b) {
        auto* entry = new ColorMapNode;
        entry->name = name;
        entry->rgb[0] = r;
        entry->rgb[1] = g;
        entry->rgb[2] = b;
        Append(entry);
        return entry;
    }
    ColorMapNode* PatchMaterial(Attribute* root, const char* name) {
        root->name = name;
        auto* entry = new ColorMapNode;
        entry->rgb[0] = -1.0f;
        entry->material = AppendMaterialNode(root);
        static_cast<MaterialListNode*>(entry->material)->useCount = 1;
        Append(entry);
        return entry;
    }
    void Append(ColorMapNode* entry) {
        ColorMapNode** slot = &segment_.colorMap;
        while (*slot) slot = &(*slot)->next;
        *slot = entry;
    }
    static std::string Describe(const std::vector<MaterialRow>& rows) {
        std::string s;
        for (const MaterialRow& r : rows) {
            if (!s.empty()) s += " | ";
            s += std::to_string(r.kind) + ":" + std::to_string(r.depth) + ":" + RowText(r).Text();
        }
        return s;
    }

    Segment segment_;
};

TEST_F(MaterialRowsTest, RowsListMaterialsHeadingAndPatchColoursInOrder) {
    segment_.name = "C:\\models\\arm.seg";
    Attribute* checker = MakeNode(kAttrChecker);
    Attribute* a = MakeColor(255, 0, 0);
    a->AppendChild(MakeNode(kAttrNoise));
    checker->AppendChild(a);
    checker->AppendChild(MakeColor(0, 0, 255));
    AttrRef* checkerRef = Reference(checker, "C:\\models\\Material\\skin.mat");
    Reference(MakeColor(1, 2, 3), "C:\\models\\Material\\plain.mat");
    ColorMapNode* grey = PlainColor("grey", 0.5f, 0.5f, 0.5f);
    Attribute* gradient = MakeNode(kAttrGradient);
    gradient->AppendChild(MakeColor(9, 9, 9));
    ColorMapNode* patch = PatchMaterial(gradient, "C:\\models\\Material\\stripes.mat");

    std::vector<MaterialRow> rows = BuildMaterialRows(&segment_);
    EXPECT_EQ(Describe(rows),
              "13:0:skin | 13:1:ATTRIBUTE | 13:2:NOISE | 13:1:ATTRIBUTE | 13:0:plain | 10:0:Patch Materials | "
              "11:0:grey | 12:0:stripes | 12:1:ATTRIBUTE");
    EXPECT_EQ(rows[0].ref, checkerRef);
    EXPECT_EQ(rows[0].TypeCode(), kAttrChecker);
    EXPECT_EQ(rows[5].TypeCode(), kRowHeading);
    EXPECT_EQ(rows[6].entry, grey);
    EXPECT_EQ(rows[6].TypeCode(), kRowPatchColor);
    // Only the top row of a patch material stands for its entry; all belong to it.
    EXPECT_EQ(rows[7].entry, patch);
    EXPECT_EQ(rows[8].entry, nullptr);
    EXPECT_EQ(rows[8].owner, patch);
    EXPECT_EQ(RowLabel(rows[0]), "Checker");
    EXPECT_EQ(RowLabel(rows[6]), "Simple Color");
    EXPECT_EQ(RowLabel(rows[5]), "");
}

TEST_F(MaterialRowsTest, FixedValueRootIsLabelledBaseAttribute) {
    SurfaceAttrValues values;
    AttrRef* ref = FindOrLoadMaterial("default", &values, 1);
    segment_.attributes = ref;
    std::vector<MaterialRow> rows = BuildMaterialRows(&segment_);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(RowText(rows[0]), "Base Attribute");
    EXPECT_TRUE(TypeChoicesFor(rows[0]).empty());
}

TEST_F(MaterialRowsTest, NothingButTheHeadingForASegmentWithoutMaterials) {
    TempDir dir;
    segment_.name = dir.File("bare.seg");  // no ".col" beside it
    std::vector<MaterialRow> rows = BuildMaterialRows(&segment_);
    EXPECT_EQ(Describe(rows), "10:0:Patch Materials");
    EXPECT_TRUE(BuildMaterialRows(nullptr).empty());
}

TEST_F(MaterialRowsTest, ColourMapOfAnUnloadedSegmentIsReadFromItsFile) {
    TempDir dir;
    WriteFileBytes(dir.File("leg.col"),
                   "COLO 4 0 1 0 0 0\n0\n2\n1\n0\nskin tone\n1 0.5 0\n1 2 3 4\n1\n1\nMaterial/red.mat\n5 6 7 8\n");
    segment_.name = dir.File("leg.seg");
    std::vector<MaterialRow> rows = BuildMaterialRows(&segment_);
    // The missing material file becomes a plain material of that name.
    EXPECT_EQ(Describe(rows), "10:0:Patch Materials | 11:0:skin tone | 12:0:red");
    FreeColorMapList(&segment_.colorMap);

    // A colour map that does not read is noted in the log; only the heading shows.
    String log = GetLogFileName();
    SetLogFileName(dir.File("ERROR.LOG").c_str());
    EnableLog();
    WriteFileBytes(dir.File("leg.col"), "COLO 4 0 1 0 0 0\n0\n2\n1\n");
    rows = BuildMaterialRows(&segment_);
    EXPECT_EQ(Describe(rows), "10:0:Patch Materials");
    EXPECT_NE(ReadFileBytes(dir.File("ERROR.LOG")).find("Can't Open Color File: ["), std::string::npos);
    DisableLog();
    SetLogFileName(log);
}

// The Material window reads a segment's colour file by the rule of every reader of it, as the
// Sculpture window reads it: in every form an editor saves (blank lines, a line of blanks or a
// Ctrl-Z after the last line, a byte-order mark, UTF-16, ...) its colours are listed as the
// program wrote them; a file cut short, or Unicode text that is not whole, lists no colours,
// as the Sculpture window refuses it, and is never written over unasked: the save of colours
// chosen meanwhile asks first, and No leaves it as it is.
TEST_F(MaterialRowsTest, TheColourFileIsReadByTheRuleOfEveryReaderAndARefusedOneIsNeverWrittenOverUnasked) {
    TempDir dir;
    RecordingSeam seam;
    const std::string path = dir.File("leg.col");
    const std::string text = "COLO 4 0 1 0 0 0\n0\n1\n1\n0\nskin tone\n1 0.5 0\n1 2 3 4\n";
    segment_.name = dir.File("leg.seg");
    // Whether the Sculpture window's read of the segment's companions takes the file.
    const auto sculpted = [&] {
        Segment s;
        s.name = segment_.name;
        s.companionsUnread = true;
        return LoadSegmentCompanions(&s) == 1 && s.colorMap != nullptr;
    };
    const std::string listed = "10:0:Patch Materials | 11:0:skin tone";
    for (const EditorForm& form : kEditorForms) {
        SCOPED_TRACE(form.what);
        ASSERT_TRUE(WriteFileBytes(path, InEditorForm(text, form)));
        FreeColorMapList(&segment_.colorMap);
        EXPECT_EQ(Describe(BuildMaterialRows(&segment_)), listed);
        EXPECT_TRUE(sculpted());
    }
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    const std::string cut = text.substr(0, text.size() - 1);
    const struct {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"cut inside its last line", text.substr(0, text.size() - 3)},
        {"its last line's end dropped", cut},
        {"UTF-16 cut inside a unit", std::string("\xFF\xFE") + "C\0O\0L"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(WriteFileBytes(path, r.bytes));
        FreeColorMapList(&segment_.colorMap);
        seam.boxes.clear();
        EXPECT_EQ(Describe(BuildMaterialRows(&segment_)), "10:0:Patch Materials");
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;  // the list says nothing
        // Colours chosen meanwhile, saved: asked first; No leaves the file.
        PlainColor("chosen", 0, 0, 1);
        segment_.flags |= SEG_COLOR_MAP_CHANGED;
        seam.boxAnswers = {0};
        EXPECT_EQ(WritePatchColors(&segment_), 0);
        ASSERT_FALSE(seam.boxes.empty());
        EXPECT_NE(seam.boxes.back().text.find(path), std::string::npos) << seam.boxes.back().text;
        EXPECT_EQ(ReadFileBytes(path), r.bytes);
        seam.boxAnswers.clear();
        // The Sculpture window refuses it too.
        EXPECT_FALSE(sculpted());
        segment_.flags = 0;
    }
}

TEST_F(MaterialRowsTest, TypeBoxOffersWholeSurfaceTypesOnlyAtRoots) {
    Attribute* checker = MakeNode(kAttrChecker);
    checker->AppendChild(MakeColor(1, 1, 1));
    Reference(checker, "c.mat");
    AddTurbulence(checker);
    PlainColor("grey", 0.5f, 0.5f, 0.5f);
    PatchMaterial(MakeColor(2, 2, 2), "p.mat");
    std::vector<MaterialRow> rows = BuildMaterialRows(&segment_);
    ASSERT_EQ(rows.size(), 6u);
    auto texts = [](const MaterialRow& row) {
        std::string s;
        for (const TypeChoice& c : TypeChoicesFor(row)) s += std::to_string(c.textId) + " ";
        return s;
    };
    EXPECT_EQ(texts(rows[0]), "325 326 329 327 328 638 676 ");  // the root
    EXPECT_EQ(texts(rows[1]), "325 326 329 327 328 ");          // an operand
    EXPECT_EQ(texts(rows[2]), "");                              // the turbulence
    EXPECT_EQ(texts(rows[3]), "");                              // the heading
    EXPECT_EQ(texts(rows[4]), "325 326 329 327 328 638 676 324 ");  // a plain colour
    EXPECT_EQ(texts(rows[5]), "325 326 329 327 328 638 676 324 ");  // a patch material
}

TEST_F(MaterialRowsTest, MaterialFolderListsItsMaterialsSortedIgnoringCase) {
    TempDir dir;
    const std::string folder = dir.Path() + "Material";
    std::filesystem::create_directory(folder);
    for (const char* name : {"skin.mat", "Arm.MAT", "zebra.Mat", "notes.txt", "bark.mat.bak", "apple.mat"})
        WriteFileBytes(folder + "/" + name, "x");
    std::filesystem::create_directory(folder + "/sub.mat");
    std::string names;
    for (const MaterialFile& f : ListMaterialFiles(folder)) names += f.name + " ";
    EXPECT_EQ(names, "apple Arm skin zebra ");
    EXPECT_EQ(ListMaterialFiles(folder)[1].path, folder + "\\Arm.MAT");
    EXPECT_TRUE(ListMaterialFiles(dir.Path() + "none").empty());

    segment_.name = "C:\\figs\\arm.seg";
    EXPECT_EQ(MaterialFolderFor(&segment_), "C:\\figs\\Material");
    EXPECT_EQ(NewMaterialPath("C:\\m", "arm"), "C:\\m\\arm.mat");
    EXPECT_EQ(NewMaterialPath("C:\\m", "arm.v2"), "C:\\m\\arm.v2");
    EXPECT_EQ(NewMaterialPath("C:\\m", "D:\\old.dir\\leg"), "C:\\m\\leg.mat");
    EXPECT_EQ(WithMaterialExtension("C:\\a.b\\skin"), "C:\\a.b\\skin.mat");
    EXPECT_EQ(WithMaterialExtension("C:\\a\\skin.MAT"), "C:\\a\\skin.MAT");
}

// Japanese names in code page 932: each listed under its own name (山 and 屍 differ only in
// a second byte that is a letter) with a path that opens, and a new material named ソファ or
// 表 (second byte "\") keeps its whole name.
TEST_F(MaterialRowsTest, JapaneseMaterialNamesAreListedAndNamedWhole) {
    Japanese932Scope japanese;
    if (!japanese.Active()) GTEST_SKIP() << "the system's code page is not 932";
    TempDir dir;
    const std::string folder = dir.Path() + "Material";
    std::filesystem::create_directory(folder);
    for (const char* name : {KX_SHIKABANE ".mat", KX_YAMA ".mat", KX_SOFA ".mat"})
        WriteFileBytes(folder + "/" + name, name);
    std::string names;
    for (const MaterialFile& f : ListMaterialFiles(folder)) {
        names += f.name + " ";
        std::FILE* opened = FileOpenStream(String(f.path.c_str()), "rb");
        EXPECT_NE(opened, nullptr) << f.path;
        if (opened) std::fclose(opened);
    }
    EXPECT_EQ(names, KX_SOFA " " KX_YAMA " " KX_SHIKABANE " ");

    struct Case {
        const char* typed;
        const char* path;
    } const cases[] = {
        {KX_SOFA, "C:\\m\\" KX_SOFA ".mat"},
        {KX_HYO, "C:\\m\\" KX_HYO ".mat"},
        {"D:\\" KX_HYO "\\" KX_UDE, "C:\\m\\" KX_UDE ".mat"},
    };
    for (const Case& c : cases) EXPECT_EQ(NewMaterialPath("C:\\m", c.typed), c.path) << c.typed;
}

// A plain colour's name, typed or taken from a material file's name, is cut to the line of
// 255 bytes the colour file keeps it on, between characters: the file reads back with it.
TEST_F(MaterialRowsTest, ALongJapaneseColourNameIsCutToWhatTheColourFileKeeps) {
    Japanese932Scope japanese;
    std::string so150;
    for (int i = 0; i < 150; ++i) so150 += KX_SO;
    const struct {
        const char* what;
        std::string name;
        bool fromFile;  // the name of a material file made a plain colour
        std::size_t kept;
        bool japanese;
    } cases[] = {
        {"150 ソ typed: byte 255 is a lead byte", so150, false, 254, true},
        {"a material file of 150 ソ made plain", so150, true, 254, true},
        {"300 letters typed", std::string(300, 'c'), false, 255, false},
    };
    TempDir dir;
    segment_.name = dir.File("arm.seg");
    for (const auto& c : cases) {
        if (c.japanese && !japanese.Active()) continue;
        FreeColorMapList(&segment_.colorMap);
        ColorMapNode* entry = AddColorEntry(
            &segment_, (c.fromFile ? dir.File(c.name + ".mat") : c.name).c_str(), c.fromFile, 1);
        ASSERT_NE(entry, nullptr) << c.what;
        if (c.fromFile) {
            ASSERT_TRUE(MakeEntryPlain(&segment_, entry, 1)) << c.what;
        }
        EXPECT_EQ(entry->name, c.name.substr(0, c.kept)) << c.what;
        std::FILE* file = std::fopen(dir.File("arm.col").c_str(), "w+b");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(WriteColorMapBody(file, segment_.colorMap), 1) << c.what;
        std::rewind(file);
        ColorMapNode* read = nullptr;
        EXPECT_EQ(ReadColorMap(file, &read), 1) << c.what;
        std::fclose(file);
        ASSERT_NE(read, nullptr) << c.what;
        EXPECT_EQ(read->name, entry->name) << c.what;
        FreeColorMapList(&read);
    }
}

TEST_F(MaterialRowsTest, ReferencesAreAddedAfterTheCurrentAndScaled) {
    TempDir dir;
    AttrRef* first = Reference(MakeColor(1, 1, 1), "first.mat");
    Reference(MakeColor(2, 2, 2), "last.mat");
    AttrRef* added = AddSegmentMaterial(&segment_, first, dir.File("new.mat").c_str(), 1);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(first->next, added);
    EXPECT_EQ(Describe(BuildMaterialRows(&segment_)), "13:0:first | 13:0:new | 13:0:last | 10:0:Patch Materials");
    EXPECT_EQ(SetRefScale(added, 50), "50.0");
    EXPECT_EQ(added->weight, 0.5f);
    EXPECT_FALSE(IsGlobalAxis(added));
    ToggleGlobalAxis(added);
    EXPECT_TRUE(IsGlobalAxis(added));
    EXPECT_EQ(FindRootRef(&segment_, added->material->attribute), added);
    ASSERT_TRUE(RemoveSegmentMaterial(&segment_, added));
    EXPECT_FALSE(RemoveSegmentMaterial(&segment_, added));
    EXPECT_EQ(Describe(BuildMaterialRows(&segment_)), "13:0:first | 13:0:last | 10:0:Patch Materials");
}

TEST_F(MaterialRowsTest, PatchColoursBecomeMaterialsAndBack) {
    TempDir dir;
    segment_.name = dir.File("arm.seg");
    ColorMapNode* grey = AddColorEntry(&segment_, "grey", false, 1);
    ASSERT_NE(grey, nullptr);
    EXPECT_TRUE(grey->IsPlainColor());
    EXPECT_TRUE(segment_.flags & SEG_COLOR_MAP_CHANGED);
    SetEntryComponent(grey, 0, 255);
    SetEntryComponent(grey, 2, 0);
    segment_.flags = 0;
    // A colour made a material: "<folder>\Material\grey.mat", made plain as the file is missing.
    ASSERT_TRUE(MakeEntryMaterial(&segment_, grey, 1));
    EXPECT_FALSE(grey->IsPlainColor());
    EXPECT_EQ(String(grey->materialPath.c_str()), MaterialFolderFor(&segment_) + "\\grey.mat");
    EXPECT_TRUE(segment_.flags & SEG_COLOR_MAP_CHANGED);
    std::vector<MaterialRow> rows = BuildMaterialRows(&segment_);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].kind, kRowPatchMaterial);
    // Back to a plain colour: the material's colour at a point, named after its file.
    const float red[3] = {255, 64, 0};
    SetNodeColor255(rows[1].node, 1, red);
    ASSERT_TRUE(MakeEntryPlain(&segment_, grey, 1));
    EXPECT_TRUE(grey->IsPlainColor());
    EXPECT_EQ(grey->name, "grey");
    EXPECT_FLOAT_EQ(grey->rgb[0], 1.0f);
    EXPECT_FLOAT_EQ(grey->rgb[1], 64.0f / 255.0f);
    EXPECT_FALSE(MakeEntryPlain(&segment_, grey, 1));
    ColorMapNode* other = AddColorEntry(&segment_, dir.File("blue.mat").c_str(), true, 1);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(RemoveColorEntry(&segment_, grey));
    EXPECT_EQ(segment_.colorMap, other);
    EXPECT_TRUE(segment_.flags & SEG_PATCHES_STALE);
}

TEST_F(MaterialRowsTest, EditsMarkTheRootModifiedOrTheColourMapChanged) {
    Attribute* checker = MakeNode(kAttrChecker);
    checker->AppendChild(MakeColor(1, 1, 1));
    Reference(checker, "c.mat");
    PlainColor("grey", 0.5f, 0.5f, 0.5f);
    std::vector<MaterialRow> rows = BuildMaterialRows(&segment_);
    checker->flags = 0;
    checker->firstChild->flags = 0;
    MarkRowModified(rows[1], &segment_, 1);
    EXPECT_EQ(checker->flags, kAttrModified | kAttrOutOfDate);
    EXPECT_EQ(checker->firstChild->flags, kAttrOutOfDate);
    MarkRowModified(rows[1], &segment_, 0);
    EXPECT_EQ(checker->flags, kAttrOutOfDate);
    MarkRowModified(rows[3], &segment_, 1);
    EXPECT_EQ(segment_.flags, SEG_COLOR_MAP_CHANGED);
}

}  // namespace
