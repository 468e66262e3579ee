// The render window: the captioned window in which a render run shows each finished frame
// and in which the ray tracer paints pixels as it traces them; and the frame picture a run
// passes between drawing, labelling, showing and writing (the Dib: a bitmap header followed
// by bottom-up rows of blue, green, red bytes, each row padded to four bytes).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/util/poll_clock.h"
#include "foundation/windows/win32.h"
#include "render/scan_loops.h"

// --- Frame pictures ---------------------------------------------------------------------

struct Dib;
// A picture of width x height (memory pool A); its pixels are not cleared. Null when the
// pool has no room.
Dib* NewDib24(int width, int height);
void FreeDib(Dib* dib);
// The header (24 bits, uncompressed, positive height: rows bottom-up) and the pixels.
BITMAPINFOHEADER* DibHeader(Dib* dib);
int DibWidth(const Dib* dib);
int DibHeight(const Dib* dib);
// Bytes from one row to the next: width x 3 rounded up to a multiple of 4.
int DibStride(const Dib* dib);
// Row r counted from the top of the picture (the storage is bottom-up).
std::uint8_t* DibRowFromTop(Dib* dib, int row);
const std::uint8_t* DibRowFromTop(const Dib* dib, int row);
// Fills every pixel with one colour (blue, green, red bytes).
void FillDib(Dib* dib, std::uint8_t blue, std::uint8_t green, std::uint8_t red);

// 1 when GetDIBits copied the bitmap into the picture, else 0.
int ReadBitmapIntoDib(Dib* dib, HDC dc, HBITMAP bitmap);
// Draws the picture at (x, y) with the given size; 1 drawn, 0 when the bitmap or memory
// context cannot be made.
int BlitDib(HDC dc, int x, int y, int width, int height, Dib* dib);

// The text of the frame label: "%4.4d %s" of the frame and the output's file name for a
// movie, the numbered file's name for any other output.
std::string FrameLabelText(bool movie, int frame, const std::string& outputName);
// Writes the label into the picture: white letters outlined in black, 6% of the height
// down and twice that in; only what falls inside the picture is written.
void DrawFrameLabel(HDC dc, Dib* dib, const std::string& text);

// Reads the temporary colour image "temp.tga" of the folder into the picture (rows from
// the top): 0, 111 when it cannot be opened or is not a picture of the same size, 107
// without memory.
int LoadTempImageIntoDib(Dib* dib, const std::string& tempDirectory);

// --- The window -------------------------------------------------------------------------

// "RENDER: walk0012.tga" for Targa output (the numbered file), else "RENDER: preview.avi
// Frame: 12".
std::string RenderCaption(bool targa, int frame, const std::string& outputName);
void SetRenderCaption(HWND window, bool targa, int frame, const std::string& outputName);

// Opens the render window with a client area of width x height, centred on the screen and
// owned by the frame, filled with the background (red, green, blue each held to 0..255);
// every registered window and the frame are disabled while it is open. The window when
// made, else null.
HWND OpenRenderWindow(const std::string& outputName, int width, int height, int red, int green, int blue);
// Closes the window, closes a movie still open and enables the windows again; memory refused
// to one of these (std::bad_alloc) is thrown on once all are done.
void CloseRenderWindow();
// The render window while it is a window, else null.
HWND GetRenderWindow();
// The picture the window shows (null while it is closed).
Dib* GetRenderPicture();
// Shows a finished picture in the window (copied into the window's own).
void ShowRenderPicture(const Dib* picture);
// Window procedure of the class "RenderClass%d": paints its picture; the close box posts
// Escape, so the run's abort poll stops it and the run closes the window. The window follows
// a drag by its caption itself, and while a frame is traced it starts none of the system's
// loops (moving, sizing, the window menu), which would dispatch other windows' messages.
LRESULT CALLBACK RenderWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Where the status meter of the frame goes (installed by the program; none in tests).
using RenderMeterHook = void (*)(const std::string& caption, int percent);
void SetRenderMeterHook(RenderMeterHook hook);
void ShowRenderMeter(const std::string& caption, int percent);
// Whether the meter may move now: it costs several round trips to the display, so it moves
// a few times a second, and always at the end of what it measures (`last`). Due, it counts
// as shown.
bool RenderMeterDue(bool last);
// Whether a quick frame (shaded or lines) may name itself in the window's caption now: under
// Wine each new caption redraws the title bar, so it changes as often as the meter moves,
// and always for the first and last frame of a run (`always`). Due, it counts as shown.
bool RenderCaptionDue(bool always);

// Paints the traced pixels into the render window's picture row by row, shows the
// progress in the meter and stops the trace when Escape is pressed.
class RenderWindowSink : public RenderSink {
public:
    // x0 and y1: the image point of the picture's top left pixel.
    RenderWindowSink(int x0, int y1) : x0_(x0), y1_(y1) {}
    void PutRenderPixel(const Vec3& colour255, int x, int y) override;
    // A row at once: one test of the picture's edges and of the band to paint.
    void PutRenderRow(const Vec3* colours255, int x, int y, int count) override;
    void FillRenderBlock(const Vec3& colour255, int x, int y, int size) override;
    int PollAbort() override;
    void ShowRenderProgress(int done, int total) override;

private:
    int x0_, y1_;
    DWORD lastTick_ = 0;
    int lastPercent_ = -1;
    int dirtyTop_ = -1, dirtyBottom_ = -1;
    PollClock paintClock_;
};
