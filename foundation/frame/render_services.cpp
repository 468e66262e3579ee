/*
 * Passes render requests from the windows to an installed table of functions, testing each entry
 * before its call so that a table may be filled only in part.
 */
#include "foundation/frame/render_services.h"

namespace {
RenderServices g_render;
}  // namespace

void SetRenderServices(const RenderServices& services) { g_render = services; }

int RequestRenderFrames(ViewWindow* caller) { return g_render.renderFrames ? g_render.renderFrames(caller) : 0; }

int RequestRenderFramesAndPlay(ViewWindow* caller) {
    return g_render.renderFramesAndPlay ? g_render.renderFramesAndPlay(caller) : 0;
}

void ShowRenderSettings() {
    if (g_render.showSettings) g_render.showSettings();
}
