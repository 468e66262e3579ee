#include "materials/procedural_textures.h"

#include <algorithm>
#include <cmath>

#include "foundation/util/file_io.h"
#include "materials/line_input.h"
#include "materials/noise.h"

namespace {

float NoTurbulence(const std::vector<TextureKey>&, const Vec3&, float) { return 0.0f; }
TurbulenceNoiseFn g_turbulence = NoTurbulence;

constexpr float kTwoPi = 6.28318530717958647692f;
// A file may ask for up to 32767 squarings; past 32 the value no longer changes.
constexpr int kMaxSharpness = 32;

inline Vec3 Scaled(const Vec3& p, float s) { return Vec3(p.x * s, p.y * s, p.z * s); }

// Blends out's colour toward (c0, c1, c2), applied to blue, green and red.
void BlendColor(SurfaceAttrValues& out, const float* c, float s) {
    if (!(s > 0.0f)) s = 0.0f;
    if (s > 1.0f) s = 1.0f;
    out.blue += (c[0] - out.blue) * s;
    out.green += (c[1] - out.green) * s;
    out.red += (c[2] - out.red) * s;
}

void ScaleColor(SurfaceAttrValues& out, float k) {
    out.blue *= k;
    out.green *= k;
    out.red *= k;
}

void SetColor(SurfaceAttrValues& out, const float* c) {
    out.blue = c[0];
    out.green = c[1];
    out.red = c[2];
}

// S = sum over six octaves of |0.5 - noise(P / f)| / f, f doubling (or P / (4 f)).
float SixOctaves(const Vec3& p, float f, float divisorScale) {
    float s = 0.0f;
    for (int i = 0; i < 6; ++i, f *= 2.0f) s += std::fabs(0.5f - Noise3(Scaled(p, 1.0f / (f * divisorScale)))) / f;
    return s;
}

float Step(float a, float b, float x) {
    if (x < a) return 0.0f;
    if (x > b) return 1.0f;
    return std::fabs(std::cos(kTwoPi * (x - a) / (b - a)));
}

float Squared(float s, short times) {
    int n = std::min<int>(std::max<int>(times, 0), kMaxSharpness);
    for (int i = 0; i < n; ++i) s *= s;
    return s;
}

// Fields per parameter line and which of them are kept, for each code.
struct LineSpec {
    int fields;
    int skip;  // leading fields read and dropped
    int keep;  // fields kept after those; any further ones are dropped too
};
struct TextureSpec {
    short code;
    LineSpec lines[2];
    bool sharpness;  // the first line ends in a "%hd" sharpness
    bool keepKeys;
};
const TextureSpec kSpecs[] = {
    {4, {{2, 0, 2}, {}}, false, true},          {20, {{5, 0, 5}, {}}, true, true},
    {40, {{6, 0, 6}, {}}, true, true},          {50, {{6, 0, 6}, {}}, false, false},
    {60, {{5, 3, 2}, {}}, false, false},        {62, {{9, 0, 9}, {2, 0, 2}}, false, false},
    {66, {{6, 3, 3}, {4, 0, 4}}, false, false}, {69, {{1, 0, 1}, {}}, false, false},
    {70, {{5, 0, 4}, {}}, false, false},        {71, {{1, 0, 1}, {}}, false, false},
    {72, {{4, 0, 4}, {}}, false, false},        {90, {{1, 0, 1}, {}}, false, false},
};

const TextureSpec* SpecOf(short code) {
    for (const TextureSpec& s : kSpecs)
        if (s.code == code) return &s;
    return nullptr;
}

}  // namespace

void SetTurbulenceNoise(TurbulenceNoiseFn fn) { g_turbulence = fn ? fn : NoTurbulence; }

bool IsTextureCode(short code) { return SpecOf(code) != nullptr; }

ProceduralTexture* CreateProceduralTexture(short code, const SurfaceAttrValues& values) {
    if (!IsTextureCode(code)) return nullptr;
    ProceduralTexture* t = PoolNew<ProceduralTexture>(code);
    if (!t) return nullptr;
    t->values = values;
    t->name = "default";
    return t;
}

bool ProceduralTexture::ReadParameters(FILE* stream) {
    const TextureSpec* spec = SpecOf(code_);
    if (!spec) return false;
    int kept = 0;
    for (int l = 0; l < 2; ++l) {
        const LineSpec& line = spec->lines[l];
        if (line.fields == 0) break;
        char buf[kLineSize];
        if (!ReadLine(buf, kLineSize, stream)) return false;
        const char* at = buf;
        for (int i = 0; i < line.fields; ++i) {
            float v;
            int used = 0;
            if (std::sscanf(at, "%f%n", &v, &used) != 1) return false;
            at += used;
            if (i >= line.skip && i < line.skip + line.keep) p[kept++] = v;
        }
        if (l == 0 && spec->sharpness) {
            int used = 0;
            if (std::sscanf(at, "%hd%n", &sharpness, &used) != 1) return false;
        }
    }
    short n;
    if (ScanLine(stream, "%hd", &n) != 1 || n < 0 || n > kMaxTextureKeys) return false;
    keys.clear();
    for (int i = 0; i < n; ++i) {
        TextureKey k;
        if (ScanLine(stream, "%f %f %f %f %f %f %f %f", &k[0], &k[1], &k[2], &k[3], &k[4], &k[5], &k[6], &k[7]) != 8)
            return false;
        if (spec->keepKeys) keys.push_back(k);
    }
    return true;
}

int ProceduralTexture::Evaluate(const Vec3& P, float, SurfaceAttrValues& out, float) {
    if (code_ == 4) return 1;
    out = values;
    switch (code_) {
        case 20: {  // stripes along x: second colour (3), frequency, speed
            float g = g_turbulence(keys, P, GetActiveFrame());
            float s = (std::sin(p[3] * P.x + g * p[4]) + 1.0f) / 2.0f;
            BlendColor(out, &p[0], Squared(s, sharpness));
            break;
        }
        case 40: {  // rings around the y axis: second colour (3), frequency, gain, speed
            float g = g_turbulence(keys, P, GetActiveFrame());
            float s = (std::sin(g * p[5] + std::sqrt(P.x * P.x + P.z * P.z) * p[3]) + 1.0f) / 2.0f;
            s = std::min(p[4] * Squared(s, sharpness), 1.0f);
            BlendColor(out, &p[0], s);
            break;
        }
        case 50:  // cells with a second colour: the surface values stay as they are
            break;
        case 60: {  // |sum of sines over four frequency doublings|, frequencies scaled by noise
            float n = Noise3(P);
            float f = p[0] * (1.0f + p[1] * n), w = 1.0f, sum = 0.0f;
            for (int i = 0; i < 4; ++i, f *= 2.0f, w *= 0.707f) sum += w * std::sin(f * (P.x + P.y + P.z));
            ScaleColor(out, std::fabs(sum));
            break;
        }
        case 62: {  // three colours chosen by a noisy sine: colours (9), frequency, size
            if (p[10] == 0.0f) break;  // no size: no pattern
            float n = Noise3(Scaled(P, 1.0f / p[10]));
            int k = static_cast<int>(std::fabs(std::sin(kTwoPi * p[9] * n)) * 3.9f);
            if (k >= 1 && k <= 3) SetColor(out, &p[3 * (k - 1)]);
            break;
        }
        case 66: {  // bricks in x (length) and y (height), odd rows shifted by half a brick
            float length = p[3], height = p[4];
            if (length == 0.0f || height == 0.0f) break;
            float row = std::floor(P.y / height);
            float shift = std::fmod(row, 2.0f) != 0.0f ? 0.5f * length : 0.0f;
            float fx = (P.x + shift) / length, fy = P.y / height;
            fx -= std::floor(fx);
            fy -= std::floor(fy);
            if (fx <= p[5] || fy <= p[6]) SetColor(out, &p[0]);
            break;
        }
        case 69: {
            float s = SixOctaves(P, 1.0f, 1.0f);
            ScaleColor(out, p[0] * s * s * s);
            break;
        }
        case 70: {
            float s = 4.0f * SixOctaves(P, 4.0f, 1.0f);
            BlendColor(out, &p[0], Step(0.0001f, 0.003f, s * s * s * p[3] * 0.1f));
            break;
        }
        case 71:
            ScaleColor(out, p[0] * SixOctaves(P, 1.0f, 4.0f));
            break;
        case 72: {
            if (p[3] == 0.0f) break;
            Vec3 q(P.x / p[3] + 0.2f * P.x, P.y / p[3] + 0.2f * P.y, P.z / p[3] + 0.2f * P.z);
            float v = (Noise3(q) + Noise3(Scaled(q, 1.5f)) + Noise3(Scaled(q, 2.25f))) / 3.0f;
            BlendColor(out, &p[0], Step(0.0f, 1.0f, v));
            break;
        }
        case 90: {
            if (p[0] == 0.0f) break;
            ScaleColor(out, std::fabs(Noise3(Scaled(P, 1.5f / p[0]))));
            break;
        }
    }
    return 1;
}
