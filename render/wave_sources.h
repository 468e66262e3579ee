// Wave sources: points that send out circular waves. A source's wave is a triangle wave
// along the ray from its centre whose sign alternates every wavelength; a list of sources
// gives a summed, normalised perturbation, a pattern value in 0..1 and a six-octave
// turbulence. The material evaluation bends normals with them; the procedural textures of
// attribute files take their turbulence from here.
#pragma once

#include <vector>

#include "foundation/math/vec3.h"

struct WaveSource {
    WaveSource* next = nullptr;
    Vec3 centre;
    float wavelength = 0;  // distance between crests; 0 turns the source off
    float amplitude = 0;
    float decay = 1.0f;  // per-wavelength decay base; exactly 1 means none
    float phase = 0;     // in wavelengths
    float period = 0;    // time of one wave; 0 is a standing pattern
};

// The perturbation of one source at a point and time.
void WaveAt(const WaveSource& source, const Vec3& point, Vec3* out, float time);
// The sum over the list, divided by its length; a sum shorter than 0.001 gets x = 1.
void WaveSum(const WaveSource* list, const Vec3& point, Vec3* out, float time);
// (x + y + z of WaveSum + sqrt 3) / (2 sqrt 3): 0..1 for a unit sum.
float WaveValue(const WaveSource* list, const Vec3& point, float time);
// Six octaves of WaveValue: the sum of WaveValue(point x s) / 2s for s = 1, 2, 4, ... 32.
float TurbulenceNoise(const WaveSource* list, const Vec3& point, float time);

// A source from the eight floats a texture's key line holds: centre, wavelength,
// amplitude, decay, phase, period.
WaveSource WaveSourceFromKey(const float key[8]);
// Sources linked in the order of their keys.
std::vector<WaveSource> WaveSourcesFromKeys(const std::vector<const float*>& keys);

// Makes the material library's procedural textures use TurbulenceNoise.
void InstallWaveTurbulence();
