// Where the OpenGL plug-in draws a view: an OpenGL context on a hidden window of the
// plug-in's own, and a frame buffer object the size of the view window's client area. At
// the end of a frame the picture is copied onto the view window's device context with GDI.
//
// The view window itself never takes a pixel format. Under Wine as Debian ships it (8.0),
// a child window with a pixel format shows nothing at all: its device context is given no
// X drawable, so neither SwapBuffers nor GDI drawing reaches the screen and the view keeps
// its last picture. A frame copied by GDI shows the same on Windows and under any Wine.
#pragma once

#include "foundation/windows/win32.h"

#include <GL/gl.h>

struct ViewFrame {
    HGLRC context = nullptr;
    HWND window = nullptr;  // the view window the frame is shown in
    HDC memory = nullptr;   // a memory device context drawn into instead (a render run's picture)
    GLuint frameBuffer = 0, colour = 0, depth = 0;
    int width = 0, height = 0;  // of the frame buffer
};

// Remembers the plug-in's module, whose name the hidden window's class carries.
void SetViewFrameModule(HINSTANCE module);
// A context and frame for the view window; null when there is no OpenGL with frame buffer
// objects (Wine's null driver, a display without GLX). Given a memory device context
// (`memory`, or null), the frame is the size of the bitmap selected into it, whatever the
// window's size.
ViewFrame* CreateViewFrame(HWND window, HDC memory = nullptr);
// Makes the frame's context current and draws into its frame buffer, sized to the view
// window's client area (or the memory context's bitmap) as it is now. False when the
// context cannot be made current.
bool SelectViewFrame(ViewFrame* frame);
// Copies the rectangle (client pixels, inclusive) of the finished frame onto the view's
// device context.
void ShowViewFrame(ViewFrame* frame, HDC target, int left, int top, int right, int bottom);
void DeleteViewFrame(ViewFrame* frame);
// Destroys the hidden window once no frame needs it (the plug-in shuts down).
void ReleaseViewFrameWindow();
