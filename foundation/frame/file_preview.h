// The preview square of the file dialogs: the document's ".pre" picture, or the document
// itself when it is a picture or a movie, fitted inside a sunken frame; and the display
// bitmaps pictures become on the way to the screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/windows/dlg_message.h"
#include "foundation/windows/win32.h"

struct Image;

struct DisplayBitmap {
    std::vector<std::uint8_t> dib;  // header and pixel rows, empty when none
    HBITMAP bitmap = nullptr;
    std::uint16_t width = 0, height = 0;
};
// Builds the DIB and the platform bitmap: 1, or 0 (nothing kept) when the plain
// conversion was stopped or the platform refused the bitmap.
int MakeImageBitmap(const Image& image, DisplayBitmap* bitmap, bool ghost);
// Releases both; safe on an empty record.
void FreeImageBitmap(DisplayBitmap* bitmap);

// Draws the square of control `id` in `dialog` for the document `file`.
void DrawFilePreview(HWND dialog, const std::string& file, bool show, int id);
// The owner-draw message of the square: draws it when the whole item is asked for.
void DrawPreviewItem(DlgMessage* message, const std::string& file, bool show);
// The same drawing on any device context with the square's client rectangle.
void DrawPreviewOn(HDC dc, const RECT& client, HWND control, const std::string& file, bool show);
// Forgets the picture held between drawings.
void ReleasePreview();
