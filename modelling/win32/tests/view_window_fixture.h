// What the GUI tests of the model windows (Sculpture, Character, Skeletal) share to drive a
// window as the user does: the pixel of a front-view point worked out from the view's pan,
// zoom and centre (never read back from the drawing), mouse messages and commands sent to
// the window, a value typed into a panel field and a field read back.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/views/document_window.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/dlg_message.h"
#include "foundation/windows/window.h"

class ViewWindowTest : public ::testing::Test {
protected:
    static POINT FrontPixel(const DocumentWindow* w, float x, float y) {
        const ViewGeometry& v = w->View();
        POINT p;
        p.x = v.centerX + static_cast<int>(std::trunc((x + v.panX) * v.scale));
        p.y = v.centerY - static_cast<int>(std::trunc((y + v.panY) * v.scale * v.aspect));
        return p;
    }
    // The colour the window's drawing has at a front-view point.
    static std::uint32_t FrontColour(const DocumentWindow* w, float x, float y) {
        const POINT p = FrontPixel(w, x, y);
        return static_cast<std::uint32_t>(GetPixel(w->DeviceContext(), p.x, p.y) & 0xFFFFFF);
    }
    static void Mouse(Window* w, UINT message, POINT p, WPARAM keys) {
        SendMessageA(w->Handle(), message, keys, MAKELPARAM(p.x, p.y));
    }
    // One drag of the left button from one pixel to another, the keys held throughout.
    static void Drag(Window* w, POINT from, POINT to, WPARAM keys = 0) {
        Mouse(w, WM_LBUTTONDOWN, from, MK_LBUTTON | keys);
        Mouse(w, WM_MOUSEMOVE, to, MK_LBUTTON | keys);
        Mouse(w, WM_LBUTTONUP, to, keys);
    }
    static void Command(Window* w, int id, int code = 0) {
        SendMessageA(w->Handle(), WM_COMMAND, MAKEWPARAM(id, code), 0);
    }
    // Types a value into a panel field and leaves it, as the field tells its window.
    static void Type(Window* w, HWND panel, int id, const char* text) {
        ASSERT_NE(panel, nullptr);
        SetEditBoxText(panel, id, text);
        Command(w, id, kEditValueChanged);
    }
    static std::string FieldText(HWND panel, int id) {
        std::string text;
        GetEditBoxString(panel, id, &text);
        return text;
    }
};
