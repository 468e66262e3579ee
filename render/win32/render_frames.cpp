#include "render/win32/render_frames.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "choreography/choreography.h"
#include "foundation/gassist/graphics_assist.h"
#include "foundation/util/error_log.h"
#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "foundation/util/stored_path.h"
#include "foundation/util/user_seam.h"
#include "foundation/views/view_window.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/cursors.h"
#include "foundation/windows/resource_text.h"
#include "imaging/abort_poll.h"
#include "imaging/numbered_name.h"
#include "imaging/targa.h"
#include "imaging/win32/avi_movie.h"
#include "imaging/win32/movie_player.h"
#include "render/posed_scene.h"
#include "render/preview/posed_preview.h"
#include "render/render_errors.h"
#include "render/sequence_export.h"
#include "render/win32/render_window.h"
#include "resources/resource_ids.h"

namespace {

constexpr int kOutputSelection = 10;
constexpr int kStopped = 110;
constexpr int kExclamationBox = 7;
constexpr int kCantSaveFile = 234;
constexpr int kMsgUnrecognizableFormat = 269;  // "Unrecognizable File Format!"
constexpr std::uint8_t kRenderModeZBuffer = 4, kRenderModeRayTrace = 8;
// Wireframe lines: cyan for a Skeletal window's run, else white (0xRRGGBB).
constexpr std::uint32_t kWirePen = 0xFFFFFF, kSkeletalWirePen = 0x00FFFF;

// The shaded preview's picture as the run's picture (rows from the top, blue, green, red).
void CopyCanvasToDib(const PreviewCanvas& canvas, Dib* picture) {
    const int w = std::min(canvas.Width(), DibWidth(picture)),
              h = std::min(canvas.Height(), DibHeight(picture));
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = DibRowFromTop(picture, y);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = canvas.Pixel(canvas.Left() + x, canvas.Top() + y);
            row[3 * x] = static_cast<std::uint8_t>(p);
            row[3 * x + 1] = static_cast<std::uint8_t>(p >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(p >> 16);
        }
    }
}

bool IsRenderingWindow(const ViewWindow* w) {
    const std::uint16_t k = w->Kind();
    return k == kKindDirection || k == kKindSkeletal || k == kKindMuscle || k == kKindSpine;
}

bool IsMovieFormat(int format) {
    return format == kFormatAvi || format == kFormatQt || format == kFormatPict;
}

std::string HostName(const std::string& path) {
    return HostPath(String(path.c_str())).Text();
}

// The folder of the temporary pictures: the program's (its "Temp:" project or NETWORK
// TempPath), else the system's; never the current folder.
std::string TempFolder() {
    std::string temp = GetTempDirectory().Text();
    if (!temp.empty()) return temp;
    char system[MAX_PATH] = {};
    const DWORD n = GetTempPathA(MAX_PATH, system);
    return n > 0 && n < MAX_PATH ? std::string(system, n) : std::string(".");
}

// The output name may still begin with a logical drive no project names yet (the settings'
// "Anim:preview.avi" on a first start): the user is asked once for that drive's folder,
// which is kept as a project, and the name is used resolved from then on. False when the
// user names no folder.
bool ResolveOutputName(std::string* output) {
    const String stored(output->c_str());
    if (!IsOnUnknownLogicalDrive(stored)) return true;
    String drive, directory;
    if (!ResolveLogicalDriveParts(stored, &drive, &directory)) return false;
    String resolved;
    if (!ResolveFilePath(stored, &resolved) || resolved.Length() == 0) return false;
    *output = resolved.Text();
    return true;
}

// Busy cursor for the run's lifetime; the normal one comes back on every way out.
struct BusyCursorScope {
    BusyCursorScope() { SetNamedCursor(nullptr, "Snooze"); }
    ~BusyCursorScope() { SetNamedCursor(nullptr, "WakeUp"); }
};

int RunSequence(ViewWindow* window, SequenceKind kind) {
    if (!window || window->Kind() != kKindDirection) {
        MessageBoxRes(SequenceWrongWindowMessage(kind), 0, GetFrameWindow());
        return 1;
    }
    Choreography& c = GetChoreography();
    const float saved = window->GetCurrentFrame();
    BusyCursorScope busy;
    int result = ExportFrameSequence(
        kind, &c, window->GetRenderStartFrame(), window->GetRenderEndFrame(), c.frameStep,
        [](const std::string& caption, int percent) { ShowRenderMeter(caption, percent); });
    window->SetCurrentFrame(saved);
    window->Redraw(1);
    return result;
}

}  // namespace

int WriteRenderedFrame(const RenderedFrameOutput& out, Dib* picture) {
    if (!picture) return 0;
    const int w = DibWidth(picture), h = DibHeight(picture);
    if (out.format == kFormatTga) {
        const int depth = out.alphaBuffer ? 32 : 24;
        const std::string name = HostName(MakeNumberedFileName(out.name, out.number));
        CreateDirectoryPath(String(name.c_str()));
        // Written beside the older frame and put in its place only when complete.
        int file = TgaCreateFile(name, w, h, depth, true);
        if (file < 0) return 0;
        std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 4);
        for (int r = 0; r < h; ++r) {
            const std::uint8_t* p = DibRowFromTop(picture, r);
            for (int x = 0; x < w; ++x) {
                row[4 * x] = p[3 * x];
                row[4 * x + 1] = p[3 * x + 1];
                row[4 * x + 2] = p[3 * x + 2];
                row[4 * x + 3] = 255;  // every pixel of a drawn picture is covered
            }
            if (!TgaWriteRow(file, w, depth, row.data())) return 0;
        }
        const float key[3] = {out.background.z * 255, out.background.y * 255, out.background.x * 255};
        return TgaClose(file, key, out.pixelAspect, depth, 0, kTgaStraightAlpha);
    }
    // Every movie format is a Video for Windows movie under the name given.
    return AppendAviFrame(out.index, 0, out.count - 1, 1, out.frameRate, HostName(out.name),
                          DibHeader(picture));
}

int ExportDxfFrames(ViewWindow* window) {
    return RunSequence(window, kSequenceDxf);
}
int ExportQtmFrames(ViewWindow* window) {
    return RunSequence(window, kSequenceQtm);
}
int ExportMotFrames(ViewWindow* window) {
    return RunSequence(window, kSequenceMot);
}

int RenderFrames(ViewWindow* caller) {
    if (!caller || !IsRenderingWindow(caller)) return 0;
    Choreography& c = GetChoreography();
    switch (c.renderFormat) {
        case kFormatDxf:
            return ExportDxfFrames(caller);
        case kFormatQtm:
            return ExportQtmFrames(caller);
        case kFormatMot:
            return ExportMotFrames(caller);
        default:
            break;
    }
    // Without an output name there is nowhere to put the frames.
    if (c.outputFile.empty() || !ResolveOutputName(&c.outputFile)) {
        MessageBoxRes(kCantSaveFile, 0, GetFrameWindow());
        return 0;
    }
    // The picture: the output size, or under the selection preset the caller's view.
    int width = c.outputWidth, height = c.outputHeight;
    if (c.sizePreset == kOutputSelection) {
        const ViewGeometry& v = caller->View();
        width = v.right - v.left + 1;
        height = v.bottom - v.top + 1;
    }
    width = std::max(1, width);
    height = std::max(1, height);
    const float saved = caller->GetCurrentFrame();
    const RenderRange range =
        MakeRenderRange(caller->GetRenderStartFrame(), caller->GetRenderEndFrame(), c.frameStep);
    const bool movie = IsMovieFormat(c.renderFormat);
    const bool targa = c.renderFormat == kFormatTga;
    const Vec3 background = PosedScene::BackgroundAt(&c, range.first);

    BusyCursorScope busy;
    bool failed = false;
    int framesDone = 0;
    // The z-buffer mode draws the frames with the shaded preview, the wireframe mode as
    // lines; both pictures are made here and written below. The ray tracer writes its own.
    const bool shaded = c.renderMode == kRenderModeZBuffer;
    const bool wire = !shaded && c.renderMode != kRenderModeRayTrace;
    const std::uint32_t pen = caller->Kind() == kKindSkeletal ? kSkeletalWirePen : kWirePen;
    if (!OpenRenderWindow(c.outputFile, width, height, static_cast<int>(background.z * 255),
                          static_cast<int>(background.y * 255), static_cast<int>(background.x * 255))) {
        failed = true;
    }
    {
        PosedScene scene;
        PreviewSession preview;
        const std::string temp = TempFolder();
        const int x0 = -(width / 2), y1 = height / 2;
        for (int i = 0; !failed && i < range.Count(); ++i) {
            if (PollAbort()) break;
            const float frame = range.FrameAt(i);
            const int number = range.NumberAt(i);
            caller->SetCurrentFrame(frame);
            SetRenderCaption(GetRenderWindow(), targa, number, c.outputFile);
            if (c.renderMode != kRenderModeRayTrace)
                ShowRenderMeter(ResourceText(IDS_RENDERING),
                                static_cast<int>((i + 1) * 100.0 / range.Count()));
            RenderWindowSink sink(x0, y1);
            int code;
            if (shaded)
                code =
                    DrawChoreographyFrameShaded(&scene, &c, frame, width, height, GetGraphicsAssistDetail(),
                                                GetGraphicsAssistTolerance(), &preview);
            else if (wire)
                code =
                    DrawChoreographyFrameWireframe(&scene, &c, frame, width, height, pen, &preview.Canvas());
            else
                code = RenderChoreographyFrame(&scene, &c, frame, number,
                                               movie ? kFrameTempOnly : kFrameNumbered, temp, &sink);
            if (code == kStopped) break;
            if (code != 0) {
                ShowRenderError(code);
                break;
            }
            ++framesDone;
            if (!movie && !shaded && !wire) continue;  // the ray tracer has written the numbered Targa file
            Dib* picture = NewDib24(width, height);
            if (!picture) {
                failed = true;
                break;
            }
            // A frame whose picture cannot be read back is not written as garbage.
            if (shaded || wire) {
                CopyCanvasToDib(preview.Canvas(), picture);
            } else if (LoadTempImageIntoDib(picture, temp) != 0) {
                FreeDib(picture);
                failed = true;
                break;
            }
            if (c.renderFlags & kRenderFrameNumber) {
                HDC dc = GetDC(GetRenderWindow());
                DrawFrameLabel(dc, picture, FrameLabelText(true, number, c.outputFile));
                ReleaseDC(GetRenderWindow(), dc);
            }
            ShowRenderPicture(picture);
            Seam().ProgressText(ResourceText(IDS_SAVING_RENDERED_FRAME));
            RenderedFrameOutput out;
            out.name = c.outputFile;
            out.format = c.renderFormat;
            out.number = number;
            out.index = i;
            out.count = range.Count();
            out.frameRate = c.frameRate;
            out.alphaBuffer = (c.renderOptions & kOutputAlphaBuffer) != 0;
            out.background = background;
            out.pixelAspect = c.pixelAspect;
            const int written = WriteRenderedFrame(out, picture);
            Seam().ProgressText("");
            FreeDib(picture);
            if (!written) {
                failed = true;
                break;
            }
        }
    }
    caller->SetCurrentFrame(saved);
    CloseRenderWindow();
    if (failed) MessageBoxRes(IDS_TROUBLE_RENDERING, kExclamationBox, GetFrameWindow());
    caller->RedrawAllViews(nullptr);
    return !failed && framesDone > 0 ? 1 : 0;
}

int RenderFramesAndPlay(ViewWindow* caller) {
    const int rendered = RenderFrames(caller);
    const Choreography& c = GetChoreography();
    // The picture formats (Targa, PICT) and the exports leave nothing to play.
    if (!rendered || (c.renderFormat != kFormatAvi && c.renderFormat != kFormatQt)) return rendered;
    // The movie is where the frames were written: the stored name resolved.
    if (!PlayMovieWindowed(HostName(c.outputFile), GetFrameWindow()))
        MessageBoxRes(kMsgUnrecognizableFormat, kExclamationBox, GetFrameWindow());
    return rendered;
}
