// Render Frames from the Direction window under Wine's null driver, on the stage scene (a dome
// of patches on a path and a sphere primitive above it): the figure's draw mode chooses how
// the views draw it and never takes it out of the rendered frames. For every draw mode and
// every render mode, the scene drawn once in the window and then rendered gives the frame a
// render of the freshly opened scene gives, the figure where the Curved figure is; a hidden
// figure is in neither.
#include "choreography/win32/direction_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "character/figure.h"
#include "choreography/choreography.h"
#include "choreography/win32/tests/direction_scene_test.h"
#include "foundation/util/file_io.h"
#include "imaging/image.h"
#include "model/segment/segment.h"
#include "render/tests/targa_file.h"
#include "staging/win32/render_frames.h"

namespace {

// The renderer's stage scene, beside this folder's fixtures.
const std::string kStage = std::string(KX_TEST_DATA) + "/../../../render/tests/data/stage/";

class DirectionRender : public DirectionSceneTest {
protected:
    // The stage scene with its figure in draw mode `mode` (the number the file keeps), opened
    // in the Direction window, frame 2 alone to be rendered in `renderMode`.
    void OpenWithDrawMode(int mode, int renderMode) {
        for (const char* f : {"stage.fig", "stage.att", "dome.seg", "checker.tga"})
            std::filesystem::copy_file(kStage + f, dir.File(f), std::filesystem::copy_options::overwrite_existing);
        std::string scene = ReadFileBytes(kStage + "stage.cho");
        const std::size_t modes = scene.find("stage.fig\n2 1 2\n");
        ASSERT_NE(modes, std::string::npos);
        scene.replace(modes, 16, "stage.fig\n2 " + std::to_string(mode) + " 2\n");
        ASSERT_TRUE(WriteFileBytes(dir.File("stage.cho"), scene));
        ASSERT_EQ(OpenDirectionWindow(dir.File("stage.cho")), 0);
        ASSERT_NE(FindDirectionWindow(), nullptr);
        // Frames render the window's view: the camera view, so that they show the scene
        // through its camera (set without drawing the window).
        FindDirectionWindow()->SetViewNumber(kCameraView);
        c.renderStart = c.renderEnd = 2;
        c.renderMode = std::uint8_t(renderMode);
    }
    // Render > Render Frames: the frame written.
    Image Render() {
        RenderFrames(FindDirectionWindow());
        return ReadTargaFile(dir.File("frames/stage0002.tga"));
    }
    // Nothing has posed the figure since the scene was read: its models are not read yet.
    bool Untouched() const {
        const FigureNode* node = c.figures;
        return node && (!node->figure || !node->figure->rootSegment || !node->figure->rootSegment->record);
    }
};

// Pixels that differ from the picture's corner (the background).
int DrawnPixels(const Image& image) {
    const std::uint32_t background = GetImagePixel(image, 0, 0);
    int drawn = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) drawn += GetImagePixel(image, x, y) != background;
    return drawn;
}

TEST_F(DirectionRender, EveryDrawModeRendersAsAFreshSceneDoesAfterTheWindowDrewIt) {
    const struct {
        const char* name;
        int mode;
    } kDrawModes[] = {{"Curved", 3}, {"Vector", 1}, {"Bound", 2}, {"mode 5", 5}, {"hidden", 128}};
    const struct {
        const char* name;
        int mode;
        int least;  // pixels the figure covers at the least (seen at the zoom of the
                    // camera frame 20 pixels inside the 64-pixel picture)
    } kRenderModes[] = {{"wireframe", 1, 20}, {"Fast", 4, 40}, {"Photo", 8, 40}};
    for (const auto& render : kRenderModes) {
        Image curved;
        for (const auto& draw : kDrawModes) {
            SCOPED_TRACE(std::string(draw.name) + ", " + render.name);
            OpenWithDrawMode(draw.mode, render.mode);
            ASSERT_TRUE(Untouched());
            const Image fresh = Render();
            OpenWithDrawMode(draw.mode, render.mode);
            ASSERT_EQ(FindDirectionWindow()->Redraw(0), 1);  // the window draws the scene once
            const Image drawn = Render();
            ASSERT_EQ(fresh.width, 64);
            ASSERT_EQ(fresh.height, 48);
            ASSERT_EQ(drawn.width, 64);
            EXPECT_TRUE(drawn.rows == fresh.rows) << DrawnPixels(drawn) << " pixels drawn, " << DrawnPixels(fresh)
                                                      << " fresh";
            if (draw.mode == 3) {
                curved = fresh;
                EXPECT_GE(DrawnPixels(curved), render.least);
            } else if (draw.mode == 128) {
                EXPECT_EQ(DrawnPixels(fresh), 0);
            } else {
                EXPECT_TRUE(fresh.rows == curved.rows) << DrawnPixels(fresh) << " pixels drawn, "
                                                           << DrawnPixels(curved) << " by the Curved figure";
            }
        }
    }
    EXPECT_TRUE(seam.boxes.empty());
}

}  // namespace
