/*
 * Gathers the window's scene into a temporary ray-tracing scene and casts one ray through it to
 * find a segment and its patch's colour node.
 */
#include "render/preview/win32/view_pick.h"

#include "model/patch/patch.h"
#include "render/preview/preview_session.h"
#include "render/preview/ray_preview.h"

bool PickSegmentAtPoint(ViewWindow* window, int x, int y, Segment** segment, ColorMapNode** patchColor) {
    *segment = nullptr;
    *patchColor = nullptr;
    RayPreviewScene scene;
    {
        ActivePreview none(nullptr);
        ActiveRayPreview active(&scene);
        if (!window->BuildRenderScene()) return false;
    }
    const ViewGeometry& view = window->View();
    const Patch* patch = nullptr;
    // The ray is given relative to the view's centre with y upwards, so the window's downward y is
    // subtracted.
    if (!scene.Pick(view, window->OwnViewTransform(), static_cast<float>(x - view.centerX),
                    static_cast<float>(view.centerY - y), segment, &patch))
        return false;
    if (patch) *patchColor = patch->colorNode;
    return true;
}
