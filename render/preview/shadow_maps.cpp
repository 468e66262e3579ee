#include "render/preview/shadow_maps.h"

#include <cmath>

#include "foundation/math/view_transform.h"

Transform LightViewTransform(const Light& light) {
    Vec3 z = light.direction;
    // A light without a direction looks from its position at its aim point.
    if (z.Normalize() == 0) z = light.position - light.aimPoint;
    if (z.Normalize() == 0) z = Vec3(0, 0, 1);
    // The scene's y as the light's up, unless the beam runs along it.
    Vec3 up = std::fabs(z.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    Vec3 x = CrossProduct(up, z);
    x.Normalize();
    Vec3 y = CrossProduct(z, x);
    Transform t;
    const Vec3 rows[3] = {x, y, z};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) t.m[r][c] = rows[r][c];
        t.t[r] = -static_cast<float>(DotProduct(rows[r], light.position));
    }
    return t;
}

int BuildShadowMaps(Light* lights, const Transform& windowView, const ShadowSceneDrawer& draw, std::int16_t detail,
                    float tolerance) {
    Transform back;  // the window's view space back to the scene
    if (!InvertTransform(windowView, &back)) back = Transform();
    int ok = 1;
    for (Light* light = lights; light; light = light->next) {
        FreeDepthTiles(&light->shadowMap);
        if (!light->HasShadowMap() || !ok) continue;
        if (!InitDepthTiles(&light->shadowMap, light->beamRadius)) continue;
        const Transform lightView = LightViewTransform(*light);
        ShadedPatchTarget target;
        target.shadowMap = &light->shadowMap;
        target.detail = detail;
        target.tolerance = tolerance;
        if (!draw(target, lightView)) ok = 0;
        MultiplyTransforms(lightView, back, &light->shadowMap.transform);
    }
    return ok;
}
