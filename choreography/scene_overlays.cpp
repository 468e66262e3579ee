/*
 * Computes overlay geometry for one frame at a time and hands it back as values, so nothing is
 * painted here. The position functions lead to one path evaluation, and the line builders take
 * those world points through the view transform and collect coloured segments. Channel reads go
 * through small helpers that turn a null set into 0. A null camera, target or light set is
 * therefore allowed for, while the choreography and light pointers themselves must be valid. The
 * one piece of shared state is the global view vector, where a camera without a path stands.
 */
#include "choreography/scene_overlays.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "choreography/scene_evaluation.h"
#include "model/channel/channel_eval.h"

namespace {

constexpr float kDegrees = 57.29578f;
// Camera channels.
enum : short { kCamFocal = 1, kCamRoll = 3, kCamPan = 4, kCamTilt = 5, kCamRed = 6, kCamFog = 9, kCamStereo = 11 };
// A whole turn in 48 chords.
constexpr int kCircleChords = 48;
// 2 pi / 48 radians, so it must change together with kCircleChords or the circle no longer closes.
constexpr float kCircleStep = 0.130899693899575f;
// Beam ends lie a little in front of the view plane.
constexpr float kBeamDepth = -10.0f;

// Each table repeats its first point last, so a line run through the points closes. The shape
// functions below state the lengths by hand and must follow any change here.
const std::int8_t kStar[9][2] = {{0, 6}, {1, 1}, {6, 0}, {1, -1}, {0, -6}, {-1, -1}, {-6, 0}, {-1, 1}, {0, 6}};
const std::int8_t kBowTie[7][2] = {{0, 0}, {6, 2}, {6, -2}, {0, 0}, {-6, -2}, {-6, 2}, {0, 0}};
const std::int8_t kSquare[5][2] = {{-6, 6}, {6, 6}, {6, -6}, {-6, -6}, {-6, 6}};
const std::int8_t kDiamond[5][2] = {{3, 0}, {0, 6}, {-3, 0}, {0, -6}, {3, 0}};

// Clears the translation first, so a direction is turned but not moved.
Vec3 Turned(const Transform& t, const Vec3& v) {
    Transform r = t;
    r.t = Vec3();
    Vec3 out = v;
    TransformPoint(r, &out);
    return out;
}

Vec3 Through(const Transform& t, const Vec3& p) {
    Vec3 out = p;
    TransformPoint(t, &out);
    return out;
}

// The arguments run x, z, y: Rotation(0, roll, 0) turns about z and Rotation(0, 0, heading) about
// y.
Transform Rotation(float x, float z, float y) {
    Transform r;
    MakeTransformXZY(&r, Vec3(), Vec3(x, z, y));
    return r;
}

// a x b, rotations only.
Transform Times(const Transform& a, const Transform& b) {
    Transform out;
    MultiplyTransforms(a, b, &out);
    out.t = Vec3();
    return out;
}

bool IsFixedLight(const SceneLight* light) { return light->set && IsFixedLightName(light->set->name); }

float ValueOf(const ChannelSet* set, short channel, float frame) {
    return set ? GetChannelValue(const_cast<ChannelSet*>(set), channel, frame) : 0.0f;
}

// Channel value, and whether the channel has keys.
float Keyed(const ChannelSet* set, short channel, float frame, bool* keyed) {
    std::int32_t k = 0;
    // Without a set k stays 0, so the channel counts as not keyed.
    const float v = set ? GetChannelValueKeyed(const_cast<ChannelSet*>(set), channel, frame, &k) : 0.0f;
    *keyed = k != 0;
    return v;
}

// Clamps before the cast, since converting an out-of-range float to a byte is undefined: 300 gives
// 255, -5 gives 0.
std::uint8_t ColourByte(float v) { return std::uint8_t(std::clamp(v, 0.0f, 255.0f)); }

std::uint32_t Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16);
}

}  // namespace

// Returns a reference to a single static, so a caller that writes through it moves every pathless
// camera.
Vec3& GlobalViewVector() {
    static Vec3 eye(0, 1000, 1000);
    return eye;
}

Vec3 TargetPositionAt(const Choreography* c, const ChannelSet* target, float frame) {
    Vec3 p, d;
    if (target && target->type == kChannelSetType && target->path)
        EvaluatePathAt(&p, &d, frame, c->length, const_cast<ChannelSet*>(target));
    return p;
}

// The type test comes before the path test, so a set of another type gives the origin and not the
// global view vector.
Vec3 CameraPositionAt(const Choreography* c, float frame) {
    const ChannelSet* set = c->camera;
    if (!set || set->type != kChannelSetType) return Vec3();
    if (!set->path) return GlobalViewVector();
    return TargetPositionAt(c, set, frame);
}

Vec3 CameraTargetAt(const Choreography* c, float frame) { return TargetPositionAt(c, c->cameraTarget, frame); }

Vec3 StereoEyeAt(const Choreography* c, float frame, const Vec3& eye, const Vec3& target) {
    const bool right = (c->renderFlags & kRenderRightEye) != 0;
    if (!right && !(c->renderFlags & kRenderLeftEye)) return eye;
    // Sideways is up x (eye - target): to the camera's right.
    const Vec3 d = eye - target;
    // With the eye at (0, 0, 10) and the target at the origin, d is (0, 0, 10) and side is (10, 0,
    // 0), the +x side.
    Vec3 side(d.z, 0, -d.x);
    if (!(side.Normalize() > 0)) return eye;  // looking straight up or down: no sideways
    // Each eye moves by the full channel value, so the two stand twice that value apart. With both
    // flags set the right eye wins.
    const Vec3 offset = side * ValueOf(c->camera, kCamStereo, frame);
    return right ? eye + offset : eye - offset;
}

void CameraLensAt(const Choreography* c, float frame, float* roll, float* pan, float* tilt, float* focal) {
    *roll = *pan = *tilt = 0;
    *focal = 100.0f;
    if (!c->camera) return;
    *roll = ValueOf(c->camera, kCamRoll, frame);
    *pan = ValueOf(c->camera, kCamPan, frame);
    *tilt = ValueOf(c->camera, kCamTilt, frame);
    *focal = ValueOf(c->camera, kCamFocal, frame);
}

Vec3 LightPositionAt(const Choreography* c, const SceneLight* light, float frame) {
    if (IsFixedLight(light)) return light->position;
    const ChannelSet* set = light->set;
    if (!set || set->type != kChannelSetType) return Vec3();
    if (!set->path) return Vec3(0, 0, 2000);
    return TargetPositionAt(c, set, frame);
}

// The camera target stands in only when the light has no target set; a target set without a path
// still aims the light at the origin.
Vec3 LightAimAt(const Choreography* c, const SceneLight* light, float frame) {
    if (IsFixedLight(light)) return light->aim;
    const ChannelSet* target = light->set ? light->set->target : nullptr;
    if (target) return TargetPositionAt(c, target, frame);
    return CameraTargetAt(c, frame);
}

PixelShape LightStarShape() { return {kStar, 9}; }
PixelShape BowTieShape() { return {kBowTie, 7}; }
PixelShape CameraMarkerShape() { return {kSquare, 5}; }
PixelShape TargetMarkerShape() { return {kDiamond, 5}; }

// The coordinates may already be written when this returns false for a point outside the
// rectangle, so use them only on true.
bool IconPixel(const ViewGeometry& view, const Transform& drawing, const Vec3& world, int* x, int* y) {
    const Vec3 p = Through(drawing, world);
    if (view.IsPerspective() && !(p.z <= kNearPlaneZ)) return false;
    if (!ProjectViewPoint(view, p, x, y)) return false;
    return *x >= view.left && *x <= view.right && *y >= view.top && *y <= view.bottom;
}

void AddViewCircle(OverlayLines* lines, const Vec3& centre, float radius) {
    Vec3 previous(centre.x + radius, centre.y, centre.z);
    for (int i = 1; i <= kCircleChords; ++i) {
        // Taken from i and not summed step by step, so rounding does not build up and the last
        // chord meets the first.
        const float a = float(i) * kCircleStep;
        const Vec3 next(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a), centre.z);
        lines->Add(previous, next);
        previous = next;
    }
}

OverlayLines CameraConeLines(const Choreography* c, float frame, const Transform& view, int viewNumber) {
    OverlayLines lines;
    lines.colour = Rgb(255, 0, 255);
    if (viewNumber == 7 || !c->camera) return lines;
    const Vec3 C = CameraPositionAt(c, frame), T = CameraTargetAt(c, frame);
    Vec3 N = T - C;
    const float dist = N.Normalize();
    if (!(dist > 0)) return lines;
    float p = ValueOf(c->camera, kCamFocal, frame) * -6.0f;
    // Keeps the divisor below from reaching zero or changing sign when the focal value is tiny,
    // zero or negative.
    if (p > -1.0f) p = -1.0f;
    // Focal 50 gives p = -300, so at a distance of 600 the half width is 320 * 600 / 300 = 640; at
    // 4 x 3 the half height is then 480.
    const float hw = 320.0f * dist / -p;
    // A picture without width or height is taken as 4 x 3.
    const float proportion = c->outputWidth > 0 && c->outputHeight > 0
                                 ? float(c->outputWidth) / float(c->outputHeight) * (c->pixelAspect > 0 ? c->pixelAspect : 1.0f)
                                 : 4.0f / 3.0f;
    const float hh = hw / proportion;
    const float pitch = (N.y == 0 && N.x == 0 && N.z == 0) ? 0 : std::atan2(-N.y, std::sqrt(N.x * N.x + N.z * N.z)) * kDegrees;
    const float heading = (N.x == 0 && N.z == 0) ? 0 : std::atan2(N.x, N.z) * kDegrees;
    const float roll = ValueOf(c->camera, kCamRoll, frame), pan = ValueOf(c->camera, kCamPan, frame),
                tilt = ValueOf(c->camera, kCamTilt, frame);
    // The right-hand factor acts first: a corner is rolled about the viewing axis, then panned,
    // tilted, pitched and last turned to the heading. Changing the order would make roll swing the
    // pyramid off its axis.
    Transform M = Times(Rotation(0, 0, heading), Rotation(pitch, 0, 0));
    M = Times(M, Rotation(tilt, 0, 0));
    M = Times(M, Rotation(0, 0, -pan));
    M = Times(M, Rotation(0, roll, 0));
    const Transform F = Times(view, M);
    const Vec3 eye = Through(view, C);
    // F holds rotations only, so the camera's view-space position is added here.
    auto at = [&](const Vec3& q) { return Turned(F, q) + eye; };
    // In the camera's own frame +z runs toward the target. The corners go round in order, so
    // joining each to the next closes the rectangle.
    const Vec3 Q[4] = {Vec3(-hw, -hh, dist), Vec3(hw, -hh, dist), Vec3(hw, hh, dist), Vec3(-hw, hh, dist)};
    for (int i = 0; i < 4; ++i) lines.Add(at(Q[i]), at(Q[(i + 1) % 4]));
    lines.Add(at(Vec3(0, 1.1f * hh, dist)), at(Vec3(0, 0.9f * hh, dist)));
    for (const Vec3& q : Q) lines.Add(eye, at(q * 200.0f));
    return lines;
}

OverlayLines LightBeamLines(const Choreography* c, const SceneLight* light, float frame, const Transform& view) {
    OverlayLines lines;
    const ChannelSet* set = light->set;
    if (!set) return lines;
    const std::uint8_t r = ColourByte(ValueOf(set, kLightRed, frame)), g = ColourByte(ValueOf(set, kLightGreen, frame)),
                       b = ColourByte(ValueOf(set, kLightBlue, frame));
    lines.colour = Rgb(r, g, b);
    // A dim light still draws a pen of one pixel.
    const float intensity = ValueOf(set, kLightIntensity, frame);
    // Intensity 100 gives 1 pixel and 200 gives 3; at 0 the sum is -1 and the minimum of 1
    // applies.
    lines.width = std::max(1, int((intensity - 100.0f) * 0.02f + 1.0f));
    const Vec3 position = LightPositionAt(c, light, frame), target = LightAimAt(c, light, frame);
    const float typeValue = ValueOf(set, kLightType, frame);
    // The range is tested before the cast; a value outside it counts as type 0.
    const int type = (typeValue >= 0 && typeValue < 9) ? int(typeValue) : 0;
    bool keyed;
    float distance = Keyed(set, kLightDistance, frame, &keyed);
    Vec3 toward = target - position;
    const float reach = toward.Normalize();
    // Without distance keys the beam reaches exactly to its aim.
    if (!keyed) distance = reach;
    Vec3 D = Turned(view, toward * distance);
    D.z = 0;
    // The beam's length as seen in the view plane: a view-space beam of (300, 0, 400) is 500 long
    // but drawn 300 long.
    const float L = std::sqrt(D.x * D.x + D.y * D.y);
    const Vec3 from = Through(view, position), to = Through(view, target);
    Vec3 V = to - from;
    V.z = 0;
    // The light points straight along the line of sight, so there is no direction in the plane to
    // lay two edges along.
    const bool flat = V.x == 0 && V.y == 0;
    Vec3 U = V;
    U.Normalize();
    // Only the low two bits choose the shape, so type 5 draws like 1 and 8 like 0.
    switch (type & 3) {
        case 0:  // Sun
            lines.Add(from, to);
            break;
        case 1:  // Bulb
            AddViewCircle(&lines, Vec3(std::trunc(from.x), std::trunc(from.y), 0), std::trunc(distance));
            break;
        case 2:
        case 3: {
            float width = Keyed(set, kLightWidth, frame, &keyed);
            const bool spot = (type & 3) == 2;
            if (spot && !keyed) width = 50.0f;
            if (flat) break;
            // Perpendicular to the beam in the view plane: with U = (1, 0) and width 50 the edges
            // start 50 above and 50 below the axis.
            const Vec3 P(-U.y * width, U.x * width, 0);
            Vec3 s1 = from + P, s2 = from - P;
            Vec3 d1 = U, d2 = U;
            if (!spot) {
                const float focal = ValueOf(set, kLightFocal, frame);
                // Each edge heads for a point 352 to its side of the axis, 6 * focal ahead. Focal
                // 100 puts it 600 ahead, and a shorter focal value brings it nearer and opens the
                // beam wider.
                const Vec3 K(-U.y * 352.0f, U.x * 352.0f, 0);
                const Vec3 ahead = from + U * (6.0f * focal);
                d1 = ahead + K - s1;
                d2 = ahead - K - s2;
                d1.z = d2.z = 0;
                d1.Normalize();
                d2.Normalize();
            }
            s1.z = s2.z = kBeamDepth;
            Vec3 e1 = s1 + d1 * L, e2 = s2 + d2 * L;
            e1.z = e2.z = kBeamDepth;
            lines.Add(s1, e1);
            lines.Add(s2, e2);
            break;
        }
    }
    return lines;
}

OverlayLines FogCircleLines(const Choreography* c, float frame, const Transform& view) {
    OverlayLines lines;
    if (!c->camera) return lines;
    // Truncated to a whole number, so 0.9 counts as no fog.
    const int fog = int(ValueOf(c->camera, kCamFog, frame));
    if (fog == 0) return lines;
    // Keeps the low byte where ColourByte clamps: 300 becomes 44 here, not 255.
    auto low = [&](short channel) { return std::uint8_t(int(ValueOf(c->camera, channel, frame)) & 0xFF); };
    lines.colour = Rgb(low(kCamRed), low(kCamRed + 1), low(kCamRed + 2));
    const Vec3 eye = Through(view, CameraPositionAt(c, frame));
    AddViewCircle(&lines, Vec3(std::trunc(eye.x), std::trunc(eye.y), 0), float(fog));
    return lines;
}
