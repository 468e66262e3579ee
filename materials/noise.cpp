#include "materials/noise.h"

#include <cmath>

#include "foundation/util/memory_pool.h"

const float RandomTable[kRandomTableSize] = {
#include "materials/random_table.inc"
};

uint32_t RandomIndex = 0;
float* NoiseTable = nullptr;

void SeedRandom(uint32_t index) { RandomIndex = index; }

float NextRandom() {
    RandomIndex = (RandomIndex + 1) % kRandomTableSize;
    return RandomTable[RandomIndex];
}

int InitNoiseTables() {
    if (NoiseTable) return 1;
    float* table = nullptr;
    try {
        table = static_cast<float*>(PoolAlloc2(kNoiseTableSize * sizeof(float)));
    } catch (const OutOfMemory&) {
        table = nullptr;
    }
    if (!table) return 0;
    SeedRandom(0);
    for (int i = 0; i < kNoiseTableSize; ++i) table[i] = static_cast<float>(static_cast<double>(NextRandom()) - 0.5);
    NoiseTable = table;
    return 1;
}

void FreeNoiseTables() {
    PoolFree2(NoiseTable);
    NoiseTable = nullptr;
}

namespace {

// floor without a library call: exact for every value, since a float or double at or
// beyond 2^23 or 2^52 is already whole (and NaN or infinity is passed through).
inline float FloorF(float x) {
    if (!(std::fabs(x) < 8388608.0f)) return x;
    float t = static_cast<float>(static_cast<int32_t>(x));
    return t > x ? t - 1.0f : t;
}

inline double FloorD(double x) {
    if (!(std::fabs(x) < 4503599627370496.0)) return x;
    double t = static_cast<double>(static_cast<int64_t>(x));
    return t > x ? t - 1.0 : t;
}

// Piecewise quadratic ease; the comparison is made on the float.
inline float Fade(float t) {
    if (!(t > 0.0f)) return 0.0f;  // also the NaN fraction of an infinite coordinate
    if (t <= 0.5f) return 2.0f * t * t;
    float u = 1.0f - t;
    return 1.0f - 2.0f * u * u;
}

// Lattice index of a whole-numbered cell coordinate on one axis. Non-finite input
// (an infinite or NaN point) maps to cell 0 rather than an undefined conversion.
inline int Lattice(float c, int multiplier) {
    float u = static_cast<float>(static_cast<double>(c) * 0.62831855);
    double frac = static_cast<double>(u) - FloorD(static_cast<double>(u));
    if (!(frac >= 0.0 && frac < 1.0)) frac = 0.0;
    return static_cast<int>(frac * multiplier);
}

inline float Lerp(float a, float b, float s) { return a + s * (b - a); }

}  // namespace

float Noise3(const Vec3& p) {
    float fx = FloorF(p.x), fy = FloorF(p.y), fz = FloorF(p.z);
    float sx = Fade(p.x - fx), sy = Fade(p.y - fy), sz = Fade(p.z - fz);
    int x0 = Lattice(fx, 199), x1 = Lattice(fx + 1.0f, 199);
    int y0 = Lattice(fy, 249), y1 = Lattice(fy + 1.0f, 249);
    int z0 = Lattice(fz, 332), z1 = Lattice(fz + 1.0f, 332);
    const float* n = NoiseTable;
    // The largest index is 198 + 248 + 331 = 777, inside the table.
    float c00 = Lerp(n[x0 + y0 + z0], n[x1 + y0 + z0], sx);
    float c10 = Lerp(n[x0 + y1 + z0], n[x1 + y1 + z0], sx);
    float c01 = Lerp(n[x0 + y0 + z1], n[x1 + y0 + z1], sx);
    float c11 = Lerp(n[x0 + y1 + z1], n[x1 + y1 + z1], sx);
    return Lerp(Lerp(c00, c10, sy), Lerp(c01, c11, sy), sz);
}

void VectorNoise(const Vec3& p, Vec3* out) {
    out->x = Noise3(p);
    out->y = Noise3(Vec3(p.x + 1000.0f, p.y + 1000.0f, p.z + 1000.0f));
    out->z = Noise3(Vec3(p.x - 1000.0f, p.y - 1000.0f, p.z - 1000.0f));
}

namespace {
inline float OctaveLimit(float sampleSize) {
    float m = sampleSize > 1.0f ? sampleSize : 1.0f;
    return 1.0f / m;
}
}  // namespace

float FractalNoise1(const Vec3& point, float sampleSize) {
    float limit = OctaveLimit(sampleSize);
    if (!(limit > 0.0f)) return 0.0f;
    Vec3 p = point;
    float sum = 0.0f, scale = 1.0f;
    for (int count = 1;; ++count) {
        sum += Noise3(p) * scale;
        p = Vec3(p.x * 2.0f, p.y * 2.0f, p.z * 2.0f);
        scale *= 0.5f;
        if (!(count < limit)) break;
    }
    return sum;
}

void FractalNoise(const Vec3& point, Vec3* out, float sampleSize) {
    *out = Vec3(0.0f, 0.0f, 0.0f);
    float limit = OctaveLimit(sampleSize);
    if (!(limit > 0.0f)) return;
    Vec3 p = point;
    float scale = 1.0f;
    for (int count = 1;; ++count) {
        Vec3 v;
        VectorNoise(p, &v);
        out->x += v.x * scale;
        out->y += v.y * scale;
        out->z += v.z * scale;
        p = Vec3(p.x * 2.0f, p.y * 2.0f, p.z * 2.0f);
        scale *= 0.5f;
        if (!(count < limit)) break;
    }
}
