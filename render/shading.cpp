/*
 * Turns a ray into a colour. TraceRay finds the surface a ray meets and ShadeHit shades it,
 * calling TraceRay again for reflected and transmitted rays until the depth limit or a negligible
 * weight ends the recursion. EvaluateMaterialAtHit supplies the surface values: material first,
 * then picture maps, decals, bumps, waves and edge transparency, each working on what the step
 * before left. TraceShadowRay uses the same evaluation to tint light passing through transparent
 * surfaces. The render context is shared by the whole recursion, so its ray flags and
 * inside-medium state are saved before a nested ray and put back after it.
 */
#include "render/shading.h"

#include <algorithm>
#include <cmath>

#include "materials/material_list.h"
#include "materials/noise.h"
#include "model/patch/decal.h"
#include "model/patch/patch.h"
#include "render/material_sources.h"
#include "render/patch_material.h"
#include "render/patch_object.h"
#include "render/blobby.h"
#include "render/render_scene.h"

namespace {

// Amounts up to this count as nothing: it ends reflection and transmission rays, drops faint
// highlights and closes shadow rays that carry hardly any light.
constexpr float kTiny = 0.005f;
constexpr float kPi = 3.14159265358979f;
constexpr std::uint8_t kCutOut = kSurfaceCutOut;
// A shadow ray crosses at most this many surfaces: coincident transparent surfaces must
// not keep it going for ever.
constexpr int kMaxShadowCrossings = 64;

// Colours travel through this code with blue in x, green in y and red in z. SampleImageMap fills
// its samples in the same order, so the two can be mixed component by component.
Vec3 ColourOf(const SurfaceAttrValues& v) {
    return Vec3(v.blue, v.green, v.red);
}
Vec3 TransparencyOf(const SurfaceAttrValues& v) {
    return Vec3(v.transparency[0], v.transparency[1], v.transparency[2]);
}
// Wraps a coordinate into one tile. Using floor rather than a cast keeps the pattern running on
// below zero: 2.25 gives 0.25 and -0.25 gives 0.75.
float Fraction(float x) {
    float f = x - std::floor(x);
    return f < 0 ? 0 : f;
}

// Bump map: the blue differences to the left and upper neighbours (or, when both are 0,
// the right and lower ones) tilt the normal, turned from map space into the world.
void BumpNormal(const SceneSegment& seg, const Image& img, float amount, int px, int py, const Vec3& centre,
                Vec3* normal) {
    Vec3 c;
    float a;
    // A neighbour outside the picture or in its key colour counts as equal to the centre, so the
    // edge of a picture raises no false slope.
    auto blue = [&](int x, int y) { return SampleImageMap(img, x, y, &c, &a) ? c.x : centre.x; };
    float gx = blue(px - 1, py) - centre.x, gy = blue(px, py - 1) - centre.x;
    if (gx == 0 && gy == 0) {
        // Taken as centre minus neighbour so the sign agrees with the first pair: blue rising by
        // 0.4 to the right gives -0.4 either way.
        gx = centre.x - blue(px + 1, py);
        gy = centre.x - blue(px, py + 1);
    }
    if (gx == 0 && gy == 0) return;
    Transform back;
    TransposeTransform(seg.mapTransform, &back);
    Vec3 g = Vec3(gx, gy, 0) * amount;
    TransformPoint(back, &g);
    *normal = *normal - g;
    normal->Normalize();
}

// Projects a map of the segment at a map-space point; 1 with a sample when it covers it.
// Environment maps of the planar and cylindrical kinds take their coordinates from where
// the pixel lies in the background picture.
int ProjectMap(const SceneSegment& seg, const MapItem& map, const Image* picture, const Vec3& p,
               const Vec3& direction, const RenderContext* rc, Vec3* sample, float* alpha, Vec3* normal) {
    MapPlace place;
    // Without a context the place keeps its defaults. With one but no backdrop both values are -1,
    // which makes ProjectImageMap refuse the environment maps that need them.
    if (rc) place = {GetBackgroundU(*rc), GetBackgroundV(*rc)};
    int px, py;
    if (!ProjectImageMap(map, picture, p, seg.modelMin, seg.modelMax, direction, place, sample, alpha, &px, &py))
        return 0;
    // Must follow a successful projection: that proves the picture is not null, sets px and py,
    // and leaves the centre sample that the neighbours are compared with.
    if (map.kind == kMapBump) BumpNormal(seg, *picture, map.amount, px, py, *sample, normal);
    return 1;
}

}  // namespace

// The picture a map shows at this frame. A map that is not sequenced, or has no file name to build
// a sequence from, keeps its still image.
const Image* MapPicture(const MapItem& map, int frame) {
    if (!map.sequenced || map.file.empty()) return map.image;
    return SequencePicture(map.file, map.image, frame, map.sequence);
}

// Picks the projection from the technique bits: none set is planar, the cylindrical bit comes
// next, anything else is spherical. The pixel is written to px and py before it is sampled, so a
// caller can look at its neighbours. Returns 0 when the map does not cover the point.
int ProjectImageMap(const MapItem& map, const Image* picture, const Vec3& p, const Vec3& min, const Vec3& max,
                    const Vec3& direction, const MapPlace& place, Vec3* sample, float* alpha, int* px, int* py) {
    if (!picture || picture->width == 0 || picture->height <= 0) return 0;
    const Image& img = *picture;
    bool environment = (map.technique & kMapEnvironment) != 0;
    // The environment bit is taken out first, since the planar case is recognised by the remaining
    // bits being zero.
    int tech = map.technique & ~kMapEnvironment;
    MapCoordinates c;
    if (tech == 0) {
        if (environment) {
            // Negative means there is no backdrop, or the pixel lies left of or above it. A place
            // beyond the right or lower edge is wrapped by Fraction instead.
            if (place.u < 0 || place.v < 0) return 0;
            c = {Fraction(place.u * map.repeatH), Fraction(place.v * map.repeatV)};
        } else {
            // Here v grows against the row numbers: with 100 rows, v = 0 reads row 99 and v = 0.75
            // reads row 24, the whole part of 0.25 * 99.
            c = ProjectPlanar(p, min, max, map.repeatH, map.repeatV);
        }
        *px = static_cast<int>(img.width * c.u);
        *py = static_cast<int>((1 - c.v) * (img.height - 1));
    } else if (tech & kMapCylindrical) {
        // An environment map takes its angle from the ray direction, but its height from the
        // backdrop place, which overwrites the v computed here.
        c = ProjectCylindrical(environment ? direction : p, min, max, map.repeatH, map.repeatV);
        if (environment) {
            if (place.v < 0) return 0;
            c.v = Fraction(place.v * map.repeatV);
        }
        *px = static_cast<int>((1 - c.u) * (img.width - 1));
        *py = static_cast<int>((1 - c.v) * (img.height - 1));
    } else {
        // Unlike the other two projections, v already grows with the row number here, since a
        // direction straight up has v = 0, so it is not turned round.
        c = ProjectSpherical(environment ? direction : p, environment, map.repeatH, map.repeatV);
        *px = static_cast<int>((1 - c.u) * (img.width - 1));
        *py = static_cast<int>(c.v * img.height);
    }
    return SampleImageMap(img, *px, *py, sample, alpha);
}

// Writes one sample into the surface values. Colour maps blend with what is there, while the other
// kinds replace it, so among maps of such a kind the last one applied wins. Kinds without a case,
// such as bump, change nothing and are handled by the callers.
void ApplyImageMap(const MapItem& map, const Vec3& sample, float alpha, SurfaceAttrValues* v, std::uint8_t* flags,
                   float* diffuse) {
    float a = map.amount * alpha;
    switch (map.kind) {
        case kMapCookieCut:
            // Partial cover opens the surface and also weakens the colour blend below: alpha 0.25
            // with amount 1 gives transparency 0.75 and mixes in a quarter of the picture's
            // colour.
            if (alpha < 1.0f) {
                for (float& t : v->transparency) t = 1 - alpha;
                *flags |= kSurfaceCutOut;
            }
            [[fallthrough]];
        case kMapColor:
            v->blue = v->blue * (1 - a) + sample.x * a;
            v->green = v->green * (1 - a) + sample.y * a;
            v->red = v->red * (1 - a) + sample.z * a;
            break;
        case kMapTransparency:
            // Dark parts of the picture are the clear ones: at full amount and alpha, black gives
            // transparency 1 and white gives 0.
            for (int i = 0; i < 3; ++i) v->transparency[i] = (1 - sample[i]) * a;
            break;
        case kMapSpecularity:
            v->specularSize = a * sample.x;
            break;
        // The factor is handed back, not applied here. The caller multiplies the colour by it
        // once, after all maps, so colour maps that come later are darkened too.
        case kMapDiffuse:
            *diffuse = std::clamp((1 - sample.x) * (1 - map.amount) * alpha + sample.x, 0.0f, 1.0f);
            break;
        case kMapReflectivity:
            for (int i = 0; i < 3; ++i) v->reflectivity[i] = sample[i] * a;
            break;
        case kMapAmbiance:
            for (int i = 0; i < 3; ++i) v->ambiance[i] = sample[i] * a;
            break;
        default:
            break;
    }
}

MapCoordinates ProjectPlanar(const Vec3& p, const Vec3& min, const Vec3& max, int repeatH, int repeatV) {
    float u = (p.x - min.x + 1) / (max.x - min.x + 1);
    float v = (p.y - min.y) / (max.y - min.y + 1);
    return {Fraction(u * repeatH), Fraction(v * repeatV)};
}

// The angle comes from the spherical projection and its v is thrown away for the height in the
// box. The angle is measured around the y axis through the map-space origin, not through the
// middle of the box.
MapCoordinates ProjectCylindrical(const Vec3& p, const Vec3& min, const Vec3& max, int repeatH, int repeatV) {
    MapCoordinates c = ProjectSpherical(p, false, repeatH, 1);
    float v = (p.y - min.y + 1) / (max.y - min.y + 1);
    c.v = Fraction(v * repeatV);
    return c;
}

// Maps a direction to u, its angle around the y axis measured from -x, and v, its height. v
// follows y itself rather than the angle, so y = 1 gives 0 and y = 0 gives 0.5 with one repeat.
MapCoordinates ProjectSpherical(const Vec3& dIn, bool environment, int repeatH, int repeatV) {
    const Vec3 reference(-1, 0, 0);
    Vec3 d = dIn;
    d.Normalize();
    float v = Fraction((1 - d.y) * 0.5f * repeatV);
    Vec3 flat(d.x, 0, d.z);
    float u = 0;
    // Straight up or down has no direction around the axis: u stays 0.
    if (flat.Normalize() != 0) {
        // Rounding can push the cosine of two unit vectors just past 1, where acos gives no
        // number, hence the clamp.
        float cosine = std::clamp(static_cast<float>(DotProduct(reference, flat)), -1.0f, 1.0f);
        // The arc cosine covers half a turn and the sign of z tells the halves apart: (0, 0, -1)
        // gives 0.25 and (0, 0, 1) gives 0.75. For environments half a turn already spans 0 to 1,
        // so the picture is passed through twice per turn.
        u = std::acos(cosine) * (environment ? 1 / kPi : 1 / (2 * kPi));
        if (flat.z > 0) u = 1 - u;
    }
    return {Fraction(u * repeatH), v};
}

// Reads one pixel as fractions of 255, with red in the lowest byte and alpha in the highest. When
// it returns 0, colour and alpha are left untouched, so callers must test the result before using
// them.
int SampleImageMap(const Image& image, int x, int y, Vec3* colour, float* alpha) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return 0;
    if (image.rows.empty()) return 0;
    uint32_t px = GetImagePixel(image, x, y);
    float r = (px & 0xFF) / 255.0f, g = ((px >> 8) & 0xFF) / 255.0f, b = ((px >> 16) & 0xFF) / 255.0f;
    if (image.channels == 4) {
        *colour = Vec3(b, g, r);
        *alpha = (px >> 24) / 255.0f;
        return 1;
    }
    // Pictures without four channels have no alpha of their own: a pixel equal to the key colour
    // is a hole and any other is fully opaque.
    if ((px & 0xFFFFFF) == (image.keyColor & 0xFFFFFF)) return 0;
    *colour = Vec3(b, g, r);
    *alpha = 1.0f;
    return 1;
}

// The pixel is checked against the base image before the frame's picture is asked for, so a miss
// costs no sequence lookup. The picture found is checked against its own size again.
int SampleImageMap(const Image& image, int x, int y, Vec3* colour, float* alpha, int frame,
                   const std::int16_t sequence[6]) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return 0;
    const Image* picture = SequencePicture(image.fileName, &image, frame, sequence);
    return picture ? SampleImageMap(*picture, x, y, colour, alpha) : 0;
}

// Averages a square of pixels about as wide as the footprint, capped at 4 by 4. For y = 10, a
// footprint of 3 reads rows 9 to 11 and one of 4 reads rows 9 to 12.
int SampleImageMapFiltered(const Image& image, int x, int y, Vec3* colour, float* alpha, float footprint) {
    if (footprint <= 1.0f || (image.flags & 0x20)) return SampleImageMap(image, x, y, colour, alpha);
    float h = std::min(footprint, 4.0f) * 0.5f;
    Vec3 sum;
    float alphaSum = 0;
    int n = 0;
    for (int j = static_cast<int>(y - h) + 1; j <= static_cast<int>(y + h); ++j) {
        for (int i = static_cast<int>(x - h) + 1; i <= static_cast<int>(x + h); ++i) {
            Vec3 c;
            float a;
            // Holes and pixels outside the picture are left out of the sum and the count, so they
            // do not darken the average.
            if (!SampleImageMap(image, i, j, &c, &a)) continue;
            sum += c;
            alphaSum += a;
            ++n;
        }
    }
    // Unlike the single-pixel read, a miss here clears the outputs.
    if (!n) {
        *colour = Vec3();
        *alpha = 0;
        return 0;
    }
    *colour = sum * (1.0f / n);
    *alpha = alphaSum / n;
    return 1;
}

// Bends a direction by Snell's law. The normal must face against the incoming ray and cosine is
// the positive cosine between them. Returns 1 when the ray passes and 0 when it is totally
// reflected, with the mirror direction in out.
int Refract(float ratio, const Vec3& incoming, const Vec3& normal, Vec3* out, float cosine) {
    if (ratio == 1.0f) {
        *out = incoming;
        return 1;
    }
    // k is the squared cosine of the bent ray. With ratio 1.5 a ray at cosine 0.5 gives 1 - 0.75 *
    // 2.25 = -0.6875, so nothing passes; at cosine 1 it gives 1 and the ray goes straight on.
    float k = 1 - (1 - cosine * cosine) * ratio * ratio;
    if (k >= 0) {
        *out = incoming * ratio + normal * (ratio * cosine - std::sqrt(k));
        return 1;
    }
    *out = incoming + normal * (2 * cosine);
    return 0;
}

namespace {

constexpr float kProceduralBumpScale = 2.5f;


// Maps bound to the hit's patch (decals glued on it): each item carries the patch into the
// picture, so the hit's surface parameters give the pixel directly.
void ApplyPatchMaps(const SceneSegment& seg, const Patch& patch, const RayHit& hit, int frame,
                    SurfaceAttrValues* v, std::uint8_t* flags, float* diffuse, Vec3* normal) {
    float u, w;
    if (!PatchParametersAtHit(hit, &u, &w)) return;
    for (const DecalPatchItem* item = patch.mapItems; item; item = item->next) {
        const Decal* decal = item->owner;
        // Displacement decals add nothing to the surface values here, so they are passed over.
        if (!decal || decal->kind == kMapDisplacement || decal->kind == kMapFractalDisplacement) continue;
        const Image* img = decal->image;
        if (!img) continue;
        float fx, fy;
        // The comparisons are written so that a value that is not a number fails them too. Such
        // values, or huge ones, must not reach the conversion to int below, where the result would
        // be undefined.
        if (!DecalPictureAt(item, u, w, &fx, &fy) || !(fx > -1e6f && fx < 1e6f && fy > -1e6f && fy < 1e6f))
            continue;
        // Floor rather than a plain cast: -0.5 has to become pixel -1, off the picture, and not
        // pixel 0.
        int px = static_cast<int>(std::floor(fx)), py = static_cast<int>(std::floor(fy));
        MapItem map;
        map.kind = decal->kind;
        // Transparency decals of older files keep their amount negated.
        map.amount = decal->kind == kMapTransparency ? std::fabs(decal->parameter) : decal->parameter;
        Vec3 sample;
        float alpha;
        if (!SampleImageMap(*img, px, py, &sample, &alpha, frame, decal->settings)) {
            // A cookie cut removes the surface where its picture has a hole or ends, while a miss
            // of any other kind leaves the surface as it was.
            if (map.kind == kMapCookieCut) {
                for (float& t : v->transparency) t = 1;
                *flags |= kCutOut;
            }
            continue;
        }
        if (map.kind == kMapBump) {
            BumpNormal(seg, *img, map.amount, px, py, sample, normal);
            continue;
        }
        ApplyImageMap(map, sample, alpha, v, flags, diffuse);
    }
}

}  // namespace

// Where the current pixel lies across the backdrop, as a fraction of its width, or -1 without one.
// In a picture 640 wide, pixelX -220 with the backdrop at left 20 and 160 wide gives (320 - 220 -
// 20) / 160 = 0.5.
float GetBackgroundU(const RenderContext& rc) {
    if (!rc.backdrop || rc.backdrop->width == 0) return -1.0f;
    return static_cast<float>(rc.pictureWidth / 2 + rc.pixelX - rc.backdrop->left) / rc.backdrop->width;
}

float GetBackgroundV(const RenderContext& rc) {
    if (!rc.backdrop || rc.backdrop->height == 0) return -1.0f;
    return static_cast<float>(rc.pictureHeight / 2 + rc.pixelY - rc.backdrop->top) / rc.backdrop->height;
}

// Fills values and flags for a hit and may tilt the normal, which the caller must therefore orient
// again. The context may be null: the frame is then 1, and materials read the facing. A hit
// without a segment gets the default values.
void EvaluateMaterialAtHit(RenderContext* rc, SurfaceAttrValues* values, const Vec3& direction, Vec3* normal,
                           const RayHit& hit, float depthInput, std::uint8_t* flags) {
    *values = SurfaceAttrValues();
    *flags = 0;
    const float frame = rc ? rc->frame : 1.0f;
    const int frameNumber = static_cast<int>(frame);
    // Blob pieces take all their values from their own material and leave here, so maps, bumps and
    // edge transparency do not touch them and the normal stays as given.
    if (hit.primitive && hit.primitive->GetKind() == kKindBlobPiece) {
        EvaluateBlobMaterial(*static_cast<const BlobPiece*>(hit.primitive), hit.point, frame, values);
        return;
    }
    SceneSegment* seg = HitSegment(hit);
    if (!seg) return;
    // The hit in the segment's map space: only materials, maps, bumps and waves read it, so a
    // plain segment's hit is not carried there.
    Vec3 p = hit.point;
    bool mapped = false;
    auto mapPoint = [&]() -> const Vec3& {
        // The point is transformed in place, so the flag also keeps a second call from
        // transforming it twice.
        if (!mapped) {
            TransformPointPreTranslate(seg->mapTransform, &p);
            mapped = true;
        }
        return p;
    };
    // Taken before any bump moves the normal, and used again for the edge transparency at the end,
    // which therefore follows the smooth shape.
    float facing = std::fabs(static_cast<float>(DotProduct(*normal, direction)));
    // With a depth scale the materials read how deep the hit lies instead of its facing.
    float context = rc && rc->depthScale != 0 ? depthInput : facing;
    // The hit's tag is read as a patch only when the primitive says it is a patch surface.
    const Patch* patch = hit.primitive && hit.primitive->IsPatchSurface() ? static_cast<const Patch*>(hit.tag)
                                                                            : nullptr;
    // A patch given a material by the colour map shows it instead of the segment's.
    AttrRef patchMaterial;
    const AttrRef* own = patch ? PatchMaterialList(*patch, &patchMaterial) : nullptr;
    if (own)
        EvaluateAttributeList(own, hit.point, mapPoint(), context, values);
    else if (seg->attributes)
        EvaluateAttributeList(seg->attributes, hit.point, mapPoint(), context, values);
    else if (seg->attribute)
        seg->attribute->Evaluate(mapPoint(), context, *values, 0);
    else
        *values = seg->material;
    // A patch coloured with a plain colour shows it in place of the material's colour.
    if (patch && (patch->flags & PATCH_PLAIN_COLOR) && patch->color) {
        values->red = patch->color[0];
        values->green = patch->color[1];
        values->blue = patch->color[2];
    }
    float diffuse = 1.0f;
    for (const MapItem& map : seg->maps) {
        Vec3 sample;
        float alpha;
        // The maps build on one another in list order. A cookie cut that misses opens the surface
        // fully, so whatever its picture does not cover disappears.
        if (ProjectMap(*seg, map, MapPicture(map, frameNumber), mapPoint(), direction, rc, &sample, &alpha, normal)) {
            ApplyImageMap(map, sample, alpha, values, flags, &diffuse);
        } else if (map.kind == kMapCookieCut) {
            for (float& t : values->transparency) t = 1;
            *flags |= kCutOut;
        }
    }
    // Decals follow the segment's maps, so their colours lie on top of them.
    if (patch && patch->mapItems) ApplyPatchMaps(*seg, *patch, hit, frameNumber, values, flags, &diffuse, normal);
    // Procedural bump: the noise of the point moves the normal by the bump amount.
    if (values->roughness > 0 && NoiseTable) {
        Vec3 g;
        // A weight of 0 would divide by zero below, so it counts as 1. A larger weight stretches
        // the noise.
        float scale = seg->attributes && seg->attributes->weight != 0 ? seg->attributes->weight : 1.0f;
        FractalNoise(mapPoint() * (1.0f / scale), &g, 0.01f);
        *normal += g * (values->roughness * kProceduralBumpScale);
        normal->Normalize();
    }
    if (seg->attributes) {
        Vec3 wave = WaveDisplacement(seg->attributes, mapPoint(), frame);
        if (!(wave == Vec3())) {
            *normal += wave;
            normal->Normalize();
        }
    }
    // Done once the maps and decals have settled the colour, so the diffuse factor darkens the
    // final mix.
    values->blue *= diffuse;
    values->green *= diffuse;
    values->red *= diffuse;
    float e = values->edgeThreshold;
    if (e != 0) {
        float c = facing;
        // A positive threshold clears the surface towards its outline, a negative one where it
        // faces the ray. Transparency 0.2, threshold 0.5 and facing 0.4 give 0.8 * 0.5 * 0.6 + 0.2
        // = 0.44. The target keeps the sign of the first component, because a negative one marks
        // the cut-out mode, and all three components end up equal.
        float cp = e > 0 ? 1 - c : c, w = std::fabs(e);
        float target = values->transparency[0] < 0 ? -1.0f : 1.0f;
        float red = values->transparency[0];
        for (float& t : values->transparency) t = (target - red) * w * cp + red;
    }
}

// Finds how much of a light reaches the hit, per colour component, in transmitted. The direction
// must have unit length, as distance is measured along it. Returns 0 when next to nothing arrives.
int TraceShadowRay(RenderContext* rc, const Vec3& toward, const RayHit& hit, float distance,
                   Vec3* transmitted, const Light* light) {
    // First whether anything blocks the way at all: nothing lets all the light through, an
    // opaque surface none of it (the walk below would reach it and stop there). Only
    // surfaces that may let light through need the walk from surface to surface.
    int blocker = FindLightBlocker(&rc->ray, hit.point, toward, hit.primitive, distance, light);
    if (blocker == 0 || blocker == 1) {
        ++rc->raysTraced;
        *transmitted = blocker == 0 ? Vec3(1, 1, 1) : Vec3();
        return blocker == 0 ? 1 : 0;
    }
    Vec3 T(1, 1, 1);
    Vec3 origin = hit.point;
    RayHit h;
    h.primitive = hit.primitive;
    float remaining = distance;
    for (int crossing = 0; crossing < kMaxShadowCrossings; ++crossing) {
        if (T.x == 0 && T.y == 0 && T.z == 0) break;
        // Starts from the surface last crossed, so the search knows which primitive the ray is
        // leaving.
        RayHit next = h;
        ++rc->raysTraced;
        if (!IntersectRenderScene(&rc->ray, origin, toward, &next, remaining)) break;
        if (next.distance > remaining) break;
        const SceneSegment* blockerSegment = HitSegment(next);
        if (blockerSegment &&
            SurfaceBlocksAllLight(*blockerSegment, next.primitive->IsPatchSurface() ? next.tag : nullptr)) {
            T = Vec3();  // no light passes: no need to shade it
            break;
        }
        Vec3 n;
        next.primitive->GetNormal(next, &n);
        SurfaceAttrValues v;
        std::uint8_t flags;
        EvaluateMaterialAtHit(rc, &v, toward, &n, next, 0, &flags);
        Vec3 colour = ColourOf(v);
        // Softens the tint of the surface towards its average brightness. A pure red pane with
        // transparency 0.6 has m = 0.5 - 1/6 = 0.333, so red passes 1.333 * 0.6 = 0.8 and the
        // others 0.333 * 0.6 = 0.2.
        float m = 0.5f - (colour.x + colour.y + colour.z) / 6;
        float ln = std::fabs(static_cast<float>(DotProduct(toward, n)));
        // Brightens light that crosses almost straight on, up to double at ln = 1; at ln = 0.9 the
        // gain is already down to about half a percent. Cut-outs go without it.
        float f = ln > kTiny ? 1 + std::pow(ln, 50.0f) : 1.0f;
        for (int i = 0; i < 3; ++i) {
            float t = std::min((m + colour[i]) * v.transparency[i], 1.0f);
            if (v.transparency[0] < 0) t = (t + 1) * v.transparency[i] + t;
            t = std::fabs(t);
            if (!(flags & kCutOut)) t *= f;
            // A component that falls this low becomes exactly 0, which lets the test at the head
            // of the loop end the walk once all three are gone.
            T[i] = t <= kTiny ? 0 : T[i] * t;
        }
        // The next search starts at this surface, so the way left to the light shrinks by the part
        // already covered.
        remaining -= next.distance;
        origin = next.point;
        h = next;
    }
    // The head-on gain can lift a component above 1, but a surface must not add light.
    for (int i = 0; i < 3; ++i) T[i] = std::min(T[i], 1.0f);
    *transmitted = T;
    return (T.x > kTiny || T.y > kTiny || T.z > kTiny) ? 1 : 0;
}

// Follows one ray and returns the distance to what it met, or kFarDistance for nothing. A miss
// gives black, not the background, which the caller puts in itself. At the depth limit unshadowed
// and transmission stay as the caller set them, so they need starting values.
float TraceRay(RenderContext* rc, int depth, float weight, const Vec3& origin, const Vec3& direction,
               Vec3* colour, float medium, Vec3* unshadowed, float* transmission, RayHit* hit,
               float pathDistance) {
    if (depth >= kMaxRayDepth) {
        *colour = Vec3();
        return kFarDistance;
    }
    ++rc->raysTraced;
    if (!IntersectRenderScene(&rc->ray, origin, direction, hit, kFarDistance)) {
        *colour = Vec3();
        *unshadowed = rc->background;
        return kFarDistance;
    }
    Vec3 normal;
    hit->primitive->GetNormal(*hit, &normal);
    RayHit shaded = *hit;
    ShadeHit(rc, depth, weight, normal, direction, shaded, colour, medium, unshadowed, transmission,
             pathDistance);
    // Such a segment is reported as a miss with full transmission, so a reflection or the final
    // composite treats it like empty background.
    SceneSegment* seg = HitSegment(*hit);
    if (seg && (seg->flags1 & kSegShownAsBackground)) {
        *colour = rc->background;
        *transmission = 1.0f;
        return kFarDistance;
    }
    return hit->distance;
}

// Adds up ambient light, lights, reflection, fog and transmission. colour and unshadowed are built
// side by side, the second without the shadows, so that their ratio gives the shadow. weight is
// the share a ray still has in the pixel after earlier reflections.
void ShadeHit(RenderContext* rc, int depth, float weight, Vec3 normal, const Vec3& direction,
              const RayHit& hit, Vec3* colour, float medium, Vec3* unshadowed, float* transmission,
              float pathDistance) {
    // A ray from the eye starts outside every medium; deeper rays carry on with the state of the
    // ray that sent them.
    if (depth == 0) rc->ray.insideMedium = 0;
    pathDistance += hit.distance;
    if (DotProduct(normal, direction) > 0) normal = VectorNegate(normal);
    SurfaceAttrValues v;
    std::uint8_t flags = 0;
    float depthInput = rc->depthScale != 0 ? -pathDistance / rc->depthScale : 0;
    EvaluateMaterialAtHit(rc, &v, direction, &normal, hit, depthInput, &flags);
    SceneSegment* seg = HitSegment(hit);
    // Leaves colour, unshadowed and transmission just as the caller set them.
    if (seg && (seg->flags1 & kSegDrawNothing)) return;
    // Oriented again, because bumps and waves may have turned the normal away from the viewer.
    if (DotProduct(normal, direction) > 0) normal = VectorNegate(normal);
    float c = std::fabs(static_cast<float>(DotProduct(normal, direction)));
    const bool shadows = (rc->renderFlags & kRenderShadows) != 0;
    Vec3 base;
    Vec3 matColour = ColourOf(v);
    // Ambiance moves the surface from the scene's ambient light towards its full own colour:
    // ambiance 0.5 under ambient 0.2 gives 0.5 * 0.2 + 0.5 = 0.6 of it.
    for (int i = 0; i < 3; ++i)
        base[i] = std::max(((1 - v.ambiance[i]) * rc->ambient + v.ambiance[i]) * matColour[i], 0.0f);
    *colour = base;
    *unshadowed = base;
    // A negative first transparency component marks the cut-out mode.
    if (v.transparency[0] < 0) {
        flags |= kCutOut;
        for (float& t : v.transparency) t = -t;
    }
    Vec3 transparency = TransparencyOf(v);
    bool cutOut = (flags & kCutOut) != 0;
    // Where a cut-out is fully open, the final mix gives the surface no share, so lights and
    // reflection are not worth computing.
    bool skipLights = cutOut && transparency.x >= 1 && transparency.y >= 1 && transparency.z >= 1;
    // The mirror direction, made when a highlight or a reflection first needs it.
    Vec3 mirror;
    bool mirrorMade = false;
    auto mirrored = [&]() -> const Vec3& {
        if (!mirrorMade) {
            mirror = direction + normal * (2 * c);
            mirror.Normalize();
            mirrorMade = true;
        }
        return mirror;
    };
    if (skipLights) {
        *colour = Vec3();
    } else {
        for (Light* light = rc->lights; light; light = light->next) {
            Vec3 L;
            float value = 0;
            if (!LightToward(*light, hit.point, &L, &value)) continue;
            if (DotProduct(normal, L) <= 0) continue;
            // Normalising returns the length, which is the distance to the light. The two kinds
            // below replace it, before it limits the shadow ray and sets the attenuation.
            float distance = L.Normalize();
            if (light->Kind() == kLightSun) distance = kFarDistance;
            if (light->Kind() == kLightSpot) distance = value;
            bool visible = true;
            Vec3 transmitted(1, 1, 1);
            if (shadows && light->CastsShadows() && !(seg && (seg->flags1 & kSegReceivesNoShadows))) {
                // The flag makes shadow rays pass surfaces that cast none. It has to be put back,
                // or the reflected and transmitted rays would pass them too.
                std::uint16_t saved = rc->ray.flags;
                rc->ray.flags |= kQuerySkipNoShadowCasters;
                visible = TraceShadowRay(rc, L, hit, distance, &transmitted, light) != 0;
                rc->ray.flags = saved;
            }
            if (!visible && !shadows) continue;
            float nl = static_cast<float>(DotProduct(normal, L));
            Vec3 contribution = matColour * nl;
            float attenuation = 1.0f;
            // Falls with the square of the distance but never exceeds full strength: intensity 100
            // gives 0.25 at distance 20 and 1 at distance 10 or nearer.
            if (light->Kind() != kLightSun && distance > 0)
                attenuation = std::min(1.0f, light->intensity / (distance * distance));
            contribution = contribution * attenuation;
            if (light->Kind() == kLightKlieg) contribution = contribution * (1 - value * value);
            contribution = VectorMultiply(contribution, light->colour);
            if (visible && v.specularSize > kTiny) {
                float q = static_cast<float>(DotProduct(mirrored(), L));
                if (q > 0.5f) {
                    // The exponent sets the size of the highlight: size 1 gives 2^0 + 8 = 9, a
                    // broad one, and a size near 0 gives close to 520, a tight point.
                    float s = std::pow(q, std::pow(2.0f, (1.0f - v.specularSize) * 9.0f) + 8.0f) *
                              v.specularIntensity;
                    if (s > kTiny) {
                        if (light->Kind() != kLightSun) s *= attenuation;
                        contribution += light->colour * s;
                    }
                }
            }
            // unshadowed takes the contribution before the shadow tints it; the order of these two
            // steps is what makes the colours differ.
            if (shadows) {
                *unshadowed += contribution;
                if (light->CastsShadows()) contribution = VectorMultiply(contribution, transmitted);
            }
            *colour += contribution;
        }
        // Reflection.
        Vec3 reflect(v.reflectivity[0], v.reflectivity[1], v.reflectivity[2]);
        // The weight shrinks with each mirror, which ends long chains: with reflectivity 0.1 the
        // first two rays carry 0.1 and 0.01, and a third at 0.001 is not traced.
        float w = std::max({reflect.x, reflect.y, reflect.z}) * weight;
        if ((rc->renderFlags & kRenderReflections) && depth < kMaxRayDepth - 1 && w > kTiny) {
            std::uint16_t saved = rc->ray.flags;
            rc->ray.flags |= kQuerySkipNotInReflections;
            Vec3 rc1, ru;
            float rt = 1;
            RayHit rh;
            rh.primitive = hit.primitive;
            float d =
                TraceRay(rc, depth + 1, w, hit.point, mirrored(), &rc1, medium, &ru, &rt, &rh, pathDistance);
            // A miss comes back black, so the background is put in here.
            if (d >= kFarDistance) rc1 = rc->background;
            rc->ray.flags = saved;
            if (shadows) *unshadowed += VectorMultiply(ru, reflect);
            *colour += VectorMultiply(rc1, reflect);
        }
    }
    // Transmission.
    bool traced = false;
    Vec3 tc, tu;
    float red = transparency.x;
    if (depth < kMaxRayDepth - 1 && red > kTiny) {
        Vec3 dir = direction;
        float nextMedium = 1.0f;
        std::uint16_t savedInside = rc->ray.insideMedium;
        if (v.refraction > 1.0f) {
            float ratio = !rc->ray.insideMedium ? medium / v.refraction
                                                : (depth <= 10 ? v.refraction : 1 / v.refraction);
            // On total reflection the ray stays inside and keeps the medium's index. Otherwise it
            // has crossed the surface, so inside and outside change places.
            if (!Refract(ratio, direction, normal, &dir, c)) {
                rc->ray.insideMedium = 1;
                nextMedium = v.refraction;
            } else {
                rc->ray.insideMedium = !rc->ray.insideMedium;
            }
        } else {
            rc->ray.insideMedium = !rc->ray.insideMedium;
        }
        // Stays 1 if the ray meets nothing, and an opaque surface sets it to 0. The product below
        // is thus the share of background that shows through: two panes of 0.5 leave 0.25, and
        // anything opaque behind them leaves none.
        float tt = 1;
        RayHit th;
        th.primitive = hit.primitive;
        float d =
            TraceRay(rc, depth + 1, weight, hit.point, dir, &tc, nextMedium, &tu, &tt, &th, pathDistance);
        rc->ray.insideMedium = savedInside;
        traced = true;
        // Cut-outs are not scaled here because the mix at the end applies their transparency;
        // doing both would count it twice.
        if (!cutOut && d < kFarDistance) {
            for (int i = 0; i < 3; ++i) {
                float p = transparency[i] <= kTiny ? 0 : transparency[i];
                tc[i] *= p;
                tu[i] *= p;
            }
        }
        *transmission *= tt * red;
    } else {
        *transmission = 0;
    }
    // Fog blends both colours alike, so the shadow ratio stays free of fog.
    if (rc->fogDistance > 0) {
        float t = pathDistance / rc->fogDistance;
        if (t > 1) {
            *colour = rc->background;
            *unshadowed = rc->background;
            return;
        }
        // Averages a fast exponential rise with a linear one: at half the fog distance f is about
        // (0.934 + 0.5) / 2 = 0.72, and at the full distance about 0.998, close to the pure
        // background used beyond it.
        float f = ((1 - std::exp(-5.4365636f * t)) + t) * 0.5f;
        *colour = *colour * (1 - f) + rc->background * f;
        *unshadowed = *unshadowed * (1 - f) + rc->background * f;
    }
    // Added after the fog because the transmitted ray was given the path so far and has already
    // been fogged over its whole length. Glass adds what lies behind to its own colour, while a
    // cut-out mixes the two: transparency 0.75 keeps a quarter of the surface.
    if (traced) {
        if (!cutOut) {
            *colour += tc;
            if (shadows) *unshadowed += tu;
        } else {
            for (int i = 0; i < 3; ++i) {
                float p = transparency[i];
                (*colour)[i] = (*colour)[i] * (1 - p) + tc[i] * p;
                if (shadows) (*unshadowed)[i] = (*unshadowed)[i] * (1 - p) + tu[i] * p;
            }
        }
    }
}
