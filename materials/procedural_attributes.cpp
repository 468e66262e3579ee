/*
 * Creates material nodes by type and turns their animated parameters into the values that
 * evaluation uses. SetFrame samples the channels, converts stored units such as percent, and hands
 * over to FinishSetFrame; Pattern then works from those fields, so a frame must be set first.
 * Checker, Gradient and Spherical pass the point through a Turbulence child before evaluating it,
 * while Noise takes the point as given. Wave and Blobby have no pattern here and fill a parameter
 * record instead. Blobby also holds a counted reference on its first child as the blobs' material.
 */
#include "materials/procedural_attributes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "materials/line_input.h"
#include "materials/material_list.h"
#include "materials/noise.h"

namespace {

// A position in these tables is the channel number that the SetFrame methods pass to Param, so
// entries cannot be reordered alone. Values are in stored units, before scaling.
const float kTurbulenceDefaults[7] = {0, 0, 0, 25, 25, 25, 100};
const float kNoiseDefaults[6] = {0, 0, 0, 100, 100, 100};
const float kGradientDefaults[7] = {0, 0, 0, 0, 0, 0, 0};
const float kSphericalDefaults[9] = {0, 0, 0, 100, 100, 100, 0, 5, 10};
const float kCheckerDefaults[7] = {0, 0, 0, 5, 5, 5, 0};
const float kWaveDefaults[8] = {0, 0, 0, 5, 10, 90, 0, 10};
const float kBlobbyDefaults[12] = {1, 200, 100, 0, -100, 0, 1, 10, 20, 50, 0, 40};

inline float Clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

// Per-axis division that gives 0 on an axis whose divisor is 0.
inline float SafeDiv(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

}  // namespace

Attribute* CreateAttribute(short type) {
    struct Kind {
        short type;
        const char* setName;
        int count, kind;
    };
    // Each count must match the length of that type's default table, because the table is passed
    // on as a bare pointer.
    static const Kind kKinds[] = {
        {kAttrTurbulence, "TURBULENCE", 7, 13}, {kAttrBasic, "ATTRIBUTE", 11, 9}, {kAttrNoise, "NOISE", 6, 11},
        {kAttrChecker, "CHECKER", 7, 11},       {kAttrGradient, "GRADIENT", 7, 11}, {kAttrSpherical, "SPHERICAL", 9, 11},
        {kAttrBlobby, "BLOBBY", 12, 11},        {kAttrWave, "WAVE", 8, 12},
    };
    Attribute* node = nullptr;
    switch (type) {
        case kAttrTurbulence: node = PoolNew<TurbulenceAttribute>(); break;
        case kAttrBasic: node = PoolNew<BasicAttribute>(); break;
        case kAttrNoise: node = PoolNew<NoiseAttribute>(); break;
        case kAttrChecker: node = PoolNew<CheckerAttribute>(); break;
        case kAttrGradient: node = PoolNew<GradientAttribute>(); break;
        case kAttrSpherical: node = PoolNew<SphericalAttribute>(); break;
        case kAttrBlobby: node = PoolNew<BlobbyAttribute>(); break;
        case kAttrWave: node = PoolNew<WaveAttribute>(); break;
        default: return nullptr;
    }
    if (!node) return nullptr;
    for (const Kind& k : kKinds)
        if (k.type == type) node->parameters = NewParameters(k.setName, k.count, k.kind, node->GetDefaults());
    // A node without a parameter set is never handed out; callers get a complete node or null.
    if (!node->parameters) {
        delete node;
        return nullptr;
    }
    return node;
}

// ---- Turbulence

String TurbulenceAttribute::GetName() const { return AttributeText(675, "Turbulence"); }
const float* TurbulenceAttribute::GetDefaults() const { return kTurbulenceDefaults; }

void TurbulenceAttribute::SetFrame(float f) {
    if (parameters) {
        offset = Vec3(Param(0, f), Param(1, f), Param(2, f));
        // A stored size becomes a frequency: 25 gives 10 / 25 = 0.4 noise cells per unit. A size
        // of 0 gives frequency 0, which holds the noise coordinate constant on that axis.
        frequency = Vec3(SafeDiv(10.0f, Param(3, f)), SafeDiv(10.0f, Param(4, f)), SafeDiv(10.0f, Param(5, f)));
        // The default 100 gives 10; with noise in [-0.5, 0.5) a point then moves at most 5 units
        // on each axis.
        amplitude = Param(6, f) * 0.1f;
    }
    FinishSetFrame(f);
}

Vec3 TurbulenceAttribute::Disturb(const Vec3& p, float sampleSize) {
    // Turbulence brings itself to the active frame on use, so a pattern can call it without
    // updating it first.
    if (IsOutOfDate()) SetFrame(GetActiveFrame());
    Vec3 q(frequency.x * (offset.x + p.x), frequency.y * (offset.y + p.y), frequency.z * (offset.z + p.z));
    Vec3 d;
    FractalNoise(q, &d, sampleSize);
    return Vec3(p.x + amplitude * d.x, p.y + amplitude * d.y, p.z + amplitude * d.z);
}

Vec3 PatternAttribute::DisturbedPoint(const Vec3& point, float sampleSize) const {
    TurbulenceAttribute* t = FindTurbulence();
    return t ? t->Disturb(point, sampleSize) : point;
}

// ---- Noise

String NoiseAttribute::GetName() const { return AttributeText(327, "Noise"); }
const float* NoiseAttribute::GetDefaults() const { return kNoiseDefaults; }

void NoiseAttribute::SetFrame(float f) {
    offset = Vec3(Param(0, f), Param(1, f), Param(2, f));
    size = Vec3(Param(3, f) * 0.01f, Param(4, f) * 0.01f, Param(5, f) * 0.01f);
    FinishSetFrame(f);
}

float NoiseAttribute::Pattern(const Vec3& p, float, float sampleSize) {
    // With offset 1 and size 2, a coordinate of 3 becomes (3 - 1) / 2 = 1. An axis of size 0 adds
    // no variation.
    Vec3 q(SafeDiv(p.x - offset.x, size.x), SafeDiv(p.y - offset.y, size.y), SafeDiv(p.z - offset.z, size.z));
    // The result keeps the noise range of [-0.5, 0.5), and the noise table must have been built
    // before this call.
    return FractalNoise1(q, sampleSize);
}

// ---- Gradient

String GradientAttribute::GetName() const { return AttributeText(329, "Gradient"); }
const float* GradientAttribute::GetDefaults() const { return kGradientDefaults; }

void GradientAttribute::SetFrame(float f) {
    start = Vec3(Param(0, f), Param(1, f), Param(2, f));
    end = Vec3(Param(3, f), Param(4, f), Param(5, f));
    edge = Param(6, f) * 0.01f;
    FinishSetFrame(f);
}

namespace {
// Falls from 1 at x = 0 to 0 at x = b (b up to 0.5), or from 1 near x = b to 0 at x = 1.
float Ramp(float x, float b) {
    // At x = b the ramp is at one half: with b = 0.25, x = 0.25 gives 0.5 and x = 0.5 gives 0.
    if (b <= 0.5f) return 1.0f - std::min(x / b * 0.5f, 1.0f);
    if (b >= 1.0f) return x < 1.0f ? 1.0f : 0.0f;  // a ramp of no width
    // The mirrored case also passes one half at x = b: with b = 0.75, x = 0.5 gives 1, x = 0.75
    // gives 0.5 and x = 1 gives 0.
    return std::min((1.0f - x) / (1.0f - b) * 0.5f, 1.0f);
}
}  // namespace

float GradientAttribute::Pattern(const Vec3& point, float context, float sampleSize) {
    Vec3 p = DisturbedPoint(point, sampleSize);
    float t = 0.0f;
    // Equal end points define no direction, so t stays 0; with the default parameters the pattern
    // is 1 everywhere.
    if (start != end) {
        float dx = end.x - start.x, dy = end.y - start.y, dz = end.z - start.z;
        float len2 = dx * dx + dy * dy + dz * dz;
        // Distinct points can still be so close that their squared distance underflows to 0.
        if (len2 > 0.0f) {
            // Projects the point on the line from start to end. From x = 0 to x = 10, a point at x
            // = 2.5 gives 25 / 100 = 0.25, and the pattern is 0.75.
            t = ((p.x - start.x) * dx + (p.y - start.y) * dy + (p.z - start.z) * dz) / len2;
            // The negated test also turns NaN into 0.
            if (!(t > 0.0f)) t = 0.0f;
            if (t >= 1.0f) t = 1.0f;
        }
    }
    if (edge != 0.0f) {
        // The sign of edge picks the end of the context range where the ramp is high: positive
        // near 0, negative near 1. The ramp is added to t, so the sum can pass 1 and is clamped
        // below.
        float v = edge > 0.0f ? context : 1.0f - context;
        t += Ramp(v, std::fabs(edge));
    }
    return 1.0f - Clamp01(t);
}

// ---- Spherical

String SphericalAttribute::GetName() const { return AttributeText(328, "Spherical"); }
const float* SphericalAttribute::GetDefaults() const { return kSphericalDefaults; }

void SphericalAttribute::SetFrame(float f) {
    centre = Vec3(Param(0, f), Param(1, f), Param(2, f));
    size = Vec3(Param(3, f) * 0.01f, Param(4, f) * 0.01f, Param(5, f) * 0.01f);
    blur = Clamp01(Param(6, f) * 0.01f);
    inner = std::max(Param(7, f), 0.0f);
    outer = std::max(Param(8, f), 0.0f);
    FinishSetFrame(f);
}

float SphericalAttribute::Pattern(const Vec3& point, float, float sampleSize) {
    Vec3 p = DisturbedPoint(point, sampleSize);
    float qx = SafeDiv(p.x - centre.x, size.x), qy = SafeDiv(p.y - centre.y, size.y),
          qz = SafeDiv(p.z - centre.z, size.z);
    float r = std::sqrt(qx * qx + qy * qy + qz * qz);
    float period = inner + outer;
    // Shells of no width: the whole space is outer shell, not a remainder of 0 / 0.
    if (!(period > 0.0f)) return 0.0f;
    // Adding half of inner centres an inner shell on the centre point. With inner 5 and outer 10,
    // the first inner region ends at r = 2.5 and the outer shell runs from there to r = 12.5,
    // where the next inner one begins.
    float m = std::fmod(r + 0.5f * inner, period);
    if (!(m >= 0.0f)) return 0.0f;  // a point at infinity
    if (m >= inner) {
        float u = outer > 0.0f ? (m - inner) / outer : 0.0f;
        // Folds u into the distance to the nearer shell boundary, as a fraction of the shell's
        // width.
        if (u > 0.5f) u = 1.0f - u;
        // With blur 0.2 the value is 0.5 on the boundary and reaches 0 at u = 0.1. The inner
        // branch rises from the same 0.5 to 1, so the shells meet without a step. With blur 0 the
        // test fails and nothing is divided by it.
        return u < blur / 2.0f ? 0.5f - u / blur : 0.0f;
    }
    // Here 0 <= m < inner, so inner cannot be 0.
    float u = m / inner;
    if (u > 0.5f) u = 1.0f - u;
    return u < blur / 2.0f ? 0.5f + u / blur : 1.0f;
}

// ---- Checker

String CheckerAttribute::GetName() const { return AttributeText(326, "Checker"); }
const float* CheckerAttribute::GetDefaults() const { return kCheckerDefaults; }

void CheckerAttribute::SetFrame(float f) {
    offset = Vec3(Param(0, f), Param(1, f), Param(2, f));
    size = Vec3(Param(3, f), Param(4, f), Param(5, f));
    blur = Clamp01(Param(6, f) * 0.01f);
    FinishSetFrame(f);
}

float CheckerAttribute::Pattern(const Vec3& point, float, float sampleSize) {
    Vec3 p = DisturbedPoint(point, sampleSize);
    // Larger than any folded distance, so with all three sizes 0 there is no blur and the result
    // is 0.
    float e = 100000000.0f;
    int parity = 0;
    const float coords[3][3] = {{offset.x, p.x, size.x}, {offset.y, p.y, size.y}, {offset.z, p.z, size.z}};
    for (const auto& axis : coords) {
        if (axis[2] == 0.0f) continue;
        // The small addition moves coordinates just below a boundary into the next cell: with
        // offset 0 and size 5, -0.0004 falls in cell 0, not cell -1.
        float c = (axis[0] + axis[1] + 0.001f) / axis[2];
        // The cell index is kept as a float: a far point must not overflow an integer.
        float i = std::floor(c);
        // The fraction is folded into the distance to the nearest cell boundary; e keeps the
        // smallest over the axes.
        float f = c - i;
        if (f > 0.5f) f = 1.0f - f;
        e = std::min(e, f);
        // Floats from 2^24 on are even; NaN counts as even.
        if (std::fabs(i) < 16777216.0f) parity ^= static_cast<int32_t>(i) & 1;
    }
    // With blur 0.2, e = 0 gives 0.5, e = 0.05 gives 0.25 and e = 0.1 gives 0. Odd cells use 1 -
    // v, so neighbours agree at 0.5 on their shared boundary.
    float v = 2.0f * e < blur ? (1.0f - 2.0f * e / blur) * 0.5f : 0.0f;
    return parity ? 1.0f - v : v;
}

// The version-1 extra of Checker and Spherical: a line telling whether turbulence
// parameters follow; that turbulence becomes the node's first child.
bool PatternAttribute::Read(FILE* stream, int headerValue, unsigned short version) {
    // The node's own record comes first in the stream; the turbulence line follows it.
    if (!Attribute::Read(stream, headerValue, version)) return false;
    if (version >= 2 || !HasOldTurbulenceLine()) return true;
    short has;
    if (ScanLine(stream, "%hd", &has) != 1) return false;
    if (!has) return true;
    TurbulenceAttribute* t = PoolNew<TurbulenceAttribute>();
    if (!t) return false;
    t->name = "untitled.mat";
    if (!t->Attribute::Read(stream, headerValue, 2)) {
        // Not yet linked to the node, so it must be destroyed here.
        delete t;
        return false;
    }
    // Put in front of the existing children, which stay linked behind it.
    t->nextSibling = firstChild;
    firstChild = t;
    t->parent = this;
    return true;
}

// ---- Wave

String WaveAttribute::GetName() const { return AttributeText(676, "Wave"); }
const float* WaveAttribute::GetDefaults() const { return kWaveDefaults; }

void WaveAttribute::SetFrame(float f) {
    // The record is made on the first call and refilled on later ones, so it must not be read
    // before a frame is set.
    if (!wave) wave.reset(new WaveRecord);
    wave->centre = Vec3(Param(0, f), Param(1, f), Param(2, f));
    wave->amplitude = Param(3, f);
    wave->waveLength = Param(4, f);
    wave->damping = Param(5, f) * 0.01f;
    wave->propagate = Param(6, f) * 0.01f;
    wave->cycle = Param(7, f);
    FinishSetFrame(f);
}

// ---- Blobby

BlobbyAttribute::BlobbyAttribute() : object(new BlobbyParameters) {}

namespace {
ReleaseParticlesFn g_releaseParticles = nullptr;
}  // namespace

void SetReleaseParticles(ReleaseParticlesFn release) {
    g_releaseParticles = release;
}

void ReleaseParticles(BlobbyParameters* parameters) {
    if (!parameters || !parameters->particles) return;
    // The pointer is cleared after the call, so releasing twice does nothing the second time.
    if (g_releaseParticles) g_releaseParticles(parameters->particles);
    parameters->particles = nullptr;
}

BlobbyAttribute::~BlobbyAttribute() {
    // Its blobs go with it.
    ReleaseParticles(object.get());
    // The list never destroys a nested node, so the child chain (destroyed by the base
    // class) stays its one owner.
    if (blobAttribute) ReleaseMaterial(blobAttribute);
    delete blobMaterial;
}

String BlobbyAttribute::GetName() const { return AttributeText(638, "Blobby"); }
const float* BlobbyAttribute::GetDefaults() const { return kBlobbyDefaults; }

bool BlobbyAttribute::BindBlobMaterial() {
    // Safe to repeat: a node already bound takes no second reference, and a node without children
    // answers false.
    if (blobMaterial || !firstChild) return blobMaterial != nullptr;
    blobMaterial = AcquireMaterial(firstChild);
    // Set only once the reference is held, because the destructor releases a reference whenever
    // blobAttribute is set.
    if (blobMaterial) blobAttribute = firstChild;
    return blobMaterial != nullptr;
}

void BlobbyAttribute::SetFrame(float f) {
    BlobbyParameters& o = *object;
    o.lifespan = Param(0, f);
    o.rate = Param(1, f);
    o.speed = Param(2, f);
    o.acceleration = Vec3(Param(3, f), Param(4, f), Param(5, f));
    o.drag = Param(6, f) * 0.01f;
    // The default 10 gives 1 - 0.01 = 0.99.
    o.bounce = 1.0f - 0.001f * Param(7, f);
    // Size 20 with tolerance 50 gives a range from 10 to 30.
    float size = Param(8, f), tolerance = Param(9, f) * 0.01f;
    o.minSize = size * (1.0f - tolerance);
    o.maxSize = size * (1.0f + tolerance);
    o.endSize = Param(10, f) * 0.01f;
    float b = Param(11, f) * 0.01f;
    // The negated test also catches NaN. The default 40 gives b = 0.4 and a threshold of 0.46; the
    // limits keep the threshold strictly between 0.1 and 1.
    if (!(b > 0.0001f)) b = 0.0001f;
    if (b > 0.999f) b = 0.999f;
    o.threshold = 0.1f + 0.9f * b;
    o.flags &= ~kBlobbyStarted;
    // Cleared before the switches are applied, since the lines below only add bits; otherwise a
    // switch turned off would stay in effect.
    o.flags &= ~(kBlobbyCollidesWithBlobs | kBlobbyCollidesWithObjects | kBlobbyDiesOnImpact);
    if (CollidesWithBlobs()) o.flags |= kBlobbyCollidesWithBlobs;
    if (CollidesWithObjects()) o.flags |= kBlobbyCollidesWithObjects;
    if (DiesOnImpact()) o.flags |= kBlobbyDiesOnImpact;
    ++o.updates;
    // The children (the blobs' material among them) come to the same frame.
    FinishSetFrame(f);
}

bool BlobbyAttribute::Write(FILE* stream) {
    // The switches are written ahead of the parameters, the order in which Read takes them.
    return std::fprintf(stream, "%hd\n0\n%hd\n", GetType(), static_cast<short>(switches)) > 0 && parameters &&
           WriteParameters(stream, parameters);
}

bool BlobbyAttribute::Read(FILE* stream, int headerValue, unsigned short version) {
    short s;
    // Values 0 to 7 cover three switch bits; anything else fails before switches is changed.
    if (ScanLine(stream, "%hd", &s) != 1 || s < 0 || s > 7) return false;
    switches = static_cast<unsigned char>(s);
    return Attribute::Read(stream, headerValue, version);
}
