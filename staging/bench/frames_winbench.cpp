// The engine's own time for the frames of a Render Frames run: a choreography opened and
// its frames ray traced (Photo) or drawn by the shaded preview (Fast) as the run does it,
// with no window, meter or Escape poll (a Fast frame is written as a Targa file, as the
// program writes it). Built for Windows and run under Wine beside the
// real program working the same scene (scripts/bench.sh frames), so the two times differ
// only by what the program adds around the engine.
//
//   kx_render_frames_winbench SCENE.cho photo|fast THREADS
//   -> one line a frame: "frame N S" (wall-clock seconds)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "choreography/choreography.h"
#include "choreography/choreography_file.h"
#include "foundation/gassist/graphics_assist.h"
#include "foundation/util/text_string.h"
#include "imaging/targa.h"
#include "render/frame_driver.h"
#include "staging/posed_scene.h"
#include "staging/posed_preview.h"
#include "render/preview/preview_session.h"

namespace {

// The shaded frame written as a 24-bit Targa file, as the program writes a Fast frame.
bool WriteCanvas(const PreviewCanvas& canvas, const std::string& path) {
    const int w = canvas.Width(), h = canvas.Height();
    const int file = TgaCreateFile(path, w, h, 24, true);
    if (file < 0) return false;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = canvas.Pixel(canvas.Left() + x, canvas.Top() + y);
            row[4 * x] = static_cast<std::uint8_t>(p);
            row[4 * x + 1] = static_cast<std::uint8_t>(p >> 8);
            row[4 * x + 2] = static_cast<std::uint8_t>(p >> 16);
            row[4 * x + 3] = 255;
        }
        if (!TgaWriteRow(file, w, 24, row.data())) return false;
    }
    return TgaClose(file, nullptr, 1.0f, 24, 0, kTgaStraightAlpha) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: kx_render_frames_winbench SCENE.cho photo|fast THREADS\n");
        return 2;
    }
    Choreography c;
    if (OpenChoreography(String(argv[1]), &c) != 1) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    const bool photo = std::strcmp(argv[2], "photo") == 0;
    c.renderMode = photo ? 8 : 4;
    c.renderFlags |= kRenderShadows;
    c.renderThreads = static_cast<std::int16_t>(std::atoi(argv[3]));
    std::string temp = argv[1];
    temp = temp.substr(0, temp.find_last_of("\\/") + 1) + "enginetemp";
    const RenderRange range = MakeRenderRange(c.renderStart, c.renderEnd, c.frameStep);
    PosedScene scene;
    PreviewSession preview;
    for (int i = 0; i < range.Count(); ++i) {
        const auto start = std::chrono::steady_clock::now();
        const int code =
            photo ? RenderChoreographyFrame(&scene, &c, range.FrameAt(i), range.NumberAt(i), kFrameNumbered, temp,
                                            nullptr)
                  : DrawChoreographyFrameShaded(&scene, &c, range.FrameAt(i), c.outputWidth, c.outputHeight,
                                                GetGraphicsAssistDetail(), GetGraphicsAssistTolerance(), &preview);
        const bool written = photo || WriteCanvas(preview.Canvas(), temp + "fast.tga");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (code != 0 || !written) {
            std::fprintf(stderr, "frame %d: code %d\n", range.NumberAt(i), code);
            return 1;
        }
        std::printf("frame %d %.4f\n", range.NumberAt(i), seconds);
    }
    FreeChoreographyObjects(&c);
    return 0;
}
