// The decal sprite: the current decal's picture floated over a Sculpture view while it is
// placed by eye. Its key colour is transparent (a one-bit mask), the pixels under it are
// saved and put back when it moves, and it is redrawn at most every 100 ms: while input
// waits, an XOR cross box stands in for it, and once the input has been taken the sprite
// takes the box's place. One overlay serves the whole program, since only one window shows
// a decal at a time.
#pragma once

#include <cstdint>

#include "foundation/windows/gdi_objects.h"
#include "foundation/windows/win32.h"
#include "modelling/decal_placement.h"

struct Image;

class DecalOverlay {
public:
    ~DecalOverlay() { Free(); }

    // Builds the sprite of the picture for the window: its bitmap with the key colour's
    // pixels made black, and the mask with them set. `ghost` shows only every other pixel
    // (see-thru gluing). False, with nothing kept, when a bitmap cannot be made.
    bool Make(HWND window, const Image& image, bool ghost);
    // Deletes every bitmap and device context; the sprite is forgotten, not erased.
    void Free();
    bool Loaded() const { return image_.Get() != nullptr; }
    int PictureWidth() const { return width_; }
    int PictureHeight() const { return height_; }
    HWND Window() const { return window_; }

    // Draws the sprite stretched over the rectangle (client pixels of the window), taking the
    // previous one off first; a cross box instead while input waits or the background
    // cannot be saved.
    void Draw(HWND window, int x, int y, int width, int height);
    // Takes the sprite (or cross box) off the window it was drawn in.
    void Erase();
    // The window was drawn again under the sprite: there is nothing to put back.
    void Forget() { shown_ = false; }
    bool Shown() const { return shown_; }
    // The window the sprite is shown in now (null when none).
    HWND ShownIn() const { return shown_ ? shownIn_ : nullptr; }
    bool CrossBox() const { return crossBox_; }
    // The glue mask at the size on screen: 1 where the decal is opaque. False when it
    // cannot be made.
    bool MakeMask(int width, int height, DecalMask* mask) const;

    // Milliseconds between two sprites. The time source and the test for waiting input may
    // be replaced by tests (null: GetTickCount and the message queue).
    static constexpr DWORD kRedrawInterval = 100;
    void SetClock(DWORD (*clock)()) { clock_ = clock; }
    void SetInputProbe(bool (*waiting)()) { inputWaiting_ = waiting; }
    // A cross box left on the screen becomes the sprite again (the window's timer calls it).
    void FinishCrossBox();

private:
    void DrawCrossBox(HDC dc, const RECT& r);
    bool SaveBackground(HDC dc, const RECT& r);

    int width_ = 0, height_ = 0;
    MemoryDC imageDc_, maskDc_, saveDc_;
    GdiObject<HBITMAP> image_, mask_, save_;
    HGDIOBJ imageOld_ = nullptr, maskOld_ = nullptr, saveOld_ = nullptr;
    int saveWidth_ = 0, saveHeight_ = 0;
    // The sprite now on the screen.
    HWND window_ = nullptr;
    HWND shownIn_ = nullptr;
    RECT shownRect_{};
    bool shown_ = false;
    bool crossBox_ = false;
    DWORD lastDraw_ = 0;
    DWORD (*clock_)() = nullptr;
    bool (*inputWaiting_)() = nullptr;
};

// The program's one overlay.
DecalOverlay& TheDecalOverlay();
