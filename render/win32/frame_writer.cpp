#include "render/win32/frame_writer.h"

#include <cstdio>
#include <vector>

#include "foundation/util/file_io.h"
#include "foundation/util/stored_path.h"
#include "imaging/numbered_name.h"
#include "imaging/targa.h"
#include "imaging/win32/movie_writer.h"
#include "render/render_flags.h"
#include "render/win32/render_window.h"

namespace {

std::string HostName(const std::string& path) {
    return HostPath(String(path.c_str())).Text();
}

// A Targa slot of the frame being written, given back exactly once whichever way the frame
// leaves: a refused row gives it back itself (the older frame stays), the close gives it back
// done, and anything else (memory refused to a row's buffer) abandons the unfinished file, so
// no slot stays taken and no half frame stays open beside the older one.
class FrameTarga {
public:
    explicit FrameTarga(int handle) : handle_(handle) {}
    ~FrameTarga() {
        if (handle_ >= 0) TgaAbandon(handle_);
    }
    FrameTarga(const FrameTarga&) = delete;
    FrameTarga& operator=(const FrameTarga&) = delete;

    bool WriteRow(int width, int depth, const void* pixels) {
        if (TgaWriteRow(handle_, width, depth, pixels)) return true;
        handle_ = -1;  // already given back
        return false;
    }
    int Close(const float* key, float aspect, int depth) {
        const int handle = handle_;
        handle_ = -1;  // the close gives the slot back on every way out
        return TgaClose(handle, key, aspect, depth, 0, kTgaStraightAlpha);
    }

private:
    int handle_;
};

}  // namespace

int WriteRenderedFrame(const RenderedFrameOutput& out, Dib* picture) {
    if (!picture) return 0;
    const int w = DibWidth(picture), h = DibHeight(picture);
    if (out.format == kFormatTga) {
        const int depth = out.alphaBuffer ? 32 : 24;
        const std::string name = HostName(MakeNumberedFileName(out.name, out.number));
        // The render window made the folder when it opened, and said so when it could not:
        // a frame that cannot be written here fails without a second "Create Directory Error".
        // Written beside the older frame and put in its place only when complete.
        const int handle = TgaCreateFile(name, w, h, depth, true);
        if (handle < 0) return 0;
        FrameTarga file(handle);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 4);
        for (int r = 0; r < h; ++r) {
            const std::uint8_t* p = DibRowFromTop(picture, r);
            const std::uint8_t* covered = out.coverage ? out.coverage + static_cast<std::size_t>(r) * w : nullptr;
            for (int x = 0; x < w; ++x) {
                row[4 * x] = p[3 * x];
                row[4 * x + 1] = p[3 * x + 1];
                row[4 * x + 2] = p[3 * x + 2];
                row[4 * x + 3] = covered ? covered[x] : 255;
            }
            if (!file.WriteRow(w, depth, row.data())) return 0;
        }
        const float key[3] = {out.background.z * 255, out.background.y * 255, out.background.x * 255};
        return file.Close(key, out.pixelAspect, depth);
    }
    // Every movie format is a Video for Windows movie under the name given.
    return AppendAviFrame(out.index, 0, out.count - 1, 1, out.frameRate, HostName(out.name),
                          DibHeader(picture));
}
