// The Render command and the Render Settings dialog as every view window asks for them. The
// render run poses and draws the scene the windows edit, so it stands above them
// (staging/win32); it installs itself here at start-up, before any window asks.
#pragma once

class ViewWindow;

struct RenderServices {
    // Renders the caller's range; 1 when frames were made (render_frames.h).
    int (*renderFrames)(ViewWindow* caller) = nullptr;
    // The same, then the movie made plays.
    int (*renderFramesAndPlay)(ViewWindow* caller) = nullptr;
    // "DlgRenderSettings", modal on the frame.
    void (*showSettings)() = nullptr;
};
void SetRenderServices(const RenderServices& services);

// Each answers 0 (and does nothing) while no render run is installed.
int RequestRenderFrames(ViewWindow* caller);
int RequestRenderFramesAndPlay(ViewWindow* caller);
void ShowRenderSettings();
