/*
 * Floats a picture over a window with GDI, leaves out its key-coloured pixels, and later puts the
 * window's own pixels back. Make prepares three memory contexts: the blackened picture, its
 * one-bit mask and the saved background. Draw erases what is shown, saves the new rectangle and
 * paints mask and picture into it. If input waits or the save fails, it draws an XOR box and
 * starts a timer that leads back to Draw. Erase must run before the pixels under the sprite
 * change, or Forget after a repaint, since the saved copy goes stale.
 */
#include "modelling/win32/decal_overlay.h"

#include <algorithm>

#include "foundation/frame/file_preview.h"
#include "imaging/image.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The high word tells which input is in the queue now; the low word covers only what arrived since
// the last query and would miss input already noticed.
bool InputWaiting() { return HIWORD(GetQueueStatus(QS_INPUT)) != 0; }

// A cross box drawn while input waited is replaced by the sprite once the queue is quiet:
// a timer's message comes only when no other message waits.
constexpr UINT_PTR kCrossBoxTimer = 0x4B44;  // "KD"

void CALLBACK CrossBoxTimer(HWND window, UINT, UINT_PTR id, DWORD) {
    // Window timers repeat until killed. It is killed before the redraw because Draw may start it
    // again under the same id, and a later kill would cancel that new one.
    KillTimer(window, id);
    TheDecalOverlay().FinishCrossBox();
}

// Never reports less than 1 by 1. A minimised window has an empty client area, and
// CreateCompatibleBitmap answers a zero size with a monochrome bitmap.
void ClientSize(HWND window, int* w, int* h) {
    RECT r{};
    GetClientRect(window, &r);
    *w = std::max<int>(1, r.right - r.left);
    *h = std::max<int>(1, r.bottom - r.top);
}

// Monochrome blits into colour turn 0 bits into the text colour and 1 bits into the
// background colour: black and white, whatever the context held before.
class MonochromeColours {
public:
    explicit MonochromeColours(HDC dc) : dc_(dc), text_(SetTextColor(dc, kBlack)), back_(SetBkColor(dc, kWhite)) {}
    ~MonochromeColours() {
        SetTextColor(dc_, text_);
        SetBkColor(dc_, back_);
    }

private:
    HDC dc_;
    COLORREF text_, back_;
};

}  // namespace

DecalOverlay& TheDecalOverlay() {
    static DecalOverlay overlay;
    return overlay;
}

bool DecalOverlay::Make(HWND window, const Image& image, bool ghost) {
    Free();
    if (image.width == 0 || image.height <= 0) return false;
    DisplayBitmap display;
    if (!MakeImageBitmap(image, &display, ghost)) return false;
    image_.Reset(display.bitmap);
    // image_ owns the bitmap from here on, so the temporary holder gives up its handle.
    display.bitmap = nullptr;
    width_ = image.width;
    height_ = image.height;
    WindowDC dc(window);
    MemoryDC tempDc;
    GdiObject<HBITMAP> temp(CreateBitmap(width_, height_, 1, 1, nullptr));
    mask_.Reset(CreateBitmap(width_, height_, 1, 1, nullptr));
    if (!dc.Get() || !temp || !mask_ || !imageDc_.Create(dc.Get()) || !maskDc_.Create(dc.Get()) ||
        !tempDc.Create(dc.Get())) {
        Free();
        return false;
    }
    imageOld_ = SelectObject(imageDc_.Get(), image_.Get());
    maskOld_ = SelectObject(maskDc_.Get(), mask_.Get());
    SetMapMode(imageDc_.Get(), GetMapMode(dc.Get()));
    {
        SelectedObject tempSelected(tempDc.Get(), temp.Get());
        // Pixels of the key colour become 1 in the mask, all others 0.
        SetBkColor(imageDc_.Get(), image.keyColor & 0xFFFFFF);
        BitBlt(maskDc_.Get(), 0, 0, width_, height_, imageDc_.Get(), 0, 0, SRCCOPY);
        // The picture keeps its opaque pixels and turns the transparent ones black.
        BitBlt(tempDc.Get(), 0, 0, width_, height_, maskDc_.Get(), 0, 0, NOTSRCCOPY);
        MonochromeColours colours(imageDc_.Get());
        // The inverted mask is 1 for opaque pixels, which blits as white and keeps them under AND;
        // key pixels meet black and become 0. Draw needs that 0, because it adds the picture with
        // OR.
        BitBlt(imageDc_.Get(), 0, 0, width_, height_, tempDc.Get(), 0, 0, SRCAND);
    }
    window_ = window;
    int w, h;
    ClientSize(window, &w, &h);
    // Made from the window's context, not a memory one: a new memory context holds a monochrome
    // bitmap, and the saved background would lose its colours.
    save_.Reset(CreateCompatibleBitmap(dc.Get(), w, h));
    if (!save_ || !saveDc_.Create(dc.Get())) {
        Free();
        return false;
    }
    saveOld_ = SelectObject(saveDc_.Get(), save_.Get());
    saveWidth_ = w;
    saveHeight_ = h;
    return true;
}

void DecalOverlay::Free() {
    // Each bitmap leaves its context before either is deleted.
    if (imageOld_) SelectObject(imageDc_.Get(), imageOld_);
    if (maskOld_) SelectObject(maskDc_.Get(), maskOld_);
    if (saveOld_) SelectObject(saveDc_.Get(), saveOld_);
    imageOld_ = maskOld_ = saveOld_ = nullptr;
    imageDc_.Reset();
    maskDc_.Reset();
    saveDc_.Reset();
    image_.Reset();
    mask_.Reset();
    save_.Reset();
    width_ = height_ = saveWidth_ = saveHeight_ = 0;
    window_ = shownIn_ = nullptr;
    // With shown_ cleared, a cross box timer that is still running finds nothing to finish.
    shown_ = crossBox_ = false;
}

void DecalOverlay::DrawCrossBox(HDC dc, const RECT& r) {
    // XOR with white inverts a pixel and a second pass restores it: 0x336699 becomes 0xCC9966 and
    // then 0x336699 again. Erase therefore removes the box by drawing it once more over the same
    // rectangle.
    const int mode = SetROP2(dc, R2_XORPEN);
    GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, kWhite));
    SelectedObject selected(dc, pen.Get());
    const POINT outline[5] = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1},
                              {r.left, r.bottom - 1}, {r.left, r.top}};
    Polyline(dc, outline, 5);
    MoveToEx(dc, r.left, r.top, nullptr);
    LineTo(dc, r.right - 1, r.bottom - 1);
    MoveToEx(dc, r.right - 1, r.top, nullptr);
    LineTo(dc, r.left, r.bottom - 1);
    SetROP2(dc, mode);
}

bool DecalOverlay::SaveBackground(HDC dc, const RECT& r) {
    if (!saveDc_.Get() || !shownIn_) return false;
    // A window made larger since the sprite was built needs a larger saved background.
    int w, h;
    ClientSize(shownIn_, &w, &h);
    if (w > saveWidth_ || h > saveHeight_) {
        GdiObject<HBITMAP> larger(CreateCompatibleBitmap(dc, std::max(w, saveWidth_), std::max(h, saveHeight_)));
        if (!larger) return false;
        // The larger bitmap is selected first, so the old one is out of the context when the
        // assignment deletes it. The old pixels need no copying, as Draw has already erased the
        // sprite they belonged to.
        SelectObject(saveDc_.Get(), larger.Get());
        save_ = std::move(larger);
        saveWidth_ = std::max(w, saveWidth_);
        saveHeight_ = std::max(h, saveHeight_);
    }
    return BitBlt(saveDc_.Get(), r.left, r.top, r.right - r.left, r.bottom - r.top, dc, r.left, r.top, SRCCOPY) != 0;
}

void DecalOverlay::Draw(HWND window, int x, int y, int width, int height) {
    // Comes first, or SaveBackground would save the old sprite as part of the window. It also
    // means that an empty size simply takes the sprite away.
    Erase();
    if (!Loaded() || width <= 0 || height <= 0) return;
    auto now = [this] { return clock_ ? clock_() : GetTickCount(); };
    auto input = [this] { return inputWaiting_ ? inputWaiting_() : InputWaiting(); };
    // At most one sprite every 100 ms; input waiting ends the wait at once.
    bool waiting = input();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms, so the loop goes on waiting.
    while (!waiting && now() - lastDraw_ < kRedrawInterval) {
        Sleep(1);
        waiting = input();
    }
    WindowDC dc(window);
    shownIn_ = window;
    shownRect_ = RECT{x, y, x + width, y + height};
    if (!waiting && SaveBackground(dc.Get(), shownRect_)) {
        const int mode = SetStretchBltMode(dc.Get(), COLORONCOLOR);
        {
            MonochromeColours colours(dc.Get());
            // Where the mask is 1 the AND keeps the window's pixel and the OR below adds 0; where
            // it is 0 the AND clears the pixel and the OR puts in the picture's. The two blits
            // must keep this order.
            StretchBlt(dc.Get(), x, y, width, height, maskDc_.Get(), 0, 0, width_, height_, SRCAND);
        }
        StretchBlt(dc.Get(), x, y, width, height, imageDc_.Get(), 0, 0, width_, height_, SRCPAINT);
        SetStretchBltMode(dc.Get(), mode);
        crossBox_ = false;
    } else {
        DrawCrossBox(dc.Get(), shownRect_);
        crossBox_ = true;
        SetTimer(window, kCrossBoxTimer, kRedrawInterval, CrossBoxTimer);
    }
    shown_ = true;
    lastDraw_ = now();
}

// Draw begins with Erase, which takes the box off. If input waits again, Draw leaves a new box and
// a new timer.
void DecalOverlay::FinishCrossBox() {
    if (!shown_ || !crossBox_ || !IsWindow(shownIn_)) return;
    const RECT r = shownRect_;
    Draw(shownIn_, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void DecalOverlay::Erase() {
    if (!shown_) return;
    // Cleared before the window is tested, so a sprite whose window is gone is forgotten too.
    shown_ = false;
    if (!IsWindow(shownIn_)) return;
    WindowDC dc(shownIn_);
    if (crossBox_) {
        DrawCrossBox(dc.Get(), shownRect_);
    } else {
        const RECT& r = shownRect_;
        BitBlt(dc.Get(), r.left, r.top, r.right - r.left, r.bottom - r.top, saveDc_.Get(), r.left, r.top, SRCCOPY);
    }
}

bool DecalOverlay::MakeMask(int width, int height, DecalMask* mask) const {
    if (!Loaded() || width <= 0 || height <= 0) return false;
    GdiObject<HBITMAP> bits(CreateBitmap(width, height, 1, 1, nullptr));
    MemoryDC dc(maskDc_.Get());
    if (!bits || !dc.Get()) return false;
    {
        SelectedObject selected(dc.Get(), bits.Get());
        SetStretchBltMode(dc.Get(), COLORONCOLOR);
        // Inverts the stored mask, where 1 means transparent, so that 1 means opaque. The stretch
        // mode matches Draw's. The block ends before the bits are read, so the bitmap is no longer
        // selected by then.
        if (!StretchBlt(dc.Get(), 0, 0, width, height, maskDc_.Get(), 0, 0, width_, height_, NOTSRCCOPY)) return false;
    }
    mask->width = width;
    mask->height = height;
    // A monochrome bitmap's rows are padded to 16 bits: the mask keeps that stride.
    mask->bits.assign(static_cast<std::size_t>(mask->Stride()) * static_cast<std::size_t>(height), 0);
    // A mask 17 pixels wide takes 4 bytes a row, so 10 rows need 40 bytes; any other count from
    // GetBitmapBits is a failure.
    const LONG want = static_cast<LONG>(mask->bits.size());
    if (GetBitmapBits(bits.Get(), want, mask->bits.data()) != want) {
        mask->bits.clear();
        return false;
    }
    return true;
}
