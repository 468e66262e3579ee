// The legacy procedural textures of segment attribute files: fixed surface values whose
// colour a periodic or noisy function of the point and the frame changes. Type codes 4,
// 20, 40, 50, 60, 62, 66, 69, 70, 71, 72 and 90; their parameters are never written back.
#pragma once

#include <array>
#include <vector>

#include "materials/attribute.h"

// One wave source of a texture's key list (eight floats, handed to the renderer).
using TextureKey = std::array<float, 8>;

// Turbulence of a key list at a point and time (the renderer's wave turbulence).
using TurbulenceNoiseFn = float (*)(const std::vector<TextureKey>& keys, const Vec3& point, float time);
// Installs the renderer's function; null restores the stand-in, which gives 0.
void SetTurbulenceNoise(TurbulenceNoiseFn fn);

// Most key lines a texture may carry.
constexpr int kMaxTextureKeys = 1000;

class ProceduralTexture : public BaseAttribute {
public:
    explicit ProceduralTexture(short code) : code_(code) {}
    short GetType() const override { return code_; }
    int Evaluate(const Vec3& point, float context, SurfaceAttrValues& out, float sampleSize) override;
    // Reads the texture's parameter lines and its key list; false on a short or bad line.
    virtual bool ReadParameters(FILE* stream);

    // Parameters in the order read (dropped fields not kept); zero until read.
    std::array<float, 11> p{};
    short sharpness = 0;
    std::vector<TextureKey> keys;  // kept for types 4, 20 and 40

private:
    short code_;
};

// True for the twelve texture codes.
bool IsTextureCode(short code);
// A texture of that code holding a copy of values, named "default"; null for other codes.
ProceduralTexture* CreateProceduralTexture(short code, const SurfaceAttrValues& values);
