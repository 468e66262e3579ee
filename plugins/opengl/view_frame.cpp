/*
 * Gives each view its own OpenGL context and off-screen frame buffer, and copies finished pixels
 * to a GDI device context. The contexts are all made on the device context of one hidden window,
 * which the first CreateViewFrame sets up. SelectViewFrame makes a frame current and fits its
 * buffers to the window or bitmap before drawing, and ShowViewFrame reads the pixels back. The
 * hidden window and the table of entries are shared without a lock. SetViewFrameModule has to come
 * before the first frame, and ReleaseViewFrameWindow after the last is deleted.
 */
#include "plugins/opengl/view_frame.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr char kHiddenClass[] = "KxOpenGlFrames";

HINSTANCE plugInModule = nullptr;
HWND hiddenWindow = nullptr;
HDC hiddenDc = nullptr;

// The frame buffer object entries, fetched once a context is current: OpenGL 3.0 names,
// else those of EXT_framebuffer_object.
struct FrameBufferEntries {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    bool loaded = false;
};
// One table serves all frames, because their contexts share the hidden window's pixel format.
FrameBufferEntries gl;

template <typename Entry>
bool LoadEntry(Entry* entry, const char* name) {
    // Tries the plain name, then the suffixed one: glGenFramebuffers, then glGenFramebuffersEXT.
    for (const std::string& n : {std::string(name), std::string(name) + "EXT"}) {
        // Some drivers answer small numbers instead of null for a name they lack.
        const auto p = reinterpret_cast<std::intptr_t>(wglGetProcAddress(n.c_str()));
        // Turns down -1 to 3. The value is signed, so a valid address in the upper half of a
        // 32-bit space is negative and still passes.
        if (p > 3 || p < -1) {
            *entry = reinterpret_cast<Entry>(p);
            return true;
        }
    }
    return false;
}

bool LoadFrameBufferEntries() {
    if (gl.loaded) return true;
    // Filled apart and copied only when all nine entries are found, so gl never holds a partial
    // set. A context must be current, or wglGetProcAddress finds nothing.
    FrameBufferEntries e;
    e.loaded = LoadEntry(&e.genFramebuffers, "glGenFramebuffers") &&
               LoadEntry(&e.deleteFramebuffers, "glDeleteFramebuffers") &&
               LoadEntry(&e.bindFramebuffer, "glBindFramebuffer") &&
               LoadEntry(&e.genRenderbuffers, "glGenRenderbuffers") &&
               LoadEntry(&e.deleteRenderbuffers, "glDeleteRenderbuffers") &&
               LoadEntry(&e.bindRenderbuffer, "glBindRenderbuffer") &&
               LoadEntry(&e.renderbufferStorage, "glRenderbufferStorage") &&
               LoadEntry(&e.framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
               LoadEntry(&e.checkFramebufferStatus, "glCheckFramebufferStatus");
    if (e.loaded) gl = e;
    return e.loaded;
}

PIXELFORMATDESCRIPTOR PixelFormat() {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    // Drawing goes to renderbuffers, so this format mainly has to allow contexts to be created.
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cDepthBits = 32;
    return pfd;
}

// The device context every view's context is made current on; made with the first view.
HDC HiddenDc() {
    if (hiddenDc) return hiddenDc;
    WNDCLASSA wc{};
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = plugInModule;
    wc.lpszClassName = kHiddenClass;
    RegisterClassA(&wc);  // fails harmlessly when a window of an earlier start registered it
    hiddenWindow = CreateWindowExA(0, kHiddenClass, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, plugInModule, nullptr);
    if (!hiddenWindow) return nullptr;
    HDC dc = GetDC(hiddenWindow);
    const PIXELFORMATDESCRIPTOR pfd = PixelFormat();
    const int format = dc ? ChoosePixelFormat(dc, &pfd) : 0;
    // A window's pixel format can be set only once and must be there before wglCreateContext. On
    // failure everything is undone, so the next call starts afresh.
    if (!format || !SetPixelFormat(dc, format, &pfd)) {
        if (dc) ReleaseDC(hiddenWindow, dc);
        DestroyWindow(hiddenWindow);
        hiddenWindow = nullptr;
        return nullptr;
    }
    hiddenDc = dc;
    return hiddenDc;
}

bool MakeCurrent(ViewFrame* frame) {
    if (!frame || !hiddenDc || !gl.loaded) return false;
    // Switching contexts is costly, so it is skipped when this one is already current. The frame
    // buffer is bound every time, so drawing goes to the frame's own buffers.
    if (wglGetCurrentContext() != frame->context && !wglMakeCurrent(hiddenDc, frame->context)) return false;
    gl.bindFramebuffer(GL_FRAMEBUFFER, frame->frameBuffer);
    return true;
}

}  // namespace

void SetViewFrameModule(HINSTANCE module) { plugInModule = module; }

// The caller owns the result and hands it back to DeleteViewFrame. On success the context is left
// current; on failure nothing is kept but the hidden window.
ViewFrame* CreateViewFrame(HWND window, HDC memory) {
    HDC dc = HiddenDc();
    if (!dc) return nullptr;
    HGLRC context = wglCreateContext(dc);
    if (!context) return nullptr;
    if (!wglMakeCurrent(dc, context) || !LoadFrameBufferEntries()) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(context);
        return nullptr;
    }
    auto* frame = new ViewFrame;
    frame->context = context;
    frame->window = window;
    frame->memory = memory;
    gl.genFramebuffers(1, &frame->frameBuffer);
    gl.genRenderbuffers(1, &frame->colour);
    gl.genRenderbuffers(1, &frame->depth);
    // Gives the new buffers their storage; until then the frame buffer is incomplete and can't be
    // drawn into.
    if (!SelectViewFrame(frame)) {
        DeleteViewFrame(frame);
        return nullptr;
    }
    return frame;
}

bool SelectViewFrame(ViewFrame* frame) {
    if (!MakeCurrent(frame)) return false;
    RECT client{0, 0, 1, 1};
    BITMAP picture{};
    // A memory device context takes precedence over the window; if its bitmap can't be read, the
    // window's size is used.
    if (frame->memory && GetObjectA(GetCurrentObject(frame->memory, OBJ_BITMAP), sizeof picture, &picture)) {
        client.right = picture.bmWidth;
        client.bottom = std::abs(picture.bmHeight);
    } else if (frame->window) {
        GetClientRect(frame->window, &client);
    }
    // A minimised window has an empty client area, and a renderbuffer of size zero would make the
    // frame buffer incomplete.
    const int width = std::max<int>(1, client.right), height = std::max<int>(1, client.bottom);
    // Same size: the picture is kept. New storage below has undefined contents, so a resize must
    // come before the frame is drawn.
    if (width == frame->width && height == frame->height) return true;
    gl.bindRenderbuffer(GL_RENDERBUFFER, frame->colour);
    gl.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    gl.bindRenderbuffer(GL_RENDERBUFFER, frame->depth);
    gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, frame->colour);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, frame->depth);
    if (gl.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // Zero never equals a real size, which is at least 1, so the next call tries again.
        frame->width = frame->height = 0;
        return false;
    }
    frame->width = width;
    frame->height = height;
    return true;
}

void ShowViewFrame(ViewFrame* frame, HDC target, int left, int top, int right, int bottom) {
    // No resize here: a window that changed size since the frame began gets the part drawn.
    if (!target || !MakeCurrent(frame)) return;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, frame->width - 1);
    bottom = std::min(bottom, frame->height - 1);
    if (left > right || top > bottom) return;
    // Both edges are inclusive: 0 to 63 is 64 pixels. In a frame 64 high, a bottom of 39 starts
    // reading at OpenGL row 64 - 1 - 39 = 24.
    const int width = right - left + 1, height = bottom - top + 1;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // OpenGL counts rows from the bottom, as a bottom-up DIB does.
    glReadPixels(left, frame->height - 1 - bottom, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A positive height declares the rows bottom-up, the order glReadPixels delivered them in; a
    // negative one would turn the picture upside down.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(target, left, top, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                      static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
}

void DeleteViewFrame(ViewFrame* frame) {
    if (!frame) return;
    // Buffer names belong to their context, so it must be current to delete them. If that fails,
    // they go with the context below.
    if (MakeCurrent(frame)) {
        gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.deleteFramebuffers(1, &frame->frameBuffer);
        gl.deleteRenderbuffers(1, &frame->colour);
        gl.deleteRenderbuffers(1, &frame->depth);
    }
    // A context still current would be left dangling in this thread.
    if (wglGetCurrentContext() == frame->context) wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(frame->context);
    delete frame;
}

void ReleaseViewFrameWindow() {
    // The context has to let go of the device context before that is released.
    if (hiddenDc && wglGetCurrentDC() == hiddenDc) wglMakeCurrent(nullptr, nullptr);
    if (hiddenWindow) {
        if (hiddenDc) ReleaseDC(hiddenWindow, hiddenDc);
        DestroyWindow(hiddenWindow);
        // A class can be unregistered only when no window of it is left, hence after
        // DestroyWindow.
        UnregisterClassA(kHiddenClass, plugInModule);
    }
    hiddenWindow = nullptr;
    hiddenDc = nullptr;
    // Makes the next start fetch the entries again, and MakeCurrent refuse frames until then.
    gl = FrameBufferEntries{};
}
