// Shadow depth maps of the shaded preview: before a view with shadows is drawn, the scene
// is drawn once more from every Spot and Klieg light, as the light sees it straight down
// its beam, into the light's 256 x 256 depth map; the preview then asks each map whether
// a pixel's point lies behind something nearer to the light.
#pragma once

#include <functional>

#include "foundation/math/transform.h"
#include "render/light.h"
#include "render/preview/shaded_patches.h"

// The light's view of the scene: the light at the origin looking down -z along its beam
// (its direction points back toward the light; without one, from its position at its aim
// point), the scene's y axis kept as upright as the beam allows.
Transform LightViewTransform(const Light& light);

// Draws the scene's patches as the light sees them: `lightView` takes scene points into the
// light's view; each patch goes through DrawShadedPatches with kLeafShadowMap and `target`.
// Answers 0 to stop.
using ShadowSceneDrawer = std::function<int(const ShadedPatchTarget& target, const Transform& lightView)>;

// Rebuilds the depth map of every shadow-casting Spot and Klieg light of the list (scene
// space) from scratch, each sized to the light's beam radius, and gives each map the
// transform from the drawing window's view space (`windowView` takes the scene into it)
// to the light's view. A light whose map cannot be made (no memory, no beam) has none and
// casts no shadow. 1, or 0 when the drawer stopped.
int BuildShadowMaps(Light* lights, const Transform& windowView, const ShadowSceneDrawer& draw, std::int16_t detail,
                    float tolerance);
