// Colour-map (".col") and surface-map (".sur") files: what is written reads back and is
// written again alike, older versions read as they were meant, and a file that does not
// read changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/util/file_io.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/stored_path.h"
#include "imaging/image.h"
#include "imaging/image_cache.h"
#include "imaging/targa.h"
#include "materials/attribute.h"
#include "materials/material_list.h"
#include "model/patch/color_map_edit.h"
#include "model/patch/color_map_file.h"
#include "model/patch/map_file_paths.h"
#include "model/patch/surface_map_file.h"
#include "testing/crafted_names.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"
#include "testing/test_pictures.h"

namespace {

std::string Fixture(const std::string& name) { return ReadFileBytes(std::string(KX_TEST_DATA) + "/" + name); }

template <typename Holder, typename Reader>
int ReadText(const std::string& text, Holder** holder, Reader reader, const TempDir& dir) {
    std::string path = dir.File("in.txt");
    EXPECT_TRUE(WriteFileBytes(path, text));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    int r = reader(f, holder);
    std::fclose(f);
    return r;
}

template <typename List, typename Writer>
std::string WriteText(const List* list, Writer writer, const TempDir& dir) {
    std::string path = dir.File("out.txt");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return "";
    EXPECT_EQ(writer(f, list), 1);
    std::fclose(f);
    return ReadFileBytes(path);
}

// Stored paths are relative to the temporary folder for the length of a test.
class MapFiles : public testing::Test {
protected:
    void SetUp() override { SetBaseDirectory(String(dir.Path().c_str())); }
    void TearDown() override {
        SetBaseDirectory(String());
        FreeAllImages();
        ClearMaterialList();
    }
    // A picture of the given size in the temporary folder.
    void Picture(const std::string& name, int width, int height) {
        std::unique_ptr<Image> image(CreateImage(width, height, 3, nullptr));
        ASSERT_TRUE(image);
        ASSERT_EQ(SaveImageAsTga(*image, dir.File(name), false), 1);
    }
    int CountDecals(const Decal* d) {
        int n = 0;
        for (; d; d = d->next) ++n;
        return n;
    }

    RecordingSeam seam;
    TempDir dir;
};

ColorMapNode* Node(const char* name, float r, float g, float b, std::initializer_list<std::array<int, 4>> ids) {
    auto* n = new ColorMapNode;
    n->name = name;
    n->rgb[0] = r, n->rgb[1] = g, n->rgb[2] = b;
    for (const auto& e : ids) n->entries.push_back(ColorMapEntry{0, {e[0], e[1], e[2], e[3]}});
    return n;
}

}  // namespace

TEST_F(MapFiles, ColourMapIsWrittenAsTheVersion4FileAndReadsBackAlike) {
    // An empty name is written "untitled"; an unresolved material keeps its stored path.
    ColorMapNode* list = Node("", 0.5f, 0.25f, 1, {{1, 2, 3, 4}});
    list->next = Node("soft skin", 1, 0.5f, 0, {{5, 6, 7, 5}, {8, 9, 10, 11}});
    ColorMapNode* material = Node("", -1, 0, 0, {});
    material->materialPath = "Nowhere:skin.mat";
    material->materialResolved = false;
    list->next->next = material;
    std::string written = WriteText(list, WriteColorMapBody, dir);
    EXPECT_EQ(written, Fixture("colors_v4.col"));

    ColorMapNode* read = nullptr;
    ASSERT_EQ(ReadText(written, &read, ReadColorMap, dir), 1);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->name, "untitled");
    EXPECT_TRUE(read->IsPlainColor());
    EXPECT_EQ(read->next->name, "soft skin");
    EXPECT_EQ(read->next->entries.size(), 2u);
    EXPECT_EQ(read->next->entries[0].ids[3], 5);
    const ColorMapNode* m = read->next->next;
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->IsPlainColor());
    EXPECT_FALSE(m->materialResolved);
    EXPECT_NE(m->material, nullptr);  // bound to "default" meanwhile
    EXPECT_EQ(WriteText(read, WriteColorMapBody, dir), written);
    FreeColorMapList(&list);
    FreeColorMapList(&read);
}

TEST_F(MapFiles, MaterialBesideTheDocumentIsStoredRelativeToIt) {
    ColorMapNode* node = Node("", -1, 0, 0, {{1, 2, 3, 4}});
    node->materialPath = dir.File("wood.mat");
    std::string written = WriteText(node, WriteColorMapBody, dir);
    EXPECT_NE(written.find("\n1\nwood.mat\n1 2 3 4\n"), std::string::npos) << written;
    ColorMapNode* read = nullptr;
    ASSERT_EQ(ReadText(written, &read, ReadColorMap, dir), 1);
    EXPECT_TRUE(read->materialResolved);
    ASSERT_NE(read->material, nullptr);
    EXPECT_EQ(WriteText(read, WriteColorMapBody, dir), written);
    FreeColorMapList(&node);
    FreeColorMapList(&read);
}

TEST_F(MapFiles, OlderColourMapsReadAsTheyWereWritten) {
    ColorMapNode* v1 = nullptr;
    ASSERT_EQ(ReadText(Fixture("colors_v1.col"), &v1, ReadColorMap, dir), 1);
    ASSERT_NE(v1, nullptr);
    // Version 1: no names, colours taken as they are.
    EXPECT_EQ(v1->name, "Untitled");
    EXPECT_EQ(v1->rgb[0], 1.5f);
    EXPECT_EQ(v1->rgb[2], -0.5f);
    EXPECT_TRUE(v1->IsPlainColor());
    EXPECT_EQ(v1->next->entries[0].ids[3], 2);

    ColorMapNode* v2 = nullptr;
    ASSERT_EQ(ReadText(Fixture("colors_v2.col"), &v2, ReadColorMap, dir), 1);
    EXPECT_EQ(v2->name, "Untitled");
    EXPECT_EQ(v2->rgb[0], 1.0f);  // clamped from 1.5
    EXPECT_EQ(v2->rgb[1], 0.25f);
    EXPECT_EQ(v2->rgb[2], 0.0f);  // clamped from -0.2
    EXPECT_EQ(v2->next->materialPath, "Nowhere:skin.mat");
    EXPECT_FALSE(v2->next->materialResolved);

    ColorMapNode* v3 = nullptr;
    ASSERT_EQ(ReadText(Fixture("colors_v3_crlf.col"), &v3, ReadColorMap, dir), 1);
    EXPECT_EQ(v3->name, "Skin Tone");
    EXPECT_EQ(v3->entries[0].ids[3], 1);  // a three-sided patch repeats its first id
    FreeColorMapList(&v1);
    FreeColorMapList(&v2);
    FreeColorMapList(&v3);
}

TEST_F(MapFiles, ColourMapThatDoesNotReadLeavesTheListAsItWas) {
    std::string good = Fixture("colors_v4.col");
    const struct {
        const char* what;
        std::string text;
        std::vector<int> boxes;
    } cases[] = {
        {"newer version", Fixture("colors_v5.col"), {204}},
        {"wrong magic", "SURF 4 0 1 0 0 0\n0\n0\n", {}},
        {"short header", "COLO 4 0 1\n0\n0\n", {}},
        {"cut after a node's count", good.substr(0, good.find("0\nuntitled")), {}},
        {"cut inside the entries", good.substr(0, good.find("8 9 10 11")), {}},
        {"short colour line", "COLO 4 0 1 0 0 0\n0\n1\n0\n0\nred\n1 0\n", {}},
        {"short entry", "COLO 4 0 1 0 0 0\n0\n1\n1\n0\nred\n1 0 0\n1 2 3\n", {}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        seam.boxes.clear();
        ColorMapNode* list = Node("mine", 0.1f, 0.2f, 0.3f, {{1, 2, 3, 4}});
        ColorMapNode* before = list;
        EXPECT_EQ(ReadText(c.text, &list, ReadColorMap, dir), 0);
        EXPECT_EQ(list, before);
        EXPECT_EQ(list->name, "mine");
        EXPECT_EQ(seam.BoxIds(), c.boxes);
        FreeColorMapList(&list);
    }
}

TEST_F(MapFiles, SurfaceMapReadsBackInPixelsAndIsWrittenAgainAlike) {
    Picture("pic.tga", 640, 4);
    Decal* list = nullptr;
    std::string text = Fixture("decals_missing_picture.sur");
    ASSERT_EQ(ReadText(text, &list, ReadSurfaceMap, dir), 1);
    // The missing picture is reported once; its decal and every later one are kept.
    ASSERT_EQ(CountDecals(list), 2);
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_NE(seam.boxes[0].text.find("gone.tga"), std::string::npos);
    EXPECT_EQ(list->image, nullptr);
    EXPECT_EQ(list->imagePath, "gone.tga");
    EXPECT_EQ(list->pending->ids[0], 4);
    EXPECT_FLOAT_EQ(list->pending->vectors[0], 0.1f);  // no picture: coordinates stay fractions
    const Decal* second = list->next;
    ASSERT_NE(second->image, nullptr);
    EXPECT_EQ(second->image->width, 640);
    EXPECT_EQ(second->kind, 19);
    EXPECT_EQ(second->parameter, -2.0f);
    EXPECT_EQ(WriteText(list, WriteSurfaceMapBody, dir), text);
    FreePatchMapList(&list);
}

TEST_F(MapFiles, OlderSurfaceMapsReadAsTheyWereWritten) {
    Picture("pic.tga", 640, 4);
    Picture("pic2.tga", 8, 8);
    Decal* v1 = nullptr;
    ASSERT_EQ(ReadText(Fixture("decals_v1.sur"), &v1, ReadSurfaceMap, dir), 1);
    ASSERT_NE(v1, nullptr);
    EXPECT_EQ(v1->kind, 1);
    EXPECT_EQ(v1->parameter, -1.0f);  // a short line means 1.0; kind 1 before version 5 negates it
    EXPECT_EQ(v1->settings[1], 1);    // defaults before version 3
    const DecalPatchItem* item = v1->pending;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->vectors[0], 320.0f);  // 0.5 of 640 pixels
    EXPECT_EQ(item->vectors[1], 1.0f);    // 0.25 of 4 pixels
    EXPECT_EQ(item->vectors[2], 1.0f);    // z as it is
    EXPECT_EQ(item->vectors[12], 80.0f);  // start tangent 1: 0.125 of 640
    EXPECT_EQ(item->vectors[25], 0.5f);   // end tangent 1: 0.125 of 4
    EXPECT_EQ(item->vectors[3 * 3 + 0], 640.0f);  // corner 4
    EXPECT_EQ(item->vectors[24 + 3 * 3 + 2], 2.0f);

    Decal* v3 = nullptr;
    ASSERT_EQ(ReadText(Fixture("decals_v3.sur"), &v3, ReadSurfaceMap, dir), 1);
    EXPECT_EQ(v3->mode, 1);  // three fields: mode 1
    EXPECT_EQ(v3->parameter, -2.0f);
    EXPECT_EQ(v3->imageFlags, 2);
    EXPECT_EQ(v3->settings[0], 3);
    EXPECT_EQ(v3->settings[5], -1);

    Decal* v4 = nullptr;
    ASSERT_EQ(ReadText(Fixture("decals_v4.sur"), &v4, ReadSurfaceMap, dir), 1);
    ASSERT_NE(v4->image, nullptr);
    EXPECT_EQ(v4->image->mapColor[2], 30);
    EXPECT_EQ(v4->mode, 2);
    ASSERT_NE(v4->image2, nullptr);
    EXPECT_EQ(v4->image2->width, 8);
    EXPECT_EQ(v4->parameter, -2.0f);
    EXPECT_TRUE(seam.boxes.empty());
    FreePatchMapList(&v1);
    FreePatchMapList(&v3);
    FreePatchMapList(&v4);
}

TEST_F(MapFiles, SurfaceMapThatDoesNotReadLeavesTheListAsItWas) {
    Picture("pic.tga", 640, 4);
    std::string good = Fixture("decals_v1.sur");
    Image* picture = GetImage(dir.File("pic.tga"), 0, kLoadHeaderOnly);
    ASSERT_NE(picture, nullptr);
    const struct {
        const char* what;
        std::string text;
        std::vector<int> boxes;
    } cases[] = {
        {"newer version", Fixture("decals_v6.sur"), {204}},
        {"picture colour, then cut", "SURF 5 0 1 0 0 0\n0\n1\npic.tga\n9 9 9\n3 1 1 0\n", {}},
        {"wrong magic", "COLO 5 0 1 0 0 0\n0\n0\n", {}},
        {"cut in the items", good.substr(0, good.find("0.75 1 0")), {}},
        {"short vector line", "SURF 1 0 1 0 0 0\n0\n1\npic.tga\n1 0\n1\n1 2 3 4\n0 0 0 0 0 0 0 0\n", {}},
        {"short settings line", "SURF 3 0 1 0 0 0\n0\n1\npic.tga\n1 2 2\n3 1 1\n0\n", {}},
        {"more decals than the file holds", "SURF 5 0 1 0 0 0\n0\n3\npic.tga\n0 0 0\n3 0 1 0\n0 1 1 1 1 0\n0\n", {}},
        {"not a number", "SURF 1 0 1 0 0 0\n0\n1\npic.tga\n1 0\n1\n1 2 3 4\nnan 0 0 0 0 0 0 0 0\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        seam.boxes.clear();
        Decal* list = new Decal;
        Decal* before = list;
        EXPECT_EQ(ReadText(c.text, &list, ReadSurfaceMap, dir), 0);
        EXPECT_EQ(list, before);
        EXPECT_EQ(list->next, nullptr);
        EXPECT_EQ(seam.BoxIds(), c.boxes);
        EXPECT_EQ(picture->mapColor[0], 0);  // the picture is untouched too
        EXPECT_EQ(picture->flags & kImageKept, 0);
        FreePatchMapList(&list);
    }
}

TEST_F(MapFiles, CopyAndPruneOfAColourMap) {
    ColorMapNode* list = Node("a", 1, 0, 0, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    list->next = Node("b", 0, 1, 0, {{9, 10, 11, 12}});
    list->entries[1].flags = 1;  // claimed by the last search
    ColorMapNode* copy = nullptr;
    CopyColorMapList(list, &copy);
    EXPECT_EQ(copy->entries[1].flags, 0);
    EXPECT_EQ(copy->next->name, "b");
    PruneColorMap(&list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->next, nullptr);
    ASSERT_EQ(list->entries.size(), 1u);
    EXPECT_EQ(list->entries[0].ids[0], 5);
    EXPECT_EQ(copy->entries.size(), 2u);
    FreeColorMapList(&list);
    FreeColorMapList(&copy);
}

// A surface map of one decal whose picture is the stored name.
std::string OneDecalSurfaceMap(const std::string& stored) {
    return "SURF 5 0 1 0 0 0\n0\n1\n" + stored + "\n0 0 0\n0 0 1 0\n0 1 1 1 1 0\n0\n";
}

// A colour map of one material node whose file is the stored name.
std::string OneMaterialColourMap(const std::string& stored) {
    return "COLO 4 0 1 0 0 0\n0\n1\n1\n1\n" + stored + "\n1 2 3 4\n";
}

// Puts a file (its folders made as the program makes them) where a test folder's name lands.
void PutCraftedFile(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(CreateDirectoryPath(String(path.c_str()))) << path;
    ASSERT_TRUE(WriteFileBytes(HostPath(String(path.c_str())).Text(), bytes)) << path;
}

// Reads a map file of the document's folder "doc" (its stored paths relative to it).
template <typename Holder, typename Reader>
int ReadInDoc(const CraftedNamesFolder& folder, const std::string& file, const std::string& text,
              Holder** holder, Reader reader) {
    PutCraftedFile(folder.Doc() + "/" + file, text);
    std::FILE* f = std::fopen((folder.Doc() + "/" + file).c_str(), "rb");
    if (!f) return -1;
    BaseDirectoryScope base(String(folder.Doc().c_str()));
    const int r = reader(f, holder);
    std::fclose(f);
    return r;
}

std::vector<std::string> g_imageLog;
void KeepImageLog(const std::string& line) {
    g_imageLog.push_back(line);
}

// The shared table's names as a decal's picture in a segment's surface map (testing/
// crafted_names.h says what each gives). The picture is opened only once it is known to be
// a file of the folder or elsewhere, or a share the user agreed to: at the question nothing
// has tried to open it (the image cache logs every file it could not open), and a device or
// a stream is never tried at all. A decal whose picture was refused or declined is kept, its
// text written back as the document gave it, with no "Can't Find" message: the user knows.
TEST(MapFileNames, DecalPicturesAreCheckedBeforeTheyAreOpened) {
    SetImageLogSink(KeepImageLog);
    ForEachCraftedAnswer(
        [&](const CraftedName& name, short answer) {
            CraftedNamesFolder folder;
            RecordingSeam seam;
            const std::string stored = CraftedStored(name, folder.Path());
            if (*name.file) PutCraftedFile(folder.File(name.file), SolidTestTarga(6, 4, TestRgb{1, 2, 3}));
            folder.MakeFolderClimbedThrough(name);
            g_imageLog.clear();
            seam.boxAnswers = {answer};
            seam.beforeAnswer = [&](const RecordingSeam::Box& box) {
                if (box.kind != 3) return;
                EXPECT_TRUE(g_imageLog.empty()) << g_imageLog[0];
                EXPECT_EQ(FirstCachedImage(), nullptr);
            };
            Decal* list = nullptr;
            struct Free {
                Decal** list;
                ~Free() {
                    FreePatchMapList(list);
                    FreeAllImages();
                }
            } free{&list};
            ASSERT_EQ(ReadInDoc(folder, "t.sur", OneDecalSurfaceMap(stored), &list, ReadSurfaceMap), 1);
            ASSERT_NE(list, nullptr);
            const std::vector<RecordingSeam::Box> boxes = seam.boxes;
            // A share agreed to is looked for afterwards: the question is the first box.
            const bool network = name.kind == CraftedKind::kNetwork && boxes.size() > 1;
            const bool taken = ExpectCraftedBoxes(
                folder, name, answer, kMsgDecalOnNetwork,
                network ? std::vector<RecordingSeam::Box>(boxes.begin(), boxes.begin() + 1) : boxes);
            if (name.kind == CraftedKind::kNetwork && taken) {
                // Agreed: looked for on the share, which is not there.
                ASSERT_EQ(boxes.size(), 2u);
                EXPECT_NE(boxes[1].text.find("Can't Find Decal Picture"), std::string::npos) << boxes[1].text;
                EXPECT_FALSE(g_imageLog.empty());
            } else if (taken) {
                ASSERT_NE(list->image, nullptr);
                EXPECT_EQ(list->image->width, 6);
                EXPECT_STREQ(NormalPath(list->image->fileName.c_str()).Text(),
                             NormalPath(HostPath(String(folder.File(name.file).c_str())).Text()).Text());
            } else {
                EXPECT_EQ(boxes.size(), 1u);
                EXPECT_EQ(list->image, nullptr);
                EXPECT_TRUE(g_imageLog.empty()) << g_imageLog[0];
                EXPECT_EQ(FirstCachedImage(), nullptr);
                // Written back as the document gave it.
                EXPECT_NE(StreamText([&](std::FILE* f) {
                              WriteSurfaceMapBody(f, list);
                          }).find("\n" + stored + "\n"),
                          std::string::npos);
            }
        },
        {}, {CraftedKind::kNetwork});
    SetImageLogSink(nullptr);
}

// The table's names as a material file of a colour map: checked as the decals' pictures
// are; a material refused or declined binds "default" and keeps its text for the next save.
TEST(MapFileNames, ColourMapMaterialsAreCheckedBeforeTheyAreOpened) {
    ForEachCraftedAnswer(
        [&](const CraftedName& name, short answer) {
            CraftedNamesFolder folder;
            RecordingSeam seam;
            const std::string stored = CraftedStored(name, folder.Path());
            seam.boxAnswers = {answer};
            seam.beforeAnswer = [&](const RecordingSeam::Box& box) {
                if (box.kind == 3) {
                    EXPECT_EQ(GetMaterialList(), nullptr);
                }
            };
            ColorMapNode* list = nullptr;
            ASSERT_EQ(ReadInDoc(folder, "t.col", OneMaterialColourMap(stored), &list, ReadColorMap), 1);
            ASSERT_NE(list, nullptr);
            const bool taken = ExpectCraftedBoxes(folder, name, answer, kMsgMaterialOnNetwork, seam.boxes);
            ASSERT_NE(list->material, nullptr);
            const String bound = static_cast<MaterialListNode*>(list->material)->attribute->name;
            EXPECT_EQ(list->materialResolved, taken);
            if (!taken) {
                EXPECT_STREQ(bound.Text(), "default");
                EXPECT_EQ(list->materialPath, stored);
            } else if (name.kind == CraftedKind::kNetwork) {
                EXPECT_STREQ(bound.Text(), name.stored);
            } else {
                EXPECT_STREQ(NormalPath(bound.Text()).Text(),
                             NormalPath(folder.File(name.file).c_str()).Text());
            }
            if (!taken || name.kind == CraftedKind::kNetwork) {
                BaseDirectoryScope base(String(folder.Doc().c_str()));
                EXPECT_NE(
                    StreamText([&](std::FILE* f) { WriteColorMapBody(f, list); }).find("\n" + stored + "\n"),
                    std::string::npos);
            }
            FreeColorMapList(&list);
            ClearMaterialList();
        },
        {}, {CraftedKind::kNetwork});
}

// On a share the test can put files on (under Wine), the decal's picture is put there only
// when the question comes: agreed, the decal's picture is the share's; declined, nothing is
// read from it.
TEST(MapFileNames, AShareIsReadOnlyOnceTheUserAgreed) {
    CraftedShare share;
    if (!share.Available()) GTEST_SKIP() << "no share to put files on here";
    for (const short answer : {0, 1}) {
        SCOPED_TRACE(answer ? "agreed" : "declined");
        CraftedNamesFolder folder;
        RecordingSeam seam;
        seam.boxAnswers = {answer};
        const std::string file = "x" + std::to_string(answer) + ".tga";
        int asked;
        share.PutWhenAsked(&seam, file, SolidTestTarga(7, 5, TestRgb{9, 8, 7}), &asked,
                           [] { EXPECT_EQ(FirstCachedImage(), nullptr); });
        Decal* list = nullptr;
        ASSERT_EQ(ReadInDoc(folder, "t.sur", OneDecalSurfaceMap(share.Name(file)), &list, ReadSurfaceMap), 1);
        EXPECT_EQ(asked, 1);
        ASSERT_NE(list, nullptr);
        if (answer) {
            ASSERT_NE(list->image, nullptr);
            EXPECT_EQ(list->image->width, 7);
        } else {
            EXPECT_EQ(list->image, nullptr);
        }
        EXPECT_EQ(seam.boxes.size(), 1u);
        FreePatchMapList(&list);
        FreeAllImages();
    }
}

TEST(ColorMapEdit, AColourTakesItsPatchesOutOfEveryOtherColour) {
    ColorMapNode* list = Node("old", 1, 0, 0, {{1, 2, 3, 4}, {5, 6, 7, 8}, {2, 3, 4, 9}, {1, 2, 9, 9}});
    ColorMapNode* fresh = Node("new", 0, 0, 1, {{1, 2, 3, 4}, {10, 6, 7, 8}});
    list->next = fresh;
    RemoveColorEntries(list, fresh);
    // Gone: (1 2 3 4) holds the first three ids of (1 2 3 4); (5 6 7 8) lacks 10 but holds
    // 6 7 8; (2 3 4 9) lacks 1 but holds 2 3 4. Kept: (1 2 9 9) holds 1 but not 3.
    ASSERT_EQ(list->entries.size(), 1u);
    EXPECT_EQ(list->entries[0].ids[0], 1);
    EXPECT_EQ(list->entries[0].ids[2], 9);
    EXPECT_EQ(fresh->entries.size(), 2u);
    FreeColorMapList(&list);
}

// A copy of a colour-map or surface-map file that names its files from another folder: the
// lines that name a decal's pictures or a colour's material are handed over in file order,
// in every version the readers take (a material in versions 2 to 4, after version 3's name
// line; a decal's second picture in mode 2, which a kind line of three fields never is), and
// every other line is copied as it reads. A text the readers would not take is no copy: one
// whose last line, a number, lost its line end was cut there, as its readers take it.
TEST(MapFilePaths, TheFilesNamedAreHandedOverAndEveryOtherLineIsCopied) {
    TempDir dir;
    const std::string item = "1 2 3 4\n1 0 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0 0\n3 0 0 0 0 0 0 0 0\n4 0 0 0 0 0 0 0 0\n";
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> named;  // empty with copied false: no copy
        bool copied;
    } cases[] = {
        {"colours of version 1", "COLO 1 0 1 0 0 0\n0\n1\n1\n0.5 0.5 0.5\n1 2 3 4\n", {}, true},
        {"a material and a colour, version 2", "COLO 2 0 1 0 0 0\n0\n2\n1\n1\nmat\\a.mat\n1 2 3 4\n0\n0\n1 1 1\n",
         {"mat\\a.mat"}, true},
        {"version 3's name line", "COLO 3 0 1 0 0 0\n0\n1\n0\nskin\n1\nb.mat\n", {"b.mat"}, true},
        {"a plain colour named like a file, version 4", "COLO 4 0 1 0 0 0\n0\n2\n0\n0\nc.mat\n1 1 1\n0\n1\nd.mat\n",
         {"d.mat"}, true},
        {"decals of version 2, a kind line of three fields", "SURF 2 0 1 0 0 0\n0\n1\np.tga\n0 0 2\n1\n" + item,
         {"p.tga"}, true},
        {"a decal of mode 2, version 5, Windows line ends",
         "SURF 5 0 1 0 0 0\r\n0\r\n1\r\np.tga\r\n0 0 0\r\n0 0 1 2\r\nq.tga\r\n0 1 1 1 1 0\r\n0\r\n", {"p.tga", "q.tga"},
         true},
        {"a kind line of two fields, version 4", "SURF 4 0 1 0 0 0\n0\n1\np.tga\n0 0 0\n0 0\n0 1 1 1 1 0\n1\n" + item,
         {"p.tga"}, true},
        {"decals newer than this program reads", "SURF 6 0 1 0 0 0\n0\n0\n", {}, false},
        {"colours cut short", "COLO 4 0 1 0 0 0\n0\n2\n0\n1\nd.mat\n", {}, false},
        {"colours cut inside their last line", "COLO 1 0 1 0 0 0\n0\n1\n1\n0.5 0.5 0.5\n1 2 3", {}, false},
        {"decals cut inside their last line",
         "SURF 2 0 1 0 0 0\n0\n1\np.tga\n0 0 2\n1\n" + item.substr(0, item.size() - 3), {}, false},
        {"no such file", "GROU 1 0 1 0 0 0\n0\n0\n", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFileBytes(dir.File("in"), c.text));
        std::FILE* in = std::fopen(dir.File("in").c_str(), "rb");
        std::FILE* out = std::fopen(dir.File("out").c_str(), "wb");
        ASSERT_TRUE(in && out);
        std::vector<std::string> named;
        const bool copied = CopyMapFileRenamingPaths(in, out, [&](std::string* stored, int style) {
            EXPECT_EQ(style, 1);
            named.push_back(*stored);
            *stored = "new\\" + *stored;
            return true;
        });
        std::fclose(in);
        std::fclose(out);
        EXPECT_EQ(copied, c.copied);
        if (!c.copied) continue;
        EXPECT_EQ(named, c.named);
        std::string expected;
        for (std::string line : SplitLines(c.text)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();  // written with "\n" alone
            const bool isNamed = std::find(c.named.begin(), c.named.end(), line) != c.named.end();
            expected += (isNamed ? "new\\" + line : line) + "\n";
        }
        EXPECT_EQ(ReadFileBytes(dir.File("out")), expected);
    }
}

// A line that names a file is read whole, as the readers read it, however much longer than
// the other lines: a decal's pictures ("..\\..\\pics\\" and a long name, over 255 bytes) and a
// colour's material are handed over whole and their copies' lines are the new names, whole;
// the other lines are copied as they read. In code page 932 the names are of characters whose
// second byte is "\\" or a letter, which a cut by bytes would split. A path line longer than
// any the program writes, or any other line longer than its readers take, is no copy; and a
// name the copy cannot give (`rename` answers false) leaves no copy either. Nothing is named
// for a file given up on, even where what gives it up comes after its last item.
TEST(MapFilePaths, LongPathLinesAreCopiedWholeWesternAndJapanese) {
    Japanese932Scope japanese;
    TempDir dir;
    std::string name;
    while (name.size() < 300) name += japanese.Active() ? KX_SO KX_HYO KX_UDE KX_YAMA : "Gr\xFCnerPinsel";
    const std::string picture = "..\\..\\pics\\" + name + ".tga", second = "..\\" + name + "2.tga";
    const std::string material = "..\\lib\\" + name + ".mat";
    ASSERT_GT(picture.size(), kLineTextBytes);
    const std::string item = "1\n1 2 3 4\n1 0 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0 0\n3 0 0 0 0 0 0 0 0\n4 0 0 0 0 0 0 0 0\n";
    auto decals = [&](const std::string& first, const std::string& other) {
        return "SURF 5 0 1 0 0 0\n0\n1\n" + first + "\n0 0 0\n0 0 1 2\n" + other + "\n0 1 1 1 1 0\n" + item;
    };
    auto colours = [](const std::string& mat) {
        return "COLO 4 0 1 0 0 0\n0\n2\n1\n1\n" + mat + "\n1 2 3 5\n0\n0\nskin\n1 1 1\n";
    };
    const std::string tooLong(kPathLineBytes + 1, 'x');
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> named;
        bool copied;
    } cases[] = {
        {"a decal's two long picture lines", decals(picture, second), {picture, second}, true},
        {"a colour's long material line", colours(material), {material}, true},
        {"a picture line as long as a path line holds", decals(std::string(kPathLineBytes, 'p'), "q.tga"),
         {std::string(kPathLineBytes, 'p'), "q.tga"}, true},
        {"a picture line longer than any path", decals(tooLong, "q.tga"), {}, false},
        {"a material line longer than any path", colours(tooLong), {}, false},
        {"a colour's name as long as a path", "COLO 4 0 1 0 0 0\n0\n1\n0\n0\n" + name + "\n1 1 1\n", {}, false},
        {"a line longer than any path after the decals", decals(picture, second) + tooLong + "\n", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool refuse : {false, true}) {
            ASSERT_TRUE(WriteFileBytes(dir.File("in"), c.text));
            std::FILE* in = std::fopen(dir.File("in").c_str(), "rb");
            std::FILE* out = std::fopen(dir.File("out").c_str(), "wb");
            ASSERT_TRUE(in && out);
            std::vector<std::string> named;
            const bool copied = CopyMapFileRenamingPaths(in, out, [&](std::string* stored, int) {
                named.push_back(*stored);
                *stored = "maps\\" + FileNameOf(*stored);
                return !refuse;
            });
            std::fclose(in);
            std::fclose(out);
            EXPECT_EQ(copied, c.copied && !refuse);
            if (!c.copied) {
                EXPECT_TRUE(named.empty());  // no picture copied for a file given up on
                continue;
            }
            if (refuse) {
                EXPECT_EQ(named.size(), 1u);  // the first name refused ends the copy
                continue;
            }
            EXPECT_EQ(named, c.named);
            std::string expected;
            for (const std::string& line : SplitLines(c.text)) {
                const bool isNamed = std::find(c.named.begin(), c.named.end(), line) != c.named.end();
                expected += (isNamed ? "maps\\" + FileNameOf(line) : line) + "\n";
            }
            EXPECT_EQ(ReadFileBytes(dir.File("out")), expected);
            // The long name whole, not cut where a byte-wise scan would find a "\\".
            if (c.named[0] == picture) {
                EXPECT_NE(expected.find("\nmaps\\" + name + ".tga\n"), std::string::npos);
            }
        }
    }
}
