/*
 * Turns float keys into a linked list of point sources and evaluates it at a point and time. Each
 * source yields a vector, the normalised sum of these becomes one number, and the turbulence adds
 * that number up at doubling scales. Installing hands the library an adapter that rebuilds the
 * list from the keys on every call.
 */
#include "render/wave_sources.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "materials/procedural_textures.h"

namespace {

constexpr float kRootThree = 1.732051f;
constexpr double kInverseTwoRootThree = 0.28867510252296263;

// The half-wave fold compares the bits: only a positive fraction above 0.5 folds.
bool AboveHalf(float f) {
    std::uint32_t bits, half;
    const float h = 0.5f;
    std::memcpy(&bits, &f, 4);
    std::memcpy(&half, &h, 4);
    return static_cast<std::int32_t>(bits) > static_cast<std::int32_t>(half);
}

float TextureTurbulence(const std::vector<TextureKey>& keys, const Vec3& point, float time) {
    std::vector<const float*> raw;
    raw.reserve(keys.size());
    for (const TextureKey& k : keys) raw.push_back(k.data());
    // The links point into this vector, so it must stay alive until the noise is computed.
    std::vector<WaveSource> sources = WaveSourcesFromKeys(raw);
    return TurbulenceNoise(sources.empty() ? nullptr : &sources[0], point, time);
}

}  // namespace

void WaveAt(const WaveSource& s, const Vec3& point, Vec3* out, float time) {
    *out = Vec3();
    if (s.wavelength == 0) return;
    Vec3 d = point - s.centre;
    float r = d.Normalize();
    if (r == 0) return;
    // One period moves the pattern two wavelengths, a full sign cycle: with period 10, time 6
    // gives a shift of 1.
    float shift = s.period == 0 ? 0.0f : 2 * std::fmod(time - 1, s.period) / s.period;
    float x = r / s.wavelength - s.phase - shift;
    float decay = s.decay == 1.0f ? 1.0f : std::pow(s.decay, x);
    // Truncation toward zero; a value past the integers keeps its own sign.
    float n = std::trunc(x);
    // Odd wavelengths push the other way: x = 1.7 gives n = 1, a reversed d, and f = 0.7 folded to
    // 0.3.
    if (std::fabs(std::fmod(n, 2.0f)) == 1.0f) d = VectorNegate(d);
    float f = x - n;
    if (AboveHalf(f)) f = 1 - f;
    *out = d * (s.amplitude * decay * f);
}

void WaveSum(const WaveSource* list, const Vec3& point, Vec3* out, float time) {
    Vec3 sum;
    for (const WaveSource* s = list; s; s = s->next) {
        Vec3 w;
        WaveAt(*s, point, &w, time);
        sum += w;
    }
    float length = std::sqrt(static_cast<float>(DotProduct(sum, sum)));
    // Avoids dividing by zero; an empty list gives (1, 0, 0), hence a WaveValue of about 0.789.
    if (length < 0.001f)
        sum.x = 1.0f;
    else
        sum = sum * (1.0f / length);
    *out = sum;
}

float WaveValue(const WaveSource* list, const Vec3& point, float time) {
    Vec3 w;
    WaveSum(list, point, &w, time);
    return static_cast<float>((static_cast<double>(w.x) + w.y + w.z + kRootThree) * kInverseTwoRootThree);
}

float TurbulenceNoise(const WaveSource* list, const Vec3& point, float time) {
    float sum = 0;
    // The weights 1/2 to 1/64 total 63/64, so the result stays below 1.
    for (float s = 1; s <= 32; s *= 2) sum += WaveValue(list, point * s, time) / (2 * s);
    return sum;
}

WaveSource WaveSourceFromKey(const float key[8]) {
    WaveSource s;
    s.centre = Vec3(key[0], key[1], key[2]);
    s.wavelength = key[3];
    s.amplitude = key[4];
    s.decay = key[5];
    s.phase = key[6];
    s.period = key[7];
    return s;
}

std::vector<WaveSource> WaveSourcesFromKeys(const std::vector<const float*>& keys) {
    std::vector<WaveSource> sources;
    sources.reserve(keys.size());
    for (const float* k : keys) sources.push_back(WaveSourceFromKey(k));
    // Linked only once the vector is full, since growth could move the elements; a copied vector's
    // links would still point into the original.
    for (std::size_t i = 0; i + 1 < sources.size(); ++i) sources[i].next = &sources[i + 1];
    return sources;
}

void InstallWaveTurbulence() {
    SetTurbulenceNoise(TextureTurbulence);
}
