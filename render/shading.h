// Tracing one ray and shading its hit: the material at the hit (attributes, image maps),
// ambient light, every light with a shadow ray through transparent surfaces, specular
// highlights, reflection and refraction rays, and fog. Shading gives two colours: with
// shadows and without, for the frame's colour and shadow outputs. Colours are blue,
// green, red in 0..1.
#pragma once

#include <cstdint>

#include "imaging/image.h"
#include "materials/attribute.h"
#include "render/light.h"
#include "render/render_flags.h"
#include "render/render_object.h"
#include "render/render_scene.h"

// Where the background picture lies behind the frame, in picture pixels.
struct BackgroundPlacement {
    std::int16_t left = 0, top = 0, width = 0, height = 0;
};

// What tracing and shading read of the scene being rendered, and the ray-query state.
struct RenderContext {
    RayContext ray;
    Vec3 background;
    float ambient = 0;
    std::uint32_t renderFlags = 0;
    float fogDistance = 0;  // fog off when not positive
    float depthScale = 0;   // distance scale of the material's depth input (0: none)
    Light* lights = nullptr;
    float frame = 1;
    long long raysTraced = 0;  // scene queries of camera, secondary and shadow rays
    // The picture being traced and its pixel in progress (x right, y up from the centre
    // line), with the background picture behind it (null for none).
    std::int16_t pictureWidth = 0, pictureHeight = 0;
    std::int16_t pixelX = 0, pixelY = 0;
    const BackgroundPlacement* backdrop = nullptr;
};

// Where the pixel in progress lies across and up the background picture (0..1 inside it);
// -1 without a background picture or for one of zero width (height).
float GetBackgroundU(const RenderContext& rc);
float GetBackgroundV(const RenderContext& rc);

constexpr int kMaxRayDepth = 20;

// Follows one ray: the distance to the visible surface (1e8 for none), the colour with and
// without shadows, and the transmission (share of the background still showing).
float TraceRay(RenderContext* rc, int depth, float weight, const Vec3& origin, const Vec3& direction,
               Vec3* colour, float medium, Vec3* unshadowed, float* transmission, RayHit* hit,
               float pathDistance);

// Shades a hit (called by TraceRay).
void ShadeHit(RenderContext* rc, int depth, float weight, Vec3 normal, const Vec3& direction,
              const RayHit& hit, Vec3* colour, float medium, Vec3* unshadowed, float* transmission,
              float pathDistance);

// Snell's law: 1 with the transmitted direction, 0 with the mirror direction at total
// internal reflection.
int Refract(float ratio, const Vec3& incoming, const Vec3& normal, Vec3* out, float cosine);

// Material values at a hit and the perturbed normal; *flags gets 0x20 in cut-out mode.
// The sources in order: the segment's materials (or the patch's direct colour), the
// segment's image maps, the maps bound to the hit's patch, the procedural bump, the wave
// sources, the diffuse factor and the edge transparency. The depth input, when the scene
// gives a depth scale, is the context value the materials read in place of the facing.
void EvaluateMaterialAtHit(RenderContext* rc, SurfaceAttrValues* values, const Vec3& direction, Vec3* normal,
                           const RayHit& hit, float depthInput, std::uint8_t* flags);

// Light arriving through the surfaces between the hit and the light: 1 when some does
// (a component of *transmitted above 0.005). light (or null) names the light, whose last
// blocker is tried first.
int TraceShadowRay(RenderContext* rc, const Vec3& toward, const RayHit& hit, float distance,
                   Vec3* transmitted, const Light* light = nullptr);

// One pixel of an image map: 1 with colour (blue, green, red) and alpha; 0 outside the
// picture, for a key-coloured pixel of a three-channel picture, or without pixels.
int SampleImageMap(const Image& image, int x, int y, Vec3* colour, float* alpha);
// The same for a picture of a sequence at a frame: the picture the sequence shows then
// (start, first, last, step, hold, mode) is loaded through the image cache when the one in
// memory is another, or has no pixels. 0 also when that picture cannot be loaded.
int SampleImageMap(const Image& image, int x, int y, Vec3* colour, float* alpha, int frame,
                   const std::int16_t sequence[6]);
// Box-filtered sample over a footprint of up to 4 pixels; 0 when no sample was valid.
int SampleImageMapFiltered(const Image& image, int x, int y, Vec3* colour, float* alpha, float footprint);

// Map coordinates of the three projections, each fraction in 0..1 (repeats applied).
struct MapCoordinates {
    float u, v;
};
MapCoordinates ProjectPlanar(const Vec3& p, const Vec3& min, const Vec3& max, int repeatH, int repeatV);
MapCoordinates ProjectCylindrical(const Vec3& p, const Vec3& min, const Vec3& max, int repeatH, int repeatV);
MapCoordinates ProjectSpherical(const Vec3& d, bool environment, int repeatH, int repeatV);

// Where the pixel being shaded lies on the background picture (across, up; 0..1 inside
// it), for the environment maps of the planar and cylindrical kinds; -1 when unknown.
struct MapPlace {
    float u = -1, v = -1;
};
// Material flag of a surface cut out by a cookie-cut map.
constexpr std::uint8_t kSurfaceCutOut = 0x20;
// The picture a map shows at the frame: its own, or the picture of its sequence then.
const Image* MapPicture(const MapItem& map, int frame);
// A segment's projection map at a point of the segment's model space (its model box min to
// max), as both renderers lay it: 1 with the picture's sample, its alpha and the pixel
// (px, py) when the map covers the point; 0 when it does not (outside the picture, a
// key-coloured pixel, no picture). Environment maps look up the eye's direction (scene
// space) instead of the point, and their planar and cylindrical kinds the pixel's place.
int ProjectImageMap(const MapItem& map, const Image* picture, const Vec3& p, const Vec3& min, const Vec3& max,
                    const Vec3& direction, const MapPlace& place, Vec3* sample, float* alpha, int* px, int* py);
// The map's effect at a covered point, with a = amount x sample alpha: colour and
// cookie-cut blend the colour (a cookie-cut sample short of opaque also cuts the surface
// out), and the other kinds set transparency, specular size, the diffuse factor,
// reflectivity or ambiance.
void ApplyImageMap(const MapItem& map, const Vec3& sample, float alpha, SurfaceAttrValues* values,
                   std::uint8_t* flags, float* diffuse);
