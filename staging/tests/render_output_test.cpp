// The scene's output name from the shared table of crafted names: written into the stage
// scene's file in the document's folder, read by the scene reader, and used by the
// frame-sequence export (the render run asks through the same RenderOutputScope). Frames
// go into the scene's folder tree without asking; elsewhere only once the user agrees; a
// device or stream is refused, when the scene is read and again when it is rendered.
#include "staging/render_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "choreography/choreography_file.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_name_checks.h"
#include "imaging/image_cache.h"
#include "materials/material_list.h"
#include "model/segment/segment.h"
#include "staging/sequence_export.h"
#include "testing/crafted_names.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

const std::string kStage = std::string(KX_TEST_DATA) + "/stage/";

// The stage scene copied into the folder "doc", its output line replaced by `output`.
void WriteStage(const CraftedNamesFolder& folder, const std::string& output) {
    std::filesystem::create_directories(folder.Doc());
    for (const char* f : {"stage.fig", "stage.att", "dome.seg", "checker.tga"})
        std::filesystem::copy_file(kStage + f, folder.Doc() + "/" + f);
    std::string scene = ReadFileBytes(kStage + "stage.cho");
    const std::string line = "frames\\stage0000.tga\n";
    const std::size_t at = scene.find(line);
    ASSERT_NE(at, std::string::npos);
    scene.replace(at, line.size(), output + "\n");
    ASSERT_TRUE(WriteFileBytes(folder.Doc() + "/stage.cho", scene));
}

TEST(RenderOutput, CraftedOutputNamesThroughTheSceneReaderAndTheExport) {
    ForEachCraftedAnswer([&](const CraftedName& name, short answer) {
        CraftedNamesFolder folder;
        RecordingSeam seam;
        ASSERT_NO_FATAL_FAILURE(WriteStage(folder, CraftedStored(name, folder.Path())));
        Choreography c;
        // The scene opens whatever its output name: a refused one is said so and kept.
        ASSERT_EQ(OpenChoreography(String((folder.Doc() + "/stage.cho").c_str()), &c), 1);
        const bool refused = name.kind == CraftedKind::kDevice || name.kind == CraftedKind::kStream;
        EXPECT_EQ(seam.boxes.size(), refused ? 1u : 0u);
        const std::string output = c.outputFile;
        seam.boxes.clear();
        seam.boxAnswers = {answer};
        const int exported = ExportFrameSequence(kSequenceDxf, &c, 1, 1, 1, nullptr);
        switch (name.kind) {
            case CraftedKind::kBare:
                EXPECT_EQ(exported, 1);
                EXPECT_TRUE(seam.boxes.empty());
                EXPECT_NE(ReadFileBytes(folder.File(name.file)).find("3DFACE"), std::string::npos);
                break;
            case CraftedKind::kDevice:
            case CraftedKind::kStream:
                EXPECT_EQ(exported, 0);
                ASSERT_EQ(seam.boxes.size(), 1u);
                EXPECT_EQ(seam.boxes[0].kind, 7);
                EXPECT_NE(seam.boxes[0].text.find("[" + output + "]"), std::string::npos)
                    << seam.boxes[0].text;
                EXPECT_FALSE(std::filesystem::exists(folder.Doc() + "/frames"));
                break;
            case CraftedKind::kOutside:
            case CraftedKind::kNetwork:
                EXPECT_EQ(exported, answer);
                ASSERT_EQ(seam.boxes.size(), 1u);
                EXPECT_EQ(seam.boxes[0].kind, 3);
                EXPECT_NE(seam.boxes[0].text.find(
                              std::string("[") +
                              NormalFolder(String(output.c_str()).Directory().Text()).Text() + "]"),
                          std::string::npos)
                    << seam.boxes[0].text;
                if (*name.file) {
                    EXPECT_EQ(std::filesystem::exists(folder.File(name.file)), answer == 1);
                }
                break;
        }
        // Saved and read again, the scene names the same output (a stream aside: its
        // project's name is not written back).
        if (name.kind != CraftedKind::kStream) {
            ASSERT_EQ(SaveChoreography(&c, String((folder.Doc() + "/again.cho").c_str())), 1);
            Choreography again;
            ASSERT_EQ(OpenChoreography(String((folder.Doc() + "/again.cho").c_str()), &again), 1);
            EXPECT_STREQ(NormalPath(again.outputFile.c_str()).Text(), NormalPath(output.c_str()).Text());
            FreeChoreographyObjects(&again);
        }
        FreeChoreographyObjects(&c);
        ClearMaterialList();
        FreeAllImages();
        ClearModelRecords();
    });
}

// A scene never saved has no folder of its own: its output name is the settings' (or the
// Render Settings dialog's), written where it says; a device is still refused.
TEST(RenderOutput, AnUntitledSceneWritesWhereItsSettingsSay) {
    TempDir dir;
    RecordingSeam seam;
    Choreography c;
    c.filePath = "untitled.cho";
    c.outputFile = dir.File("anywhere/out.dxf");
    {
        const RenderOutputScope scope(c);
        EXPECT_TRUE(scope.Approved());
    }
    c.outputFile = dir.File("anywhere/LPT1.tga");
    {
        const RenderOutputScope scope(c);
        EXPECT_FALSE(scope.Approved());
    }
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].kind, 7);
}

}  // namespace
