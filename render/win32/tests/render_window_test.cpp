// The render window and its frame pictures under Wine: picture rows and widths, captions
// and labels, the temporary image read back, the window's close box, and the frame writer
// (Targa of the exact width, AVI frames read back).
#include "render/win32/render_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "foundation/windows/app_handles.h"
#include "imaging/image.h"
#include "imaging/image_source.h"
#include "imaging/targa.h"
#include "imaging/win32/movie_compressor.h"
#include "imaging/win32/movie_reader.h"
#include "imaging/win32/movie_writer.h"
#include "render/tests/targa_file.h"
#include "render/win32/frame_writer.h"
#include "testing/recording_seam.h"
#include "testing/refused_sizes.h"
#include "testing/temp_dir.h"

namespace {

void RegisterRenderClass() {
    static bool done = [] {
        FormatClassNames(GetModuleHandleA(nullptr));
        SetInstance(GetModuleHandleA(nullptr));
        WNDCLASSA c{};
        c.lpfnWndProc = RenderWndProc;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = GetRenderClassName();
        return RegisterClassA(&c) != 0;
    }();
    ASSERT_TRUE(done);
}

TEST(FramePictures, WidthsRowsAndPadding) {
    struct Case {
        int width, stride;
    } cases[] = {{320, 960}, {321, 964}, {323, 972}, {1, 4}};
    for (const Case& c : cases) {
        Dib* dib = NewDib24(c.width, 7);
        ASSERT_NE(dib, nullptr);
        // The picture keeps its own width; only the rows are padded to four bytes.
        EXPECT_EQ(DibWidth(dib), c.width);
        EXPECT_EQ(DibHeader(dib)->biWidth, c.width);
        EXPECT_EQ(DibHeader(dib)->biHeight, 7);
        EXPECT_EQ(DibHeader(dib)->biBitCount, 24);
        EXPECT_EQ(DibStride(dib), c.stride);
        EXPECT_EQ(DibHeader(dib)->biSizeImage, static_cast<DWORD>(7 * c.stride));
        // The top row is the last in memory.
        EXPECT_EQ(DibRowFromTop(dib, 0) - DibRowFromTop(dib, 6), 6 * c.stride);
        FreeDib(dib);
    }
    EXPECT_EQ(NewDib24(0, 5), nullptr);
}

TEST(FramePictures, CaptionsAndLabelTexts) {
    EXPECT_EQ(RenderCaption(true, 12, "C:\\anim\\walk0000.tga"), "RENDER: walk0012.tga");
    EXPECT_EQ(RenderCaption(false, 12, "C:\\anim\\preview.avi"), "RENDER: preview.avi Frame: 12");
    EXPECT_EQ(FrameLabelText(true, 12, "Anim:preview.avi"), "0012 preview.avi");
    EXPECT_EQ(FrameLabelText(false, 12, "C:\\anim\\walk0000.tga"), "walk0012.tga");
    // A movie's name of 150 kanji (300 bytes in code page 932) is labelled whole.
    std::string kanji;
    for (int i = 0; i < 150; ++i) kanji += "\x98\x72";  // 腕
    EXPECT_EQ(FrameLabelText(true, 12, "C:\\anim\\" + kanji + ".avi"), "0012 " + kanji + ".avi");
}

// Counts the pixels of a picture that differ from its fill, and where they lie.
struct Changed {
    int count = 0, top = 1 << 30, bottom = -1, left = 1 << 30;
};
Changed ChangedPixels(Dib* dib, std::uint8_t fill) {
    Changed c;
    for (int r = 0; r < DibHeight(dib); ++r) {
        const std::uint8_t* p = DibRowFromTop(dib, r);
        for (int x = 0; x < DibWidth(dib); ++x) {
            const std::uint8_t* q = p + 3 * x;
            if (q[0] == fill && q[1] == fill && q[2] == fill) continue;
            ++c.count;
            c.top = std::min(c.top, r);
            c.bottom = std::max(c.bottom, r);
            c.left = std::min(c.left, x);
            EXPECT_TRUE((q[0] == 0 && q[1] == 0 && q[2] == 0) || (q[0] == 255 && q[1] == 255 && q[2] == 255))
                << "only black and white reach the picture";
        }
    }
    return c;
}

TEST(FramePictures, LabelSitsSixPercentDownAndStaysInside) {
    HDC screen = GetDC(nullptr);
    Dib* dib = NewDib24(320, 240);
    FillDib(dib, 100, 100, 100);
    DrawFrameLabel(screen, dib, "walk0012.tga");
    Changed c = ChangedPixels(dib, 100);
    EXPECT_GT(c.count, 20);
    EXPECT_GE(c.top, 14);  // (int)(240 x 0.06)
    EXPECT_LE(c.bottom, 14 + 18);
    EXPECT_GE(c.left, 28);  // twice that in
    FreeDib(dib);
    // Pictures too small for the band: only what falls inside is written (the pool's
    // guard words behind the block stay as they were).
    for (int size : {1, 5, 17, 30}) {
        Dib* small = NewDib24(size, size);
        Dib* after = NewDib24(8, 8);
        FillDib(small, 100, 100, 100);
        FillDib(after, 7, 7, 7);
        DrawFrameLabel(screen, small, "walk0012.tga");
        EXPECT_EQ(ChangedPixels(after, 7).count, 0) << size;
        FreeDib(after);
        FreeDib(small);
    }
    ReleaseDC(nullptr, screen);
}

TEST(FramePictures, TemporaryImageIsReadRowForRow) {
    TempDir dir;
    RecordingSeam seam;
    Dib* dib = NewDib24(3, 2);
    EXPECT_EQ(LoadTempImageIntoDib(dib, dir.Path()), 111);  // no temporary image
    int h = TgaCreateFile(dir.File("temp.tga"), 3, 2, 32, false);
    ASSERT_GE(h, 0);
    const std::uint8_t top[12] = {1, 2, 3, 0, 4, 5, 6, 255, 7, 8, 9, 255};
    const std::uint8_t bottom[12] = {10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255};
    ASSERT_EQ(TgaWriteRowAt(h, top, 0, 3, 32), 1);
    ASSERT_EQ(TgaWriteRowAt(h, bottom, 1, 3, 32), 1);
    ASSERT_EQ(TgaClose(h, nullptr, 1, 32, 0, kTgaStraightAlpha), 1);
    ASSERT_EQ(LoadTempImageIntoDib(dib, dir.Path()), 0);
    EXPECT_EQ(std::memcmp(DibRowFromTop(dib, 0), "\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9), 0);
    EXPECT_EQ(std::memcmp(DibRowFromTop(dib, 1), "\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12", 9), 0);
    // A picture of another size is not this frame's.
    Dib* other = NewDib24(4, 2);
    EXPECT_EQ(LoadTempImageIntoDib(other, dir.Path()), 111);
    FreeDib(other);
    FreeDib(dib);
}

TEST(RenderWindow, ClientAreaIsThePictureAndTheCloseBoxAsksToStop) {
    RegisterRenderClass();
    HWND w = OpenRenderWindow("C:\\anim\\walk0000.tga", 33, 21, 300, 20, -5);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetRenderWindow(), w);
    RECT r;
    GetClientRect(w, &r);
    EXPECT_EQ(r.right - r.left, 33);
    EXPECT_EQ(r.bottom - r.top, 21);
    // The background is held to 0..255 per channel: nothing bleeds into the next byte.
    const std::uint8_t* p = DibRowFromTop(GetRenderPicture(), 0);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[2], 255);
    SetRenderCaption(w, true, 3, "C:\\anim\\walk0000.tga");
    char caption[64];
    GetWindowTextA(w, caption, sizeof caption);
    EXPECT_STREQ(caption, "RENDER: walk0003.tga");
    // Pixels of the trace land in the picture: image point (x0, y1) is its top left.
    RenderWindowSink sink(-16, 10);
    sink.PutRenderPixel(Vec3(1, 2, 3), -16, 10);
    sink.PutRenderPixel(Vec3(400, -3, 9), 16, -10);  // held to bytes
    EXPECT_EQ(std::memcmp(DibRowFromTop(GetRenderPicture(), 0), "\x01\x02\x03", 3), 0);
    EXPECT_EQ(std::memcmp(DibRowFromTop(GetRenderPicture(), 20) + 3 * 32, "\xff\x00\x09", 3), 0);
    // A row reaching past both sides lands as its pixels would, one by one: what lies
    // outside the picture (its ends, rows above and below) is left out.
    std::vector<Vec3> row(40);
    for (int i = 0; i < 40; ++i) row[i] = Vec3(static_cast<float>(i), 300, -1);
    const std::vector<std::uint8_t> above(DibRowFromTop(GetRenderPicture(), 0), DibRowFromTop(GetRenderPicture(), 0) + 99);
    sink.PutRenderRow(row.data(), -20, 9, 40);
    sink.PutRenderRow(row.data(), -20, 11, 40);
    sink.PutRenderRow(row.data(), -20, -11, 40);
    sink.PutRenderRow(row.data(), 17, 9, 40);
    const std::uint8_t* second = DibRowFromTop(GetRenderPicture(), 1);
    for (int column = 0; column < 33; ++column) {
        const std::uint8_t want[3] = {static_cast<std::uint8_t>(column + 4), 255, 0};
        ASSERT_EQ(std::memcmp(second + 3 * column, want, 3), 0) << column;
    }
    EXPECT_EQ(std::memcmp(DibRowFromTop(GetRenderPicture(), 0), above.data(), above.size()), 0);
    sink.ShowRenderProgress(1, 21);
    // The close box does not close: it queues Escape for the run's poll.
    SendMessageA(w, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(w));
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, w, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(m.wParam, static_cast<WPARAM>(VK_ESCAPE));
    CloseRenderWindow();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(GetRenderWindow(), nullptr);
}


TEST(FrameWriter, TargaOfTheExactWidthAndMoviesReadBack) {
    TempDir dir;
    RecordingSeam seam;
    Dib* dib = NewDib24(321, 5);
    FillDib(dib, 10, 20, 30);
    DibRowFromTop(dib, 0)[0] = 200;  // the top left pixel's blue
    RenderedFrameOutput out;
    out.name = dir.File("walk0000.tga");
    out.format = 2;
    out.number = 7;
    ASSERT_EQ(WriteRenderedFrame(out, dib), 1);
    Image picture = ReadTargaFile(dir.File("walk0007.tga"));
    EXPECT_EQ(picture.width, 321);  // not rounded up: no columns of stray memory
    EXPECT_EQ(picture.channels, 3);
    EXPECT_EQ(GetImagePixel(picture, 0, 0) & 0xFFFFFF, 0xC8141Eu);  // blue 200, green 20, red 30
    EXPECT_EQ(GetImagePixel(picture, 320, 4) & 0xFFFFFF, 0x0A141Eu);
    out.alphaBuffer = true;
    out.number = 8;
    ASSERT_EQ(WriteRenderedFrame(out, dib), 1);
    EXPECT_EQ(ReadTargaFile(dir.File("walk0008.tga")).channels, 4);
    // Three frames of a movie, uncompressed.
    MovieCompressorOptions() = CompressorOptions();
    out.name = dir.File("walk.avi");
    out.format = 1;
    out.count = 3;
    for (int i = 0; i < 3; ++i) {
        out.index = i;
        ASSERT_EQ(WriteRenderedFrame(out, dib), 1) << i;
    }
    EXPECT_FALSE(IsAviOpen());  // the last frame closed it
    AviInfo info;
    ASSERT_TRUE(ReadAviInfo(1, dir.File("walk.avi"), &info));
    EXPECT_EQ(info.frameCount, 3);
    EXPECT_EQ(info.width, 321);
    EXPECT_EQ(info.height, 5);
    FreeDib(dib);
}

// Under the alpha buffer a frame's alpha is what was drawn at each pixel: 0 where the
// wireframe or Fast frame drew nothing, so the frame can be laid over another picture.
TEST(FrameWriter, AlphaIsTheCoverageOfWhatWasDrawn) {
    TempDir dir;
    RecordingSeam seam;
    Dib* dib = NewDib24(4, 2);
    FillDib(dib, 0, 0, 0);
    DibRowFromTop(dib, 0)[3] = 255;  // one blue pixel drawn, top row, second column
    const std::uint8_t coverage[] = {0, 255, 0, 0, 0, 0, 128, 0};
    RenderedFrameOutput out;
    out.name = dir.File("wire0000.tga");
    out.alphaBuffer = true;
    out.coverage = coverage;
    out.number = 1;
    ASSERT_EQ(WriteRenderedFrame(out, dib), 1);
    Image picture = ReadTargaFile(dir.File("wire0001.tga"));
    ASSERT_EQ(picture.channels, 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(GetImagePixel(picture, x, y) >> 24, coverage[y * 4 + x]) << x << "," << y;
    // Without coverage (a ray-traced picture) every pixel counts as covered.
    out.coverage = nullptr;
    out.number = 2;
    ASSERT_EQ(WriteRenderedFrame(out, dib), 1);
    picture = ReadTargaFile(dir.File("wire0002.tga"));
    EXPECT_EQ(GetImagePixel(picture, 0, 1) >> 24, 255u);
    FreeDib(dib);
}

// A frame that cannot be written (its folder cannot be made: a file stands at its name) fails
// without holding on to a Targa handle: after more failures than there are handles, frames
// are written again.
TEST(FrameWriter, RepeatedFailuresLeaveLaterFramesWritten) {
    TempDir dir;
    RecordingSeam seam;
    {
        std::FILE* f = std::fopen(dir.File("blocked").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    Dib* dib = NewDib24(8, 3);
    FillDib(dib, 1, 2, 3);
    RenderedFrameOutput out;
    out.name = dir.File("blocked/walk0000.tga");
    for (int i = 0; i < 40; ++i) {
        out.number = i;
        EXPECT_EQ(WriteRenderedFrame(out, dib), 0) << i;
    }
    out.name = dir.File("walk0000.tga");
    out.number = 41;
    ASSERT_EQ(WriteRenderedFrame(out, dib), 1);
    EXPECT_EQ(ReadTargaFile(dir.File("walk0041.tga")).width, 8);
    FreeDib(dib);
}

// Memory refused to a frame after its file was made (the writer's row, then the file's own
// row buffer): the frame leaves by the exception, its unfinished file goes, the older frame
// at its name stays as it was, and the Targa slot is given back: more refusals than there are
// slots, then a frame is written whole.
TEST(FrameWriter, MemoryRefusedToARowLeavesTheOlderFrameAndNoSlotTaken) {
    TempDir dir;
    RecordingSeam seam;
    const int width = 3001;  // rows of 12,004 bytes, both the writer's and the file's
    Dib* dib = NewDib24(width, 4);
    FillDib(dib, 1, 2, 3);
    RenderedFrameOutput out;
    out.name = dir.File("walk0000.tga");
    out.number = 5;
    ASSERT_TRUE(WriteFileBytes(dir.File("walk0005.tga"), "the older frame"));
    for (const long nth : {1, 2}) {
        for (int i = 0; i < 40; ++i) {
            const RefuseRequestsOfSize refuse(static_cast<std::size_t>(width) * 4, nth);
            ASSERT_THROW(WriteRenderedFrame(out, dib), std::bad_alloc) << nth << " " << i;
        }
        EXPECT_EQ(FilesBelow(dir.Path()), std::vector<std::string>{"walk0005.tga"}) << nth;
        EXPECT_EQ(ReadFileBytes(dir.File("walk0005.tga")), "the older frame") << nth;
    }
    out.number = 6;
    ASSERT_EQ(WriteRenderedFrame(out, dib), 1);
    EXPECT_EQ(ReadTargaFile(dir.File("walk0006.tga")).width, width);
    FreeDib(dib);
}

}  // namespace
