// Segment attribute files: the written form, every version read, default materials, and
// bad files that keep what was read before the fault.
#include "character/attribute_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character/projection_map.h"
#include "character/tests/figure_fixtures.h"
#include "foundation/util/file_io.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "materials/attribute.h"
#include "materials/material_file.h"
#include "materials/material_list.h"
#include "materials/material_lookup.h"
#include "materials/procedural_attributes.h"
#include "materials/procedural_textures.h"
#include "testing/crafted_names.h"
#include "testing/editor_forms.h"
#include "testing/recording_seam.h"
#include "testing/test_pictures.h"

namespace {

std::string AttData(const std::string& name) {
    return std::string(KX_TEST_DATA) + "/attributes/" + name;
}

class AttributeFileTest : public ::testing::Test {
protected:
    AttributeFileTest() {
        red = dir.File("Material/red.mat");
        BasicAttribute* plain = BasicAttribute::CreatePlain(String(red.c_str()));
        EXPECT_TRUE(CreateDirectoryPath(String(red.c_str())));
        EXPECT_EQ(WriteMaterialFile(plain), 1);
        DestroyMaterial(plain);
        // A figure: a (child b), then c.
        Segment* a = MakeSegment(dir.File("parts/a.seg"));
        AppendChildSegment(a, MakeSegment(dir.File("parts/b.seg")));
        a->nextSibling = MakeSegment(dir.File("parts/c.seg"));
        figure = new Figure(a, String(dir.File("figure.fig").c_str()));
    }
    ~AttributeFileTest() override {
        DestroyFigure(figure);
        ClearMaterialList();
    }
    Segment* A() { return figure->rootSegment; }
    Segment* B() { return figure->rootSegment->firstChild; }
    Segment* C() { return figure->rootSegment->nextSibling; }
    std::string Att() { return ReadFileBytes(dir.File("figure.att")); }
    static std::vector<std::string> Materials(const Segment* s) {
        std::vector<std::string> names;
        for (AttrRef* r = s->attributes; r; r = r->next)
            names.push_back(r->material ? std::string(r->material->attribute->name.FileName().Text()) : "?");
        return names;
    }
    static const SurfaceAttrValues& Values(const AttrRef* r) {
        return static_cast<BaseAttribute*>(r->material->attribute)->values;
    }

    RecordingSeam seam;
    TempDir dir;
    std::string red;
    Figure* figure;
};

TEST_F(AttributeFileTest, WritesOnlyWhenChangedInTheDocumentedForm) {
    A()->attributes = FindOrLoadMaterial(String(red.c_str()), nullptr, 1.0f);
    ASSERT_TRUE(A()->attributes);
    ASSERT_EQ(WriteAttributeFile(figure), 1);
    EXPECT_EQ(Att(), "");  // unchanged: no file
    figure->figureFlags = kFigureAttributesChanged;
    ASSERT_EQ(WriteAttributeFile(figure), 1);
    EXPECT_EQ(figure->figureFlags, 0);
    EXPECT_EQ(Att(),
              "ATTR 6 0 1 0 0 0\n0\n"
              "parts\\a.seg\n1 0 1\n80 \nMaterial\\red.mat\n1 0\nnosurface\n"
              "parts\\b.seg\n1 0 0\nnosurface\n"
              "parts\\c.seg\n1 0 0\nnosurface\n");
}

TEST_F(AttributeFileTest, RoundTripIsByteIdentical) {
    SurfaceAttrValues v;
    v.roughness = 0.25f, v.specularSize = 0.5f, v.refraction = 1.3f, v.edgeThreshold = -0.5f;
    v.transparency[0] = 0.1f, v.ambiance[0] = 0.2f, v.reflectivity[0] = 0.3f;
    v.blue = 1, v.green = 0.5f, v.red = 0.25f;
    A()->attributes = FindOrLoadMaterial(String("default"), &v, 1.0f);
    A()->attributes->next = FindOrLoadMaterial(String(red.c_str()), nullptr, 1.0f);
    A()->attributes->next->weight = 2.5f;
    A()->attributes->next->word = 1;
    A()->attributeByte = 9;
    SurfaceAttrValues fresh;
    B()->attributes = FindOrLoadMaterial(String("default"), &fresh, 1.0f);
    C()->attributes = FindOrLoadMaterial(String("default"), &fresh, 1.0f);
    ASSERT_TRUE(PutFile(dir.File("parts/skin.tga"), "picture"));
    ProjectionMap* map = AddProjectionMap(figure, B(), String(dir.File("parts/skin.tga").c_str()));
    map->type = 9, map->technique = kMapSpherical | kMapEnvironment, map->value = 0.75f;
    map->colorKey[0] = 255, map->colorKey[2] = 7, map->xRepeat = 3, map->end = 30, map->playMode = 2;
    figure->figureFlags = kFigureAttributesChanged;
    ASSERT_EQ(WriteAttributeFile(figure), 1);
    std::string first = Att();
    EXPECT_NE(first.find("parts\\a.seg\n1 9 2\n0 0.25 0.5 1.3 1 -0.5\n0.1 0 0 0.2 0.3 0 1 0.5 0.25\n1 0\n"
                         "80 \nMaterial\\red.mat\n2.5 1\nnosurface\n"),
              std::string::npos)
        << first;
    EXPECT_NE(
        first.find("parts\\b.seg\n2 0 1\n0 0 0 1 1 0\n0 0 0 0 0 0 0 0 0\n1 0\n1\n9 255 0 7\n3 1\n6\n0.75 0\n"
                   "0 1 30 1 1 2\nparts\\skin.tga\n"),
        std::string::npos)
        << first;

    Segment* a = MakeSegment(dir.File("parts/a.seg"));
    AppendChildSegment(a, MakeSegment(dir.File("parts/b.seg")));
    a->nextSibling = MakeSegment(dir.File("parts/c.seg"));
    Figure copy(a, String(dir.File("figure.fig").c_str()));
    EXPECT_EQ(ReadAttributeFile(&copy), kAttributesRead);
    EXPECT_EQ(Materials(a), (std::vector<std::string>{
                                "default",
                                "red.mat",
                            }));
    EXPECT_FLOAT_EQ(a->attributes->next->weight, 2.5f);
    EXPECT_FLOAT_EQ(Values(a->attributes).blue, 1);
    FileDelete(String(dir.File("figure.att").c_str()));
    copy.figureFlags = kFigureAttributesChanged;
    ASSERT_EQ(WriteAttributeFile(&copy), 1);
    EXPECT_EQ(Att(), first);
    DeleteSegmentTree(copy.rootSegment);
    copy.rootSegment = nullptr;
}

TEST_F(AttributeFileTest, ReadsVersionFive) {
    ASSERT_TRUE(PutFile(dir.File("figure.att"), ReadFileBytes(AttData("figure5.att"))));
    EXPECT_EQ(ReadAttributeFile(figure), kAttributesRead);
    // A file reference that no longer resolves gives a fresh default; a first reference
    // other than the default gets one in front.
    EXPECT_EQ(Materials(A()), (std::vector<std::string>{"default", "red.mat", "default"}));
    EXPECT_EQ(A()->attributeByte, 3);
    for (AttrRef* r = A()->attributes; r; r = r->next) EXPECT_FLOAT_EQ(r->weight, 1.0f);
    EXPECT_FLOAT_EQ(Values(A()->attributes->next->next).refraction, 1.0f);
    EXPECT_FLOAT_EQ(Values(A()->attributes->next->next).red, 0);
    ASSERT_EQ(Materials(B()), std::vector<std::string>{"default"});
    const SurfaceAttrValues& v = Values(B()->attributes);
    EXPECT_FLOAT_EQ(v.roughness, 0.5f);
    EXPECT_FLOAT_EQ(v.specularSize, 0.1f);
    EXPECT_FLOAT_EQ(v.refraction, 1.2f);
    EXPECT_FLOAT_EQ(v.specularIntensity, 0.9f);
    EXPECT_FLOAT_EQ(v.edgeThreshold, 0.3f);
    EXPECT_FLOAT_EQ(v.transparency[2], 0.2f);
    EXPECT_FLOAT_EQ(v.ambiance[1], 0.4f);
    EXPECT_FLOAT_EQ(v.reflectivity[0], 0.6f);
    EXPECT_FLOAT_EQ(v.blue, 0.1f);
    EXPECT_FLOAT_EQ(v.red, 0.3f);
    EXPECT_EQ(Materials(C()), std::vector<std::string>{"default"});  // no record: a default
    // The material read from its file is not to be saved again.
    EXPECT_EQ(A()->attributes->next->material->attribute->flags & kAttrModified, 0);
}

TEST_F(AttributeFileTest, ReadsOldVersionsInTreeOrderWithTextures) {
    ASSERT_TRUE(PutFile(dir.File("figure.att"), ReadFileBytes(AttData("figure3.att"))));
    EXPECT_EQ(ReadAttributeFile(figure), kAttributesRead);
    ASSERT_EQ(Materials(A()).size(), 2u);
    EXPECT_EQ(A()->attributeByte, 7);
    auto* texture = static_cast<ProceduralTexture*>(A()->attributes->material->attribute);
    EXPECT_EQ(texture->GetType(), 4);
    EXPECT_FLOAT_EQ(texture->p[0], 2.5f);
    EXPECT_FLOAT_EQ(texture->p[1], 3.5f);
    ASSERT_EQ(texture->keys.size(), 1u);
    EXPECT_FLOAT_EQ(texture->values.roughness, 0.5f);
    EXPECT_FLOAT_EQ(Values(A()->attributes->next).specularIntensity, 1.0f);  // fewer than five fields
    EXPECT_EQ(Materials(B()), std::vector<std::string>{"red.mat"});

    for (Segment* s : {A(), B(), C()}) FreeSegmentFigureData(s);
    ASSERT_TRUE(PutFile(dir.File("figure.att"), ReadFileBytes(AttData("figure2.att"))));
    EXPECT_EQ(ReadAttributeFile(figure), kAttributesRead);
    EXPECT_EQ(Materials(B()), std::vector<std::string>{"red.mat"});  // the child came first
    EXPECT_EQ(A()->attributeByte, 5);
    EXPECT_FLOAT_EQ(Values(A()->attributes).red, 1);
}

// A file at the attribute file's name that does not read as one is refused, saying why and
// naming it (another kind of file: 13540; one cut short or damaged: 13541), and every segment
// still ends with its default material. No file there is no refusal.
TEST_F(AttributeFileTest, BadFilesReportTheirCodeAndEndWithDefaults) {
    struct Case {
        const char* what;
        std::string text;
        int status;
        std::vector<std::string> first;  // materials of segment a afterwards
        int box;                         // 0: none
    };
    std::string good = ReadFileBytes(AttData("figure5.att"));
    for (const Case& c : std::vector<Case>{
             {"missing", "", kAttributesMissing, {"default"}, 0},
             {"bad magic", "ATTX 6 0 1 0 0 0\n0\n", kAttributesBadMagic, {"default"}, 13540},
             {"short header", "ATTR 6 0 1\n0\n", kAttributesBadMagic, {"default"}, 13540},
             {"no number line", "ATTR 6 0 1 0 0 0\n", kAttributesBadRecord, {"default"}, 13541},
             {"newer", "ATTR 7 0 1 0 0 0\n0\n", kAttributesNewer, {"default"}, 204},
             {"negative count",
              "ATTR 6 0 1 0 0 0\n0\nparts\\a.seg\n1 0 -4\n",
              kAttributesBadRecord,
              {"default"},
              13541},
             {"huge count",
              "ATTR 6 0 1 0 0 0\n0\nparts\\a.seg\n1 0 30000\n",
              kAttributesBadRecord,
              {"default"},
              13541},
             // The fault comes after a's first reference.
             {"truncated", good.substr(0, good.find("100\n")), kAttributesBadRecord, {"red.mat"}, 13541},
         }) {
        SCOPED_TRACE(c.what);
        for (Segment* s : {A(), B(), C()}) FreeSegmentFigureData(s);
        if (c.text.empty())
            FileDelete(String(dir.File("figure.att").c_str()));
        else
            ASSERT_TRUE(PutFile(dir.File("figure.att"), c.text));
        seam.boxes.clear();
        EXPECT_EQ(ReadAttributeFile(figure), c.status);
        EXPECT_EQ(AttributesRefused(c.status), c.box != 0);
        EXPECT_EQ(Materials(A()), c.first);
        EXPECT_EQ(Materials(C()), std::vector<std::string>{"default"});
        if (!c.box) {
            EXPECT_TRUE(seam.boxes.empty());
            continue;
        }
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].text, c.box == 204
                                          ? std::string(ResString(204).Text())
                                          : ResStringFormat(c.box, dir.File("figure.att").c_str()).Text());
    }
}

// The format has no end mark: an attribute file cut short anywhere a cut can be seen (part
// way through a line, which then has no line end; inside a record, whose lines do not read) is
// refused, naming it (13541), never taken whole; it is left as it is. Cut where a record ends,
// the file reads as one written so (its segments after the cut keep their default material).
TEST_F(AttributeFileTest, AFileCutShortIsRefusedWhereverTheCutShows) {
    const std::string whole = ReadFileBytes(AttData("figure5.att"));
    int refused = 0, read = 0;
    for (std::size_t n = whole.find('\n', whole.find('\n') + 1) + 1; n < whole.size(); ++n) {
        SCOPED_TRACE("cut at byte " + std::to_string(n));
        for (Segment* s : {A(), B(), C()}) FreeSegmentFigureData(s);
        const std::string cut = whole.substr(0, n);
        ASSERT_TRUE(PutFile(dir.File("figure.att"), cut));
        seam.boxes.clear();
        const int status = ReadAttributeFile(figure);
        // Where a record ends (after its "nosurface" and, in version 5, the "0" that follows) the
        // cut cannot show; everywhere else it does.
        const std::string recordEnd = "nosurface\n0\n";
        const bool atRecordEnd =
            n == whole.find('\n', whole.find('\n') + 1) + 1 ||
            (cut.size() >= recordEnd.size() &&
             cut.compare(cut.size() - recordEnd.size(), recordEnd.size(), recordEnd) == 0);
        if (atRecordEnd) {
            EXPECT_EQ(status, kAttributesRead);
            EXPECT_TRUE(seam.boxes.empty());
            ++read;
        } else {
            EXPECT_EQ(status, kAttributesBadRecord);
            // (A material's path cut to its folder's name is told as a material that does not
            // read, before the cut is.)
            ASSERT_FALSE(seam.boxes.empty());
            EXPECT_LE(seam.boxes.size(), 2u);
            EXPECT_EQ(seam.boxes.back().text, ResStringFormat(13541, dir.File("figure.att").c_str()).Text());
            ++refused;
        }
        EXPECT_EQ(ReadFileBytes(dir.File("figure.att")), cut);
    }
    EXPECT_GT(refused, 10 * read);
}

// The attribute file as an editor saved it (the byte-order mark, carriage returns alone, both)
// reads as written, and its segments' materials are written back as the program writes them.
TEST_F(AttributeFileTest, AFileAnEditorSavedReadsAsWritten) {
    const std::string kept = ReadFileBytes(AttData("figure5.att"));
    ASSERT_TRUE(PutFile(dir.File("figure.att"), kept));
    ASSERT_EQ(ReadAttributeFile(figure), kAttributesRead);
    const std::vector<std::string> a = Materials(A()), b = Materials(B()), c = Materials(C());
    figure->figureFlags = kFigureAttributesChanged;
    ASSERT_EQ(WriteAttributeFile(figure), 1);
    const std::string written = Att();
    for (const EditorForm& form : kEditorForms) {
        SCOPED_TRACE(form.what);
        const std::string edited = InEditorForm(kept, form);
        for (Segment* s : {A(), B(), C()}) FreeSegmentFigureData(s);
        ASSERT_TRUE(PutFile(dir.File("figure.att"), edited));
        EXPECT_EQ(ReadAttributeFile(figure), kAttributesRead);
        EXPECT_EQ(Materials(A()), a);
        EXPECT_EQ(Materials(B()), b);
        EXPECT_EQ(Materials(C()), c);
        figure->figureFlags = kFigureAttributesChanged;
        ASSERT_EQ(WriteAttributeFile(figure), 1);
        EXPECT_EQ(Att(), written);
    }
    EXPECT_TRUE(seam.boxes.empty());
}

// A reference read up to a bad weight line goes again with the record: its pool memory and
// its material's use count are given back.
TEST_F(AttributeFileTest, AReferenceWithABadWeightLeavesNothingBehind) {
    AttrRef* held = FindOrLoadMaterial(String(red.c_str()), nullptr, 1.0f);
    ASSERT_TRUE(held);
    struct Case {
        const char* what;
        std::string text;
    };
    for (const Case& c : std::vector<Case>{
             {"material file", ReadFileBytes(AttData("bad_weight.att"))},
             {"surface values, no weight line",
              "ATTR 6 0 1 0 0 0\n0\nparts\\a.seg\n1 0 1\n0 0.5 0.1 1.2 0.9 0.3\n0.2 0 0 0.4 0.6 0 0.1 0.2 0.3\n"},
             {"texture, weight not finite",
              "ATTR 6 0 1 0 0 0\n0\nparts\\a.seg\n1 0 1\n69 0.5 0.1 1.2\n0 0 0 0 0 0 0 0 0\ninf 0\nnosurface\n"},
         }) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(PutFile(dir.File("figure.att"), c.text));
        const long long before = PoolBytesInUse();
        EXPECT_EQ(ReadAttributeFile(figure), kAttributesBadRecord);
        for (Segment* s : {A(), B(), C()}) FreeSegmentFigureData(s);
        EXPECT_EQ(PoolBytesInUse(), before);
        EXPECT_EQ(held->material->useCount, 1);
        EXPECT_EQ(GetMaterialList()->next, nullptr);  // only red.mat is listed
    }
    ReleaseMaterial(held->material->attribute);
    delete held;
}

TEST_F(AttributeFileTest, SurfacelessMaterialsGetADefault) {
    Attribute* wave = CreateAttribute(kAttrWave);
    ASSERT_TRUE(wave);
    wave->name = "ripple.mat";
    A()->attributes = AddMaterial(wave);
    A()->attributes->material->useCount = 1;
    B()->attributes = FindOrLoadMaterial(String(red.c_str()), nullptr, 1.0f);
    EnsureDefaultMaterials(figure->rootSegment);
    EXPECT_EQ(Materials(A()), (std::vector<std::string>{"ripple.mat", "default"}));
    EXPECT_EQ(Materials(B()), std::vector<std::string>{"red.mat"});
    EXPECT_EQ(Materials(C()), std::vector<std::string>{"default"});
}

// An attribute file whose segment "parts\a.seg" has one material file reference, named by
// the stored text.
std::string MaterialReference(const std::string& stored) {
    return "ATTR 6 0 1 0 0 0\n0\nparts\\a.seg\n1 0 1\n80 \n" + stored + "\n1 0\nnosurface\n";
}

// The same with surface values kept inline and one projection map, its picture the text.
std::string ProjectionMapPicture(const std::string& stored) {
    return "ATTR 6 0 1 0 0 0\n0\nparts\\a.seg\n2 0 1\n0 0.5 0.5 1 1 0\n0 0 0 0 0 0 0 0 0\n1 0\n1\n"
           "0 0 0 0\n1 1\n0\n1 0\n0 1 1 1 1 0\n" +
           stored + "\n";
}

// A material file's bytes, its material named path.
std::string MaterialFileBytes(const TempDir& scratch) {
    const std::string path = scratch.File("plain.mat");
    BasicAttribute* plain = BasicAttribute::CreatePlain(String(path.c_str()));
    EXPECT_EQ(WriteMaterialFile(plain), 1);
    DestroyMaterial(plain);
    return ReadFileBytes(path);
}

// The figure "doc/robot.fig" of one segment "doc/parts/a.seg", its attribute file the text.
struct CraftedFigure {
    CraftedFigure(const CraftedNamesFolder& folder, const std::string& att) {
        EXPECT_TRUE(PutFile(folder.Doc() + "/robot.att", att));
        figure = new Figure(MakeSegment(folder.Doc() + "/parts/a.seg"),
                            String((folder.Doc() + "/robot.fig").c_str()));
    }
    ~CraftedFigure() {
        DestroyFigure(figure);
        ClearMaterialList();
    }
    // The names of the segment's materials, each as NormalPath gives it.
    std::vector<std::string> Materials() const {
        std::vector<std::string> names;
        for (AttrRef* r = figure->rootSegment->attributes; r; r = r->next)
            names.push_back(NormalPath(r->material->attribute->name.Text()).Text());
        return names;
    }
    Figure* figure;
};

bool Listed(const std::string& material) {
    for (MaterialListNode* n = GetMaterialList(); n; n = n->next)
        if (n->attribute && n->attribute->name == String(material.c_str())) return true;
    return false;
}

// The shared table's names as a material file and as a projection map's picture in a
// figure's attribute file (testing/crafted_names.h says what each gives). A name is looked
// at only once it is known to be a file of the folder or elsewhere, or a share the user
// agreed to: at the question no material of that name is loaded. A material refused or
// declined is the "default" material and a map whose picture was is dropped, the figure's
// attributes read either way.
TEST(AttributeFileNames, MaterialsAndMapPicturesAreCheckedBeforeTheyAreOpened) {
    TempDir scratch;
    const std::string material = MaterialFileBytes(scratch);
    ForEachCraftedAnswer(
        [&](const CraftedName& name, short answer) {
            for (const bool map : {false, true}) {
                SCOPED_TRACE(map ? "a projection map's picture" : "a material file");
                CraftedNamesFolder folder;
                RecordingSeam seam;
                const std::string stored = CraftedStored(name, folder.Path());
                if (*name.file) {
                    ASSERT_TRUE(PutFile(HostPath(String(folder.File(name.file).c_str())).Text(),
                                        map ? SolidTestTarga(4, 4, TestRgb{1, 2, 3}) : material));
                }
                folder.MakeFolderClimbedThrough(name);
                CraftedFigure f(folder, map ? ProjectionMapPicture(stored) : MaterialReference(stored));
                seam.boxAnswers = {answer};
                seam.beforeAnswer = [&](const RecordingSeam::Box& box) {
                    if (box.kind == 3) {
                        EXPECT_FALSE(Listed(name.stored));
                    }
                };
                EXPECT_EQ(ReadAttributeFile(f.figure), kAttributesRead);
                const bool taken =
                    ExpectCraftedBoxes(folder, name, answer,
                                       map ? kMsgProjectionMapOnNetwork : kMsgMaterialOnNetwork, seam.boxes);
                // A share agreed to is looked for there, and is not there.
                const bool found = taken && name.kind != CraftedKind::kNetwork;
                const std::string file =
                    found ? NormalPath(HostPath(String(folder.File(name.file).c_str())).Text()).Text()
                          : std::string();
                const ProjectionMap* maps = f.figure->rootSegment->projectionMaps;
                if (map) {
                    EXPECT_EQ(maps != nullptr, found);
                    if (found && maps) {
                        EXPECT_STREQ(NormalPath(maps->image.Text()).Text(), file.c_str());
                    }
                } else {
                    const std::vector<std::string> expected = found
                                                                  ? std::vector<std::string>{"default", file}
                                                                  : std::vector<std::string>{"default"};
                    EXPECT_EQ(f.Materials(), expected);
                    EXPECT_FALSE(Listed(name.stored));
                }
            }
        },
        {}, {CraftedKind::kNetwork});
}

// On a share the test can put files on (under Wine), the material and the picture are put
// there only when the question comes: agreed, both are the share's; declined, neither.
TEST(AttributeFileNames, AShareIsReadOnlyOnceTheUserAgreed) {
    CraftedShare share;
    if (!share.Available()) GTEST_SKIP() << "no share to put files on here";
    TempDir scratch;
    const std::string material = MaterialFileBytes(scratch);
    for (const short answer : {0, 1}) {
        for (const bool map : {false, true}) {
            SCOPED_TRACE(std::string(map ? "a projection map's picture" : "a material file") +
                         (answer ? ", agreed" : ", declined"));
            const std::string file =
                std::string(map ? "p" : "m") + std::to_string(answer) + (map ? ".tga" : ".mat");
            CraftedNamesFolder folder;
            RecordingSeam seam;
            CraftedFigure f(
                folder, map ? ProjectionMapPicture(share.Name(file)) : MaterialReference(share.Name(file)));
            seam.boxAnswers = {answer};
            int asked;
            share.PutWhenAsked(&seam, file, map ? SolidTestTarga(4, 4, TestRgb{1, 2, 3}) : material, &asked);
            EXPECT_EQ(ReadAttributeFile(f.figure), kAttributesRead);
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(seam.boxes.size(), 1u);
            const std::string onShare = NormalPath(share.Name(file).c_str()).Text();
            if (map) {
                const ProjectionMap* maps = f.figure->rootSegment->projectionMaps;
                ASSERT_EQ(maps != nullptr, answer == 1);
                if (maps) {
                    EXPECT_STREQ(NormalPath(maps->image.Text()).Text(), onShare.c_str());
                }
            } else {
                const std::vector<std::string> expected = answer
                                                              ? std::vector<std::string>{"default", onShare}
                                                              : std::vector<std::string>{"default"};
                EXPECT_EQ(f.Materials(), expected);
            }
        }
    }
}

}  // namespace
