// The pattern nodes of a material tree: each gives a weight at a surface point with which
// its two children are blended. Turbulence disturbs the point; Wave and Blobby carry
// parameters for the renderer.
#pragma once

#include <memory>

#include "materials/attribute.h"
#include "materials/blobby_parameters.h"

struct AttrRef;

// A node of a given type with its parameter set at the class defaults; null for an
// unknown type. Used by the file reader and the Material window.
Attribute* CreateAttribute(short type);

class TurbulenceAttribute : public Attribute {
public:
    short GetType() const override { return kAttrTurbulence; }
    String GetName() const override;
    void SetFrame(float frame) override;
    int Evaluate(const Vec3&, float, SurfaceAttrValues&, float) override { return 1; }
    const float* GetDefaults() const override;
    // P + amplitude x FractalNoise(frequency x (offset + P)).
    Vec3 Disturb(const Vec3& point, float sampleSize);

    Vec3 offset;
    Vec3 frequency;  // 10 / scale, 0 on an axis of scale 0
    float amplitude = 0;
};

// The patterns that a turbulence child may disturb (Gradient, Spherical and Checker).
class PatternAttribute : public Attribute {
public:
    int CanAddTurbulence() const override { return 1; }
    // Older files follow the parameters of some patterns with a turbulence line.
    bool Read(FILE* stream, int headerValue, unsigned short version) override;
    void DrawSwatch(int l, int t, int r, int b, SwatchCanvas& c) override { DrawEvaluatedSwatch(l, t, r, b, c); }

protected:
    Vec3 DisturbedPoint(const Vec3& point, float sampleSize) const;
    // True when a version-1 record carries the turbulence line.
    virtual bool HasOldTurbulenceLine() const { return false; }
};

class NoiseAttribute : public Attribute {
public:
    short GetType() const override { return kAttrNoise; }
    String GetName() const override;
    void SetFrame(float frame) override;
    float Pattern(const Vec3& point, float context, float sampleSize) override;
    const float* GetDefaults() const override;
    void DrawSwatch(int l, int t, int r, int b, SwatchCanvas& c) override { DrawEvaluatedSwatch(l, t, r, b, c); }

    Vec3 offset;
    Vec3 size{1, 1, 1};
};

class GradientAttribute : public PatternAttribute {
public:
    short GetType() const override { return kAttrGradient; }
    String GetName() const override;
    void SetFrame(float frame) override;
    float Pattern(const Vec3& point, float context, float sampleSize) override;
    const float* GetDefaults() const override;

    Vec3 start, end;
    float edge = 0;
};

class SphericalAttribute : public PatternAttribute {
public:
    short GetType() const override { return kAttrSpherical; }
    String GetName() const override;
    void SetFrame(float frame) override;
    float Pattern(const Vec3& point, float context, float sampleSize) override;
    const float* GetDefaults() const override;

    Vec3 centre;
    Vec3 size{1, 1, 1};
    float blur = 0;
    float inner = 5, outer = 10;  // shell widths

protected:
    bool HasOldTurbulenceLine() const override { return true; }
};

class CheckerAttribute : public PatternAttribute {
public:
    short GetType() const override { return kAttrChecker; }
    String GetName() const override;
    void SetFrame(float frame) override;
    float Pattern(const Vec3& point, float context, float sampleSize) override;
    const float* GetDefaults() const override;

    Vec3 offset;
    Vec3 size{5, 5, 5};
    float blur = 0;

protected:
    bool HasOldTurbulenceLine() const override { return true; }
};

// The wave the renderer raises on a surface.
struct WaveRecord {
    Vec3 centre;
    float amplitude = 0, waveLength = 0, damping = 0, propagate = 0, cycle = 0;
};

class WaveAttribute : public Attribute {
public:
    short GetType() const override { return kAttrWave; }
    String GetName() const override;
    void SetFrame(float frame) override;
    const float* GetDefaults() const override;

    std::unique_ptr<WaveRecord> wave;  // made by the first SetFrame
};

enum : unsigned char {
    kBlobToBlob = 0x01,
    kBlobToObject = 0x02,
    kBlobDiesOnImpact = 0x04,
};

class BlobbyAttribute : public Attribute {
public:
    BlobbyAttribute();
    // Gives back the reference on the blobs' material; the child itself is destroyed
    // once, with the rest of the child chain.
    ~BlobbyAttribute() override;
    short GetType() const override { return kAttrBlobby; }
    String GetName() const override;
    void SetFrame(float frame) override;
    bool Write(FILE* stream) override;
    bool Read(FILE* stream, int headerValue, unsigned short version) override;
    const float* GetDefaults() const override;
    int CollidesWithBlobs() const override { return (switches & kBlobToBlob) != 0; }
    int CollidesWithObjects() const override { return (switches & kBlobToObject) != 0; }
    int DiesOnImpact() const override { return (switches & kBlobDiesOnImpact) != 0; }
    // Also the three switches; dying on impact is offered only with object collisions.
    void FillParameterPanel(ParameterPanel& panel) override;
    // Takes a reference on the first child as the blobs' material; false without one.
    bool BindBlobMaterial();

    std::unique_ptr<BlobbyParameters> object;
    AttrRef* blobMaterial = nullptr;
    Attribute* blobAttribute = nullptr;  // the child blobMaterial was taken on
    unsigned char switches = 0;
};
